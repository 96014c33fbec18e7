// The platform services of the vellumix command on Linux: standard error,
// exact host paths, the device of a printer port and the destination of
// PRN, each handed to the member that carries it.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/linux/HostPaths.h"
#include "platform/linux/LinuxPlatform.h"

void LinuxPlatform::ErrorWrite(const char* data, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(STDERR_FILENO, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    data += w;
    n -= static_cast<std::size_t>(w);
  }
}

bool LinuxPlatform::KeyboardIsTerminal() {
  const LinuxTerminal& terminal = keyboard_.Terminal();
  return terminal.fd() >= 0 && terminal.Foreground();
}

HostPathInfo LinuxPlatform::DescribeHostPath(std::string_view path) {
  return ::DescribeHostPath(path);
}

int LinuxPlatform::OpenHostFile(std::string_view path, dos::Handle& handle) {
  return ::OpenHostFile(files_, path, handle);
}

int LinuxPlatform::CreateHostFile(std::string_view path, dos::Handle& handle) {
  return ::CreateHostFile(files_, path, handle);
}

int LinuxPlatform::OpenStandardInput(dos::Handle& handle) {
  return OpenStandardStream(files_, STDIN_FILENO, handle);
}

int LinuxPlatform::OpenStandardOutput(dos::Handle& handle) {
  // Whatever the console holds goes out first, in its order.
  console_.Flush();
  return OpenStandardStream(files_, STDOUT_FILENO, handle);
}

int LinuxPlatform::SetPortDevice(std::uint8_t port, std::string_view path) {
  if (port > 2) return ENODEV;
  ports_.Close(port);
  names_.SetPortDevice(port, std::string(path));
  return TryPortDevice(path);
}

bool LinuxPlatform::PortDeviceMissing(std::uint8_t port, std::string& device) {
  if (port > 2) return false;
  device = names_.PortDevice(port);
  struct stat st;
  return ::stat(device.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

DestinationLookup LinuxPlatform::SelectPrintDestination(std::string_view name,
                                                        std::string_view title,
                                                        std::string_view program,
                                                        std::uint32_t copies) {
  return printQueue_.Select(std::string(name), std::string(title), std::string(program), copies);
}

bool LinuxPlatform::FinishPrintJob() {
  return printQueue_.Finish();
}
