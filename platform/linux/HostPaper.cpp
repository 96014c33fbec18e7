// The paper of drawn pages.
#include "platform/linux/HostPaper.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

// Only the 26 ASCII capitals change, whatever the locale; any other byte passes through.
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Lowered(std::string_view text) {
  std::string out;
  for (char c : text) out += Lower(c);
  return out;
}

// substr clamps the length, so a text shorter than the prefix compares unequal instead of reading
// past its end.
bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// A papersize file: the first word of its first line that is not a comment.
std::string FileSetting(const std::string& path) {
  // An empty path stands for a setting that is not there, such as PAPERCONF unset.
  if (path.empty()) return {};
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t start = line.find_first_not_of(" \t\r");
    if (start == std::string::npos || line[start] == '#') continue;
    // A '#' ends the word even without a blank before it: both "  a4 # office" and "a4#office"
    // give "a4".
    const std::size_t end = line.find_first_of(" \t\r#", start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
  }
  // A file that cannot be opened ends here too, as one with only blank or comment lines does, so
  // SystemPaper moves on to its next source.
  return {};
}

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

std::optional<HostPaper> PaperNamed(std::string_view name) {
  const std::string n = Lowered(name);
  if (n == "a4") return HostPaper::kA4;
  if (n == "letter") return HostPaper::kLetter;
  return std::nullopt;
}

std::optional<HostPaper> PaperOfMedia(std::string_view media) {
  const std::string m = Lowered(media);
  if (auto named = PaperNamed(m)) return named;
  // The digit after a or b is what marks a bare series name: "a5" and "B4" go to A4, while
  // "arch-a" matches nothing here.
  if (StartsWith(m, "iso_") || StartsWith(m, "jis_") || StartsWith(m, "jpn_") ||
      (m.size() >= 2 && (m[0] == 'a' || m[0] == 'b') && m[1] >= '0' && m[1] <= '9'))
    return HostPaper::kA4;
  if (StartsWith(m, "na_") || m == "legal" || m == "executive" || m == "tabloid")
    return HostPaper::kLetter;
  return std::nullopt;
}

PaperSources HostPaperSources() {
  PaperSources s;
  s.papersize = Variable("PAPERSIZE");
  s.paperconf = Variable("PAPERCONF");
  const std::string config = Variable("XDG_CONFIG_HOME");
  const std::string home = Variable("HOME");
  // A relative XDG_CONFIG_HOME counts as unset, and the file under HOME is used instead.
  if (!config.empty() && config[0] == '/') {
    s.userFile = config + "/papersize";
  } else if (!home.empty()) {
    s.userFile = home + "/.config/papersize";
  }
  return s;
}

HostPaper SystemPaper(const PaperSources& sources) {
  // The list is built before the first pass, so all three files are read even when PAPERSIZE
  // decides.
  for (const std::string& setting :
       {sources.papersize, FileSetting(sources.paperconf), FileSetting(sources.userFile),
        FileSetting(sources.systemFile)}) {
    if (setting.empty()) continue;
    // The first setting decides, as for libpaper; a paper of neither series
    // is drawn on Letter.
    return PaperOfMedia(setting).value_or(HostPaper::kLetter);
  }
  return HostPaper::kLetter;
}

const char* PaperName(HostPaper paper) {
  return paper == HostPaper::kA4 ? "A4" : "Letter";
}
