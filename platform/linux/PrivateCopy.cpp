// Making a private copy beside a file, and putting it in place of the file.
#include "platform/linux/PrivateCopy.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Platform.h"
#include "platform/linux/HostErrors.h"

namespace {

int CopyError(int err) {
  return DosError(err, HostUse::kReplacing);
}

// The directory part of a path ("." when it has none).
std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Makes the renamed entry itself durable; a host that cannot fsync a
// directory loses nothing but that guarantee.
void SyncDirectory(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Copies every byte of src to dst; 0 or the errno of the failure.
int CopyBytes(int src, int dst) {
  char buf[64 * 1024];
  for (;;) {
    ssize_t r = ::read(src, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return errno;
    if (r == 0) return 0;
    for (ssize_t off = 0; off < r;) {
      ssize_t w = ::write(dst, buf + off, static_cast<std::size_t>(r - off));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return errno;
      if (w == 0) return ENOSPC;
      off += w;
    }
  }
}

}  // namespace

int OpenPrivateCopy(const std::string& hostPath, PrivateCopy& out) {
  // A link is followed: the file it names is the one rewritten, and the copy
  // is made beside that file so that the rename stays within one directory.
  char real[PATH_MAX];
  if (::realpath(hostPath.c_str(), real) == nullptr)
    return errno == ENOENT ? dos::kFileNotFound : dos::kAccessDenied;
  std::string target = real;

  struct stat st;
  if (::stat(target.c_str(), &st) != 0) return CopyError(errno);
  // A read-only file is not rewritten, even for the superuser.
  if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0)
    return dos::kAccessDenied;

  int src = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (src < 0) return CopyError(errno);

  std::string dir = DirectoryOf(target);
  std::string base = target.substr(target.rfind('/') + 1);
  std::string copy;
  int dst = -1;
  for (int i = 0; i < 100 && dst < 0; ++i) {
    copy = dir + "/." + base + "." + std::to_string(::getpid()) + "-" + std::to_string(i) + ".new";
    // O_EXCL: never reuse or follow anything already standing under that name.
    dst = ::open(copy.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (dst < 0 && errno != EEXIST) break;
  }
  if (dst < 0) {
    int err = errno;
    ::close(src);
    return CopyError(err);
  }

  auto fail = [&](int err) {
    ::close(src);
    ::close(dst);
    ::unlink(copy.c_str());
    return CopyError(err);
  };
  if (int err = CopyBytes(src, dst); err != 0) return fail(err);
  // The same owner where the host allows it, and the same permissions (the
  // set-id bits only when the owner is the same).
  mode_t mode = st.st_mode & 0777;
  if (::fchown(dst, st.st_uid, st.st_gid) == 0) mode = st.st_mode & 07777;
  if (::fchmod(dst, mode) != 0) return fail(errno);
  // The copy starts with the original's stamp: a file closed without any
  // change or stamp of its own ends up as it was.
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (::futimens(dst, times) != 0) return fail(errno);
  if (::lseek(dst, 0, SEEK_SET) != 0) return fail(errno);
  ::close(src);

  out.fd = dst;
  out.target = target;
  out.copyPath = copy;
  return 0;
}

int CommitPrivateCopy(const std::string& copyPath, const std::string& target) {
  int fd = ::open(copyPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  int err = 0;
  if (fd < 0) {
    err = errno;
  } else {
    if (::fsync(fd) != 0) err = errno;
    ::close(fd);
  }
  if (err == 0 && ::rename(copyPath.c_str(), target.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(copyPath.c_str());
    return CopyError(err);
  }
  SyncDirectory(DirectoryOf(target));
  return 0;
}
