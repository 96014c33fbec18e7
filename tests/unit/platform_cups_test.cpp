// The print system behind PRN and the spooler, against a real private CUPS
// server: the job's bytes unchanged, one job per run, a lost connection
// replaced without loss and without touching another's job, and a server
// that never answers given up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/CupsPrint.h"
#include "tests/cups-rig/CupsRig.h"

namespace {

class CupsPrintTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A broken connection must come back as an error, not end the tests.
    ::signal(SIGPIPE, SIG_IGN);
    // The user's own default destination would override the server's.
    ::unsetenv("PRINTER");
    ::unsetenv("LPDEST");
  }
};

std::string AllByteValues() {
  std::string s;
  for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
  return s;
}

TEST_F(CupsPrintTest, PrnIsOneJobWithEveryByteUnchanged) {
  CupsRig rig;
  ASSERT_EQ(rig.error(), "");
  CupsPrint prn(rig.socket());
  EXPECT_TRUE(prn.HasDefaultDestination());
  EXPECT_TRUE(prn.Finish());  // nothing written: no job at all
  EXPECT_FALSE(prn.JobOpen());

  // Small texts, every byte value, and one larger than the library's buffer.
  std::string big(100000, 'x');
  for (std::size_t i = 0; i < big.size(); i += 97) big[i] = '\n';
  std::string expected;
  for (const std::string& text :
       {std::string("\x1b"
                    "E"),
        AllByteValues(), big, std::string("     line\r\n"), std::string("\r\f")}) {
    ASSERT_TRUE(prn.Write(text.data(), text.size()));
    expected += text;
  }
  EXPECT_TRUE(prn.JobOpen());
  ASSERT_TRUE(prn.Finish());
  EXPECT_FALSE(prn.JobOpen());
  ASSERT_EQ(rig.WaitJob(1), "completed");
  EXPECT_EQ(rig.JobBytes(1), expected);
  EXPECT_EQ(rig.PrintedJobs(), 1u);
}

TEST_F(CupsPrintTest, LostConnectionIsReplacedByAJobHoldingEverything) {
  CupsRig rig;
  ASSERT_EQ(rig.error(), "");
  CupsPrint prn(rig.socket());
  const std::string first(CupsPrint::kSendBuffer, 'a'), second = "second part\r\n",
                                                        third(CupsPrint::kSendBuffer, 'c');
  ASSERT_TRUE(prn.Write(first.data(), first.size()));  // sent at once: a full buffer
  rig.Stop();
  ASSERT_TRUE(prn.Write(second.data(), second.size()));  // taken, not yet sent
  EXPECT_FALSE(prn.Write(third.data(), third.size()));   // the user is asked; says yes
  ASSERT_TRUE(rig.Start());
  ASSERT_TRUE(prn.Write(third.data(), third.size()));
  ASSERT_TRUE(prn.Finish());
  ASSERT_EQ(rig.WaitJob(1), "completed");
  EXPECT_EQ(rig.JobBytes(1), first + second + third);
  EXPECT_EQ(rig.PrintedJobs(), 1u);
}

// A restarted server numbers jobs afresh: the number of the broken job now
// belongs to a job held by another client, which must stay as it is, even
// when it has this run's user and title; the broken job is replaced by one
// holding everything.
TEST_F(CupsPrintTest, RestartedServerKeepsTheJobThatTookTheBrokenJobsNumber) {
  struct Other {
    const char* who;
    std::string lpOptions;
  };
  for (const Other& other : {Other{"another user", "-U someone -t letter"},
                             Other{"this user and title", "-t Vellumix"}}) {
    SCOPED_TRACE(other.who);
    CupsRig rig;
    ASSERT_EQ(rig.error(), "");
    CupsPrint prn(rig.socket());
    const std::string first = "first part\r\n", second(CupsPrint::kSendBuffer, 's');
    ASSERT_TRUE(prn.Write(first.data(), first.size()));  // job 1
    rig.Stop();
    EXPECT_FALSE(prn.Write(second.data(), second.size()));
    ASSERT_TRUE(rig.Start());
    std::ofstream(rig.dir() + "/other.txt") << "another client's text";
    ASSERT_EQ(rig.Client("lp -d testq -H hold -o raw " + other.lpOptions + " " + rig.dir() +
                         "/other.txt"),
              0);
    ASSERT_EQ(rig.JobState(1), "pending-held");

    ASSERT_TRUE(prn.Write(second.data(), second.size()));  // job 2
    ASSERT_TRUE(prn.Finish());
    ASSERT_EQ(rig.WaitJob(2), "completed");
    EXPECT_EQ(rig.JobBytes(2), first + second);
    EXPECT_EQ(rig.JobState(1), "pending-held");
  }
}

