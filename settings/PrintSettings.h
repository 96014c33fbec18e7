// The settings of a run as the options leave them, the clone area of stored
// settings and the short code tables. The run sequence owns the one
// PrintSettings of a run; the stages read it.
#pragma once

#include <cstdint>

#include "text/ShortString.h"

struct PrintSettings {
  std::uint8_t leftMargin = 5;
  std::uint8_t portIndex = 0;
  std::uint8_t tabSize = 8;
  std::uint8_t lineWidth = 80;
  std::uint8_t pageLength = 60;
  bool printEnabled = true;
  bool ejectAtPageEnd = false;
  bool multiColumn = false;
  bool useDosHandle = false;  // a DOS handle (PRN or the output file), not a port
  std::uint8_t eolMode = 0;   // 0 split, 1 truncate, 2 word wrap
  bool carriageControl = false;
  std::uint8_t carriageControlKind = 0;  // 0 A, 1 P, 2 S
  std::uint8_t columnLayout = 0;
  std::uint8_t columnCount = 0;  // the column geometry of the layout
  std::uint8_t linesPerColumn = 0;
  std::uint8_t printerMode = 2;
  bool testMode = false;
  bool headersEnabled = true;
  bool columnBorders = true;
  bool headerPageNumber = true;
  Str255 headerText;
  bool duplex = false;
  bool stripJunk = true;
  // How input files are read: kTextByFile decides per file (a UTF-8 file is
  // mapped to code page 437, any other read as its bytes); the others force
  // one reading.
  enum TextEncoding : std::uint8_t { kTextByFile, kTextUtf8, kTextCp437 };
  TextEncoding textEncoding = kTextByFile;
  bool submitToSpooler = false;
  // The Linux command's text and page rules: every LF, CR LF and CR ends a
  // line, a line of any length is fitted whole (each wrapped on its own),
  // backspace overstrike counts one column, SGR escapes are dropped, no page
  // holds only a header, pageLength is fitted onto the printer's page. Off,
  // the DOS program's rules hold byte for byte.
  bool linuxText = false;
  // By the Linux rules, -l N: the text lines of a page (0: pageLength as it
  // stands), the header lines coming on top.
  std::uint8_t textLines = 0;
};

// Codes shown in the settings summary: modeCodes (printer modes 0..7) with
// layoutCodes (column layouts 0..5) directly behind them, so that printer
// mode 8 shows layout entry 0, "CU".
extern const char* const kModeAndLayoutCodes[14];
inline const char* ModeCode(std::uint8_t printerMode) {
  return printerMode < 14 ? kModeAndLayoutCodes[printerMode] : "??";
}
inline const char* LayoutCode(std::uint8_t layout) {
  return layout < 6 ? kModeAndLayoutCodes[8 + layout] : "??";
}

constexpr char kFormFeedText[] = "\x0C";

// The 255-byte block of stored settings, laid out exactly as it stands in the
// program file: length-prefixed strings, then the one-character flag.
struct CloneArea {
  std::uint8_t bytes[255];
};
static_assert(sizeof(CloneArea) == 255);

constexpr std::size_t kCloneMarkerOffset = 0;  // length 9, "VMX24Init", spare 0x00
constexpr std::size_t kClonePatternLength = 11;
constexpr std::size_t kCustomInitOffset = 11;    // length byte + 80
constexpr std::size_t kCustomResetOffset = 92;   // length byte + 80
constexpr std::size_t kStartParamsOffset = 173;  // length byte + 80
constexpr std::size_t kUseCustomStringsOffset = 254;

// The program's initialised clone area: the values found here at start are
// the stored settings.
extern CloneArea cloneArea;

Str80 CloneString(std::size_t offset);                            // reads a length-prefixed field
void SetCloneString(std::size_t offset, std::string_view value);  // cuts to 80
inline char UseCustomStrings() {
  return static_cast<char>(cloneArea.bytes[kUseCustomStringsOffset]);
}
