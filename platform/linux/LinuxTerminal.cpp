// The terminal's mode shared with the shell and other programs, and the
// signal handlers of job control.
#include "platform/linux/LinuxTerminal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

namespace {

// The controlling terminal, for the signal handlers.
LinuxTerminal* volatile controlling = nullptr;

// Signals whose handlers look at the terminal: held off while the run itself
// changes the mode, so that a handler never sees it half-changed.
sigset_t HandledSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGTSTP, SIGCONT, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, sig);
  return set;
}

// Signals the terminal sends a background process that reads it or changes
// its mode: held off around such calls, so that the call fails or goes
// through but never stops the run.
sigset_t TerminalStops() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTTIN);
  sigaddset(&set, SIGTTOU);
  return set;
}

class SignalsHeld {
 public:
  explicit SignalsHeld(const sigset_t& set) { ::sigprocmask(SIG_BLOCK, &set, &old_); }
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

bool SameMode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

termios Derive(const termios& found, LinuxTerminal::Mode mode) {
  termios t = found;
  auto keys = [&t](cc_t min, cc_t time) {
    t.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    t.c_cc[VMIN] = min;
    t.c_cc[VTIME] = time;
  };
  switch (mode) {
    case LinuxTerminal::Mode::kAsFound:
      break;
    case LinuxTerminal::Mode::kPoll:
      keys(0, 0);
      break;
    case LinuxTerminal::Mode::kKey:
      keys(1, 0);
      break;
    case LinuxTerminal::Mode::kBriefKey:
      keys(0, 1);
      break;
    case LinuxTerminal::Mode::kLine:
      t.c_lflag |= ICANON | ECHO;
      t.c_iflag |= ICRNL;
      break;
  }
  return t;
}

void SetAction(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  ::sigaction(sig, &sa, nullptr);
}

// SIGINT, SIGTERM, SIGHUP, SIGQUIT: the terminal back, then the signal's own end.
void GiveBackAndEnd(int sig) {
  if (LinuxTerminal* t = controlling) t->GiveBack();
  SetAction(sig, SIG_DFL, 0);
  ::raise(sig);
}

// Ctrl-Z: the terminal back, then stopped as without the handler.
void GiveBackAndStop(int) {
  const int savedErrno = errno;
  if (LinuxTerminal* t = controlling) t->GiveBack();
  SetAction(SIGTSTP, SIG_DFL, 0);
  sigset_t tstp, old;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &tstp, &old);
  ::raise(SIGTSTP);  // stopped here until continued
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
  SetAction(SIGTSTP, GiveBackAndStop, SA_RESTART);
  errno = savedErrno;
}

// Continued (fg, bg, or after any stop): the run's mode again, in the foreground only.
void TakeAgain(int) {
  const int savedErrno = errno;
  if (LinuxTerminal* t = controlling) t->Apply();
  errno = savedErrno;
}

}  // namespace

bool LinuxTerminal::OpenControlling() {
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  termios now;
  if (::tcgetattr(fd, &now) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  owned_ = true;
  controlling = this;
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) SetAction(sig, GiveBackAndEnd, 0);
  SetAction(SIGTSTP, GiveBackAndStop, SA_RESTART);
  SetAction(SIGCONT, TakeAgain, SA_RESTART);
  return true;
}

void LinuxTerminal::Close() {
  if (fd_ < 0) return;
  {
    SignalsHeld held(HandledSignals());
    GiveBack();
    want_ = static_cast<int>(Mode::kAsFound);
    if (controlling == this) controlling = nullptr;
  }
  if (owned_) {
    ::close(fd_);
    fd_ = -1;
    owned_ = false;
  }
}

bool LinuxTerminal::Foreground() const {
  if (fd_ < 0) return false;
  pid_t group = ::tcgetpgrp(fd_);
  return group < 0 || group == ::getpgrp();
}

LinuxTerminal::Mode LinuxTerminal::Want(Mode mode) {
  SignalsHeld held(HandledSignals());
  Mode before = static_cast<Mode>(static_cast<int>(want_));
  want_ = static_cast<int>(mode);
  Apply();
  return before;
}

void LinuxTerminal::Apply() {
  if (fd_ < 0 || !Foreground()) return;
  SignalsHeld held(TerminalStops());
  termios now;
  if (::tcgetattr(fd_, &now) != 0) return;
  // Not the run's mode (not yet taken, or another program set its own
  // since): that is the mode to give back later.
  if (taken_ == 0 || !SameMode(now, set_)) {
    found_ = now;
    taken_ = 0;
  }
  const Mode mode = static_cast<Mode>(static_cast<int>(want_));
  if (mode == Mode::kAsFound) {
    if (taken_ != 0) ::tcsetattr(fd_, TCSANOW, &found_);
    taken_ = 0;
    return;
  }
  termios wanted = Derive(found_, mode);
  if (!SameMode(now, wanted) && ::tcsetattr(fd_, TCSANOW, &wanted) != 0) return;
  if (::tcgetattr(fd_, &set_) != 0) return;
  taken_ = 1;
}

void LinuxTerminal::GiveBack() {
  if (fd_ < 0 || taken_ == 0) return;
  SignalsHeld held(TerminalStops());
  termios now;
  if (::tcgetattr(fd_, &now) == 0 && SameMode(now, set_)) ::tcsetattr(fd_, TCSANOW, &found_);
  taken_ = 0;
}

long LinuxTerminal::ReadWithoutStop(int fd, void* buffer, unsigned long n) {
  SignalsHeld held(TerminalStops());
  return ::read(fd, buffer, n);
}
