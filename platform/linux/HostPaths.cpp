// Exact host paths: each operation is one open of the path as given, its
// descriptor adopted by the file service, so that the run reads and writes
// it through handles like any other file.
#include "platform/linux/HostPaths.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

// The path as the host takes it; false for one it cannot name (empty, or
// holding a NUL byte, which would cut it short).
bool HostPath(std::string_view path, std::string& out, int& error) {
  if (path.empty() || path.find('\0') != std::string_view::npos) {
    error = path.empty() ? ENOENT : EINVAL;
    return false;
  }
  out.assign(path);
  return true;
}

int Adopt(LinuxFiles& files, int fd, dos::Handle& handle) {
  if (fd < 0) return errno;
  handle = files.AdoptHostFile(fd);
  return 0;
}

}  // namespace

HostPathInfo DescribeHostPath(std::string_view path) {
  HostPathInfo info;
  std::string p;
  int error = 0;
  struct stat st;
  if (!HostPath(path, p, error) || ::stat(p.c_str(), &st) != 0) return info;
  info.kind = S_ISREG(st.st_mode)   ? HostPathInfo::kFile
              : S_ISDIR(st.st_mode) ? HostPathInfo::kDirectory
                                    : HostPathInfo::kOther;
  info.identity.device = static_cast<std::uint64_t>(st.st_dev);
  info.identity.node = static_cast<std::uint64_t>(st.st_ino);
  return info;
}

int OpenHostFile(LinuxFiles& files, std::string_view path, dos::Handle& handle) {
  std::string p;
  int error = 0;
  if (!HostPath(path, p, error)) return error;
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno;
  struct stat st;
  if (::fstat(fd, &st) != 0)
    error = errno;
  else if (S_ISDIR(st.st_mode))
    error = EISDIR;
  if (error != 0) {
    ::close(fd);
    return error;
  }
  // Its status answers its identity and stamp from now on.
  handle = files.AdoptReadFile(fd, st);
  return 0;
}

int CreateHostFile(LinuxFiles& files, std::string_view path, dos::Handle& handle) {
  std::string p;
  int error = 0;
  if (!HostPath(path, p, error)) return error;
  return Adopt(files, ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666),
               handle);
}

int OpenStandardStream(LinuxFiles& files, int fd, dos::Handle& handle) {
  return Adopt(files, ::fcntl(fd, F_DUPFD_CLOEXEC, 0), handle);
}

bool ReaderHasGone(int fd) {
  // A pipe without readers polls as an error; a full disk or a slow reader
  // does not.
  struct pollfd p = {fd, POLLOUT, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLERR | POLLHUP)) != 0;
}

int TryPortDevice(std::string_view path) {
  std::string p;
  int error = 0;
  if (!HostPath(path, p, error)) return error;
  const int fd = ::open(p.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}
