// The column page: cells and borders, closing a column, printing a full
// sheet, layout 2's extra blank, Esc inside a sheet, running out of memory.
#include <string>
#include <vector>

#include "format/ColumnPage.h"
#include "format/LineFitting.h"
#include "format/PageComposer.h"
#include "format_TestSupport.h"
#include "support/RunExit.h"

namespace {

using Lines = std::vector<std::string>;

// One-byte box-drawing characters of code page 437, so a string's size equals its printed width
// and the size checks below can count columns.
const std::string kV = "\xB3", kH = "\xC4", kTopLeft = "\xDA", kTopRight = "\xBF",
                  kBottomLeft = "\xC0", kBottomRight = "\xD9";

std::string Rep(const std::string& s, std::size_t n) {
  std::string r;
  for (std::size_t i = 0; i < n; ++i) r += s;
  return r;
}
std::string Pad(const std::string& s, std::size_t width) {
  return s.size() < width ? s + std::string(width - s.size(), ' ') : s;
}
// The column's header text: the rule with "[F]" over it from position 1.
std::string HeaderText(std::size_t width) {
  return "[F]" + Rep(kH, width - 3);
}
// All the cell helpers give width + 6 characters: a border and two characters of padding on each
// side of the text. Width 52 gives 58, width 38 gives 44.
std::string TopCell(std::size_t width) {
  return kTopLeft + kH + kH + HeaderText(width) + kH + kH + kTopRight;
}
std::string TextCell(std::size_t width, const std::string& text) {
  return kV + "  " + Pad(text, width) + "  " + kV;
}
std::string FillerCell(std::size_t width) {
  return kV + std::string(width + 4, ' ') + kV;
}
std::string BottomCell(std::size_t width, const std::string& tag) {
  if (tag.empty()) return kBottomLeft + Rep(kH, width + 4) + kBottomRight;
  // The tag takes its place out of the rule: at width 52, 4 rule characters, 8 for [Page 1] and 44
  // more make the 56 between the corners. A tag longer than the width would wrap the unsigned
  // subtraction.
  return kBottomLeft + Rep(kH, 4) + tag + Rep(kH, width - tag.size()) + kBottomRight;
}
std::string Tag(int page) {
  return "[Page " + std::to_string(page) + "]";
}

class ColumnPageTest : public FormatTest {
 protected:
  // The geometry the column layout presets set.
  void UseLayout(std::uint8_t layout) {
    struct Geometry {
      std::uint8_t columns, width, pageLength, lines;
    };
    // Indexed by layout number from 1, with entry 0 as a placeholder. Each lines value is the page
    // length plus 2, which leaves room under the text for a filler row and the bottom border.
    static const Geometry kGeometry[6] = {
        {}, {2, 60, 88, 90}, {2, 81, 66, 68}, {3, 52, 66, 68}, {4, 38, 66, 68}, {2, 60, 60, 62}};
    const Geometry& g = kGeometry[layout];
    settings.columnLayout = layout;
    settings.multiColumn = true;
    settings.headersEnabled = true;
    PlainPages(g.width, g.pageLength, true);
    settings.columnCount = g.columns;
    settings.linesPerColumn = g.lines;
    columns.currentColumn = 0;
    composer.headerLine = std::string_view("[F]");
  }
  // Closes the current column and prints the sheet, as a file's end does.
  void FinishFile() {
    // The column must be closed before the flush, because the filler rows and the tagged bottom
    // border belong to the sheet that is printed.
    columns.PrepareColumnPage(composer.lineOnPage, composer.pageTag);
    columns.FlushColumnPage();
    columns.currentColumn = 0;
  }
};

TEST_F(ColumnPageTest, ThreeColumnSheetWithTenLines) {
  UseLayout(3);
  columns.SetUpColumnPage();
  composer.StartPage();
  for (int i = 1; i <= 10; ++i) composer.PutLine("line " + std::to_string(i));
  FinishFile();

  // Columns 2 and 3 were never opened and print as a single blank each, hence the two blanks
  // ending every row.
  Lines expected = {TopCell(52) + "  ", TextCell(52, " ") + "  "};
  for (int i = 1; i <= 10; ++i)
    expected.push_back(TextCell(52, "line " + std::to_string(i)) + "  ");
  // Rows count from 1 here: the header and its blank line take 1 and 2, the text 3 to 12, filler
  // 13 to 67 and the bottom border 68.
  for (int i = 13; i <= 67; ++i) expected.push_back(FillerCell(52) + "  ");
  expected.push_back(BottomCell(52, Tag(1)) + "  ");
  expected.push_back("<FF>");
  EXPECT_EQ(expected, PrintedLines());
}

TEST_F(ColumnPageTest, FullFourColumnSheet) {
  UseLayout(4);
  columns.SetUpColumnPage();
  composer.StartPage();
  auto text = [](int column, int line) {
    return "c" + std::to_string(column) + " l" + std::to_string(line);
  };
  for (int column = 1; column <= 4; ++column) {
    // The page length of 66 less the two header lines leaves 64 text lines to a column.
    for (int line = 1; line <= 64; ++line) composer.PutLine(text(column, line));
    // The 64th text line closes the column at once.
    EXPECT_EQ(column + 1u, composer.pageNumber);
  }
  // Page 5's header has printed the sheet and opened column 1 again.
  Lines sheet = PrintedLines();
  // 68 sheet rows and the eject. Text line n sits at index n + 1, behind the two header rows.
  ASSERT_EQ(69u, sheet.size());
  EXPECT_EQ(Rep(TopCell(38), 4), sheet[0]);
  EXPECT_EQ(Rep(TextCell(38, " "), 4), sheet[1]);
  for (int line = 1; line <= 64; ++line) {
    std::string expected;
    for (int column = 1; column <= 4; ++column) expected += TextCell(38, text(column, line));
    EXPECT_EQ(expected, sheet[line + 1]) << "line " << line;
  }
  EXPECT_EQ(Rep(FillerCell(38), 4), sheet[66]);
  EXPECT_EQ(BottomCell(38, Tag(1)) + BottomCell(38, Tag(2)) + BottomCell(38, Tag(3)) +
                BottomCell(38, Tag(4)),
            sheet[67]);
  EXPECT_EQ(176u, sheet[67].size());
  EXPECT_EQ("<FF>", sheet[68]);
  EXPECT_EQ(1, columns.currentColumn);

  // The last sheet holds one column; the others print as single blanks.
  composer.PutLine("next");
  FinishFile();
  Lines all = PrintedLines();
  // Printed output accumulates, so the second sheet's 69 entries start at index 69: its header
  // there, its first text at 71, its bottom border at 136.
  ASSERT_EQ(138u, all.size());
  EXPECT_EQ(TopCell(38) + "   ", all[69]);
  EXPECT_EQ(TextCell(38, "next") + "   ", all[71]);
  EXPECT_EQ(FillerCell(38) + "   ", all[72]);
  EXPECT_EQ(BottomCell(38, Tag(5)) + "   ", all[136]);
  EXPECT_EQ("<FF>", all[137]);
}

TEST_F(ColumnPageTest, LayoutTwoPutsABlankBetweenTheColumns) {
  UseLayout(2);
  columns.SetUpColumnPage();
  composer.StartPage();
  for (int i = 1; i <= 64; ++i) composer.PutLine("t" + std::to_string(i));
  composer.PutLine("x");
  FinishFile();
  const Lines sheet = PrintedLines();
  ASSERT_EQ(69u, sheet.size());
  EXPECT_EQ(TopCell(81) + " " + TopCell(81), sheet[0]);
  EXPECT_EQ(175u, sheet[0].size());
  EXPECT_EQ(TextCell(81, "t1") + " " + TextCell(81, "x"), sheet[2]);
  EXPECT_EQ(TextCell(81, "t2") + " " + FillerCell(81), sheet[3]);
  EXPECT_EQ(BottomCell(81, Tag(1)) + " " + BottomCell(81, Tag(2)), sheet[67]);
}

TEST_F(ColumnPageTest, BordersAndTagSwitchedOff) {
  struct Case {
    bool borders, tag;
    std::string top, text, filler, bottom;
  } cases[] = {
      {false, true, "   " + HeaderText(52) + "   ", "   " + Pad("abc", 52) + "   ",
       std::string(58, ' '), "     " + Tag(1) + std::string(45, ' ')},
      {false, false, "   " + HeaderText(52) + "   ", "   " + Pad("abc", 52) + "   ",
       std::string(58, ' '), std::string(58, ' ')},
      {true, false, TopCell(52), TextCell(52, "abc"), FillerCell(52), BottomCell(52, "")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.borders) + std::to_string(c.tag));
    run.sim.files.prnBytes.clear();
    UseLayout(3);
    settings.columnBorders = c.borders;
    settings.headerPageNumber = c.tag;
    composer.pageNumber = 0;
    columns.SetUpColumnPage();
    composer.StartPage();
    composer.PutLine("abc");
    FinishFile();
    const Lines sheet = PrintedLines();
    ASSERT_EQ(69u, sheet.size());
    EXPECT_EQ(c.top + "  ", sheet[0]);
    EXPECT_EQ(c.text + "  ", sheet[2]);
    EXPECT_EQ(c.filler + "  ", sheet[3]);
    EXPECT_EQ(c.bottom + "  ", sheet[67]);
  }
}

