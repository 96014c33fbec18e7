// The controlling terminal as the keyboard: taken at the start, polled
// between lines, and put back at every end.
#include "platform/linux/LinuxKeyboard.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace {

// What a signal handler needs to put the terminal back (async-signal-safe).
volatile sig_atomic_t savedTtyFd = -1;
struct termios savedTtyState;

void RestoreOnSignal(int sig) {
  if (savedTtyFd >= 0) ::tcsetattr(savedTtyFd, TCSANOW, &savedTtyState);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

long long MonotonicNs() {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Between two looks at the terminal; keeps polling cheap on long files.
constexpr long long kPollIntervalNs = 10'000'000;
// The clock itself is read about once a millisecond: every so many polls, a
// number that doubles while polls come faster and halves while they come
// slower, up to a bound that keeps a sudden slow stretch short.
constexpr long long kClockIntervalNs = 1'000'000;
constexpr unsigned kMaxPollsPerClock = 256;

}  // namespace

void LinuxKeyboard::Start() {
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  // In the background, changing the terminal would stop the program.
  if (::tcgetpgrp(fd) != ::getpgrp() || ::tcgetattr(fd, &ttySavedState_) != 0) {
    ::close(fd);
    return;
  }
  ttyFd_ = fd;
  ttySaved_ = true;
  savedTtyState = ttySavedState_;
  savedTtyFd = fd;
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction sa {};
    sa.sa_handler = RestoreOnSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
  }
  struct termios raw = ttySavedState_;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(fd, TCSANOW, &raw);
}

void LinuxKeyboard::Restore() {
  if (ttyFd_ < 0) return;
  if (ttySaved_) ::tcsetattr(ttyFd_, TCSANOW, &ttySavedState_);
  savedTtyFd = -1;
  ::close(ttyFd_);
  ttyFd_ = -1;
  ttySaved_ = false;
}

// Out of line, so that the usual poll costs no more than its tests.
bool LinuxKeyboard::PollTerminal() {
  const long long now = MonotonicNs();
  const long long since = now - lastClockNs_;
  lastClockNs_ = now;
  if (since < kClockIntervalNs) {
    if (pollsPerClock_ < kMaxPollsPerClock) pollsPerClock_ *= 2;
  } else if (since > 2 * kClockIntervalNs && pollsPerClock_ > 1) {
    pollsPerClock_ /= 2;
  }
  pollsToClock_ = pollsPerClock_;
  if (now < nextPollNs_) return false;
  nextPollNs_ = now + kPollIntervalNs;
  unsigned char buf[64];
  ssize_t r = ::read(ttyFd_, buf, sizeof buf);
  for (ssize_t i = 0; i < r; ++i) {
    // A function or cursor key arrives as ESC [ ... or ESC O x in one read:
    // report it as one extended key (0, then a code), not as Esc.
    if (buf[i] == 27 && i + 1 < r && (buf[i + 1] == '[' || buf[i + 1] == 'O')) {
      ssize_t j = i + 2;
      while (j < r && !((buf[j] >= 'A' && buf[j] <= 'Z') || (buf[j] >= 'a' && buf[j] <= 'z') ||
                        buf[j] == '~'))
        ++j;
      keys_.push_back(0);
      keys_.push_back(j < r ? buf[j] : 0);
      i = j;
      continue;
    }
    keys_.push_back(buf[i]);
  }
  return !keys_.empty();
}

std::uint8_t LinuxKeyboard::ReadKey() {
  if (keys_.empty()) {
    nextPollNs_ = 0;
    pollsToClock_ = 0;
    if (!KeyPressed()) return 0;
  }
  std::uint8_t key = keys_.front();
  keys_.pop_front();
  return key;
}
