// What a run must never do, whatever its arguments and the names of its
// files: write an output over a file it still has to print (by any spelling
// of either), let a file name send the printer a command or the terminal a
// sequence, or keep writing to a pipe whose reader has gone.
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/e2e/e2e_rows.h"

using namespace e2e;

namespace {

std::vector<std::string> CommandEnv(const E2eDir& dir) {
  std::vector<std::string> env = QuietEnv(dir);
  env.push_back("XDG_CONFIG_HOME");
  return env;
}

const std::string kInput = AsFile(Numbered("line ", 1, 200));

// One page of "hello" as Vellumix.exe prints it.
std::string DosPage(const std::string& header, bool userText = false) {
  HeaderStyle h;
  if (userText) h.text = header;
  return kNpSetup + PageHead(userText ? "" : header, 1, h) + AsPrinted(5, {"hello"}) + kEject +
         kReset;
}
// vellumix's page (at 12 characters an inch, its header cut to fit its
// own way): the setup, a header line of printable bytes ending in the
// header's last characters, the text, the reset.
void ExpectCommandPage(const std::string& header, const std::string& printed) {
  const std::string setup = kNpSetup + "\x1b(s12H";
  ASSERT_EQ(printed.substr(0, setup.size()), setup) << ShowBytes(printed);
  const std::size_t end = printed.find("\r\n", setup.size());
  ASSERT_NE(end, std::string::npos);
  const std::string line = printed.substr(setup.size(), end - setup.size());
  for (unsigned char c : line) EXPECT_GE(c, 0x20) << ShowBytes(line);
  const std::string tail = header.substr(header.size() > 20 ? header.size() - 20 : 0);
  EXPECT_NE(line.find(tail + " - 1991-03-07 09:05]"), std::string::npos) << ShowBytes(line);
  EXPECT_EQ(printed.substr(end), "\r\n" + Printed(5, " ") + Printed(5, "hello") + kEject + kReset);
}

// Every output spelled as an input, or as standard input: nothing is made
// and the input keeps its bytes.
TEST(GuardsE2e, NoOutputIsWrittenOverAnInput) {
  const struct {
    const char* line;  // the shell's command line; in.txt, link.txt and hard.txt are one file
    std::string err;
  } rows[] = {
      {"\"$VELLUMIX\" -o in.txt <in.txt", "in.txt: the output is standard input"},
      {"\"$VELLUMIX\" -o /dev/stdin <in.txt", "/dev/stdin: the output is standard input"},
      {"\"$VELLUMIX\" -o /dev/stdout <in.txt >>in.txt",
       "/dev/stdout: the output is standard input"},
      {"\"$VELLUMIX\" -o /proc/self/fd/0 other.txt - <in.txt",
       "/proc/self/fd/0: the output is standard input"},
      {"\"$VELLUMIX\" -o link.txt - <in.txt", "link.txt: the output is standard input"},
      {"\"$VELLUMIX\" --pdf in.txt in.txt", "in.txt: the output is in.txt"},
      {"\"$VELLUMIX\" --pdf link.txt other.txt hard.txt", "link.txt: the output is hard.txt"},
      {"\"$VELLUMIX\" --png in.txt in.txt", "in.txt: the output is in.txt"},
      // A page beyond the first that would take the input's place.
      {"ln -s in.txt p-02.png && \"$VELLUMIX\" --png p-%02d.png in.txt",
       "p-02.png: the output is in.txt"},
      {"\"$VELLUMIX\" --device in.txt in.txt", "in.txt: the output is in.txt"},
      {"\"$VELLUMIX\" --device hard.txt - <link.txt", "hard.txt: the output is standard input"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    E2eDir dir;
    WriteFiles(dir, {{"in.txt", kInput}, {"other.txt", "other\r\n"}});
    ASSERT_EQ(::symlink("in.txt", (dir.path() + "/link.txt").c_str()), 0);
    ASSERT_EQ(::link((dir.path() + "/in.txt").c_str(), (dir.path() + "/hard.txt").c_str()), 0);
    const RunResult r = dir.RunShell(row.line, CommandEnv(dir));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "vellumix: " + row.err + ", a file to print; nothing printed\n");
    EXPECT_BYTES(kInput, dir.Read("in.txt"));
  }
}

// A target name forgotten (`--pdf *.txt`) makes the first text file the
// target: a file that is not a drawing of ours is never drawn over, while an
// earlier PDF or PNG of the same name is replaced as before.
TEST(GuardsE2e, DrawingsReplaceOnlyDrawings) {
  const struct {
    const char* line;
    int exitCode;
    std::string err;  // empty: drawn
  } rows[] = {
      {"\"$VELLUMIX\" -q --pdf a.txt b.txt", 1,
       "vellumix: a.txt: exists and is not a PDF file; not overwritten (remove it first); "
       "nothing printed\n"},
      {"\"$VELLUMIX\" -q --png a.txt b.txt", 1,
       "vellumix: a.txt: exists and is not a PNG file; not overwritten (remove it first); "
       "nothing printed\n"},
      {"\"$VELLUMIX\" -q --pdf old.pdf b.txt && \"$VELLUMIX\" -q --pdf old.pdf b.txt", 0, ""},
      {"\"$VELLUMIX\" -q --png p.png b.txt && \"$VELLUMIX\" -q --png p.png b.txt", 0, ""},
      {": >empty.pdf && \"$VELLUMIX\" -q --pdf empty.pdf b.txt", 0, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    E2eDir dir;
    WriteFiles(dir, {{"a.txt", kInput}, {"b.txt", "other\r\n"}});
    const RunResult r = dir.RunShell(row.line, CommandEnv(dir));
    EXPECT_EQ(r.exitCode, row.exitCode);
    EXPECT_EQ(r.err, row.err);
    EXPECT_BYTES(kInput, dir.Read("a.txt"));
  }
}

// A file named to drive the printer (a PJL job, a reset, the terminal's
// title, a forged line, bytes of no encoding, a C1 control): its header
// shows each control as "?", in both programs, and the stream holds no ESC
// but the setup's and the reset's.
TEST(GuardsE2e, NamesAndHeaderTextsSendThePrinterNoControl) {
  const struct {
    std::string name, header;
  } rows[] = {
      {"\x1b%-12345X@PJL SET COPIES=99\r\n\x1b"
       "E\x1b&l1O.txt",
       "?%-12345X@PJL SET COPIES=99???E?&l1O.txt"},
      {"\x1b]0;TITLE\a.txt", "?]0;TITLE?.txt"},
      {"fake.txt: 9 pages\nx.txt", "fake.txt: 9 pages?x.txt"},
      {"\xff\x1b\x7f.txt", "\xff??.txt"},
      {"\xc3\xa9\xc2\x9b"
       "2J.txt",
       "\x82?2J.txt"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(ShowBytes(row.name));
    E2eDir dir;
    WriteFiles(dir, {{row.name, "hello\r\n"}});
    const RunResult dos = RunIn(dir, {"*.txt", "/Oout.prn"});
    EXPECT_EQ(dos.exitCode, 0);
    EXPECT_BYTES(DosPage(row.header), dir.Read("out.prn"));
    const RunResult command =
        dir.RunCommand({"-q", "-o", "command.prn", row.name}, "", CommandEnv(dir));
    EXPECT_EQ(command.exitCode, 0) << command.err;
    ExpectCommandPage(row.header, dir.Read("command.prn"));
  }

  // A header text of the user's own, with the printer's reset in it.
  E2eDir dir;
  WriteFiles(dir, {{"a.txt", "hello\r\n"}});
  ASSERT_EQ(RunIn(dir, {"a.txt", "/Oout.prn",
                        "/HYYU\x1b"
                        "E\x1b&l1OTitle"})
                .exitCode,
            0);
  EXPECT_BYTES(DosPage("?E?&l1OTitle", true), dir.Read("out.prn"));
  const RunResult command = dir.RunCommand({"-o", "command.prn", "-h",
                                            "\x1b"
                                            "E\x1b&l1OTitle",
                                            "a.txt"},
                                           "", CommandEnv(dir));
  ASSERT_EQ(command.exitCode, 0) << command.err;
  ExpectCommandPage("?E?&l1OTitle", dir.Read("command.prn"));
}

// The same names in the command's messages, as files to print, as missing
// ones and in an output's path: quoted so that the terminal shows them and
// takes no command.
TEST(GuardsE2e, NamesInMessagesDriveNoTerminal) {
  const struct {
    std::string name, shown, missing;  // missing: "no/" + name as said
  } rows[] = {
      {"\x1b]0;TITLE\a.txt", "''$'\\033'']0;TITLE'$'\\a''.txt'",
       "'no/'$'\\033'']0;TITLE'$'\\a''.txt'"},
      {"fake.txt: 9 pages\nx.txt", "'fake.txt: 9 pages'$'\\n''x.txt'",
       "'no/fake.txt: 9 pages'$'\\n''x.txt'"},
      {"\xff.txt", "''$'\\377''.txt'", "'no/'$'\\377''.txt'"},
      {"\xc2\x9b"
       "2J.txt",
       "''$'\\302\\233''2J.txt'", "'no/'$'\\302\\233''2J.txt'"},
      {"caf\xc3\xa9 menu.txt", "caf\xc3\xa9 menu.txt", "no/caf\xc3\xa9 menu.txt"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.shown);
    E2eDir dir;
    WriteFiles(dir, {{row.name, "hello\r\n"}, {"a.txt", "a\r\n"}});
    const RunResult printed =
        dir.RunCommand({"-o", "out.prn", row.name, "no/" + row.name, "a.txt"}, "", CommandEnv(dir));
    EXPECT_EQ(printed.exitCode, 1);
    EXPECT_EQ(printed.err, "vellumix: " + row.shown + ": 1 page, 1 line\n" +
                               "vellumix: " + row.missing + ": No such file or directory\n" +
                               "vellumix: a.txt: 1 page, 1 line\n" +
                               "vellumix: total: 2 files, 2 pages, 2 lines\n");
    const RunResult output = dir.RunCommand({"-o", "no/" + row.name, "a.txt"}, "", CommandEnv(dir));
    EXPECT_EQ(output.exitCode, 1);
    EXPECT_EQ(output.err, "vellumix: " + row.missing + ": No such file or directory\n");
    const RunResult same = dir.RunCommand({"--pdf", row.name, row.name}, "", CommandEnv(dir));
    EXPECT_EQ(same.err, "vellumix: " + row.shown + ": the output is " + row.shown +
                            ", a file to print; nothing printed\n");
  }
}

// A name the shell gives as an option, or a value with a control in it:
// the option's message quotes it the same way.
TEST(GuardsE2e, OptionMessagesDriveNoTerminal) {
  const struct {
    std::vector<std::string> args;
    std::string err;  // the first line
  } rows[] = {
      {{"--\x1b]0;x"}, "vellumix: unrecognized option '--'$'\\033'']0;x'\n"},
      {{"--lines", "5\a"}, "vellumix: --lines: '5'$'\\a' is not a number\n"},
      {{"--bogus"}, "vellumix: unrecognized option '--bogus'\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.err);
    E2eDir dir;
    const RunResult r = dir.RunCommand(row.args, "", CommandEnv(dir));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), row.err);
  }
}

// A reader that has gone takes nothing more: the run ends at once, says
// nothing, and ends as a program ended by SIGPIPE does (141 in the shell),
// as pr does; a file that cannot be written still says so.
TEST(GuardsE2e, APipeWhoseReaderHasGoneEndsTheRunSilently) {
  E2eDir dir;
  WriteFiles(dir, {{"big.txt", AsFile(Numbered("a line of the big file ", 1, 100000))}});
  const RunResult r = dir.RunShell(
      "{ \"$VELLUMIX\" -o - big.txt 2>err.txt; echo $? >rc.txt; } | head -c 100 >/dev/null",
      CommandEnv(dir));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(dir.Read("rc.txt"), "141\n");
  EXPECT_EQ(dir.Read("err.txt"), "");

  const RunResult full = dir.RunShell("\"$VELLUMIX\" -o - big.txt >/dev/full", CommandEnv(dir));
  EXPECT_EQ(full.exitCode, 1);
  EXPECT_EQ(full.err, "vellumix: standard output: cannot be written; stopped\n");
}

}  // namespace
