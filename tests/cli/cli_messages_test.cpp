// Every message of a vellumix run, each with the fault that causes it: the
// command run in-process on simulated services, its standard error and
// exit code compared whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "cli/CommandMessages.h"
#include "cli/CommandOptions.h"
#include "cli/CommandReport.h"
#include "cli/CommandRun.h"
#include "tests/support/SimRun.h"

namespace {

// The key code queued for the row that interrupts a print run, set beside the plain 'n' that
// answers a question in another row.
constexpr std::uint8_t kEsc = 27;
// One text line of 60 characters and CR LF, 62 bytes in all. The loop below repeats it 400 times,
// so long.txt holds 24,800 bytes and the Esc key arrives while there is still much to print.
const std::string kPage = std::string(60, 'x') + "\r\n";

// One run and what it must say. The fault text goes into the trace of a failed check, so a
// mismatch tells which row it came from.
struct Row {
  const char* fault;
  std::vector<std::string> args;
  // Runs after a.txt and long.txt are written and before the arguments are parsed, so it can add
  // files to the run's directory, set a simulated service to fail, or queue keys.
  std::function<void(SimRun&)> cause;
  // Held without the leading "vellumix: " and the last newline, which the comparison adds. A
  // report of several lines must carry the prefix of its second and later lines itself, as the
  // truncated line's row does.
  std::string err;
  // A run that prints nothing because its file is empty, or that cuts a line, still ends with 0;
  // the faults that stop a run end with 1.
  int exitCode;
};

TEST(CommandMessages, EachFaultSaysItsMessage) {
  // For rows whose arguments alone bring about the fault, such as a missing input file or an
  // output that is also an input.
  const auto none = [](SimRun&) {};
  const Row rows[] = {
      {"a file that is not there",
       {"-q", "-o", "out.prn", "missing.txt"},
       none,
       "missing.txt: No such file or directory",
       1},
      {"a directory named as a file",
       {"-q", "-o", "out.prn", "sub"},
       [](SimRun& run) { std::filesystem::create_directory(run.dir + "/sub"); },
       "sub: Is a directory",
       1},
      {"a read that fails in the middle of a file",
       {"-q", "-o", "out.prn", "a.txt"},
       [](SimRun& run) { run.sim.files.readFaultAfterBytes = 3; },
       "a.txt: read error",
       1},
      {"the output is a file to print",
       {"-q", "-o", "a.txt", "a.txt"},
       none,
       "a.txt: the output is a.txt, a file to print; nothing printed",
       1},
      {"the output file cannot be created",
       {"-q", "-o", "no-dir/out.prn", "a.txt"},
       none,
       "no-dir/out.prn: No such file or directory",
       1},
      {"the output file refuses every write, no terminal",
       {"-q", "-o", "out.prn", "a.txt"},
       [](SimRun& run) { run.sim.files.writeScript.assign(20, -1); },
       "out.prn: cannot be written, and there is no terminal to ask whether to try again; stopped",
       1},
      {"standard output refuses every write",
       {"-q", "-o", "-", "a.txt"},
       [](SimRun& run) { run.sim.files.writeScript.assign(20, -1); },
       "standard output: cannot be written; stopped",
       1},
      {"the output refuses, asked on the terminal and answered no",
       {"-q", "-o", "out.prn", "a.txt"},
       [](SimRun& run) {
         // The write fault is the same as in the row without a terminal. What differs is that a
         // terminal is there and a key is waiting, so the question is asked, and both it and the
         // answer 'n' appear in the error output.
         run.sim.files.writeScript.assign(20, -1);
         // Without this the run would take the "there is no terminal to ask" way out and the
         // queued key would not decide anything.
         run.sim.keyboard.isTerminal = true;
         run.sim.keyboard.QueueKey('n');
       },
       "out.prn: cannot be written; try again? (y/n) n\nvellumix: out.prn: stopped",
       1},
      {"the init string is refused, no terminal",
       {"-q", "-o", "out.prn", "--init=\\027E", "a.txt"},
       [](SimRun& run) { run.sim.files.writeScript.assign(20, -1); },
       "out.prn: cannot be written, and there is no terminal to ask whether to try again; stopped",
       1},
      {"the printer device is not there",
       {"-q", "--device", "lp9", "a.txt"},
       [](SimRun& run) { run.sim.ports.deviceError = ENOENT; },
       "lp9: No such file or directory",
       1},
      {"the printer stays not ready, no terminal",
       {"-q", "--device", "lp0", "a.txt"},
       [](SimRun& run) { run.sim.ports.readyStatus = 0x08; },
       "lp0: the printer is not ready, and there is no terminal to ask whether to try again; "
       "stopped",
       1},
      {"Esc while printing",
       {"-q", "-o", "out.prn", "long.txt"},
       [](SimRun& run) { run.sim.keyboard.QueueKey(kEsc); },
       "stopped",
       1},
      {"no memory for the column cells",
       {"-q", "-o", "out.prn", "-2", "a.txt"},
       [](SimRun& run) { run.sim.heap.allocationsLeft = 0; },
       "not enough memory for the column layout",
       1},
      {"the test page's file cannot be made",
       {"-q", "-o", "out.prn", "--test-page"},
       [](SimRun& run) { std::filesystem::create_directory(run.dir + "/Vellumix.tst"); },
       "the test page needs the file Vellumix.tst in this directory, which cannot be created",
       1},
      {"no such print destination",
       {"-q", "-d", "nowhere", "a.txt"},
       [](SimRun& run) { run.sim.queue.found = false; },
       "nowhere: no such print queue (from -d)",
       1},
      {"no print server",
       {"-q", "-d", "nowhere", "a.txt"},
       [](SimRun& run) { run.sim.queue.serverAnswers = false; },
       "the print server is not running",
       1},
      {"no default print destination",
       {"-q", "a.txt"},
       [](SimRun& run) { run.sim.queue.found = false; },
       "no default destination; use -d, -o or --pdf",
       1},
      {"an empty file",
       {"-o", "out.prn", "empty.txt"},
       [](SimRun& run) { run.WriteFile("empty.txt", ""); },
       "empty.txt: empty, nothing printed",
       0},
      {"a line cut at the width",
       {"-o", "out.prn", "-c", "wide.txt"},
       [](SimRun& run) { run.WriteFile("wide.txt", std::string(300, 'w') + "\n"); },
       "wide.txt: 1 page, 1 line\nvellumix: wide.txt: 1 line truncated",
       0},
      {"each file's counts and the totals",
       {"-o", "out.prn", "a.txt", "-"},
       [](SimRun& run) { run.sim.files.standardInput = "one\ntwo\n"; },
       "a.txt: 1 page, 1 line\nvellumix: standard input: 1 page, 2 lines\n"
       "vellumix: total: 2 files, 2 pages, 3 lines",
       0},
  };
  // Each row gets its own SimRun, so a fault, a queued key or a file of one row cannot reach the
  // next.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fault);
    SimRun run;
    // Nearly every row prints this file. It is a single line, which is why the count rows expect
    // "1 page, 1 line" for it.
    run.WriteFile("a.txt", "text\r\n");
    std::string pages;
    for (int i = 0; i < 400; ++i) pages += kPage;
    run.WriteFile("long.txt", pages);
    row.cause(run);
    // The empty DefaultsFile keeps the defaults of the machine that runs the test out of the
    // result.
    auto parsed = cli::ParseCommandLine(row.args, cli::DefaultsFile{});
    // A fault here is one of the run, not of the command line, so every row must parse. The
    // assertion also guards the std::get below, which throws on the other alternative.
    ASSERT_TRUE(std::holds_alternative<cli::CommandOptions>(parsed));
    // No variable names a default destination, and no lpoptions file does.
    cli::CommandEnvironment environment;
    // Answers null for every name, so a printer variable set in the tester's own environment
    // cannot supply a destination to the row that expects none.
    environment.variable = [](const char*) -> const char* { return nullptr; };
    environment.systemLpoptions = "";
    const int code = cli::RunCommand(std::get<cli::CommandOptions>(parsed), run.sim, environment);
    EXPECT_EQ(row.exitCode, code);
    // The whole error output is compared, so a message too many fails the row just as a wrong or
    // missing one does.
    EXPECT_EQ("vellumix: " + row.err + "\n", run.sim.console.errorOut);
    EXPECT_EQ("", run.sim.console.out) << "the command has no DOS console";
  }
}

