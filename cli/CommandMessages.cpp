// The vellumix command's lines on standard error.
#include "cli/CommandMessages.h"

#include <cstdint>
#include <cstring>

namespace cli {
namespace {

constexpr std::string_view kPrefix = "vellumix: ";
// Back to the start of the line and clear it: the counter leaves nothing.
constexpr std::string_view kClearLine = "\r\x1b[K";

// The size of the UTF-8 character at the start of text that may stand in a
// message as it is; 0 for a byte that must be escaped (a control, C1
// included, or a byte of no valid character).
std::size_t ShownCharacter(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char c = byte(0);
  if (c < 0x20 || c == 0x7F) return 0;
  if (c < 0x80) return 1;
  std::size_t size = 0;
  std::uint32_t code = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    size = 2;
    code = c & 0x1Fu;
  } else if (c >= 0xE0 && c <= 0xEF) {
    size = 3;
    code = c & 0x0Fu;
  } else if (c >= 0xF0 && c <= 0xF4) {
    size = 4;
    code = c & 0x07u;
  } else {
    return 0;
  }
  if (text.size() < size) return 0;
  for (std::size_t i = 1; i < size; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3Fu);
  }
  const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < least[size] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  if (code <= 0x9F) return 0;  // C1 controls
  return size;
}

// A byte inside $'...': the C escape where there is one, else octal.
void AppendEscaped(std::string& out, unsigned char c) {
  constexpr std::string_view kLetters = "abtnvfr";  // 7 to 13
  out += '\\';
  if (c >= 7 && c <= 13) {
    out += kLetters[c - 7];
    return;
  }
  out += static_cast<char>('0' + (c >> 6));
  out += static_cast<char>('0' + ((c >> 3) & 7));
  out += static_cast<char>('0' + (c & 7));
}

}  // namespace

std::string QuotedName(std::string_view name) {
  bool plain = true;
  for (std::size_t i = 0, n; i < name.size() && plain; i += n) {
    n = ShownCharacter(name.substr(i));
    plain = n != 0;
  }
  if (plain) return std::string(name);
  // One quoted word: the shown characters inside '...', each run of the
  // others inside $'...' right after it.
  std::string out = "'";
  bool escaping = false;
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t n = ShownCharacter(name.substr(i));
    if (n == 0) {
      if (!escaping) out += "'$'";
      escaping = true;
      AppendEscaped(out, static_cast<unsigned char>(name[i]));
      ++i;
      continue;
    }
    if (escaping) out += "''";
    escaping = false;
    if (name[i] == '\'') {
      out += "'\\''";
    } else {
      out.append(name.substr(i, n));
    }
    i += n;
  }
  return out + "'";
}

void CommandMessages::Error(std::string_view text) {
  EndLive();
  Write(std::string(kPrefix).append(text).append("\n"));
}

void CommandMessages::Note(std::string_view text) {
  if (quiet_) return;
  Error(text);
}

void CommandMessages::Result(std::string_view text) {
  EndLive();
  const std::string line = std::string(text) + "\n";
  console_.ConsoleWrite(line.data(), line.size());
  console_.ConsoleFlush();
}

void CommandMessages::Ask(std::string_view text) {
  EndLive();
  Write(std::string(kPrefix).append(text));
}

void CommandMessages::Answer(char key) {
  const bool shown = key > ' ' && key < 0x7F;
  Write(shown ? std::string(1, key) + "\n" : std::string("\n"));
}

void CommandMessages::Live(std::string_view text) {
  if (!live_ || text.empty()) return;
  liveShown_ = true;
  Write(text);
}

void CommandMessages::EndLive() {
  if (!liveShown_) return;
  liveShown_ = false;
  Write(kClearLine);
}

std::string HostErrorText(int error) {
  return std::strerror(error);
}

}  // namespace cli
