// The BIOS printer ports (int 17h) on Linux: LPT1..3 are the host devices
// that the names give them (/dev/lp0..2), and the status comes from the
// parallel-port driver turned into the BIOS bits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/linux/LinuxNames.h"

class LinuxPorts {
 public:
  explicit LinuxPorts(const LinuxNames& names) : names_(names) {}
  ~LinuxPorts() { CloseAll(); }
  LinuxPorts(const LinuxPorts&) = delete;
  LinuxPorts& operator=(const LinuxPorts&) = delete;

  std::uint8_t PrinterStatus(std::uint8_t port);
  // Prints a run of characters; taken = how many the printer accepted. When
  // taken < n, the result is the status of the character it refused.
  std::uint8_t PrinterWrite(std::uint8_t port, const char* data, std::size_t n, std::size_t& taken);
  // Lets go of the port's device: it is opened afresh at its next use.
  void Close(std::uint8_t port);
  void CloseAll();

 private:
  int PortFd(std::uint8_t port);

  const LinuxNames& names_;
  std::array<int, 3> portFds_{-1, -1, -1};
};
