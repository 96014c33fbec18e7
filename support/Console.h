// Console output and questions: every console text of the program goes
// through these four operations, to standard output and from standard input.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/Platform.h"

class Console {
 public:
  explicit Console(ConsoleService& io) : io_(io) {}

  // Writes the characters of the text (at most 255) unchanged, no line end.
  void WriteText(std::string_view text);
  // Writes the text followed by CR LF, as one text of at most 255 characters.
  void WriteLine(std::string_view text);
  // One key from standard input, echoed; an extended key gives its scan code.
  std::uint8_t ReadKeyChar();
  // Shows the prompt on a fresh line, reads one key; true only for Y or y.
  bool AskYesNo(std::string_view prompt);

  // The service beneath, for typed lines and standard error.
  ConsoleService& io() { return io_; }

 private:
  ConsoleService& io_;
};
