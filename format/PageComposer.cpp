// Turning the stream of finished lines into pages. Every line enters through
// PutLine, which counts it, splits it at its first form feed and breaks the
// page at the page length; StartPage puts the header lines on each page and
// keeps the page counter on the console; EmitLine sends a line behind the
// left margin, or stores it in the column page in multi-column output.
#include "format/PageComposer.h"

#include <algorithm>

#include "format/ColumnPage.h"
#include "format/LineInput.h"
#include "printer/PrinterChannel.h"
#include "printer/SetupSequences.h"
#include "settings/PrintSettings.h"
#include "support/Console.h"
#include "support/RunExit.h"
#include "text/TextHelpers.h"

namespace {

constexpr char kHeaderKind = 'H';
constexpr char kFillerKind = 'F';
constexpr char kTextKind = 'P';
constexpr char kBackspace = 0x08;
constexpr int kTagOffsetFromEnd = 16;  // the page tag stands at textWidth - 16

// Number as two digits, a leading "0" below 10.
ShortString<20> TwoDigits(int value) {
  ShortString<20> digits = DecimalText(static_cast<unsigned>(value));
  if (digits.size() < 2) digits = Concat<20>("0", digits);
  return digits;
}

}  // namespace

Str255 OverlayText(std::string_view line, std::string_view text, int position) {
  const long long length = static_cast<long long>(line.size());
  const long long at = std::clamp<long long>(position, 1, length + 1);
  const long long tailFrom = std::max<long long>(
      1, static_cast<long long>(position) + static_cast<long long>(text.size()));
  Str255 result(line.substr(0, static_cast<std::size_t>(at - 1)));
  result.append(text);
  if (tailFrom <= length) result.append(line.substr(static_cast<std::size_t>(tailFrom - 1)));
  return result;
}

void PutLine(std::string_view text, bool mayHoldFormFeed) {
  std::string_view line = text.substr(0, Str255::kCapacity);
  ++runState.lineOnPage;
  ++runState.totalLines;

  const std::uint16_t formFeed =
      mayHoldFormFeed
          ? SearchBytes(line.data(), static_cast<std::uint16_t>(line.size()), kFormFeedText, 1)
          : kNotFound;
  // Only a line that ends a page needs a copy of its own: the rest of it must
  // outlast the page break, whatever the text belongs to.
  Str255 rest;
  if (formFeed != kNotFound) {
    rest = line.substr(static_cast<std::size_t>(formFeed) + 1);
    // The text before the form feed ends the old page, where it was counted.
    if (formFeed > 0) {
      EmitLine(line.substr(0, formFeed), printSettings.leftMargin, kTextKind);
    } else {
      EmitLine(" ", printSettings.leftMargin, kTextKind);
    }
    if (!printSettings.multiColumn) EjectPage();
    StartPage();
    line = rest.view();
    ++runState.lineOnPage;
  }

  EmitLine(line, printSettings.leftMargin, kTextKind);

  if (runState.lineOnPage >= printSettings.pageLength) {
    if (printSettings.printEnabled && printSettings.ejectAtPageEnd) EjectPage();
    StartPage();
  }
}

void StartPage() {
  const int headerPosition = printSettings.multiColumn ? 1 : 3;
  ++runState.pageNumber;
  ++runState.totalPages;
  runState.pageNumberText = DecimalText(runState.pageNumber).view();

  if (printSettings.headersEnabled) {
    // The column just filled is closed before the tag is rebuilt, so it
    // keeps its own page number.
    if (printSettings.multiColumn && runState.pageNumber > 1 && printSettings.printEnabled) {
      PrepareColumnPage(runState.lineOnPage);
    }
    Str255 header = OverlayText(runState.headerRule, runState.headerLine, headerPosition);
    runState.pageTag = Concat("[Page ", runState.pageNumberText, "]");
    if (!printSettings.multiColumn && printSettings.headerPageNumber) {
      header = OverlayText(header, runState.pageTag,
                           static_cast<int>(runState.textWidth) - kTagOffsetFromEnd);
    }
    runState.lineOnPage = 1;
    EmitLine(header, printSettings.leftMargin, kHeaderKind);
    runState.lineOnPage = 2;
    EmitLine(" ", printSettings.leftMargin, kFillerKind);
  } else {
    runState.lineOnPage = 0;
  }

  // The counter is rewritten in place: back over the old one, then the new.
  if (runState.screenPageLength > 0) EraseScreenText(runState.screenPageLength);
  const Str255 number = TrimLeadingBlanks(runState.pageNumberText);
  WriteText(Concat("Page ", number));
  runState.screenPageLength = static_cast<std::uint8_t>(number.size() + 5);
}

void EmitLine(std::string_view text, std::uint8_t margin, char kind) {
  if (!printSettings.printEnabled || printSettings.operatorAbort) return;
  if (printSettings.multiColumn) {
    StoreColumnLine(text, kind);
    return;
  }
  if (!SendPrinterText(text, margin, true)) AbortOnPrinterProblems();
}

void EraseScreenText(std::uint8_t count) {
  Str255 backspaces;
  backspaces.append(count, kBackspace);
  WriteText(backspaces);
}

void FileDateText() {
  const dos::Stamp stamp = dos::UnpackStamp(runState.searchRec.stamp);
  runState.fileTimestamp =
      Concat(DecimalText(static_cast<unsigned>(stamp.month)), "/",
             DecimalText(static_cast<unsigned>(stamp.day)), "/",
             DecimalText(static_cast<unsigned>(stamp.year)), " - ", TwoDigits(stamp.hour), ":",
             TwoDigits(stamp.minute), ":", TwoDigits(stamp.second));
}
