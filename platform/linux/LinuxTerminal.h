// A terminal as the run shares it with the shell and with other programs.
// The run says which mode it wants; the mode is set only while the run is
// in the terminal's foreground, so a run in the background never changes
// the shell's terminal (nor is stopped for trying). The terminal is given
// back, in the mode it was found in, when the run stops (Ctrl-Z), ends or is
// ended by a signal, and only where it still holds the mode the run set: a
// mode another program set since (a pager reading the same terminal) stays.
#pragma once

#include <signal.h>
#include <termios.h>

class LinuxTerminal {
 public:
  enum class Mode : int {
    kAsFound,   // the terminal as the run found it
    kPoll,      // keys one by one without echo, a read never waits
    kKey,       // keys one by one without echo, a read waits for one
    kBriefKey,  // keys one by one without echo, a read waits a tenth of a second
    kLine,      // lines with the terminal's editing and echo
  };

  explicit LinuxTerminal(int fd = -1) : fd_(fd) {}
  ~LinuxTerminal() { Close(); }
  LinuxTerminal(const LinuxTerminal&) = delete;
  LinuxTerminal& operator=(const LinuxTerminal&) = delete;

  // Opens the controlling terminal and follows job control on it: Ctrl-Z
  // gives it back and stops, a continue in the foreground takes it again, and
  // SIGINT, SIGTERM, SIGHUP and SIGQUIT give it back before they end the run.
  // False when the run has no controlling terminal.
  bool OpenControlling();
  // Gives the terminal back; closes it when it was opened here.
  void Close();

  int fd() const { return fd_; }
  // The run is in the terminal's foreground (always, without job control).
  bool Foreground() const;
  // The run's mode is set now: keys may be read without being stopped.
  bool Taken() const { return taken_ != 0; }

  // The mode the run wants from now on: set at once in the foreground,
  // otherwise when the run next comes to the foreground. Returns the mode
  // wanted before.
  Mode Want(Mode mode);
  // A read of a terminal that never stops the run: in the background it
  // fails (EIO) instead.
  static long ReadWithoutStop(int fd, void* buffer, unsigned long n);

  // For the signal handlers (async-signal-safe).
  void GiveBack();
  void Apply();

 private:
  int fd_;
  bool owned_ = false;
  volatile sig_atomic_t want_ = static_cast<int>(Mode::kAsFound);
  volatile sig_atomic_t taken_ = 0;
  struct termios found_ {};  // the mode to give back
  struct termios set_ {};    // the mode the run set, as the terminal holds it
};
