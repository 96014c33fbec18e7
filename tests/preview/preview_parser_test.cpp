// The printer side of the preview: where the characters of a Vellumix stream land on the paper.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "preview/PageRenderer.h"
#include "preview/StreamParser.h"
#include "text/Cp437.h"

namespace preview {
namespace {

using namespace std::literals;

constexpr double kInch = 72;

// The setup texts Vellumix sends after its reset, one per printer mode.
constexpr std::string_view kReset =
    "\x1B"
    "E";
constexpr std::string_view kSetupCP = "\x1B(10U\x1B(s16.6H\x1B&l0o8d88P";
constexpr std::string_view kSetupNP = "\x1B&l0o6d66P\x1B(10U\x1B(s10H";
constexpr std::string_view kSetupCL = "\x1B(10U\x1B(s16.6H\x1B&l1o8d68P";
constexpr std::string_view kSetupNL = "\x1B&l1o6d51P\x1B(10U\x1B(s10H";
constexpr std::string_view kSetupColumns =
    "\x1B(10U\x1B&l1O\x1B(s17H\x1B&l5.14C\x1B&l6E\x1B&l71F\x1B(s-3B\x1B&a0R";
constexpr std::string_view kSetupTwoColumnsPortrait =
    "\x1B(10U\x1B&l0O\x1B(s17H\x1B&l5.14C\x1B&l6E\x1B&l92F\x1B(s-3B\x1B&a0R";

std::string Repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

struct Parsed {
  ParseResult result;
  std::vector<Page> pages;
  bool Warned(std::string_view part) const {
    for (const StreamWarning& w : result.warnings) {
      if (w.text.find(part) != std::string::npos) return true;
    }
    return false;
  }
  std::string Warnings() const {
    std::string all;
    for (const StreamWarning& w : result.warnings) all += w.text + "\n";
    return all;
  }
};

Parsed Parse(std::string_view stream, StreamOptions options = {}) {
  Parsed parsed;
  const auto* data = reinterpret_cast<const uint8_t*>(stream.data());
  parsed.result = ParsePrintStream(std::span<const uint8_t>(data, stream.size()), options,
                                   [&](const Page& page) { parsed.pages.push_back(page); });
  return parsed;
}

// Each laser printer mode: paper, orientation, pitch, line spacing and the first line's place.
TEST(PreviewParser, PrinterModesSetThePageAndTheCharacterCell) {
  struct Row {
    const char* mode;
    std::string_view setup;
    bool landscape;
    double cpi;
    double linesPerInch;
    double topMargin;  // inches
    int linesOnPage;   // text lines before the printer starts a new page by itself
  };
  const double vmi = 5.14 / 48;  // inch per line of the column layouts
  const Row rows[] = {
      {"CP", kSetupCP, false, 16.6, 8, 0.5, 80},
      {"NP", kSetupNP, false, 10, 6, 0.5, 60},
      {"CL", kSetupCL, true, 16.6, 8, 0.5, 60},
      {"NL", kSetupNL, true, 10, 6, 0.5, 45},
      {"C2-C4", kSetupColumns, true, 17, 1 / vmi, 6 * vmi, 71},
      {"CN", kSetupTwoColumnsPortrait, false, 17, 1 / vmi, 6 * vmi, 92},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mode);
    const std::string line = "X\r\n";
    const Parsed p = Parse(std::string(kReset) + std::string(row.setup) +
                           Repeat(line, row.linesOnPage + 1) + "\r\f" + std::string(kReset));
    EXPECT_TRUE(p.result.warnings.empty()) << p.Warnings();
    ASSERT_EQ(p.pages.size(), 2u);  // the line after a full page starts the next sheet
    const Page& page = p.pages[0];
    EXPECT_EQ(page.landscape, row.landscape);
    EXPECT_DOUBLE_EQ(page.width, row.landscape ? 11 * kInch : 8.5 * kInch);
    EXPECT_DOUBLE_EQ(page.height, row.landscape ? 8.5 * kInch : 11 * kInch);
    ASSERT_EQ(page.cells.size(), static_cast<size_t>(row.linesOnPage));
    const Cell& first = page.cells.front();
    EXPECT_NEAR(first.width, kInch / row.cpi, 1e-9);
    EXPECT_NEAR(first.height, kInch / row.linesPerInch, 1e-9);
    EXPECT_NEAR(first.baseline, (row.topMargin + 0.75 / row.linesPerInch) * kInch, 1e-6);
    EXPECT_NEAR(page.cells.back().baseline - first.baseline,
                (row.linesOnPage - 1) * kInch / row.linesPerInch, 1e-6);
    EXPECT_EQ(first.weight, row.setup.find("(s-3B") != std::string_view::npos ? -3 : 0);
    EXPECT_EQ(p.pages[1].cells.size(), 1u);
  }
}

// A 176-character line of the landscape line-printer mode spans the printable width exactly,
// and the line-printer portrait mode takes 132; what runs past the margin is reported.
TEST(PreviewParser, FullLinesFillThePrintableWidth) {
  struct Row {
    std::string_view setup;
    int fits;
    double printable;  // inches
  };
  const Row rows[] = {{kSetupCL, 176, 10.6}, {kSetupCP, 133, 8}, {kSetupNP, 80, 8}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fits);
    const std::string text = std::string(row.fits, 'W');
    Parsed p = Parse(std::string(kReset) + std::string(row.setup) + text + "\r\n");
    ASSERT_EQ(p.pages.size(), 1u);
    const std::vector<Cell>& cells = p.pages[0].cells;
    ASSERT_EQ(cells.size(), static_cast<size_t>(row.fits));
    const double left = cells.front().x;
    const double right = cells.back().x + cells.back().width;
    EXPECT_NEAR(left + right, p.pages[0].width, 1);  // centred on the paper
    EXPECT_NEAR(right - left, row.printable * kInch, kInch / 16.6);
    EXPECT_TRUE(p.result.warnings.empty()) << p.Warnings();

    p = Parse(std::string(kReset) + std::string(row.setup) + text + "XY\r\n");
    EXPECT_EQ(p.pages[0].cells.size(), static_cast<size_t>(row.fits));
    EXPECT_TRUE(p.Warned("2 characters beyond the right margin")) << p.Warnings();
  }
}

