// Whole runs with faults injected on the simulated platform: the outcome is
// the one the program promises, and nothing it was asked to print is lost
// or printed twice.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/SimRun.h"

namespace {

std::string Lines(int count) {
  std::string s;
  for (int i = 1; i <= count; ++i) s += "Line number " + std::to_string(i) + "\r\n";
  return s;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The input with one fixed stamp, so that the headers of two runs compared
// byte for byte do not differ when the clock passes a two-second step of
// the file time between them.
void WriteInput(SimRun& run, const std::string& input) {
  run.WriteFile("a.txt", input);
  const timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (run.dir + "/a.txt").c_str(), times, 0), 0);
}

// The bytes a fault-free run prints, for comparison.
std::string CleanPortBytes(const std::string& input, const std::vector<std::string>& args) {
  SimRun run;
  run.sim.ports.SetPortDevice(0, "/dev/null");
  WriteInput(run, input);
  EXPECT_EQ(run.Run(args), 0);
  return run.sim.ports.bytes[0];
}

std::string CleanFileBytes(const std::string& input, const std::vector<std::string>& args) {
  SimRun run;
  WriteInput(run, input);
  EXPECT_EQ(run.Run(args), 0);
  return run.ReadFile("out.prn");
}

TEST(Faults, ShortWritesOnAnOutputFileLoseAndRepeatNothing) {
  const std::string input = Lines(200);
  const std::string clean = CleanFileBytes(input, {"a.txt", "/Oout.prn"});
  SimRun run;
  WriteInput(run, input);
  // A short write, then a failed one, then a run of short ones: each retry
  // sends only what is still missing.
  run.sim.files.writeScript = {10, -1, 3, 0, 1, 7};
  run.sim.console.in = "yy";
  EXPECT_EQ(run.Run({"a.txt", "/Oout.prn"}), 0);
  EXPECT_EQ(run.ReadFile("out.prn"), clean);
}

TEST(Faults, AFullDiskThatStaysFullEndsWithPrinterProblems) {
  SimRun run;
  run.WriteFile("a.txt", Lines(5));
  run.sim.files.writeScript.assign(100, -1);
  run.sim.console.in = "n";
  EXPECT_EQ(run.Run({"a.txt", "/Oout.prn"}), 9);
  EXPECT_NE(run.sim.console.out.find("Printer not Ready, Try Again?n"), std::string::npos);
  EXPECT_TRUE(EndsWith(run.sim.console.out, "Printer Problems - Program Aborted\r\n"))
      << run.sim.console.out;
}

TEST(Faults, AReadErrorInTheMiddleOfAFileIsARuntimeError) {
  SimRun run;
  run.WriteFile("a.txt", Lines(20000));  // more than one read buffer
  run.sim.files.readFaultAfterBytes = 70000;
  EXPECT_EQ(run.Run({"a.txt", "/Oout.prn"}), 30);
  EXPECT_TRUE(EndsWith(run.sim.console.out, "Runtime error 30\r\n")) << run.sim.console.out;
  EXPECT_EQ(run.sim.console.out.find("complete."), std::string::npos);
}

TEST(Faults, APrinterThatGoesAwayAndComesBackGetsEveryByteOnce) {
  const std::string input = Lines(150);
  const std::string clean = CleanPortBytes(input, {"a.txt"});
  SimRun run;
  run.sim.ports.SetPortDevice(0, "/dev/null");
  WriteInput(run, input);
  // Out of paper for a while in the middle of the run: each two refused
  // tries bring the question, answered Yes twice, then the printer is back.
  std::deque<std::uint8_t> script(3000, 0x90);
  for (int i = 0; i < 4; ++i) script.push_back(0x29);
  run.sim.ports.printScript[0] = script;
  run.sim.console.in = "yy";
  EXPECT_EQ(run.Run({"a.txt"}), 0);
  EXPECT_EQ(run.sim.ports.bytes[0], clean);
  const std::string& out = run.sim.console.out;
  const std::size_t first = out.find("Printer Not Ready. Try Again?y");
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_NE(out.find("Printer Not Ready. Try Again?y", first + 1), std::string::npos) << out;
}

TEST(Faults, NoMemoryForTheColumnPageEndsBeforeAnythingIsPrinted) {
  SimRun run;
  run.WriteFile("a.txt", Lines(10));
  run.sim.heap.allocationsLeft = 7;
  EXPECT_EQ(run.Run({"a.txt", "/C2", "/Oout.prn"}), 9);
  EXPECT_TRUE(EndsWith(run.sim.console.out,
                       "**** Not Enough memory to Process Multi Column Print\r\n"
                       "**** Vellumix Terminated\r\n"))
      << run.sim.console.out;
  EXPECT_EQ(run.ReadFile("out.prn"), "");
}

