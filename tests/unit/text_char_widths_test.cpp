// The columns of characters on a page of fixed cells.
#include <gtest/gtest.h>

#include <string>

#include "text/CharWidths.h"

namespace {

TEST(CharColumns, KnownCharacters) {
  struct Case {
    char32_t code;
    int columns;
  };
  const Case cases[] = {
      {U'a', 1},     {U'é', 1},   {0x0301, 0},                // combining acute accent
      {U'中', 2},    {U'한', 2},  {0x1F600, 2},               // grinning face
      {0x200B, 0},   {0x200D, 0}, {0xFE0F, 0},                // zero width space, ZWJ, VS16
      {U'─', 1},     {U'א', 1},   {U'ب', 1},    {0x00AD, 1},  // soft hyphen shows
      {0x1160, 0},   {0xFF21, 2},  // Hangul jungseong filler, fullwidth A
      {0x2FFFD, 2},  {0x0378, 1},  // unassigned: wide only in the CJK planes
      {0x10FFFD, 1}, {0x0007, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CharColumns(c.code), c.columns) << std::hex << static_cast<unsigned>(c.code);
  }
}

TEST(CharColumns, TableIsSortedAndApart) {
  for (std::size_t i = 1; i < char_widths::kRangeCount; ++i) {
    EXPECT_LE(char_widths::kRanges[i - 1].first, char_widths::kRanges[i - 1].last);
    EXPECT_LT(char_widths::kRanges[i - 1].last, char_widths::kRanges[i].first) << i;
  }
}

TEST(Utf8Columns, CountsColumnsNotBytes) {
  EXPECT_EQ(Utf8Columns("abc"), 3u);
  EXPECT_EQ(Utf8Columns("e\xCC\x81t\xC3\xA9"), 3u);            // e + U+0301, t, é
  EXPECT_EQ(Utf8Columns("\xE4\xB8\xAD\xE6\x96\x87:"), 5u);     // 中文:
  EXPECT_EQ(Utf8Columns("\xF0\x9F\x98\x80\xEF\xB8\x8F"), 2u);  // U+1F600 U+FE0F
  EXPECT_EQ(Utf8Columns("a\xFF\xC3"), 3u);                     // invalid bytes, one each
  EXPECT_EQ(Utf8Columns(""), 0u);
}

TEST(DecodeUtf8, RejectsMalformedForms) {
  struct Case {
    std::string bytes;
    char32_t code;
    std::size_t size;
  };
  const Case cases[] = {
      {"A", U'A', 1},
      {"\xC3\xA9", U'é', 2},
      {"\xF4\x8F\xBF\xBD", 0x10FFFD, 4},
      {"\xC0\xAF", 0xFFFD, 1},          // overlong
      {"\xED\xA0\x80", 0xFFFD, 1},      // surrogate
      {"\xF4\x90\x80\x80", 0xFFFD, 1},  // above U+10FFFF
      {"\xE4\xB8", 0xFFFD, 1},          // cut
      {"\x80", 0xFFFD, 1},              // stray continuation
  };
  for (const Case& c : cases) {
    const Utf8Char got = DecodeUtf8(c.bytes);
    EXPECT_EQ(got.code, c.code) << c.bytes;
    EXPECT_EQ(got.size, c.size) << c.bytes;
  }
}

}  // namespace
