// The print job on simulated services, each failing in turn: the report
// hears the matching typed event. Also: every file of a job is read as the
// settings say, whichever file of the run it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "format/LineInput.h"
#include "printer/JobReport.h"
#include "printer/OutputRedirect.h"
#include "printer/PrinterChannel.h"
#include "printer/SetupSequences.h"
#include "run/PrintJob.h"
#include "run/TestPage.h"
#include "support/RunExit.h"
#include "tests/support/SimRun.h"

namespace {

// What the report heard, as values.
struct Event {
  // One kind for each callback of the report, so that a test can compare what was heard as plain
  // values.
  enum Kind {
    kRunStarted,
    kFileStarted,
    kPage,
    kFileDone,
    kAsk,
    kStopped,
    kUnreadable,
    kReadFailed,
    kOutputFailed,
    kRunDone
  };
  // Not explicit and with defaults, so that a braced list such as {Event::kPage} makes an event
  // with value 0 and an empty name.
  Event(Kind k, int v = 0, std::string n = {}) : kind(k), value(v), name(std::move(n)) {}
  Kind kind;
  int value;  // the question, the reason, the error or the files counted
  std::string name;
  // Compares kind, value and name together: an expected event with the right kind but another
  // error code or file name does not match.
  bool operator==(const Event&) const = default;
};

// Stands in for the console report. Callbacks append in the order they come, and numbers and enums
// are narrowed to the int in Event, so each test must cast its expected value the same way.
class RecordingReport final : public JobReport {
 public:
  std::vector<Event> events;
  // Every question is answered no unless a test sets this, so a refused write leads to giving up
  // instead of endless retries.
  bool answer = false;

  void RunStarted(const PrintSettings&) override { events.push_back({Event::kRunStarted}); }
  void FileStarted(std::string_view name) override {
    events.push_back({Event::kFileStarted, 0, std::string(name)});
  }
  void PageStarted(std::string_view) override { events.push_back({Event::kPage}); }
  void FileDone(std::string_view name, const FileCounts& counts) override {
    // Keeps the page count only; the other counts of the file are dropped.
    events.push_back({Event::kFileDone, static_cast<int>(counts.pages), std::string(name)});
  }
  bool Ask(JobQuestion question) override {
    events.push_back({Event::kAsk, static_cast<int>(question)});
    return answer;
  }
  void Stopped(StopReason reason) override {
    events.push_back({Event::kStopped, static_cast<int>(reason)});
  }
  void FileUnreadable(std::string_view name, int error) override {
    events.push_back({Event::kUnreadable, error, std::string(name)});
  }
  bool ReadFailed(std::string_view name, int dosError) override {
    events.push_back({Event::kReadFailed, dosError, std::string(name)});
    // With this answer a read error does not end the run: the case below expects exit code 0 and
    // one file counted in RunDone.
    return true;
  }
  void OutputFailed(int dosError) override { events.push_back({Event::kOutputFailed, dosError}); }
  void RunDone(const JobTotals& totals) override {
    events.push_back({Event::kRunDone, static_cast<int>(totals.files)});
  }

  // Looks for the event anywhere in the list, so order, repeats and other events do not matter. A
  // test that cares about these compares the whole vector.
  bool Heard(const Event& event) const {
    for (const Event& e : events) {
      if (e == event) return true;
    }
    return false;
  }
};

// The named files of the working directory, one after the other.
class ListedFiles final : public FileSource {
 public:
  ListedFiles(std::vector<std::string> names, JobReport& report)
      : names_(std::move(names)), report_(report) {}
  // Hands the job one opened file per call and returns false once the list is used up. A name that
  // cannot be opened is reported and passed over within the same call, so the job never sees it.
  bool Next(InputTextFile& input, SourceFile& file) override {
    while (next_ < names_.size()) {
      // The index moves on before the open is tried; otherwise a missing file would be tried again
      // forever.
      const std::string& name = names_[next_++];
      if (const int error = OpenTextFile(input, name); error != 0) {
        report_.FileUnreadable(name, error);
        continue;
      }
      file.name = file.shown = name;
      return true;
    }
    return false;
  }

