// Text helpers: padding, trimming, upper case, byte search, tabs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "text/TextHelpers.h"

namespace {

std::string S(const Str255& s) {
  return s.str();
}

TEST(TextHelpers, TrimBlanksRemovesControlsAndBlanksAtBothEnds) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"\t a b\r", "a b"},
      {"  a  ", "a"},
      {"a", "a"},
      {"", ""},
      {std::string("\0 \x1f\x20", 4), ""},
      {"\xff"
       "a\xff",
       "\xff"
       "a\xff"},  // 0xFF is no blank
      {"\x01x\x7fy\x01", "x\x7fy"},
  };
  for (const Case& c : cases) EXPECT_EQ(S(TrimBlanks(c.in)), c.out);
}

TEST(TextHelpers, AddBackslash) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"C:", "C:"}, {"C:\\DOS\\", "C:\\DOS\\"}, {"C:\\DOS", "C:\\DOS\\"}, {"", ""}, {"A", "A\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(S(AddBackslash(c.in)), c.out);
}

TEST(TextHelpers, UpCaseCharAscii) {
  for (int c = 0; c < 0x80; ++c) {
    int want = (c >= 'a' && c <= 'z') ? c - 0x20 : c;
    EXPECT_EQ(UpCaseChar(static_cast<std::uint8_t>(c)), want) << c;
  }
}

TEST(TextHelpers, UpCaseCharNationalTable) {
  // The letters that change; every other character from 0x80 up stays.
  const std::vector<std::pair<int, int>> changes = {
      {0x81, 0x9A}, {0x82, 0x45}, {0x83, 0x41}, {0x84, 0x8E}, {0x85, 0x41},
      {0x86, 0x8F}, {0x87, 0x80}, {0x88, 0x45}, {0x89, 0x45}, {0x8A, 0x45},
      {0x8B, 0x49}, {0x8C, 0x49}, {0x8D, 0x49}, {0x91, 0x92}, {0x93, 0x4F},
      {0x94, 0x99}, {0x95, 0x4F}, {0x96, 0x55}, {0x97, 0x55}, {0x98, 0x59},
      {0xA0, 0x41}, {0xA1, 0x49}, {0xA2, 0x4F}, {0xA3, 0x55}, {0xA4, 0xA5},
  };
  for (int c = 0x80; c <= 0xFF; ++c) {
    int want = c;
    for (auto [from, to] : changes)
      if (from == c) want = to;
    EXPECT_EQ(UpCaseChar(static_cast<std::uint8_t>(c)), want) << std::hex << c;
  }
  EXPECT_EQ(S(UpperCase("abc\x82\x84")), "ABC\x45\x8E");
  EXPECT_EQ(S(UpperCase("")), "");
}

TEST(TextHelpers, SearchBytes) {
  struct Case {
    std::string buffer;
    std::string pattern;
    int n;  // buffer length given; -1: the whole buffer
    int want;
  } cases[] = {
      {"abc", "a", -1, 0},
      {"abc", "c", -1, 2},
      {"abc", "abc", -1, 0},
      {"abc", "abcd", -1, kNotFound},  // longer than the buffer
      {"abc", "", -1, kNotFound},
      {"", "a", -1, kNotFound},
      {"aab", "ab", -1, 1},    // a first-byte hit that fails, then the match
      {"xabab", "ab", -1, 1},  // the first of two
      {"abc", "cd", -1, kNotFound},
      {"abcd", "cd", 3, kNotFound},  // straddles the end of the given length
      {"abcd", "bc", 3, 1},
      {"ABC", "b", -1, kNotFound},  // exact bytes, no case folding
      {std::string("\x1b&l0H\0\x0c", 7), std::string("\0\x0c", 2), -1, 5},
  };
  for (const Case& c : cases) {
    auto n = static_cast<std::uint16_t>(c.n < 0 ? c.buffer.size() : c.n);
    EXPECT_EQ(SearchBytes(c.buffer.data(), n, c.pattern.data(),
                          static_cast<std::uint16_t>(c.pattern.size())),
              c.want)
        << "'" << c.pattern << "' in '" << c.buffer << "'";
  }
}

TEST(TextHelpers, SearchBytesInLargeBuffer) {
  std::vector<char> buffer(65535, 'x');
  std::memcpy(&buffer[65530], "VLMX!", 5);
  EXPECT_EQ(SearchBytes(buffer.data(), 65535, "VLMX!", 5), 65530);
  EXPECT_EQ(SearchBytes(buffer.data(), 65534, "VLMX!", 5), kNotFound);
}

