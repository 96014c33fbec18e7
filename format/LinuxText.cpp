#include "format/LinuxText.h"

namespace {

constexpr char kBackspace = 0x08;
constexpr char kTab = 0x09;
constexpr char kFormFeed = 0x0C;
constexpr char kEscape = 0x1B;

bool Prints(unsigned char c) {
  return c >= 0x20 && c != 0x7F;
}

// The length of an SGR escape (ESC [ parameters m) at i, or 0.
std::size_t SgrLength(std::string_view raw, std::size_t i) {
  if (i + 1 >= raw.size() || raw[i + 1] != '[') return 0;
  for (std::size_t j = i + 2; j < raw.size(); ++j) {
    const char c = raw[j];
    if (c == 'm') return j - i + 1;
    if (!((c >= '0' && c <= '9') || c == ';' || c == ':')) return 0;
  }
  return 0;
}

}  // namespace

void ConditionLinuxLine(std::string_view raw, std::uint8_t tabSize, bool stripJunk, LinuxLine& line,
                        std::size_t startColumn) {
  std::string& text = line.text;
  text.clear();
  line.columnStarts.clear();
  line.columns = 0;
  line.overstruck = false;
  if (tabSize == 0) raw = {};
  text.reserve(raw.size() + 8);
  // Columns of one byte each, from text.size() on.
  auto addColumns = [&line](std::size_t count) {
    if (line.overstruck) {
      const std::size_t at = line.text.size();
      for (std::size_t k = 0; k < count; ++k) {
        line.columnStarts.push_back(static_cast<std::uint32_t>(at + k));
      }
    }
    line.columns += count;
  };
  const std::size_t n = raw.size();
  for (std::size_t i = 0; i < n;) {
    std::size_t run = i;
    while (run < n && (Prints(static_cast<unsigned char>(raw[run])) || raw[run] == kFormFeed))
      ++run;
    if (run > i) {
      addColumns(run - i);
      text.append(raw.substr(i, run - i));
      i = run;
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
      if (!line.overstruck) {
        line.overstruck = true;
        line.columnStarts.resize(line.columns);
        for (std::size_t k = 0; k < line.columns; ++k) {
          line.columnStarts[k] = static_cast<std::uint32_t>(k);
        }
      }
      text.push_back(c);
      text.push_back(raw[i++]);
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
  if (line.overstruck) line.columnStarts.push_back(static_cast<std::uint32_t>(text.size()));
}
