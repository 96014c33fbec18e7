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

// How the program is started on its terminal: as the session leader that
// owns the terminal, or as a job of a small job-control shell, in the
// foreground or in the background.
enum class Start { kSessionLeader, kForegroundJob, kBackgroundJob };

// The job-control shell, run in the forked child: a session of its own on
// the terminal, the program as a job in a process group of its own, fg and
// bg done as shells do them (the commands 'f' and 'b' on the control pipe),
// and each stop, continue and end of the job reported as a line on the
// event pipe.
[[noreturn]] void RunJobShell(int slave, int control, int events, bool background,
                              const std::string& dir, char** argv) {
  ::setsid();
  ::ioctl(slave, TIOCSCTTY, 0);
  for (int sig : {SIGTTOU, SIGTTIN, SIGTSTP, SIGINT, SIGQUIT}) ::signal(sig, SIG_IGN);
  const pid_t job = ::fork();
  if (job == 0) {
    ::setpgid(0, 0);
    if (!background) ::tcsetpgrp(slave, ::getpgrp());
    for (int sig : {SIGTTOU, SIGTTIN, SIGTSTP, SIGINT, SIGQUIT}) ::signal(sig, SIG_DFL);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::dup2(slave, 2);
    if (slave > 2) ::close(slave);
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    ::execv(argv[0], argv);
    ::_exit(127);
  }
  ::setpgid(job, job);
  if (!background) ::tcsetpgrp(slave, job);
  auto report = [events](const std::string& line) {
    const std::string l = line + "\n";
    if (::write(events, l.data(), l.size()) < 0) ::_exit(1);
  };
  for (;;) {
    struct pollfd p {
      control, POLLIN, 0
    };
    if (::poll(&p, 1, 10) > 0) {
      char command = 0;
      if (::read(control, &command, 1) <= 0) {  // the test has gone
        ::kill(-job, SIGKILL);
        ::_exit(0);
      }
      ::tcsetpgrp(slave, command == 'f' ? job : ::getpgrp());
      ::kill(-job, SIGCONT);
    }
    int status = 0;
    if (::waitpid(job, &status, WNOHANG | WUNTRACED | WCONTINUED) != job) continue;
    if (WIFSTOPPED(status)) {
      ::tcsetpgrp(slave, ::getpgrp());  // the shell takes its terminal back
      report("stopped " + std::to_string(WSTOPSIG(status)));
    } else if (WIFCONTINUED(status)) {
      report("continued");
    } else {
      report(WIFEXITED(status) ? "exited " + std::to_string(WEXITSTATUS(status))
                               : "killed " + std::to_string(WTERMSIG(status)));
      ::_exit(0);
    }
  }
}

