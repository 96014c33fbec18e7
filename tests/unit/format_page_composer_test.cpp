// Pages: header line layout and page tag, form-feed splits, page breaks with
// and without eject, counting, the console page counter, the file date text.
#include <string>
#include <vector>

#include "format/PageComposer.h"
#include "format_TestSupport.h"
#include "support/RunExit.h"
#include "text/TextHelpers.h"

namespace {

using Lines = std::vector<std::string>;

// Each test gets a fresh composer on 20-column pages. The header line and the blank line below it
// take two of the five page lines. A test that loops over cases reuses one composer and one
// printer capture, so it has to clear the bytes and reset the counters it checks between cases.
class PageComposerTest : public FormatTest {
 protected:
  void SetUp() override {
    FormatTest::SetUp();
    PlainPages(20, 5, true);  // three text lines per page
    // With the page tag off, the header line is the same on every page, so one constant can stand
    // for all of them.
    settings.headerPageNumber = false;
    composer.headerLine = std::string_view("[T]");
  }
  // The printed lines go through Dashes first, so the expected lines here are written with '-' in
  // the rule.
  Lines Rendered() {
    Lines lines = PrintedLines();
    for (std::string& line : lines) line = Dashes(line);
    return lines;
  }
  // Two dashes, the three characters of [T] and fifteen dashes fill the 20 columns that SetUp asks
  // for; a change of width there needs a new constant here.
  static inline const std::string kHeader = "--[T]---------------";
};

// Positions count from 1. Text that runs past the end lengthens the line, and a position beyond
// the end appends without padding, so "XY" at 40 on "abc" gives "abcXY".
TEST(OverlayText, WritesOverTheLineAtAPosition) {
  struct Case {
    std::string line, text;
    int position;
    std::string expected;
  } cases[] = {
      {"abcdef", "XY", 3, "abXYef"},
      {"abcdef", "XY", 1, "XYcdef"},
      {"abcdef", "XY", 6, "abcdeXY"},
      {"abc", "XY", 4, "abcXY"},
      {"abc", "XY", 40, "abcXY"},
      {"abc", "WXYZ", 2, "aWXYZ"},
      {"", "XY", 1, "XY"},
      {"abcdef", "", 3, "abcdef"},
      // Below 1 the text starts the line, and the line goes on where the
      // text would have ended.
      {"abcdef", "XY", 0, "XYbcdef"},
      {"abcdefghij", "XY", -3, "XYabcdefghij"},
      {"abcdefghij", "XYZ", -1, "XYZbcdefghij"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, OverlayText(c.line, c.text, c.position).str())
        << c.line << " / " << c.text << " at " << c.position;
  }
  // The result stops at 255 characters: 249 x stay in front of position 250, which leaves room for
  // six of the ten Y.
  EXPECT_EQ(std::string(249, 'x') + "YYYYYY",
            OverlayText(std::string(250, 'x'), std::string(10, 'Y'), 250).str());
}

// The header text starts in column 3 and the tag is laid over the finished rule. At width 30 the
// tag starts in column 14: "--[T]" and eight dashes fill 13 columns, the tag takes 14 to 21, and
// nine dashes complete the line.
TEST_F(PageComposerTest, HeaderLineWithPageTag) {
  settings.headerPageNumber = true;
  struct Case {
    std::uint8_t width;
    std::string headerLine, expected;
  } cases[] = {
      // The tag stands at textWidth - 16.
      {30, "[T]", "--[T]--------[Page 1]---------"},
      {75, "[name - date]",
       "--[name - date]" + std::string(43, '-') + "[Page 1]" + std::string(9, '-')},
      // A header text longer than the line lengthens it; the tag covers part of it.
      {20, "ABCDEFGHIJKLMNOPQRSTUVWXY", "--A[Page 1]JKLMNOPQRSTUVWXY"},
      // Below 17 the tag starts the line, the rule going on from textWidth - 16 + 8.
      {17, "[T]", "[Page 1]---------"},
      {16, "[T]", "[Page 1]---------"},
      {10, "[T]", "[Page 1]-[T]-----"},
      // No room at all: no rule, the tag still goes first.
      {0, "[T]", "[Page 1][T]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    run.sim.files.prnBytes.clear();
    PlainPages(c.width, 60, true);
    composer.headerLine = c.headerLine;
    // StartPage raises the number before it builds the tag, so 0 here gives [Page 1] in every
    // case.
    composer.pageNumber = 0;
    composer.StartPage();
    EXPECT_EQ((Lines{c.expected, " "}), Rendered());
    EXPECT_EQ("[Page 1]", composer.pageTag.str());
  }
}

// Six lines fill two pages of three with headers on, and the sixth line already opens page 3,
// header included. Without headers all five page lines hold text, so "f" is the first line of page
// 2. The eject setting only adds the form feed between pages and leaves the counts alone.
TEST_F(PageComposerTest, PageBreaks) {
  struct Case {
    const char* name;
    bool headers, eject;
    Lines printed;
  } cases[] = {
      {"headers, no eject",
       true,
       false,
       {kHeader, " ", "a", "b", "c", kHeader, " ", "d", "e", "f", kHeader, " "}},
      {"headers and eject",
       true,
       true,
       {kHeader, " ", "a", "b", "c", "<FF>", kHeader, " ", "d", "e", "f", "<FF>", kHeader, " "}},
      {"no headers", false, false, {"a", "b", "c", "d", "e", "f"}},
      {"no headers, eject", false, true, {"a", "b", "c", "d", "e", "<FF>", "f"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run.sim.files.prnBytes.clear();
    settings.headersEnabled = c.headers;
    settings.ejectAtPageEnd = c.eject;
    composer.pageNumber = composer.totalPages = composer.totalLines = 0;
    composer.lineOnPage = 0;
    composer.StartPage();
    for (const char* text : {"a", "b", "c", "d", "e", "f"}) composer.PutLine(text);
    EXPECT_EQ(c.printed, Rendered());
    EXPECT_EQ(6u, composer.totalLines);
    EXPECT_EQ(c.headers ? 3u : 2u, composer.pageNumber);
    EXPECT_EQ(composer.pageNumber, composer.totalPages);
  }
}

// Two header lines and 58 text lines make 60, so the last PutLine opens page 2 at once. Its header
// and blank line are entries 60 and 61 of the 62 printed, and lineOnPage stands at 2.
TEST_F(PageComposerTest, LinesThatExactlyFillAPageOpenTheNext) {
  settings.pageLength = 60;
  composer.StartPage();
  for (int i = 0; i < 58; ++i) composer.PutLine("x");
  EXPECT_EQ(2u, composer.pageNumber);
  EXPECT_EQ(2, composer.lineOnPage);
  const Lines printed = Rendered();
  ASSERT_EQ(62u, printed.size());
  EXPECT_EQ(kHeader, printed[60]);
}

// By the Linux rules a page begins with its first line: a file that fills
// its last page, or ends in a form feed, or has no line, leaves no page with
// a header alone.
TEST_F(PageComposerTest, LinuxPagesBeginWithTheirFirstLine) {
  struct Case {
    const char* name;
    bool eject;
    Lines text;
    Lines printed;
    unsigned pages;
  } cases[] = {
      {"a full last page", false, {"a", "b", "c"}, {kHeader, " ", "a", "b", "c", "<FF>"}, 1},
      {"a full last page, ejected",
       true,
       {"a", "b", "c"},
       {kHeader, " ", "a", "b", "c", "<FF>"},
       1},
      {"one line more",
       true,
       {"a", "b", "c", "d"},
       {kHeader, " ", "a", "b", "c", "<FF>", kHeader, " ", "d", "<FF>"},
       2},
      {"a form feed at the end", false, {"a", "b\f"}, {kHeader, " ", "a", "b", "<FF>"}, 1},
      {"no line", false, {}, {}, 0},
  };
  settings.linuxText = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run.sim.files.prnBytes.clear();
    settings.ejectAtPageEnd = c.eject;
    composer.pageNumber = composer.totalPages = composer.totalLines = 0;
    composer.lineOnPage = 0;
    composer.StartPage();
    for (const std::string& text : c.text) composer.PutLine(text);
    // EndFile ejects the last page even with ejectAtPageEnd off, but adds no second form feed
    // where the page was already ejected, as after "b\f", and none where no page was begun.
    composer.EndFile();
    EXPECT_EQ(c.printed, Rendered());
    EXPECT_EQ(c.pages, composer.pageNumber);
    EXPECT_EQ(c.pages, composer.totalPages);
  }
}

// Only the first form feed of a line splits it; a later one stays in the text, as in "b\fc". An
// empty part in front prints as a blank, while an empty part behind prints as an empty line that
// still counts on the new page. Both parts together count as one line in totalLines, and
// lineOnPage ends at 3: header, blank line, text.
TEST_F(PageComposerTest, FormFeedSplits) {
  struct Case {
    std::string text;
    Lines printed;
    std::uint8_t lineOnPage;
  } cases[] = {
      {"abc\fdef", {kHeader, " ", "abc", "<FF>", kHeader, " ", "def"}, 3},
      {"\fTitle", {kHeader, " ", " ", "<FF>", kHeader, " ", "Title"}, 3},
      {"abc\f", {kHeader, " ", "abc", "<FF>", kHeader, " ", ""}, 3},
      {"a\fb\fc", {kHeader, " ", "a", "<FF>", kHeader, " ", "b\fc"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    run.sim.files.prnBytes.clear();
    composer.pageNumber = composer.totalLines = 0;
    composer.StartPage();
    composer.PutLine(c.text);
    EXPECT_EQ(c.printed, Rendered());
    EXPECT_EQ(1u, composer.totalLines);
    EXPECT_EQ(2u, composer.pageNumber);
    EXPECT_EQ(c.lineOnPage, composer.lineOnPage);
  }
}

// The form feed takes the place of the page-end break after c, so no empty page comes between c
// and d. The break after f is an ordinary one and, with no eject at page end, prints no form feed.
TEST_F(PageComposerTest, FormFeedOnTheLastLineOfAPage) {
  composer.StartPage();
  composer.PutLine("a");
  composer.PutLine("b");
  composer.PutLine("c\fd");  // c is the page's last line, d the next page's first
  composer.PutLine("e");
  composer.PutLine("f");
  EXPECT_EQ((Lines{kHeader, " ", "a", "b", "c", "<FF>", kHeader, " ", "d", "e", "f", kHeader, " "}),
            Rendered());
  EXPECT_EQ(3u, composer.pageNumber);
}

// lineOnPage is 1 at the end because only y stands on the new page; there are no header lines to
// count.
TEST_F(PageComposerTest, FormFeedWithoutHeadersStillEjects) {
  settings.headersEnabled = false;
  composer.StartPage();
  composer.PutLine("x\fy");
  EXPECT_EQ((Lines{"x", "<FF>", "y"}), Rendered());
  EXPECT_EQ(1, composer.lineOnPage);
}

// The blank line under the header gets the margin as well: three columns and its own blank make
// four.
TEST_F(PageComposerTest, MarginComesBeforeEveryLine) {
  settings.leftMargin = 3;
  composer.StartPage();
  composer.PutLine("text");
  EXPECT_EQ((Lines{"   " + kHeader, "    ", "   text"}), Rendered());
}

// Paging runs as usual with printing off: seven lines at three to a page end on page 3, and the
// console counter still shows it.
TEST_F(PageComposerTest, CountingOnlyEmitsNothing) {
  settings.printEnabled = false;
  composer.StartPage();
  for (int i = 0; i < 7; ++i) composer.PutLine("line");
  EXPECT_EQ("", Printed());
  EXPECT_EQ(7u, composer.totalLines);
  EXPECT_EQ(3u, composer.pageNumber);
  EXPECT_NE(std::string::npos, run.sim.console.out.find("Page 3"));
}

// The abort flag is raised after the header went out, so the header stays printed. The late line
// is not emitted but is still counted.
TEST_F(PageComposerTest, NothingIsEmittedAfterEsc) {
  composer.StartPage();
  operatorAbort = true;
  composer.PutLine("late");
  EXPECT_EQ((Lines{kHeader, " "}), Rendered());
  EXPECT_EQ(1u, composer.totalLines);
}

// The number of backspaces follows the length of the text being replaced, not of the new one: six
// before "Page 10", because "Page 9" has six characters, and seven before "Page 11".
TEST_F(PageComposerTest, ScreenCounterIsRewrittenInPlace) {
  for (int i = 0; i < 11; ++i) composer.StartPage();
  const std::string bs6(6, '\b'), bs7(7, '\b');
  std::string expected = "Page 1";
  for (int page = 2; page <= 9; ++page) expected += bs6 + "Page " + std::to_string(page);
  expected += bs6 + "Page 10" + bs7 + "Page 11";
  EXPECT_EQ(expected, run.sim.console.out);
}

// One page start takes the counter to 4294967295, the largest unsigned 32-bit value; a narrower or
// signed number would show up in either text.
TEST_F(PageComposerTest, PageNumbersAreThirtyTwoBit) {
  composer.pageNumber = 4294967294u;
  composer.StartPage();
  EXPECT_EQ("4294967295", composer.pageNumberText.str());
  EXPECT_EQ("Page 4294967295", run.sim.console.out);
}

// Month and day have no leading zero, but hours, minutes and seconds have two digits. A packed DOS
// stamp holds the years 1980 to 2107 and seconds in steps of two, so the cases use both end years
// and even seconds only.
TEST_F(PageComposerTest, FileDateText) {
  struct Case {
    dos::Stamp stamp;
    std::string text;
  } cases[] = {
      {{1991, 3, 7, 9, 5, 0}, "3/7/1991 - 09:05:00"},
      {{1990, 11, 12, 23, 59, 58}, "11/12/1990 - 23:59:58"},
      {{1980, 1, 1, 0, 0, 0}, "1/1/1980 - 00:00:00"},
      {{2107, 12, 31, 10, 10, 10}, "12/31/2107 - 10:10:10"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.text, FileDateText(dos::PackStamp(c.stamp)).str());
  }
}

TEST_F(PageComposerTest, PrinterProblemsEndTheRun) {
  OpenInput("text\r\n");
  composer.StartPage();
  // Set after StartPage, so the header prints normally and the failing writes fall on the PutLine
  // below.
  run.sim.files.prnWriteScript = {-1, -1};
  run.sim.console.in = "N";
  try {
    composer.PutLine("refused");
    FAIL() << "a refused page line must end the run";
  } catch (const RunExit& exit) {
    EXPECT_EQ(9, exit.code);
  }
  const std::string& console = run.sim.console.out;
  const std::string ending = " \r\nPrinter Problems - Program Aborted\r\n";
  // Checked first because the unsigned subtraction below would wrap on shorter output. Only the
  // end is compared, as the page counter has already written to the same console.
  ASSERT_GE(console.size(), ending.size());
  EXPECT_EQ(ending, console.substr(console.size() - ending.size()));
}

}  // namespace

namespace {

// By the Linux rules the header text always leaves the page tag its room,
// and keeps the date whole wherever it fits at all.
TEST(FittedHeaderLine, FitsBesideThePageTagAtEveryWidth) {
  const std::string name = "src/components/widgets/ButtonController.tsx";
  const std::string date = "2027-01-01 21:30";
  for (bool multiColumn : {false, true}) {
    for (bool tag : {true, false}) {
      for (std::size_t width = 0; width <= 100; ++width) {
        SCOPED_TRACE("width " + std::to_string(width) + (multiColumn ? " columns" : "") +
                     (tag ? " tag" : ""));
        PrintSettings s;
        s.multiColumn = multiColumn;
        s.headerPageNumber = tag;
        const std::string h = FittedHeaderLine(name, "", date, s, width).str();
        // Columns the header text may not use: 1 with several columns, whatever the tag setting,
        // otherwise 20 with the tag and 4 without.
        const std::size_t reserved = multiColumn ? 1 : tag ? 20 : 4;
        // Widths below the reserve give a room of 0 rather than a wrapped unsigned number, and the
        // header text must then be empty.
        const std::size_t room = width > reserved ? width - reserved : 0;
        EXPECT_LE(h.size(), room);
        // The date needs its 16 characters and two brackets, so with the tag it must be whole from
        // width 38 on.
        if (room >= date.size() + 2) {
          EXPECT_NE(h.find(date + "]"), std::string::npos) << h;
        }
        // Five more characters are the brackets and " - ". Name and date then need 64 columns, so
        // the full form is due from width 84 with the tag and from 65 with several columns; the
        // sweep to 100 passes both.
        if (room >= name.size() + date.size() + 5) {
          EXPECT_EQ("[" + name + " - " + date + "]", h);
        }
      }
    }
  }
  PrintSettings s;
  EXPECT_EQ("[Report - " + date + "]", FittedHeaderLine(name, "Report", date, s, 80).str());
  EXPECT_EQ("[" + date + "]", FittedHeaderLine("", "", date, s, 80).str());
  // Without column borders the brackets go too. Leading directories are dropped for "...": the
  // result has 43 characters and fits the 47 left when the tag's 20 are reserved, while keeping
  // "widgets/" would take 51.
  s.columnBorders = false;
  EXPECT_EQ(".../ButtonController.tsx - " + date, FittedHeaderLine(name, "", date, s, 67).str());
}

}  // namespace
