// vellumix's own text and page rules, end to end: every line end ends a line,
// long lines are fitted whole, each line wraps on its own, overstrike and
// colour escapes, pages that fit -l, and no page without text; the Ctrl-Z of
// an LF file in both programs.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/e2e_rows.h"

using namespace e2e;

namespace {

// Prints small files made for each case and compares what comes out with lines worked out by hand.
// Command runs vellumix, BodyLines takes the text lines back out of the printer stream, and Join
// makes one string of them for the comparison. One test sends files with a Ctrl-Z through the
// other program by RunIn. The later tests hold the page count said, the one on standard output and
// the pages of the PDF against each other, and check empty pages and the header line. Nearly all
// of this rests on the default page of 58 text lines behind a margin of 5.
RunResult Command(const E2eDir& dir, const std::vector<std::string>& args,
                  const std::string& stdinBytes = "") {
  std::vector<std::string> env = QuietEnv(dir);
  env.push_back("XDG_CONFIG_HOME");
  // The C locale applies to these runs, and the UTF-8 row still expects two bytes to be read as
  // one character.
  env.push_back("LC_ALL=C");
  return dir.RunCommand(args, stdinBytes, env);
}

// The portrait page's setup: 12 characters an inch.
const std::string kSetup = kNpSetup + "\x1b(s12H";

// The text lines of a printout: what stands behind the margin on the lines
// below each page's header line and the blank line.
std::vector<std::string> BodyLines(const std::string& printed, std::size_t margin = 5) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (int row = 0; at < printed.size(); ++row) {
    std::size_t end = printed.find("\r\n", at);
    // Bytes behind the last line end are not a line of text and are dropped.
    if (end == std::string::npos) break;
    const std::string line = printed.substr(at, end - at);
    at = end + 2;
    // A page of 60 lines, or one that a form feed ends, starts with the header.
    if (line.rfind("\r\f", 0) == 0) row = 0;
    // Rows 0 and 1 of each page are the header and the blank line. A full page has no form feed in
    // front of the next one, so the remainder by 60 finds its start. With another page length the
    // full pages would be cut in the wrong places.
    if (row % 60 < 2) continue;
    // A line shorter than the margin gives an empty string, because substr would throw if it
    // started behind the end. Blank text lines stay in the list.
    lines.push_back(line.substr(std::min(margin, line.size())));
  }
  return lines;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += "vellumix: " + l + "\n";
  return s;
}

// Each line gets its own bar, the last one too, so one empty line ("|") differs from no line at
// all ("").
std::string Join(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += l + "|";
  return all;
}

