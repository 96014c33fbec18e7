// Read-write opens on a private copy. Linux does not let a running program
// open its own file for writing, and a write that fails half-way must never
// leave a damaged file behind: the file is copied to a new file beside it,
// the handle works on the copy, and closing renames the copy over the
// original in one step. Until that rename the original is untouched, so a
// failure at any point (or DiscardFile) leaves it byte for byte and stamp
// for stamp as it was.
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/linux/LinuxPlatform.h"

namespace {

int CopyError(int err) {
  switch (err) {
    case ENOENT:
      return dos::kFileNotFound;
    case EMFILE:
    case ENFILE:
      return dos::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return dos::kAccessDenied;
    case ENOMEM:
      return dos::kInsufficientMemory;
    default:
      return dos::kWriteFault;  // ENOSPC, EDQUOT, EFBIG, EIO and the like
  }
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

int LinuxPlatform::OpenPrivateCopy(const std::string& hostPath, dos::Handle& handle) {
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

  handle = NewHandle(Kind::kFile, dst, 0);
  HostHandle& h = handles_[static_cast<std::size_t>(handle)];
  h.target = target;
  h.copyPath = copy;
  return 0;
}

// Called by CloseFile after the copy's last bytes went out and its
// descriptor was closed: make the copy durable, then put it in place.
int LinuxPlatform::CommitPrivateCopy(HostHandle& h) {
  int fd = ::open(h.copyPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  int err = 0;
  if (fd < 0) {
    err = errno;
  } else {
    if (::fsync(fd) != 0) err = errno;
    ::close(fd);
  }
  if (err == 0 && ::rename(h.copyPath.c_str(), h.target.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(h.copyPath.c_str());
    return CopyError(err);
  }
  SyncDirectory(DirectoryOf(h.target));
  return 0;
}

int LinuxPlatform::DiscardFile(dos::Handle handle) {
  HostHandle* h = Lookup(handle);
  if (h == nullptr) return dos::kInvalidHandle;
  if (h->target.empty()) return CloseFile(handle);
  h->pending.clear();  // never delivered: the copy goes anyway
  if (h->fd >= 0) ::close(h->fd);
  ::unlink(h->copyPath.c_str());
  *h = HostHandle{};
  return 0;
}