// The stops that follow no question: the report says them on its own.
TEST(CommandMessages, StopsWithoutAQuestion) {
  // Here the report is driven directly with a stop reason, without parsing a command line or
  // running a print job.
  struct Case {
    StopReason reason;
    std::string err;
  } cases[] = {
      {StopReason::kPrinterProblems, "out.prn: the pages could not all be printed"},
      {StopReason::kCustomInit, "out.prn: the --init string could not be sent"},
      {StopReason::kCustomReset, "out.prn: the --reset string could not be sent"},
      {StopReason::kTestFileUnreadable, "the test page cannot be read back from Vellumix.tst"},
  };
  // The first three reasons put the destination's name in front of their text, while the
  // unreadable test file is reported without it.
  for (const Case& c : cases) {
    SimRun run;
    cli::CommandMessages messages(run.sim.console, false, false);
    cli::CommandReport report(run.sim.keyboard, run.sim.clock, messages);
    // The name given here is the "out.prn" that the expected texts begin with. The phrase "cannot
    // be written" belongs to write faults and must not show up in these messages.
    report.SetDestination("out.prn", "cannot be written", true);
    report.Stopped(c.reason);
    EXPECT_EQ("vellumix: " + c.err + "\n", run.sim.console.errorOut);
  }
}

}  // namespace
