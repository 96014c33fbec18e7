// Printing single files into an output file: the page layout, page breaks,
// fitting of long lines, tabs, form feeds, junk stripping, line ends and the
// counters, each checked byte for byte on the console and in the file.
#include <gtest/gtest.h>

#include "tests/e2e/e2e_rows.h"

using namespace e2e;

namespace {

// a.txt printed with the given options (after /Oout.prn) in the default
// portrait mode; body is everything between the setup and the end sequence.
Case PrintA(const char* what, const std::string& content, std::vector<std::string> options,
            const std::string& codes, const std::string& body, long pages, long lines,
            const std::string& messages = "") {
  // The file specification must be the first parameter. The row's options follow /O, so the
  // summary shows D unless the codes passed in say otherwise.
  std::vector<std::string> args{"a.txt", "/Oout.prn"};
  args.insert(args.end(), options.begin(), options.end());
  // The setup and end sequences are fixed to the default mode, so a row that selects another
  // printer mode cannot use this helper and builds its own Case. Expected messages stand between
  // the banner and the summary.
  return Case{what,
              {{"a.txt", content}},
              args,
              kBanner + messages + Summary(codes) + Progress("a.txt", pages, lines),
              kNpSetup + body + kReset,
              0};
}

// M5 and W80 leave 75 columns of text, and L60 leaves 58 text lines under the two header lines;
// the numbers in the tests below follow from these.
const std::string kDefaultCodes = "NP, T8, D, M5, W80, L60, ES";

TEST(PrintE2e, DefaultPrintOfASmallFile) {
  // The whole run written out literally once, so that the row helpers are
  // themselves checked against the documented layout.
  const std::string head = "     \xC4\xC4[a.txt - 3/7/1991 - 09:05:00]" + std::string(27, '\xC4') +
                           "[Page 1]" + std::string(9, '\xC4') + "\r\n      \r\n";
  // The page tag starts at column 75 - 16 = 59 of the text: 2 rule characters, 29 of bracketed
  // text and 27 more of rule fill columns 1 to 58, then the 8 of the tag and 9 of rule reach 75.
  EXPECT_BYTES(head, PageHead("a.txt", 1));
  // The 27 backspaces are 5 for the name, 6 for "Page 1" and 16 more. The literals break after
  // \x1b because a hex escape takes in every hex digit that follows, and E is one.
  RunCase({"three short lines",
           {{"a.txt", "Hello, world\r\n\r\nSecond paragraph\r\n"}},
           {"a.txt", "/Oout.prn"},
           "Vellum Writer V2.4\r\n"
           "Options In Effect: NP, T8, D, M5, W80, L60, ES\r\n"
           "Printing File: a.txt Page 1" +
               std::string(27, '\b') + "File a.txt complete.  1 Page(s), 3 Lines Printed.\r\n",
           "\x1b"
           "E\x1b&l0o6d66P\x1b(10U\x1b(s10H" +
               head +
               "     Hello, world\r\n     \r\n     Second paragraph\r\n\r\f\x1b"
               "E",
           0});
}

TEST(PrintE2e, PageBreaks) {
  auto lines = [](int n) { return Numbered("Line ", 1, n); };
  std::vector<Case> cases{
      PrintA("58 lines fill page 1; page 2 holds only the header", AsFile(lines(58)), {},
             kDefaultCodes,
             PageHead("a.txt", 1) + AsPrinted(5, lines(58)) + PageHead("a.txt", 2) + kEject, 2, 58),
      PrintA("the 59th line opens page 2 without an eject", AsFile(lines(59)), {}, kDefaultCodes,
             PageHead("a.txt", 1) + AsPrinted(5, lines(58)) + PageHead("a.txt", 2) +
                 Printed(5, "Line 59") + kEject,
             2, 59),
      PrintA("/L5 gives 7-line pages ended by CR FF", AsFile(lines(6)), {"/L5"},
             "NP, T8, D, M5, W80, L7, ES",
             PageHead("a.txt", 1) + AsPrinted(5, Numbered("Line ", 1, 5)) + kEject +
                 PageHead("a.txt", 2) + Printed(5, "Line 6") + kEject,
             2, 6),
      PrintA("an empty file prints one empty line", "", {}, kDefaultCodes,
             PageHead("a.txt", 1) + Printed(5, "") + kEject, 1, 1),
      PrintA("without headers a page holds 60 lines", AsFile(lines(61)), {"/HYYB"},
             kDefaultCodes + ", H", AsPrinted(5, lines(61)) + kEject, 2, 61),
  };
  for (const Case& c : cases) RunCase(c);
}

TEST(PrintE2e, PageCounterPastNine) {
  // 10 pages: the counter of page 10 backs over "Page 9" (6 characters) and
  // the erase count is 5 + 7 + 16.
  std::vector<std::string> lines = Numbered("n", 1, 9 * 58);
  // 522 lines are exactly 9 pages of 58, printed without ejects between them.
  std::string body;
  for (int p = 1; p <= 9; ++p)
    body += PageHead("a.txt", p) +
            AsPrinted(
                5, std::vector<std::string>(lines.begin() + (p - 1) * 58, lines.begin() + p * 58));
  // The full ninth page has already opened page 10, which therefore holds its header and nothing
  // else.
  body += PageHead("a.txt", 10) + kEject;
  Case c = PrintA("522 lines", AsFile(lines), {}, kDefaultCodes, body, 10, 522);
  // This tests the expectation, not the program: Progress computes the backspaces, and a wrong
  // count there should show up here before the run is compared with it.
  EXPECT_NE(std::string::npos,
            c.console.find("Page 9\b\b\b\b\b\bPage 10" + std::string(28, '\b') + "File a.txt"));
  RunCase(c);
}

TEST(PrintE2e, FittingLongLines) {
  // Width 15 with margin 5 leaves 10 characters of text; no headers.
  const std::vector<std::string> fit{"/W15", "/M5", "/HYYB"};
  // An empty string adds no option, which leaves the default ES in effect.
  auto with = [&](const char* eol) {
    std::vector<std::string> v = fit;
    if (*eol) v.push_back(eol);
    return v;
  };
  const std::string codes = "NP, T8, D, M5, W15, L60, ";
  // The closing empty line checks that a blank line survives in both modes and is counted.
  const std::string splitInput = AsFile({"abcdefghijklmnopqrstuvwxy", "0123456789", ""});
  // With 10 columns, "aaaa bbbb cccc" prints "aaaa bbbb " and carries "cccc" plus a blank; joined
  // to "dd ee" that makes exactly 10 characters. The third line's carry meets an empty line, so
  // "cccc " is printed by itself and the empty line after it. The last line has no blank to break
  // at and is split at 10, its tail coming out as "uvw " at the end of the file.
  const std::string wrapInput =
      AsFile({"aaaa bbbb cccc", "dd ee", "aaaa bbbb cccc", "", "abcdefghijklmnopqrstuvw"});
  // The line counter counts lines read, not lines printed: 5 wrapped lines become 8 on paper and
  // still count as 5. In the lone carry row, "ccccc " and the 10-character word need 16 columns,
  // so the carry goes out first. In the form feed row the blanks on both sides of the form feed
  // are not printed.
  std::vector<Case> cases{
      PrintA("split: 25 characters print as 10, 10 and 5", splitInput, with(""), codes + "ES, H",
             AsPrinted(5, {"abcdefghij", "klmnopqrst", "uvwxy", "0123456789", ""}) + kEject, 1, 3),
      PrintA("truncate keeps the first 10", splitInput, with("/ET"), codes + "ET, H",
             AsPrinted(5, {"abcdefghij", "0123456789", ""}) + kEject, 1, 3),
      PrintA("word wrap carries tails into the next line", wrapInput, with("/EW"), codes + "EW, H",
             AsPrinted(5, {"aaaa bbbb ", "cccc dd ee", "aaaa bbbb ", "cccc ", "", "abcdefghij",
                           "klmnopqrst", "uvw "}) +
                 kEject,
             1, 5),
      PrintA("word wrap: a carry that cannot take the next word is printed alone",
             AsFile({"aaaa bbbb ccccc", "dddddddddd eeee"}), with("/EW"), codes + "EW, H",
             AsPrinted(5, {"aaaa bbbb ", "ccccc ", "dddddddddd", " eeee "}) + kEject, 1, 2),
      PrintA("word wrap: a form feed after the carry ends the page behind it",
             AsFile({"aaaa bbbb cccc", "  \f  next"}), with("/EW"), codes + "EW, H",
             AsPrinted(5, {"aaaa bbbb ", "cccc "}) + kEject + AsPrinted(5, {"next"}) + kEject, 2,
             2),
  };
  for (const Case& c : cases) RunCase(c);
}

// In "abcdefgh\ty" the text ends right at a tab stop, so the tab advances a full 8 columns. /T0
// and /T11 are ignored without a message. A line of junk alone becomes empty but is still printed
// and counted. The literals are broken after hex escapes because the letters b and c would
// otherwise be read as part of them.
TEST(PrintE2e, TabsFormFeedsAndJunk) {
  // A form feed at the start of a line prints a one-blank line before the eject, and one at the
  // end leaves an empty line on the next page. Only the first form feed of a line splits it:
  // "x\fy\fz" keeps the second inside "y\fz". The split parts count as one line, hence 5 pages but
  // 4 lines.
  std::vector<Case> cases{
      PrintA("tabs stop every 8 columns", "a\tb\r\n\tx\r\nabcdefgh\ty\r\n", {}, kDefaultCodes,
             PageHead("a.txt", 1) + AsPrinted(5, {"a       b", "        x", "abcdefgh        y"}) +
                 kEject,
             1, 3),
      PrintA("/T4, after an ignored /T0 and /T11", "ab\tc\r\n", {"/T0", "/T11", "/T4"},
             "NP, T4, D, M5, W80, L60, ES", PageHead("a.txt", 1) + Printed(5, "ab  c") + kEject, 1,
             1),
      PrintA("form feeds split lines and end pages", "abc\fdef\r\n\fTitle\r\nend\f\r\nx\fy\fz\r\n",
             {}, kDefaultCodes,
             PageHead("a.txt", 1) + Printed(5, "abc") + kEject + PageHead("a.txt", 2) +
                 Printed(5, "def") + Printed(5, " ") + kEject + PageHead("a.txt", 3) +
                 Printed(5, "Title") + Printed(5, "end") + kEject + PageHead("a.txt", 4) +
                 Printed(5, "") + Printed(5, "x") + kEject + PageHead("a.txt", 5) +
                 Printed(5, "y\fz") + kEject,
             5, 4),
      PrintA("control characters are dropped; FF, TAB and high bytes stay",
             "a\x1b"
             "b\x08"
             "c\x7f\xc4\r\np\nq\r\n\x01\x02\r\n",
             {}, kDefaultCodes,
             PageHead("a.txt", 1) + AsPrinted(5, {"abc\x7f\xc4", "pq", ""}) + kEject, 1, 3),
      PrintA("/J keeps every character",
             "a\x1b"
             "b\x08"
             "c\x7f\xc4\r\np\nq\r\n",
             {"/J"}, kDefaultCodes,
             PageHead("a.txt", 1) +
                 AsPrinted(5, {"a\x1b"
                               "b\x08"
                               "c\x7f\xc4",
                               "p\nq"}) +
                 kEject,
             1, 2),
  };
  for (const Case& c : cases) RunCase(c);
}

TEST(PrintE2e, LineEndsAndEndOfFile) {
  // No CR occurs in this text, so each LF ends a line; the LF inside "p\nq" in the test above
  // stands in a file with CR LF ends and does not.
  std::string lfOnly;
  std::vector<std::string> lfLines;
  for (int n = 1; n <= 40; ++n) {
    lfLines.push_back("line " + std::string(n < 10 ? "0" : "") + std::to_string(n));
    lfOnly += lfLines.back() + "\n";
  }
  std::string long300;
  // The repeating alphabet makes the 75-character pieces start with different letters (a, x, u,
  // r), so a cut in the wrong place cannot go unnoticed.
  for (int i = 0; i < 300; ++i) long300 += static_cast<char>('a' + i % 26);
  // After Ctrl-Z neither the rest of the line nor "four" is read, yet "two" counts as a line. The
  // 255 characters kept of the long line print as 75 + 75 + 75 + 30, the other 45 are lost, and
  // the counter still takes it as one line.
  std::vector<Case> cases{
      PrintA("Ctrl-Z ends the line and the file", "one\r\ntwo\x1athree\r\nfour\r\n", {},
             kDefaultCodes, PageHead("a.txt", 1) + AsPrinted(5, {"one", "two"}) + kEject, 1, 2),
      PrintA("CR alone ends lines; a last line without an end counts", "one\rtwo\r\rthree", {},
             kDefaultCodes,
             PageHead("a.txt", 1) + AsPrinted(5, {"one", "two", "", "three"}) + kEject, 1, 4),
      PrintA("an LF file ends its lines at LF", lfOnly, {}, kDefaultCodes,
             PageHead("a.txt", 1) + AsPrinted(5, lfLines) + kEject, 1, 40),
      PrintA("a 300-character line keeps its first 255", long300 + "\r\nnext\r\n", {},
             kDefaultCodes,
             PageHead("a.txt", 1) +
                 AsPrinted(5, {long300.substr(0, 75), long300.substr(75, 75),
                               long300.substr(150, 75), long300.substr(225, 30), "next"}) +
                 kEject,
             1, 2),
  };
  for (const Case& c : cases) RunCase(c);
}

// The width limits the header text without its two leading rule characters: in the second row 2 +
// 40 gives 42 columns. There the tag covers columns 24 to 31, which held " - 3/7/1", so "991"
// follows it.
TEST(PrintE2e, NarrowAndCutHeaders) {
  // Text width 10: the tag stands at the start, followed by the rule from
  // position 10 - 16 + 8 = 2 on; the header text is cut to the line width 15.
  RunCase(
      PrintA("tag position below 1", "x\r\n", {"/W15"}, "NP, T8, D, M5, W15, L60, ES",
             Printed(5, "[Page 1]\xC4[a.txt - 3/7/19") + Printed(5, " ") + Printed(5, "x") + kEject,
             1, 1));
  // Line width 40, no margin: the header is cut to 40 characters and the tag
  // at position 24 covers its middle.
  RunCase(
      {"long header cut to the line width",
       {{"a-long-file-name.txt", "x\r\n"}},
       {"a-long-file-name.txt", "/Oout.prn", "/W40", "/M0"},
       kBanner + Summary("NP, T8, D, M0, W40, L60, ES") + Progress("a-long-file-name.txt", 1, 1),
       kNpSetup + Printed(0, "\xC4\xC4[a-long-file-name.txt[Page 1]991 - 09:05") + Printed(0, " ") +
           Printed(0, "x") + kEject + kReset,
       0});
}

TEST(PrintE2e, PrinterModesAndDuplex) {
  struct ModeRow {
    std::vector<std::string> options;
    std::string codes, setup, end;
    HeaderStyle head;
  };
  // The margin and width in the codes are repeated in the header style, since the header is drawn
  // from them; change both together. Duplex does not appear in the codes, and its sequence follows
  // the mode's setup whichever option comes first. /IN sends neither a setup nor an end sequence.
  const std::vector<ModeRow> rows{
      {{"/CP"}, "CP, T8, D, M8, W133, L80, ES", kCpSetup, kReset, {.margin = 8, .lineWidth = 133}},
      {{"/CL"}, "CL, T8, D, M0, W176, L60, ES", kClSetup, kReset, {.margin = 0, .lineWidth = 176}},
      {{"/NL"}, "NL, T8, D, M0, W106, L45, ES", kNlSetup, kReset, {.margin = 0, .lineWidth = 106}},
      {{"/IC"},
       "IC, T8, D, M0, W133, L60, ES",
       kCompressedOn,
       kCompressedOff,
       {.margin = 0, .lineWidth = 133}},
      {{"/IN"}, "IN, T8, D, M0, W80, L60, ES", "", "", {.margin = 0, .lineWidth = 80}},
      {{"/B"}, kDefaultCodes, kNpSetup + kDuplex, kReset, {}},
      {{"/IN", "/B"}, "IN, T8, D, M0, W80, L60, ES", kDuplex, "", {.margin = 0, .lineWidth = 80}},
      {{"/B", "/IC"},
       "IC, T8, D, M0, W133, L60, ES",
       kCompressedOn + kDuplex,
       kCompressedOff,
       {.margin = 0, .lineWidth = 133}},
  };
  for (const ModeRow& row : rows) {
    std::vector<std::string> args{"a.txt", "/Oout.prn"};
    args.insert(args.end(), row.options.begin(), row.options.end());
    RunCase({row.options[0].c_str(),
             {{"a.txt", "x\r\n"}},
             args,
             kBanner + Summary(row.codes) + Progress("a.txt", 1, 1),
             row.setup + PageHead("a.txt", 1, row.head) + Printed(row.head.margin, "x") + kEject +
                 row.end,
             0});
  }
}

TEST(PrintE2e, CarriageControlFiles) {
  // The first column is control: "1" starts a page, "0" puts one blank line before the text, "-"
  // two, and "+" none. That column is dropped whatever it holds, so "A\tB" prints as "\tB", its
  // tab not expanded, and "+" or "1" alone prints an empty line.
  const std::string listing =
      AsFile({"1TITLE", "0DATA", "-DATA", "+OVER", "+", " ", "", "1", "A\tB"});
  // The summary shows FBA for the /FBA, /fbp and /FBS rows alike, so only the body and the page
  // count tell these modes apart.
  const std::string fb = "CL, T8, D, M10, W176, L60, ES, FBA, H";
  auto printed = [](std::size_t margin, const std::vector<std::vector<std::string>>& pages) {
    std::string out;
    for (const auto& page : pages) out += AsPrinted(margin, page) + kEject;
    return out;
  };
  struct CcRow {
    std::vector<std::string> options;
    std::string codes, setup, end, body;
    long pages;
  };
  // /FBA obeys every control character, /fbp only the page starts, and /FBS neither page starts
  // nor spacing, which leaves one page. A later /FB does not undo /FBS. A "1" prints a one-blank
  // line before its eject, even on the first line of the file, so that page 1 holds nothing else.
  // Nine lines are read in every row; the blank lines added for spacing are not counted.
  const std::vector<CcRow> rows{
      {{"/FBA"},
       fb,
       kClSetup,
       kReset,
       printed(10, {{" "},
                    {"TITLE", "  ", "DATA", "  ", "  ", "DATA", "OVER", "", " ", " ", " "},
                    {"", "\tB"}}),
       3},
      {{"/fbp"},
       fb,
       kClSetup,
       kReset,
       printed(10, {{" "}, {"TITLE", "DATA", "DATA", "OVER", "", " ", " ", " "}, {"", "\tB"}}),
       3},
      {{"/FBS"},
       fb,
       kClSetup,
       kReset,
       printed(10, {{"TITLE", "DATA", "DATA", "OVER", "", " ", " ", "", "\tB"}}),
       1},
      {{"/FBS", "/FB"},
       fb,
       kClSetup,
       kReset,
       printed(10, {{"TITLE", "DATA", "DATA", "OVER", "", " ", " ", "", "\tB"}}),
       1},
      {{"/FIA"},
       "IC, T8, D, M0, W133, L60, ES, FBA, H",
       kCompressedOn,
       kCompressedOff,
       printed(0, {{" "},
                   {"TITLE", "  ", "DATA", "  ", "  ", "DATA", "OVER", "", " ", " ", " "},
                   {"", "\tB"}}),
       3},
  };
  for (const CcRow& row : rows) {
    std::vector<std::string> args{"a.txt", "/Oout.prn"};
    args.insert(args.end(), row.options.begin(), row.options.end());
    RunCase({row.options.back().c_str(),
             {{"a.txt", listing}},
             args,
             kBanner + Summary(row.codes) + Progress("a.txt", row.pages, 9),
             row.setup + row.body + row.end,
             0});
  }
}

TEST(PrintE2e, HeaderOverrides) {
  auto style = [](bool brackets, bool tag, const std::string& text) {
    HeaderStyle h;
    h.brackets = brackets;
    h.tag = tag;
    h.text = text;
    return h;
  };
  // The first letter after /H switches the page tag and the second the brackets: /HYN keeps the
  // tag and drops the brackets, and /hn, lacking a second letter, leaves the brackets on. An empty
  // text after U keeps the one set earlier. An option text holds 80 characters, so 75 of the 90
  // remain after "/HYYU".
  const std::vector<std::pair<std::vector<std::string>, HeaderStyle>> rows{
      {{"/HNN"}, style(false, false, "")},
      {{"/HYN"}, style(false, true, "")},
      {{"/hn"}, style(true, false, "")},
      {{"/HYYUMonthly-Report"}, style(true, true, "Monthly-Report")},
      {{"/HNNUPlain"}, style(false, false, "Plain")},
      {{"/HYYUFirst", "/HYYU"}, style(true, true, "First")},
      {{"/HYYU" + std::string(90, 'r')}, style(true, true, std::string(75, 'r'))},
  };
  for (const auto& [options, head] : rows) {
    RunCase(PrintA(options[0].c_str(), "x\r\n", options, kDefaultCodes,
                   PageHead("a.txt", 1, head) + Printed(5, "x") + kEject, 1, 1));
  }
}

TEST(PrintE2e, CountOnly) {
  const std::string content = AsFile(Numbered("Line ", 1, 59));
  // std::nullopt expects no output file, unlike the empty string in the next case, where /O
  // creates one. Counting still follows the page layout: 59 lines need a second page.
  RunCase({"/# counts pages and lines, prints nothing",
           {{"a.txt", content}},
           {"a.txt", "/#"},
           kBanner + Summary("NP, T8, P1, M5, W80, L60, ES, #") + Progress("a.txt", 2, 59),
           std::nullopt,
           0});
  // With an output file as well, the file is created and stays empty.
  RunCase({"/# with /O",
           {{"a.txt", content}},
           {"a.txt", "/#", "/Oout.prn"},
           kBanner + Summary("NP, T8, D, M5, W80, L60, ES, #") + Progress("a.txt", 2, 59),
           "",
           0});
}

TEST(PrintE2e, CountersDoNotWrapAt65535) {
  // Two files of 100000 lines: 1725 pages each (1724 full pages of 58), and
  // totals past 16 bits.
  std::string content;
  // 1724 full pages take 99992 lines, and the remaining 8 open page 1725.
  for (int i = 0; i < 100000; ++i) content += "x\r\n";
  // A 16-bit counter would show 34464 lines for each file and 3392 in the totals.
  RunCase({"200000 lines",
           {{"a.txt", content}, {"b.txt", content}},
           {"*.txt", "/#"},
           kBanner + Summary("NP, T8, P1, M5, W80, L60, ES, #") + Progress("a.txt", 1725, 100000) +
               Progress("b.txt", 1725, 100000) + Totals(2, 3450, 200000),
           std::nullopt,
           0});
}

}  // namespace
