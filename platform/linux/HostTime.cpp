// Packed DOS stamps from and to the host's local time, today's date and
// the delay.
#include "platform/linux/HostTime.h"

#include <cerrno>

#include "platform/Platform.h"

std::uint32_t PackHostTime(std::time_t t) {
  struct tm tm;
  if (::localtime_r(&t, &tm) == nullptr) return dos::PackStamp({1980, 1, 1, 0, 0, 0});
  int year = tm.tm_year + 1900;
  // The year is checked before packing because a DOS date keeps it in seven bits counted from
  // 1980, which end at 2107.
  if (year < 1980) return dos::PackStamp({1980, 1, 1, 0, 0, 0});
  if (year > 2107) return dos::PackStamp({2107, 12, 31, 23, 59, 58});
  return dos::PackStamp({year, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec});
}

std::time_t HostTimeOf(std::uint32_t stamp) {
  std::tm tm = dos::LocalTm(dos::UnpackStamp(stamp));
  return ::mktime(&tm);
}

void HostToday(int& year, int& month, int& day) {
  std::time_t t = std::time(nullptr);
  struct tm tm;
  ::localtime_r(&t, &tm);
  year = tm.tm_year + 1900;
  month = tm.tm_mon + 1;
  day = tm.tm_mday;
}

void SleepMs(unsigned ms) {
  struct timespec ts {
    // 2500 ms becomes 2 s and 500000000 ns; nanosleep rejects a nanosecond part of a whole second
    // or more.
    static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L
  };
  // An interrupted call leaves the remaining time in ts, so the retry sleeps only that.
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}
