// Reading input lines with the program's line-end, Ctrl-Z and length rules,
// dropping junk control characters.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Platform.h"
#include "settings/PrintSettings.h"
#include "text/ByteScan.h"
#include "text/Encoding.h"
#include "text/ShortString.h"

// The input text file: a DOS handle read through a buffer, so that reading a
// line costs no system call.
struct InputTextFile {
  // files: the service the file is opened, read and closed through.
  explicit InputTextFile(DosFileService& fileService) : files(fileService) {}
  InputTextFile(const InputTextFile&) = delete;
  InputTextFile& operator=(const InputTextFile&) = delete;

  static constexpr std::size_t kBufferSize = 64 * 1024;
  static constexpr std::size_t kMaxLine = 255;  // the rest of a longer line is skipped
  // Bytes behind the buffer and behind the line that may be read (never
  // used), so that a line can be taken in whole 16-byte blocks.
  static constexpr std::size_t kReadSlack = 16;
  DosFileService& files;
  dos::Handle handle = -1;
  bool isOpen = false;
  bool stripJunk = true;  // control characters but TAB and FF are dropped
  std::size_t pos = 0;    // next byte in buffer
  std::size_t end = 0;    // bytes in buffer
  bool atEof = false;     // the host file has no more bytes
  bool sawCtrlZ = false;  // a Ctrl-Z ended the text (never in an LF file)
  // The Linux rules: LF ends lines from the first byte on, and a line longer
  // than kMaxLine is read in pieces of kMaxLine, lineContinues saying that
  // the piece just read is not the end of its line.
  bool linuxRules = false;
  bool lineContinues = false;
  // Line ends, decided by the first CR or LF of the text: a file whose first
  // line end is an LF ends its lines at every LF too (and at CR, CR LF); any
  // other keeps the DOS rule, where an LF inside a line is a character.
  enum LineEnds : std::uint8_t { kUndecided, kDosLineEnds, kLfLineEnds };
  LineEnds lineEnds = kUndecided;
  // Characters: a UTF-8 file (by its byte order mark, or by valid UTF-8 in
  // the 4096 bytes from its first byte of 0x80 or above) is read as the
  // code page 437 bytes the printer shows for its characters; any other
  // file's bytes are read as they are. The caller may force either reading
  // before the file is opened; kByFile is undecided.
  // kNamed (forced with forcedEncodingName, or chosen by the file's bytes)
  // decodes each line that has bytes of 0x80 and above into UTF-8.
  TextEncoding forcedEncoding = TextEncoding::kByFile;
  Str80 forcedEncodingName;
  TextEncoding encoding = TextEncoding::kByFile;
  std::unique_ptr<TextDecoder> decoder;
  // The Linux command: a file that is not UTF-8 is CP1252 unless its bytes
  // look like a DOS file's code page 437.
  bool cp1252ByDefault = false;
  // Lines come out as UTF-8 (an invalid byte of a UTF-8 file as itself),
  // whatever the file's encoding, for a fitter that counts their columns;
  // otherwise as the code page 437 bytes the printer shows.
  bool unicodeLines = false;
  std::string wideLine;            // a line decoded into UTF-8
  std::uint64_t bufferOffset = 0;  // file offset of buffer[0]
  char buffer[kBufferSize + kReadSlack] = {};
  char line[kMaxLine + kReadSlack] = {};  // a line put together across a refill
};

