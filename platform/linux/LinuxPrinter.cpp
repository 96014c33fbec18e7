// Printer ports (the Linux printer devices, status through LPGETSTATUS
// turned into the BIOS bits), the standard printer and the spooler (both
// on the print system's default destination).
#include <fcntl.h>
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/linux/CupsPrint.h"
#include "platform/linux/LinuxPlatform.h"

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

void LinuxPlatform::SetPortDevice(std::uint8_t port, std::string path) {
  if (port > 2) return;
  if (portFds_[port] >= 0) ::close(portFds_[port]);
  portFds_[port] = -1;
  portDevices_[port] = std::move(path);
}

int LinuxPlatform::PortFd(std::uint8_t port) {
  if (port > 2) return -1;
  if (portFds_[port] < 0)
    portFds_[port] =
        ::open(portDevices_[port].c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  return portFds_[port];
}

std::uint8_t LinuxPlatform::PrinterStatus(std::uint8_t port) {
  int fd = PortFd(port);
  if (fd < 0) return kUnreachable;
  int lp = 0;
  if (::ioctl(fd, LPGETSTATUS, &lp) == 0) return BiosStatus(lp);
  // A device without a status line (a FIFO, some USB printers) counts as ready.
  if (errno == ENOTTY || errno == EINVAL) return kReady;
  return kUnreachable;
}

std::uint8_t LinuxPlatform::PrinterWrite(std::uint8_t port, const char* data, std::size_t n,
                                         std::size_t& taken) {
  taken = 0;
  TimeMayHavePassed();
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
    ::close(fd);
    portFds_[port] = -1;
    return kUnreachable;
  }
  return kReady;
}

CupsPrint& LinuxPlatform::PrintSystem() {
  if (!printSystem_) printSystem_ = std::make_shared<CupsPrint>();
  return *printSystem_;
}

// A write the print system did not take is a failed write, so the user is
// asked whether to try again.
int LinuxPlatform::PrnWrite(const char* data, std::size_t n, std::size_t& written) {
  written = 0;
  if (!PrintSystem().Write(data, n)) return dos::kWriteFault;
  written = n;
  return 0;
}

void LinuxPlatform::PrnFinish() {
  if (!printSystem_) return;
  bool open = printSystem_->JobOpen();
  // Nothing is left to ask the user at this point; say it rather than lose it silently.
  if (!printSystem_->Finish() && open)
    std::fprintf(stderr, "Vellumix: the print system did not accept the PRN job: %s\n",
                 CupsPrint::LastError().c_str());
}

bool LinuxPlatform::SpoolerInstalled() {
  return PrintSystem().HasDefaultDestination();
}

std::uint8_t LinuxPlatform::SpoolerSubmit(std::string_view path) {
  HostName hn;
  int err = ResolveName(path, false, hn);
  if (err != 0) return static_cast<std::uint8_t>(err);
  if (hn.kind != NameKind::kFile) return dos::kAccessDenied;
  return PrintSystem().SubmitFile(hn.path);
}
