// The program in a real terminal: a pseudo-terminal is its controlling
// terminal, standard input and standard output. Esc stops the run, questions
// take one key without Enter, and the terminal is left as it was found after
// every kind of end.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "tests/e2e/e2e_rows.h"

using namespace e2e;

namespace {

constexpr int kTimeoutMs = 30000;

// One run of the program on a pseudo-terminal of its own.
class TerminalRun {
 public:
  // program: Vellumix.exe, or the vellumix command.
  TerminalRun(const E2eDir& dir, const std::vector<std::string>& args,
              const char* program = VELLUMIX_EXE) {
    struct winsize ws {};
    ws.ws_row = 25;
    ws.ws_col = 80;
    if (::openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) {
      ADD_FAILURE() << "openpty: " << std::strerror(errno);
      return;
    }
    // Line ends as the program writes them, not as the terminal turns them.
    struct termios mode {};
    ::tcgetattr(slave_, &mode);
    mode.c_oflag &= static_cast<tcflag_t>(~ONLCR);
    ::tcsetattr(slave_, TCSANOW, &mode);
    ::tcgetattr(slave_, &before_);
    std::vector<std::string> argStore{program};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string socket = "CUPS_SERVER=" + dir.path() + "/no-print-system.sock";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();
      ::ioctl(slave_, TIOCSCTTY, 0);
      ::dup2(slave_, 0);
      ::dup2(slave_, 1);
      ::dup2(slave_, 2);
      ::close(master_);
      if (slave_ > 2) ::close(slave_);
      if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
      ::putenv(const_cast<char*>(socket.c_str()));
      ::unsetenv("PRINTER");
      ::unsetenv("LPDEST");
      ::unsetenv("XDG_CONFIG_HOME");
      ::setenv("HOME", dir.path().c_str(), 1);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }

  ~TerminalRun() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }

  // Reads until the text has appeared in the output; false on time-out.
  bool WaitFor(const std::string& text, int times = 1) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
    while (Count(text) < times) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      ReadSome(100);
    }
    return true;
  }

  int Count(const std::string& text) const {
    int n = 0;
    for (std::size_t at = out_.find(text); at != std::string::npos; at = out_.find(text, at + 1))
      ++n;
    return n;
  }

  void Type(const std::string& keys) {
    ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  void Signal(int sig) { ::kill(pid_, sig); }

  // Waits for the end; the exit code, or 128 + the signal.
  int Wait() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
    int status = 0;
    for (;;) {
      ReadSome(20);
      pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) break;
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the program did not end; output so far:\n" << ShowBytes(out_);
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
    }
    while (ReadSome(0)) {
    }
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // The terminal's mode now, compared with the mode before the run.
  void ExpectTerminalAsFound() const {
    struct termios after {};
    ASSERT_EQ(::tcgetattr(slave_, &after), 0);
    EXPECT_EQ(after.c_lflag, before_.c_lflag) << "local modes (ICANON, ECHO) not restored";
    EXPECT_EQ(after.c_iflag, before_.c_iflag);
    EXPECT_EQ(after.c_oflag, before_.c_oflag);
    EXPECT_EQ(after.c_cc[VMIN], before_.c_cc[VMIN]);
    EXPECT_EQ(after.c_cc[VTIME], before_.c_cc[VTIME]);
  }

  bool InRawMode() const {
    struct termios now {};
    ::tcgetattr(slave_, &now);
    return (now.c_lflag & ICANON) == 0;
  }

  const std::string& out() const { return out_; }

  // What was typed and never read by the program.
  std::string UnreadInput() const {
    struct termios t {};
    ::tcgetattr(slave_, &t);
    struct termios raw = t;
    raw.c_lflag &= static_cast<tcflag_t>(~ICANON);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(slave_, TCSANOW, &raw);
    char buf[64];
    ssize_t n = ::read(slave_, buf, sizeof buf);
    ::tcsetattr(slave_, TCSANOW, &t);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
  }

 private:
  bool ReadSome(int timeoutMs) {
    struct pollfd p {
      master_, POLLIN, 0
    };
    if (::poll(&p, 1, timeoutMs) <= 0 || (p.revents & POLLIN) == 0) return false;
    char buf[4096];
    ssize_t r = ::read(master_, buf, sizeof buf);
    if (r <= 0) return false;
    out_.append(buf, static_cast<std::size_t>(r));
    return true;
  }

  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  struct termios before_ {};
  std::string out_;
};

