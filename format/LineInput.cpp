// Reading input lines: a line ends at CR (an LF right behind it belongs to
// the line end), and in a file whose first line end is an LF at every LF as
// well; the text ends at its last byte or at the first Ctrl-Z (in an LF file a
// Ctrl-Z is a control character like the others), and a line keeps at most
// 255 characters, the rest of it being skipped (by the Linux rules it is read
// on as the next piece of the same line). The file
// is read 64 KB at a time into the buffer of InputTextFile, so a line costs
// no system call.
#include "format/LineInput.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/Platform.h"
#include "support/RunExit.h"
#include "text/ByteScan.h"
#include "text/Encoding.h"
#include "text/PageText.h"
#include "text/Utf8.h"

using namespace line_input_detail;

namespace {

constexpr std::size_t kMaxLine = InputTextFile::kMaxLine;

// Offset of the first CR, other line end or Ctrl-Z among the n bytes at p,
// or n.
std::size_t FindLineStop(const char* p, std::size_t n, char other) {
  // The common end first, so that the rarer ones are looked for in the line.
  std::size_t limit = n;
  if (other != kCr) {
    const void* lf = std::memchr(p, other, limit);
    if (lf) limit = static_cast<std::size_t>(static_cast<const char*>(lf) - p);
  }
  const void* cr = std::memchr(p, kCr, limit);
  if (cr) limit = static_cast<std::size_t>(static_cast<const char*>(cr) - p);
  const void* eof = std::memchr(p, kCtrlZ, limit);
  return eof ? static_cast<std::size_t>(static_cast<const char*>(eof) - p) : limit;
}

// The line end at pos (a CR or an LF) decides the file's rule if nothing
// has yet.
inline void DecideLineEnds(InputTextFile& file, char end) {
  if (file.lineEnds == InputTextFile::kUndecided) {
    file.lineEnds = end == kLf ? InputTextFile::kLfLineEnds : InputTextFile::kDosLineEnds;
  }
}

// Any control character but TAB and FF, and a byte of 0x80 or above (bits
// beside those of LineInput.h).
constexpr unsigned kLineHasJunk = kLineHasControl;

template <bool kLfEnds, bool kHighs>
[[gnu::always_inline]] inline std::size_t ScanLineFor(const char* p, std::size_t n,
                                                      unsigned& seen) {
  return byte_scan::ScanLine<kLfEnds, kHighs>(p, n, seen);
}

// The DOS rule needs one compare less a block, and a code page 437 file no
// look for bytes of 0x80 and above.
inline std::size_t ScanLine(const char* p, std::size_t n, char otherEnd, bool highs,
                            unsigned& seen) {
  if (highs) {
    return otherEnd == kLf ? ScanLineFor<true, true>(p, n, seen)
                           : ScanLineFor<false, true>(p, n, seen);
  }
  return otherEnd == kLf ? ScanLineFor<true, false>(p, n, seen)
                         : ScanLineFor<false, false>(p, n, seen);
}

// The decoder of a named encoding; code page 437 where iconv knows no such
// name (the command checks the name before it reads).
void UseNamedEncoding(InputTextFile& file, std::string_view name) {
  std::string error;
  file.decoder = TextDecoder::Open(name, error);
  file.encoding = file.decoder != nullptr ? TextEncoding::kNamed : TextEncoding::kCp437;
}

// Makes at least count bytes from pos readable in the buffer (fewer at the
// end of the file), moving the unread bytes to its front first. Pointers
// into the buffer do not survive it.
void EnsureAhead(InputTextFile& file, std::size_t count) {
  if (file.end - file.pos >= count || file.atEof || !file.isOpen) return;
  const std::size_t kept = file.end - file.pos;
  std::memmove(file.buffer, file.buffer + file.pos, kept);
  file.bufferOffset += file.pos;
  file.pos = 0;
  file.end = kept;
  while (file.end < count) {
    std::size_t got = 0;
    const int error = file.files.ReadFile(file.handle, file.buffer + file.end,
                                          InputTextFile::kBufferSize - file.end, got);
    if (error != 0) ReadError(error);
    if (got == 0) {
      file.atEof = true;
      return;
    }
    file.end += std::min(got, InputTextFile::kBufferSize - file.end);
  }
}

// Decides the reading at the file's first byte of 0x80 or above: the
// sample is the prefix bytes (already read out of the buffer, and not
// ended by a Ctrl-Z) followed by the file's bytes from pos on.
void DecideEncodingOn(InputTextFile& file, const char* prefix, std::size_t n) {
  char sample[kUtf8SampleSize];
  std::size_t taken = std::min(n, kUtf8SampleSize);
  if (taken > 0) std::memcpy(sample, prefix, taken);
  bool textEnded = file.sawCtrlZ;
  if (!textEnded && taken < kUtf8SampleSize) {
    EnsureAhead(file, kUtf8SampleSize - taken);
    const std::size_t more = std::min(file.end - file.pos, kUtf8SampleSize - taken);
    const char* from = file.buffer + file.pos;
    // Before the first line end has decided, the first one ahead does: a
    // Ctrl-Z behind an LF is text.
    bool ctrlZIsText = CtrlZIsText(file);
    if (file.lineEnds == InputTextFile::kUndecided) {
      const char* stop = std::find_if(from, from + more,
                                      [](char c) { return c == kCr || c == kLf || c == kCtrlZ; });
      ctrlZIsText = stop != from + more && *stop == kLf;
    }
    const void* eof = ctrlZIsText ? nullptr : std::memchr(from, kCtrlZ, more);
    const std::size_t usable =
        eof ? static_cast<std::size_t>(static_cast<const char*>(eof) - from) : more;
    std::memcpy(sample + taken, from, usable);
    taken += usable;
    textEnded = eof != nullptr || (file.atEof && file.pos + more == file.end);
  }
  const std::string_view chosen =
      AutoEncoding(std::string_view(sample, taken), textEnded, !file.cp1252ByDefault);
  if (chosen == "utf-8") {
    file.encoding = TextEncoding::kUtf8;
  } else if (chosen == "cp437") {
    file.encoding = TextEncoding::kCp437;
  } else {
    UseNamedEncoding(file, chosen);
  }
}

// The same, where the first such byte lies in the raw bytes of the line
// read so far (in the file's own line buffer, starting at file offset
// lineStart); a file that starts with the byte order mark is UTF-8.
void DecideEncoding(InputTextFile& file, const char* raw, std::size_t n, std::uint64_t lineStart) {
  std::size_t first = 0;
  while (first < n && static_cast<unsigned char>(raw[first]) < 0x80) ++first;
  if (first == n) return;
  if (lineStart == 0 && first == 0 && StartsWithUtf8Bom(raw, n)) {
    file.encoding = TextEncoding::kUtf8;
    return;
  }
  DecideEncodingOn(file, raw + first, n - first);
}

// While the reading is open, the skipped rest of a long line is text too:
// its first byte of 0x80 or above decides. k bytes from pos are skipped.
void DecideInSkippedBytes(InputTextFile& file, std::size_t k) {
  const char* p = file.buffer + file.pos;
  std::size_t i = 0;
  // Eight bytes at a time: their high bits.
  for (; i + 8 <= k; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    if ((word & 0x8080808080808080ULL) != 0) break;
  }
  for (; i < k; ++i) {
    if (static_cast<unsigned char>(p[i]) >= 0x80) {
      file.pos += i;
      DecideEncodingOn(file, nullptr, 0);
      return;
    }
  }
}

// Takes the line end at pos: a CR and one LF right behind it, or (where LF
// ends lines) an LF alone.
void TakeLineEnd(InputTextFile& file) {
  const char end = file.buffer[file.pos++];
  DecideLineEnds(file, end);
  if (end == kCr && FillBuffer(file) && file.buffer[file.pos] == kLf) ++file.pos;
}

inline bool IsLineEnd(const InputTextFile& file, char c) {
  return c == kCr || c == OtherLineEnd(file);
}

}  // namespace

