// The keyboard on Linux (key-pressed test, read key, push key back): the
// controlling terminal, in non-canonical mode without echo while the run
// is in its foreground, and given back as it was at every end, signals and
// stops included. No terminal, or a run in the background: no key is ever
// pressed.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/linux/LinuxTerminal.h"

class LinuxKeyboard {
 public:
  LinuxKeyboard() = default;
  ~LinuxKeyboard() { Restore(); }
  LinuxKeyboard(const LinuxKeyboard&) = delete;
  LinuxKeyboard& operator=(const LinuxKeyboard&) = delete;

  // Takes the terminal (once, at the start of the run).
  void Start();
  // Gives the terminal back.
  void Restore();
  // The controlling terminal (fd -1 without one), which the console shares.
  LinuxTerminal& Terminal() { return terminal_; }

  // Looks at the terminal at most every few milliseconds, and reads the
  // clock for that only every so many calls: the line loop asks once a line.
  bool KeyPressed() {
    if (!keys_.empty()) return true;
    if (terminal_.fd() < 0) return false;
    if (pollsToClock_ > 1) {
      --pollsToClock_;
      return false;
    }
    return PollTerminal();
  }
  std::uint8_t ReadKey();
  void PushKey(std::uint8_t key) { keys_.push_front(key); }
  // Looks at the terminal now: true when Esc was typed, which is then taken;
  // other keys stay waiting. For waits outside the line loop.
  bool EscTyped();

  // Anything that may take long (a delay, bytes handed to the host) has the
  // next poll read the clock.
  void TimeMayHavePassed() { pollsToClock_ = 0; }

 private:
  [[gnu::noinline]] bool PollTerminal();  // reads the clock and, when due, the terminal

  LinuxTerminal terminal_;
  std::deque<std::uint8_t> keys_;
  long long nextPollNs_ = 0;
  long long lastClockNs_ = 0;
  unsigned pollsPerClock_ = 1;
  unsigned pollsToClock_ = 0;  // polls before the clock is read again
};
