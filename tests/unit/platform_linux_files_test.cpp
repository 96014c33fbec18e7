// DOS handles and files on Linux: attributes, buffered writes, a full disk,
// identities, output FIFOs, and files of the program's own fixed names (the
// test file, the spool file), where what is planted under the name is
// refused, never followed or truncated, and which a run holds under a lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/linux/LinuxFiles.h"
#include "tests/support/SimRun.h"

namespace {

namespace fs = std::filesystem;

TEST(LinuxFiles, Attributes) {
  SimRun run;
  run.WriteFile("plain.txt", "x");
  run.WriteFile("ro.txt", "x");
  run.WriteFile(".hidden", "x");
  ::chmod((run.dir + "/ro.txt").c_str(), 0444);
  std::filesystem::create_directory(run.dir + "/Sub");
  struct Case {
    const char* name;
    int error;
    std::uint16_t attributes;
  } cases[] = {
      {"PLAIN.TXT", 0, 0x20}, {"ro.txt", 0, 0x21},   {".HIDDEN", 0, 0x22},
      {"sub", 0, 0x10},       {"*.txt", 3, 0},       {"p?ain.txt", 3, 0},
      {"nodir\\x", 3, 0},     {"missing.txt", 2, 0}, {"sub\\missing", 2, 0},
  };
  for (const Case& c : cases) {
    std::uint16_t attr = 0xFFFF;
    EXPECT_EQ(run.sim.files.GetAttributes(c.name, attr), c.error) << c.name;
    EXPECT_EQ(attr, c.attributes) << c.name;
  }
}

TEST(LinuxFiles, BufferedWritesArriveInOrderAndDirectoriesAreRefused) {
  SimRun run;
  dos::Handle h;
  ASSERT_EQ(run.sim.files.CreateFile("out.prn", h), 0);
  EXPECT_GE(h, 5);
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    std::string line = "line " + std::to_string(i) + "\r\n";
    std::size_t written = 0;
    ASSERT_EQ(run.sim.files.WriteFile(h, line.data(), line.size(), written), 0);
    ASSERT_EQ(written, line.size());
    expected += line;
  }
  std::int64_t size = 0;
  EXPECT_EQ(run.sim.files.FileSize(h, size), 0);
  EXPECT_EQ(size, static_cast<std::int64_t>(expected.size()));
  EXPECT_EQ(run.sim.files.CloseFile(h), 0);
  EXPECT_EQ(run.ReadFile("out.prn"), expected);

  std::filesystem::create_directory(run.dir + "/adir");
  EXPECT_EQ(run.sim.files.OpenFile("adir", dos::kOpenRead, h), 5);
  EXPECT_EQ(run.sim.files.CreateFile("adir", h), 5);
  run.WriteFile("locked.txt", "keep");
  ::chmod((run.dir + "/locked.txt").c_str(), 0444);
  EXPECT_EQ(run.sim.files.CreateFile("LOCKED.TXT", h), 5);
  EXPECT_EQ(run.ReadFile("locked.txt"), "keep");
}

