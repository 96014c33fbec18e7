// The simulated files: the real ones with scripted faults, PRN and the
// standard streams in memory.
#include "tests/support/SimDosFiles.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/linux/HostPaths.h"

// Handles go first, while the file in memory behind standard output is still open.
SimDosFiles::~SimDosFiles() {
  files_.CloseAll();
  if (standardOutputFd_ >= 0) ::close(standardOutputFd_);
}

// With a limit of 10, a read of 8 leaves 2, the next read of 8 is cut to 2, and the one after
// fails with got at 0.
int SimDosFiles::ReadFile(dos::Handle handle, void* buffer, std::size_t n, std::size_t& got) {
  got = 0;
  if (readFaultAfterBytes == 0) return dos::kReadFault;
  // The cut also keeps the counter from dropping below 0, where a negative value would switch the
  // fault off.
  if (readFaultAfterBytes > 0) n = std::min(n, static_cast<std::size_t>(readFaultAfterBytes));
  int err = files_.ReadFile(handle, buffer, n, got);
  if (readFaultAfterBytes > 0) readFaultAfterBytes -= static_cast<long>(got);
  return err;
}

int SimDosFiles::WriteFile(dos::Handle handle, const void* data, std::size_t n,
                           std::size_t& written) {
  // Printer writes use up no entry here; PrnWrite has its own script.
  if (handle == dos::kPrinterHandle || writeScript.empty())
    return files_.WriteFile(handle, data, n, written);
  long take = writeScript.front();
  writeScript.pop_front();
  written = 0;
  if (take < 0) return dos::kWriteFault;
  // An entry of 3 against 10 bytes passes on 3, a short write rather than an error; what an entry
  // has beyond n is not carried over.
  std::size_t k = std::min(static_cast<std::size_t>(take), n);
  int err = files_.WriteFile(handle, data, k, written);
  return err;
}

int SimDosFiles::PrnWrite(const char* data, std::size_t n, std::size_t& written) {
  // Counted before the script is read, so failed writes count too.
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

HostPathInfo SimDosFiles::DescribeHostPath(std::string_view path) {
  // Without the leading :: this would call itself forever.
  return ::DescribeHostPath(path);
}

int SimDosFiles::OpenHostFile(std::string_view path, dos::Handle& handle) {
  return ::OpenHostFile(files_, path, handle);
}

int SimDosFiles::CreateHostFile(std::string_view path, dos::Handle& handle) {
  return ::CreateHostFile(files_, path, handle);
}

int SimDosFiles::OpenStandardInput(dos::Handle& handle) {
  // Each call builds a new file, so every handle reads standardInput from its start.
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

int SimDosFiles::OpenStandardOutput(dos::Handle& handle) {
  // Made once and kept, so later handles add to the same file and StandardOutputBytes can read it
  // after they close.
  if (standardOutputFd_ < 0) standardOutputFd_ = ::memfd_create("sim-stdout", MFD_CLOEXEC);
  if (standardOutputFd_ < 0) return errno;
  return OpenStandardStream(files_, standardOutputFd_, handle);
}

std::string SimDosFiles::StandardOutputBytes() const {
  std::string bytes;
  if (standardOutputFd_ < 0) return bytes;
  char buffer[4096];
  for (off_t at = 0;;) {
    // pread leaves the file offset alone, so looking midway does not move later writes.
    const ssize_t r = ::pread(standardOutputFd_, buffer, sizeof buffer, at);
    if (r <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(r));
    at += r;
  }
  return bytes;
}