// Opens the named file for reading; the DOS error code, 0 when open.
int OpenTextFile(InputTextFile& file, std::string_view name);
// Reads the file from a handle opened for reading elsewhere (a host path,
// standard input), as OpenTextFile would; the file owns the handle.
void AttachTextFile(InputTextFile& file, dos::Handle handle);
// Reads the attached file, not yet read, by the Linux rules.
void UseLinuxRules(InputTextFile& file);
// Closes the file; a failure ends the run as a runtime error.
void CloseTextFile(InputTextFile& file);
// Reads the next line into line; says whether it holds a TAB or a FF, so
// that a line without them skips the work they need.
constexpr unsigned kLineHasTab = byte_scan::kSawTab;
constexpr unsigned kLineHasFormFeed = byte_scan::kSawFormFeed;
// Any other control character: kept in the line only where junk is not
// stripped.
constexpr unsigned kLineHasControl = byte_scan::kSawJunk;
// With unicodeLines: a byte of 0x80 or above, so that a column is not a byte.
constexpr unsigned kLineHasHighByte = byte_scan::kSawHighByte;
unsigned ReadInputLine(InputTextFile& file, Str255& line);
// The same without a copy where it can: text is the line where it lies in
// the file's buffer, or in the file's own line, valid until the file is read
// again (InputEnded too). The storage behind it goes on for at least
// InputTextFile::kReadSlack bytes.
inline unsigned ReadInputText(InputTextFile& file, std::string_view& text);
// InputEnded where the buffer holds no more bytes or the next is a Ctrl-Z.
bool InputEndedAfterBuffer(InputTextFile& file);
// True when no character remains or the next one is a Ctrl-Z that ends the
// text. Asked after every line: while the buffer holds bytes and the next
// is no Ctrl-Z, the answer needs no call.
inline bool InputEnded(InputTextFile& file) {
  if (!file.sawCtrlZ && file.pos < file.end && file.buffer[file.pos] != 0x1A) return false;
  return InputEndedAfterBuffer(file);
}
Str255 TrimLeadingBlanks(std::string_view text);

