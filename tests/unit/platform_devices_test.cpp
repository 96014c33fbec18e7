// Whole runs, in-process, on the real printer ports and spooler of Linux: a
// FIFO standing in for the device of LPT2, and the spooler on a private
// CUPS server reached from a directory deeper than DOS's spooler takes.
#include <cups/cups.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "tests/cups-rig/CupsRig.h"
#include "tests/support/SimRun.h"

namespace {

// The simulated console, keyboard and clock, with the host's own ports and spooler.
class RealDevices : public SimPlatform {
 public:
  std::uint8_t PrinterStatus(std::uint8_t port) override {
    // The qualified call goes past SimPlatform's simulated override; an unqualified one would call
    // this method again without end.
    return LinuxPlatform::PrinterStatus(port);
  }
  std::uint8_t PrinterWrite(std::uint8_t port, const char* data, std::size_t n,
                            std::size_t& taken) override {
    return LinuxPlatform::PrinterWrite(port, data, n, taken);
  }
  bool SpoolerInstalled() override { return LinuxPlatform::SpoolerInstalled(); }
  std::uint8_t SpoolerSubmit(std::string_view path) override {
    return LinuxPlatform::SpoolerSubmit(path);
  }
};

// Collects bytes until end of file or a failed read. On a non-blocking descriptor EAGAIN ends it
// too, so the run must be over before this is called.
std::string Drain(int fd) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

TEST(RealDevicesTest, PortDeviceWithoutStatusLineTakesWhatAFileWouldGet) {
  SimRun run;
  run.WriteFile("a.txt",
                "one\r\n\ttwo\r\n\x0C"
                "three\r\n");
  const std::string fifo = run.dir + "/lp1";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The reader has to be there before the run opens the FIFO for writing. O_NONBLOCK lets this
  // open return although no writer exists yet. Nothing is read until the run is over, so its
  // output must fit in the FIFO.
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  {
    RealDevices devices;
    // Ports count from 0: port 1 is LPT2, which /P2 selects.
    devices.SetPortDevice(1, fifo);
    SetHost(&devices);
    EXPECT_EQ(run.Run({"a.txt", "/P2"}), 0) << devices.consoleOut;
    EXPECT_NE(devices.consoleOut.find("Options In Effect: NP, T8, P2,"), std::string::npos)
        << devices.consoleOut;
  }
  SetHost(&run.sim);
  const std::string viaPort = Drain(reader);
  ::close(reader);
  ASSERT_EQ(run.Run({"a.txt", "/Oout.prn"}), 0);
  EXPECT_EQ(viaPort, run.ReadFile("out.prn"));
  // Two literals, because E is a hex digit and "\x1bE" would be read as one escape.
  EXPECT_EQ(viaPort.substr(0, 2),
            "\x1b"
            "E");
}

TEST(RealDevicesTest, MissingPortDeviceIsNeverReady) {
  SimRun run;
  run.WriteFile("a.txt", "one\r\n");
  RealDevices devices;
  devices.SetPortDevice(0, run.dir + "/no-such-lp0");
  devices.consoleIn = "N";
  SetHost(&devices);
  EXPECT_EQ(run.Run({"a.txt"}), 9);
  EXPECT_NE(devices.consoleOut.find("Printer Not Ready. Try Again? : N \r\n"
                                    "Unable to Open Printer Port - Program Aborted\r\n"),
            std::string::npos)
      << devices.consoleOut;
  // devices is destroyed before run, so the host must stop pointing to it here.
  SetHost(&run.sim);
}

TEST(RealDevicesTest, SpoolerTakesTheWholePathOfADeepDirectory) {
  CupsRig rig;
  // Checked before the environment is changed, since a failed ASSERT leaves the test at once.
  ASSERT_EQ(rig.error(), "") << "a private cupsd is needed";
  ::setenv("CUPS_SERVER", rig.socket().c_str(), 1);
  ::unsetenv("PRINTER");
  ::unsetenv("LPDEST");
  cupsSetServer(nullptr);  // read CUPS_SERVER afresh
  {
    SimRun run;
    const std::string deep = "a-directory-with-a-long-name/and-another-one-below-it";
    run.WriteFile(deep + "/a.txt", "one\r\n");
    // The run gets the bare name a.txt, so the long path can reach the spooler only by way of the
    // current directory.
    ASSERT_EQ(::chdir((run.dir + "/" + deep).c_str()), 0);
    RealDevices devices;
    SetHost(&devices);
    EXPECT_EQ(run.Run({"a.txt", "/Q"}), 0);
    EXPECT_NE(devices.consoleOut.find("\r\nPrinter Job Submitted.\r\n"), std::string::npos)
        << devices.consoleOut;
    // The server is private to this test, so the run's job is number 1. Waiting for its end comes
    // before its bytes are compared.
    EXPECT_EQ(rig.WaitJob(1), "completed");
    const std::string spooled = run.ReadFile(deep + "/vellumix.swp");
    EXPECT_EQ(spooled.substr(0, 2),
              "\x1b"
              "E");
    EXPECT_EQ(rig.JobBytes(1), spooled);
    SetHost(&run.sim);
  }
  ::unsetenv("CUPS_SERVER");
  cupsSetServer(nullptr);
}

}  // namespace
