#include "platform/linux/ReadAhead.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <pthread.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/linux/HostErrors.h"
#include "platform/linux/HostTime.h"

namespace {

// Bytes read with the open: a file this size or smaller is read whole, and
// a larger one's first part is; what is read ahead stays small.
constexpr std::size_t kFirstBytes = 32 * 1024;
// The run wakes the workers, when they wait, only every few entries: a wake
// costs about as much as opening a small file, and one for every entry
// would have them take turns with the run instead of working beside it.
constexpr unsigned kWorkerWakeEvery = ReadAhead::kDepth / 2;

}  // namespace

void OpenEntry(int dir, const char* name, OpenedEntry& entry, bool ahead) {
  struct stat st;
  OpenedFile& file = entry.file;
  file.fd =
      ::openat(dir, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (ahead ? O_NOFOLLOW : 0));
  if (file.fd >= 0) {
    const bool regular = ::fstat(file.fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!regular || (ahead && st.st_nlink > 1)) {
      entry.deferred = regular;  // more than one name: opened at its answer
      ::close(file.fd);
      file.fd = -1;
      entry.gone = !entry.deferred;
      return;
    }
  } else if (ahead && errno == ELOOP) {
    entry.deferred = true;
    return;
  } else {
    // A file that is there but cannot be opened is still an answer; its
    // open's error waits for the open of its name.
    const int openError = errno;
    if (openError == ENOENT || ::fstatat(dir, name, &st, 0) != 0 || !S_ISREG(st.st_mode)) {
      entry.gone = true;
      return;
    }
    entry.error = DosError(openError, HostUse::kReading);
  }
  file.identity = dos::FileIdentity{st.st_dev, st.st_ino};
  file.mtime = st.st_mtime;
  entry.size = static_cast<std::uint64_t>(st.st_size);
  entry.mode = st.st_mode;
  entry.changed = st.st_ctim;
  entry.stamp = PackHostTime(st.st_mtime);
  if (file.fd < 0) return;
  // A file asked for now that is larger than the first bytes is read by
  // its reader alone, in its own parts.
  if (!ahead && static_cast<std::uint64_t>(st.st_size) >= kFirstBytes) return;

  // One more byte than the size asks the file whether it ends there: a
  // read that stops short at the size is its end, so no read is needed to
  // find it. A failed read is left to the reading of the file.
  const std::size_t want =
      std::min<std::size_t>(static_cast<std::size_t>(st.st_size) + 1, kFirstBytes);
  file.data.reset(new char[want]);
  ssize_t got;
  do {
    got = ::read(file.fd, file.data.get(), want);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    file.data.reset();
    return;
  }
  file.size = static_cast<std::size_t>(got);
  if (file.size < want && static_cast<off_t>(file.size) == st.st_size) {
    file.whole = true;
    ::close(file.fd);
    file.fd = -1;
  }
}