TEST(PreviewParser, CarriageReturnBackspaceAndFormFeed) {
  // CR returns to the margin; BS steps back one cell: both overstrike.
  Parsed p = Parse(std::string(kReset) + "AB\rC\bD\r\n\f");
  ASSERT_EQ(p.pages.size(), 1u);
  const std::vector<Cell>& cells = p.pages[0].cells;
  ASSERT_EQ(cells.size(), 4u);
  EXPECT_EQ(cells[2].code, U'C');
  EXPECT_DOUBLE_EQ(cells[2].x, cells[0].x);
  EXPECT_DOUBLE_EQ(cells[3].x, cells[0].x);  // BS after C goes back onto C
  EXPECT_DOUBLE_EQ(cells[3].baseline, cells[0].baseline);

  // A form feed ejects only a page that holds something: CR FF after a full page and FF FF
  // leave no blank sheets.
  p = Parse(std::string(kReset) + "one\r\f\r\ftwo\r\f\f" + std::string(kReset));
  ASSERT_EQ(p.pages.size(), 2u);
  EXPECT_EQ(p.pages[1].number, 2);
  EXPECT_EQ(p.pages[1].cells[0].code, U't');
  EXPECT_DOUBLE_EQ(p.pages[1].cells[0].baseline, p.pages[0].cells[0].baseline);

  // A page left without a form feed still comes out at the end of the data.
  p = Parse("last words");
  ASSERT_EQ(p.pages.size(), 1u);
  EXPECT_EQ(p.pages[0].cells.size(), 9u);  // the blank takes a cell but draws nothing
}

