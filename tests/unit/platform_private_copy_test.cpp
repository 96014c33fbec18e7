// Read-write opens on Linux work on a private copy that is renamed over the
// file when the handle is closed: until then the file is untouched, and a
// failure (or a discard) leaves it byte for byte and stamp for stamp as it
// was, with no copy left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "clone_TestSupport.h"
#include "tests/support/SimRun.h"

namespace {

using namespace clone_test;

class PrivateCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    before_ = Filler(5000);
    run.WriteFile("prog.exe", before_);
    path_ = run.dir + "/prog.exe";
    ::chmod(path_.c_str(), 0751);
    SetHostStamp(path_, kOldStamp);
  }

  void ExpectUnchanged() {
    EXPECT_EQ(before_, run.ReadFile("prog.exe"));
    EXPECT_EQ(dos::PackStamp(kOldStamp), HostStamp(path_));
    EXPECT_EQ(0751u, HostMode(path_));
    EXPECT_EQ(std::set<std::string>{"prog.exe"}, Entries(run.dir));
  }

  int Write(dos::Handle h, std::int64_t at, const std::string& bytes) {
    if (int err = run.sim.files.SeekFile(h, at); err != 0) return err;
    std::size_t written = 0;
    return run.sim.files.WriteFile(h, bytes.data(), bytes.size(), written);
  }

  SimRun run;
  std::string before_;
  std::string path_;
};

TEST_F(PrivateCopyTest, CloseReplacesTheFileKeepingPermissionsAndTheStampSet) {
  dos::Handle h = -1;
  ASSERT_EQ(0, run.sim.files.OpenFile("PROG.EXE", dos::kOpenReadWrite, h));
  ASSERT_EQ(0, Write(h, 100, "NEW"));
  ASSERT_EQ(0, run.sim.files.CommitFile(h));
  // The handle reads its own changes; the file itself is not touched yet.
  char back[3];
  std::size_t got = 0;
  ASSERT_EQ(0, run.sim.files.SeekFile(h, 100));
  ASSERT_EQ(0, run.sim.files.ReadFile(h, back, 3, got));
  EXPECT_EQ("NEW", std::string(back, got));
  EXPECT_EQ(before_, run.ReadFile("prog.exe"));

  const dos::Stamp set{2024, 7, 8, 9, 10, 12};
  ASSERT_EQ(0, run.sim.files.SetFileStamp(h, dos::PackStamp(set)));
  ASSERT_EQ(0, run.sim.files.CloseFile(h));

  std::string expected = before_;
  expected.replace(100, 3, "NEW");
  EXPECT_EQ(expected, run.ReadFile("prog.exe"));
  EXPECT_EQ(dos::PackStamp(set), HostStamp(path_));
  EXPECT_EQ(0751u, HostMode(path_));
  EXPECT_EQ(std::set<std::string>{"prog.exe"}, Entries(run.dir));
}

TEST_F(PrivateCopyTest, UnchangedCloseAndDiscardLeaveTheFileAsItWas) {
  dos::Handle h = -1;
  ASSERT_EQ(0, run.sim.files.OpenFile("prog.exe", dos::kOpenReadWrite, h));
  ASSERT_EQ(0, run.sim.files.CloseFile(h));
  ExpectUnchanged();

  ASSERT_EQ(0, run.sim.files.OpenFile("prog.exe", dos::kOpenReadWrite, h));
  ASSERT_EQ(0, Write(h, 0, std::string(6000, 'Z')));
  ASSERT_EQ(0, run.sim.files.SetFileStamp(h, dos::PackStamp({2024, 1, 1, 0, 0, 0})));
  EXPECT_EQ(0, run.sim.DiscardFile(h));
  ExpectUnchanged();
  EXPECT_NE(0, run.sim.files.CloseFile(h)) << "the handle is gone";
}

TEST_F(PrivateCopyTest, ReadOnlyFileIsRefused) {
  ::chmod(path_.c_str(), 0555);
  dos::Handle h = -1;
  EXPECT_EQ(dos::kAccessDenied, run.sim.files.OpenFile("prog.exe", dos::kOpenReadWrite, h));
  EXPECT_EQ(std::set<std::string>{"prog.exe"}, Entries(run.dir));
}

// A link names the file that is rewritten; the link itself stays a link.
TEST_F(PrivateCopyTest, LinkIsFollowed) {
  ASSERT_EQ(0, ::mkdir((run.dir + "/bin").c_str(), 0755));
  ASSERT_EQ(0, ::rename(path_.c_str(), (run.dir + "/bin/real.exe").c_str()));
  ASSERT_EQ(0, ::symlink("bin/real.exe", path_.c_str()));
  dos::Handle h = -1;
  ASSERT_EQ(0, run.sim.files.OpenFile("prog.exe", dos::kOpenReadWrite, h));
  ASSERT_EQ(0, Write(h, 0, "LINKED"));
  ASSERT_EQ(0, run.sim.files.CloseFile(h));
  struct stat st {};
  ASSERT_EQ(0, ::lstat(path_.c_str(), &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ("LINKED", run.ReadFile("bin/real.exe").substr(0, 6));
  EXPECT_EQ(std::set<std::string>{"real.exe"}, Entries(run.dir + "/bin"));
}

// The copy cannot be written whole: the open fails and nothing is left.
TEST_F(PrivateCopyTest, CopyThatCannotBeWrittenFailsTheOpen) {
  dos::Handle h = -1;
  int err = 0;
  {
    FileSizeLimit limit(4096);
    err = run.sim.files.OpenFile("prog.exe", dos::kOpenReadWrite, h);
  }
  EXPECT_EQ(dos::kWriteFault, err);
  ExpectUnchanged();
}

// The changes cannot be delivered when the handle is closed: the close
// reports it and the file stays as it was.
TEST_F(PrivateCopyTest, FailureAtCloseLeavesTheFileAsItWas) {
  dos::Handle h = -1;
  ASSERT_EQ(0, run.sim.files.OpenFile("prog.exe", dos::kOpenReadWrite, h));
  int err = 0;
  {
    FileSizeLimit limit(5000);
    ASSERT_EQ(0, Write(h, 4990, std::string(100, 'Z')));  // buffered: fails when delivered
    run.sim.files.SetFileStamp(h, dos::PackStamp({2024, 1, 1, 0, 0, 0}));
    err = run.sim.files.CloseFile(h);
  }
  EXPECT_EQ(dos::kWriteFault, err);
  ExpectUnchanged();
}

}  // namespace
