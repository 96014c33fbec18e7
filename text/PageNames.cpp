/*
 * Expands a name pattern in one pass, then adds the page number before the extension when the
 * pattern gave none.
 */
#include "text/PageNames.h"

std::optional<std::string> PageFileName(const std::string& pattern, int page, int pageCount) {
  std::string name;
  int numbers = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') {
      name += pattern[i];
      continue;
    }
    if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
      name += '%';
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    const bool zeros = j < pattern.size() && pattern[j] == '0';
    std::size_t width = 0;
    // Stopping once width reaches 100 keeps a long run of digits from overflowing; a width above 9
    // is refused below.
    while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9' && width < 100) {
      width = width * 10 + static_cast<std::size_t>(pattern[j] - '0');
      ++j;
    }
    if (j >= pattern.size() || pattern[j] != 'd' || width > 9 || ++numbers > 1) {
      return std::nullopt;
    }
    std::string digits = std::to_string(page);
    // Pads but never cuts: "%03d" makes page 7 "007" and leaves page 1234 whole.
    if (digits.size() < width) digits.insert(0, width - digits.size(), zeros ? '0' : ' ');
    name += digits;
    i = j;
  }
  if (numbers == 0 && pageCount > 1) {
    const std::size_t slash = name.rfind('/');
    std::size_t dot = name.rfind('.');
    // A dot in a directory or at the front of the file name starts no extension: page 2 of
    // "out.d/page" is "out.d/page-2".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot == (slash == std::string::npos ? 0 : slash + 1)) {
      dot = name.size();
    }
    name.insert(dot, "-" + std::to_string(page));
  }
  return name;
}