TEST_F(ColumnPageTest, FormFeedEndsTheColumnEarly) {
  UseLayout(3);
  columns.SetUpColumnPage();
  composer.StartPage();
  // The form feed closes column 1 after a, and b becomes the first text of column 2. Column 3
  // stays a single blank.
  composer.PutLine("a\fb");
  FinishFile();
  const Lines sheet = PrintedLines();
  ASSERT_EQ(69u, sheet.size());  // no eject between the columns
  EXPECT_EQ(TextCell(52, "a") + TextCell(52, "b") + " ", sheet[2]);
  EXPECT_EQ(FillerCell(52) + FillerCell(52) + " ", sheet[3]);
  EXPECT_EQ(BottomCell(52, Tag(1)) + BottomCell(52, Tag(2)) + " ", sheet[67]);
}

TEST_F(ColumnPageTest, EscInsideASheetStopsItAndIsPushedBack) {
  UseLayout(3);
  columns.SetUpColumnPage();
  composer.StartPage();
  composer.PutLine("abc");
  run.sim.keyboard.QueueKey('q');  // consumed and ignored
  run.sim.keyboard.QueueKey(27);
  FinishFile();
  EXPECT_EQ((Lines{TopCell(52) + "  ", TextCell(52, " ") + "  ", "<FF>"}), PrintedLines());
  EXPECT_TRUE(operatorAbort);
  ASSERT_TRUE(run.sim.keyboard.KeyPressed());
  EXPECT_EQ(27, run.sim.keyboard.ReadKey());
  EXPECT_FALSE(run.sim.keyboard.KeyPressed());

  // Nothing more is printed for the rest of the run.
  const std::string before = Printed();
  composer.StartPage();
  composer.PutLine("late");
  FinishFile();
  EXPECT_EQ(before, Printed());
}