namespace {

// The workers: three where the machine has processors to spare, since one
// cannot open and read small files as fast as the run prints them (three
// kept pace better than two); one fewer than the processors on a smaller
// machine, none on one.
unsigned WorkerCount() {
  const unsigned processors = std::thread::hardware_concurrency();
  return processors == 0 ? 0 : std::min(processors - 1, 3u);
}

// Waits until ready(value) holds: a short spin first, since the other side
// is usually a few microseconds away, then asleep.
template <typename Ready>
void WaitFor(const std::atomic<unsigned>& value, Ready ready) {
  constexpr int kSpins = 512;
  for (int i = 0; i < kSpins; ++i) {
    if (ready(value.load(std::memory_order_acquire))) return;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  for (;;) {
    const unsigned now = value.load(std::memory_order_acquire);
    if (ready(now)) return;
    value.wait(now, std::memory_order_acquire);
  }
}

}  // namespace

ReadAhead::ReadAhead(int dir, const std::string& dirPath, const std::vector<std::string>& names,
                     std::size_t first, Watching watching)
    : dir_(dir),
      names_(names),
      first_(first),
      count_(static_cast<unsigned>(std::min<std::size_t>(names.size() - first, ~0u))),
      step_(std::min(WorkerCount(), count_)) {
  // Signals stay the run's: the workers take none.
  sigset_t all, before;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  try {
    // The watch begins before anything is read ahead, so that whatever
    // happens to a name after its file was read is seen.
    if (step_ > 0 && watching == Watching::kWhereItSeesAll) StartWatch(dirPath);
    for (unsigned w = 0; w < step_; ++w) workers_.emplace_back([this, w] { Work(w); });
  } catch (...) {
    // Not a thread to be had: what no worker does is done as it is asked for.
    Stop();
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

ReadAhead::~ReadAhead() {
  Stop();
  if (watchFd_ >= 0) ::close(watchFd_);
  for (unsigned k = next_; k < count_ && k < next_ + kDepth; ++k) {
    Slot& slot = ring_[k % kDepth];
    if (slot.filled.load() == k + 1 && slot.entry.file.fd >= 0) ::close(slot.entry.file.fd);
  }
}

void ReadAhead::Stop() {
  stop_.store(true);
  taken_.fetch_add(kDepth);  // room for every waiting worker, which then sees the stop
  taken_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
  taken_.store(next_);
}

namespace {

// File systems whose watches see every change made to them: the local
// ones. A change made on another machine to a network file system, or to
// a lower layer under a union, shows in no watch here.
bool WatchSeesAll(int dir) {
  struct statfs fs;
  if (::fstatfs(dir, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:  // ext2, ext3 and ext4 alike
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

}  // namespace

void ReadAhead::StartWatch(const std::string& dirPath) {
  if (!WatchSeesAll(dir_)) return;
  watchFd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watchFd_ < 0) return;
  const int watch =
      ::inotify_add_watch(watchFd_, dirPath.c_str(),
                          IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                              IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
  struct stat watched, listed;
  // The watch must be on the directory listed, not on one put in its place.
  if (watch < 0 || ::stat(dirPath.c_str(), &watched) != 0 || ::fstat(dir_, &listed) != 0 ||
      watched.st_dev != listed.st_dev || watched.st_ino != listed.st_ino) {
    ::close(watchFd_);
    watchFd_ = -1;
  }
}

bool ReadAhead::Touched(const std::string& name) {
  alignas(inotify_event) char events[4096];
  while (!allTouched_) {
    const ssize_t n = ::read(watchFd_, events, sizeof events);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    if (n <= 0) {
      allTouched_ = true;
      break;
    }
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if ((event->mask &
           (IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) != 0)
        allTouched_ = true;
      else if (event->len != 0)
        touched_.emplace(event->name);
    }
  }
  return allTouched_ || touched_.contains(name);
}

bool ReadAhead::StillCurrent(const std::string& name, const OpenedEntry& entry) {
  if (entry.deferred) return false;
  if (watchFd_ >= 0) return !Touched(name);
  struct stat st;
  const bool there = ::fstatat(dir_, name.c_str(), &st, 0) == 0;
  if (entry.gone) return !there && errno == ENOENT;
  return there && st.st_dev == entry.file.identity.device &&
         st.st_ino == entry.file.identity.node && st.st_ctim.tv_sec == entry.changed.tv_sec &&
         st.st_ctim.tv_nsec == entry.changed.tv_nsec;
}

void ReadAhead::Work(unsigned worker) {
  for (unsigned k = worker; k < count_; k += step_) {
    WaitFor(taken_, [&](unsigned taken) {
      return k - taken < kDepth || stop_.load(std::memory_order_relaxed);
    });
    if (stop_.load(std::memory_order_relaxed)) return;
    Slot& slot = ring_[k % kDepth];
    slot.entry = OpenedEntry{};
    OpenEntry(dir_, names_[first_ + k].c_str(), slot.entry, true);
    slot.filled.store(k + 1, std::memory_order_release);
    slot.filled.notify_one();
  }
}

void ReadAhead::Take(std::size_t index, OpenedEntry& entry) {
  const unsigned k = static_cast<unsigned>(index - first_);
  entry = OpenedEntry{};
  Slot& slot = ring_[k % kDepth];
  if (workers_.empty()) {
    OpenEntry(dir_, names_[index].c_str(), entry);
  } else {
    WaitFor(slot.filled, [k](unsigned filled) { return filled == k + 1; });
    entry = std::move(slot.entry);
    slot.entry.file.fd = -1;
  }
  next_ = k + 1;
  taken_.store(next_, std::memory_order_release);
  // A worker waits only with the ring full, so that a multiple comes
  // within its length.
  if (next_ % kWorkerWakeEvery == 0) taken_.notify_all();
  if (!workers_.empty() && !StillCurrent(names_[index], entry)) {
    if (entry.file.fd >= 0) ::close(entry.file.fd);
    entry = OpenedEntry{};
    OpenEntry(dir_, names_[index].c_str(), entry);
  }
}