// A FIFO that the program prints into and the test drains: while nobody
// reads it, the program stays inside the file it is printing.
class OutputFifo {
 public:
  explicit OutputFifo(const std::string& path) {
    ::mkfifo(path.c_str(), 0600);
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  }
  ~OutputFifo() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Everything the program writes until it closes its end.
  std::string DrainWhile(TerminalRun& run) {
    int flags = ::fcntl(fd_, F_GETFL);
    ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    std::string bytes;
    char buf[65536];
    for (;;) {
      ssize_t r = ::read(fd_, buf, sizeof buf);
      if (r > 0) {
        bytes.append(buf, static_cast<std::size_t>(r));
        continue;
      }
      if (r == 0) break;
      if (errno != EINTR) break;
    }
    (void)run;
    return bytes;
  }

 private:
  int fd_ = -1;
};

std::string ManyLines(int count) {
  std::string s;
  for (int i = 1; i <= count; ++i) s += "Line " + std::to_string(i) + " of a long file\r\n";
  return s;
}

TEST(TerminalE2e, EscDuringTheSecondOfThreeFilesFinishesItAndStartsNoOther) {
  E2eDir dir;
  WriteFiles(dir, {{"a.txt", "first\r\n"}, {"b.txt", ManyLines(200000)}, {"c.txt", "third\r\n"}});
  OutputFifo fifo(dir.path() + "/out.fifo");
  TerminalRun run(dir, {"*.txt", "/Oout.fifo"});
  ASSERT_TRUE(run.WaitFor("Printing File: b.txt")) << ShowBytes(run.out());
  // Soon the FIFO is full and the program waits inside b.txt.
  ASSERT_TRUE(run.WaitFor("Page 60")) << ShowBytes(run.out());
  EXPECT_TRUE(run.InRawMode()) << "no one-key mode during the run";
  run.Type("\x1b");
  std::string printed = fifo.DrainWhile(run);
  EXPECT_EQ(run.Wait(), 0);
  const std::string& out = run.out();
  EXPECT_NE(out.find("File a.txt complete."), std::string::npos);
  EXPECT_NE(out.find("File b.txt complete."), std::string::npos);
  EXPECT_EQ(out.find("c.txt"), std::string::npos) << "a third file was started";
  EXPECT_NE(out.find("Print Total: 2 Files"), std::string::npos);
  EXPECT_TRUE(out.size() >= 34 &&
              out.substr(out.size() - 34) == "Vellumix Terminated by operator.\r\n")
      << ShowBytes(out.substr(out.size() > 200 ? out.size() - 200 : 0));
  // Stopped after a line: far from all of b.txt was printed, and the end
  // sequence was still sent after the last page's eject.
  EXPECT_EQ(printed.find("Line 200000 "), std::string::npos);
  ASSERT_GE(printed.size(), 4u);
  EXPECT_EQ(printed.substr(printed.size() - 4), "\r\f" + kReset);
  run.ExpectTerminalAsFound();
}

