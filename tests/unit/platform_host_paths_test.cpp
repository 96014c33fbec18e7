// Exact host paths for the vellumix command: a path is the file of that
// spelling, never one found ignoring case and never a DOS device, and the
// host's own error numbers come back; the device of a printer port by path.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/linux/HostPaths.h"
#include "platform/linux/LinuxPlatform.h"
#include "tests/support/SimRun.h"

namespace {

std::string ReadAll(Platform& host, dos::Handle h) {
  std::string bytes;
  char buffer[64];
  std::size_t got = 0;
  while (host.ReadFile(h, buffer, sizeof buffer, got) == 0 && got > 0) bytes.append(buffer, got);
  return bytes;
}

TEST(HostPaths, OpenTakesThePathAsItIs) {
  SimRun run;
  run.WriteFile("readme.txt", "lower");
  run.WriteFile("sub/a b.txt", "blank");
  std::filesystem::create_directory(run.dir + "/dir");
  struct Row {
    std::string path;
    int error;
    std::string bytes;
  };
  const Row rows[] = {
      {"readme.txt", 0, "lower"},
      {run.dir + "/sub/a b.txt", 0, "blank"},
      {"sub/../readme.txt", 0, "lower"},
      {"README.TXT", ENOENT, ""},  // no match ignoring case
      {"NUL", ENOENT, ""},         // no device names
      {"sub/prn", ENOENT, ""},
      {"sub\\a b.txt", ENOENT, ""},  // a backslash is part of the name
      {"dir", EISDIR, ""},
      {"readme.txt/x", ENOTDIR, ""},
      {"", ENOENT, ""},
      {std::string("readme.txt\0x", 12), EINVAL, ""},
  };
  for (const Row& row : rows) {
    dos::Handle h = -1;
    EXPECT_EQ(run.sim.files.OpenHostFile(row.path, h), row.error) << row.path;
    if (row.error != 0) continue;
    EXPECT_EQ(ReadAll(run.sim, h), row.bytes) << row.path;
    EXPECT_EQ(run.sim.files.CloseFile(h), 0);
  }
}

// A read that stops short at the size the open saw ends a file without
// another read; a file whose size says nothing (proc gives its files in
// parts, of size 0) is still read to its real end.
TEST(HostPaths, AFileIsReadToItsEndWhateverItsSizeSays) {
  SimRun run;
  run.WriteFile("small.txt", "a few bytes");
  for (const char* path : {"small.txt", "/proc/crypto"}) {
    std::ifstream in(path[0] == '/' ? std::string(path) : run.dir + "/" + path, std::ios::binary);
    const std::string want((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    dos::Handle h = -1;
    ASSERT_EQ(run.sim.files.OpenHostFile(path, h), 0) << path;
    std::string bytes;
    char buffer[64 * 1024];
    std::size_t got = 0;
    while (run.sim.files.ReadFile(h, buffer, sizeof buffer, got) == 0 && got > 0)
      bytes.append(buffer, got);
    EXPECT_EQ(bytes, want) << path;
    EXPECT_EQ(run.sim.files.CloseFile(h), 0);
  }
}

TEST(HostPaths, CreateKeepsTheSpellingAndReplacesNoDevice) {
  SimRun run;
  for (const std::string name : {"Out.PRN", "nul", "lpt1.txt"}) {
    dos::Handle h = -1;
    ASSERT_EQ(run.sim.files.CreateHostFile(name, h), 0) << name;
    std::size_t written = 0;
    ASSERT_EQ(run.sim.files.WriteFile(h, "abc", 3, written), 0);
    ASSERT_EQ(run.sim.files.CloseFile(h), 0);
    EXPECT_EQ(run.ReadFile(name), "abc") << name;
  }
  EXPECT_FALSE(std::filesystem::exists(run.dir + "/OUT.PRN"));
  dos::Handle h = -1;
  EXPECT_EQ(run.sim.files.CreateHostFile("no-dir/out.prn", h), ENOENT);
  EXPECT_EQ(run.sim.files.CreateHostFile(".", h), EISDIR);
}

TEST(HostPaths, DescribeTellsKindAndIdentity) {
  SimRun run;
  run.WriteFile("a.txt", "a");
  ASSERT_EQ(::link((run.dir + "/a.txt").c_str(), (run.dir + "/same.txt").c_str()), 0);
  run.WriteFile("b.txt", "a");
  const HostPathInfo a = run.sim.files.DescribeHostPath("a.txt");
  const HostPathInfo same = run.sim.files.DescribeHostPath(run.dir + "/same.txt");
  const HostPathInfo b = run.sim.files.DescribeHostPath("b.txt");
  EXPECT_EQ(a.kind, HostPathInfo::kFile);
  EXPECT_TRUE(a.identity == same.identity);
  EXPECT_FALSE(a.identity == b.identity);
  EXPECT_EQ(run.sim.files.DescribeHostPath(".").kind, HostPathInfo::kDirectory);
  EXPECT_EQ(run.sim.files.DescribeHostPath("/dev/null").kind, HostPathInfo::kOther);
  EXPECT_EQ(run.sim.files.DescribeHostPath("A.TXT").kind, HostPathInfo::kMissing);
}

// The port's device by path: opened once to say whether it can be, then
// printed on through the port with the port's status rules.
TEST(HostPaths, APipeWhoseReaderHasGone) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_FALSE(ReaderHasGone(fds[1]));
  ::close(fds[0]);
  EXPECT_TRUE(ReaderHasGone(fds[1]));
  ::close(fds[1]);
  const std::string file = ::testing::TempDir() + "/reader-has-gone.txt";
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(ReaderHasGone(fd));
  ::close(fd);
  std::filesystem::remove(file);
}

TEST(HostPaths, APortDeviceByPath) {
  SimRun run;  // for its directory
  run.WriteFile("lp", "");
  LinuxPlatform host;
  std::string device;
  EXPECT_EQ(host.SetPortDevice(1, run.dir + "/missing"), ENOENT);
  EXPECT_TRUE(host.PortDeviceMissing(1, device));
  EXPECT_EQ(device, run.dir + "/missing");
  EXPECT_EQ(host.SetPortDevice(1, "lp"), 0);
  EXPECT_FALSE(host.PortDeviceMissing(1, device));
  // A file has no status line: it counts as ready, and takes the bytes.
  EXPECT_EQ(host.PrinterStatus(1), 0x90);
  std::size_t taken = 0;
  host.PrinterWrite(1, "abc", 3, taken);
  EXPECT_EQ(taken, 3u);
  host.Shutdown();
  EXPECT_EQ(run.ReadFile("lp"), "abc");
  EXPECT_EQ(host.SetPortDevice(3, "lp"), ENODEV);
}

}  // namespace