// The copy kept for a resend: in the first directory that takes a file,
// else in memory up to its bound, beyond which it is incomplete; a file
// that can grow no further (a full disk) moves to memory.
TEST(ResendCopyTest, LivesWhereItCanAndNeverLosesAByteSilently) {
  struct Case {
    const char* name;
    std::vector<std::string> dirs;
    std::size_t bound;
    rlim_t fileLimit;
    bool inMemory, complete;
  };
  const std::string text = AllByteValues() + "\r\n" + AllByteValues();
  ::signal(SIGXFSZ, SIG_IGN);  // a file at its limit is a failed write
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  for (const Case& c :
       {Case{"missing TMPDIR, then /tmp", {"/missing", "/tmp"}, 16, RLIM_INFINITY, false, true},
        Case{"no usable directory", {"/missing", "/missing/too"}, 1024, RLIM_INFINITY, true, true},
        Case{"beyond the memory bound", {"/missing"}, 400, RLIM_INFINITY, true, false},
        Case{"a file that can grow no further", {"/tmp"}, 1024, 300, true, true}}) {
    SCOPED_TRACE(c.name);
    rlimit limit = before;
    limit.rlim_cur = std::min(c.fileLimit, before.rlim_max);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    ResendCopy copy(c.dirs, c.bound);
    copy.Append(text.data(), 300);
    copy.Append(text.data() + 300, 100);
    copy.Cut(350);  // the last write was not taken
    copy.Append(text.data() + 350, text.size() - 350);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
    EXPECT_EQ(copy.inMemory(), c.inMemory);
    ASSERT_EQ(copy.complete(), c.complete);
    if (!c.complete) continue;
    std::string back(copy.size(), '\0');
    ASSERT_EQ(copy.Read(0, back.data(), back.size()), static_cast<long>(text.size()));
    EXPECT_EQ(back, text);
  }
}

TEST_F(CupsPrintTest, SubmitSendsTheFileAsItIs) {
  CupsRig rig;
  ASSERT_EQ(rig.error(), "");
  std::string file = rig.dir() + "/spool.swp";
  std::string bytes = AllByteValues() + std::string(70000, '\f');
  std::ofstream(file, std::ios::binary) << bytes;
  CupsPrint spooler(rig.socket());
  ASSERT_EQ(spooler.SubmitFile(file), 0);
  ASSERT_EQ(rig.WaitJob(1), "completed");
  EXPECT_EQ(rig.JobBytes(1), bytes);

  // Nothing to print: accepted without a job, which the server would refuse.
  std::ofstream(rig.dir() + "/empty.swp").close();
  EXPECT_EQ(spooler.SubmitFile(rig.dir() + "/empty.swp"), 0);
  EXPECT_EQ(spooler.SubmitFile(rig.dir() + "/missing.swp"), CupsPrint::kFileNotFound);
  EXPECT_EQ(spooler.SubmitFile(rig.dir()), CupsPrint::kAccessDenied);
  EXPECT_EQ(rig.PrintedJobs(), 1u);
}

// Another run writing the same spool file while it is sent: the job of the
// mixture is cancelled, and the submission is not said to be done.
TEST_F(CupsPrintTest, SpoolFileWrittenDuringTheSubmissionIsNotSubmitted) {
  CupsRig rig;
  ASSERT_EQ(rig.error(), "");
  const std::string file = rig.dir() + "/spool.swp";
  constexpr off_t kSize = 16 << 20;
  std::ofstream(file, std::ios::binary) << std::string(kSize, 'a');
  std::atomic<bool> writing{false}, done{false};
  std::thread other([&] {
    int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    for (off_t at = 0; !done; at = (at + 4093) % kSize) {
      if (::pwrite(fd, "b", 1, at) == 1) writing = true;
    }
    ::close(fd);
  });
  while (!writing) std::this_thread::yield();
  CupsPrint spooler(rig.socket());
  testing::internal::CaptureStderr();
  std::uint8_t result = spooler.SubmitFile(file);
  std::string said = testing::internal::GetCapturedStderr();
  done = true;
  other.join();
  EXPECT_EQ(result, CupsPrint::kRefused);
  EXPECT_EQ(said, "Vellumix: the spool file changed while it was sent; it was not submitted\n");
  EXPECT_EQ(rig.WaitJob(1), "exit 1: canceled");
  EXPECT_EQ(rig.PrintedJobs(), 0u);
}

