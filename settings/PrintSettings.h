// The settings of a run as the options leave them, the clone area of stored
// settings and the short code tables. The run sequence owns the one
// PrintSettings of a run; the stages read it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/ShortString.h"

// What is done with a line longer than the text width.
enum class LineEndMode : std::uint8_t {
  kSplit,     // the rest goes on the next lines
  kTruncate,  // the rest is dropped
  kWordWrap,  // broken at the last blank that fits, the tail carried on
};

// The printer's setup and end sequences: those stored for each mode (the
// presets and layouts choose one), or the user's custom strings.
enum class PrinterMode : std::uint8_t {
  kNoSetup,              // IN: nothing but the reset at the end
  kCompressedPortrait,   // CP
  kPortrait,             // NP
  kDotMatrixCompressed,  // IC
  kCompressedLandscape,  // CL
  kLandscape,            // NL
  kLandscapeColumns,     // the C2, C3 and C4 sheets
  kPortraitColumns,      // the CN sheets
  kCustom,               // the custom init and reset strings
};
constexpr std::size_t kStoredPrinterModes = 8;  // those before kCustom

// How input files are read: kByFile decides per file (UTF-8, else code page
// 437, or for the Linux command CP1252 unless the bytes look like a DOS
// file's); the others force one reading, kNamed the encoding named in
// encodingName, decoded by iconv. A file being read has kByFile until its
// bytes decide.
enum class TextEncoding : std::uint8_t { kByFile, kUtf8, kCp437, kNamed };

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

// The clone area as the program file holds it: the stored settings every
// run starts from. The program never changes it; a run works on its copy.
CloneArea ProgramCloneArea();

Str80 CloneString(const CloneArea& area, std::size_t offset);  // a length-prefixed field
void SetCloneString(CloneArea& area, std::size_t offset, std::string_view value);  // cuts to 80
inline char UseCustomStrings(const CloneArea& area) {
  return static_cast<char>(area.bytes[kUseCustomStringsOffset]);
}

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
  LineEndMode eolMode = LineEndMode::kSplit;
  bool carriageControl = false;
  std::uint8_t carriageControlKind = 0;  // 0 A, 1 P, 2 S
  std::uint8_t columnLayout = 0;
  std::uint8_t columnCount = 0;  // the column geometry of the layout
  std::uint8_t linesPerColumn = 0;
  PrinterMode printerMode = PrinterMode::kPortrait;
  bool testMode = false;
  bool headersEnabled = true;
  bool columnBorders = true;
  bool headerPageNumber = true;
  Str255 headerText;
  bool duplex = false;
  bool stripJunk = true;
  TextEncoding textEncoding = TextEncoding::kByFile;
  Str80 encodingName;  // with kNamed
  bool submitToSpooler = false;
  // The Linux command's text and page rules: every LF, CR LF and CR ends a
  // line, a line of any length is fitted whole (each wrapped on its own),
  // backspace overstrike counts one column, SGR escapes are dropped, no page
  // holds only a header, pageLength is fitted onto the printer's page. Off,
  // the DOS program's rules hold byte for byte.
  bool linuxText = false;
  // The pages are drawn (a PDF, PNG pages), not printed: by the Linux rules
  // the PCL stream carries the text's own characters in UTF-8 under the
  // UTF-8 symbol set in place of code page 437.
  bool drawnPages = false;
  // By the Linux rules, -l N: the text lines of a page (0: pageLength as it
  // stands), the header lines coming on top.
  std::uint8_t textLines = 0;
  // The stored settings of this run: the custom strings and the start
  // parameters.
  CloneArea stored = ProgramCloneArea();
};

// The text goes out as UTF-8 under PCL's UTF-8 symbol set: the Linux rules,
// drawn pages, and a printer mode whose setup selects a symbol set (the PCL
// modes), which then is 18N in place of the PC-8 set.
inline bool SendsUtf8Text(const PrintSettings& s) {
  if (!s.linuxText || !s.drawnPages) return false;
  switch (s.printerMode) {
    case PrinterMode::kCompressedPortrait:
    case PrinterMode::kPortrait:
    case PrinterMode::kCompressedLandscape:
    case PrinterMode::kLandscape:
    case PrinterMode::kLandscapeColumns:
    case PrinterMode::kPortraitColumns:
      return true;
    default:
      return false;
  }
}

// Codes shown in the settings summary: modeCodes (printer modes 0..7) with
// layoutCodes (column layouts 0..5) directly behind them, so that printer
// mode 8 shows layout entry 0, "CU".
extern const char* const kModeAndLayoutCodes[14];
inline const char* ModeCode(PrinterMode printerMode) {
  const auto mode = static_cast<std::size_t>(printerMode);
  return mode < 14 ? kModeAndLayoutCodes[mode] : "??";
}
inline const char* LayoutCode(std::uint8_t layout) {
  return layout < 6 ? kModeAndLayoutCodes[8 + layout] : "??";
}

constexpr char kFormFeedText[] = "\x0C";
