// The console on Linux (DOS 02h, 01h and line input): standard output and
// standard input. Output is written at once to a terminal and buffered
// otherwise; a key is taken without Enter from a terminal (in the
// background, once the run is back in the foreground); at the end of input
// a question gets a byte that is no yes, and line input an empty line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/linux/LinuxTerminal.h"

class LinuxConsole {
 public:
  // Standard input, output and error that are closed are first opened on
  // /dev/null, so that no file of the run takes their place.
  LinuxConsole();

  // Standard input is read through the keyboard's terminal when it is that
  // terminal, so that both share one mode to give back.
  void ShareTerminal(LinuxTerminal& keyboardTerminal);

  // Writes bytes to standard output unchanged; errors are ignored.
  void Write(const char* data, std::size_t n);
  void Flush();
  // One byte, echoed (one key without Enter on a terminal). At the end of
  // input: 0x0D, nothing echoed. An extended key gives 0, then its code.
  std::uint8_t ReadKeyEcho();
  // One line without its line end; false (and an empty line) at the end of
  // input. ioError: the DOS error of a failed read.
  bool ReadLine(std::string& line, int& ioError);

 private:
  void FillStdin();
  long ReadTerminal(void* buffer, unsigned long n);

  LinuxTerminal ownTerminal_{0};  // standard input as a terminal of its own
  LinuxTerminal* terminal_ = &ownTerminal_;

  bool stdoutIsTerminal_ = false;
  bool stdinIsTerminal_ = false;
  std::vector<char> out_;
  std::vector<char> stdinBuffer_;
  std::size_t stdinPos_ = 0;
  bool stdinEnded_ = false;
  int stdinError_ = 0;  // the DOS error that ended standard input, if any
  struct TypedKey {
    std::uint8_t code;
    bool echo;
  };
  std::deque<TypedKey> typedAhead_;  // bytes of a key read with the one before
};
