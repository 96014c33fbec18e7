// A drawn file written whole or not at all.
#include "preview/OutputFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <utility>

namespace {

constexpr std::size_t kBufferSize = 256 * 1024;

// The temporary files being written, for a signal handler to remove: fixed slots of plain
// characters, since a handler may only read memory and call unlink.
constexpr int kSlots = 8;
char slots[kSlots][PATH_MAX];
std::atomic<bool> slotUsed[kSlots];
std::mutex slotLock;  // between threads taking and giving back slots, never in the handler

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction before[std::size(kEndingSignals)];
bool handlersSet = false;

void RemoveAndEnd(int sig, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  for (int i = 0; i < kSlots; ++i) {
    if (slotUsed[i].load()) ::unlink(slots[i]);
  }
  // The signal goes on as it would have without this handler: to the one found before (which
  // may give the terminal back and end the run itself), or to its own end.
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    if (kEndingSignals[i] != sig) continue;
    const struct sigaction& old = before[i];
    ::sigaction(sig, &old, nullptr);
    if ((old.sa_flags & SA_SIGINFO) != 0) {
      old.sa_sigaction(sig, info, context);
    } else if (old.sa_handler == SIG_DFL) {
      ::raise(sig);
    } else if (old.sa_handler != SIG_IGN) {
      // A handler that returns leaves the run going: the files are gone, which is all this
      // one is for; it stays the signal's handler.
      old.sa_handler(sig);
    }
  }
  errno = savedErrno;
}

// Takes a slot for the temporary file's name; -1 when all are taken (the file is then left
// behind by a signal, as without this list) or the name is too long.
int TakeSlot(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  std::lock_guard<std::mutex> hold(slotLock);
  if (!handlersSet) {
    handlersSet = true;
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
      struct sigaction now {};
      ::sigaction(kEndingSignals[i], nullptr, &before[i]);
      if ((before[i].sa_flags & SA_SIGINFO) == 0 && before[i].sa_handler == SIG_IGN) {
        continue;  // as under nohup: the run goes on
      }
      now.sa_sigaction = RemoveAndEnd;
      now.sa_flags = SA_SIGINFO;
      sigemptyset(&now.sa_mask);
      ::sigaction(kEndingSignals[i], &now, nullptr);
    }
  }
  for (int i = 0; i < kSlots; ++i) {
    if (slotUsed[i].load()) continue;
    std::memcpy(slots[i], path.c_str(), path.size() + 1);
    slotUsed[i].store(true);
    return i;
  }
  return -1;
}

void GiveBackSlot(int slot) {
  if (slot < 0) return;
  std::lock_guard<std::mutex> hold(slotLock);
  slotUsed[slot].store(false);
}

std::string Failure(const std::string& target, int error) {
  return "cannot write " + target + ": " + std::strerror(error);
}

// A name in /dev or /proc, or a link to one.
bool IsHeldName(const std::string& name) {
  auto special = [](const std::string& path) {
    return path.rfind("/dev/", 0) == 0 || path.rfind("/proc/", 0) == 0;
  };
  if (special(name)) return true;
  char link[PATH_MAX];
  const ssize_t n = ::readlink(name.c_str(), link, sizeof link - 1);
  return n > 0 && special(std::string(link, static_cast<std::size_t>(n)));
}

// The mode a file made now gets: 0666 less the umask.
mode_t NewFileMode() {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

OutputFile::OutputFile(std::string name, std::string target, std::string temporary, int fd,
                       int slot)
    : name_(std::move(name)),
      target_(std::move(target)),
      temporary_(std::move(temporary)),
      fd_(fd),
      slot_(slot) {
  buffer_.reserve(kBufferSize);
}

std::unique_ptr<OutputFile> OutputFile::Create(const std::string& target, std::string& error) {
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  // /dev/stdout, /dev/fd/N and the like name a file someone holds open: its data must go into
  // that open file, which a rename would leave behind, even when it is a regular one.
  const bool held = IsHeldName(target);
  auto direct = [&]() -> std::unique_ptr<OutputFile> {
    const int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
      error = Failure(target, errno);
      return nullptr;
    }
    return std::unique_ptr<OutputFile>(new OutputFile(target, target, "", fd, -1));
  };
  if (exists && (held || !S_ISREG(st.st_mode))) return direct();
  // Through a link to a file, the file is replaced, not the link.
  std::string real = target;
  if (exists) {
    if (char* resolved = ::realpath(target.c_str(), nullptr)) {
      real = resolved;
      std::free(resolved);
    }
  }
  const std::size_t slash = real.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : real.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? real : real.substr(slash + 1);
  std::string temporary = folder + "." + base + ".XXXXXX";
  // Held from before the file exists until its slot is taken, so that no signal in between
  // leaves it behind.
  sigset_t ending, old;
  sigemptyset(&ending);
  for (int sig : kEndingSignals) sigaddset(&ending, sig);
  ::pthread_sigmask(SIG_BLOCK, &ending, &old);
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  const int made = errno;
  const int slot = fd >= 0 ? TakeSlot(temporary) : -1;
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (fd < 0) {
    // A file that may be written in a folder that may not: written in place, as it can be.
    if (exists && (made == EACCES || made == EPERM)) return direct();
    error = Failure(target, made);
    return nullptr;
  }
  // mkostemp makes the file for its owner alone; it gets the mode (and, where allowed, the
  // owner) the target has, or the mode it would get if it were made now.
  ::fchmod(fd, exists ? (st.st_mode & 07777) : NewFileMode());
  if (exists && ::fchown(fd, st.st_uid, st.st_gid) != 0) {
    // Not the owner's own run: the file becomes this user's, as any file it makes.
  }
  return std::unique_ptr<OutputFile>(new OutputFile(target, real, temporary, fd, slot));
}

OutputFile::~OutputFile() {
  Discard();
}

void OutputFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  GiveBackSlot(slot_);
  slot_ = -1;
}

bool OutputFile::Write(const void* data, std::size_t size) {
  if (errno_ != 0 || fd_ < 0) return false;
  const auto* bytes = static_cast<const unsigned char*>(data);
  if (buffer_.size() + size > kBufferSize && !Flush()) return false;
  if (size >= kBufferSize) {
    buffer_.assign(bytes, bytes + size);
    return Flush();
  }
  buffer_.insert(buffer_.end(), bytes, bytes + size);
  return true;
}

bool OutputFile::Flush() {
  std::size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      errno_ = n < 0 ? errno : ENOSPC;
      buffer_.clear();
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  buffer_.clear();
  return true;
}

bool OutputFile::Commit(std::string& error) {
  if (fd_ >= 0 && errno_ == 0 && Flush()) {
    const int fd = fd_;
    fd_ = -1;
    // A close that fails (a full disk seen late, on NFS and the like) loses the file too.
    if (::close(fd) != 0 && errno != EINTR) errno_ = errno;
    if (errno_ == 0 && !temporary_.empty() && ::rename(temporary_.c_str(), target_.c_str()) != 0) {
      errno_ = errno;
    }
    if (errno_ == 0) {
      temporary_.clear();
      GiveBackSlot(slot_);
      slot_ = -1;
      return true;
    }
  }
  if (errno_ == 0) errno_ = EBADF;  // committed twice
  error = Error();
  Discard();
  return false;
}

std::string OutputFile::Error() const {
  return errno_ == 0 ? "" : Failure(name_, errno_);
}