TEST(LinuxFiles, SpaceAppendedInTheBufferKeepsItsPlaceAmongWrites) {
  SimRun run;
  dos::Handle h;
  ASSERT_EQ(run.sim.files.CreateFile("out.prn", h), 0);
  std::string expected;
  int refused = 0;
  for (int i = 0; expected.size() < 3 * LinuxFiles::kWriteBufferSize; ++i) {
    std::string line = "line " + std::to_string(i) + "\r\n";
    if (char* room = i % 3 != 0 ? run.sim.files.AppendSpace(h, line.size()) : nullptr) {
      std::memcpy(room, line.data(), line.size());
    } else {
      refused += i % 3 != 0;  // a full buffer: the write delivers it
      std::size_t written = 0;
      ASSERT_EQ(run.sim.files.WriteFile(h, line.data(), line.size(), written), 0);
    }
    expected += line;
  }
  EXPECT_GT(refused, 0);
  // Room given back is not written.
  char* room = run.sim.files.AppendSpace(h, 10);
  ASSERT_NE(room, nullptr);
  std::memcpy(room, "kept!gone.", 10);
  run.sim.files.ReturnSpace(h, 5);
  expected += "kept!";
  run.sim.files.ReturnSpace(h, 0);
  EXPECT_EQ(run.sim.files.CloseFile(h), 0);
  EXPECT_EQ(run.ReadFile("out.prn"), expected);

  // Devices do not buffer, and a scripted write must see every byte.
  dos::Handle nul, prn;
  ASSERT_EQ(run.sim.files.CreateFile("NUL", nul), 0);
  ASSERT_EQ(run.sim.files.CreateFile("PRN", prn), 0);
  EXPECT_EQ(run.sim.files.AppendSpace(nul, 4), nullptr);
  EXPECT_EQ(run.sim.files.AppendSpace(prn, 4), nullptr);
  ASSERT_EQ(run.sim.files.CreateFile("two.prn", h), 0);
  EXPECT_NE(run.sim.files.AppendSpace(h, 4), nullptr);
  run.sim.files.writeScript = {2};
  EXPECT_EQ(run.sim.files.AppendSpace(h, 4), nullptr);
  EXPECT_EQ(run.sim.files.AppendSpace(99, 4), nullptr);
}

TEST(LinuxFiles, FullDiskKeepsUndeliveredBytesForTheRetry) {
  SimRun run;
  dos::Handle h;
  ASSERT_EQ(run.sim.files.CreateFile("C:\\dev\\full", h), 0);
  std::string chunk(LinuxFiles::kWriteBufferSize * 5 / 8, 'x');
  std::size_t written = 0;
  ASSERT_EQ(run.sim.files.WriteFile(h, chunk.data(), chunk.size(), written), 0);
  EXPECT_EQ(written, chunk.size());  // buffered
  // The second text would overflow the buffer; the device takes nothing.
  EXPECT_NE(run.sim.files.WriteFile(h, chunk.data(), chunk.size(), written), 0);
  EXPECT_EQ(written, 0u);
  EXPECT_NE(run.sim.files.CommitFile(h), 0);
  run.sim.files.CloseFile(h);
}

// One file under any of its names, and through a handle, has one identity;
// a device of the program's own and a name that leads nowhere have none.
TEST(LinuxFiles, IdentityOfNamesAndHandles) {
  SimRun run;
  run.WriteFile("in.txt", "x");
  run.WriteFile("other.txt", "x");
  run.WriteFile("Sub/deep.txt", "x");
  fs::create_symlink("in.txt", run.dir + "/sym.txt");
  fs::create_hard_link(run.dir + "/in.txt", run.dir + "/hard.txt");
  dos::FileIdentity in;
  ASSERT_EQ(0, run.sim.files.NameIdentity("in.txt", in));
  struct Case {
    const char* name;
    int error;
    bool same;
  } cases[] = {
      {"IN.TXT", 0, true},       {".\\In.txt", 0, true},  {"sym.txt", 0, true},
      {"hard.txt", 0, true},     {"other.txt", 0, false}, {"SUB\\DEEP.TXT", 0, false},
      {"missing.txt", 2, false}, {"*.txt", 3, false},     {"NUL", 5, false},
  };
  for (const Case& c : cases) {
    dos::FileIdentity id;
    EXPECT_EQ(c.error, run.sim.files.NameIdentity(c.name, id)) << c.name;
    if (c.error == 0) {
      EXPECT_EQ(c.same, id == in) << c.name;
    }
  }
  dos::Handle read = -1, created = -1, nul = -1;
  ASSERT_EQ(0, run.sim.files.OpenFile("SYM.TXT", dos::kOpenRead, read));
  ASSERT_EQ(0, run.sim.files.CreateFile("out.prn", created));
  ASSERT_EQ(0, run.sim.files.OpenFile("nul", dos::kOpenRead, nul));
  dos::FileIdentity id, out;
  EXPECT_EQ(0, run.sim.files.HandleIdentity(read, id));
  EXPECT_TRUE(id == in);
  EXPECT_EQ(0, run.sim.files.HandleIdentity(created, id));
  ASSERT_EQ(0, run.sim.files.NameIdentity("OUT.PRN", out));
  EXPECT_TRUE(id == out);
  EXPECT_NE(0, run.sim.files.HandleIdentity(nul, id));
  EXPECT_NE(0, run.sim.files.HandleIdentity(dos::kPrinterHandle, id));
  EXPECT_NE(0, run.sim.files.HandleIdentity(99, id));
  for (dos::Handle h : {read, created, nul}) run.sim.files.CloseFile(h);
}