TEST(Faults, AFileCutShortWhilePrintedPrintsWhatIsLeftAndCountsIt) {
  SimRun run;
  const std::string input = Lines(30000);  // about 500 KB
  run.WriteFile("a.txt", input);
  const std::string path = run.dir + "/a.txt";
  run.sim.keyboard.onPoll = [&](unsigned polls) {
    if (polls == 100) {
      ASSERT_EQ(::truncate(path.c_str(), 200000), 0);
    }
  };
  EXPECT_EQ(run.Run({"a.txt", "/Oout.prn"}), 0);
  // What had been read stays; the rest of the file is gone, the last line
  // read is the cut one.
  const std::string out = run.ReadFile("out.prn");
  const std::string kept = input.substr(0, 200000);
  const std::size_t lastEnd = kept.rfind("\r\n");
  const std::string lastWhole = kept.substr(kept.rfind("\r\n", lastEnd - 1) + 2,
                                            lastEnd - kept.rfind("\r\n", lastEnd - 1) - 2);
  EXPECT_NE(out.find(lastWhole + "\r\n"), std::string::npos) << lastWhole;
  EXPECT_EQ(out.find("Line number 30000"), std::string::npos);
  EXPECT_NE(run.sim.console.out.find("complete."), std::string::npos);
}

TEST(Faults, AFileDeletedWhilePrintedIsPrintedWhole) {
  SimRun run;
  const std::string input = Lines(30000);
  run.WriteFile("a.txt", input);
  const std::string path = run.dir + "/a.txt";
  run.sim.keyboard.onPoll = [&](unsigned polls) {
    if (polls == 100) {
      ASSERT_EQ(::unlink(path.c_str()), 0);
    }
  };
  EXPECT_EQ(run.Run({"a.txt", "/Oout.prn"}), 0);
  EXPECT_NE(run.sim.console.out.find("30000 Lines Printed."), std::string::npos)
      << run.sim.console.out.substr(run.sim.console.out.size() - 200);
}

// Files are looked for once, when the search begins: one deleted before its
// turn is passed over as the search would not have found it, the rest are
// printed, and the run ends as usual.
TEST(Faults, AFileDeletedAfterTheSearchIsPassedOver) {
  SimRun run;
  run.WriteFile("a.txt", Lines(3000));
  for (const char* name : {"b.txt", "c.txt", "d.txt"}) run.WriteFile(name, Lines(2));
  run.sim.keyboard.onPoll = [&](unsigned polls) {
    if (polls == 10) {
      // After the search may have read c.txt ahead, and well before its answer.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ASSERT_EQ(::unlink((run.dir + "/c.txt").c_str()), 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  };
  EXPECT_EQ(run.Run({"*.txt", "/Oout.prn"}), 0);
  const std::string& out = run.sim.console.out;
  EXPECT_NE(out.find("File b.txt complete."), std::string::npos) << out;
  EXPECT_NE(out.find("File d.txt complete."), std::string::npos) << out;
  EXPECT_EQ(out.find("c.txt"), std::string::npos) << out;
  EXPECT_TRUE(EndsWith(out, "Print Total: 3 Files, 54 Pages, 3004 Lines Printed.\r\n")) << out;
}

// A file rewritten while an earlier one prints (after the search may have
// read it ahead) prints as it is at its turn.
TEST(Faults, AFileRewrittenAfterTheSearchPrintsAsItIsAtItsTurn) {
  SimRun run;
  run.WriteFile("a.txt", Lines(3000));
  run.WriteFile("b.txt", "old b\r\n");
  run.WriteFile("c.txt", "old c\r\n");
  run.sim.keyboard.onPoll = [&](unsigned polls) {
    if (polls == 10) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      run.WriteFile("c.txt", "new c, longer than before\r\n");  // the same file, rewritten
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  };
  EXPECT_EQ(run.Run({"*.txt", "/Oout.prn"}), 0);
  const std::string out = run.ReadFile("out.prn");
  EXPECT_NE(out.find("old b"), std::string::npos);
  EXPECT_NE(out.find("new c, longer than before"), std::string::npos);
  EXPECT_EQ(out.find("old c"), std::string::npos);
}

}  // namespace
