// Pages: header line layout and page tag, form-feed splits, page breaks with
// and without eject, counting, the console page counter, the file date text.
#include <string>
#include <vector>

#include "format/PageComposer.h"
#include "format_TestSupport.h"
#include "support/RunExit.h"

namespace {

using Lines = std::vector<std::string>;

class PageComposerTest : public FormatTest {
 protected:
  void SetUp() override {
    FormatTest::SetUp();
    PlainPages(20, 5, true);  // three text lines per page
    printSettings.headerPageNumber = false;
    runState.headerLine = std::string_view("[T]");
  }
  Lines Rendered() {
    Lines lines = PrintedLines();
    for (std::string& line : lines) line = Dashes(line);
    return lines;
  }
  static inline const std::string kHeader = "--[T]---------------";
};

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
  EXPECT_EQ(std::string(249, 'x') + "YYYYYY",
            OverlayText(std::string(250, 'x'), std::string(10, 'Y'), 250).str());
}

TEST_F(PageComposerTest, HeaderLineWithPageTag) {
  printSettings.headerPageNumber = true;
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
    run.sim.prnBytes.clear();
    PlainPages(c.width, 60, true);
    runState.headerLine = c.headerLine;
    runState.pageNumber = 0;
    StartPage();
    EXPECT_EQ((Lines{c.expected, " "}), Rendered());
    EXPECT_EQ("[Page 1]", runState.pageTag.str());
  }
}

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
    run.sim.prnBytes.clear();
    printSettings.headersEnabled = c.headers;
    printSettings.ejectAtPageEnd = c.eject;
    runState.pageNumber = runState.totalPages = runState.totalLines = 0;
    runState.lineOnPage = 0;
    StartPage();
    for (const char* text : {"a", "b", "c", "d", "e", "f"}) PutLine(text);
    EXPECT_EQ(c.printed, Rendered());
    EXPECT_EQ(6u, runState.totalLines);
    EXPECT_EQ(c.headers ? 3u : 2u, runState.pageNumber);
    EXPECT_EQ(runState.pageNumber, runState.totalPages);
  }
}

TEST_F(PageComposerTest, LinesThatExactlyFillAPageOpenTheNext) {
  printSettings.pageLength = 60;
  StartPage();
  for (int i = 0; i < 58; ++i) PutLine("x");
  EXPECT_EQ(2u, runState.pageNumber);
  EXPECT_EQ(2, runState.lineOnPage);
  const Lines printed = Rendered();
  ASSERT_EQ(62u, printed.size());
  EXPECT_EQ(kHeader, printed[60]);
}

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
    run.sim.prnBytes.clear();
    runState.pageNumber = runState.totalLines = 0;
    StartPage();
    PutLine(c.text);
    EXPECT_EQ(c.printed, Rendered());
    EXPECT_EQ(1u, runState.totalLines);
    EXPECT_EQ(2u, runState.pageNumber);
    EXPECT_EQ(c.lineOnPage, runState.lineOnPage);
  }
}

TEST_F(PageComposerTest, FormFeedOnTheLastLineOfAPage) {
  StartPage();
  PutLine("a");
  PutLine("b");
  PutLine("c\fd");  // c is the page's last line, d the next page's first
  PutLine("e");
  PutLine("f");
  EXPECT_EQ((Lines{kHeader, " ", "a", "b", "c", "<FF>", kHeader, " ", "d", "e", "f", kHeader, " "}),
            Rendered());
  EXPECT_EQ(3u, runState.pageNumber);
}

TEST_F(PageComposerTest, FormFeedWithoutHeadersStillEjects) {
  printSettings.headersEnabled = false;
  StartPage();
  PutLine("x\fy");
  EXPECT_EQ((Lines{"x", "<FF>", "y"}), Rendered());
  EXPECT_EQ(1, runState.lineOnPage);
}

TEST_F(PageComposerTest, MarginComesBeforeEveryLine) {
  printSettings.leftMargin = 3;
  StartPage();
  PutLine("text");
  EXPECT_EQ((Lines{"   " + kHeader, "    ", "   text"}), Rendered());
}

TEST_F(PageComposerTest, CountingOnlyEmitsNothing) {
  printSettings.printEnabled = false;
  StartPage();
  for (int i = 0; i < 7; ++i) PutLine("line");
  EXPECT_EQ("", Printed());
  EXPECT_EQ(7u, runState.totalLines);
  EXPECT_EQ(3u, runState.pageNumber);
  EXPECT_NE(std::string::npos, run.sim.consoleOut.find("Page 3"));
}

TEST_F(PageComposerTest, NothingIsEmittedAfterEsc) {
  StartPage();
  printSettings.operatorAbort = true;
  PutLine("late");
  EXPECT_EQ((Lines{kHeader, " "}), Rendered());
  EXPECT_EQ(1u, runState.totalLines);
}

TEST_F(PageComposerTest, ScreenCounterIsRewrittenInPlace) {
  for (int i = 0; i < 11; ++i) StartPage();
  const std::string bs6(6, '\b'), bs7(7, '\b');
  std::string expected = "Page 1";
  for (int page = 2; page <= 9; ++page) expected += bs6 + "Page " + std::to_string(page);
  expected += bs6 + "Page 10" + bs7 + "Page 11";
  EXPECT_EQ(expected, run.sim.consoleOut);
  EXPECT_EQ(7, runState.screenPageLength);
}

TEST_F(PageComposerTest, EraseScreenTextWritesBackspaces) {
  EraseScreenText(0);
  EXPECT_EQ("", run.sim.consoleOut);
  EraseScreenText(3);
  EXPECT_EQ("\b\b\b", run.sim.consoleOut);
}

TEST_F(PageComposerTest, PageNumbersAreThirtyTwoBit) {
  runState.pageNumber = 4294967294u;
  StartPage();
  EXPECT_EQ("4294967295", runState.pageNumberText.str());
  EXPECT_EQ(15, runState.screenPageLength);
}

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
    runState.searchRec.stamp = dos::PackStamp(c.stamp);
    FileDateText();
    EXPECT_EQ(c.text, runState.fileTimestamp.str());
  }
}

TEST_F(PageComposerTest, PrinterProblemsEndTheRun) {
  OpenInput("text\r\n");
  StartPage();
  run.sim.prnWriteScript = {-1, -1};
  run.sim.consoleIn = "N";
  try {
    PutLine("refused");
    FAIL() << "a refused page line must end the run";
  } catch (const RunExit& exit) {
    EXPECT_EQ(9, exit.code);
  }
  const std::string& console = run.sim.consoleOut;
  const std::string ending = " \r\nPrinter Problems - Program Aborted\r\n";
  ASSERT_GE(console.size(), ending.size());
  EXPECT_EQ(ending, console.substr(console.size() - ending.size()));
  EXPECT_FALSE(runState.inputFile.isOpen);
}

}  // namespace
