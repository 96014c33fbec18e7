// PDF and PNG files are written whole or not at all: a full disk, a device that takes nothing
// and a signal leave the target as it was and no temporary file behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "PdfPages.h"
#include "preview/PreviewCommand.h"

namespace preview {
namespace {

namespace fs = std::filesystem;

// Pages dense with text, so that a few of them fill a small file system in either format.
std::string DenseStream(int pages) {
  std::string stream =
      "\x1B"
      "E";
  for (int page = 0; page < pages; ++page) {
    for (int line = 0; line < 60; ++line) {
      for (int c = 0; c < 80; ++c)
        stream += static_cast<char>('!' + (page * 7 + line * 13 + c) % 90);
      stream += "\r\n";
    }
    stream += "\f";
  }
  return stream;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class WholeFile : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(testing::TempDir()) /
           ("whole-" + std::to_string(getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "out");
    input_ = (dir_ / "in.prn").string();
    std::ofstream(input_, std::ios::binary) << DenseStream(150);
  }
  void TearDown() override {
    if (mounted_) ::umount((dir_ / "out").c_str());
    fs::remove_all(dir_);
  }

  int Run(const std::vector<std::string>& args) {
    err_.str("");
    std::ostringstream out;
    return RunPreview(args, out, err_);
  }

  fs::path dir_;
  std::string input_;
  bool mounted_ = false;
  std::ostringstream err_;
};

TEST_F(WholeFile, FullFileSystemLeavesNoPartOfAFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  if (::mount("tmpfs", (dir_ / "out").c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  }
  mounted_ = true;
  const fs::path out = dir_ / "out";
  std::ofstream(out / "old.pdf", std::ios::binary) << "the old file";
  struct Row {
    const char* name;
    bool existing;
  };
  for (const Row& row : {Row{"new.pdf", false}, Row{"old.pdf", true}, Row{"page-%d.png", false}}) {
    SCOPED_TRACE(row.name);
    const std::string target = (out / row.name).string();
    EXPECT_EQ(Run({input_, "-o", target}), 1);
    const std::string shown =
        std::string(row.name).find('%') == std::string::npos ? target : (out / "page-").string();
    EXPECT_EQ(err_.str().rfind("vellumix-preview: cannot write " + shown, 0), 0u) << err_.str();
    EXPECT_NE(err_.str().find(": No space left on device\n"), std::string::npos) << err_.str();
    // The PNG pages that fitted stay, each one whole; no other file is left.
    for (const std::string& name : Entries(out)) {
      if (name == "old.pdf") continue;
      ASSERT_EQ(name.rfind("page-", 0), 0u) << name;
      EXPECT_EQ(ReadAll(out / name).substr(1, 3), "PNG");
      EXPECT_EQ(ReadAll(out / name).substr(ReadAll(out / name).size() - 8, 4), "IEND") << name;
    }
    EXPECT_EQ(ReadAll(out / "old.pdf"), "the old file");
  }
}

// A target that cannot be renamed into is written directly; one that takes nothing fails.
TEST_F(WholeFile, DeviceIsWrittenDirectly) {
  for (const char* device : {"/dev/full", "/dev/null"}) {
    SCOPED_TRACE(device);
    const fs::path link = dir_ / "out" / "device.pdf";
    fs::remove(link);
    fs::create_symlink(device, link);
    const bool full = std::string(device) == "/dev/full";
    EXPECT_EQ(Run({input_, "-o", link.string()}), full ? 1 : 0) << err_.str();
    if (full) {
      EXPECT_EQ(err_.str(),
                "vellumix-preview: cannot write " + link.string() + ": No space left on device\n");
    }
    EXPECT_EQ(Entries(dir_ / "out"), std::vector<std::string>{"device.pdf"});
    EXPECT_TRUE(fs::is_symlink(link));
  }
}

// Standard output by its name (through a link, for the name's extension) reaches the file it
// is open on, though that is a regular file.
TEST_F(WholeFile, StandardOutputByNameReachesTheOpenFile) {
  const fs::path held = dir_ / "out" / "held.pdf";
  const fs::path link = dir_ / "stdout.pdf";
  fs::create_symlink("/dev/stdout", link);
  const int fd = ::open(held.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fd, 1);
    ::execl(VELLUMIX_PREVIEW_EXE, VELLUMIX_PREVIEW_EXE, input_.c_str(), "-o", link.c_str(),
            "--pages", "1", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  char head[5] = {};
  EXPECT_EQ(::pread(fd, head, 4, 0), 4);
  EXPECT_STREQ(head, "%PDF");
  ::close(fd);
  EXPECT_EQ(Entries(dir_ / "out"), std::vector<std::string>{"held.pdf"});
}

// A file written again keeps its mode, and a link to it stays a link; a new file gets the mode
// the umask gives.
TEST_F(WholeFile, ReplacedFileKeepsItsModeAndLinks) {
  const fs::path out = dir_ / "out";
  std::ofstream(out / "kept.pdf") << "old";
  fs::permissions(out / "kept.pdf", fs::perms(0604));
  fs::create_symlink("kept.pdf", out / "link.pdf");
  const mode_t mask = ::umask(027);
  const int replaced = Run({input_, "-o", (out / "link.pdf").string(), "--pages", "1-2"});
  const int made = Run({input_, "-o", (out / "new.pdf").string(), "--pages", "1"});
  ::umask(mask);
  ASSERT_EQ(replaced, 0) << err_.str();
  ASSERT_EQ(made, 0) << err_.str();
  EXPECT_TRUE(fs::is_symlink(out / "link.pdf"));
  EXPECT_EQ(PdfPageCount(out / "kept.pdf"), 2);
  EXPECT_EQ(fs::status(out / "kept.pdf").permissions(), fs::perms(0604));
  EXPECT_EQ(fs::status(out / "new.pdf").permissions(), fs::perms(0640));
  EXPECT_EQ(Entries(out), (std::vector<std::string>{"kept.pdf", "link.pdf", "new.pdf"}));
}

// A file the user may write, in a folder where it may make none, is still written: in place.
TEST_F(WholeFile, WritableFileInAClosedFolderIsWrittenInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
  constexpr uid_t kNobody = 65534;
  const fs::path closed = dir_ / "closed";
  fs::create_directories(closed);
  std::ofstream(closed / "theirs.pdf") << "old";
  ASSERT_EQ(::chown((closed / "theirs.pdf").c_str(), kNobody, kNobody), 0);
  fs::permissions(closed, fs::perms(0555));
  fs::permissions(input_, fs::perms(0644));
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) _exit(126);
    ::execl(VELLUMIX_PREVIEW_EXE, VELLUMIX_PREVIEW_EXE, input_.c_str(), "-o",
            (closed / "theirs.pdf").c_str(), "--pages", "1", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(PdfPageCount(closed / "theirs.pdf"), 1);
  EXPECT_EQ(Entries(closed), std::vector<std::string>{"theirs.pdf"});
  fs::permissions(closed, fs::perms(0755));
}

// SIGTERM (and its kind) while the PDF is being drawn: the run ends by the signal, the old
// file stays as it was and the temporary one is gone.
TEST_F(WholeFile, SignalRemovesThePartOfTheFile) {
  const fs::path out = dir_ / "out";
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    std::ofstream(out / "doc.pdf") << "old";
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(pipeFds[0], 0);
      ::close(pipeFds[0]);
      ::close(pipeFds[1]);
      ::execl(VELLUMIX_PREVIEW_EXE, VELLUMIX_PREVIEW_EXE, "-", "-o", (out / "doc.pdf").c_str(),
              static_cast<char*>(nullptr));
      _exit(127);
    }
    ::close(pipeFds[0]);
    const std::string pages = DenseStream(30);  // more than one read of the input
    ASSERT_EQ(::write(pipeFds[1], pages.data(), pages.size()), static_cast<ssize_t>(pages.size()));
    // The file is made with the first page; the pipe stays open, so the run waits for more.
    bool started = false;
    for (int i = 0; i < 500 && !started; ++i) {
      started = Entries(out).size() > 1;
      if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(started);
    ::kill(pid, sig);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(pipeFds[1]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_EQ(Entries(out), std::vector<std::string>{"doc.pdf"});
    EXPECT_EQ(ReadAll(out / "doc.pdf"), "old");
  }
}

}  // namespace
}  // namespace preview