TEST(PreviewParser, ACharacterStruckOverItselfIsBold) {
  // N BS N, as man pages embolden; _ BS x underlines; C BS D is no bold.
  Parsed p = Parse(std::string(kReset) + "N\bNa_\bxC\bD\r\n\f");
  ASSERT_EQ(p.pages.size(), 1u);
  const std::vector<Cell>& cells = p.pages[0].cells;
  ASSERT_EQ(cells.size(), 7u);
  EXPECT_EQ(cells[0].weight, 0);
  EXPECT_EQ(cells[1].code, U'N');
  EXPECT_GT(cells[1].weight, 0);
  EXPECT_DOUBLE_EQ(cells[1].x, cells[0].x);
  EXPECT_EQ(cells[2].weight, 0);  // a
  EXPECT_EQ(cells[4].weight, 0);  // x over _
  EXPECT_DOUBLE_EQ(cells[4].x, cells[3].x);
  EXPECT_EQ(cells[6].weight, 0);  // D over C
}

TEST(PreviewParser, CodePage437CharactersAndBorders) {
  const std::string border = "\xDA\xC4\xC2\xBF\r\n\xB3 \xB3\xB3\r\n\xC0\xC4\xC1\xD9\r\n";
  const Parsed p = Parse(std::string(kReset) + std::string(kSetupColumns) + border + "\x81\xE1");
  ASSERT_EQ(p.pages.size(), 1u);
  std::u32string codes;
  for (const Cell& c : p.pages[0].cells) codes += c.code;
  EXPECT_EQ(codes, U"┌─┬┐│││└─┴┘üß");
  EXPECT_TRUE(IsBoxDrawing(U'┼'));
  EXPECT_FALSE(IsBoxDrawing(U'ü'));
  EXPECT_EQ(Cp437GlyphToUnicode(0x01), U'☺');
  EXPECT_EQ(Cp437GlyphToUnicode(0xFF), U'\u00A0');
}

TEST(PreviewParser, DuplexIsNotedOnThePages) {
  const Parsed p = Parse(std::string(kReset) + std::string(kSetupNP) + "\x1B&l1S" + "a\r\f");
  ASSERT_EQ(p.pages.size(), 1u);
  EXPECT_TRUE(p.pages[0].duplex);
  EXPECT_TRUE(p.result.duplex);
  EXPECT_FALSE(Parse(std::string(kReset) + "a\r\f").result.duplex);
}

TEST(PreviewParser, PaperSizeComesFromTheOptions) {
  StreamOptions a4;
  a4.paper = Paper::kA4;
  const Parsed p = Parse(std::string(kReset) + std::string(kSetupCL) + "a\r\f", a4);
  ASSERT_EQ(p.pages.size(), 1u);
  EXPECT_NEAR(p.pages[0].width, 297 / 25.4 * kInch, 1e-9);
  EXPECT_NEAR(p.pages[0].height, 210 / 25.4 * kInch, 1e-9);
}

