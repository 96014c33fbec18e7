// DOS handles and files on Linux: each handle is a host descriptor with a
// write buffer, or a device (NUL, PRN, a printer port).
#include "platform/linux/LinuxFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/linux/HostErrors.h"
#include "platform/linux/HostPaths.h"
#include "platform/linux/HostTime.h"
#include "platform/linux/PrivateCopy.h"

namespace {

constexpr dos::Handle kFirstFileHandle = 5;
// How often the open of a FIFO without a reader is tried again.
constexpr unsigned kFifoRetryMs = 20;
// How long a run waits for another to let go of a fixed name, and how often
// it looks.
constexpr unsigned kFixedNameWaitMs = 10'000;
constexpr unsigned kFixedNameRetryMs = 50;

// A fixed name's file that the run may wait for and write into: a regular
// file of the user's own (its names are counted once it is locked, since the
// run before may delete it meanwhile).
bool OwnFile(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

}  // namespace

LinuxFiles::LinuxFiles(const LinuxNames& names, FileHost& host) : names_(names), host_(host) {
  // A file that may grow no further, or a pipe whose reader has gone, is a
  // failed write (a full disk), not the end of the run.
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  handles_.resize(kFirstFileHandle);
  handles_[dos::kPrinterHandle].kind = Kind::kPrn;
}

LinuxFiles::~LinuxFiles() {
  CloseAll();
}

void LinuxFiles::CloseAll() {
  for (std::size_t h = kFirstFileHandle; h < handles_.size(); ++h)
    if (handles_[h].kind != Kind::kFree) CloseFile(static_cast<dos::Handle>(h));
  for (const FixedName& held : fixedNames_) ::close(held.lockFd);
  fixedNames_.clear();
}

dos::Handle LinuxFiles::NewHandle(Kind kind, int fd) {
  std::size_t slot = kFirstFileHandle;
  while (slot < handles_.size() && handles_[slot].kind != Kind::kFree) ++slot;
  if (slot == handles_.size()) handles_.emplace_back();
  HostHandle& h = handles_[slot];
  h = HostHandle{};
  h.kind = kind;
  h.fd = fd;
  return static_cast<dos::Handle>(slot);
}

int LinuxFiles::Deliver(HostHandle& h) {
  host_.TimeMayHavePassed();
  std::size_t done = 0;
  int err = 0;
  while (done < h.pending.size()) {
    ssize_t w = ::write(h.fd, h.pending.data() + done, h.pending.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      err = DosError(errno, HostUse::kWriting);
      break;
    }
    if (w == 0) {
      err = dos::kWriteFault;
      break;
    }
    done += static_cast<std::size_t>(w);
  }
  // What the host did not take stays pending, in order.
  h.pending.drop_front(done);
  return err;
}

// NUL, PRN and the printer ports, by create or open alike.
int LinuxFiles::OpenDevice(const LinuxNames::HostName& hn, bool creating, dos::Handle& handle) {
  int fd = -1;
  switch (hn.kind) {
    case LinuxNames::NameKind::kPrn:
      handle = NewHandle(Kind::kPrn, -1);
      return 0;
    case LinuxNames::NameKind::kNul:
      fd = ::open("/dev/null", (creating ? O_WRONLY : O_RDWR) | O_CLOEXEC);
      break;
    case LinuxNames::NameKind::kPort:
      fd = ::open(names_.PortDevice(hn.port).c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      break;
    case LinuxNames::NameKind::kFile:
      return dos::kFileNotFound;
  }
  if (fd < 0) return DosError(errno, creating ? HostUse::kWriting : HostUse::kReading);
  handle = NewHandle(hn.kind == LinuxNames::NameKind::kNul ? Kind::kNul : Kind::kPort, fd);
  return 0;
}

int LinuxFiles::CreateFile(std::string_view name, dos::Handle& handle) {
  LinuxNames::HostName hn;
  int err = names_.ResolveName(name, true, hn);
  if (err != 0) return err;
  if (hn.kind != LinuxNames::NameKind::kFile) return OpenDevice(hn, true, handle);
  struct stat st;
  if (::stat(hn.path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return dos::kAccessDenied;
    // A read-only file is not replaced, even for the superuser.
    if (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0) return dos::kAccessDenied;
    if (S_ISFIFO(st.st_mode)) return OpenFifo(hn.path, handle);
  }
  int fd = ::open(hn.path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0 && (errno == EACCES || errno == ENXIO || errno == EINVAL))
    fd = ::open(hn.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return DosError(errno, HostUse::kWriting);
  handle = NewHandle(Kind::kFile, fd);
  return 0;
}

// Opened for writing only: were the run a reader of its own FIFO, a write
// after the reader left would wait for ever instead of failing. The open
// waits until a reader comes; Esc gives up (and the file is not created).
int LinuxFiles::OpenFifo(const std::string& path, dos::Handle& handle) {
  host_.TimeMayHavePassed();
  for (;;) {
    int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
      if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        int err = DosError(errno, HostUse::kWriting);
        ::close(fd);
        return err;
      }
      handle = NewHandle(Kind::kFile, fd);
      return 0;
    }
    if (errno == EINTR) continue;
    if (errno != ENXIO) return DosError(errno, HostUse::kWriting);  // ENXIO: no reader yet
    if (host_.EscTyped()) return dos::kWriteFault;
    SleepMs(kFifoRetryMs);
  }
}

int LinuxFiles::CreateFixedFile(std::string_view name, dos::Handle& handle) {
  LinuxNames::HostName hn;
  int err = names_.ResolveName(name, true, hn);
  if (err != 0) return err;
  if (hn.kind != LinuxNames::NameKind::kFile) return CreateFile(name, handle);
  return OpenFixedFile(hn.path, handle);
}

int LinuxFiles::OpenFile(std::string_view name, int mode, dos::Handle& handle) {
  LinuxNames::HostName hn;
  int err = names_.ResolveName(name, false, hn);
  if (err != 0) return err;
  if (hn.kind != LinuxNames::NameKind::kFile) return OpenDevice(hn, false, handle);
  if (mode == dos::kOpenReadWrite) {
    PrivateCopy copy;
    err = OpenPrivateCopy(hn.path, copy);
    if (err != 0) return err;
    handle = NewHandle(Kind::kFile, copy.fd);
    HostHandle& h = handles_[static_cast<std::size_t>(handle)];
    h.target = std::move(copy.target);
    h.copyPath = std::move(copy.copyPath);
    return 0;
  }
  int flags = (mode == dos::kOpenWrite ? O_WRONLY : O_RDONLY) | O_CLOEXEC | O_NOCTTY;
  int fd = ::open(hn.path.c_str(), flags);
  if (fd < 0) return DosError(errno, HostUse::kReading);
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return dos::kAccessDenied;
  }
  handle = mode == dos::kOpenRead ? AdoptReadFile(fd, st) : NewHandle(Kind::kFile, fd);
  return 0;
}

int LinuxFiles::ReadFile(dos::Handle handle, void* buffer, std::size_t n, std::size_t& got) {
  got = 0;
  HostHandle* h = Lookup(handle);
  if (h == nullptr) return dos::kInvalidHandle;
  if (h->kind != Kind::kFile || h->atEnd) return 0;
  if (!h->pending.empty()) {
    int err = Deliver(*h);
    if (err != 0) return err;
  }
  for (;;) {
    ssize_t r = ::read(h->fd, buffer, n);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return DosError(errno, HostUse::kReading);
    got = static_cast<std::size_t>(r);
    if (h->readOnly) {
      // A regular file gives less than asked only at its end; checked
      // against its size too, since some file systems (proc, sysfs) give
      // their files in parts.
      h->readPos += r;
      h->atEnd = got < n && h->readPos >= h->openSize && h->openSize > 0;
    }
    return 0;
  }
}

int LinuxFiles::WriteFile(dos::Handle handle, const void* data, std::size_t n,
                          std::size_t& written) {
  written = 0;
  HostHandle* h = Lookup(handle);
  if (h == nullptr) return dos::kInvalidHandle;
  const char* p = static_cast<const char*>(data);
  switch (h->kind) {
    case Kind::kNul:
      written = n;
      return 0;
    case Kind::kPrn:
      host_.TimeMayHavePassed();
      return host_.PrnWrite(p, n, written);
    case Kind::kPort:  // the device file of a port is never written through
    case Kind::kFile:
      break;
    case Kind::kFree:
      return dos::kInvalidHandle;
  }
  if (h->pending.size() + n > kWriteBufferSize) {
    int err = Deliver(*h);
    // The host would not take the earlier bytes: nothing of this text is taken.
    if (!h->pending.empty()) return err != 0 ? err : dos::kWriteFault;
  }
  if (n >= kWriteBufferSize) {
    host_.TimeMayHavePassed();
    while (written < n) {
      ssize_t w = ::write(h->fd, p + written, n - written);
      if (w < 0) {
        if (errno == EINTR) continue;
        return written > 0 ? 0 : DosError(errno, HostUse::kWriting);
      }
      if (w == 0) break;
      written += static_cast<std::size_t>(w);
    }
    return 0;
  }
  h->pending.append(p, n);
  written = n;
  return 0;
}

bool LinuxFiles::ReaderGone(dos::Handle handle) {
  const HostHandle* h = Lookup(handle);
  return h != nullptr && h->fd >= 0 && ReaderHasGone(h->fd);
}

int LinuxFiles::CommitFile(dos::Handle handle) {
  HostHandle* h = Lookup(handle);
  if (h == nullptr) return dos::kInvalidHandle;
  if (h->kind != Kind::kFile || h->pending.empty()) return 0;
  return Deliver(*h);
}

int LinuxFiles::SeekFile(dos::Handle handle, std::int64_t position) {
  HostHandle* h = Lookup(handle);
  if (h == nullptr) return dos::kInvalidHandle;
  if (h->kind != Kind::kFile) return 0;
  int err = Deliver(*h);
  if (err != 0) return err;
  const off_t at = ::lseek(h->fd, static_cast<off_t>(position), SEEK_SET);
  if (at < 0) return DosError(errno, HostUse::kReading);
  h->readPos = at;
  h->atEnd = false;
  return 0;
}

int LinuxFiles::FileSize(dos::Handle handle, std::int64_t& size) {
  size = 0;
  HostHandle* h = Lookup(handle);
  if (h == nullptr) return dos::kInvalidHandle;
  if (h->kind != Kind::kFile) return 0;
  int err = Deliver(*h);
  if (err != 0) return err;
  struct stat st;
  if (::fstat(h->fd, &st) != 0) return DosError(errno, HostUse::kReading);
  size = st.st_size;
  return 0;
}

int LinuxFiles::CloseFile(dos::Handle handle) {
  HostHandle* h = Lookup(handle);
  if (h == nullptr) return dos::kInvalidHandle;
  if (handle == dos::kPrinterHandle) return 0;  // the standard printer stays open
  int err = 0;
  if (h->kind == Kind::kFile) err = Deliver(*h);
  if (h->fd >= 0 && ::close(h->fd) != 0 && err == 0) err = DosError(errno, HostUse::kWriting);
  h->fd = -1;
  if (!h->target.empty()) {
    int commit =
        err == 0 ? CommitPrivateCopy(h->copyPath, h->target) : (::unlink(h->copyPath.c_str()), err);
    if (err == 0) err = commit;
  }
  *h = HostHandle{};
  return err;
}

int LinuxFiles::DiscardFile(dos::Handle handle) {
  HostHandle* h = Lookup(handle);
  if (h == nullptr) return dos::kInvalidHandle;
  if (h->target.empty()) return CloseFile(handle);
  h->pending.clear();  // never delivered: the copy goes anyway
  if (h->fd >= 0) ::close(h->fd);
  ::unlink(h->copyPath.c_str());
  *h = HostHandle{};
  return 0;
}

int LinuxFiles::DeleteFile(std::string_view name) {
  LinuxNames::HostName hn;
  int err = names_.ResolveName(name, false, hn);
  if (err != 0) return err;
  if (hn.kind != LinuxNames::NameKind::kFile) return dos::kAccessDenied;
  struct stat st;
  const bool known = ::lstat(hn.path.c_str(), &st) == 0;
  if (::unlink(hn.path.c_str()) != 0) return DosError(errno, HostUse::kWriting);
  if (known) ReleaseFixedName(dos::FileIdentity{st.st_dev, st.st_ino});
  return 0;
}

int LinuxFiles::GetAttributes(std::string_view name, std::uint16_t& attributes) {
  attributes = 0;
  if (HasWildcard(name)) return dos::kPathNotFound;
  LinuxNames::HostName hn;
  int err = names_.ResolveName(name, false, hn);
  if (err != 0) return err;
  if (hn.kind != LinuxNames::NameKind::kFile) return 0;
  struct stat st;
  if (::stat(hn.path.c_str(), &st) != 0)
    return errno == EACCES ? dos::kAccessDenied : dos::kFileNotFound;
  if (S_ISDIR(st.st_mode)) {
    attributes = dos::kAttrDirectory;
    return 0;
  }
  attributes = dos::kAttrArchive;
  if (::access(hn.path.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0)
    attributes |= dos::kAttrReadOnly;
  std::size_t slash = hn.path.rfind('/');
  std::string_view base =
      std::string_view(hn.path).substr(slash == std::string::npos ? 0 : slash + 1);
  if (!base.empty() && base[0] == '.' && base != "." && base != "..")
    attributes |= dos::kAttrHidden;
  return 0;
}

int LinuxFiles::GetFileStamp(dos::Handle handle, std::uint32_t& stamp) {
  HostHandle* h = Lookup(handle);
  if (h == nullptr) return dos::kInvalidHandle;
  if (h->readOnly) {
    stamp = PackHostTime(static_cast<std::time_t>(h->mtime));
    return 0;
  }
  if (h->fd < 0) {
    stamp = PackHostTime(std::time(nullptr));
    return 0;
  }
  struct stat st;
  if (::fstat(h->fd, &st) != 0) return DosError(errno, HostUse::kReading);
  stamp = PackHostTime(st.st_mtime);
  return 0;
}

int LinuxFiles::SetFileStamp(dos::Handle handle, std::uint32_t stamp) {
  HostHandle* h = Lookup(handle);
  if (h == nullptr) return dos::kInvalidHandle;
  if (h->kind != Kind::kFile) return 0;
  int err = Deliver(*h);  // a later write would move the stamp again
  if (err != 0) return err;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = HostTimeOf(stamp);
  times[1].tv_nsec = 0;
  if (::futimens(h->fd, times) != 0) return DosError(errno, HostUse::kWriting);
  h->mtime = times[1].tv_sec;
  return 0;
}

int LinuxFiles::HandleIdentity(dos::Handle handle, dos::FileIdentity& identity) {
  HostHandle* h = Lookup(handle);
  if (h == nullptr) return dos::kInvalidHandle;
  if (h->kind != Kind::kFile) return dos::kAccessDenied;  // a device of the program's own
  if (!h->identityKnown) {
    struct stat st;
    if (::fstat(h->fd, &st) != 0) return DosError(errno, HostUse::kReading);
    h->identity = dos::FileIdentity{st.st_dev, st.st_ino};
    h->identityKnown = true;
  }
  identity = h->identity;
  return 0;
}

int LinuxFiles::NameIdentity(std::string_view name, dos::FileIdentity& identity) {
  if (HasWildcard(name)) return dos::kPathNotFound;
  LinuxNames::HostName hn;
  int err = names_.ResolveName(name, false, hn);
  if (err != 0) return err;
  if (hn.kind != LinuxNames::NameKind::kFile) return dos::kAccessDenied;
  struct stat st;
  if (::stat(hn.path.c_str(), &st) != 0) return DosError(errno, HostUse::kReading);
  identity = dos::FileIdentity{st.st_dev, st.st_ino};
  return 0;
}

dos::Handle LinuxFiles::AdoptReadFile(int fd, const struct stat& status) {
  dos::Handle handle = NewHandle(Kind::kFile, fd);
  HostHandle& h = handles_[static_cast<std::size_t>(handle)];
  h.identity = dos::FileIdentity{status.st_dev, status.st_ino};
  h.identityKnown = true;
  h.readOnly = S_ISREG(status.st_mode);
  h.mtime = status.st_mtime;
  h.openSize = status.st_size;
  return handle;
}

// A file of the program's own name (the test file, the spool file), which
// another run in the same directory may be using. It is held under a lock
// from its creation to its deletion or the end of the run; a second run
// waits for the lock a while, so that each run's file is its own. The lock
// is taken on a descriptor of its own, so that closing the handle (the test
// file is written, closed, then read) keeps it. Not truncated on opening:
// only once the file is known to be a regular file of the user's own with
// one name, reached without a link, and still the one under the name. In a
// shared folder another user may have made the name first: their file is
// never written into (they could read the job) nor waited on.
int LinuxFiles::OpenFixedFile(const std::string& path, dos::Handle& handle) {
  for (;;) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                    0666);
    if (fd < 0) return errno == ELOOP ? dos::kAccessDenied : DosError(errno, HostUse::kWriting);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !OwnFile(st)) {
      ::close(fd);
      return dos::kAccessDenied;
    }
    const dos::FileIdentity identity{st.st_dev, st.st_ino};
    // This run holds it already (a second /Q): a lock of its own would wait for ever.
    const bool held = std::any_of(fixedNames_.begin(), fixedNames_.end(),
                                  [&](const FixedName& f) { return f.identity == identity; });
    int err = held ? 0 : WaitForFixedName(fd, path);
    if (err != 0) {
      ::close(fd);
      return err;
    }
    struct stat now;
    if (!held &&
        (::lstat(path.c_str(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino)) {
      ::close(fd);  // the other run deleted or replaced it meanwhile: a lock on it holds nothing
      continue;
    }
    if (::fstat(fd, &st) != 0 || !OwnFile(st) || st.st_nlink != 1 || (st.st_mode & 0222) == 0) {
      ::close(fd);
      return dos::kAccessDenied;
    }
    int handleFd = held ? fd : ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (handleFd < 0 || ::ftruncate(fd, 0) != 0 ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
      err = DosError(errno, HostUse::kWriting);
      if (handleFd >= 0 && handleFd != fd) ::close(handleFd);
      ::close(fd);
      return err;
    }
    if (!held) fixedNames_.push_back(FixedName{identity, fd});
    handle = NewHandle(Kind::kFile, handleFd);
    return 0;
  }
}

// The lock of a fixed name; while another run holds it, the wait is said on
// standard error once (the console is the run's own and stays as it is). A
// run that keeps it longer is taken for one that will not let go (stopped,
// or another user's under the same name): the name is refused.
int LinuxFiles::WaitForFixedName(int fd, const std::string& path) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
  if (errno != EWOULDBLOCK) return DosError(errno, HostUse::kWriting);
  std::fprintf(stderr, "Vellumix: waiting for another run to finish with %s\n", path.c_str());
  host_.TimeMayHavePassed();
  for (unsigned waited = 0; waited < kFixedNameWaitMs; waited += kFixedNameRetryMs) {
    SleepMs(kFixedNameRetryMs);
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno != EWOULDBLOCK && errno != EINTR) return DosError(errno, HostUse::kWriting);
  }
  std::fprintf(stderr, "Vellumix: %s is still in use; not waiting longer\n", path.c_str());
  return dos::kAccessDenied;
}

void LinuxFiles::ReleaseFixedName(const dos::FileIdentity& identity) {
  for (std::size_t i = 0; i < fixedNames_.size(); ++i) {
    if (!(fixedNames_[i].identity == identity)) continue;
    ::close(fixedNames_[i].lockFd);
    fixedNames_.erase(fixedNames_.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
}