int OpenTextFile(InputTextFile& file, std::string_view name) {
  if (file.isOpen) {
    file.files.CloseFile(file.handle);  // a stale handle is let go quietly
    file.isOpen = false;
  }
  dos::Handle handle = -1;
  int error = file.files.OpenFile(name, dos::kOpenRead, handle);
  if (error != 0) return error;
  AttachTextFile(file, handle);
  return 0;
}

void AttachTextFile(InputTextFile& file, dos::Handle handle) {
  if (file.isOpen) file.files.CloseFile(file.handle);
  file.handle = handle;
  file.isOpen = true;
  file.pos = 0;
  file.end = 0;
  file.atEof = false;
  file.sawCtrlZ = false;
  file.lineContinues = false;
  file.lineEnds = InputTextFile::kUndecided;
  file.encoding = file.forcedEncoding;
  file.decoder.reset();  // a named encoding's is opened at the first line that needs it
  file.bufferOffset = 0;
}

void UseLinuxRules(InputTextFile& file) {
  file.linuxRules = true;
  file.lineContinues = false;
  if (file.lineEnds == InputTextFile::kUndecided) file.lineEnds = InputTextFile::kLfLineEnds;
}

void CloseTextFile(InputTextFile& file) {
  if (!file.isOpen) return;
  file.isOpen = false;
  file.pos = file.end = 0;
  int error = file.files.CloseFile(file.handle);
  file.handle = -1;
  if (error != 0) ReadError(error);
}