// An output FIFO is opened for writing only: the run is no reader of its
// own, so a reader that leaves makes the writes fail instead of filling the
// FIFO for ever.
TEST(LinuxFiles, AFifoWhoseReaderLeavesIsAWriteFault) {
  SimRun run;
  const std::string fifo = run.dir + "/out.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  dos::Handle h = -1;
  ASSERT_EQ(run.sim.files.CreateFile("OUT.FIFO", h), 0);
  std::size_t written = 0;
  ASSERT_EQ(run.sim.files.WriteFile(h, "first", 5, written), 0);
  ASSERT_EQ(run.sim.files.CommitFile(h), 0);
  char got[16] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 5);
  EXPECT_STREQ(got, "first");
  ::close(reader);
  ASSERT_EQ(run.sim.files.WriteFile(h, "second", 6, written), 0);  // held back
  EXPECT_EQ(run.sim.files.CommitFile(h), dos::kWriteFault);
  EXPECT_EQ(run.sim.files.CloseFile(h), dos::kWriteFault);
}

// Until a reader comes, the open waits: a reader that comes ends the wait,
// and Esc gives up (the file is then not created).
TEST(LinuxFiles, AFifoWithoutAReaderIsWaitedForUntilEsc) {
  SimRun run;
  const std::string fifo = run.dir + "/out.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string got;
  std::thread reader([&] {
    ::usleep(100000);
    // Not blocking, so that a writer that never comes cannot hold the test.
    int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    for (int waits = 0; fd >= 0 && waits < 50; ++waits) {
      struct pollfd p {
        fd, POLLIN, 0
      };
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[16];
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;  // the writer came and went
      got.append(buf, static_cast<std::size_t>(n));
    }
    if (fd >= 0) ::close(fd);
  });
  dos::Handle h = -1;
  ASSERT_EQ(run.sim.files.CreateFile("out.fifo", h), 0);
  std::size_t written = 0;
  ASSERT_EQ(run.sim.files.WriteFile(h, "late", 4, written), 0);
  ASSERT_EQ(run.sim.files.CloseFile(h), 0);
  reader.join();
  EXPECT_EQ(got, "late");

  const unsigned pollsBefore = run.sim.keyboard.polls;
  run.sim.keyboard.QueueKey('x', 2);
  run.sim.keyboard.QueueKey(27, 5);
  EXPECT_NE(run.sim.files.CreateFile("out.fifo", h), 0);
  EXPECT_GE(run.sim.keyboard.polls, pollsBefore + 5) << "the open did not wait";
  EXPECT_TRUE(run.sim.keyboard.KeyPressed()) << "a key other than Esc is kept";
  EXPECT_EQ(run.sim.keyboard.ReadKey(), 'x');
}

class FixedFile : public ::testing::Test {
 protected:
  void SetUp() override { run.WriteFile("victim.txt", "the user's own text"); }
  std::string Path(const std::string& name) const { return run.dir + "/" + name; }
  SimRun run;
};

