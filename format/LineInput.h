// Reading input lines with the program's line-end, Ctrl-Z and length rules,
// dropping junk control characters.
#pragma once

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
unsigned ReadInputText(InputTextFile& file, std::string_view& text);
// True when no character remains or the next one is a Ctrl-Z that ends the
// text.
bool InputEnded(InputTextFile& file);
Str255 TrimLeadingBlanks(std::string_view text);
