// The hints of Vellumix.exe for a Linux user: each one line on standard
// error, naming the vellumix call with the files as the shell would pass
// them.
#include "run/LinuxHints.h"

#include <string_view>

#include "platform/Platform.h"

namespace {

constexpr char kNeedsNoQuotes[] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_./+,:=@%^-*?";

// A word as typed at the shell: quoted where the shell would change it,
// wildcards left bare (so that they expand) when nothing else needs quotes.
std::string ShellWord(std::string_view word) {
  if (!word.empty() && word.find_first_not_of(kNeedsNoQuotes) == std::string_view::npos) {
    return std::string(word);
  }
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A DOS file specification as a Linux path: "\" is "/", and drive C: is the
// root.
std::string LinuxPath(std::string_view spec) {
  if (spec.size() >= 2 && (spec[0] == 'C' || spec[0] == 'c') && spec[1] == ':') {
    spec.remove_prefix(2);
  }
  std::string path(spec);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

}  // namespace

void LinuxHints::Hint(const std::string& text) {
  const std::string line = "Vellumix: " + text + "\n";
  console_.ErrorWrite(line.data(), line.size());
}

HostPathInfo::Kind LinuxHints::KindOf(const std::string& path) {
  return paths_.DescribeHostPath(path).kind;
}

// The files after the first parameter that the shell put there: those that
// name existing files.
std::string LinuxHints::FileWords(const std::vector<std::string>& parameters, std::size_t from) {
  std::string words;
  for (std::size_t i = from; i < parameters.size(); ++i) {
    if (KindOf(parameters[i]) == HostPathInfo::kFile) words += " " + ShellWord(parameters[i]);
  }
  return words;
}

bool LinuxHints::LinuxPathGiven(const std::vector<std::string>& parameters) {
  if (parameters.empty() || parameters[0].find('/') == std::string::npos) return false;
  const std::string& path = parameters[0];
  switch (KindOf(path)) {
    case HostPathInfo::kFile:
      Hint(ShellWord(path) + " is a Linux path, which Vellumix.exe does not take; to print it: " +
           "vellumix " + ShellWord(path) + FileWords(parameters, 1));
      return true;
    case HostPathInfo::kDirectory: {
      const std::string dir = path.back() == '/' ? path : path + "/";
      Hint(ShellWord(path) + " is a Linux directory, which Vellumix.exe does not take; to print " +
           "its files: vellumix " + ShellWord(dir) + "*");
      return true;
    }
    default:
      return false;
  }
}

void LinuxHints::ExpandedWildcard(const std::vector<std::string>& parameters,
                                  const std::vector<std::size_t>& invalid,
                                  const std::string& fileSpec) {
  std::string files;
  for (std::size_t i : invalid) {
    if (i < parameters.size() && KindOf(parameters[i]) == HostPathInfo::kFile) {
      files += (files.empty() ? "" : " ") + ShellWord(parameters[i]);
    }
  }
  if (files.empty()) return;
  const std::string first = fileSpec.empty() ? "" : " " + ShellWord(LinuxPath(fileSpec));
  Hint(files + ": files taken as options (the shell expanded a wildcard: quote it for " +
       "Vellumix.exe); to print them all: vellumix" + first + FileWords(parameters, 1));
}

void LinuxHints::MissingPort(std::uint8_t port, const std::string& fileSpec) {
  std::string device;
  if (!ports_.PortDeviceMissing(port, device)) return;
  std::string files = "--test-page";
  std::string pdf = "pages.pdf";
  if (!fileSpec.empty()) {
    const std::string path = LinuxPath(fileSpec);
    files = ShellWord(path);
    // notes.txt into notes.pdf, where the name is one file's.
    const std::size_t slash = path.rfind('/');
    std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);
    if (!base.empty() && base.find_first_of("*?") == std::string::npos) {
      const std::size_t dot = base.rfind('.');
      pdf = ShellWord((dot == 0 || dot == std::string::npos ? base : base.substr(0, dot)) + ".pdf");
    }
  }
  Hint("LPT" + std::to_string(port + 1) + " is " + device +
       ", which does not exist; to print on the default print queue: vellumix " + files +
       ", or into a PDF: vellumix --pdf " + pdf + " " + files);
}
