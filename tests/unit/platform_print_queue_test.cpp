// The spooler on the print system, in a whole run in-process: a private
// CUPS server reached from a directory deeper than DOS's spooler takes.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/linux/PrintQueue.h"
#include "tests/cups-rig/CupsRig.h"
#include "tests/support/SimRun.h"

namespace {

// The host's own spooler, given the host paths of the simulated files.
class RealSpooler : public SimSpooler {
 public:
  explicit RealSpooler(const SimDosFiles& files) : files_(files) {}
  bool SpoolerInstalled() override { return queue_.Installed(); }
  std::uint8_t SpoolerSubmit(std::string_view path) override {
    SimDosFiles::HostName hn;
    if (int err = files_.ResolveName(path, false, hn); err != 0)
      return static_cast<std::uint8_t>(err);
    return queue_.Submit(hn.path);
  }

 private:
  const SimDosFiles& files_;
  PrintQueue queue_;
};

TEST(PrintQueueTest, SpoolerTakesTheWholePathOfADeepDirectory) {
  CupsRig rig;
  ASSERT_EQ(rig.error(), "") << "a private cupsd is needed";
  ::setenv("CUPS_SERVER", rig.socket().c_str(), 1);
  ::unsetenv("PRINTER");
  ::unsetenv("LPDEST");
  cupsSetServer(nullptr);  // read CUPS_SERVER afresh
  {
    SimRun run;
    const std::string deep = "a-directory-with-a-long-name/and-another-one-below-it";
    run.WriteFile(deep + "/a.txt", "one\r\n");
    ASSERT_EQ(::chdir((run.dir + "/" + deep).c_str()), 0);
    RealSpooler devices(run.sim.files);
    run.sim.UseSpooler(devices);
    EXPECT_EQ(run.Run({"a.txt", "/Q"}), 0);
    EXPECT_NE(run.sim.console.out.find("\r\nPrinter Job Submitted.\r\n"), std::string::npos)
        << run.sim.console.out;
    EXPECT_EQ(rig.WaitJob(1), "completed");
    const std::string spooled = run.ReadFile(deep + "/vellumix.swp");
    EXPECT_EQ(spooled.substr(0, 2),
              "\x1b"
              "E");
    EXPECT_EQ(rig.JobBytes(1), spooled);
  }
  ::unsetenv("CUPS_SERVER");
  cupsSetServer(nullptr);
}

}  // namespace