TEST(TerminalE2e, EscInsideAColumnSheetPrintsNoFurtherSheet) {
  E2eDir dir;
  WriteFiles(dir, {{"a.txt", ManyLines(300000)}});
  OutputFifo fifo(dir.path() + "/out.fifo");
  TerminalRun run(dir, {"a.txt", "/C4", "/Oout.fifo"});
  ASSERT_TRUE(run.WaitFor("Page 40")) << ShowBytes(run.out());  // ten sheets on
  run.Type("\x1b");
  std::string printed = fifo.DrainWhile(run);
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_NE(run.out().find("Vellumix Terminated by operator."), std::string::npos);
  EXPECT_EQ(printed.find("Line 300000 "), std::string::npos);
  ASSERT_GE(printed.size(), kReset.size());
  EXPECT_EQ(printed.substr(printed.size() - kReset.size()), kReset) << "no end sequence";
  // Every sheet line that went out is whole: the sheet stops between lines.
  std::size_t setupEnd = printed.find("\x1b&a0R");
  ASSERT_NE(setupEnd, std::string::npos);
  std::string body = printed.substr(setupEnd + 5, printed.size() - setupEnd - 5 - kReset.size());
  ASSERT_FALSE(body.empty());
  EXPECT_TRUE(body.size() >= 2 &&
              (body.substr(body.size() - 2) == "\r\n" || body.substr(body.size() - 2) == "\r\f"))
      << ShowBytes(body.substr(body.size() > 80 ? body.size() - 80 : 0));
  run.ExpectTerminalAsFound();
}

// /D with no print system: every write fails, and after two tries the
// question comes; each answer is one key, without Enter.
TEST(TerminalE2e, PrinterQuestionTakesOneKeyYesThenNo) {
  E2eDir dir;
  WriteFiles(dir, {{"a.txt", "hello\r\n"}});
  TerminalRun run(dir, {"a.txt", "/D"});
  ASSERT_TRUE(run.WaitFor("Printer not Ready, Try Again?")) << ShowBytes(run.out());
  EXPECT_TRUE(run.InRawMode());
  run.Type("y");
  // Asked again after two more tries: the Yes started the count afresh.
  ASSERT_TRUE(run.WaitFor("Printer not Ready, Try Again?", 2)) << ShowBytes(run.out());
  EXPECT_NE(run.out().find("Try Again?y"), std::string::npos) << "the key is echoed";
  run.Type("n");
  EXPECT_EQ(run.Wait(), 9);
  EXPECT_NE(run.out().find("Printer Problems - Program Aborted"), std::string::npos)
      << ShowBytes(run.out());
  run.ExpectTerminalAsFound();
}

// A cursor key is one key: it answers one question, not the next ones with
// the rest of its bytes, and no raw escape goes back to the screen.
TEST(TerminalE2e, ACursorKeyAtAQuestionIsOneKey) {
  E2eDir dir;
  WriteFiles(dir, {{"a.txt", "hello\r\n"}});
  TerminalRun run(dir, {"a.txt", "/D"});
  ASSERT_TRUE(run.WaitFor("Printer not Ready, Try Again?")) << ShowBytes(run.out());
  const std::size_t asked = run.out().size();
  run.Type("\x1b[A");
  EXPECT_EQ(run.Wait(), 9);
  EXPECT_NE(run.out().find("Printer Problems - Program Aborted"), std::string::npos);
  EXPECT_EQ(run.out().find('\x1b', asked), std::string::npos) << ShowBytes(run.out());
  EXPECT_EQ(run.UnreadInput(), "");
  run.ExpectTerminalAsFound();
}

// The vellumix command on a terminal: its messages and the live page
// counter on standard error (here the terminal), Esc stops after the
// current line with exit code 1, and the printer question takes one key.
TEST(TerminalE2e, VellumixStopsAtEscWithExitCodeOne) {
  E2eDir dir;
  WriteFiles(dir, {{"a.txt", "first\r\n"}, {"b.txt", ManyLines(200000)}, {"c.txt", "third\r\n"}});
  OutputFifo fifo(dir.path() + "/out.fifo");
  TerminalRun run(dir, {"-o", "out.fifo", "a.txt", "b.txt", "c.txt"}, VELLUMIX_COMMAND);
  ASSERT_TRUE(run.WaitFor("b.txt: Page 1")) << ShowBytes(run.out());
  ASSERT_TRUE(run.WaitFor("Page 60")) << ShowBytes(run.out());
  EXPECT_TRUE(run.InRawMode());
  run.Type("\x1b");
  std::string printed = fifo.DrainWhile(run);
  EXPECT_EQ(run.Wait(), 1);
  const std::string& out = run.out();
  EXPECT_NE(out.find("vellumix: a.txt: 1 page, 1 line\n"), std::string::npos) << ShowBytes(out);
  EXPECT_NE(out.find("\r\x1b[Kvellumix: b.txt: "), std::string::npos)
      << "the counter is taken away";
  EXPECT_EQ(out.find("c.txt"), std::string::npos) << "a third file was started";
  EXPECT_NE(out.find("vellumix: total: 2 files"), std::string::npos);
  const std::string stopped = "vellumix: stopped\n";
  EXPECT_TRUE(out.size() >= stopped.size() && out.substr(out.size() - stopped.size()) == stopped)
      << ShowBytes(out.substr(out.size() > 200 ? out.size() - 200 : 0));
  EXPECT_EQ(out.find("Vellum Writer"), std::string::npos);
  EXPECT_EQ(printed.find("Line 200000 "), std::string::npos);
  ASSERT_GE(printed.size(), 4u);
  EXPECT_EQ(printed.substr(printed.size() - 4), "\r\f" + kReset);
  run.ExpectTerminalAsFound();
}