// Compressed print narrows the characters to 17.1 per inch, so a 133-character line fits the
// 8-inch line of a narrow-carriage printer; DC2 goes back to 10 per inch.
TEST(PreviewParser, DotMatrixCompressedPrint) {
  const std::string wide(133, 'm');
  Parsed p = Parse("\x0F" + wide + "\r\n" + "\x12" + "ab\r\n\r\f");
  EXPECT_EQ(p.result.kind, StreamKind::kDotMatrix);
  ASSERT_EQ(p.pages.size(), 1u);
  const std::vector<Cell>& cells = p.pages[0].cells;
  ASSERT_EQ(cells.size(), 135u);
  EXPECT_NEAR(cells[0].width, kInch * 7 / 120, 1e-9);
  EXPECT_DOUBLE_EQ(cells[132].baseline, cells[0].baseline);  // all 133 on one line
  EXPECT_NEAR(cells[133].width, kInch / 10, 1e-9);
  EXPECT_NEAR(cells[133].baseline - cells[0].baseline, kInch / 6, 1e-9);
  EXPECT_LE(cells[132].x + cells[132].width, p.pages[0].width);

  // Too long a line runs on to the next one, as on the printer.
  p = Parse("\x0F" + std::string(140, 'm') + "\r\n");
  ASSERT_EQ(p.pages.size(), 1u);
  EXPECT_GT(p.pages[0].cells.back().baseline, p.pages[0].cells.front().baseline);

  // 66 lines of 1/6 inch fill an 11-inch form; the 67th goes over the fold.
  p = Parse("\x0F" + Repeat("x\r\n", 67));
  ASSERT_EQ(p.pages.size(), 2u);
  EXPECT_EQ(p.pages[0].cells.size(), 66u);

  // A line feed after a stray ESC still moves the paper.
  p = Parse(
      "\x0F"
      "ab\x1B\ncd");
  EXPECT_TRUE(p.Warned("stray ESC<0A>")) << p.Warnings();
  ASSERT_EQ(p.pages.at(0).cells.size(), 4u);
  EXPECT_NEAR(p.pages[0].cells[2].baseline - p.pages[0].cells[0].baseline, kInch / 6, 1e-9);

  // The duplex command means nothing to a dot-matrix printer: skipped with a warning.
  p = Parse("\x0F\x1B&l1Sx\r\n");
  EXPECT_EQ(p.result.kind, StreamKind::kDotMatrix);
  EXPECT_TRUE(p.Warned("ESC&l1S")) << p.Warnings();
  EXPECT_EQ(p.pages.at(0).cells.size(), 1u);
}

TEST(PreviewParser, StreamKindFromTheFirstControlCodes) {
  auto kind = [](std::string_view s) {
    return DetectStreamKind({reinterpret_cast<const uint8_t*>(s.data()), s.size()});
  };
  EXPECT_EQ(kind("\x1B"
                 "E\x1B&l0o6d66P"),
            StreamKind::kPcl);
  EXPECT_EQ(kind("\x0F"
                 "text"),
            StreamKind::kDotMatrix);
  EXPECT_EQ(kind("plain text\r\n"), StreamKind::kPcl);
  EXPECT_EQ(kind(""), StreamKind::kPcl);
  StreamOptions forced;
  forced.kind = StreamKind::kDotMatrix;
  EXPECT_EQ(Parse("plain", forced).result.kind, StreamKind::kDotMatrix);
}

// Broken streams: every one is read to its end with a warning, and the text around the bad
// bytes still prints.
TEST(PreviewParser, TruncatedAndUnknownEscapesAreSkippedWithAWarning) {
  struct Row {
    std::string_view stream;
    std::string_view warning;
    std::u32string_view printed;
  };
  const Row rows[] = {
      {"ab\x1B", "ESC cut off", U"ab"},
      {"ab\x1B&l", "cut off by the end", U"ab"},
      {"ab\x1B(s16.", "cut off by the end", U"ab"},
      {"ab\x1B&l1o8", "escape sequence ESC&l1o8 cut off by the end", U"ab"},
      {"ab\x1B&z5Qcd", "unknown escape sequence ESC&z5Q", U"abcd"},
      {"ab\x1BQcd", "unknown escape sequence ESCQ", U"abcd"},
      {"ab\x1B\x01"
       "cd",
       "stray", U"abcd"},
      {"ab\x1B&l6\r\ncd", "broken off", U"abcd"},
      {"ab\x1B(8Ucd", "symbol set 8U", U"abcd"},
      {"ab\x1B*b3Wxyzcd", "graphics", U"abcd"},
      {"ab\x1B*b9Wxy", "cut off", U"ab"},
      {"ab\x1B&l71F\x1B&l999Fcd", "does not fit", U"abcd"},
      // No value is 40 digits long: the sequence breaks after 32, and the rest is text.
      {"ab\x1B&l1111111111111111111111111111111111111111Dcd", "broken off", U"ab11111111Dcd"},
      {"\x0F"
       "ab\x1B",
       "ESC cut off", U"ab"},
      {"\x0F"
       "ab\x1B"
       "3",
       "cut off", U"ab"},
      {"\x0F"
       "ab\x1B"
       "K\x05",
       "cut off", U"ab"},
      {"\x0F"
       "ab\x1B"
       "K\x02\x00xycd"sv,
       "bit-image", U"abcd"},
      {"\x0F"
       "ab\x1B~cd",
       "unknown escape sequence ESC~", U"abcd"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(std::string(row.stream)));
    const Parsed p = Parse(row.stream);
    EXPECT_TRUE(p.Warned(row.warning)) << p.Warnings();
    std::u32string printed;
    for (const Page& page : p.pages) {
      for (const Cell& c : page.cells) printed += c.code;
    }
    EXPECT_TRUE(printed == row.printed) << printed.size();
  }
}

