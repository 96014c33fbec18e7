// File stamps: the host's modification time as a packed DOS stamp in local
// time, clamped to what DOS can hold, and set through a handle.
#include <gtest/gtest.h>
#include <utime.h>

#include <ctime>

#include "tests/support/SimRun.h"

namespace {

TEST(HostTime, ModificationTimeInLocalTimeClampedToDosRange) {
  SimRun run;
  run.WriteFile("f.txt", "x");
  struct tm tm {};
  tm.tm_year = 91;
  tm.tm_mon = 2;
  tm.tm_mday = 7;
  tm.tm_hour = 9;
  tm.tm_min = 5;
  tm.tm_sec = 1;
  tm.tm_isdst = -1;
  struct utimbuf times {
    std::mktime(&tm), std::mktime(&tm)
  };
  ::utime((run.dir + "/f.txt").c_str(), &times);
  dos::FindRecord rec;
  ASSERT_EQ(run.sim.files.FindFirst("F.TXT", 0x2F, rec), 0);
  dos::Stamp s = dos::UnpackStamp(rec.stamp);
  EXPECT_EQ(s.year, 1991);
  EXPECT_EQ(s.month, 3);
  EXPECT_EQ(s.day, 7);
  EXPECT_EQ(s.hour, 9);
  EXPECT_EQ(s.minute, 5);
  EXPECT_EQ(s.second, 0);  // seconds in steps of two

  times = {0, 0};  // 1970
  ::utime((run.dir + "/f.txt").c_str(), &times);
  ASSERT_EQ(run.sim.files.FindFirst("F.TXT", 0x2F, rec), 0);
  EXPECT_EQ(rec.stamp, dos::PackStamp({1980, 1, 1, 0, 0, 0}));

  // Setting a stamp through a handle sets the modification time.
  dos::Handle h;
  ASSERT_EQ(run.sim.files.OpenFile("f.txt", dos::kOpenRead, h), 0);
  std::uint32_t want = dos::PackStamp({2001, 2, 3, 4, 5, 6});
  EXPECT_EQ(run.sim.files.SetFileStamp(h, want), 0);
  std::uint32_t got = 0;
  EXPECT_EQ(run.sim.files.GetFileStamp(h, got), 0);
  EXPECT_EQ(got, want);
  run.sim.files.CloseFile(h);
}

}  // namespace
