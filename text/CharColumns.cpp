// The columns of characters and of UTF-8 texts, looked up in the generated range table.
#include <algorithm>

#include "text/CharWidths.h"

// Measures UTF-8 text in columns: Utf8Columns walks a string, DecodeUtf8 takes one character off
// its front, and CharColumns looks up that character's width. The lookup needs the range table
// sorted by first, without overlaps. A malformed sequence gives U+FFFD for its first byte alone,
// and decoding resumes at the next byte.
int CharColumns(char32_t code) {
  if (code >= 0x20 && code < 0x7F) return 1;  // ASCII takes no search
  const char_widths::WidthRange* end = char_widths::kRanges + char_widths::kRangeCount;
  const char_widths::WidthRange* range =
      std::upper_bound(char_widths::kRanges, end, code,
                       [](char32_t c, const char_widths::WidthRange& r) { return c < r.first; });
  // The only range that can hold code is the one before the search result; ahead of the first
  // range or in a gap, the width is 1.
  if (range == char_widths::kRanges) return 1;
  --range;
  return code <= range->last ? range->columns : 1;
}

Utf8Char DecodeUtf8(std::string_view text) {
  if (text.empty()) return {0, 0};
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  std::size_t size = 0;
  char32_t code = 0;
  char32_t least = 0;  // below it the form is overlong
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2, code = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3, code = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4, code = lead & 0x07, least = 0x10000;
  } else {
    return {0xFFFD, 1};
  }
  if (text.size() < size) return {0xFFFD, 1};
  for (std::size_t i = 1; i < size; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {0xFFFD, 1};
    code = code << 6 | (byte(i) & 0x3F);
  }
  // E0 80 80 passes the lead and continuation checks but gives 0, below 0x800, so it is refused
  // here.
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {0xFFFD, 1};
  return {code, size};
}

std::size_t Utf8Columns(std::string_view text) {
  std::size_t columns = 0;
  while (!text.empty()) {
    const Utf8Char c = DecodeUtf8(text);
    columns += static_cast<std::size_t>(CharColumns(c.code));
    text.remove_prefix(c.size);
  }
  return columns;
}
