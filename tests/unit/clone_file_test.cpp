// The clone file object on fixture files: the backward chunked search with
// its carried bytes, the refusals of Open, the block write, the error codes
// and the stamp rule of each date mode.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "clone/CloneFile.h"
#include "clone_TestSupport.h"
#include "tests/support/SimRun.h"

namespace {

using namespace clone_test;

// Part of the pattern placed in a fixture: `length` bytes from `from` on.
struct Piece {
  std::size_t at;
  std::size_t from = 0;
  std::size_t length = kClonePatternLength;
};

std::string FileWith(std::size_t size, const std::vector<Piece>& pieces) {
  std::string bytes = Filler(size);
  const std::string pattern = Pattern();
  for (const Piece& p : pieces) bytes.replace(p.at, p.length, pattern.substr(p.from, p.length));
  return bytes;
}

TEST(CloneFileSearch, FindsTheCopyNearestTheEndAcrossChunkBoundaries) {
  struct Case {
    const char* what;
    std::size_t size;
    std::vector<Piece> pieces;
    std::uint16_t bufferSize = 4096;
    std::int32_t fromEnd = 0;
    bool found = true;
    std::int32_t position = 0;
  } cases[] = {
      {"within the last chunk", 10000, {{9000}}, 4096, 0, true, 9000},
      {"the last bytes of the file", 10000, {{9989}}, 4096, 0, true, 9989},
      // The last chunk starts at 10000 - 4096 = 5904.
      {"5 bytes before the last chunk", 10000, {{5899}}, 4096, 0, true, 5899},
      {"wholly before the last chunk", 10000, {{5000}}, 4096, 0, true, 5000},
      // The second chunk starts at 20000 - 4096 - 4085 = 11819.
      {"across the next boundary", 20000, {{11814}}, 4096, 0, true, 11814},
      {"two copies in one chunk: the lower", 10000, {{7000}, {8000}}, 4096, 0, true, 7000},
      {"copies in two chunks: the later", 20000, {{100}, {15000}}, 4096, 0, true, 15000},
      {"near the start of a long file", 20000, {{3}}, 4096, 0, true, 3},
      {"at offset 0", 5000, {{0}}, 4096, 0, true, 0},
      {"absent", 20000, {}, 4096, 0, false, 0},
      {"file shorter than the buffer", 300, {{100}}, 4096, 0, true, 100},
      {"file shorter than the pattern", 5, {}, 4096, 0, false, 0},
      {"empty file", 0, {}, 4096, 0, false, 0},
      {"buffer 512, many chunks", 3000, {{1000}}, 512, 0, true, 1000},
      // Buffer 512, size 3000: chunks start at 2488, 1987, ...
      {"buffer 512, across the second boundary", 3000, {{1982}}, 512, 0, true, 1982},
      {"fromEnd leaves the tail out", 10000, {{9950}}, 4096, 100, false, 0},
      {"fromEnd: found before the tail", 10000, {{9000}}, 4096, 100, true, 9000},
      // Buffer 512, step 501, size 800: chunks [288, 800) and then [0, 288)
      // with the carried bytes of offset 288 behind it.
      {"across the start of the first-chunk seam", 800, {{283}}, 512, 0, true, 283},
      // A pattern head just before offset 501 and its tail at offset 288
      // would meet in the buffer if the chunk from offset 0 were read past
      // 288: it is no copy, and nothing may be written there.
      {"no false copy at the seam", 800, {{496, 0, 5}, {288, 5, 6}}, 512, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimRun run;
    run.WriteFile("target.bin", FileWith(c.size, c.pieces));
    auto file = CloneFile::Open({run.sim.files, run.sim.clock, run.sim.heap}, "target.bin",
                                CloneFile::kLeaveStamp, c.bufferSize);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(c.found, file->FindMarker(Pattern().data(), kClonePatternLength, c.fromEnd));
    if (c.found) {
      EXPECT_EQ(c.position, file->MarkerPosition());
    }
    EXPECT_EQ(0, file->TakeError());
    file->Close();
  }
}

TEST(CloneFileOpen, RefusesSmallBuffersReadOnlyOrMissingFilesAndNoMemory) {
  struct Case {
    const char* what;
    std::uint16_t bufferSize;
    bool readOnly;
    const char* name;
    long allocations;
    bool opens;
  } cases[] = {
      {"buffer 511", 511, false, "target.bin", -1, false},
      {"buffer 512", 512, false, "target.bin", -1, true},
      {"read-only file", 4096, true, "target.bin", -1, false},
      {"missing file", 4096, false, "none.bin", -1, false},
      {"no memory for the buffer", 4096, false, "target.bin", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimRun run;
    const std::string bytes = FileWith(2000, {{500}});
    run.WriteFile("target.bin", bytes);
    const std::string path = run.dir + "/target.bin";
    SetHostStamp(path, kOldStamp);
    if (c.readOnly) ::chmod(path.c_str(), 0444);
    run.sim.heap.allocationsLeft = c.allocations;
    {
      auto file = CloneFile::Open({run.sim.files, run.sim.clock, run.sim.heap}, c.name,
                                  CloneFile::kLeaveStamp, c.bufferSize);
      EXPECT_EQ(c.opens, file != nullptr);
      if (file) file->Close();
    }
    // An open (refused, or closed without a write or stamp) leaves no copy
    // and no change behind.
    EXPECT_EQ(std::set<std::string>{"target.bin"}, Entries(run.dir));
    EXPECT_EQ(bytes, run.ReadFile("target.bin"));
    EXPECT_EQ(dos::PackStamp(kOldStamp), HostStamp(path));
  }
}

TEST(CloneFileStore, ReplacesTheBlockAndSetsTheStampByDateMode) {
  SimRun probe;  // the simulated today: 2026-12-22
  const std::uint32_t old = dos::PackStamp(kOldStamp);
  const std::uint32_t todayOldTime =
      (dos::PackStamp({2026, 12, 22, 0, 0, 0}) & 0xFFFF0000u) | (old & 0xFFFFu);
  struct Case {
    std::uint8_t dateMode;
    bool stampKnown;
    std::uint32_t stamp;
  } cases[] = {{0, true, old}, {1, true, todayOldTime}, {2, false, 0}, {7, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("date mode " + std::to_string(c.dateMode));
    SimRun run;
    const std::string before = FileWith(10000, {{6000}});
    run.WriteFile("target.bin", before);
    const std::string path = run.dir + "/target.bin";
    SetHostStamp(path, kOldStamp);
    ::chmod(path.c_str(), 0751);

    std::string block = Pattern() + std::string(244, 'Q');
    auto file =
        CloneFile::Open({run.sim.files, run.sim.clock, run.sim.heap}, "target.bin", c.dateMode);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->FindMarker(Pattern().data(), kClonePatternLength, 0));
    file->StoreBlock(file->MarkerPosition(), block.data(), 255);
    EXPECT_EQ(0, file->TakeError());
    file->Close();
    EXPECT_EQ(0, file->TakeError());

    std::string expected = before;
    expected.replace(6000, 255, block);
    EXPECT_EQ(expected, run.ReadFile("target.bin"));
    if (c.stampKnown) {
      EXPECT_EQ(c.stamp, HostStamp(path));
    } else {
      EXPECT_NE(old, HostStamp(path)) << "no stamp is set: the write's own time stays";
    }
    EXPECT_EQ(0751u, HostMode(path));
    EXPECT_EQ(std::set<std::string>{"target.bin"}, Entries(run.dir));
  }
}

// A failed write leaves the failure waiting: MarkerPosition answers 0 until
// it is taken, and the file keeps its old bytes and stamp after Close.
TEST(CloneFileStore, FailedWriteIsReportedAndLeavesTheFileAsItWas) {
  struct Case {
    const char* what;
    std::vector<long> writeScript;
    bool atMarker;  // else at offset -5
    bool exactCode;
    std::uint16_t code;
    rlim_t sizeLimit = RLIM_INFINITY;
  } cases[] = {
      {"write refused", {-1}, true, true, 10000 + dos::kWriteFault},
      {"short write", {100}, true, true, 10000 + CloneFile::kShortWrite},
      {"seek before the start", {}, false, false, 0},
      // Taken by the host, then refused when delivered: still this write's failure.
      {"disk full", {}, true, true, 10000 + dos::kWriteFault, 6100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimRun run;
    const std::string before = FileWith(10000, {{6000}});
    run.WriteFile("target.bin", before);
    const std::string path = run.dir + "/target.bin";
    SetHostStamp(path, kOldStamp);

    auto file = CloneFile::Open({run.sim.files, run.sim.clock, run.sim.heap}, "target.bin",
                                CloneFile::kTodayKeepTime);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->FindMarker(Pattern().data(), kClonePatternLength, 0));
    ASSERT_EQ(6000, file->MarkerPosition());
    run.sim.files.writeScript.assign(c.writeScript.begin(), c.writeScript.end());
    std::string block(255, 'Q');
    {
      FileSizeLimit limit(c.sizeLimit);
      file->StoreBlock(c.atMarker ? file->MarkerPosition() : -5, block.data(), 255);
    }
    EXPECT_EQ(0, file->MarkerPosition());
    std::uint16_t code = file->TakeError();
    if (c.exactCode) {
      EXPECT_EQ(c.code, code);
    } else {
      EXPECT_GT(code, 10000);
    }
    EXPECT_EQ(0, file->TakeError()) << "taken once, then cleared";
    EXPECT_EQ(6000, file->MarkerPosition());
    file->Close();
    EXPECT_EQ(0, file->TakeError());

    EXPECT_EQ(before, run.ReadFile("target.bin"));
    EXPECT_EQ(dos::PackStamp(kOldStamp), HostStamp(path));
    EXPECT_EQ(std::set<std::string>{"target.bin"}, Entries(run.dir));
  }
}

// An object given up without Close (the dialog after a failed search) leaves
// the file as it was, whatever its date mode.
TEST(CloneFileClose, ObjectGoneWithoutCloseChangesNothing) {
  SimRun run;
  const std::string before = FileWith(10000, {});
  run.WriteFile("target.bin", before);
  const std::string path = run.dir + "/target.bin";
  SetHostStamp(path, kOldStamp);
  {
    auto file = CloneFile::Open({run.sim.files, run.sim.clock, run.sim.heap}, "target.bin",
                                CloneFile::kTodayKeepTime);
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(file->FindMarker(Pattern().data(), kClonePatternLength, 0));
  }
  EXPECT_EQ(before, run.ReadFile("target.bin"));
  EXPECT_EQ(dos::PackStamp(kOldStamp), HostStamp(path));
  EXPECT_EQ(std::set<std::string>{"target.bin"}, Entries(run.dir));
}

}  // namespace