TEST(CommandTextE2e, EveryLineIsReadWholeAndFittedOnItsOwn) {
  const std::string x80(80, 'x');  // the default page's 80 columns
  struct Row {
    const char* what;
    std::string text;
    // The width given with -w includes the margin of 5: -w 25 leaves 20 columns for text, -w 15
    // leaves 10 and -w 9 leaves 4.
    std::vector<std::string> options;
    std::vector<std::string> lines;
    std::string note;  // a second note behind the count, or ""
  };
  const std::vector<Row> rows = {
      {"a long line is split, nothing dropped",
       std::string(300, 'x') + "END\n",
       {},
       {x80, x80, x80, std::string(60, 'x') + "END"},
       ""},
      {"a long UTF-8 line, read in pieces",
       [] {
         std::string s;
         // 160 characters are 320 bytes but only 160 columns, so they fill two lines of 80. In the
         // printer stream each one is the single byte 0x82.
         for (int i = 0; i < 160; ++i) s += "\xC3\xA9";  // é
         return s + "\n";
       }(),
       {},
       {std::string(80, '\x82'), std::string(80, '\x82')},
       ""},
      {"a line longer than the reader holds at once keeps its tab stops",
       [] {
         std::string s;
         // 80000 bytes in a single line. Each pair widens to 8 columns, and any piece of the line
         // that counted its tab stops from zero again would shift all the text behind it.
         for (int i = 0; i < 40000; ++i) s += "x\t";
         return s + "\n";
       }(),
       {"-w", "82"},
       [] {
         std::string expanded;
         for (int i = 0; i < 40000; ++i) expanded += "x       ";
         std::vector<std::string> lines;
         // -w 82 less the margin is 77 columns, no multiple of 8, so the tab stops fall at a
         // different place on each following line. The 320000 columns make 4156 lines, the last
         // one 65 long.
         for (std::size_t at = 0; at < expanded.size(); at += 77)
           lines.push_back(expanded.substr(at, 77));
         return lines;
       }(),
       ""},
      {"truncation says how many lines it cut",
       std::string(300, 'x') + "\nshort\n" + std::string(81, 'y') + "\n" + x80 + "\n",
       {"--truncate"},
       {x80, "short", std::string(80, 'y'), x80},
       "a.txt: 2 lines truncated"},
      {"mixed line ends",
       "first\r\nsecond\nthird\nfourth\r\nfifth\rsixth\n",
       {},
       {"first", "second", "third", "fourth", "fifth", "sixth"},
       ""},
      {"a Ctrl-Z is a control character",
       "one\ntwo\x1Athree\nfour\n",
       {},
       {"one", "twothree", "four"},
       ""},
      {"a Ctrl-Z before the first line end too",
       "a\x1A"
       "b\nc\n",
       {},
       {"ab", "c"},
       ""},
      {"each line wraps on its own",
       "aaaa bbbb cccc dddd eeee\nnext line\n",
       {"--wrap", "-w", "25"},
       {"aaaa bbbb cccc dddd ", "eeee", "next line"},
       ""},
      {"a word longer than the width is cut",
       "abcdefghijklmnopqrstuvwxyz\n",
       {"--wrap", "-w", "15"},
       {"abcdefghij", "klmnopqrst", "uvwxyz"},
       ""},
      {"overstrike counts one column",
       "B\bBO\bOL\bLD\bD _\bu\n",
       {"-w", "9"},
       {"B\bBO\bOL\bLD\bD", " _\bu"},
       ""},
      {"colour escapes are taken out", "\x1B[1;31mred\x1B[0m plain\x1B[m\n", {}, {"red plain"}, ""},
      {"with --keep-controls other controls stay",
       "a\x07"
       "b\x1B[1mc\n",
       {"--keep-controls"},
       {"a\x07"
        "bc"},
       ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A new folder for each row, so that a run which writes nothing cannot pass on the out.prn of
    // the row before.
    E2eDir dir;
    WriteFiles(dir, {{"a.txt", row.text}});
    std::vector<std::string> args = row.options;
    args.insert(args.end(), {"-o", "out.prn", "a.txt"});
    const RunResult r = Command(dir, args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Join(BodyLines(dir.Read("out.prn"))), Join(row.lines));
    const std::size_t count = r.err.find('\n');
    // The first line is the page count, and only what follows is compared, so an unexpected second
    // note fails too. Without any line end, find gives npos, adding 1 wraps to 0 and the whole
    // text is compared.
    EXPECT_EQ(r.err.substr(count + 1), row.note.empty() ? "" : "vellumix: " + row.note + "\n");
  }
}

TEST(CommandTextE2e, ACtrlZInAnLfFileIsTextForVellumixExeToo) {
  struct Row {
    const char* what;
    std::string text;
    std::vector<std::string> lines;
  };
  // Here the first line end decides. LF makes the Ctrl-Z a control character that is dropped, CR
  // LF makes it the end of the text, and a Ctrl-Z in front of any line end also ends it. The
  // vellumix command goes on reading in that last case.
  const std::vector<Row> rows = {
      {"LF file", "one\ntwo\x1Athree\nfour\n", {"one", "twothree", "four"}},
      {"DOS file: the text ends", "one\r\ntwo\x1Athree\r\nfour\r\n", {"one", "two"}},
      {"before the first line end: the text ends",
       "ab\x1A"
       "cd\nef\n",
       {"ab"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    E2eDir dir;
    WriteFiles(dir, {{"a.txt", row.text}});
    const RunResult r = RunIn(dir, {"a.txt", "/Oout.prn"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(Join(BodyLines(dir.Read("out.prn"))), Join(row.lines));
  }
}

std::string Numbers(int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) text += std::to_string(i) + "\n";
  return text;
}

// The pages of a PDF as pdfinfo counts them, or -1.
int PdfInfoPages(const std::string& path) {
  // The path stands in single quotes for the shell, so it must not contain one itself.
  const std::string command = "pdfinfo '" + path + "' 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char line[256];
  int pages = -1;
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    // The blank in the format matches any run of blanks, as pdfinfo lines up its values. On other
    // lines nothing is converted and pages stays -1.
    if (std::sscanf(line, "Pages: %d", &pages) == 1) break;
  }
  ::pclose(pipe);
  return pages;
}

TEST(CommandTextE2e, ThePagesSaidCountedAndDrawnAgree) {
  struct Row {
    std::vector<std::string> options;
    int lines;  // of the file
    int pages;
    int sheets = 0;  // of the PDF, where pages are laid side by side
  };
  const std::vector<Row> rows = {
      {{"-l", "66"}, 500, 8},
      {{"-l", "60"}, 500, 9},
      {{"-l", "57"}, 500, 9},
      {{"-l", "78"}, 500, 7},
      {{}, 58, 1},  // a full last page is the last
      {{"-l", "10"}, 20, 2},
      {{"--preset=landscape", "-l", "58"}, 116, 2},
      {{"--preset=compressed", "-l", "104"}, 209, 3},
      {{"-4"}, 256, 4, 1},  // a full last column is the last
      {{"-4"}, 257, 5, 2},
  };
  for (const Row& row : rows) {
    std::string shown;
    for (const std::string& a : row.options) shown += " " + a;
    SCOPED_TRACE("vellumix" + shown + " (" + std::to_string(row.lines) + " lines)");
    E2eDir dir;
    WriteFiles(dir, {{"n.txt", Numbers(row.lines)}});
    // Only the page count needs a singular form, because every row has more than one line.
    const std::string said = "vellumix: n.txt: " + std::to_string(row.pages) +
                             (row.pages == 1 ? " page, " : " pages, ") + std::to_string(row.lines) +
                             " lines\n";
    std::vector<std::string> args = row.options;
    args.insert(args.end(), {"--pdf", "x.pdf", "n.txt"});
    const RunResult drawn = Command(dir, args);
    EXPECT_EQ(drawn.exitCode, 0) << drawn.err;
    EXPECT_EQ(drawn.err, said);
    // A row that leaves sheets at 0 has one PDF page for each page of text.
    EXPECT_EQ(PdfInfoPages(dir.path() + "/x.pdf"), row.sheets != 0 ? row.sheets : row.pages);
    // The arguments start again from the row's options, so --pdf is not carried into the counting
    // run.
    args = row.options;
    args.insert(args.end(), {"--count", "n.txt"});
    // The counts of --count are its result, on standard output.
    const RunResult counted = Command(dir, args);
    // Standard output has the bare counts, so the prefix is added to compare them with the same
    // sentence.
    EXPECT_EQ("vellumix: " + counted.out, said);
  }
}

TEST(CommandTextE2e, ALengthThePageCannotHoldIsRefused) {
  E2eDir dir;
  WriteFiles(dir, {{"n.txt", Numbers(10)}});
  // One more than the largest length, which the -l 78 row above prints. The refusal has to come
  // before out.prn is created.
  const RunResult r = Command(dir, {"-l", "79", "-o", "out.prn", "n.txt"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "vellumix: --lines: 79 lines of text do not fit the page; at most 78\n");
  EXPECT_FALSE(dir.Exists("out.prn"));
}

TEST(CommandTextE2e, AnEmptyFilePrintsNoPage) {
  E2eDir dir;
  WriteFiles(dir, {{"empty.txt", ""}, {"a.txt", "a1\n"}});
  const RunResult r = Command(dir, {"-o", "out.prn", "empty.txt", "a.txt"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The empty file gets a note of its own and still counts as one of the 2 files, but adds no page
  // and no line to the total.
  EXPECT_EQ(r.err, Lines({"empty.txt: empty, nothing printed", "a.txt: 1 page, 1 line",
                          "total: 2 files, 1 page, 1 line"}));
  const std::string printed = dir.Read("out.prn");
  // The name would stand in a page header, so its absence shows that no page was begun for the
  // empty file.
  EXPECT_EQ(printed.find("empty.txt"), std::string::npos);
  EXPECT_EQ(Join(BodyLines(printed.substr(kSetup.size()))), "a1|");
}

TEST(CommandTextE2e, AFormFeedThatEndsTheFileLeavesNoPage) {
  E2eDir dir;
  WriteFiles(dir, {{"a.txt", "one\n\ftwo\n\f"}});
  const RunResult r = Command(dir, {"--count", "a.txt"});
  // The last form feed has no line end behind it and still counts as the third line, but it does
  // not open a third page.
  EXPECT_EQ(r.out, "a.txt: 2 pages, 3 lines\n");
}

// The header line of the first page as printed, behind the setup and the
// margin.
std::string HeaderLine(const std::string& printed, const std::string& setup) {
  const std::size_t end = printed.find("\r\n");
  // A stream that starts with another setup gives an empty string, so the comparison fails instead
  // of matching bytes from the wrong place. The rows may therefore use only options that keep the
  // portrait setup.
  if (printed.rfind(setup, 0) != 0 || end == std::string::npos) return "";
  // The margin's blanks are still in front of the result; the caller puts five blanks before the
  // expected header.
  return printed.substr(setup.size(), end - setup.size());
}

TEST(CommandTextE2e, TheHeaderKeepsTheDateAndThePageTag) {
  // With components/ kept, the bracketed name and date would take 64 characters and run into the
  // page tag at 64; cut at the next folder they take 53. At -w 60 the rule is only 55 long, and
  // widgets/ goes as well, which leaves 45.
  const std::string deep = "src/components/widgets/ButtonController.tsx";
  // Every expected header holds this time, so the files that WriteFiles makes must carry it. The
  // time of the run would differ each time.
  const std::string stamp = "1991-03-07 09:05";
  struct Row {
    const char* what;
    std::vector<std::string> options;
    std::string file;
    std::string header;  // the line behind the margin
  };
  const std::vector<Row> rows = {
      {"a short name",
       {},
       "a.txt",
       Overlay(Overlay(Rule(80), 3, "[a.txt - " + stamp + "]"), 64, "[Page 1]")},
      {"a long name loses its front at a folder",
       {},
       deep,
       Overlay(Overlay(Rule(80), 3, "[.../widgets/ButtonController.tsx - " + stamp + "]"), 64,
               "[Page 1]")},
      {"a header text keeps the date",
       {"-h", "Report"},
       "a.txt",
       Overlay(Overlay(Rule(80), 3, "[Report - " + stamp + "]"), 64, "[Page 1]")},
      {"without the page tag there is more room",
       {"--no-page-numbers", "-w", "60"},
       deep,
       Overlay(Rule(55), 3, "[.../ButtonController.tsx - " + stamp + "]")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    E2eDir dir;
    WriteFiles(dir, {{row.file, "text\n"}});
    std::vector<std::string> args = row.options;
    args.insert(args.end(), {"-o", "out.prn", row.file});
    const RunResult r = Command(dir, args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_BYTES(std::string(5, ' ') + row.header, HeaderLine(dir.Read("out.prn"), kSetup));
  }
}

}  // namespace