// A server that takes connections and never answers (a socket nobody
// accepts on): every request gives up instead of holding the run.
TEST_F(CupsPrintTest, ServerThatNeverAnswersIsGivenUp) {
  char pattern[] = "/tmp/cups-mute.XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  std::string dir = pattern, path = dir + "/cups.sock";
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  path.copy(addr.sun_path, sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(fd, 64), 0);
  std::ofstream(dir + "/spool.swp") << "text";

  CupsPrint mute(path, 200);
  EXPECT_FALSE(mute.HasDefaultDestination());
  EXPECT_FALSE(mute.Write("x", 1));
  EXPECT_FALSE(mute.JobOpen());
  EXPECT_EQ(mute.SubmitFile(dir + "/spool.swp"), CupsPrint::kUnavailable);
  ::close(fd);
  std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// No part of a job prints before it is whole: while it is sent the job is
// held; a run ended by a signal cancels it, and so does a run whose job
// could not be finished.
TEST_F(CupsPrintTest, AJobPrintsWholeOrNotAtAll) {
  CupsRig rig;
  ASSERT_EQ(rig.error(), "");
  const std::string part(3 * CupsPrint::kSendBuffer + 100, 'p');
  {
    CupsPrint prn(rig.socket());
    ASSERT_TRUE(prn.Write(part.data(), part.size()));
    EXPECT_EQ(rig.JobState(1), "pending-held");
    ASSERT_TRUE(prn.Finish());
    EXPECT_EQ(prn.requestId(), "testq-1");
    EXPECT_EQ(rig.WaitJob(1), "completed");
    ASSERT_TRUE(prn.Write(part.data(), part.size()));  // job 2, of a run that fails
    prn.Cancel();
    EXPECT_EQ(rig.WaitJob(2), "exit 1: canceled");
    EXPECT_TRUE(prn.Finish());  // nothing left to print
  }
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(sig);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::signal(sig, SIG_DFL);
      CupsPrint prn(rig.socket());
      if (!prn.Write(part.data(), part.size())) ::_exit(3);
      ::raise(sig);
      ::_exit(4);  // not reached: the signal ends the run
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), sig);
  }
  for (int id : {3, 4, 5}) EXPECT_EQ(rig.WaitJob(id), "exit 1: canceled") << id;
  EXPECT_EQ(rig.PrintedJobs(), 1u);
}

}  // namespace

namespace {

// Between the run and the server: forwards every connection, and while
// `stall` is set stops reading from the run once a connection has carried
// `after` bytes, until it is cleared; then it reads on.
class StallingProxy {
 public:
  StallingProxy(std::string server, std::size_t after) : server_(std::move(server)), after_(after) {
    char pattern[] = "/tmp/cups-stall.XXXXXX";
    dir_ = ::mkdtemp(pattern);
    path_ = dir_ + "/proxy.sock";
    listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    path_.copy(a.sun_path, sizeof a.sun_path - 1);
    ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listen_, 16);
    acceptor_ = std::thread([this] { Accept(); });
  }
  ~StallingProxy() {
    done_ = true;
    stall = false;
    ::shutdown(listen_, SHUT_RDWR);
    acceptor_.join();
    for (std::thread& t : pumps_) t.join();
    ::close(listen_);
    std::filesystem::remove_all(dir_);
  }
  const std::string& path() const { return path_; }
  std::atomic<bool> stall{true};
  std::atomic<bool> stalled{false};

 private:
  void Accept() {
    for (;;) {
      int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return;
      pumps_.emplace_back([this, client] { Pump(client); });
    }
  }
  void Pump(int client) {
    int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    server_.copy(a.sun_path, sizeof a.sun_path - 1);
    if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(client);
      ::close(server);
      return;
    }
    std::size_t carried = 0;
    char buffer[16384];
    while (!done_) {
      const bool hold = stall && carried >= after_;
      if (hold) stalled = true;
      pollfd p[2] = {{client, static_cast<short>(hold ? 0 : POLLIN), 0}, {server, POLLIN, 0}};
      if (::poll(p, 2, 20) <= 0) continue;
      if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        ssize_t r = ::read(client, buffer, sizeof buffer);
        if (r <= 0 || ::write(server, buffer, static_cast<std::size_t>(r)) != r) break;
        carried += static_cast<std::size_t>(r);
      }
      if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
        ssize_t r = ::read(server, buffer, sizeof buffer);
        if (r <= 0 || ::write(client, buffer, static_cast<std::size_t>(r)) != r) break;
      }
    }
    ::close(client);
    ::close(server);
  }

  std::string server_, dir_, path_;
  std::size_t after_;
  int listen_ = -1;
  std::atomic<bool> done_{false};
  std::thread acceptor_;
  std::vector<std::thread> pumps_;
};

// A server that stops reading after 1 MB until the run gives up on the
// connection, then reads on: the job it was given is cancelled without
// printing anything, and the replacement prints everything, once.
TEST_F(CupsPrintTest, StallingServerPrintsTheWholeJobOnce) {
  CupsRig rig;
  ASSERT_EQ(rig.error(), "");
  StallingProxy proxy(rig.socket(), 1u << 20);
  CupsPrint prn(proxy.path(), 300);
  std::string all;
  for (int i = 0; all.size() < (3u << 20); ++i) all += "line " + std::to_string(i) + "\r\n";
  constexpr std::size_t kLine = 4096;
  std::size_t at = 0;
  bool failed = false;
  for (; at < all.size(); at += kLine) {
    if (!prn.Write(all.data() + at, std::min(kLine, all.size() - at))) {
      failed = true;
      break;
    }
  }
  ASSERT_TRUE(failed);
  EXPECT_TRUE(proxy.stalled);
  proxy.stall = false;  // the server reads on
  for (; at < all.size(); at += kLine)
    ASSERT_TRUE(prn.Write(all.data() + at, std::min(kLine, all.size() - at)));
  ASSERT_TRUE(prn.Finish());
  EXPECT_EQ(rig.WaitJob(1), "exit 1: canceled");
  ASSERT_EQ(rig.WaitJob(2), "completed");
  EXPECT_EQ(rig.JobBytes(2), all);
  EXPECT_EQ(rig.PrintedJobs(), 1u);
}

}  // namespace
