// The printer's control sequences: page eject, reset, duplex, the start and
// end of a run in each printer mode, and the user's own init and reset
// strings. Every sequence goes out through the channel without margin or
// line end, so its bytes reach the printer exactly as written here.
#include "printer/SetupSequences.h"

#include <array>
#include <cstdint>

#include "printer/PrinterChannel.h"
#include "settings/Presets.h"
#include "settings/PrintSettings.h"

namespace {

// --- Commands, each with what it does ---
// The lower-case letters in a PCL group end one parameter and go on in the
// same group; the upper-case letter ends the command.
constexpr std::string_view kPageEject = "\r\f";      // carriage return, form feed: eject the page
constexpr std::string_view kReset = "\x1B\x45";      // ESC E: PCL reset to the defaults
constexpr std::string_view kDuplex = "\x1B&l1S";     // both sides, long-edge binding
constexpr std::string_view kCompressedOn = "\x0F";   // IBM/Epson: condensed print on (SI)
constexpr std::string_view kCompressedOff = "\x12";  // IBM/Epson: condensed print off (DC2)
constexpr std::string_view kSymbolSetPc8 = "\x1B(10U";   // PC-8: code page 437 with box drawing
constexpr std::string_view kSymbolSetUtf8 = "\x1B(18N";  // UTF-8: the text's own characters
constexpr std::string_view kPitch16_6 = "\x1B(s16.6H";   // 16.6 cpi: the line-printer font
constexpr std::string_view kPitch10 = "\x1B(s10H";       // 10 characters per inch
constexpr std::string_view kPitch17 = "\x1B(s17H";       // 17 characters per inch
constexpr std::string_view kPortrait8Lpi88 = "\x1B&l0o8d88P";   // portrait, 8 lpi, 88 lines
constexpr std::string_view kPortrait6Lpi66 = "\x1B&l0o6d66P";   // portrait, 6 lpi, 66 lines
constexpr std::string_view kLandscape8Lpi68 = "\x1B&l1o8d68P";  // landscape, 8 lpi, 68 lines
constexpr std::string_view kLandscape6Lpi51 = "\x1B&l1o6d51P";  // landscape, 6 lpi, 51 lines
constexpr std::string_view kLandscape = "\x1B&l1O";             // landscape orientation
constexpr std::string_view kPortrait = "\x1B&l0O";              // portrait orientation
constexpr std::string_view kLineSpacing9_34 = "\x1B&l5.14C";    // 5.14/48 inch a line, 9.34 lpi
constexpr std::string_view kTopMargin6 = "\x1B&l6E";            // top margin 6 lines
constexpr std::string_view kTextLength71 = "\x1B&l71F";         // text length 71 lines
constexpr std::string_view kTextLength92 = "\x1B&l92F";         // text length 92 lines
constexpr std::string_view kStrokeLight = "\x1B(s-3B";          // stroke weight -3, light
constexpr std::string_view kCursorRow0 = "\x1B&a0R";            // cursor to row 0

// --- Printer modes 0..7; the custom mode sends the user's own strings ---
struct ModeSequences {
  bool resetFirst;                        // reset sent by itself before the start
  std::array<std::string_view, 8> start;  // sent together as one text
  std::string_view end;                   // sent at the end of the run
};

constexpr ModeSequences kModeSequences[kStoredPrinterModes] = {
    // 0 IN: the printer as it is.
    {false, {}, {}},
    // 1 CP: portrait, line-printer font, 88 lines.
    {true, {kSymbolSetPc8, kPitch16_6, kPortrait8Lpi88}, kReset},
    // 2 NP: portrait, 10 cpi, 66 lines.
    {true, {kPortrait6Lpi66, kSymbolSetPc8, kPitch10}, kReset},
    // 3 IC: dot-matrix compressed print.
    {false, {kCompressedOn}, kCompressedOff},
    // 4 CL: landscape, line-printer font, 68 lines.
    {true, {kSymbolSetPc8, kPitch16_6, kLandscape8Lpi68}, kReset},
    // 5 NL: landscape, 10 cpi, 51 lines.
    {true, {kLandscape6Lpi51, kSymbolSetPc8, kPitch10}, kReset},
    // 6: landscape column sheets, 17 cpi, 71 lines of light print.
    {true,
     {kSymbolSetPc8, kLandscape, kPitch17, kLineSpacing9_34, kTopMargin6, kTextLength71,
      kStrokeLight, kCursorRow0},
     kReset},
    // 7: portrait two-column sheets, 17 cpi, 92 lines of light print.
    {true,
     {kSymbolSetPc8, kPortrait, kPitch17, kLineSpacing9_34, kTopMargin6, kTextLength92,
      kStrokeLight, kCursorRow0},
     kReset},
};

void Send(PrinterChannel& channel, std::string_view bytes) {
  channel.SendPrinterText(bytes, 0, false);
}

constexpr std::string_view kPitch12 = "\x1B(s12H";  // 12 characters per inch

// By the Linux rules the portrait page prints at 12 characters an inch, and
// a page longer than the mode's own is fitted into the
// same text area at a closer line spacing: the vertical motion index (in
// 1/48 inch, two decimals, rounded down so that the last line still fits)
// and a text length of the page's lines, the cursor then on the first line
// at the new spacing.
void SendLinuxPage(PrinterChannel& channel, const PrintSettings& settings) {
  if (settings.linuxText && settings.printerMode == PrinterMode::kPortrait) Send(channel, kPitch12);
  const ModePage page = PageOfMode(settings.printerMode);
  if (!settings.linuxText || settings.multiColumn || page.lines == 0 ||
      settings.pageLength <= page.lines) {
    return;
  }
  const unsigned area = page.lines * 48u * 100u / page.linesPerInch;  // 1/4800 inch
  const unsigned vmi = area / settings.pageLength;
  Str255 fit =
      Concat("\x1B&l", DecimalText(vmi / 100), ".", DecimalText(vmi % 100 / 10),
             DecimalText(vmi % 10), "C\x1B&l", DecimalText(settings.pageLength), "F", kCursorRow0);
  Send(channel, fit);
}

// The run's custom string at offset, decoded and sent; false when refused.
bool SendCustomString(PrinterChannel& channel, const PrintSettings& settings, std::size_t offset) {
  Str255 bytes = DecodeControlString(CloneString(settings.stored, offset));
  return channel.SendPrinterText(bytes, 0, false);
}

// Three characters read as a number: leading blanks, an optional sign, then
// decimal digits or "$" and hexadecimal digits. Anything else is 0.
int EscapeValue(std::string_view digits) {
  std::size_t i = 0;
  while (i < digits.size() && digits[i] == ' ') ++i;
  bool negative = false;
  if (i < digits.size() && (digits[i] == '+' || digits[i] == '-')) negative = digits[i++] == '-';
  int base = 10;
  if (i < digits.size() && digits[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == digits.size()) return 0;
  int value = 0;
  for (; i < digits.size(); ++i) {
    char c = digits[i];
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else {
      return 0;
    }
    value = value * base + d;
  }
  return negative ? -value : value;
}

}  // namespace

void EjectPage(PrinterChannel& channel) {
  Send(channel, kPageEject);
}

bool SendPrinterReset(PrinterChannel& channel) {
  return channel.SendPrinterText(kReset, 0, false);
}

void SendDuplexCommand(PrinterChannel& channel) {
  Send(channel, kDuplex);
}

bool SendSetupSequence(PrinterChannel& channel, const PrintSettings& settings) {
  const auto mode = static_cast<std::size_t>(settings.printerMode);
  if (mode < kStoredPrinterModes) {
    const ModeSequences& entry = kModeSequences[mode];
    if (entry.resetFirst) SendPrinterReset(channel);
    Str255 start;
    // Drawn pages take the text as UTF-8 where a printer takes code page 437.
    const bool utf8 = SendsUtf8Text(settings);
    for (std::string_view command : entry.start) {
      start += utf8 && command == kSymbolSetPc8 ? kSymbolSetUtf8 : command;
    }
    if (!start.empty()) Send(channel, start);
    SendLinuxPage(channel, settings);
  } else if (settings.printerMode == PrinterMode::kCustom &&
             !SendCustomString(channel, settings, kCustomInitOffset)) {
    return false;
  }
  if (settings.duplex) SendDuplexCommand(channel);
  return true;
}

bool SendEndSequence(PrinterChannel& channel, const PrintSettings& settings) {
  const auto mode = static_cast<std::size_t>(settings.printerMode);
  if (mode < kStoredPrinterModes) {
    if (!kModeSequences[mode].end.empty()) Send(channel, kModeSequences[mode].end);
  } else if (settings.printerMode == PrinterMode::kCustom) {
    return SendCustomString(channel, settings, kCustomResetOffset);
  } else {
    SendPrinterReset(channel);
  }
  return true;
}

Str255 DecodeControlString(std::string_view source) {
  Str255 result;
  const std::size_t n = source.size();
  std::size_t i = 0;  // 0-based: the escape's digits are i+1..i+3
  while (i < n) {
    char c = source[i];
    if (c == '\\' || c == '/') {
      // An escape cut short spoils the whole string.
      if (i + 3 >= n) return Str255();
      result += static_cast<char>(EscapeValue(source.substr(i + 1, 3)) & 0xFF);
      i += 4;
    } else {
      result += c;
      ++i;
    }
  }
  return result;
}
