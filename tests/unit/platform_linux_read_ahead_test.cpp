// Reading ahead the files a search will answer: each answer is the file its
// name holds when it is asked for, with its bytes and stamp then, whatever
// happened to the name after the file was read ahead.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/ReadAhead.h"
#include "tests/support/SimRun.h"

namespace {

using namespace std::chrono_literals;

std::string Name(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "f%02d.txt", i);
  return name;
}

// Every byte of an entry: what was read ahead, then the rest from its file.
std::string BytesOf(OpenedEntry& entry) {
  std::string bytes(entry.file.data.get(), entry.file.size);
  if (entry.file.fd < 0) return bytes;
  char more[4096];
  for (ssize_t got; (got = ::read(entry.file.fd, more, sizeof more)) > 0;)
    bytes.append(more, static_cast<std::size_t>(got));
  ::close(entry.file.fd);
  return bytes;
}

class ReadAheadTest : public testing::TestWithParam<ReadAhead::Watching> {};

TEST_P(ReadAheadTest, EachAnswerIsTheFileItsNameHoldsWhenAsked) {
  SimRun run;
  constexpr int kFiles = 40;
  std::vector<std::string> names;
  for (int i = 0; i < kFiles; ++i) {
    names.push_back(Name(i));
    run.WriteFile("d/" + names.back(), "old " + names.back());
  }
  const std::string big(100 * 1024, 'b');  // more than is read with the open
  run.WriteFile("d/" + Name(3), big);
  run.WriteFile("d/" + Name(4), "");
  std::filesystem::create_directories(run.dir + "/elsewhere");
  const std::string d = run.dir + "/d/";
  ASSERT_EQ(0, ::link((d + Name(8)).c_str(), (run.dir + "/elsewhere/x").c_str()));
  std::filesystem::create_symlink(run.dir + "/elsewhere/x", d + "link.txt");
  names.push_back("link.txt");

  const int dir = ::open(d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  // Change times move in steps of the kernel's tick: changes made later
  // than one after the files were written are seen without a watch too.
  std::this_thread::sleep_for(20ms);
  {
    ReadAhead ahead(dir, d, names, 1, GetParam());
    std::this_thread::sleep_for(50ms);  // the first entries are read ahead by now
    // In place, replaced, deleted, stamped, through another link, and
    // through the link's target.
    run.WriteFile("d/" + Name(5), "new " + Name(5));
    run.WriteFile("d/new", "new " + Name(6));
    std::filesystem::rename(d + "new", d + Name(6));
    std::filesystem::remove(d + Name(7));
    run.WriteFile("elsewhere/x", "new " + Name(8));
    const timespec stamp[2] = {{1700000000, 0}, {1700000000, 0}};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, (d + Name(9)).c_str(), stamp, 0));
    std::this_thread::sleep_for(50ms);  // for the watch to hear of it

    for (std::size_t i = 1; i < names.size(); ++i) {
      SCOPED_TRACE(names[i]);
      OpenedEntry entry;
      ahead.Take(i, entry);
      if (i == 7) {
        EXPECT_TRUE(entry.gone);
        continue;
      }
      ASSERT_FALSE(entry.gone);
      ASSERT_EQ(0, entry.error);
      const std::string bytes = BytesOf(entry);
      if (i == 3) {
        EXPECT_EQ(big.size(), bytes.size());
        EXPECT_EQ(big, bytes);
      } else if (i == 4) {
        EXPECT_EQ("", bytes);
        EXPECT_TRUE(entry.file.whole);
      } else if (i == 5 || i == 6 || i == 8 || i == names.size() - 1) {
        EXPECT_EQ("new " + Name(i == names.size() - 1 ? 8 : static_cast<int>(i)), bytes);
      } else {
        EXPECT_EQ("old " + names[i], bytes);
        EXPECT_TRUE(entry.file.whole);
      }
      if (i == 9) {
        EXPECT_EQ(1700000000, entry.file.mtime);
      }
    }
  }
  ::close(dir);
}

// A run that ends early leaves nothing open behind it.
TEST_P(ReadAheadTest, StoppingEarlyClosesWhatWasReadAhead) {
  SimRun run;
  std::vector<std::string> names;
  const std::string big(64 * 1024, 'x');  // kept open after its first bytes
  for (int i = 0; i < 30; ++i) {
    names.push_back(Name(i));
    run.WriteFile("d/" + names.back(), big);
  }
  const int dir = ::open((run.dir + "/d").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  auto openDescriptors = [] {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
  };
  const std::size_t before = openDescriptors();
  {
    ReadAhead ahead(dir, run.dir + "/d", names, 0, GetParam());
    OpenedEntry entry;
    ahead.Take(0, entry);
    EXPECT_EQ(big, BytesOf(entry));
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(before, openDescriptors());
  ::close(dir);
}

INSTANTIATE_TEST_SUITE_P(Directory, ReadAheadTest,
                         testing::Values(ReadAhead::Watching::kWhereItSeesAll,
                                         ReadAhead::Watching::kNever),
                         [](const testing::TestParamInfo<ReadAhead::Watching>& info) {
                           return info.param == ReadAhead::Watching::kNever ? "Unwatched"
                                                                            : "Watched";
                         });

}  // namespace