TEST(TerminalE2e, VellumixAsksItsPrinterQuestionOnTheTerminal) {
  E2eDir dir;
  WriteFiles(dir, {{"a.txt", "hello\r\n"}});
  TerminalRun run(dir, {"-o", "/dev/full", "a.txt"}, VELLUMIX_COMMAND);
  const std::string question = "vellumix: /dev/full: cannot be written; try again? (y/n) ";
  ASSERT_TRUE(run.WaitFor(question)) << ShowBytes(run.out());
  run.Type("y");
  ASSERT_TRUE(run.WaitFor(question + "y\n")) << ShowBytes(run.out());
  ASSERT_TRUE(run.WaitFor(question, 2)) << ShowBytes(run.out());
  run.Type("n");
  EXPECT_EQ(run.Wait(), 1);
  EXPECT_NE(run.out().find(question + "n\nvellumix: /dev/full: stopped\n"), std::string::npos)
      << ShowBytes(run.out());
  run.ExpectTerminalAsFound();
}

// Every way a run can end leaves the terminal in the mode it was found in.
struct EndCase {
  const char* what;
  std::vector<std::string> args;
  const char* waitFor;  // shown once the program is well inside its run
  int signal;           // sent then (0: none; -1: type Ctrl-C)
  int exitCode;
};

TEST(TerminalE2e, TerminalIsRestoredAfterEveryKindOfEnd) {
  const EndCase cases[] = {
      {"normal end", {"a.txt", "/Oout.prn"}, nullptr, 0, 0},
      {"exit code 9", {"none.txt", "/Oout.prn"}, nullptr, 0, 9},
      {"usage screen", {}, nullptr, 0, 0},
      {"runtime error", {"C:\\proc\\self\\mem", "/Oout.prn"}, nullptr, 0, -1},
      {"Ctrl-C", {"a.txt", "/D"}, "Try Again?", -1, 128 + SIGINT},
      {"SIGTERM", {"a.txt", "/D"}, "Try Again?", SIGTERM, 128 + SIGTERM},
      {"SIGHUP", {"a.txt", "/D"}, "Try Again?", SIGHUP, 128 + SIGHUP},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.what);
    E2eDir dir;
    WriteFiles(dir, {{"a.txt", "hello\r\n"}});
    TerminalRun run(dir, c.args);
    if (c.waitFor != nullptr) {
      ASSERT_TRUE(run.WaitFor(c.waitFor)) << ShowBytes(run.out());
      EXPECT_TRUE(run.InRawMode());
      if (c.signal == -1) {
        run.Type("\x03");
      } else {
        run.Signal(c.signal);
      }
    }
    int code = run.Wait();
    if (c.exitCode >= 0) {
      EXPECT_EQ(code, c.exitCode) << ShowBytes(run.out());
    } else {
      EXPECT_NE(run.out().find("Runtime error "), std::string::npos) << ShowBytes(run.out());
      EXPECT_NE(code, 0);
      EXPECT_LT(code, 128) << "ended by a signal";
    }
    run.ExpectTerminalAsFound();
  }
}

}  // namespace
