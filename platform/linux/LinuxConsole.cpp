// Console output to standard output and keys and lines from standard input.
#include "platform/linux/LinuxConsole.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "platform/linux/HostErrors.h"
#include "platform/linux/HostTime.h"

namespace {

constexpr std::size_t kConsoleBufferSize = 64 * 1024;
// How often a question asked in the background looks whether the run is
// back in the foreground.
constexpr unsigned kForegroundCheckMs = 100;

// A closed standard descriptor would be the next file the run opens, and
// the console would then read or write that file.
void KeepStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
}

bool WriteAll(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

LinuxConsole::LinuxConsole() {
  KeepStandardDescriptors();
  // Console output errors are ignored, also a closed pipe.
  ::signal(SIGPIPE, SIG_IGN);
  stdoutIsTerminal_ = ::isatty(STDOUT_FILENO) == 1;
  stdinIsTerminal_ = ::isatty(STDIN_FILENO) == 1;
  out_.reserve(kConsoleBufferSize);
}

void LinuxConsole::ShareTerminal(LinuxTerminal& keyboardTerminal) {
  // Standard input is the controlling terminal when it belongs to this session.
  if (stdinIsTerminal_ && keyboardTerminal.fd() >= 0 && ::tcgetsid(STDIN_FILENO) == ::getsid(0))
    terminal_ = &keyboardTerminal;
}

void LinuxConsole::Write(const char* data, std::size_t n) {
  if (stdoutIsTerminal_) {
    // A terminal shows each text at once (the page counter runs).
    WriteAll(STDOUT_FILENO, data, n);
    return;
  }
  if (out_.size() + n > kConsoleBufferSize) Flush();
  if (n >= kConsoleBufferSize) {
    WriteAll(STDOUT_FILENO, data, n);
    return;
  }
  out_.insert(out_.end(), data, data + n);
}

void LinuxConsole::Flush() {
  if (!out_.empty()) WriteAll(STDOUT_FILENO, out_.data(), out_.size());
  out_.clear();
}

void LinuxConsole::FillStdin() {
  if (stdinPos_ < stdinBuffer_.size() || stdinEnded_) return;
  stdinBuffer_.resize(4096);
  stdinPos_ = 0;
  for (;;) {
    ssize_t r = ::read(STDIN_FILENO, stdinBuffer_.data(), stdinBuffer_.size());
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      // The end of input is no input at all; a failure (a directory, a
      // device error) is one that line input reports.
      if (r < 0 && errno != EBADF) stdinError_ = DosError(errno, HostUse::kReading);
      stdinBuffer_.clear();
      stdinEnded_ = true;
      return;
    }
    stdinBuffer_.resize(static_cast<std::size_t>(r));
    return;
  }
}

std::uint8_t LinuxConsole::ReadKeyEcho() {
  Flush();
  unsigned char c = 0;
  if (!typedAhead_.empty()) {
    // The rest of a key already read: the code of an extended key (not
    // echoed, as it stands for no character), or a key typed behind it.
    const TypedKey key = typedAhead_.front();
    typedAhead_.pop_front();
    if (!key.echo) return key.code;
    c = key.code;
  } else if (stdinIsTerminal_) {
    // One key, without waiting for Enter; the mode wanted before comes back after.
    const LinuxTerminal::Mode before = terminal_->Want(LinuxTerminal::Mode::kKey);
    long r = ReadTerminal(&c, 1);
    if (r == 1 && c == 0x1B && terminal_->Taken()) {
      // A cursor or function key sends ESC [ ... or ESC O x at once: one key,
      // reported as 0 and a code, so that its bytes answer no later question.
      terminal_->Want(LinuxTerminal::Mode::kBriefKey);  // what follows within a tenth of a second
      unsigned char rest[16];
      long n = ReadTerminal(rest, sizeof rest);
      std::size_t i = 0;
      if (n > 0 && (rest[0] == '[' || rest[0] == 'O')) {
        i = 1;
        while (i < static_cast<std::size_t>(n) && !std::isalpha(rest[i]) && rest[i] != '~') ++i;
        typedAhead_.push_back({i < static_cast<std::size_t>(n) ? rest[i] : rest[i - 1], false});
        ++i;
        c = 0;
      }
      for (; n > 0 && i < static_cast<std::size_t>(n); ++i) typedAhead_.push_back({rest[i], true});
    }
    terminal_->Want(before);
    if (r != 1) return 0x0D;
    if (c == 0) return 0;
  } else {
    FillStdin();
    if (stdinPos_ >= stdinBuffer_.size()) return 0x0D;  // end of input: not a yes
    c = static_cast<unsigned char>(stdinBuffer_[stdinPos_++]);
  }
  char echo = static_cast<char>(c);
  Write(&echo, 1);
  Flush();
  return c;
}

bool LinuxConsole::ReadLine(std::string& line, int& ioError) {
  constexpr std::size_t kKeep = 4096;  // longer lines keep their start
  Flush();
  line.clear();
  ioError = 0;
  bool any = false;
  if (stdinIsTerminal_) {
    // Lines are typed with the terminal's own editing and echo.
    const LinuxTerminal::Mode before = terminal_->Want(LinuxTerminal::Mode::kLine);
    for (;;) {
      char c;
      long r = ReadTerminal(&c, 1);
      if (r < 0) {
        ioError = DosError(errno, HostUse::kReading);
        break;
      }
      if (r == 0) break;
      any = true;
      if (c == '\n') break;
      if (line.size() < kKeep) line += c;
    }
    terminal_->Want(before);
  } else {
    for (;;) {
      FillStdin();
      if (stdinPos_ >= stdinBuffer_.size()) {
        ioError = stdinError_;
        break;
      }
      char c = stdinBuffer_[stdinPos_++];
      any = true;
      if (c == '\n') break;
      if (line.size() < kKeep) line += c;
    }
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

// One read of standard input as a terminal. In the background the read
// waits until the run is in the foreground again (where it is then asked
// and answered), instead of being stopped by the terminal.
long LinuxConsole::ReadTerminal(void* buffer, unsigned long n) {
  for (;;) {
    while (!terminal_->Foreground()) SleepMs(kForegroundCheckMs);
    long r = LinuxTerminal::ReadWithoutStop(STDIN_FILENO, buffer, n);
    if (r < 0 && (errno == EINTR || (errno == EIO && !terminal_->Foreground()))) continue;
    return r;
  }
}
