// Reading input lines: a line ends at CR (an LF right behind it belongs to
// the line end), the text ends at its last byte or at the first Ctrl-Z, and
// a line keeps at most 255 characters, the rest of it being skipped. The file
// is read through the 64 KB buffer of InputTextFile, so a line costs no
// system call.
#include "format/LineInput.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/Platform.h"
#include "support/RunExit.h"

namespace {

constexpr char kCtrlZ = 0x1A;
constexpr char kCr = 0x0D;
constexpr char kLf = 0x0A;
constexpr std::size_t kMaxLine = 255;

// Makes at least one unread byte available; false at the end of the text.
// Nothing behind a Ctrl-Z is ever read.
bool FillBuffer(InputTextFile& file) {
  if (file.sawCtrlZ) return false;
  if (file.pos < file.end) return true;
  if (file.atEof || !file.isOpen) return false;
  std::size_t got = 0;
  int error = Host().ReadFile(file.handle, file.buffer, InputTextFile::kBufferSize, got);
  if (error != 0) RuntimeError(error);
  file.pos = 0;
  file.end = std::min(got, InputTextFile::kBufferSize);
  if (file.end == 0) {
    file.atEof = true;
    return false;
  }
  return true;
}

// Offset of the first CR or Ctrl-Z among the n bytes at p, or n.
std::size_t FindLineStop(const char* p, std::size_t n) {
  const void* cr = std::memchr(p, kCr, n);
  std::size_t limit = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - p) : n;
  const void* eof = std::memchr(p, kCtrlZ, limit);
  return eof ? static_cast<std::size_t>(static_cast<const char*>(eof) - p) : limit;
}

constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
constexpr std::uint64_t kLift = 0x6060606060606060ULL;  // lifts 0x20 and above to the high bit
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
constexpr std::uint64_t kBlanks = 0x2020202020202020ULL;
constexpr bool kLittleEndian = std::endian::native == std::endian::little;

// The high bit of each byte below 0x20 in a word of eight; exact, since no
// carry crosses from one byte into the next.
std::uint64_t ControlBytes(std::uint64_t word) {
  return ~(((word & kLow7) + kLift) | word) & kHighBits;
}

// Looks at the control characters of the word at p (their bits in
// controls): the offset of a CR or Ctrl-Z among them, or 8.
std::size_t FirstStopIn(const char* p, std::uint64_t controls, bool& junk) {
  while (controls != 0) {
    const int skip = kLittleEndian ? std::countr_zero(controls) : std::countl_zero(controls);
    const std::size_t at = static_cast<std::size_t>(skip / 8);
    const char c = p[at];
    if (c == kCr || c == kCtrlZ) return at;
    if (c != 0x09 && c != 0x0C) junk = true;
    controls &= kLittleEndian ? controls - 1 : ~(std::uint64_t{0x80} << (56 - skip));
  }
  return 8;
}

// Offset of the first CR or Ctrl-Z among the n bytes at p, or n; junk is set
// when a control character other than TAB and FF stands before it. Eight
// bytes are looked at together, and only their control characters one by
// one, so ordinary text costs a few operations a word.
std::size_t ScanLine(const char* p, std::size_t n, bool& junk) {
  std::size_t i = 0;
  for (; n - i >= 8; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    if (std::uint64_t controls = ControlBytes(word)) {
      std::size_t at = FirstStopIn(p + i, controls, junk);
      if (at < 8) return i + at;
    }
  }
  if (i == n) return n;
  char tail[8];
  std::memcpy(tail, &kBlanks, 8);  // blanks behind the last bytes stop nothing
  std::memcpy(tail, p + i, n - i);
  std::uint64_t word;
  std::memcpy(&word, tail, 8);
  std::size_t at = FirstStopIn(tail, ControlBytes(word), junk);
  return at < 8 ? i + at : n;
}

// Skips up to and including the next CR and one LF right behind it; stops
// without consuming at a Ctrl-Z or the end of the file.
void SkipRestOfLine(InputTextFile& file) {
  if (file.pos < file.end && file.buffer[file.pos] == kCr) {  // the usual case: the end is next
    ++file.pos;
    if (FillBuffer(file) && file.buffer[file.pos] == kLf) ++file.pos;
    return;
  }
  while (FillBuffer(file)) {
    const char* p = file.buffer + file.pos;
    std::size_t avail = file.end - file.pos;
    std::size_t k = FindLineStop(p, avail);
    if (k == avail) {
      file.pos = file.end;
      continue;
    }
    file.pos += k;
    if (p[k] == kCtrlZ) {
      file.sawCtrlZ = true;
      return;
    }
    ++file.pos;  // the CR
    if (FillBuffer(file) && file.buffer[file.pos] == kLf) ++file.pos;
    return;
  }
}

// Keeps blanks and above, FF and TAB; drops the other control characters.
std::size_t StripJunk(char* text, std::size_t n) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 || c == 0x0C || c == 0x09) text[kept++] = static_cast<char>(c);
  }
  return kept;
}

}  // namespace

int OpenTextFile(InputTextFile& file, std::string_view name) {
  if (file.isOpen) {
    Host().CloseFile(file.handle);  // a stale handle is let go quietly
    file.isOpen = false;
  }
  dos::Handle handle = -1;
  int error = Host().OpenFile(name, dos::kOpenRead, handle);
  if (error != 0) return error;
  file.handle = handle;
  file.isOpen = true;
  file.pos = 0;
  file.end = 0;
  file.atEof = false;
  file.sawCtrlZ = false;
  return 0;
}

void CloseTextFile(InputTextFile& file) {
  if (!file.isOpen) return;
  file.isOpen = false;
  file.pos = file.end = 0;
  int error = Host().CloseFile(file.handle);
  file.handle = -1;
  if (error != 0) RuntimeError(error);
}

void ReadInputLine(InputTextFile& file, Str255& line) {
  char text[kMaxLine];
  const char* from = text;
  std::size_t n = 0;
  bool junk = false;
  while (n < kMaxLine && FillBuffer(file)) {
    const char* p = file.buffer + file.pos;
    const std::size_t avail = std::min(file.end - file.pos, kMaxLine - n);
    const std::size_t k = ScanLine(p, avail, junk);
    file.pos += k;
    const bool stopped = k < avail;  // before a CR or a Ctrl-Z
    if (stopped && p[k] == kCtrlZ) file.sawCtrlZ = true;
    if (n == 0 && (stopped || k == kMaxLine)) {
      // The whole line lies in the buffer: taken from there, before the
      // buffer can be refilled.
      from = p;
      n = k;
      break;
    }
    std::memcpy(text + n, p, k);
    n += k;
    if (stopped) break;
  }
  line.assign(from, n);
  if (junk && printSettings.stripJunk) line.truncate(StripJunk(line.data(), line.size()));
  SkipRestOfLine(file);
}

bool InputEnded(InputTextFile& file) {
  if (!FillBuffer(file)) return true;
  if (file.buffer[file.pos] == kCtrlZ) {
    file.sawCtrlZ = true;
    return true;
  }
  return false;
}

Str255 TrimLeadingBlanks(std::string_view text) {
  std::size_t count = 0;
  bool formFeed = false;
  while (count < text.size() && static_cast<unsigned char>(text[count]) <= 0x20) {
    if (text[count] == 0x0C) formFeed = true;
    ++count;
  }
  Str255 result;
  if (formFeed) result.push_back(0x0C);
  result.append(text.substr(count));
  return result;
}
