// Test fixture support: fresh simulated services, the run at its
// start values, and a private temporary directory as the working directory
// (removed afterwards).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "printer/PrinterChannel.h"
#include "run/DosReport.h"
#include "run/OptionParser.h"
#include "run/RunSequence.h"
#include "tests/support/SimPlatform.h"

class SimRun {
 public:
  // kConfined: file services that never reach outside the working directory.
  enum Kind { kPlain, kConfined };
  explicit SimRun(Kind kind = kPlain);
  ~SimRun();
  SimRun(const SimRun&) = delete;
  SimRun& operator=(const SimRun&) = delete;

 private:
  std::unique_ptr<SimPlatform> platform_;

 public:
  SimPlatform& sim;
  // The console and report of the stages a test builds itself: the DOS
  // console text.
  Console console;
  DosReport report;
  // What the option parser and the /S dialog reach.
  OptionServices options;

 private:
  std::unique_ptr<PrinterChannel> channel_;

 public:
  // The printer channel of those stages, let go before the host is.
  PrinterChannel& channel;
  std::string dir;  // host path of the temporary working directory (no links in it)
  // Writes a file into the working directory.
  void WriteFile(const std::string& name, std::string_view bytes);
  std::string ReadFile(const std::string& name) const;
  // Runs the whole program in-process; returns the exit code. What the run
  // left behind stays in result.
  int Run(const std::vector<std::string>& parameters);
  // The stored settings of the program file that Run starts from.
  CloneArea stored = ProgramCloneArea();
  RunResult result;

 private:
  std::string oldDir_;
};
