// Fitting lines to the text width (split, truncate, word wrap) and the line
// loop of one file (end of file, carried tail, Esc).
#include <string>
#include <vector>

#include "format/LineFitting.h"
#include "format_TestSupport.h"
#include "printer/OutputRedirect.h"
#include "text/TextHelpers.h"

namespace {

using Lines = std::vector<std::string>;

// Text goes straight into FitLine here, without the reader or the line loop. With a width of 10
// the pieces can be counted off by eye, and 250 lines per page keep full pages from adding ejects.
class LineFittingTest : public FormatTest {
 protected:
  void SetUp() override {
    FormatTest::SetUp();
    PlainPages(10, 250, false);
  }
  // Fits each text as one line, in order.
  Lines Fit(LineEndMode eolMode, const Lines& texts) {
    settings.eolMode = eolMode;
    for (const std::string& text : texts) {
      // The form feed argument is left at its default, under which FitLine still breaks at a form
      // feed; the last case of WordWrap depends on that.
      fitter.FitLine(Str255(text).view());
    }
    // This returns everything captured since prnBytes was last cleared, so a caller that fits
    // several sets must clear it in between. Text still held as the wrap carry is not included.
    return PrintedLines();
  }
};

constexpr LineEndMode kSplit = LineEndMode::kSplit, kTruncate = LineEndMode::kTruncate,
                      kWrap = LineEndMode::kWordWrap;

// At width 10, 25 characters split into 10, 10 and 5. A text of exactly 20 gives two pieces with
// no empty third, while an empty text still prints one empty line.
TEST_F(LineFittingTest, SplitAndTruncate) {
  struct Case {
    LineEndMode mode;
    std::string text;
    Lines printed;
  } cases[] = {
      {kSplit, "abcdefghijKLMNOPQRSTuvwxy", {"abcdefghij", "KLMNOPQRST", "uvwxy"}},
      {kSplit, "abcdefghijKLMNOPQRST", {"abcdefghij", "KLMNOPQRST"}},
      {kSplit, "abcdefghij", {"abcdefghij"}},
      {kSplit, "", {""}},
      {kTruncate, "abcdefghijKLMNOPQRSTuvwxy", {"abcdefghij"}},
      {kTruncate, "short", {"short"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    run.sim.files.prnBytes.clear();
    EXPECT_EQ(c.printed, Fit(c.mode, {c.text}));
  }
}

// The rest behind a break is kept with one blank added and put before the next line. "aaaa bbbb
// cccc" breaks after its tenth character, the blank, and carries "cccc "; with "dd ee" that makes
// exactly 10 and prints as one line. Including its blank the carry may fill the whole width, as
// "bbbbbbbbb " does, but a rest of 10 letters has no room for the blank and is printed at once.
TEST_F(LineFittingTest, WordWrap) {
  struct Case {
    const char* name;
    Lines texts;
    Lines printed;
    std::string carry;
  } cases[] = {
      {"break at the rightmost blank, tail joins the next line",
       {"aaaa bbbb cccc", "dd ee"},
       {"aaaa bbbb ", "cccc dd ee"},
       ""},
      {"an empty line ends the joining and keeps its empty line",
       {"aaaa bbbb cccc", ""},
       {"aaaa bbbb ", "cccc ", ""},
       ""},
      {"a long word is cut hard and its tail carried",
       {"ABCDEFGHIJKLMNOPQRSTUVW"},
       {"ABCDEFGHIJ", "KLMNOPQRST"},
       "UVW "},
      {"no blank within reach behind a carry: the carry goes alone",
       {"aaaa bbbb ccccc", "DDDDDDDDD EEEEE"},
       {"aaaa bbbb ", "ccccc ", "DDDDDDDDD "},
       "EEEEE "},
      {"a short line that does not fit behind the carry becomes the carry",
       {"aaaa bbbb ccccc", "DDDDDDD"},
       {"aaaa bbbb ", "ccccc "},
       "DDDDDDD "},
      {"a rest of exactly the width prints whole",
       {"aaaa bbbb CCCCCCCCCC"},
       {"aaaa bbbb ", "CCCCCCCCCC"},
       ""},
      {"a full carry leaves no room at all",
       {"aaa bbbbbbbbb", "cc"},
       {"aaa ", "bbbbbbbbb "},
       "cc "},
      {"a line that fits alone prints unchanged", {"  fits  "}, {"  fits  "}, ""},
      {"leading blanks of a joined line go",
       {"aaaa bbbb cc", "  \t dd"},
       {"aaaa bbbb ", "cc dd"},
       ""},
      {"a form feed among them stays and ends the page after the carry",
       {"aaaa bbbb cccc", "  \f  text"},
       {"aaaa bbbb ", "cccc ", "<FF>", "text"},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run.sim.files.prnBytes.clear();
    // The carry outlives a FitLine call, so a tail such as "UVW " would otherwise run into the
    // next case's first line. Text and length are separate fields and must be reset together.
    fitter.wrapCarry.clear();
    fitter.wrapCarryLength = 0;
    EXPECT_EQ(c.printed, Fit(kWrap, c.texts));
    EXPECT_EQ(c.carry, fitter.wrapCarry.str());
    // The stored length must agree with the carried text, counting its added blank.
    EXPECT_EQ(c.carry.size(), fitter.wrapCarryLength);
  }
}

TEST_F(LineFittingTest, WordWrapNeverPrintsWiderThanTheWidth) {
  // Mixed words and blanks of many lengths: every printed piece fits, the
  // carry stays within the width, and no character is lost.
  std::string all;
  Lines texts;
  for (int i = 0; i < 60; ++i) {
    std::string text;
    // Word lengths run from 1 to 13, so some exceed the width and must be cut hard: i = 5, w = 1
    // gives 1 + 38 % 13 = 13 letters. Where i is a multiple of 7 the line is empty, which forces
    // out the carry.
    for (int w = 0; w < i % 7; ++w) text += std::string(1 + (i * 7 + w * 3) % 13, 'a' + w) + " ";
    texts.push_back(text);
    all += text;
  }
  Lines printed = Fit(kWrap, texts);
  std::string joined;
  for (const std::string& line : printed) {
    EXPECT_LE(line.size(), 10u) << line;
    joined += line;
  }
  EXPECT_LE(fitter.wrapCarryLength, 10);
  // Blanks are left out of the comparison because wrapping trims them from the front of a joined
  // line and adds one behind a carry.
  auto letters = [](const std::string& s) {
    std::string r;
    for (char c : s)
      if (c != ' ') r += c;
    return r;
  };
  // Nothing prints the last carry when FitLine is called directly, so it has to be added to the
  // printed text before comparing.
  EXPECT_EQ(letters(all), letters(joined + fitter.wrapCarry.str()));
}

TEST_F(LineFittingTest, ZeroWidthPrintsOneEmptyLineInEveryMode) {
  // The fitter takes its width from the composer; settings.lineWidth is still 10 here. Pieces of
  // zero characters would never use up a line, so each text must give one empty line and then
  // stop.
  composer.textWidth = 0;
  for (LineEndMode mode : {kSplit, kTruncate, kWrap}) {
    run.sim.files.prnBytes.clear();
    EXPECT_EQ((Lines{"", ""}), Fit(mode, {"some words here", ""})) << int(mode);
  }
}

TEST_F(LineFittingTest, WordWrapBreaksAtTheRightmostBlankOfAWideLine) {
  // Wide enough that the blank is looked for many characters at a time:
  // one blank at every place in and beyond reach, behind carried text too.
  PlainPages(40, 250, false);
  // At width 40 this breaks after the 35 letters and their blank, printing 36 characters. The
  // eight of "ccccccc " are carried, which leaves room for 32 more.
  const std::string wrapped = std::string(35, 'x') + " ccccccc";  // carries "ccccccc "
  for (bool carry : {false, true}) {
    // Behind a carry a leading blank is trimmed away, so the sweep starts at 1.
    for (std::size_t at = carry ? 1 : 0; at < 60; ++at) {
      std::string text(70, 'w');
      text[at] = ' ';
      run.sim.files.prnBytes.clear();
      fitter.wrapCarry.clear();
      fitter.wrapCarryLength = 0;
      const Lines printed = carry ? Fit(kWrap, {wrapped, text}) : Fit(kWrap, {text});
      const std::string head = carry ? "ccccccc " : "";
      std::string want = head + text.substr(0, at + 1);
      // The blank itself must fit in the 40 columns. Without a carry the last place in reach is
      // 39; behind the carry it is 31, since 8 + 31 + 1 = 40. Beyond that the carry prints alone,
      // or the uncarried text is cut at 40.
      if (want.size() > 40) want = carry ? head : text.substr(0, 40);  // no blank in reach
      ASSERT_GT(printed.size(), carry ? 1u : 0u);
      EXPECT_EQ(printed[carry ? 1 : 0], want) << (carry ? "carried, " : "") << "blank at " << at;
    }
  }
}

// The same narrow pages, but the text now comes from a file through PrintFileLines, which also
// polls the keyboard and prints a leftover carry at the end.
class LineLoopTest : public LineFittingTest {};

TEST_F(LineLoopTest, ReadsConditionsAndFitsEveryLine) {
  settings.tabSize = 4;
  OpenInput("a\tb\r\n0123456789abc\r\nlast");
  fitter.PrintFileLines();
  // With tab stops every 4 columns the tab after "a" fills up to column 4, giving three blanks.
  // The 13 characters of the second line take two printed lines, so 3 lines read make 4 lines
  // printed.
  EXPECT_EQ((Lines{"a   b", "0123456789", "abc", "last"}), PrintedLines());
  EXPECT_EQ(3u, fitter.linesRead);
  EXPECT_EQ(4u, composer.totalLines);
  EXPECT_FALSE(operatorAbort);
}

// The loop reads before it asks whether the input has ended, so an empty file still counts and
// prints one line.
TEST_F(LineLoopTest, EmptyFileGivesOneEmptyLine) {
  OpenInput("");
  fitter.PrintFileLines();
  EXPECT_EQ((Lines{""}), PrintedLines());
  EXPECT_EQ(1u, fitter.linesRead);
}

TEST_F(LineLoopTest, CarriedTailOfTheLastLineIsPrinted) {
  settings.eolMode = kWrap;
  OpenInput("aaaa bbbb cccc\r\n");
  fitter.PrintFileLines();
  EXPECT_EQ((Lines{"aaaa bbbb ", "cccc "}), PrintedLines());
  // The carry must be empty again after the file, or its tail would be joined to the first line of
  // the next one.
  EXPECT_EQ(0, fitter.wrapCarryLength);
  EXPECT_TRUE(fitter.wrapCarry.empty());
}

// One key is taken after each line: "x" after the first is dropped, Esc after the second ends the
// loop. Esc is consumed too, and operatorAbort is what remains to tell of it.
TEST_F(LineLoopTest, EscStopsAfterTheCurrentLineOtherKeysAreConsumed) {
  settings.eolMode = kWrap;
  run.sim.keyboard.QueueKey('x');
  run.sim.keyboard.QueueKey(27);
  OpenInput("one\r\ntwo cccc dddd\r\nthree\r\nfour\r\n");
  fitter.PrintFileLines();
  // The carried "dddd " of the stopped file is not printed.
  EXPECT_EQ((Lines{"one", "two cccc "}), PrintedLines());
  EXPECT_EQ(2u, fitter.linesRead);
  EXPECT_TRUE(operatorAbort);
  EXPECT_FALSE(run.sim.keyboard.KeyPressed());
}

TEST_F(LineLoopTest, FormFeedBreaksThePageWhereverItIsCarried) {
  settings.tabSize = 4;
  // The second line holds no form feed of its own; in word wrap the text
  // carried into it does.
  const std::string input = "aaaa bbbb c\fc\r\nd\r\n\tx\fy\r\nplain";
  // Split cuts the first line into "aaaa bbbb " and "c\fc", and "d" stays a line of its own. Word
  // wrap carries "c\fc ", which joins "d" as "c\fc d", so the eject falls while the second line is
  // being fitted.
  struct Case {
    LineEndMode mode;
    Lines printed;
  } cases[] = {
      {kSplit, {"aaaa bbbb ", "c", "<FF>", "c", "d", "    x", "<FF>", "y", "plain"}},
      {kWrap, {"aaaa bbbb ", "c", "<FF>", "c d", "    x", "<FF>", "y", "plain"}},
  };
  for (const Case& c : cases) {
    settings.eolMode = c.mode;
    run.sim.files.prnBytes.clear();
    OpenInput(input);
    fitter.PrintFileLines();
    EXPECT_EQ(c.printed, PrintedLines());
  }
}

// The carry is "cc ". Blanks on both sides of the form feed are trimmed but the form feed is not,
// so "cc " ends its page and "dd" opens the next.
TEST_F(LineLoopTest, FormFeedAmongTrimmedBlanksOfALineWithoutTabsIsKept) {
  settings.eolMode = kWrap;
  OpenInput("aaaa bbbb cc\r\n  \f  dd\r\n");
  fitter.PrintFileLines();
  EXPECT_EQ((Lines{"aaaa bbbb ", "cc ", "<FF>", "dd"}), PrintedLines());
}

// A line without a form feed in one column goes straight to the printer,
// its tabs expanded into the output buffer where it is printed to a file,
// and in a run that only counts it is measured instead of built. Both must
// give what the usual road gives: the line read, expanded, then fitted.
TEST(LineLoopRoads, StraightRoadsPrintAndCountAsTheUsualRoad) {
  // After 250 letters the next tab stop at tab size 8 is column 256, and the line of 40 tabs spans
  // 320 columns. Both pass 255, so the roads must also agree on overlong lines.
  const std::string c250(250, 'c');
  const std::string bytes =
      "a\tb\r\n\r\n0123456789abcdefghij\r\n0123456789\r\n\t0123456\r\n"
      "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t.\r\n"
      "aaa bbb\tccc ddd eee\r\nx\f\ty\r\n" +
      c250 + "\tz\r\n" + std::string(40, '\t') + "\r\nword wrap carries\tthis one\r\n\ttail";
  struct Road {
    std::string printed;
    std::uint32_t lines, pages, linesRead;
  };
  // One run of the line loop with fresh stages; usual: every line fitted
  // through FitLine as the loop did before it had other roads.
  auto runLoop = [&](const PrintSettings& base, std::uint8_t width, bool toFile, bool usual) {
    // Every run gets its own simulation and stages, so captured bytes, totals and carry start
    // fresh and can be compared directly.
    SimRun run;
    PrintSettings settings = base;
    bool operatorAbort = false;
    InputTextFile input{run.sim.files};
    ColumnPage columns{settings, operatorAbort, run.channel, run.sim.keyboard, run.sim.heap};
    PageComposer composer{settings, &columns, operatorAbort, run.report, run.channel};
    LineFitter fitter{settings, composer, input, operatorAbort, run.channel, run.sim.keyboard};
    if (settings.printEnabled) run.channel.SelectHandleOutput();  // as a run that counts, none open
    if (toFile) CreateOutputFile(run.sim.files, run.console, run.channel, "out.prn");
    composer.textWidth = width;
    composer.headerRule = std::string(width, '\xC4');
    composer.headerLine = std::string_view("header");
    run.WriteFile("input.txt", bytes);
    input.stripJunk = settings.stripJunk;
    EXPECT_EQ(0, OpenTextFile(input, "input.txt"));
    fitter.StartFile();
    composer.StartPage();
    if (usual) {
      Str255 line, expanded;
      do {
        const unsigned controls = ReadInputLine(input, line);
        ++fitter.linesRead;
        // Tabs are expanded before fitting because the width counts printed columns, not the
        // characters read.
        ExpandTabs(line, settings.tabSize, expanded);
        fitter.FitLine(expanded, (controls & kLineHasFormFeed) != 0);
      } while (!InputEnded(input));
      // PrintFileLines prints the last carry itself; this hand-written loop has to do it, or word
      // wrap would come out short.
      if (fitter.wrapCarryLength > 0) composer.PutLine(fitter.wrapCarry);
    } else {
      fitter.PrintFileLines();
    }
    CloseTextFile(input);
    // Buffered output must be flushed before the bytes are collected below, since the output file
    // is closed only after it has been read.
    EXPECT_TRUE(run.channel.FlushPrinterChannel());
    Road road{toFile ? run.ReadFile("out.prn") : run.sim.files.prnBytes, composer.totalLines,
              composer.totalPages, fitter.linesRead};
    run.channel.CloseOutputFile();
    return road;
  };
  // The loops make 3 * 3 * 5 * 3 * 2 = 270 settings, with four runs each: the usual road, two
  // straight ones and one that counts. At width 1 a wide tab is itself broken over several lines.
  for (LineEndMode mode : {kSplit, kTruncate, kWrap}) {
    for (std::uint8_t tabSize : {1, 3, 8}) {
      for (std::uint8_t width : {1, 10, 16, 75, 255}) {
        for (std::uint8_t pageLength : {1, 3, 60}) {
          for (bool headers : {false, true}) {
            PrintSettings settings;
            settings.useDosHandle = true;
            settings.eolMode = mode;
            settings.tabSize = tabSize;
            // Width 10 alone runs with a left margin, which covers the margin without another loop
            // level.
            settings.leftMargin = width == 10 ? 7 : 0;
            settings.pageLength = pageLength;
            settings.headersEnabled = headers;
            SCOPED_TRACE(testing::Message() << "mode " << int(mode) << ", tabs " << int(tabSize)
                                            << ", width " << int(width) << ", page length "
                                            << int(pageLength) << (headers ? ", headers" : ""));
            const Road usual = runLoop(settings, width, false, true);
            // Without this, two empty outputs would compare equal and the test would prove
            // nothing.
            EXPECT_GT(usual.printed.size(), 0u);
            for (bool toFile : {false, true}) {
              const Road straight = runLoop(settings, width, toFile, false);
              // The usual run goes to PRN, so output to a file is held to the very same bytes.
              EXPECT_EQ(straight.printed, usual.printed) << (toFile ? "to a file" : "to PRN");
              EXPECT_EQ(straight.lines, usual.lines);
              EXPECT_EQ(straight.pages, usual.pages);
              EXPECT_EQ(straight.linesRead, usual.linesRead);
            }
            settings.printEnabled = false;
            // With printing off nothing may reach the capture, yet lines and pages must match the
            // printed run, including breaks from form feeds and full pages.
            const Road counted = runLoop(settings, width, false, false);
            EXPECT_EQ(counted.printed, "");
            EXPECT_EQ(counted.lines, usual.lines) << "counting only";
            EXPECT_EQ(counted.pages, usual.pages) << "counting only";
          }
        }
      }
    }
  }
}

TEST_F(LineLoopTest, CarriageControlKeepsTabsAsOneCharacter) {
  settings.carriageControl = true;
  OpenInput(" a\tb\r\n");
  fitter.PrintFileLines();
  // The leading blank is taken off as the control character, and the tab reaches the printer as a
  // single byte instead of being filled with blanks.
  EXPECT_EQ((Lines{"a\tb"}), PrintedLines());
}

}  // namespace
