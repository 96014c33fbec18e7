/*
 * Turns a raw line into printable text plus, where needed, a map from printed columns to bytes.
 * ConditionLinuxLine walks the input once, copying plain ASCII runs whole and treating other bytes
 * singly, through lambdas that all update the same LinuxLine. The map starts only when bytes and
 * columns first part ways, so plain lines never pay for it. ExpandTabsByColumns is the shorter
 * path that expands tabs alone.
 */
#include "format/LinuxText.h"

#include "text/CharWidths.h"
#include "text/PageText.h"

namespace {

constexpr char kBackspace = 0x08;
constexpr char kTab = 0x09;
constexpr char kFormFeed = 0x0C;
constexpr char kEscape = 0x1B;

bool Prints(unsigned char c) {
  // Bytes from 0x80 up pass too, so an overstrike can follow or hold a UTF-8 character.
  return c >= 0x20 && c != 0x7F;
}

// The length of an SGR escape (ESC [ parameters m) at i, or 0.
std::size_t SgrLength(std::string_view raw, std::size_t i) {
  if (i + 1 >= raw.size() || raw[i + 1] != '[') return 0;
  for (std::size_t j = i + 2; j < raw.size(); ++j) {
    const char c = raw[j];
    if (c == 'm') return j - i + 1;
    // Another final byte, as in ESC [ 2 J, gives 0: only the ESC is then treated as a control
    // character, and "[2J" prints.
    if (!((c >= '0' && c <= '9') || c == ';' || c == ':')) return 0;
  }
  return 0;
}

}  // namespace

std::size_t ExpandTabsByColumns(std::string_view text, std::uint8_t tabSize, std::string& out) {
  // text must not point into out, which is emptied before text is read.
  out.clear();
  std::size_t columns = 0;
  while (!text.empty()) {
    const std::size_t tab = text.find(kTab);
    const std::string_view run = text.substr(0, tab);
    out.append(run);
    columns += TextColumns(run);
    if (tab == std::string_view::npos) break;
    // Needs a nonzero tabSize. With stops of 8, column 5 gets 3 blanks and column 8 a full 8.
    const std::size_t blanks = (columns / tabSize + 1) * tabSize - columns;
    out.append(blanks, ' ');
    columns += blanks;
    text.remove_prefix(tab + 1);
  }
  return columns;
}

void ConditionLinuxLine(std::string_view raw, std::uint8_t tabSize, bool stripJunk, LinuxLine& line,
                        std::size_t startColumn) {
  std::string& text = line.text;
  text.clear();
  line.columnStarts.clear();
  line.columns = 0;
  line.mapped = false;
  // Emptying raw also keeps the tab arithmetic below from dividing by zero.
  if (tabSize == 0) raw = {};
  text.reserve(raw.size() + 8);
  // Columns of one byte each, from text.size() on; marks before the first
  // column belong to it.
  auto addColumns = [&line](std::size_t count) {
    if (line.mapped) {
      const std::size_t at = line.text.size();
      for (std::size_t k = 0; k < count; ++k) {
        const bool first = line.columns == 0 && k == 0;
        line.columnStarts.push_back(static_cast<std::uint32_t>(first ? 0 : at + k));
      }
    }
    line.columns += count;
  };
  auto startMapping = [&line]() {
    if (line.mapped) return;
    line.mapped = true;
    // Until now each column was one byte, so the map so far is the identity. This must run before
    // text or columns change.
    line.columnStarts.resize(line.columns);
    for (std::size_t k = 0; k < line.columns; ++k) {
      line.columnStarts[k] = static_cast<std::uint32_t>(k);
    }
  };
  // The character at raw[i] (0x80 or above) in its columns; returns its bytes.
  auto addCharacter = [&](std::size_t i) {
    const Utf8Char c = DecodeUtf8(raw.substr(i));
    const bool invalid = c.size == 1;
    const int width = invalid ? 1 : CharColumns(c.code);
    startMapping();
    const auto at = static_cast<std::uint32_t>(line.columns == 0 ? 0 : text.size());
    // A wide character pushes its start twice, a combining mark not at all.
    for (int k = 0; k < width; ++k) line.columnStarts.push_back(at);
    line.columns += static_cast<std::size_t>(width);
    text.append(raw.substr(i, c.size));
    return c.size;
  };
  const std::size_t n = raw.size();
  for (std::size_t i = 0; i < n;) {
    std::size_t run = i;
    while (run < n && ((Prints(static_cast<unsigned char>(raw[run])) &&
                        static_cast<unsigned char>(raw[run]) < 0x80) ||
                       raw[run] == kFormFeed))
      ++run;
    if (run > i) {
      // Must precede the append, since addColumns takes text.size() as the run's start.
      addColumns(run - i);
      text.append(raw.substr(i, run - i));
      i = run;
      continue;
    }
    if (static_cast<unsigned char>(raw[i]) >= 0x80) {
      i += addCharacter(i);
      continue;
    }
    const char c = raw[i++];
    if (c == kTab) {
      const std::size_t column = startColumn + line.columns;
      const std::size_t blanks = (column / tabSize + 1) * tabSize - column;
      addColumns(blanks);
      text.append(blanks, ' ');
      continue;
    }
    if (c == kBackspace && !text.empty() && Prints(static_cast<unsigned char>(text.back())) &&
        i < n && Prints(static_cast<unsigned char>(raw[i]))) {
      // Overstrike: the character behind the backspace joins the column before.
      startMapping();
      // No column is added: "a BS a b" gives starts 0 and 3, then the end, 4.
      text.push_back(c);
      const std::size_t size = DecodeUtf8(raw.substr(i)).size;
      text.append(raw.substr(i, size));
      i += size;
      continue;
    }
    if (c == kEscape) {
      if (const std::size_t length = SgrLength(raw, i - 1)) {
        i += length - 1;
        continue;
      }
    }
    if (stripJunk) continue;
    addColumns(1);
    text.push_back(c);
  }
  // This end entry lets Part and IsBlank measure the last column.
  if (line.mapped) line.columnStarts.push_back(static_cast<std::uint32_t>(text.size()));
}
