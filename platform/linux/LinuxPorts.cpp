// Printer ports: the Linux printer devices, their status through
// LPGETSTATUS turned into the BIOS bits.
#include "platform/linux/LinuxPorts.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Platform.h"

namespace {

constexpr std::uint8_t kReady = dos::kPrnSelected | dos::kPrnNotBusy;
constexpr std::uint8_t kUnreachable = dos::kPrnTimeout | dos::kPrnIoError;

// The parallel port's status register as the BIOS reports it.
std::uint8_t BiosStatus(int lp) {
  std::uint8_t s = 0;
  if ((lp & LP_PERRORP) == 0) s |= dos::kPrnIoError;  // the error line is active low
  if (lp & LP_PSELECD) s |= dos::kPrnSelected;
  if (lp & LP_POUTPA) s |= dos::kPrnOutOfPaper;
  if (lp & LP_PACK) s |= dos::kPrnAcknowledge;
  if (lp & LP_PBUSY) s |= dos::kPrnNotBusy;
  return s;
}

}  // namespace

void LinuxPorts::Close(std::uint8_t port) {
  if (port > 2) return;
  if (portFds_[port] >= 0) ::close(portFds_[port]);
  portFds_[port] = -1;
}

void LinuxPorts::CloseAll() {
  for (std::uint8_t port = 0; port < 3; ++port) Close(port);
}

int LinuxPorts::PortFd(std::uint8_t port) {
  if (port > 2) return -1;
  if (portFds_[port] < 0)
    portFds_[port] =
        ::open(names_.PortDevice(port).c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  return portFds_[port];
}

std::uint8_t LinuxPorts::PrinterStatus(std::uint8_t port) {
  int fd = PortFd(port);
  if (fd < 0) return kUnreachable;
  int lp = 0;
  if (::ioctl(fd, LPGETSTATUS, &lp) == 0) return BiosStatus(lp);
  // A device without a status line (a FIFO, some USB printers) counts as ready.
  if (errno == ENOTTY || errno == EINVAL) return kReady;
  return kUnreachable;
}

std::uint8_t LinuxPorts::PrinterWrite(std::uint8_t port, const char* data, std::size_t n,
                                      std::size_t& taken) {
  taken = 0;
  int fd = PortFd(port);
  if (fd < 0) return kUnreachable;
  while (taken < n) {
    ssize_t w = ::write(fd, data + taken, n - taken);
    if (w > 0) {
      taken += static_cast<std::size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno == EAGAIN) {
      // The printer did not take the next character in time.
      std::uint8_t s = PrinterStatus(port);
      return (s & 0x29) != 0 ? s : static_cast<std::uint8_t>(s | dos::kPrnTimeout);
    }
    // Gone (unplugged, reader closed): open it afresh at the next try.
    Close(port);
    return kUnreachable;
  }
  return kReady;
}
