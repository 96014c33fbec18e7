// Lines of the engine in UTF-8: encoded for a printer in exactly their columns, for a drawn
// page as themselves, and laid out by columns.
#include <gtest/gtest.h>

#include <string>

#include "text/Cp437.h"
#include "text/PageText.h"

namespace {

std::string Cp437(std::string_view text) {
  std::string out;
  AppendCp437Text(text, out);
  return out;
}

std::string Drawn(std::string_view text) {
  std::string out;
  AppendUtf8Text(text, out);
  return out;
}

TEST(PageText, PrinterBytesTakeTheColumnsOfTheDrawnPage) {
  struct Case {
    const char* name;
    std::string text;
    std::string cp437;
    std::size_t columns;
  };
  const Case cases[] = {
      {"ASCII and controls", "a\tb\x1B[m\x7F", "a\tb\x1B[m\x7F", 7},
      {"the code page's letters and boxes", "\xC3\xA9\xE2\x94\x80\xC2\xA0", "\x82\xC4\xFF", 3},
      {"a wide character it lacks", "\xE4\xB8\xAD!",
       "??"
       "!",
       3},
      {"an emoji", "\xF0\x9F\x98\x80", "??", 2},
      {"a combining accent joins its letter", "e\xCC\x81", "\x82", 1},
      {"a mark with nothing to join", "\xCC\x81x", "x", 1},
      {"a control before a mark stays", "\t\xCC\x81", "\t", 1},
      {"the ellipsis in its one column", "a\xE2\x80\xA6", "a.", 2},
      {"an invalid byte is itself", "\xC9\xCD", "\xC9\xCD", 2},
      {"a cut sequence at the end", "x\xE4\xB8", "x\xE4\xB8", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Cp437(c.text), c.cp437);
    EXPECT_EQ(TextColumns(c.text), c.columns);
    EXPECT_EQ(Cp437(c.text).size(), c.columns);
  }
}

TEST(PageText, EveryCodePage437ByteComesBackAsItself) {
  std::string bytes;
  for (int b = 0x20; b < 0x100; ++b) bytes += static_cast<char>(b);
  const std::string utf8 = Cp437AsUtf8(bytes);
  EXPECT_EQ(Cp437(utf8), bytes);
  EXPECT_EQ(TextColumns(utf8), bytes.size());
  EXPECT_EQ(Drawn(utf8), utf8);
}

TEST(PageText, DrawnTextIsValidUtf8) {
  EXPECT_EQ(Drawn("\xE4\xB8\xAD\xC9\xCD"), "\xE4\xB8\xAD\xE2\x95\x94\xE2\x95\x90");
  EXPECT_EQ(Drawn("ok\x80"), "ok\xC3\x87");
}

TEST(PageText, NamesKeepTheirCharactersButNoControl) {
  EXPECT_EQ(PrintedName("\x1b%-12345X\r\n\xE5\xA0\xB1.txt"), "?%-12345X??\xE5\xA0\xB1.txt");
  EXPECT_EQ(PrintedName("\xC3\xA9\xC2\x9B"
                        "1m\x7F"),
            "\xC3\xA9?1m?");                            // C1 in UTF-8
  EXPECT_EQ(PrintedName("\x82\x9b\x1b"), "\x82\x9b?");  // not UTF-8: its bytes stay
  EXPECT_EQ(PrintedName(std::string("a\0b", 3)), "a?b");
}

TEST(PageText, OverlayAndFitByColumns) {
  const std::string rule = Cp437AsUtf8(std::string(10, '\xC4'));
  const std::string wide = "\xE5\xA0\xB1\xE5\x91\x8A";  // four columns
  // The rule keeps its ten columns around the text.
  const std::string header = OverlayColumns(rule, "[" + wide + "]", 3);
  EXPECT_EQ(TextColumns(header), 10u);
  EXPECT_EQ(Cp437(header), "\xC4\xC4[????]\xC4\xC4");
  EXPECT_EQ(OverlayColumns("abc", "xy", 3), "abxy");  // as OverlayText: it may grow the line
  EXPECT_EQ(FrontColumns(wide, 3), "\xE5\xA0\xB1");   // no half of a wide character
  EXPECT_EQ(FrontColumns("e\xCC\x81x", 1), "e\xCC\x81");
  EXPECT_EQ(ColumnOffset(wide, 2), 3u);
  EXPECT_EQ(ColumnOffset(wide, 9), wide.size());
}

}  // namespace