TEST_F(ColumnPageTest, EscReadByTheSheetPrinterAlsoStopsTheLineLoop) {
  UseLayout(4);
  columns.SetUpColumnPage();
  std::string input;
  for (int i = 1; i <= 300; ++i) input += "L" + std::to_string(i) + "\r\n";
  OpenInput(input);
  composer.StartPage();
  // The line loop polls once after each of the first 255 lines; the 256th
  // fills the fourth column and its next header prints the sheet, which
  // polls once per sheet line: Esc turns up after the third.
  run.sim.keyboard.QueueKey(27, 255 + 2);
  fitter.PrintFileLines();
  EXPECT_TRUE(operatorAbort);
  EXPECT_EQ(256u, fitter.linesRead);  // the loop saw the Esc put back
  EXPECT_FALSE(run.sim.keyboard.KeyPressed());
  FinishFile();
  const Lines printed = PrintedLines();
  ASSERT_EQ(4u, printed.size());
  EXPECT_EQ(Rep(TopCell(38), 4), printed[0]);
  EXPECT_EQ(TextCell(38, "L1") + TextCell(38, "L65") + TextCell(38, "L129") + TextCell(38, "L193"),
            printed[2]);
  EXPECT_EQ("<FF>", printed[3]);
}

TEST_F(ColumnPageTest, OnlyTheUsedCellsAreAllocated) {
  UseLayout(3);
  run.sim.heap.allocationsLeft = 3 * 68;
  columns.SetUpColumnPage();
  EXPECT_EQ("", run.sim.console.out);
}

TEST_F(ColumnPageTest, NotEnoughMemory) {
  UseLayout(4);
  OpenInput("text\r\n");
  run.sim.heap.allocationsLeft = 4 * 68 - 1;
  EXPECT_FALSE(columns.SetUpColumnPage());
  EXPECT_EQ("", run.sim.console.out) << "the job reports it";
  EXPECT_EQ("", Printed());
}

TEST_F(ColumnPageTest, CountingOnlyNeedsNoCells) {
  UseLayout(4);
  settings.printEnabled = false;
  composer.StartPage();
  for (int i = 0; i < 200; ++i) composer.PutLine("x");
  // 200 lines fill three columns of 64, 192 in all, and the remaining 8 fall on page 4. Pages are
  // counted although SetUpColumnPage was not called.
  EXPECT_EQ(4u, composer.pageNumber);
  EXPECT_EQ("", Printed());
}

TEST_F(ColumnPageTest, SettingsOutsideTheGridStayInsideIt) {
  // A column of two lines (too short for the header lines and text) and a
  // width whose cells exceed 122 characters: nothing is written outside the
  // grid and every cell is cut to 122.
  UseLayout(5);
  settings.linesPerColumn = 2;
  settings.pageLength = 0;
  PlainPages(200, 0, true);
  columns.SetUpColumnPage();
  composer.StartPage();
  for (int i = 0; i < 3; ++i) composer.PutLine("text");
  FinishFile();
  const Lines printed = PrintedLines();
  // Two sheets of two rows, each followed by its eject. A row is two cells of 122 characters,
  // where the width of 200 would otherwise make each 206.
  ASSERT_EQ(6u, printed.size());
  EXPECT_EQ(244u, printed[0].size());
  EXPECT_EQ("<FF>", printed[2]);
  EXPECT_EQ("<FF>", printed[5]);

  // Column 9 lies outside the layout's two. Both calls must cope with it, and after them the
  // current column is 1 again.
  columns.currentColumn = 9;
  columns.StoreColumnLine("x", 'P', composer.lineOnPage);
  columns.StoreColumnLine("x", 'H', composer.lineOnPage);
  EXPECT_EQ(1, columns.currentColumn);
}

}  // namespace