 private:
  std::vector<std::string> names_;
  // Must be the report the job itself uses, so that unreadable files land in the same list of
  // events.
  JobReport& report_;
  std::size_t next_ = 0;
};

// Adds nothing to the base class: these tests look at the report and the channel, not at this
// interface.
class NoOutput final : public JobOutput {};

struct Outcome {
  bool printed = false;
  int exitCode = 0;  // of the RunExit that ended the job early
};

// Runs one job and turns both ways it can end into an Outcome: a normal return gives code 0, a
// RunExit gives its code with printed false. Other exceptions pass through and fail the test.
Outcome RunJob(SimRun& run, PrintSettings& settings, RecordingReport& report,
               PrinterChannel& channel, FileSource& files) {
  NoOutput output;
  auto job = std::make_unique<PrintJob>(settings, report, channel,
                                        JobServices{run.sim.files, run.sim.keyboard, run.sim.heap});
  try {
    return Outcome{job->Run(files, output).printed, 0};
  } catch (const RunExit& exit) {
    return Outcome{false, exit.code};
  }
}

TEST(PrintJob, EachFailingServiceIsItsOwnEvent) {
  // 300 lines of 20 bytes, 6000 in all, so the read fault after 50 bytes falls inside the third
  // line.
  const std::string longText = [] {
    std::string s;
    for (int i = 0; i < 300; ++i) s += "a line of the file\r\n";
    return s;
  }();
  // Each case breaks one service through cause, then names the event that must be heard and the
  // exit code. Code 0 also means that RunDone must follow.
  struct Case {
    const char* fault;
    std::function<void(SimRun&, PrintSettings&, PrinterChannel&)> cause;
    std::vector<std::string> files;
    Event expected;
    int exitCode;  // 0: the job ran to its end
  } cases[] = {
      {"a file cannot be opened",
       [](SimRun&, PrintSettings&, PrinterChannel&) {},
       {"missing.txt", "a.txt"},
       {Event::kUnreadable, dos::kFileNotFound, "missing.txt"},
       0},
      {"a file fails while read",
       [](SimRun& run, PrintSettings&, PrinterChannel&) { run.sim.files.readFaultAfterBytes = 50; },
       {"long.txt"},
       {Event::kReadFailed, dos::kReadFault, "long.txt"},
       0},
      {"PRN takes nothing",
       [](SimRun& run, PrintSettings&, PrinterChannel&) {
         run.sim.files.prnWriteScript.assign(50, -1);
       },
       {"a.txt"},
       {Event::kStopped, static_cast<int>(StopReason::kPrinterProblems)},
       GaveUp::kCode},
      {"the output file takes nothing",
       [](SimRun& run, PrintSettings&, PrinterChannel& channel) {
         // The file is created while writes still work, and the channel then sends to it; from
         // there on writeScript decides, not prnWriteScript as in the case before.
         CreateOutputFile(run.sim.files, run.console, channel, "out.prn");
         run.sim.files.writeScript.assign(50, -1);
       },
       {"a.txt"},
       {Event::kAsk, static_cast<int>(JobQuestion::kOutputRefused)},
       GaveUp::kCode},
      {"the port is never ready",
       [](SimRun& run, PrintSettings& s, PrinterChannel&) {
         // The handle is on by default in these cases; turning it off sends the output to the
         // port, where the port faults can act.
         s.useDosHandle = false;
         run.sim.ports.readyStatus = dos::kPrnOutOfPaper;
       },
       {"a.txt"},
       {Event::kStopped, static_cast<int>(StopReason::kPrinterPort)},
       GaveUp::kCode},
      {"the port refuses a character",
       [](SimRun& run, PrintSettings& s, PrinterChannel&) {
         s.useDosHandle = false;
         // Here the port is not marked unready; it is the sending of a character that times out.
         // That brings a question, where the port that never gets ready brings a stop.
         for (int i = 0; i < 50; ++i) run.sim.ports.printScript[0].push_back(dos::kPrnTimeout);
       },
       {"a.txt"},
       {Event::kAsk, static_cast<int>(JobQuestion::kPortRefused)},
       GaveUp::kCode},
      {"the port's device cannot be opened",
       [](SimRun& run, PrintSettings& s, PrinterChannel&) {
         s.useDosHandle = false;
         // Replaces the /dev/null set for all cases. The parent directory does not exist, so the
         // open fails, and the DOS error itself becomes the exit code instead of GaveUp::kCode.
         run.sim.ports.SetPortDevice(0, run.dir + "/no-such-dir/lp");
       },
       {"a.txt"},
       {Event::kOutputFailed, dos::kFileNotFound},
       dos::kFileNotFound},
      {"the init string is refused",
       [](SimRun& run, PrintSettings& s, PrinterChannel&) {
         // The same refusal as for PRN above, but in custom mode it meets the user's init string,
         // which has a stop reason of its own.
         s.printerMode = PrinterMode::kCustom;
         run.sim.files.prnWriteScript.assign(50, -1);
       },
       {"a.txt"},
       {Event::kStopped, static_cast<int>(StopReason::kCustomInit)},
       GaveUp::kCode},
      {"no memory for the column cells",
       [](SimRun& run, PrintSettings& s, PrinterChannel&) {
         s.multiColumn = true;
         s.columnCount = 2;
         s.linesPerColumn = 60;
         // Too few allocations for a page of two columns of 60 lines, so the heap runs out while
         // the job sets the page up.
         run.sim.heap.allocationsLeft = 5;
       },
       {"a.txt"},
       {Event::kStopped, static_cast<int>(StopReason::kColumnMemory)},
       GaveUp::kCode},
      {"Esc on the keyboard",
       [](SimRun& run, PrintSettings&, PrinterChannel&) { run.sim.keyboard.QueueKey(27); },
       {"long.txt"},
       {Event::kStopped, static_cast<int>(StopReason::kOperator)},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    // A new platform for each case, so that scripts, keys and files of one fault cannot reach the
    // next.
    SimRun run;
    run.WriteFile("a.txt", "text\r\n");
    run.WriteFile("long.txt", longText);
    PrintSettings settings;
    settings.useDosHandle = true;
    RecordingReport report;
    PrinterChannel channel(report, {run.sim.files, run.sim.files, run.sim.ports, run.sim.clock});
    run.sim.ports.SetPortDevice(0, "/dev/null");
    // Comes after the defaults, so that a cause can override them, and before the job, which must
    // meet the fault already in place.
    c.cause(run, settings, channel);
    ListedFiles files(c.files, report);
    const Outcome outcome = RunJob(run, settings, report, channel, files);
    EXPECT_TRUE(report.Heard(c.expected));
    EXPECT_EQ(c.exitCode, outcome.exitCode);
    // Each case that ends with code 0 counts exactly one file: the missing one is not counted,
    // while the one that fails or is stopped by Esc is. A job ended by RunExit must not report
    // RunDone.
    EXPECT_EQ(c.exitCode == 0, report.Heard({Event::kRunDone, 1})) << "the run's end";
    EXPECT_EQ("", run.sim.console.out) << "nothing goes to the console but through the report";
  }
}

TEST(PrintJob, TheTestPageThatCannotBeMadeIsReported) {
  SimRun run;
  // A directory already holds the test file's name, so the file cannot be created under it.
  std::filesystem::create_directory(run.dir + "/" + kTestFileName);
  PrintSettings settings;
  settings.useDosHandle = true;
  settings.testMode = true;
  RecordingReport report;
  PrinterChannel channel(report, {run.sim.files, run.sim.files, run.sim.ports, run.sim.clock});
  TestPageSource files(run.sim.files, settings, report, 0, true);
  EXPECT_EQ(GaveUp::kCode, RunJob(run, settings, report, channel, files).exitCode);
  // The whole list is compared: the stop is the only event, so the run is not even announced as
  // started.
  EXPECT_EQ((std::vector<Event>{{Event::kStopped, static_cast<int>(StopReason::kTestFileNotMade)}}),
            report.events);
}

// The job sets the reader up once: the second file of a run is read with
// the forced encoding as the first is.
TEST(PrintJob, EveryFileIsReadWithTheForcedEncoding) {
  SimRun run;
  run.WriteFile("one.txt", "caf\xC3\xA9\n");
  run.WriteFile("two.txt", "caf\xC3\xA9\n");
  // C3 A9 is one accented letter in UTF-8 but two characters in code page 437. Read by file, the
  // pair is converted and gone from the output; forced to 437, both bytes pass through unchanged.
  for (const auto encoding : {TextEncoding::kByFile, TextEncoding::kCp437}) {
    // Both rounds share one platform, so the bytes of the first round would otherwise be counted
    // in the second.
    run.sim.files.prnBytes.clear();
    PrintSettings settings;
    settings.useDosHandle = true;
    settings.textEncoding = encoding;
    RecordingReport report;
    PrinterChannel channel(report, {run.sim.files, run.sim.files, run.sim.ports, run.sim.clock});
    ListedFiles files({"one.txt", "two.txt"}, report);
    ASSERT_TRUE(RunJob(run, settings, report, channel, files).printed);
    // The channel may still hold text after the job returns; it must be flushed before the bytes
    // are looked at.
    channel.FlushPrinterChannel();
    const std::string& printed = run.sim.files.prnBytes;
    std::size_t raw = 0;
    for (std::size_t at = 0; (at = printed.find("caf\xC3\xA9", at)) != std::string::npos; ++at)
      ++raw;
    // Two means one hit per file. If the forced encoding were lost after the first file, the count
    // would be 1.
    EXPECT_EQ(encoding == TextEncoding::kCp437 ? 2u : 0u, raw) << printed;
  }
}

}  // namespace
