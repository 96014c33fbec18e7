// Runs at the edges of size: many files, a huge line, names longer than a
// path can be.
#include <dirent.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/SimRun.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator keeps malloc's own figures at zero.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

std::size_t OpenDescriptors() {
  std::size_t n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d)) ++n;
    ::closedir(d);
  }
  return n;
}

std::size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(Limits, TenThousandFilesKeepDescriptorsAndMemoryFlat) {
  SimRun run;
  constexpr int kFiles = 10000;
  for (int i = 0; i < kFiles; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%05d.txt", i);
    run.WriteFile(name, "x\r\n");
  }
  const std::size_t fdsBefore = OpenDescriptors();
  // Sampled while a file is being printed: the same moment of every file.
  std::size_t fdsAtStart = 0, heapAtStart = 0, fdsMax = 0, heapLast = 0;
  unsigned files = 0;
  run.sim.keyboard.onPoll = [&](unsigned) {
    files += static_cast<unsigned>(Count(run.sim.console.out, " complete.  "));
    run.sim.console.out.clear();  // the console log itself would grow
    if (files < 100) return;
    const std::size_t fds = OpenDescriptors();
    const std::size_t heap = HeapInUse();
    if (heapAtStart == 0) {
      fdsAtStart = fds;
      heapAtStart = heap;
    }
    fdsMax = std::max(fdsMax, fds);
    heapLast = heap;
  };
  ASSERT_EQ(0, run.Run({"*.txt", "/Oout.prn"}));
  run.sim.keyboard.onPoll = nullptr;

  EXPECT_NE(std::string::npos,
            run.sim.console.out.find("Print Total: 10000 Files, 10000 Pages, 10000 Lines Printed."))
      << run.sim.console.out;
  EXPECT_GE(files, kFiles - 1u);
  ASSERT_NE(0u, heapAtStart);
  // The files the search reads ahead are open for a moment each, never
  // more of them than it holds.
  EXPECT_LE(fdsMax, fdsAtStart + 16);
  // A few bytes kept per file would add up to far more than this.
  EXPECT_LT(heapLast, heapAtStart + 32 * 1024) << heapAtStart << " -> " << heapLast;
  EXPECT_EQ(fdsBefore, OpenDescriptors());
  EXPECT_EQ(static_cast<std::size_t>(kFiles), Count(run.ReadFile("out.prn"), "\r\f"));
}

// A line of a megabyte keeps its first 255 characters; the next line is the
// one after it, however many buffers the rest of the line spans.
TEST(Limits, OneMegabyteLine) {
  std::string big(1 << 20, ' ');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  const std::string kept = big.substr(0, 255);
  const std::string m = "     ";
  struct Row {
    std::string mode;
    std::string lines;  // as printed, margin and line ends included
  };
  const std::vector<Row> rows{
      {"/ES", m + kept.substr(0, 75) + "\r\n" + m + kept.substr(75, 75) + "\r\n" + m +
                  kept.substr(150, 75) + "\r\n" + m + kept.substr(225) + "\r\n" + m + "next\r\n"},
      {"/ET", m + kept.substr(0, 75) + "\r\n" + m + "next\r\n"},
      {"/EW", m + kept.substr(0, 75) + "\r\n" + m + kept.substr(75, 75) + "\r\n" + m +
                  kept.substr(150, 75) + "\r\n" + m + kept.substr(225) + " next\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mode);
    SimRun run;
    run.WriteFile("big.txt", big + "\r\nnext\r\n");
    ASSERT_EQ(0, run.Run({"big.txt", "/D", "/HYYB", row.mode}));
    EXPECT_NE(std::string::npos,
              run.sim.console.out.find("File big.txt complete.  1 Page(s), 2 Lines Printed."))
        << run.sim.console.out;
    const std::string& printed = run.sim.files.prnBytes;
    const std::size_t at = printed.find(m + "abc");
    ASSERT_NE(std::string::npos, at);
    EXPECT_EQ(row.lines + "\r\f", printed.substr(at, row.lines.size() + 2));
  }
}

// A directory nested deeper than a 255-character name can reach.
TEST(Limits, NamesLongerThanAPathCanBe) {
  SimRun run;
  std::string host, dos;
  for (int i = 1; i <= 28; ++i) {
    char part[16];
    std::snprintf(part, sizeof part, "d%07d", i);
    host += std::string(host.empty() ? "" : "/") + part;
    dos += std::string(dos.empty() ? "" : "\\") + part;
  }
  ASSERT_EQ(251u, dos.size());
  // The found name does not fit behind the prefix: cut, it would name the
  // other file.
  run.WriteFile(host + "/abc", "other file\r\n");
  run.WriteFile(host + "/abcdefgh.txt", "deep\r\n");
  EXPECT_EQ(0, run.Run({dos + "\\", "/D"}));
  const std::string& out = run.sim.console.out;
  EXPECT_EQ(1u, Count(out, "Printing File: ")) << out;
  EXPECT_NE(std::string::npos, out.find("Could not open [")) << out;
  EXPECT_EQ(1u, Count(run.sim.files.prnBytes, "other file"));
  EXPECT_EQ(0u, Count(run.sim.files.prnBytes, "deep"));

  // A specification longer than a parameter can hold is refused by name.
  run.sim.console.out.clear();
  EXPECT_EQ(9, run.Run({dos + "\\" + dos + "\\abc", "/D"}));
  EXPECT_NE(std::string::npos, run.sim.console.out.find("Invalid File Name [d0000001\\"))
      << run.sim.console.out;
}

}  // namespace
