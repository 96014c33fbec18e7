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

void ConditionLinuxLine(std::string_view raw, std::uint8_t tabSize, bool stripJunk,
                        LinuxLine& line) {
  line.text.clear();
  line.columnStarts.clear();
  if (tabSize == 0) raw = {};
  auto startColumn = [&line] {
    line.columnStarts.push_back(static_cast<std::uint32_t>(line.text.size()));
  };
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    const unsigned char u = static_cast<unsigned char>(c);
    if (Prints(u) || c == kFormFeed) {
      startColumn();
      line.text.push_back(c);
      continue;
    }
    if (c == kTab) {
      const std::size_t column = line.columnStarts.size();
      const std::size_t stop = (column / tabSize + 1) * tabSize;
      for (std::size_t k = column; k < stop; ++k) {
        startColumn();
        line.text.push_back(' ');
      }
      continue;
    }
    if (c == kBackspace && !line.text.empty() &&
        Prints(static_cast<unsigned char>(line.text.back())) && i + 1 < raw.size() &&
        Prints(static_cast<unsigned char>(raw[i + 1]))) {
      // Overstrike: the character after the backspace joins the column before.
      line.text.push_back(c);
      line.text.push_back(raw[++i]);
      continue;
    }
    if (c == kEscape) {
      if (const std::size_t n = SgrLength(raw, i)) {
        i += n - 1;
        continue;
      }
    }
    if (stripJunk) continue;
    startColumn();
    line.text.push_back(c);
  }
  startColumn();
}
