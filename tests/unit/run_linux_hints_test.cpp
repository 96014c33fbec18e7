// The printer port hint of Vellumix.exe: a port whose device does not exist
// is named on standard error before the first try waits, and the console
// is what it would be without the hint.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/SimRun.h"

namespace {

struct PortRun {
  int exitCode;
  std::string console;
  std::string error;
  std::size_t delaysBeforeError;
};

// A run whose port never gets ready; the question is answered no.
PortRun RunOnDeadPort(const std::vector<std::string>& args, bool deviceMissing) {
  SimRun run;
  run.WriteFile("notes.txt", "n\r\n");
  run.sim.ports.readyStatus = 0x09;  // time-out and I/O error, as a missing device reports
  run.sim.ports.deviceMissing = {deviceMissing, deviceMissing, deviceMissing};
  run.sim.console.in = "N";
  const int code = run.Run(args);
  return {code, run.sim.console.out, run.sim.console.errorOut, run.sim.console.delaysBeforeError};
}

TEST(LinuxHints, AMissingPortDeviceIsNamedBeforeTheTries) {
  struct Row {
    std::vector<std::string> args;
    std::string hint;
  };
  const Row rows[] = {
      {{"notes.txt"},
       "Vellumix: LPT1 is /dev/lp0, which does not exist; to print on the default print queue: "
       "vellumix notes.txt, or into a PDF: vellumix --pdf notes.pdf notes.txt\n"},
      {{"C:notes.txt", "/P3"},
       "Vellumix: LPT3 is /dev/lp2, which does not exist; to print on the default print queue: "
       "vellumix notes.txt, or into a PDF: vellumix --pdf notes.pdf notes.txt\n"},
      {{"/X", "/P2"},
       "Vellumix: LPT2 is /dev/lp1, which does not exist; to print on the default print queue: "
       "vellumix --test-page, or into a PDF: vellumix --pdf pages.pdf --test-page\n"},
      {{"*.TXT"},
       "Vellumix: LPT1 is /dev/lp0, which does not exist; to print on the default print queue: "
       "vellumix *.TXT, or into a PDF: vellumix --pdf pages.pdf *.TXT\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args.front());
    const PortRun missing = RunOnDeadPort(row.args, true);
    const PortRun present = RunOnDeadPort(row.args, false);
    EXPECT_EQ(missing.error, row.hint);
    EXPECT_EQ(missing.delaysBeforeError, 0u) << "the hint came after a try";
    EXPECT_EQ(present.error, "");
    EXPECT_EQ(missing.console, present.console);
    EXPECT_EQ(missing.exitCode, 9);
    EXPECT_EQ(present.exitCode, 9);
    EXPECT_NE(missing.console.find("Printer Not Ready. Try Again? : N"), std::string::npos);
  }
  // Output through a handle uses no port: no hint.
  const PortRun handle = RunOnDeadPort({"notes.txt", "/Oout.prn"}, true);
  EXPECT_EQ(handle.exitCode, 0);
  EXPECT_EQ(handle.error, "");
}

}  // namespace