TEST_F(FixedFile, WhatIsPlantedUnderTheNameIsRefused) {
  struct Case {
    const char* what;
    void (*plant)(const std::string& path, const std::string& victim);
  } cases[] = {
      {"link to a file",
       [](const std::string& p, const std::string& v) { fs::create_symlink(v, p); }},
      {"dangling link",
       [](const std::string& p, const std::string& v) { fs::create_symlink(v + ".new", p); }},
      {"hard link", [](const std::string& p, const std::string& v) { fs::create_hard_link(v, p); }},
      {"fifo",
       [](const std::string& p, const std::string&) { ASSERT_EQ(0, ::mkfifo(p.c_str(), 0666)); }},
      {"directory", [](const std::string& p, const std::string&) { fs::create_directory(p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = std::string("planted-") + std::to_string(&c - cases);
    c.plant(Path(name), Path("victim.txt"));
    dos::Handle h = -1;
    EXPECT_EQ(dos::kAccessDenied, run.sim.files.CreateFixedFile(name, h));
    EXPECT_EQ("the user's own text", run.ReadFile("victim.txt"));
    EXPECT_FALSE(fs::exists(Path("victim.txt.new")));
    EXPECT_TRUE(fs::exists(fs::symlink_status(Path(name))));
  }
}

TEST_F(FixedFile, ARegularFileIsReplacedAndANewOneCreated) {
  run.WriteFile("old.tmp", "old content that is longer");
  for (const char* name : {"old.tmp", "new.tmp"}) {
    SCOPED_TRACE(name);
    dos::Handle h = -1;
    ASSERT_EQ(0, run.sim.files.CreateFixedFile(name, h));
    std::size_t written = 0;
    ASSERT_EQ(0, run.sim.files.WriteFile(h, "new", 3, written));
    ASSERT_EQ(0, run.sim.files.CloseFile(h));
    EXPECT_EQ("new", run.ReadFile(name));
  }
}

// A file of the program's own name stays under a lock, closed or not, until
// it is deleted or the run ends; the run itself may create it again.
TEST_F(FixedFile, HeldUnderALockUntilDeletedOrTheRunEnds) {
  auto lockedByTheRun = [&](const std::string& name) {
    int probe = ::open(Path(name).c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(probe, 0) << name;
    const bool locked = ::flock(probe, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(probe);
    return locked;
  };
  dos::Handle h = -1;
  std::size_t written = 0;
  ASSERT_EQ(0, run.sim.files.CreateFixedFile("test.tmp", h));
  ASSERT_EQ(0, run.sim.files.WriteFile(h, "page", 4, written));
  ASSERT_EQ(0, run.sim.files.CloseFile(h));
  EXPECT_TRUE(lockedByTheRun("test.tmp"));
  ASSERT_EQ(0, run.sim.files.CreateFixedFile("TEST.TMP", h));  // again, without waiting for itself
  ASSERT_EQ(0, run.sim.files.CloseFile(h));
  EXPECT_EQ("", run.ReadFile("test.tmp"));
  int probe = ::open(Path("test.tmp").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(0, run.sim.files.DeleteFile("test.tmp"));
  EXPECT_EQ(0, ::flock(probe, LOCK_EX | LOCK_NB));  // the deleted file is let go
  ::close(probe);

  ASSERT_EQ(0, run.sim.files.CreateFixedFile("spool.tmp", h));
  ASSERT_EQ(0, run.sim.files.CloseFile(h));
  EXPECT_TRUE(lockedByTheRun("spool.tmp"));
  run.sim.Shutdown();
  EXPECT_FALSE(lockedByTheRun("spool.tmp"));
}

// The whole run: a link planted as the test file or the spool file stops
// the run before anything is written through it; the user's /O name is
// opened as named, a link of theirs included.
TEST_F(FixedFile, RunsRefuseALinkAsTestOrSpoolFile) {
  run.WriteFile("in.txt", "text\r\n");
  fs::create_symlink(Path("victim.txt"), Path("Vellumix.tst"));
  EXPECT_EQ(9, run.Run({"/X", "/#"}));
  EXPECT_NE(std::string::npos,
            run.sim.console.out.find("Could not create temporary file for Vellumix test\r\n"
                                     "Vellumix Aborted\r\n"));
  EXPECT_TRUE(fs::is_symlink(Path("Vellumix.tst")));
  EXPECT_EQ("the user's own text", run.ReadFile("victim.txt"));

  run.sim.console.out.clear();
  run.sim.spooler.installed = true;
  fs::create_symlink(Path("victim.txt"), Path("vellumix.swp"));
  EXPECT_EQ(9, run.Run({"in.txt", "/Q"}));
  EXPECT_NE(std::string::npos,
            run.sim.console.out.find("File: vellumix.swp can not be created. Vellumix Terminated"));
  EXPECT_TRUE(run.sim.spooler.submitted.empty());
  EXPECT_EQ("the user's own text", run.ReadFile("victim.txt"));

  fs::create_symlink(Path("victim.txt"), Path("mine.prn"));
  EXPECT_EQ(0, run.Run({"in.txt", "/Omine.prn", "/IN"}));
  EXPECT_NE(std::string::npos, run.ReadFile("victim.txt").find("text\r\n"));
}

// Another user, in a shared sticky folder, makes a fixed name first (open to
// everyone, held under a lock or not): the run refuses it at once and
// writes nothing into it.
class OtherUsersFile {
 public:
  // Makes path as user nobody, with text in it; locked: held under flock
  // until this ends.
  OtherUsersFile(const std::string& path, bool locked) {
    const passwd* nobody = ::getpwnam("nobody");
    int ready[2], done[2];
    if (nobody == nullptr || ::pipe(ready) != 0 || ::pipe(done) != 0) return;
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    child_ = ::fork();
    if (child_ == 0) {
      ::close(ready[0]);
      ::close(done[1]);
      char ok = 0;
      ::umask(0);
      if (::setgid(gid) == 0 && ::setuid(uid) == 0) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        ok = fd >= 0 && ::write(fd, "theirs", 6) == 6 && (!locked || ::flock(fd, LOCK_EX) == 0);
      }
      if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
      char end;
      while (::read(done[0], &end, 1) < 0 && errno == EINTR) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(done[0]);
    done_ = done[1];
    char ok = 0;
    made_ = child_ > 0 && ::read(ready[0], &ok, 1) == 1 && ok == 1;
    ::close(ready[0]);
  }
  ~OtherUsersFile() {
    if (done_ >= 0) ::close(done_);
    if (child_ > 0) ::waitpid(child_, nullptr, 0);
  }
  bool made() const { return made_; }

 private:
  pid_t child_ = -1;
  int done_ = -1;
  bool made_ = false;
};

TEST_F(FixedFile, AnotherUsersFileUnderTheNameIsRefusedAtOnce) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to make the other user's file as nobody";
  ASSERT_EQ(0, ::chmod(run.dir.c_str(), 01777));
  run.WriteFile("in.txt", "secret\r\n");
  run.sim.spooler.installed = true;
  struct Case {
    const char* name;
    std::vector<std::string> parameters;
    const char* message;
  } cases[] = {
      {"Vellumix.tst", {"/X", "/#"}, "Could not create temporary file for Vellumix test\r\n"},
      {"vellumix.swp", {"in.txt", "/Q"}, "File: vellumix.swp can not be created."},
  };
  for (const Case& c : cases) {
    for (const bool locked : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (locked ? ", locked" : ""));
      fs::remove(Path(c.name));
      run.sim.console.out.clear();
      run.sim.spooler.submitted.clear();
      OtherUsersFile theirs(Path(c.name), locked);
      ASSERT_TRUE(theirs.made()) << "nobody cannot write into " << run.dir;
      const auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(9, run.Run(c.parameters));
      // A run that waited for their lock would take seconds.
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
      EXPECT_NE(std::string::npos, run.sim.console.out.find(c.message)) << run.sim.console.out;
      EXPECT_EQ("theirs", run.ReadFile(c.name));
      EXPECT_TRUE(run.sim.spooler.submitted.empty());
    }
  }
}

// A run of the user's own that keeps the name is waited for a while, not
// for ever; then the name is refused like another user's.
TEST_F(FixedFile, ALockThatIsNeverLetGoIsWaitedForABoundedTime) {
  run.WriteFile("in.txt", "text\r\n");
  run.WriteFile("vellumix.swp", "the other run's job");
  const int other = ::open(Path("vellumix.swp").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(0, ::flock(other, LOCK_EX));
  run.sim.spooler.installed = true;
  EXPECT_EQ(9, run.Run({"in.txt", "/Q"}));
  EXPECT_NE(std::string::npos,
            run.sim.console.out.find("File: vellumix.swp can not be created. Vellumix Terminated"));
  EXPECT_EQ("the other run's job", run.ReadFile("vellumix.swp"));
  ::close(other);
}

}  // namespace
