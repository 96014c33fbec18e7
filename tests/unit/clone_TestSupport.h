// Shared pieces of the clone-area tests: files that hold the marker pattern
// at chosen places, the host stamp of a file, and the entries of the test
// directory (so that a left-over copy is seen).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/Platform.h"
#include "settings/PrintSettings.h"

namespace clone_test {

// The search pattern: the first 11 bytes of the program's own clone area.
inline std::string Pattern() {
  const CloneArea area = ProgramCloneArea();
  return std::string(reinterpret_cast<const char*>(area.bytes), kClonePatternLength);
}

// Filler without the pattern's first byte (0x09), so that only the copies a
// test places can match.
inline std::string Filler(std::size_t size) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + i % 23);
  return s;
}

// Local time as the host file's modification time.
inline void SetHostStamp(const std::string& path, const dos::Stamp& s) {
  struct tm tm {};
  tm.tm_year = s.year - 1900;
  tm.tm_mon = s.month - 1;
  tm.tm_mday = s.day;
  tm.tm_hour = s.hour;
  tm.tm_min = s.minute;
  tm.tm_sec = s.second;
  tm.tm_isdst = -1;
  struct timespec times[2] = {{0, UTIME_OMIT}, {::mktime(&tm), 0}};
  ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, 0)) << path;
}

// The host file's modification time as a packed DOS stamp.
inline std::uint32_t HostStamp(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  struct tm tm {};
  ::localtime_r(&st.st_mtime, &tm);
  return dos::PackStamp(
      {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec});
}

inline unsigned HostMode(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

inline std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.insert(e.path().filename().string());
  return names;
}

// Lowers the limit on the size of files this process writes, for one test;
// going past it is then an ordinary write error, not a signal.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lower = saved_;
    lower.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lower);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, oldHandler_);
  }

 private:
  struct rlimit saved_ {};
  void (*oldHandler_)(int) = nullptr;
};

constexpr dos::Stamp kOldStamp{2020, 3, 4, 5, 6, 8};

}  // namespace clone_test