// The reader's usual road, in line in each line loop (a call a line cost a
// count-only run a tenth of its instructions); its rarer steps are in
// LineInput.cpp.
namespace line_input_detail {

constexpr char kCtrlZ = 0x1A;
constexpr char kCr = 0x0D;
constexpr char kLf = 0x0A;
// Any control character but TAB and FF, and a byte of 0x80 or above (bits
// beside those above).
constexpr unsigned kLineHasJunk = kLineHasControl;
// TakeHighLine's length for a line that it put in file.wideLine.
constexpr std::size_t kWideLine = static_cast<std::size_t>(-1);

// Reads the next part of the file into the empty buffer; false at its end.
bool RefillBuffer(InputTextFile& file);
// Skips up to and including the next line end; stops without consuming at a
// Ctrl-Z or the end of the file.
void SkipRestOfLine(InputTextFile& file);
// Keeps blanks and above, FF and TAB; drops the other control characters.
std::size_t StripJunk(char* text, std::size_t n);
// A line with characters above ASCII, read so far as n raw bytes (in the
// buffer at inBuffer, or in the file's own line): the reading is decided
// (once a file), and the line is taken into the file's own line, converted
// in a UTF-8 file, or decoded into file.wideLine for unicodeLines (then
// kWideLine). Returns its length.
std::size_t TakeHighLine(InputTextFile& file, const char* inBuffer, std::size_t n, bool& stopped,
                         std::uint64_t lineStart, unsigned& seen);

// The byte that ends a line besides CR: LF until a CR has decided for the
// DOS rule (where a second CR changes nothing).
inline char OtherLineEnd(const InputTextFile& file) {
  return file.lineEnds == InputTextFile::kDosLineEnds ? kCr : kLf;
}

// In a file whose line ends are LFs a Ctrl-Z is text: a stray one must not
// end a long file silently.
inline bool CtrlZIsText(const InputTextFile& file) {
  return file.lineEnds == InputTextFile::kLfLineEnds;
}

// Makes at least one unread byte available; false at the end of the text.
// Nothing behind a Ctrl-Z is ever read.
inline bool FillBuffer(InputTextFile& file) {
  if (file.sawCtrlZ) return false;
  return file.pos < file.end || RefillBuffer(file);
}

// Bytes of 0x80 and above still matter while the reading is open, and in a
// UTF-8 file.
inline bool LooksForHighBytes(const InputTextFile& file) {
  return file.encoding != TextEncoding::kCp437 || file.unicodeLines;
}

// The usual line end, a CR with the LF behind it (or a CR alone, or an LF
// where LF ends lines) in the buffer, without a call; anything else as
// SkipRestOfLine.
[[gnu::always_inline]] inline void SkipLineEnd(InputTextFile& file) {
  if (file.end - file.pos >= 2) {
    const char c = file.buffer[file.pos];
    if (c == kCr && file.lineEnds == InputTextFile::kDosLineEnds) {
      file.pos += file.buffer[file.pos + 1] == kLf ? 2 : 1;
      return;
    }
    if (c == kLf && file.lineEnds == InputTextFile::kLfLineEnds) {
      ++file.pos;
      return;
    }
  }
  SkipRestOfLine(file);
}

// One line, with the scanner made for the file's line ends and reading;
// neither changes before the line end is taken.
template <bool kLfEnds, bool kHighs>
[[gnu::always_inline]] inline unsigned ReadLineFor(InputTextFile& file, std::string_view& text) {
  char* assembled = file.line;
  std::size_t n = 0;
  unsigned seen = 0;
  const char* inBuffer = nullptr;
  std::uint64_t lineStart = 0;
  if constexpr (kHighs) lineStart = file.bufferOffset + file.pos;
  bool stopped = false;
  while (n < InputTextFile::kMaxLine && FillBuffer(file)) {
    const char* p = file.buffer + file.pos;
    const std::size_t avail = std::min(file.end - file.pos, InputTextFile::kMaxLine - n);
    std::size_t k = byte_scan::ScanLine<kLfEnds, kHighs>(p, avail, seen);
    file.pos += k;
    stopped = k < avail;  // before a line end or a Ctrl-Z
    if (stopped && p[k] == kCtrlZ) {
      if (CtrlZIsText(file)) {
        // Taken into the line as the control character it is.
        ++k;
        ++file.pos;
        stopped = false;
        seen |= kLineHasJunk;
      } else {
        file.sawCtrlZ = true;
      }
    }
    if (n == 0 && (stopped || k == InputTextFile::kMaxLine)) {
      inBuffer = p;  // the whole line lies in the buffer
      n = k;
      break;
    }
    short_string_detail::MoveShort(assembled + n, p, k);
    n += k;
    if (stopped) break;
  }
  const bool pieceFull = n >= InputTextFile::kMaxLine;
  if constexpr (kHighs) {
    if ((seen & kLineHasHighByte) != 0) {
      n = TakeHighLine(file, inBuffer, n, stopped, lineStart, seen);
      inBuffer = nullptr;
      if (n == kWideLine) {
        assembled = file.wideLine.data();
        n = file.wideLine.size();
      }
    }
  }
  const bool junkGoes = (seen & kLineHasJunk) != 0 && file.stripJunk;
  if (inBuffer != nullptr) {
    // The line can stay where it was read unless junk must go, or its end
    // lies beyond the buffer, whose refill would overwrite it: the usual
    // CR LF (or the Ctrl-Z) is right here.
    const bool endIsHere =
        file.sawCtrlZ || (file.end - file.pos >= 2 && (file.buffer[file.pos] == kCr ||
                                                       (kLfEnds && file.buffer[file.pos] == kLf)));
    if (endIsHere && !junkGoes) {
      text = std::string_view(inBuffer, n);
      file.lineContinues = false;
      SkipLineEnd(file);
      return seen & (kLineHasTab | kLineHasFormFeed | (file.stripJunk ? 0u : kLineHasControl));
    }
    short_string_detail::MoveShort(assembled, inBuffer, n);
  }
  // By the Linux rules a line that fills the piece goes on in the next one.
  file.lineContinues = file.linuxRules && !stopped &&
                       (assembled == file.line ? n >= InputTextFile::kMaxLine : pieceFull);
  if (junkGoes) n = StripJunk(assembled, n);
  text = std::string_view(assembled, n);
  if (!file.lineContinues) SkipLineEnd(file);
  return seen & (kLineHasTab | kLineHasFormFeed | (file.unicodeLines ? kLineHasHighByte : 0u) |
                 (file.stripJunk ? 0u : kLineHasControl));
}

}  // namespace line_input_detail

[[gnu::always_inline]] inline unsigned ReadInputText(InputTextFile& file, std::string_view& text) {
  using namespace line_input_detail;
  const bool lfEnds = OtherLineEnd(file) == kLf;
  if (LooksForHighBytes(file)) {
    return lfEnds ? ReadLineFor<true, true>(file, text) : ReadLineFor<false, true>(file, text);
  }
  return lfEnds ? ReadLineFor<true, false>(file, text) : ReadLineFor<false, false>(file, text);
}
