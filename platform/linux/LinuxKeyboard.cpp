// The controlling terminal as the keyboard: taken at the start, polled
// between lines, and given back at every end.
#include "platform/linux/LinuxKeyboard.h"

#include <algorithm>
#include <ctime>

namespace {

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
  if (terminal_.OpenControlling()) terminal_.Want(LinuxTerminal::Mode::kPoll);
}

void LinuxKeyboard::Restore() {
  terminal_.Close();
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
  // Keys are read only while the run holds the terminal: in the background
  // they belong to the shell.
  if (!terminal_.Taken()) return !keys_.empty();
  unsigned char buf[64];
  const long r = LinuxTerminal::ReadWithoutStop(terminal_.fd(), buf, sizeof buf);
  for (long i = 0; i < r; ++i) {
    // A function or cursor key arrives as ESC [ ... or ESC O x in one read:
    // report it as one extended key (0, then a code), not as Esc.
    if (buf[i] == 27 && i + 1 < r && (buf[i + 1] == '[' || buf[i + 1] == 'O')) {
      long j = i + 2;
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

bool LinuxKeyboard::EscTyped() {
  nextPollNs_ = 0;
  pollsToClock_ = 0;
  PollTerminal();
  auto esc = std::find(keys_.begin(), keys_.end(), std::uint8_t{27});
  if (esc == keys_.end()) return false;
  keys_.erase(esc);
  return true;
}
