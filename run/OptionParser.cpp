// Applying one option text to the settings: presets, column layouts, numbers,
// header overrides, and the options that act at once (/O, /Q, /S).
#include "run/OptionParser.h"

#include <cstdint>

#include "clone/Customization.h"
#include "printer/OutputRedirect.h"
#include "settings/OptionRules.h"
#include "settings/Presets.h"
#include "settings/PrintSettings.h"
#include "support/Console.h"
#include "support/FileSpec.h"
#include "support/RunExit.h"
#include "text/TextHelpers.h"

namespace {

// Changes the print settings according to one option text such as "/L66". ParseOption builds a
// parser for that text and runs Apply, which checks the prefix, keeps everything from the third
// character as the argument and picks a handler by the second character. Handlers for numbers
// first call ParseNumericArgument, which leaves its result in numericValue_. Options take effect
// in the order they are given, since several handlers look at what earlier ones left in the
// settings. Two kinds of refusal exist: InvalidOverride marks the option invalid for the caller,
// while the messages about conflicts and limits leave it valid.
constexpr std::uint8_t kI2Layout = kDotMatrixLayout;

// Option letters are ASCII: the national case map would turn accented
// letters into option letters.
std::uint8_t Upper(std::uint8_t c) {
  // The two cases of a letter lie 0x20 apart: 'l' (0x6C) becomes 'L' (0x4C). Zero, digits and
  // bytes above 'z' pass unchanged.
  return (c >= 'a' && c <= 'z') ? static_cast<std::uint8_t>(c - 0x20) : c;
}

// Gives -1 for a character that is no digit in the chosen base: 'f' is 15 in hexadecimal but -1 in
// decimal.
int DigitValue(unsigned char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (hex) {
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  }
  return -1;
}

// The whole argument as a signed 32-bit number; false when it is none.
bool ReadInteger(std::string_view text, std::int64_t& value) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  // At most one sign, and it stands before the "$": "-$10" is -16, while "$-10" fails at the
  // minus.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < text.size() && text[i] == '$') {
    hex = true;
    ++i;
  }
  const std::int64_t base = hex ? 16 : 10;
  // The negative range reaches one further, so -2147483648 is accepted and 2147483648 is not.
  const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
  std::int64_t magnitude = 0;
  std::size_t digits = 0;
  for (; i < text.size(); ++i, ++digits) {
    int d = DigitValue(static_cast<unsigned char>(text[i]), hex);
    // This refuses trailing blanks too; only leading ones are skipped.
    if (d < 0) return false;
    magnitude = magnitude * base + d;
    // Tested after every digit, so the 64-bit magnitude cannot overflow however long the text is.
    if (magnitude > limit) return false;
  }
  // An empty argument, a lone sign or a lone "$" is no number.
  if (digits == 0) return false;
  value = negative ? -magnitude : magnitude;
  return true;
}

// One option text applied to the settings; the argument and its number are
// the scratch of this one option.
class OptionParser {
 public:
  // The option text is copied into 80 characters, so textCut_ has to be worked out from the length
  // of the text as passed in. The file specification is only viewed and must outlive the parser.
  OptionParser(const OptionServices& services, std::string_view optionText, PrintSettings& settings,
               std::string_view fileSpec, PrinterChannel* channel)
      : services_(services),
        console_(services.console),
        channel_(channel),
        settings_(settings),
        optionText_(optionText),
        textCut_(optionText.size() > Str80::kCapacity),
        wholeText_(optionText),
        fileSpec_(fileSpec) {}

  // The leading :: is needed to reach the free function, which this member of the same name hides.
  void ApplyPreset(const PrinterPreset& p) { ::ApplyPreset(settings_, p); }

  // Not reported as an invalid option.
  bool valid() const { return valid_; }

  // The only place that clears valid_. It undoes nothing, so a handler should call it before it
  // changes any setting.
  void InvalidOverride() {
    valid_ = false;
    console_.WriteLine(Concat("Invalid OverRide String - [", optionText_, "] - Parameter Ignored"));
  }

  // With nothing after "/C" the selector is 0, which lands in the default and is refused.
  void OptionC(std::uint8_t s1) {
    switch (s1) {
      case 'L':
        ApplyPreset(kPresetCL);
        break;
      case 'P':
        ApplyPreset(kPresetCP);
        break;
      case 'N':
        ApplyColumnLayout(1);
        break;
      case '2':
        ApplyColumnLayout(2);
        break;
      case '3':
        ApplyColumnLayout(3);
        break;
      case '4':
        ApplyColumnLayout(4);
        break;
      default:
        InvalidOverride();
        break;
    }
  }

  // An unknown or absent letter leaves the mode as it was and is not reported.
  void OptionE(std::uint8_t s1) {
    switch (s1) {
      case 'S':
        settings_.eolMode = LineEndMode::kSplit;
        break;
      case 'T':
        settings_.eolMode = LineEndMode::kTruncate;
        break;
      case 'W':
        settings_.eolMode = LineEndMode::kWordWrap;
        break;
      default:
        break;
    }
  }

