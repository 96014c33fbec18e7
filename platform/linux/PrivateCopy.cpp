// Read-write opens on a private copy: the file is copied beside itself, the
// handle works on the copy, and closing renames the copy over the original,
// so a failure at any point leaves the original as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/linux/LinuxPlatform.h"

int LinuxPlatform::OpenPrivateCopy(const std::string& hostPath, dos::Handle& handle) {
  struct stat st;
  if (::stat(hostPath.c_str(), &st) != 0)
    return errno == ENOENT ? dos::kFileNotFound : dos::kAccessDenied;
  if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0 || ::access(hostPath.c_str(), W_OK) != 0)
    return dos::kAccessDenied;
  int src = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (src < 0) return dos::kAccessDenied;
  std::string copy;
  int dst = -1;
  for (int i = 0; i < 100 && dst < 0; ++i) {
    copy = hostPath + ".new" + std::to_string(::getpid()) + "-" + std::to_string(i);
    dst = ::open(copy.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
    if (dst < 0 && errno != EEXIST) break;
  }
  if (dst < 0) {
    ::close(src);
    return dos::kAccessDenied;
  }
  char buf[65536];
  for (;;) {
    ssize_t r = ::read(src, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      if (r < 0) {
        ::close(src);
        ::close(dst);
        ::unlink(copy.c_str());
        return dos::kReadFault;
      }
      break;
    }
    for (ssize_t off = 0; off < r;) {
      ssize_t w = ::write(dst, buf + off, static_cast<std::size_t>(r - off));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ::close(src);
        ::close(dst);
        ::unlink(copy.c_str());
        return dos::kWriteFault;
      }
      off += w;
    }
  }
  ::close(src);
  ::fchmod(dst, st.st_mode & 07777);
  ::lseek(dst, 0, SEEK_SET);
  handle = NewHandle(Kind::kFile, dst, 0);
  HostHandle& h = handles_[static_cast<std::size_t>(handle)];
  h.target = hostPath;
  h.copyPath = copy;
  return 0;
}

int LinuxPlatform::CommitPrivateCopy(HostHandle& h) {
  if (::rename(h.copyPath.c_str(), h.target.c_str()) != 0) {
    int err = errno;
    ::unlink(h.copyPath.c_str());
    return err == EACCES || err == EPERM ? dos::kAccessDenied : dos::kWriteFault;
  }
  return 0;
}
