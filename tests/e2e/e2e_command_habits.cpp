// The vellumix options named after lp, lpr, enscript and pr, and the
// messages a user of those commands expects, each row run on the built
// command as a user would run it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/e2e_rows.h"

using namespace e2e;

namespace {

// Runs the vellumix command in a test folder and judges it from outside, by its exit code, its two
// output streams and the files it leaves. The first test prints a.txt once plainly and once as
// text, then holds the option rows against those results, against a second run spelled otherwise
// or against fixed text. The second walks through command lines that must fail and compares the
// whole message, and the third cuts the output pipe while the command is still writing.
// WriteInputs has to come before the runs that name a.txt or u.txt.
std::vector<std::string> CommandEnv(const E2eDir& dir) {
  std::vector<std::string> env = QuietEnv(dir);
  env.push_back("XDG_CONFIG_HOME");
  return env;
}

RunResult Command(const E2eDir& dir, const std::vector<std::string>& args,
                  std::vector<std::string> env = {}) {
  std::vector<std::string> all = CommandEnv(dir);
  all.insert(all.end(), env.begin(), env.end());
  return dir.RunCommand(args, "", all);
}

// The pages of a text, split at its form feeds.
std::vector<std::string> TextPagesOf(const std::string& text) {
  // The list starts with one empty page, so n form feeds give n + 1 pages: "a\fb" gives two, an
  // empty text one empty page, and a form feed at the very end an empty last page. A stray form
  // feed therefore shows up in the count.
  std::vector<std::string> pages(1);
  for (char c : text) {
    if (c == '\f') {
      pages.emplace_back();
    } else {
      pages.back() += c;
    }
  }
  return pages;
}

// Searches the raw bytes instead of parsing the PDF: the first "/Type /Pages", then the first
// "/Count " behind it. This needs a page tree that is written uncompressed with the count after
// the type. If either is missing the result is -1, which no row expects.
int PdfPages(const std::string& pdf) {
  const std::size_t pages = pdf.find("/Type /Pages");
  if (pages == std::string::npos) return -1;
  const std::size_t count = pdf.find("/Count ", pages);
  // The 7 is the length of "/Count ", and atoi stops at the first character that is not a digit.
  return count == std::string::npos ? -1 : std::atoi(pdf.c_str() + count + 7);
}

// The check is a std::function so that a row can hold results of earlier runs. Some rows capture
// the test's locals by reference, so the checks may be called only while that test body is
// running.
struct Row {
  const char* what;
  std::vector<std::string> args;
  // Checks the run against the same files printed otherwise.
  std::function<void(const E2eDir&, const RunResult&)> check;
};

// Three pages of text (130 lines), one short UTF-8 file.
void WriteInputs(const E2eDir& dir) {
  // At the default 58 text lines a page, 130 lines make pages of 58, 58 and 14. In u.txt a
  // two-byte character stands before a tab, so counting bytes instead of columns would move the
  // word behind the tab.
  WriteFiles(
      dir, {{"a.txt", AsFile(Numbered("Line ", 1, 130))}, {"u.txt", "caf\xC3\xA9\ttab\nsecond\n"}});
}

TEST(CommandHabitsE2e, OptionsOfThePeers) {
  E2eDir dir;
  WriteInputs(dir);
  // This run and the next are the references for the rows. A failure here stops the test, while a
  // failing row only gets reported and the others still run.
  const RunResult once = Command(dir, {"-q", "-o", "-", "a.txt"});
  ASSERT_EQ(once.exitCode, 0) << once.err;
  const RunResult text = Command(dir, {"-q", "--format", "text", "-o", "-", "a.txt"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  const std::vector<std::string> textPages = TextPagesOf(text.out);
  // The inner lambda keeps its own copy of the arguments, because the list passed in is gone by
  // the time the row is checked. The second command runs only then, in the same folder.
  const auto same = [](const std::vector<std::string>& other) {
    return [other](const E2eDir& d, const RunResult& r) {
      const RunResult expected = Command(d, other);
      EXPECT_EQ(expected.exitCode, 0) << expected.err;
      EXPECT_BYTES(expected.out, r.out);
    };
  };
  const Row rows[] = {
      {"-n: the stream again, collated",
       {"-q", "-n", "2", "-o", "out.prn", "a.txt"},
       [&](const E2eDir& d, const RunResult&) {
         // Collated means pages 1 2 3 1 2 3, which is the whole stream twice; 1 1 2 2 3 3 would
         // fail here.
         EXPECT_BYTES(once.out + once.out, d.Read("out.prn"));
       }},
      {"-#, on standard output",
       {"-q", "-#", "3", "-o", "-", "a.txt"},
       [&](const E2eDir&, const RunResult& r) {
         EXPECT_BYTES(once.out + once.out + once.out, r.out);
       }},
      {"--copies, drawn: the sheets again",
       {"-q", "--copies=2", "--pdf", "two.pdf", "a.txt"},
       [](const E2eDir& d, const RunResult&) { EXPECT_EQ(PdfPages(d.Read("two.pdf")), 6); }},
      {"-t is the job's title, not pr's no-header",
       {"-q", "-t", "Report", "-o", "-", "a.txt"},
       [&](const E2eDir&, const RunResult& r) { EXPECT_BYTES(once.out, r.out); }},
      {"-B is pr's -t",
       {"-q", "-B", "-o", "-", "a.txt"},
       same({"-q", "--no-header", "-o", "-", "a.txt"})},
      {"--landscape is -r",
       {"-q", "--landscape", "-o", "-", "a.txt"},
       same({"-q", "-r", "-o", "-", "a.txt"})},
      {"--portrait is -R",
       {"-q", "-r", "--portrait", "-o", "-", "a.txt"},
       same({"-q", "-o", "-", "a.txt"})},
      {"--format text: UTF-8, LF, a form feed between pages",
       {"-q", "--format", "text", "-o", "-", "u.txt"},
       [](const E2eDir&, const RunResult& r) {
         // The five blanks are the margin. The word in front of the tab is 4 columns wide though
         // it has 5 bytes, so 4 blanks lead to the tab stop at column 8.
         EXPECT_NE(r.out.find("\n     caf\xC3\xA9    tab\n     second\n"), std::string::npos)
             << r.out;
         EXPECT_NE(r.out.find("\xE2\x94\x80[u.txt - "), std::string::npos);  // the header rule
         // The file fills a single page, so even a form feed would be wrong here; a carriage
         // return or an escape would mean printer codes in the text.
         EXPECT_EQ(r.out.find_first_of("\r\f\x1b"), std::string::npos);
       }},
      {"--format text: pages",
       {"-q", "--format", "text", "-o", "-", "a.txt"},
       [&](const E2eDir&, const RunResult& r) {
         EXPECT_EQ(TextPagesOf(r.out).size(), 3u);
         // The last page ends with its line end and not with a form feed, which stands only
         // between pages.
         EXPECT_EQ(r.out.back(), '\n');
         EXPECT_NE(r.out.find("Line 130\n"), std::string::npos);
       }},
      {"--pages: only those pages",
       {"-q", "--format", "text", "--pages=2", "-o", "-", "a.txt"},
       [&](const E2eDir&, const RunResult& r) { EXPECT_EQ(r.out, textPages.at(1)); }},
      {"--pages: a list and a range to the end",
       {"-q", "--format", "text", "-a", "1,3-", "-o", "-", "a.txt"},
       [&](const E2eDir&, const RunResult& r) {
         // On three pages the open range 3- is page 3 alone. Exactly one form feed joins the two
         // chosen pages, and page 2 leaves no empty page behind.
         EXPECT_EQ(r.out, textPages.at(0) + "\f" + textPages.at(2));
       }},
      {"--pages before n-up: pages 1 and 3 side by side",
       {"-q", "--format", "text", "-4", "--pages=1,3", "-o", "-", "a.txt"},
       [](const E2eDir&, const RunResult& r) {
         // Both chosen pages share one sheet, so there is no form feed. They keep the numbers they
         // have in the whole file: the second one says 3, not 2.
         EXPECT_EQ(TextPagesOf(r.out).size(), 1u);
         EXPECT_NE(r.out.find("[Page 1]"), std::string::npos);
         EXPECT_NE(r.out.find("[Page 3]"), std::string::npos);
         EXPECT_EQ(r.out.find("[Page 2]"), std::string::npos);
       }},
      {"-N: each line numbered as pr -n does",
       {"-q", "--format", "text", "-N", "-o", "-", "u.txt"},
       [](const E2eDir&, const RunResult& r) {
         // The tab after the number keeps the text's own tab stops.
         EXPECT_NE(r.out.find("\n         1   caf\xC3\xA9    tab\n         2   second\n"),
                   std::string::npos)
             << r.out;
       }},
      {"--line-numbers across a page",
       {"-q", "--line-numbers", "--count", "a.txt"},
       [](const E2eDir&, const RunResult& r) { EXPECT_EQ(r.out, "a.txt: 3 pages, 130 lines\n"); }},
      {"-V",
       {"-V"},
       [](const E2eDir&, const RunResult& r) { EXPECT_EQ(r.out.rfind("vellumix ", 0), 0u); }},
      {"--count on standard output",
       {"--count", "a.txt"},
       [](const E2eDir&, const RunResult& r) {
         // The counts are what was asked for here, so they go to standard output, without the
         // "vellumix: " that the same words carry as a note on standard error.
         EXPECT_EQ(r.out, "a.txt: 3 pages, 130 lines\n");
         EXPECT_EQ(r.err, "");
       }},
      {"--pdf - on standard output",
       {"-q", "--pdf", "-", "a.txt"},
       [](const E2eDir& d, const RunResult& r) {
         EXPECT_EQ(r.out.substr(0, 5), "%PDF-");
         EXPECT_EQ(PdfPages(r.out), 3);
         // The dash has to be taken as standard output and not as the name of a file to create.
         EXPECT_FALSE(d.Exists("-"));
       }},
      {"--png - of one page",
       {"-q", "--png", "-", "--pages", "2", "a.txt"},
       [](const E2eDir& d, const RunResult& r) {
         // A PNG begins with a byte that is not text, and the letters follow from index 1. The row
         // picks one page because standard output takes a single image.
         EXPECT_EQ(r.out.substr(1, 3), "PNG");
         EXPECT_FALSE(d.Exists("-"));
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const RunResult r = Command(dir, row.args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    row.check(dir, r);
  }
}

// Each message with the fault that causes it: standard error whole, the
// exit code, and nothing on standard output.
TEST(CommandHabitsE2e, Messages) {
  E2eDir dir;
  WriteInputs(dir);
  // The exit code tells two kinds of fault apart: 2 where the command line itself is wrong, 1
  // where a proper command line fails when it is carried out.
  struct MessageRow {
    const char* fault;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string err;
    int exitCode;
  };
  // The rows put the two clashing options in front of this. They are named in their long form even
  // where the short one was typed: -d and -o give "--destination and --output".
  const std::string oneDestination = ": the pages go to one destination; give one of them\n";
  const std::vector<MessageRow> rows = {
      {"two destinations",
       {"-o", "f.prn", "--pdf", "g.pdf", "a.txt"},
       {},
       "vellumix: --output and --pdf" + oneDestination,
       2},
      {"a queue and a file",
       {"-d", "q", "-o", "f.prn", "a.txt"},
       {},
       "vellumix: --destination and --output" + oneDestination,
       2},
      {"counting into a file",
       {"--count", "-o", "f.prn", "a.txt"},
       {},
       "vellumix: --count and --output" + oneDestination,
       2},
      {"the PDF's folder is not there",
       {"--pdf", "nodir/x.pdf", "a.txt"},
       {},
       "vellumix: nodir/x.pdf: No such file or directory\n",
       1},
      {"the PNG's folder is not there",
       {"--png", "nodir/p-%d.png", "a.txt"},
       {},
       "vellumix: nodir/p-%d.png: No such file or directory\n",
       1},
      {"the PDF is a folder", {"--pdf", "sub", "a.txt"}, {}, "vellumix: sub: Is a directory\n", 1},
      {"no print server, LPDEST",
       {"a.txt"},
       {"LPDEST=nosuch"},
       "vellumix: the print server is not running\n",
       1},
      {"no print server, -d",
       {"-d", "office", "a.txt"},
       {},
       "vellumix: the print server is not running\n",
       1},
      {"several pages for one image on standard output",
       {"--png", "-", "a.txt"},
       {},
       "vellumix: a.txt: 3 pages, 130 lines\n"
       "vellumix: --png -: standard output takes one image, and there are 3 pages; give --pages "
       "or a file name pattern\n",
       1},
      {"a page range that is none",
       {"--pages=3-1", "a.txt"},
       {},
       "vellumix: --pages: '3-1' is not a list of pages (such as 3-5,8 or 10-)\n",
       2},
      {"text for a print queue",
       {"--format=text", "a.txt"},
       {},
       "vellumix: --format text writes into a file: give -o FILE, or -o - for standard output\n",
       2},
  };
  // Makes sub exist as a folder before the loop, for the row that names it as the PDF.
  dir.Write("sub/keep", "");
  for (const MessageRow& row : rows) {
    SCOPED_TRACE(row.fault);
    const RunResult r = Command(dir, row.args, row.env);
    EXPECT_EQ(r.exitCode, row.exitCode);
    // The rows do not pass -q, so the whole comparison also shows whether the page count was said
    // before the fault. Only the row with several pages for one image expects that.
    EXPECT_EQ(r.err, row.err);
    EXPECT_EQ(r.out, "");
  }
  // A refused run must leave nothing behind: the missing folder is not created, and none of the
  // three rows that name f.prn may have opened it.
  EXPECT_FALSE(dir.Exists("nodir"));
  EXPECT_FALSE(dir.Exists("f.prn"));

  // The image for standard output is drawn in a folder of its own first.
  const RunResult noFolder =
      Command(dir, {"-q", "--png", "-", "--pages=1", "a.txt"}, {"TMPDIR=" + dir.path() + "/none"});
  EXPECT_EQ(noFolder.exitCode, 1);
  EXPECT_EQ(noFolder.err, "vellumix: --png -: no temporary folder: No such file or directory\n");
  EXPECT_EQ(noFolder.out, "");
  // Writes to /dev/full fail with "No space left on device". The redirection needs a shell, and -q
  // with a single page leaves the write error as the only message.
  const RunResult full =
      dir.RunShell("\"$VELLUMIX\" -q --png - --pages=1 a.txt >/dev/full", CommandEnv(dir));
  EXPECT_EQ(full.exitCode, 1);
  EXPECT_EQ(full.err, "vellumix: standard output: No space left on device\n");
}

// A reader that goes away ends the run at once and silently, by SIGPIPE,
// as pr ends in `| head`.
TEST(CommandHabitsE2e, AClosedPipeEndsTheRunSilently) {
  E2eDir dir;
  std::string big;
  // About 7.5 million bytes, far more than a pipe holds, so the command is still writing when head
  // has gone. A small file could be written completely and the run would end normally.
  for (int i = 1; i <= 200000; ++i)
    big += "a line of the big file, number " + std::to_string(i) + "\n";
  dir.Write("big.txt", big);
  for (const std::string output : {"-o -", "--format text -o -", "-n 2 -o -", "--pdf -"}) {
    SCOPED_TRACE(output);
    // The status of a pipeline is that of its last command, here head. The command's own status is
    // therefore saved in rc.txt, and its messages in err.txt, both outside the pipe that gets
    // closed.
    const RunResult r =
        dir.RunShell("{ \"$VELLUMIX\" " + output +
                         " big.txt 2>err.txt; echo $? >rc.txt; } | head -c 10 >/dev/null",
                     CommandEnv(dir));
    EXPECT_EQ(r.exitCode, 0);
    // 141 is 128 + 13, the shell's status for a process ended by signal 13, SIGPIPE. A command
    // that caught the write error and exited by itself would give another number.
    EXPECT_EQ(dir.Read("rc.txt"), "141\n");
    // No -q is given, so this also shows that no page count is said on the way out.
    EXPECT_EQ(dir.Read("err.txt"), "");
  }
}

}  // namespace