namespace {

// The rest of a UTF-8 line with characters above ASCII: its n raw bytes
// read so far (at raw: in the buffer or the file's own line; stopped: they
// end the line) become the printed characters in the file's line, which
// goes on from the buffer until it ends or holds kMaxLine characters. seen
// keeps the controls of the raw bytes, which are those of the printed line
// (no character above ASCII prints as a control) unless the cut left some
// out. Returns its length.
std::size_t ConvertUtf8Line(InputTextFile& file, const char* raw, std::size_t n, bool& stopped,
                            unsigned& seen) {
  char* line = file.line;
  Utf8LineState state;
  Utf8Converted done = Utf8ToCp437Piece(raw, n, line, 0, kMaxLine, stopped, state);
  bool cut = done.full && done.consumed < n;
  while (!done.full && !stopped && FillBuffer(file)) {
    const char* p = file.buffer + file.pos;
    const std::size_t avail = file.end - file.pos;
    std::size_t k = ScanLine(p, avail, OtherLineEnd(file), false, seen);
    stopped = k < avail;
    if (stopped && p[k] == kCtrlZ) {
      if (CtrlZIsText(file)) {
        stopped = false;
        seen |= kLineHasJunk;
        ++k;
      } else {
        file.sawCtrlZ = true;
      }
    }
    done = Utf8ToCp437Piece(p, k, line, done.written, kMaxLine, stopped, state);
    cut = done.full && done.consumed < k;
    file.pos += done.full ? done.consumed : k;
  }
  if (!done.full && !stopped) {
    // The file ended inside the line: a sequence cut there is its bytes.
    done = Utf8ToCp437Piece(nullptr, 0, line, done.written, kMaxLine, true, state);
  }
  if (cut) {
    seen = 0;
    ScanLine(line, done.written, kCr, false, seen);
  }
  stopped = stopped && !cut;  // the line's end was reached
  return done.written;
}

}  // namespace

