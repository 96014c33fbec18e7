// The settings of a run, the run state that several stages share, the clone
// area of stored settings and the short code tables. One instance of each,
// global for the run; ResetRunGlobals() puts them back to their start values
// (tests use it to start a fresh run in-process).
#pragma once

#include <cstdint>

#include "platform/Platform.h"
#include "text/ShortString.h"

struct PrintSettings {
  std::uint8_t leftMargin = 5;
  std::uint8_t portIndex = 0;
  std::uint8_t tabSize = 8;
  std::uint8_t lineWidth = 80;
  std::uint8_t pageLength = 60;
  bool moreFiles = true;
  bool printEnabled = true;
  bool ejectAtPageEnd = false;
  bool multiColumn = false;
  bool operatorAbort = false;
  bool useDosHandle = false;
  bool closeHandleAtEnd = false;
  std::uint8_t eolMode = 0;  // 0 split, 1 truncate, 2 word wrap
  bool carriageControl = false;
  std::uint8_t carriageControlKind = 0;  // 0 A, 1 P, 2 S
  std::uint8_t columnLayout = 0;
  std::uint8_t printerMode = 2;
  bool testMode = false;
  bool headersEnabled = true;
  bool columnBorders = true;
  bool headerPageNumber = true;
  Str255 headerText;
  bool duplex = false;
  bool stripJunk = true;
  bool submitToSpooler = false;

  // Fixed output constants.
  dos::Handle outputHandle = dos::kPrinterHandle;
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
extern const char* const kPortDeviceNames[3];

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

// The input text file: a DOS handle read through a buffer, so that reading a
// line costs no system call.
struct InputTextFile {
  static constexpr std::size_t kBufferSize = 64 * 1024;
  static constexpr std::size_t kMaxLine = 255;  // the rest of a longer line is skipped
  // Bytes behind the buffer and behind the line that may be read (never
  // used), so that a line can be taken in whole 16-byte blocks.
  static constexpr std::size_t kReadSlack = 16;
  dos::Handle handle = -1;
  bool isOpen = false;
  std::size_t pos = 0;    // next byte in buffer
  std::size_t end = 0;    // bytes in buffer
  bool atEof = false;     // the host file has no more bytes
  bool sawCtrlZ = false;  // a Ctrl-Z ended the text
  char buffer[kBufferSize + kReadSlack] = {};
  char line[kMaxLine + kReadSlack] = {};  // a line put together across a refill
};

struct RunState {
  Str255 fileName;
  InputTextFile inputFile;
  Str255 inputLine;
  Str255 workLine;
  std::uint8_t lineOnPage = 0;
  std::uint32_t pageNumber = 0;
  Str10 pageNumberText;
  Str255 pageTag;
  std::uint32_t linesRead = 0;
  std::uint8_t textWidth = 0;
  std::uint32_t totalLines = 0;
  std::uint32_t totalPages = 0;
  std::uint32_t totalFiles = 0;
  Str255 headerLine;
  Str255 headerRule;
  std::uint8_t screenPageLength = 0;
  Str255 wrapCarry;
  std::uint16_t wrapCarryLength = 0;
  std::uint8_t columnCount = 0;
  std::uint8_t linesPerColumn = 0;
  std::uint8_t currentColumn = 0;
  dos::FindRecord searchRec;
  Str255 fileTimestamp;
  Str255 searchMask;
  Str255 directoryPrefix;
  bool continueFile = false;
  Str80 optionText;
};

extern PrintSettings printSettings;
extern RunState runState;

// Start values of PrintSettings and RunState again (the clone area is kept).
void ResetRunGlobals();
