// Opening the files a directory search answers, and reading their first
// bytes: for the answer asked for now, and on threads of their own for the
// answers still to come, while the run prints the one before. Opening,
// reading and closing many small files is mostly the kernel's time, which
// this way passes beside the run's instead of within it, as a disk cache
// reads ahead. The search checks at each answer that nothing happened to
// the name since, so the run sees the same answers in the
// same order, each file as it is at its answer.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/LinuxFiles.h"

// One entry of a search's listing, opened.
struct OpenedEntry {
  OpenedFile file;
  int error = 0;          // the DOS error of an open that failed
  bool gone = false;      // no longer there, or no longer a regular file
  bool deferred = false;  // not to be read ahead: opened at its answer
  std::uint64_t size = 0;
  mode_t mode = 0;
  std::uint32_t stamp = 0;       // the DOS stamp of its modification time
  struct timespec changed = {};  // the inode's change time
};

// Opens the entry name of the open directory dir for reading, without
// waiting (were a FIFO put under the name, the open would wait for a
// writer), and reads its first bytes; a file that fits in them is read to
// its end and closed. Ahead: a link, or a file with more names than this
// one (either may change where no watch on this directory sees it), is
// deferred.
void OpenEntry(int dir, const char* name, OpenedEntry& entry, bool ahead = false);

class ReadAhead {
 public:
  // Entries opened ahead of the one asked for, at most.
  static constexpr unsigned kDepth = 16;

  // Starts opening names[first], names[first + 1], ... of the directory
  // dir (host path dirPath); both outlive this. Without a watch, every
  // entry taken is looked at again by its name.
  enum class Watching { kWhereItSeesAll, kNever };
  ReadAhead(int dir, const std::string& dirPath, const std::vector<std::string>& names,
            std::size_t first, Watching watching = Watching::kWhereItSeesAll);
  ~ReadAhead();  // stops, and closes what was opened and not taken
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The entry of names[index] as the name holds it now, waiting for it if
  // need be: index runs up from first by one. An entry read ahead is
  // opened again when something happened to its name since.
  void Take(std::size_t index, OpenedEntry& entry);

 private:
  // Whether an entry read ahead is the file its name holds now: nothing has
  // happened to the name since the watch on the directory began (where the
  // directory cannot be watched, the name still has the file's identity
  // and change time), or the name is still gone.
  bool StillCurrent(const std::string& name, const OpenedEntry& entry);

  // Entry k (counted from first) lies in ring_[k % kDepth]; filled says
  // k + 1 once it is there.
  struct Slot {
    alignas(64) std::atomic<unsigned> filled{0};
    OpenedEntry entry;
  };
  void Work(unsigned worker);
  void Stop();  // ends and joins the workers
  void StartWatch(const std::string& dirPath);
  bool Touched(const std::string& name);

  const int dir_;
  const std::vector<std::string>& names_;
  const std::size_t first_;
  const unsigned count_;
  const unsigned step_;                         // workers, each taking every step_-th entry
  alignas(64) std::atomic<unsigned> taken_{0};  // entries the run has taken
  std::atomic<bool> stop_{false};
  unsigned next_ = 0;  // the run's own count of taken_
  Slot ring_[kDepth];
  std::vector<std::thread> workers_;

  // The watch on the directory (inotify), read at each answer: the kernel
  // queues an event before the call that caused it returns, so the names
  // something happened to are all known by then.
  int watchFd_ = -1;
  bool allTouched_ = false;  // the watch itself ended or lost events
  std::set<std::string, std::less<>> touched_;
};