// One run of the program on a pseudo-terminal of its own.
class TerminalRun {
 public:
  // program: Vellumix.exe, or the vellumix command.
  TerminalRun(const E2eDir& dir, const std::vector<std::string>& args,
              Start start = Start::kSessionLeader, const char* program = VELLUMIX_EXE)
      : start_(start) {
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
    int control[2] = {-1, -1}, events[2] = {-1, -1};
    if (start != Start::kSessionLeader &&
        (::pipe2(control, O_CLOEXEC) != 0 || ::pipe2(events, O_CLOEXEC) != 0)) {
      ADD_FAILURE() << "pipe: " << std::strerror(errno);
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(master_);
      ::putenv(const_cast<char*>(socket.c_str()));
      ::unsetenv("PRINTER");
      ::unsetenv("LPDEST");
      ::unsetenv("XDG_CONFIG_HOME");  // no defaults file of the user's for vellumix
      ::setenv("HOME", dir.path().c_str(), 1);
      if (start != Start::kSessionLeader)
        RunJobShell(slave_, control[0], events[1], start == Start::kBackgroundJob, dir.path(),
                    argv.data());
      ::setsid();
      ::ioctl(slave_, TIOCSCTTY, 0);
      ::dup2(slave_, 0);
      ::dup2(slave_, 1);
      ::dup2(slave_, 2);
      if (slave_ > 2) ::close(slave_);
      if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    if (start != Start::kSessionLeader) {
      ::close(control[0]);
      ::close(events[1]);
      control_ = control[1];
      events_ = events[0];
    }
  }

  ~TerminalRun() {
    if (control_ >= 0) ::close(control_);  // the shell ends the job and itself
    if (pid_ > 0 && !ended_) {
      if (start_ == Start::kSessionLeader) ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    for (int fd : {master_, slave_, events_})
      if (fd >= 0) ::close(fd);
  }

  // Reads what the program has written to the terminal so far.
  void Pump() {
    while (ReadSome(0)) {
    }
  }

  // Job control, as a shell's fg and bg.
  void Foreground() { Command('f'); }
  void Background() { Command('b'); }
  // The job's next stop, continue or end ("stopped 20", "continued",
  // "exited 0"); empty when none comes within the time.
  std::string NextEvent(int timeoutMs = kTimeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      std::size_t end = pendingEvents_.find('\n');
      if (end != std::string::npos) {
        std::string line = pendingEvents_.substr(0, end);
        pendingEvents_.erase(0, end + 1);
        return line;
      }
      if (std::chrono::steady_clock::now() > deadline) return "";
      ReadSome(0);
      struct pollfd p {
        events_, POLLIN, 0
      };
      if (::poll(&p, 1, 10) > 0) {
        char buf[256];
        ssize_t r = ::read(events_, buf, sizeof buf);
        if (r > 0) pendingEvents_.append(buf, static_cast<std::size_t>(r));
      }
    }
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
    if (start_ != Start::kSessionLeader) return WaitForJob();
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

  // Waits until the program has taken the terminal; false on time-out.
  bool WaitForRawMode() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
    while (!InRawMode()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      ReadSome(10);
    }
    return true;
  }

  // The terminal's mode, as another program on it would read and set it.
  struct termios Mode() const {
    struct termios now {};
    ::tcgetattr(slave_, &now);
    return now;
  }
  void SetMode(const struct termios& mode) { ::tcsetattr(slave_, TCSANOW, &mode); }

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

  void Command(char c) { ASSERT_EQ(::write(control_, &c, 1), 1); }

  int WaitForJob() {
    for (;;) {
      std::string e = NextEvent();
      if (e.empty()) {
        ADD_FAILURE() << "the job did not end; output so far:\n" << ShowBytes(out_);
        return -1;
      }
      if (e.rfind("exited ", 0) == 0) return Ended(std::stoi(e.substr(7)));
      if (e.rfind("killed ", 0) == 0) return Ended(128 + std::stoi(e.substr(7)));
    }
  }
  int Ended(int code) {
    ::waitpid(pid_, nullptr, 0);
    while (ReadSome(0)) {
    }
    ended_ = true;
    return code;
  }

  Start start_;
  std::string pendingEvents_;  // event lines not yet taken
  int master_ = -1, slave_ = -1;
  int control_ = -1, events_ = -1;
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
  // Everything the program writes until it closes its end, the terminal
  // read meanwhile so that it never holds the run up; a failure when the run
  // does not close its end in time.
  std::string DrainWhile(TerminalRun& run) {
    std::string bytes;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
    char buf[65536];
    for (;;) {
      run.Pump();
      struct pollfd p {
        fd_, POLLIN, 0
      };
      if (::poll(&p, 1, 10) > 0) {
        ssize_t r = ::read(fd_, buf, sizeof buf);
        if (r > 0) {
          bytes.append(buf, static_cast<std::size_t>(r));
          continue;
        }
        if (r == 0) break;  // the program closed its end
        if (errno != EINTR && errno != EAGAIN) break;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the program did not close its output";
        break;
      }
    }
    return bytes;
  }
  // What the program writes for the given time, read slowly (at most 64 KB
  // every 20 ms) so that the run keeps going all the while; the terminal is
  // read meanwhile.
  std::string DrainFor(TerminalRun& run, int ms) {
    std::string bytes;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    char buf[65536];
    while (std::chrono::steady_clock::now() < deadline) {
      run.Pump();
      ::usleep(20000);
      ssize_t r = ::read(fd_, buf, sizeof buf);
      if (r > 0) bytes.append(buf, static_cast<std::size_t>(r));
    }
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
  TerminalRun run(dir, {"-o", "out.fifo", "a.txt", "b.txt", "c.txt"}, Start::kSessionLeader,
                  VELLUMIX_COMMAND);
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
  TerminalRun run(dir, {"-o", "/dev/full", "a.txt"}, Start::kSessionLeader, VELLUMIX_COMMAND);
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

// An output FIFO that nobody reads yet: the run waits for its reader (it
// no longer reads its own FIFO), and Esc or Ctrl-C ends the wait.
TEST(TerminalE2e, AWaitForTheReaderOfAnOutputFifoEndsWithEscOrCtrlC) {
  const struct {
    const char* what;
    const char* key;
    int exitCode;
    const char* says;
  } cases[] = {
      {"Esc", "\x1b", 9, "File: out.fifo can not be created. Vellumix Terminated\r\n"},
      {"Ctrl-C", "\x03", 128 + SIGINT, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    E2eDir dir;
    WriteFiles(dir, {{"a.txt", "hello\r\n"}});
    ASSERT_EQ(::mkfifo((dir.path() + "/out.fifo").c_str(), 0600), 0);
    TerminalRun run(dir, {"a.txt", "/Oout.fifo"});
    ASSERT_TRUE(run.WaitFor("Vellum Writer V2.4\r\n")) << ShowBytes(run.out());
    run.Type(c.key);
    EXPECT_EQ(run.Wait(), c.exitCode) << ShowBytes(run.out());
    EXPECT_NE(run.out().find(c.says), std::string::npos) << ShowBytes(run.out());
    run.ExpectTerminalAsFound();
  }
}

// A pager on the same terminal (Vellumix.exe big.txt /ONUL | less) sets a
// mode of its own while the run goes on: the run's end leaves that mode.
TEST(TerminalE2e, AModeAnotherProgramSetIsLeftToIt) {
  E2eDir dir;
  WriteFiles(dir, {{"a.txt", ManyLines(300000)}});
  OutputFifo fifo(dir.path() + "/out.fifo");
  TerminalRun run(dir, {"a.txt", "/Oout.fifo"});
  ASSERT_TRUE(run.WaitFor("Page 20")) << ShowBytes(run.out());
  ASSERT_TRUE(run.InRawMode());
  struct termios pager = run.Mode();
  pager.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  pager.c_cc[VMIN] = 1;
  pager.c_cc[VTIME] = 0;
  run.SetMode(pager);
  run.Type("\x1b");
  fifo.DrainWhile(run);
  EXPECT_EQ(run.Wait(), 0);
  const struct termios after = run.Mode();
  EXPECT_EQ(after.c_lflag, pager.c_lflag)
      << "the mode found at the start put back over the pager's";
  EXPECT_EQ(after.c_cc[VMIN], 1);
}

// Ctrl-Z gives the terminal back and stops; bg goes on printing without
// reading a key and without being stopped again; fg takes the terminal
// again, so that Esc works at once.
TEST(TerminalE2e, CtrlZThenBgThenFg) {
  E2eDir dir;
  WriteFiles(dir, {{"a.txt", ManyLines(300000)}});
  OutputFifo fifo(dir.path() + "/out.fifo");
  TerminalRun run(dir, {"a.txt", "/Oout.fifo"}, Start::kForegroundJob);
  ASSERT_TRUE(run.WaitFor("Page 20")) << ShowBytes(run.out());
  EXPECT_TRUE(run.InRawMode());

  run.Type("\x1a");
  ASSERT_EQ(run.NextEvent(), "stopped " + std::to_string(SIGTSTP));
  run.ExpectTerminalAsFound();

  run.Background();
  ASSERT_EQ(run.NextEvent(), "continued");
  const std::string inTheBackground = fifo.DrainFor(run, 1000);
  EXPECT_GT(inTheBackground.size(), 100000u) << "the run stood still in the background";
  EXPECT_EQ(run.NextEvent(300), "") << "stopped in the background";
  run.ExpectTerminalAsFound();

  run.Foreground();  // of a job that runs: no stop ends, so no event
  EXPECT_TRUE(run.WaitForRawMode()) << "the terminal was not taken again";
  run.Type("\x1b");
  fifo.DrainWhile(run);
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_NE(run.out().find("Vellumix Terminated by operator.\r\n"), std::string::npos)
      << ShowBytes(run.out().substr(run.out().size() > 300 ? run.out().size() - 300 : 0));
  run.ExpectTerminalAsFound();
}

// Started in the background: the terminal is the shell's until fg. A
// question asked there waits for the foreground instead of stopping the run.
TEST(TerminalE2e, StartedInTheBackground) {
  {
    SCOPED_TRACE("printing");
    E2eDir dir;
    WriteFiles(dir, {{"a.txt", ManyLines(300000)}});
    OutputFifo fifo(dir.path() + "/out.fifo");
    TerminalRun run(dir, {"a.txt", "/Oout.fifo"}, Start::kBackgroundJob);
    EXPECT_GT(fifo.DrainFor(run, 1000).size(), 100000u);
    EXPECT_EQ(run.NextEvent(300), "") << "stopped in the background";
    run.ExpectTerminalAsFound();
    run.Foreground();
    EXPECT_TRUE(run.WaitForRawMode()) << "the terminal was not taken at fg";
    run.Type("\x1b");
    fifo.DrainWhile(run);
    EXPECT_EQ(run.Wait(), 0);
    EXPECT_NE(run.out().find("Vellumix Terminated by operator.\r\n"), std::string::npos);
    run.ExpectTerminalAsFound();
  }
  {
    SCOPED_TRACE("a question");
    E2eDir dir;
    WriteFiles(dir, {{"a.txt", "hello\r\n"}});
    TerminalRun run(dir, {"a.txt", "/D"}, Start::kBackgroundJob);
    ASSERT_TRUE(run.WaitFor("Printer not Ready, Try Again?")) << ShowBytes(run.out());
    EXPECT_EQ(run.NextEvent(500), "") << "stopped in the background";
    run.ExpectTerminalAsFound();
    run.Foreground();
    ASSERT_TRUE(run.WaitForRawMode()) << "the question takes no key";
    run.Type("n");
    EXPECT_EQ(run.Wait(), 9);
    EXPECT_NE(run.out().find("Try Again?n \r\n"), std::string::npos) << ShowBytes(run.out());
    EXPECT_NE(run.out().find("Printer Problems - Program Aborted"), std::string::npos);
    run.ExpectTerminalAsFound();
  }
}

}  // namespace