  // The first letter picks the preset, the second the kind of carriage control: "/FBP" applies
  // kPresetFB and sets kind 1. An unknown second letter keeps the kind already set.
  void OptionF(std::uint8_t s1, std::uint8_t s2) {
    if (s1 == 'B') {
      ApplyPreset(kPresetFB);
    } else if (s1 == 'I') {
      ApplyPreset(kPresetFI);
    } else {
      InvalidOverride();
      return;
    }
    // Set after the preset, so that these two values hold whatever the preset contains.
    settings_.carriageControl = true;
    settings_.headersEnabled = false;
    switch (s2) {
      case 'A':
        settings_.carriageControlKind = 0;
        break;
      case 'P':
        settings_.carriageControlKind = 1;
        break;
      case 'S':
        settings_.carriageControlKind = 2;
        break;
      default:
        break;
    }
  }

  // The letters count by position, so an earlier place must be filled to reach a later one.
  // "/HYYUReport" keeps page number and borders and makes "Report" the header text, in the case it
  // was typed. A "U" with nothing behind it leaves the header text alone, and "B" has no effect in
  // a multi-column layout.
  void OptionH() {
    const std::uint8_t c1 = Upper(optionArgument_.at1(1));
    const std::uint8_t c2 = Upper(optionArgument_.at1(2));
    const std::uint8_t c3 = Upper(optionArgument_.at1(3));
    if (c1 == 'N') settings_.headerPageNumber = false;
    if (c2 == 'N') settings_.columnBorders = false;
    if (c3 == 'B' && !settings_.multiColumn) settings_.headersEnabled = false;
    if (c3 == 'U' && optionArgument_.size() > 3) settings_.headerText = optionArgument_.substr1(4);
  }

  void OptionI(std::uint8_t s1) {
    switch (s1) {
      case 'C':
        ApplyPreset(kPresetIC);
        break;
      case 'N':
        ApplyPreset(kPresetIN);
        break;
      case '2':
        ApplyColumnLayout(kI2Layout);
        break;
      default:
        InvalidOverride();
        break;
    }
  }

  void OptionL() {
    // Tested before the number is read, so in a laser layout even a malformed number gets this
    // message and the option still counts as valid.
    if (InLaserLayout(settings_)) {
      console_.WriteLine(
          "/L option not valid with Laser MultiCol Parameters - L Parameter Ignored");
      return;
    }
    if (!ParseNumericArgument()) return;
    switch (SetPageLines(settings_, numericValue_)) {
      case OptionOutcome::kTooLarge:
        console_.WriteLine("Maximum Linesize for /I2 mode is 90 - /L Parameter Ignored");
        break;
      case OptionOutcome::kTooSmall:
        InvalidOverride();
        break;
      default:
        break;
    }
  }

  // A margin fixed by the layout is the only outcome reported here; the others pass silently.
  void OptionM() {
    if (!ParseNumericArgument()) return;
    if (SetLeftMargin(settings_, numericValue_) == OptionOutcome::kFixedByLayout) {
      console_.WriteLine("/M option not valid with MultiCol Parameters - M Parameter Ignored");
    }
  }

  void OptionN(std::uint8_t s1) {
    switch (s1) {
      case 'L':
        ApplyPreset(kPresetNL);
        break;
      case 'P':
        ApplyPreset(kPresetNP);
        break;
      default:
        InvalidOverride();
        break;
    }
  }

  void OptionP() {
    if (!ParseNumericArgument()) return;
    if (numericValue_ < 1 || numericValue_ > 3) {
      console_.WriteLine(
          Concat("Invalid Port Assignment - [", optionText_, "] - Parameter Ignored"));
    } else if (settings_.useDosHandle) {
      // /O and /Q set useDosHandle as well, so a /P after either of them is refused with this
      // text. A /P given before them is accepted.
      console_.WriteLine(Concat("/D option in use - [", optionText_, "] - Parameter Ignored"));
    } else {
      // Ports are typed from 1 and stored from 0: "/P2" stores 1.
      settings_.portIndex = static_cast<std::uint8_t>(numericValue_ - 1);
    }
  }

  void OptionQ() {
    if (SpoolerInstalled(services_.files, services_.spooler)) {
      settings_.submitToSpooler = true;
      // Without a channel the settings still change, but no spool file is created.
      if (channel_ != nullptr)
        CreateOutputFile(services_.files, console_, *channel_, kSpoolFileName, true);
      settings_.useDosHandle = true;
      return;
    }
    console_.WriteLine("Print.com is not installed - /Q parameter can not be used");
    console_.WriteLine("Vellumix Terminated");
    EndRun(9);
  }

  // A name that does not fit whole in the option text cannot be created:
  // what is left of it could name another file, which would be emptied.
  // Creating the file that the file specification names would empty the
  // text before it is read: that file cannot be the output either.
  void OptionO() {
    // The name is taken from the longer copy, so that the message shows more than the 80
    // characters kept in optionText_.
    if (textCut_) OutputFileRefused(console_, wholeText_.substr1(3));
    if (NamesSpecifiedFile(services_.files, optionArgument_, fileSpec_))
      OutputFileRefused(console_, optionArgument_);
    // Both refusals above apply even without a channel; only the creation of the file depends on
    // it.
    if (channel_ != nullptr)
      CreateOutputFile(services_.files, console_, *channel_, optionArgument_);
    settings_.useDosHandle = true;
  }

