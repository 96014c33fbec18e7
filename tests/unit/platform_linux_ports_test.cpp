// Whole runs, in-process, on the real printer ports of Linux: a FIFO
// standing in for the device of LPT2, and a device that is not there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/linux/LinuxPorts.h"
#include "tests/support/SimRun.h"

namespace {

// The host's own ports, over the names of the simulated files.
class RealPorts : public SimPorts {
 public:
  using SimPorts::SimPorts;
  // Status and writes go to the Linux ports; whatever else is asked of this object keeps the
  // behaviour of SimPorts.
  std::uint8_t PrinterStatus(std::uint8_t port) override { return ports_.PrinterStatus(port); }
  std::uint8_t PrinterWrite(std::uint8_t port, const char* data, std::size_t n,
                            std::size_t& taken) override {
    return ports_.PrinterWrite(port, data, n, taken);
  }

 private:
  // The base class is constructed before this member, so names() can already be called here.
  LinuxPorts ports_{names()};
};

// Collects bytes until end of file or a read error, retrying only after an interrupting signal. On
// a non-blocking descriptor an empty FIFO that still has a writer also ends it, so call it once
// the writing is over.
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

TEST(RealPortsTest, PortDeviceWithoutStatusLineTakesWhatAFileWouldGet) {
  SimRun run;
  run.WriteFile("a.txt",
                "one\r\n\ttwo\r\n\x0C"
                "three\r\n");
  const std::string fifo = run.dir + "/lp1";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The read end is opened before the run so that the port finds a reader. Nothing is read until
  // the run is over, so its whole output has to fit in the FIFO.
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  {
    RealPorts devices{run.sim.files.names()};
    // Port 1 here is the one that /P2 selects, as ports count from zero.
    devices.SetPortDevice(1, fifo);
    run.sim.UsePorts(devices);
    EXPECT_EQ(run.Run({"a.txt", "/P2"}), 0) << run.sim.console.out;
    EXPECT_NE(run.sim.console.out.find("Options In Effect: NP, T8, P2,"), std::string::npos)
        << run.sim.console.out;
    // The simulated ports go back in before devices leaves scope, because the same run object is
    // used again for out.prn.
    run.sim.UsePorts(run.sim.ports);
  }
  const std::string viaPort = Drain(reader);
  ::close(reader);
  ASSERT_EQ(run.Run({"a.txt", "/Oout.prn"}), 0);
  EXPECT_EQ(viaPort, run.ReadFile("out.prn"));
  // The literal is split because E is a hex digit and would otherwise be taken into the \x1b
  // escape.
  EXPECT_EQ(viaPort.substr(0, 2),
            "\x1b"
            "E");
}

TEST(RealPortsTest, MissingPortDeviceIsNeverReady) {
  SimRun run;
  run.WriteFile("a.txt", "one\r\n");
  RealPorts devices{run.sim.files.names()};
  devices.SetPortDevice(0, run.dir + "/no-such-lp0");
  run.sim.UsePorts(devices);
  // Answers the retry question with no, which ends the run with code 9. Without /P the run uses
  // port 0, the one given the missing device.
  run.sim.console.in = "N";
  EXPECT_EQ(run.Run({"a.txt"}), 9);
  EXPECT_NE(run.sim.console.out.find("Printer Not Ready. Try Again? : N \r\n"
                                     "Unable to Open Printer Port - Program Aborted\r\n"),
            std::string::npos)
      << run.sim.console.out;
}

}  // namespace