TEST(TextHelpers, ExpandTabs) {
  const std::string c250(250, 'c');
  struct Case {
    std::string text;
    int tabSize;
    std::string want;
  } cases[] = {
      {"a\tb", 8, "a" + std::string(7, ' ') + "b"},
      {"\tx", 8, std::string(8, ' ') + "x"},
      {"abc\tx", 8, "abc" + std::string(5, ' ') + "x"},
      {"abcdefgh\tx", 8, "abcdefgh" + std::string(8, ' ') + "x"},
      {"a\t\tb", 4, "a" + std::string(7, ' ') + "b"},
      {"a\tb", 1, "a b"},
      {"no tabs", 8, "no tabs"},
      {"", 8, ""},
      {"a\tb", 0, ""},
      {"plain", 0, ""},
      // The stop at 255 is still taken; the rest is dropped.
      {c250 + "\tx", 5, c250 + std::string(5, ' ')},
      // A stop past 255 drops the tab and everything after it.
      {c250 + "\tx", 8, c250},
      {"\t", 255, std::string(255, ' ')},
      {"a\tb", 255, "a" + std::string(254, ' ')},
      {std::string(300, 'd'), 8, std::string(255, 'd')},
      {std::string(255, 'd') + "\t", 8, std::string(255, 'd')},
      {std::string(256, 'd') + "\t", 8, std::string(255, 'd')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(S(ExpandTabs(c.text, static_cast<std::uint8_t>(c.tabSize))), c.want)
        << "tab size " << c.tabSize << ", text of " << c.text.size();
    Str255 out("stale");
    ExpandTabs(c.text, static_cast<std::uint8_t>(c.tabSize), out);
    EXPECT_EQ(S(out), c.want);
  }
}

TEST(TextHelpers, ExpandTabsMatchesTheRuleAppliedOneCharacterAtATime) {
  // Many characters are handled together; tabs at every place of a block,
  // runs of them, and results that reach the 255 cut at every column; also
  // for a text whose last block is read with the bytes behind it.
  auto rule = [](const std::string& text, unsigned tabSize) {
    std::string r;
    if (tabSize == 0) return r;
    for (char c : text) {
      if (r.size() >= 255) break;
      if (c != '\t') {
        r += c;
        continue;
      }
      const std::size_t stop = (r.size() / tabSize + 1) * tabSize;
      if (stop > 255) break;
      r.append(stop - r.size(), ' ');
    }
    return r;
  };
  std::uint32_t seed = 12345;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (unsigned tabSize : {0u, 1u, 2u, 3u, 4u, 7u, 8u, 9u, 16u, 17u, 40u, 255u}) {
    for (std::size_t length = 0; length <= 300; ++length) {
      for (unsigned density : {0u, 3u, 20u}) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i)
          text += density != 0 && next() % density == 0 ? '\t' : static_cast<char>('a' + i % 26);
        Str255 out("stale");
        ExpandTabs(text, static_cast<std::uint8_t>(tabSize), out);
        ASSERT_EQ(S(out), rule(text, tabSize)) << "tab size " << tabSize << ", text " << text;
        // Read with the bytes behind it: tabs there must change nothing.
        const std::string padded = text + std::string(16, '\t');
        const std::string_view view = std::string_view(padded).substr(0, length);
        const std::string want = rule(text, tabSize);
        ExpandTabsOfPaddedText(view, static_cast<std::uint8_t>(tabSize), out);
        ASSERT_EQ(S(out), want) << "padded, tab size " << tabSize << ", text " << text;
        // Into bare room, which keeps what lies behind its 255 characters;
        // and the length alone.
        std::string room(256, '#');
        const std::size_t n =
            ExpandTabsOfPaddedText(view, static_cast<std::uint8_t>(tabSize), room.data());
        ASSERT_EQ(room.substr(0, n), want) << "into room, tab size " << tabSize << ", " << text;
        ASSERT_EQ(room[255], '#');
        ASSERT_EQ(ExpandedLengthOfPaddedText(view, static_cast<std::uint8_t>(tabSize)), want.size())
            << "length, tab size " << tabSize << ", text " << text;
      }
    }
  }
}

TEST(ShortStrings, CopiesAndFillsOfEveryLengthTouchOnlyTheirBytes) {
  // Copies are made of overlapping moves; none may reach past its n bytes,
  // and a copy towards the front of the same text must still be right.
  for (std::size_t n = 0; n <= 255; ++n) {
    for (std::size_t shift : {0, 1, 3, 8, 15, 16, 17, 40}) {
      std::string bytes(300, '.');
      for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('A' + i % 53);
      std::string want = bytes;
      std::memmove(&want[2], &want[2 + shift], n);
      short_string_detail::MoveShort(&bytes[2], &bytes[2 + shift], n);
      ASSERT_EQ(bytes, want) << n << " bytes moved " << shift << " to the front";
    }
    std::string filled(300, '.'), want(300, '.');
    want.replace(3, n, n, '*');
    short_string_detail::FillShort(&filled[3], '*', n);
    ASSERT_EQ(filled, want) << n << " bytes filled";
  }
  Str255 text(std::string(200, 'x') + "tail");
  text.erase_front(197);
  EXPECT_EQ(S(text), "xxxtail");
  text.append(std::string(300, 'y'));
  EXPECT_EQ(text.size(), 255u);
  text.assign(text.view().substr(5));
  EXPECT_EQ(S(text), "il" + std::string(248, 'y'));
}

TEST(TextHelpers, ExpandTabsIntoItsOwnText) {
  Str255 line("\ta\tb");
  ExpandTabs(line, 4, line);
  EXPECT_EQ(S(line), "    a   b");
  Str255 tail("xx\ty");  // a view into the middle of the result
  ExpandTabs(tail.view().substr(1), 4, tail);
  EXPECT_EQ(S(tail), "x   y");
}

TEST(TextHelpers, MoveBytesOverlapping) {
  struct Case {
    int from, to, count;
    std::string want;
  } cases[] = {
      {0, 2, 4, "ababcdgh"},  // destination above the source
      {2, 0, 4, "cdefefgh"},  // destination below the source
      {0, 4, 4, "abcdabcd"},  // adjoining
      {1, 1, 5, "abcdefgh"}, {0, 3, 0, "abcdefgh"},
  };
  for (const Case& c : cases) {
    char buf[] = "abcdefgh";
    MoveBytes(buf + c.from, buf + c.to, static_cast<std::uint16_t>(c.count));
    EXPECT_EQ(std::string(buf), c.want) << c.from << "->" << c.to;
  }
}

}  // namespace