  void OptionT() {
    if (!ParseNumericArgument()) return;
    SetTabSize(settings_, numericValue_);  // a size out of range is ignored quietly
  }

  void OptionW() {
    if (InLaserLayout(settings_)) {
      console_.WriteLine(
          "/W option not valid with Laser MultiCol Parameters - W Parameter Ignored");
      return;
    }
    if (!ParseNumericArgument()) return;
    const OptionOutcome outcome = SetLineWidth(settings_, numericValue_);
    // Unlike /L, a value that is too large is reported here as an invalid option, just like one
    // that is too small.
    if (outcome == OptionOutcome::kTooSmall || outcome == OptionOutcome::kTooLarge) {
      InvalidOverride();
    }
  }

  void OptionX() {
    settings_.testMode = true;
    // Looks at the layout as earlier options left it; in a multi-column layout headers and margin
    // stay as they are.
    if (!settings_.multiColumn) {
      settings_.headersEnabled = false;
      settings_.leftMargin = 0;
    }
  }

  void OptionZ() {
    // Custom mode needs the stored settings to say 'Y'; otherwise the run ends with code 9.
    if (UseCustomStrings(settings_.stored) == 'Y') {
      settings_.printerMode = PrinterMode::kCustom;
      return;
    }
    console_.WriteLine("Custom Init String Not initializad via /S Parameter");
    console_.WriteLine("Vellumix Terminated.  Please config Vellumix.");
    EndRun(9);
  }

  bool ParseNumericArgument() {
    std::int64_t value = 0;
    if (!ReadInteger(optionArgument_, value)) {
      InvalidOverride();
      return false;
    }
    // Only the low 16 bits are kept, read as signed: 40000 becomes -25536 and 65537 becomes 1. The
    // range checks of the handlers see this wrapped value.
    numericValue_ = static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
    return true;
  }

  void ApplyColumnLayout(std::uint8_t layout) { ::ApplyColumnLayout(settings_, layout); }

  // In "/L66" the prefix is '/', the option letter 'L', the argument "66" and s1 '6'. Only the
  // letters used for choosing are raised to capitals; the argument keeps its case for file names
  // and header text.
  void Apply() {
    const Str80& text = optionText_;
    const std::uint8_t prefix = text.at1(1);
    if (prefix != '/' && prefix != '-' && prefix != '\\') {
      InvalidOverride();
      return;
    }
    optionArgument_ = text.substr1(3);
    const std::uint8_t s1 = Upper(text.at1(3));
    const std::uint8_t s2 = Upper(text.at1(4));
    // A position past the end reads as 0, which matches no letter.
    switch (Upper(text.at1(2))) {
      case 'B':
        settings_.duplex = true;
        break;
      case 'C':
        OptionC(s1);
        break;
      case 'D':
        settings_.useDosHandle = true;
        break;
      case 'E':
        OptionE(s1);
        break;
      case 'F':
        OptionF(s1, s2);
        break;
      case 'H':
        OptionH();
        break;
      case 'I':
        OptionI(s1);
        break;
      case 'J':
        settings_.stripJunk = false;
        break;
      case 'L':
        OptionL();
        break;
      case 'M':
        OptionM();
        break;
      case 'N':
        OptionN(s1);
        break;
      case 'O':
        OptionO();
        break;
      case 'P':
        OptionP();
        break;
      case 'Q':
        OptionQ();
        break;
      case 'S':
        // No break follows, so this relies on RunCustomization not coming back; a return would run
        // on into the /T case.
        RunCustomization({console_, services_.files, services_.clock, services_.heap},
                         settings_.stored);
      case 'T':
        OptionT();
        break;
      case 'W':
        OptionW();
        break;
      case 'X':
        OptionX();
        break;
      case 'Z':
        OptionZ();
        break;
      case '#':
        settings_.printEnabled = false;
        break;
      default:
        InvalidOverride();
        break;
    }
  }

 private:
  const OptionServices& services_;
  Console& console_;
  PrinterChannel* channel_;
  PrintSettings& settings_;
  const Str80 optionText_;
  const bool textCut_;  // the option text was longer than 80 characters
  // Used for the name shown when /O is refused because the option text was cut.
  const Str255 wholeText_;
  const std::string_view fileSpec_;
  Str255 optionArgument_;
  // Meaningful only after ParseNumericArgument has returned true.
  std::int16_t numericValue_ = 0;
  bool valid_ = true;  // not reported as an invalid option
};

}  // namespace

// A fresh parser for each option keeps argument, number and validity from carrying over; only the
// settings do. True therefore means that the option was not reported as invalid, not that it
// changed something: "/P9" prints its message and still gives true.
bool ParseOption(const OptionServices& services, std::string_view optionText,
                 PrintSettings& settings, std::string_view fileSpec, PrinterChannel* channel) {
  OptionParser parser(services, optionText, settings, fileSpec, channel);
  parser.Apply();
  return parser.valid();
}