// A line spacing of nothing would print every line over the last and never fill a page: it is
// reported, and the lines keep the spacing they had.
TEST(PreviewParser, UnusableLineSpacingIsIgnored) {
  struct Row {
    std::string_view setup;
    std::string_view warning;
  };
  const Row rows[] = {
      {"\x1B"
       "E\x1B&l0D",
       "line spacing ESC&l0D is unusable; ignored"},
      {"\x1B"
       "E\x1B&lD",
       "line spacing ESC&lD is unusable; ignored"},
      {"\x1B"
       "E\x1B&l60D",
       "line spacing ESC&l60D is unusable; ignored"},
      {"\x0F\x1B"
       "3\x00"sv,
       "line spacing ESC3<00> is unusable; ignored"},
      {"\x0F\x1B"
       "A\x00"sv,
       "line spacing ESCA<00> is unusable; ignored"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.warning);
    const Parsed p = Parse(std::string(row.setup) + Repeat("x\r\n", 200));
    EXPECT_TRUE(p.Warned(row.warning)) << p.Warnings();
    ASSERT_EQ(p.pages.size(), 4u);  // 60 lines on a laser page, 66 on a form
    const std::vector<Cell>& cells = p.pages[0].cells;
    ASSERT_GE(cells.size(), 2u);
    EXPECT_NEAR(cells[1].baseline - cells[0].baseline, kInch / 6, 1e-9);
  }
}

// Garbage of every kind is read to its end without harm, within the memory limits.
TEST(PreviewParser, RandomBytesNeverBreakTheReader) {
  uint32_t state = 12345;
  auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return static_cast<uint8_t>(state >> 24);
  };
  const uint8_t alphabet[] = {0x1B, '&', '(',  '*',  'l',  's',  'p',  'X',  'W', 'E', '0', '9',
                              '.',  '-', '\r', '\n', '\f', '\b', 0x0F, 0x12, 'K', 'a', 'R', 'C'};
  for (int round = 0; round < 40; ++round) {
    std::string stream(4000, '\0');
    for (char& c : stream) {
      const uint8_t r = next();
      c = static_cast<char>(r < 200 ? alphabet[r % sizeof alphabet] : next());
    }
    StreamOptions options;
    options.maxCellsPerPage = 1000;
    options.maxWarnings = 20;
    const Parsed p = Parse(stream, options);
    EXPECT_LE(p.result.warnings.size(), 20u);
    for (const Page& page : p.pages) {
      EXPECT_LE(page.cells.size(), 1000u);
      for (const Cell& c : page.cells) {
        ASSERT_GE(c.x, 0);
        ASSERT_LE(c.x, page.width);
        ASSERT_GE(c.baseline, 0);
        ASSERT_LE(c.baseline, page.height + c.height);
      }
    }
  }
}

}  // namespace
}  // namespace preview
