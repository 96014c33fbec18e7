// Reading input lines: a line ends at CR (an LF right behind it belongs to
// the line end), the text ends at its last byte or at the first Ctrl-Z, and
// a line keeps at most 255 characters, the rest of it being skipped. The file
// is read through the 64 KB buffer of InputTextFile, so a line costs no
// system call.
#include "format/LineInput.h"

#include <algorithm>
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

// Skips up to and including the next CR and one LF right behind it; stops
// without consuming at a Ctrl-Z or the end of the file.
void SkipRestOfLine(InputTextFile& file) {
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
  std::size_t n = 0;
  while (n < kMaxLine && FillBuffer(file)) {
    const char* p = file.buffer + file.pos;
    std::size_t avail = std::min(file.end - file.pos, kMaxLine - n);
    std::size_t k = FindLineStop(p, avail);
    std::memcpy(text + n, p, k);
    n += k;
    file.pos += k;
    if (k < avail) {  // stopped before a CR or a Ctrl-Z
      if (p[k] == kCtrlZ) file.sawCtrlZ = true;
      break;
    }
  }
  SkipRestOfLine(file);
  if (printSettings.stripJunk) n = StripJunk(text, n);
  line.assign(text, n);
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
