// The /S dialog in-process on a fixture program file: the whole screen of a
// full pass and the block it writes, and the failures that must leave the
// program file as it was.
#include <gtest/gtest.h>

#include <string>

#include "clone/Customization.h"
#include "clone_TestSupport.h"
#include "support/RunExit.h"
#include "tests/support/SimRun.h"

namespace {

using namespace clone_test;

constexpr std::size_t kBlockAt = 6000;

// Files that cannot put the rewritten file in place when it is closed: the
// changes are dropped and the close fails.
class CommitRefused : public SimDosFiles {
 public:
  int CloseFile(dos::Handle handle) override {
    if (handle == dos::kPrinterHandle) return SimDosFiles::CloseFile(handle);
    DiscardFile(handle);
    return dos::kWriteFault;
  }
};

// A simulated run in a directory holding a program file whose clone area is
// the one the program holds now.
class DialogRun {
 public:
  DialogRun() {
    program = Filler(10000);
    program.replace(kBlockAt, 255, reinterpret_cast<const char*>(run.stored.bytes), 255);
    Store();
  }

  void Store() {
    run.WriteFile("Vellumix.exe", program);
    SetHostStamp(path, kOldStamp);
  }

  int Dialog(const std::string& answers) {
    run.sim.console.in = answers;
    try {
      RunCustomization({run.console, *files, run.sim.clock, run.sim.heap}, run.stored);
    } catch (const RunExit& e) {
      return e.code;
    }
    ADD_FAILURE() << "the dialog returned";
    return -1;
  }

  std::string Block() { return run.ReadFile("Vellumix.exe").substr(kBlockAt, 255); }

  void ExpectProgramUnchanged() {
    EXPECT_EQ(program, run.ReadFile("Vellumix.exe"));
    EXPECT_EQ(dos::PackStamp(kOldStamp), HostStamp(path));
    EXPECT_EQ(std::set<std::string>{"Vellumix.exe"}, Entries(run.dir));
  }

  SimRun run;
  SimDosFiles* files = &run.sim.files;  // the files the dialog works on
  std::string program;
  std::string path = run.dir + "/Vellumix.exe";
};

TEST(Customization, FullPassShowsEveryLineAndWritesTheWholeBlock) {
  DialogRun d;
  EXPECT_EQ(0, d.Dialog("/Oout.prn /L50\nY\\027E\\0271\n\\027E\nY"));
  EXPECT_EQ(
      "Current Customization Options are:\r\n"
      " Start Parms: \"/NP\"\r\n"
      "Use Custom Init/Reset Strings: N\r\n"
      " Init String: \" \"\r\n"
      "Reset String: \" \"\r\n"
      " \r\n"
      " *** Enter New Strings, terminate with Return Key\r\n"
      " Start Parms :  \r\n"
      "Use Custom Init/Reset String? [Y/N] : Y \r\n"
      " Init String : Reset String :  \r\n"
      " \r\n"
      "Install Parameters? [Y/N]: Y \r\n",
      d.run.sim.console.out);

  // The marker stays; each field gets its length and characters; bytes past
  // a field's new end keep what they held.
  const CloneArea delivered = ProgramCloneArea();
  std::string expected(reinterpret_cast<const char*>(delivered.bytes), 255);
  expected.replace(kCustomInitOffset, 11, "\x0A\\027E\\0271");
  expected.replace(kCustomResetOffset, 6, "\x05\\027E");
  expected.replace(kStartParamsOffset, 16, "\x0F/Oout.prn /L50;");
  expected[kUseCustomStringsOffset] = 'Y';
  EXPECT_EQ(expected, d.Block());
  // Today's date (the simulated 2026-12-22), the old time of day.
  EXPECT_EQ((dos::PackStamp({2026, 12, 22, 0, 0, 0}) & 0xFFFF0000u) |
                (dos::PackStamp(kOldStamp) & 0xFFFFu),
            HostStamp(d.path));
  EXPECT_EQ(std::set<std::string>{"Vellumix.exe"}, Entries(d.run.dir));
}

TEST(Customization, FailuresLeaveTheProgramFileAsItWas) {
  const std::string updating =
      "Trouble Updating Clone Area of Vellumix.exe.\r\n"
      "The exe file has possibly been corrupted\r\n"
      "Customization Terminated\r\n";
  const std::string finding =
      "Trouble finding Clone Area of Vellumix.exe.\r\n"
      "The exe file has possibly been corrupted by another program\r\n"
      "Customization Terminated\r\n";
  struct Case {
    const char* what;
    std::vector<long> writeScript;
    long allocations;
    bool damageMarker;
    int exitCode;
    const std::string& lines;
    bool refuseCommit = false;
  } cases[] = {
      {"write refused", {-1}, -1, false, 0, updating},
      {"block written in part", {100}, -1, false, 0, updating},
      {"no memory for the search buffer", {}, 0, false, 9, finding},
      {"marker damaged", {}, -1, true, 9, finding},
      // Only the close puts the new file in place: its failure is no success.
      {"new file not put in place", {}, -1, false, 0, updating, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DialogRun d;
    CommitRefused refusing;
    if (c.refuseCommit) d.files = &refusing;
    if (c.damageMarker) {
      d.program[kBlockAt + 5] = 'x';
      d.Store();
    }
    d.files->writeScript.assign(c.writeScript.begin(), c.writeScript.end());
    d.run.sim.heap.allocationsLeft = c.allocations;
    EXPECT_EQ(c.exitCode, d.Dialog("/X\nNY"));
    const std::string& out = d.run.sim.console.out;
    ASSERT_GE(out.size(), c.lines.size());
    EXPECT_EQ(c.lines, out.substr(out.size() - c.lines.size()));
    d.ExpectProgramUnchanged();
  }
}

}  // namespace
