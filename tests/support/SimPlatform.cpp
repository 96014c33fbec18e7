// The simulated platform: scripted printer, keys and clock; captured bytes.
#include "tests/support/SimPlatform.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/linux/HostPaths.h"

SimPlatform::~SimPlatform() {
  files_.CloseAll();
  if (standardOutputFd_ >= 0) ::close(standardOutputFd_);
}

void SimPlatform::ConsoleWrite(const char* data, std::size_t n) {
  consoleOut.append(data, n);
}

std::uint8_t SimPlatform::ConsoleReadKeyEcho() {
  if (inPos_ >= consoleIn.size()) return 0x0D;  // end of input: not a yes
  char c = consoleIn[inPos_++];
  consoleOut += c;
  return static_cast<std::uint8_t>(c);
}

bool SimPlatform::ConsoleReadLine(std::string& line, int& ioError) {
  ioError = 0;
  line.clear();
  if (inPos_ >= consoleIn.size()) return false;
  std::size_t end = consoleIn.find('\n', inPos_);
  if (end == std::string::npos) end = consoleIn.size();
  line = consoleIn.substr(inPos_, end - inPos_);
  inPos_ = std::min(consoleIn.size(), end + 1);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

void SimPlatform::QueueKey(std::uint8_t key, unsigned afterPolls) {
  scheduled_.push_back({key, keyPolls + afterPolls + 1});
}

bool SimPlatform::KeyPressed() {
  ++keyPolls;
  if (onPoll) onPoll(keyPolls);
  while (!scheduled_.empty() && scheduled_.front().afterPolls <= keyPolls) {
    ready_.push_back(scheduled_.front().key);
    scheduled_.pop_front();
  }
  return !ready_.empty();
}

std::uint8_t SimPlatform::ReadKey() {
  if (ready_.empty()) return 0;
  std::uint8_t key = ready_.front();
  ready_.pop_front();
  return key;
}

bool SimPlatform::EscTyped() {
  KeyPressed();
  auto esc = std::find(ready_.begin(), ready_.end(), std::uint8_t{27});
  if (esc == ready_.end()) return false;
  ready_.erase(esc);
  return true;
}

void SimPlatform::PushKey(std::uint8_t key) {
  ready_.push_front(key);
}

void SimPlatform::DelayMs(unsigned ms) {
  nowMs += ms;
  delays.push_back(ms);
}

void SimPlatform::Today(int& year, int& month, int& day) {
  year = todayYear;
  month = todayMonth;
  day = todayDay;
}

int SimPlatform::ReadFile(dos::Handle handle, void* buffer, std::size_t n, std::size_t& got) {
  got = 0;
  if (readFaultAfterBytes == 0) return dos::kReadFault;
  if (readFaultAfterBytes > 0) n = std::min(n, static_cast<std::size_t>(readFaultAfterBytes));
  int err = files_.ReadFile(handle, buffer, n, got);
  if (readFaultAfterBytes > 0) readFaultAfterBytes -= static_cast<long>(got);
  return err;
}

int SimPlatform::WriteFile(dos::Handle handle, const void* data, std::size_t n,
                           std::size_t& written) {
  if (handle == dos::kPrinterHandle || fileWriteScript.empty())
    return files_.WriteFile(handle, data, n, written);
  long take = fileWriteScript.front();
  fileWriteScript.pop_front();
  written = 0;
  if (take < 0) return dos::kWriteFault;
  std::size_t k = std::min(static_cast<std::size_t>(take), n);
  int err = files_.WriteFile(handle, data, k, written);
  return err;
}

std::uint8_t SimPlatform::PrinterStatus(std::uint8_t port) {
  if (port > 2) return 0x09;
  ++statusQueries[port];
  if (statusScript[port].empty()) return readyStatus;
  std::uint8_t s = statusScript[port].front();
  statusScript[port].pop_front();
  return s;
}

std::uint8_t SimPlatform::PrinterWrite(std::uint8_t port, const char* data, std::size_t n,
                                       std::size_t& taken) {
  taken = 0;
  if (port > 2) return 0x09;
  while (taken < n) {
    std::uint8_t s = readyStatus;
    if (!printScript[port].empty()) {
      s = printScript[port].front();
      printScript[port].pop_front();
    }
    if ((s & 0x29) != 0) return s;  // this character was refused
    portBytes[port] += data[taken++];
  }
  return readyStatus;
}

std::uint8_t SimPlatform::SpoolerSubmit(std::string_view path) {
  submitted.emplace_back(path);
  return spoolerResult;
}

void* SimPlatform::Allocate(std::size_t size) {
  if (allocationsLeft == 0) return nullptr;
  if (allocationsLeft > 0) --allocationsLeft;
  return std::malloc(size);
}

void SimPlatform::Release(void* block) {
  std::free(block);
}

int SimPlatform::PrnWrite(const char* data, std::size_t n, std::size_t& written) {
  ++prnWrites;
  written = 0;
  if (prnWriteScript.empty()) {
    prnBytes.append(data, n);
    written = n;
    return 0;
  }
  long take = prnWriteScript.front();
  prnWriteScript.pop_front();
  if (take < 0) return dos::kWriteFault;
  written = std::min(static_cast<std::size_t>(take), n);
  prnBytes.append(data, written);
  return 0;
}

HostPathInfo SimPlatform::DescribeHostPath(std::string_view path) {
  return ::DescribeHostPath(path);
}

int SimPlatform::OpenHostFile(std::string_view path, dos::Handle& handle) {
  return ::OpenHostFile(files_, path, handle);
}

int SimPlatform::CreateHostFile(std::string_view path, dos::Handle& handle) {
  return ::CreateHostFile(files_, path, handle);
}

int SimPlatform::OpenStandardInput(dos::Handle& handle) {
  const int fd = ::memfd_create("sim-stdin", MFD_CLOEXEC);
  if (fd < 0) return errno;
  std::size_t done = 0;
  while (done < standardInput.size()) {
    const ssize_t w = ::write(fd, standardInput.data() + done, standardInput.size() - done);
    if (w <= 0) break;
    done += static_cast<std::size_t>(w);
  }
  ::lseek(fd, 0, SEEK_SET);
  const int error = OpenStandardStream(files_, fd, handle);
  ::close(fd);
  return error;
}

int SimPlatform::OpenStandardOutput(dos::Handle& handle) {
  if (standardOutputFd_ < 0) standardOutputFd_ = ::memfd_create("sim-stdout", MFD_CLOEXEC);
  if (standardOutputFd_ < 0) return errno;
  return OpenStandardStream(files_, standardOutputFd_, handle);
}

std::string SimPlatform::StandardOutputBytes() const {
  std::string bytes;
  if (standardOutputFd_ < 0) return bytes;
  char buffer[4096];
  for (off_t at = 0;;) {
    const ssize_t r = ::pread(standardOutputFd_, buffer, sizeof buffer, at);
    if (r <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(r));
    at += r;
  }
  return bytes;
}

int SimPlatform::SetPortDevice(std::uint8_t port, std::string_view path) {
  if (port > 2) return ENODEV;
  names_.SetPortDevice(port, std::string(path));
  return portDeviceError;
}

bool SimPlatform::PortDeviceMissing(std::uint8_t port, std::string& device) {
  if (port > 2) return false;
  device = names_.PortDevice(port);
  return portDeviceMissing[port];
}

DestinationLookup SimPlatform::SelectPrintDestination(std::string_view name, std::string_view title,
                                                      std::string_view, std::uint32_t copies) {
  printDestinationSelected = true;
  printDestination = name;
  printTitle = title;
  printCopies = copies;
  if (!printServerAnswers) return DestinationLookup::kNoServer;
  return printDestinationFound ? DestinationLookup::kFound : DestinationLookup::kNotFound;
}

bool SimPlatform::FinishPrintJob() {
  ++printJobsFinished;
  return printJobAccepted;
}
