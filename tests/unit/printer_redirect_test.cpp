// Output into a file: creating it, the message when it cannot be created,
// what reaches it through the channel, closing it; the spooler test and the
// submission of the spool file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "printer/OutputRedirect.h"
#include "printer/PrinterChannel.h"
#include "settings/PrintSettings.h"
#include "support/RunExit.h"
#include "tests/support/SimRun.h"

namespace {

// The DOS spelling of a host directory on drive C:.
std::string DosPath(const std::string& hostPath) {
  std::string dos = "C:";
  for (char c : hostPath) dos += c == '/' ? '\\' : c;
  return dos;
}

class RedirectTest : public ::testing::Test {
 protected:
  // The exit code CreateOutputFile ends the run with, or -1 when it returns.
  int CreateExitCode(const std::string& name) {
    try {
      CreateOutputFile(run.sim.files, run.console, run.channel, name);
    } catch (const RunExit& exit) {
      return exit.code;
    }
    return -1;
  }
  SimRun run;
};

TEST_F(RedirectTest, CreatedFileTakesTheOutputAndIsCompleteWhenClosed) {
  run.WriteFile("out.prn", "old contents");
  EXPECT_EQ(-1, CreateExitCode("out.prn"));
  EXPECT_EQ("", run.ReadFile("out.prn"));  // truncated at once

  run.channel.SelectHandleOutput();
  EXPECT_TRUE(run.channel.SendPrinterText("page one", 2, true));
  EXPECT_TRUE(run.channel.SendPrinterText("\r\f", 0, false));
  run.channel.CloseOutputFile();
  EXPECT_EQ("  page one\r\n\r\f", run.ReadFile("out.prn"));
  EXPECT_TRUE(run.sim.files.prnBytes.empty());
}

// A second file takes over; the first one keeps what it had.
TEST_F(RedirectTest, SecondOutputFileReplacesTheFirst) {
  CreateOutputFile(run.sim.files, run.console, run.channel, "first.prn");
  run.channel.SelectHandleOutput();
  EXPECT_TRUE(run.channel.SendPrinterText("one", 0, false));
  CreateOutputFile(run.sim.files, run.console, run.channel, "second.prn");
  EXPECT_TRUE(run.channel.SendPrinterText("two", 0, false));
  run.channel.CloseOutputFile();
  run.sim.Shutdown();  // the first file is closed with the run's other handles
  EXPECT_EQ("one", run.ReadFile("first.prn"));
  EXPECT_EQ("two", run.ReadFile("second.prn"));
}

TEST_F(RedirectTest, FileThatCannotBeCreatedEndsTheRun) {
  run.WriteFile("locked.prn", "keep");
  ::chmod((run.dir + "/locked.prn").c_str(), 0444);
  std::filesystem::create_directory(run.dir + "/folder");
  const char* names[] = {"", "no-such-dir\\out.prn", "locked.prn", "folder"};
  for (const char* name : names) {
    run.sim.console.out.clear();
    EXPECT_EQ(9, CreateExitCode(name)) << name;
    EXPECT_EQ("File: " + std::string(name) + " can not be created. Vellumix Terminated\r\n",
              run.sim.console.out);
  }
  // The output stays with the standard printer.
  run.channel.SelectHandleOutput();
  EXPECT_TRUE(run.channel.SendPrinterText("p", 0, false));
  EXPECT_EQ("p", run.sim.files.prnBytes);
  EXPECT_EQ("keep", run.ReadFile("locked.prn"));
}

// /D writes to the standard printer, which is never closed.
TEST_F(RedirectTest, StandardPrinterIsNotClosedAtTheEnd) {
  run.channel.SelectHandleOutput();
  EXPECT_TRUE(run.channel.SendPrinterText("a", 0, false));
  run.channel.CloseOutputFile();
  EXPECT_TRUE(run.channel.SendPrinterText("b", 0, false));
  EXPECT_EQ("ab", run.sim.files.prnBytes);
  EXPECT_EQ(2u, run.sim.files.prnWrites);
}

class OldDos : public SimDosFiles {
 public:
  void DosVersion(std::uint8_t& major, std::uint8_t& minor) override {
    major = 2;
    minor = 11;
  }
};

TEST_F(RedirectTest, SpoolerNeedsDosThreeAndAnInstalledSpooler) {
  EXPECT_FALSE(SpoolerInstalled(run.sim.files, run.sim.spooler));
  run.sim.spooler.installed = true;
  EXPECT_TRUE(SpoolerInstalled(run.sim.files, run.sim.spooler));
  OldDos old;
  EXPECT_FALSE(SpoolerInstalled(old, run.sim.spooler));
}

TEST_F(RedirectTest, SubmissionGetsTheFullPathAndThePrintSystemsAnswer) {
  run.sim.spooler.result = 0;
  EXPECT_EQ(0, SubmitToSpooler(run.sim.files, run.sim.spooler, "  vellumix.swp \t"));
  run.sim.spooler.result = 12;
  EXPECT_EQ(12, SubmitToSpooler(run.sim.files, run.sim.spooler, "vellumix.swp"));
  ASSERT_EQ(2u, run.sim.spooler.submitted.size());
  EXPECT_EQ(DosPath(run.dir) + "\\vellumix.swp", run.sim.spooler.submitted[0]);
  EXPECT_EQ(run.sim.spooler.submitted[0], run.sim.spooler.submitted[1]);
}

// A deep working directory is submitted whole: a cut path would name no file.
TEST_F(RedirectTest, LongPathIsSubmittedWhole) {
  const std::string deep = run.dir + "/" + std::string(40, 'd') + "/" + std::string(40, 'e');
  std::filesystem::create_directories(deep);
  ASSERT_EQ(0, ::chdir(deep.c_str()));
  SubmitToSpooler(run.sim.files, run.sim.spooler, "vellumix.swp");
  ASSERT_EQ(1u, run.sim.spooler.submitted.size());
  EXPECT_EQ(DosPath(deep) + "\\vellumix.swp", run.sim.spooler.submitted[0]);
  EXPECT_GT(run.sim.spooler.submitted[0].size(), 64u);
}

}  // namespace