namespace line_input_detail {

// Reads the next part of the file into the empty buffer; false at its end.
bool RefillBuffer(InputTextFile& file) {
  if (file.atEof || !file.isOpen) return false;
  std::size_t got = 0;
  int error = file.files.ReadFile(file.handle, file.buffer, InputTextFile::kBufferSize, got);
  if (error != 0) ReadError(error);
  file.bufferOffset += file.end;
  file.pos = 0;
  file.end = std::min(got, InputTextFile::kBufferSize);
  if (file.end == 0) {
    file.atEof = true;
    return false;
  }
  return true;
}

// Skips up to and including the next line end; stops without consuming at a
// Ctrl-Z or the end of the file.
void SkipRestOfLine(InputTextFile& file) {
  if (file.pos < file.end && IsLineEnd(file, file.buffer[file.pos])) {  // the end is next
    TakeLineEnd(file);
    return;
  }
  while (FillBuffer(file)) {
    const char* p = file.buffer + file.pos;
    std::size_t avail = file.end - file.pos;
    std::size_t k = FindLineStop(p, avail, OtherLineEnd(file));
    if (file.encoding == TextEncoding::kByFile) {
      const std::size_t before = file.pos;
      DecideInSkippedBytes(file, k);
      if (file.pos != before || file.encoding != TextEncoding::kByFile) continue;
    }
    if (k == avail) {
      file.pos = file.end;
      continue;
    }
    file.pos += k;
    if (p[k] == kCtrlZ) {
      if (CtrlZIsText(file)) {
        ++file.pos;
        continue;
      }
      file.sawCtrlZ = true;
      return;
    }
    TakeLineEnd(file);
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

// A line with characters above ASCII, read so far as n raw bytes (in the
// buffer at inBuffer, or in the file's own line): the reading is decided
// (once a file), and the line is taken into the file's own line, converted
// in a UTF-8 file. Returns its length.
std::size_t TakeHighLine(InputTextFile& file, const char* inBuffer, std::size_t n, bool& stopped,
                         std::uint64_t lineStart, unsigned& seen) {
  const char* raw = inBuffer != nullptr ? inBuffer : file.line;
  if (file.encoding == TextEncoding::kByFile) {
    // The decision may move the buffer's bytes.
    if (raw != file.line) short_string_detail::MoveShort(file.line, raw, n);
    raw = file.line;
    DecideEncoding(file, file.line, n, lineStart);
  }
  if (file.encoding == TextEncoding::kNamed && file.decoder == nullptr) {
    UseNamedEncoding(file, file.forcedEncodingName.view());
  }
  if (file.encoding == TextEncoding::kUtf8 && !file.unicodeLines) {
    return ConvertUtf8Line(file, raw, n, stopped, seen);
  }
  if (file.encoding == TextEncoding::kCp437 && !file.unicodeLines) {
    if (raw != file.line) short_string_detail::MoveShort(file.line, raw, n);
    return n;
  }
  std::string& wide = file.wideLine;
  wide.clear();
  if (file.encoding == TextEncoding::kUtf8) {
    // The byte order mark is no character of the text.
    if (lineStart == 0 && StartsWithUtf8Bom(raw, n)) {
      raw += kUtf8BomSize;
      n -= kUtf8BomSize;
    }
    wide.assign(raw, n);
  } else if (file.encoding == TextEncoding::kCp437) {
    AppendCp437AsUtf8(std::string_view(raw, n), wide);
  } else {
    // A piece that does not end its line leaves a cut sequence to the next.
    const bool pieceGoesOn = file.linuxRules && !stopped && n >= kMaxLine;
    file.decoder->Decode(std::string_view(raw, n), !pieceGoesOn, wide);
    if (!file.unicodeLines) {
      // The printer's characters, as a UTF-8 file's are.
      const std::size_t printed = Utf8ToCp437(wide.data(), wide.size(), file.line, kMaxLine);
      seen = 0;
      ScanLine(file.line, printed, kCr, false, seen);
      return printed;
    }
  }
  seen |= kLineHasHighByte;
  wide.reserve(wide.size() + InputTextFile::kReadSlack);
  return kWideLine;
}

}  // namespace line_input_detail

unsigned ReadInputLine(InputTextFile& file, Str255& line) {
  std::string_view text;
  const unsigned controls = ReadInputText(file, text);
  line.assign(text);
  return controls;
}

bool InputEndedAfterBuffer(InputTextFile& file) {
  if (!FillBuffer(file)) return true;
  if (file.buffer[file.pos] == kCtrlZ && !CtrlZIsText(file)) {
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
