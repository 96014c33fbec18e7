// The escape reader both printer emulators share: quotes of stream bytes for the warnings, and
// the reader of PCL parameterized sequences, which the laser printer acts on and the dot-matrix
// printer passes over. A sequence may hold any number of commands ("ESC&l0o8d88P" holds
// three), so it is read one command at a time and may run over any number of windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "preview/PrinterEmulator.h"

// Escapes and control bytes shown readably: "ESC&l<0D>".
std::string ReadableBytes(std::span<const std::uint8_t> bytes);

// One command of a PCL parameterized escape sequence: ESC, the parameterized character, the
// group character, a value and the parameter character.
struct PclCommand {
  std::size_t offset = 0;   // of the ESC that opened the sequence
  std::uint8_t prefix = 0;  // '!'..'/'
  std::uint8_t group = 0;   // '`'..'~', or 0 when the sequence has none, as in "ESC(10U"
  std::uint8_t letter = 0;  // the parameter character, in upper case
  std::string_view valueText;
  double value = 0;  // clamped to the PCL range of +-32767
  bool hasValue = false;
  bool relative = false;               // the value was written with a sign
  std::span<const std::uint8_t> data;  // bytes that follow a data-carrying command
  std::string Text() const;            // "ESC&l8D"
};

// The parameterized character that opens a PCL parameterized sequence after ESC.
inline bool IsPclPrefix(std::uint8_t b) {
  return b >= '!' && b <= '/';
}

class PclSequenceReader {
 public:
  // True between the commands of a sequence: the next byte continues it.
  bool Open() const { return open_; }

  // Reads the next command: the first of a sequence from the ESC at `at` in the window, or,
  // while the reader is open, the one that begins at `at`. Returns the position after it, or
  // kWaitForMore (and reads nothing) when the window ends inside the command and is not the
  // last. Sets `command` when a command was read; a sequence broken by an unexpected byte is
  // reported and ends before that byte, which is left to be read as text, so that a lost
  // terminator costs no line end.
  std::size_t Next(const ByteWindow& window, std::size_t at, WarningLog& warnings,
                   std::optional<PclCommand>& command);

  // At the end of the stream: a sequence still open was cut off.
  void Finish(WarningLog& warnings);

 private:
  void CutOff(WarningLog& warnings);

  bool open_ = false;
  std::size_t offset_ = 0;  // of the ESC
  std::uint8_t prefix_ = 0;
  std::uint8_t group_ = 0;
  std::string taken_;  // the sequence's bytes read so far, readable, for the warnings
};
