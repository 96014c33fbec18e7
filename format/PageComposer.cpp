// Turning the stream of finished lines into pages. Every line enters through
// PutLine, which counts it, splits it at its first form feed and breaks the
// page at the page length; StartPage puts the header lines on each page and
// tells the report of each page; EmitLine sends a line behind the
// left margin, or stores it in the column page in multi-column output.
#include "format/PageComposer.h"

#include <locale.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <ctime>

#include "format/LineInput.h"
#include "printer/PrinterChannel.h"
#include "printer/SetupSequences.h"
#include "text/CharWidths.h"
#include "text/PageText.h"
#include "text/TextHelpers.h"
#include "text/Utf8.h"

namespace {

constexpr int kTagOffsetFromEnd = 16;  // the page tag stands at textWidth - 16

// Number as two digits, a leading "0" below 10.
ShortString<20> TwoDigits(int value) {
  ShortString<20> digits = DecimalText(static_cast<unsigned>(value));
  if (digits.size() < 2) digits = Concat<20>("0", digits);
  return digits;
}

}  // namespace

PageComposer::PageComposer(const PrintSettings& settings, ColumnPage* columns, bool& operatorAbort,
                           JobReport& report, PrinterChannel& channel)
    : settings_(settings),
      columns_(columns),
      operatorAbort_(operatorAbort),
      report_(report),
      channel_(channel) {}

void PageComposer::PutLine(std::string_view text, bool mayHoldFormFeed) {
  // By the Linux rules the fitter has made the line fit its columns, whatever its bytes.
  std::string_view line = settings_.linuxText ? text : text.substr(0, Str255::kCapacity);
  if (settings_.linuxText && settings_.carriageControl) [[unlikely]] {
    utf8Line_.clear();
    AppendCp437AsUtf8(line, utf8Line_);
    line = utf8Line_;
  }
  OpenPage();
  ++lineOnPage;
  ++totalLines;
  if (mayHoldFormFeed) {
    const std::size_t formFeed = line.find('\x0C');
    if (formFeed != std::string_view::npos) {
      PutLineAcrossFormFeed(line, formFeed);
      return;
    }
  }
  EmitLine(line, settings_.leftMargin, kTextKind);
  if (lineOnPage >= settings_.pageLength) EndPage();
}

void PageComposer::CountLines(unsigned count) {
  // Within the page the lines are counted at once; one by one only where
  // the page breaks among them.
  OpenPage();
  if (lineOnPage + count < settings_.pageLength) {
    lineOnPage = static_cast<std::uint8_t>(lineOnPage + count);
    totalLines += count;
    return;
  }
  for (; count > 0; --count) CountLine();
}

// The text before the form feed ends the old page, where it was counted; the
// rest starts the new one. Only such a line needs a copy of its own: the rest
// must outlast the page break, whatever the text belongs to.
void PageComposer::PutLineAcrossFormFeed(std::string_view line, std::size_t formFeed) {
  const std::string rest(line.substr(formFeed + 1));
  if (formFeed > 0) {
    EmitLine(line.substr(0, formFeed), settings_.leftMargin, kTextKind);
  } else {
    EmitLine(" ", settings_.leftMargin, kTextKind);
  }
  if (!settings_.multiColumn && pageShown_) EjectPage(channel_);
  StartPage();
  pageEjected_ = !settings_.multiColumn;
  // A form feed that ends the line leaves the new page to the next line.
  if (settings_.linuxText && rest.empty()) return;
  OpenPage();
  ++lineOnPage;
  EmitLine(rest, settings_.leftMargin, kTextKind);
  if (lineOnPage >= settings_.pageLength) EndPage();
}

void PageComposer::EndPage() {
  if (settings_.printEnabled && settings_.ejectAtPageEnd && pageShown_) EjectPage(channel_);
  StartPage();
  pageEjected_ = settings_.ejectAtPageEnd;
}

void PageComposer::EndFile() {
  if (!settings_.printEnabled) return;
  const bool waiting = pagePending_;
  pagePending_ = false;
  if (pageNumber == 0) return;  // nothing was printed
  if (settings_.multiColumn) {
    if (columns_ == nullptr) return;
    if (pageShown_) columns_->PrepareColumnPage(lineOnPage, pageTag);
    // A sheet without a page of the file is not printed.
    if (!pageWanted || columns_->currentColumn > 0) columns_->FlushColumnPage();
    columns_->currentColumn = 0;
  } else if (pageShown_ && (!waiting || !pageEjected_)) {
    EjectPage(channel_);  // a page already ejected is not again: a dot-matrix printer would feed a
                          // blank one
  }
}

void PageComposer::StartPage() {
  if (settings_.linuxText) {
    pagePending_ = true;
    return;
  }
  BeginPage();
}

void PageComposer::BeginPage() {
  pagePending_ = false;
  const int headerPosition = settings_.multiColumn ? 1 : 3;
  ++pageNumber;
  ++totalPages;
  pageNumberText = DecimalText(pageNumber).view();
  const bool previousShown = pageShown_;
  pageShown_ = !pageWanted || pageWanted(pageNumber);

  if (settings_.headersEnabled) {
    // The column just filled is closed before the tag is rebuilt, so it
    // keeps its own page number.
    if (settings_.multiColumn && pageNumber > 1 && settings_.printEnabled && previousShown) {
      if (columns_ != nullptr) columns_->PrepareColumnPage(lineOnPage, pageTag);
    }
    pageTag = Concat("[Page ", pageNumberText, "]");
    const bool tagged = !settings_.multiColumn && settings_.headerPageNumber;
    const int tagAt = static_cast<int>(textWidth) - kTagOffsetFromEnd;
    Str255 header;
    std::string wideHeader;
    if (settings_.linuxText && !IsAsciiText(headerLine.view())) {
      // Laid out by columns: the name may hold wide characters.
      wideHeader = OverlayColumns(Cp437AsUtf8(headerRule), headerLine, headerPosition);
      if (tagged) wideHeader = OverlayColumns(wideHeader, pageTag, tagAt);
    } else {
      // An ASCII name has a column a byte: the rule's own bytes say where it goes.
      header = OverlayText(headerRule, headerLine, headerPosition);
      if (tagged) header = OverlayText(header, pageTag, tagAt);
      // A printer takes the code page 437 line as it is.
      if (settings_.linuxText && SendsUtf8Text(settings_)) {
        wideHeader = Cp437AsUtf8(header);
      }
    }
    lineOnPage = 1;
    // The header is not one of the text lines said to be ASCII.
    const bool textAscii = asciiLines;
    asciiLines = false;
    if (wideHeader.empty()) {
      EmitCp437Line(header.view(), settings_.leftMargin, kHeaderKind);
    } else {
      EmitLine(wideHeader, settings_.leftMargin, kHeaderKind);
    }
    lineOnPage = 2;
    EmitLine(" ", settings_.leftMargin, kFillerKind);
    asciiLines = textAscii;
  } else {
    lineOnPage = 0;
  }

  report_.PageStarted(pageNumberText);
}

void PageComposer::EmitCp437Line(std::string_view text, std::uint8_t margin, char kind) {
  if (!settings_.printEnabled || operatorAbort_ || !pageShown_) return;
  if (settings_.multiColumn) {
    if (columns_ != nullptr) columns_->StoreColumnLine(text, kind, lineOnPage, true);
    return;
  }
  if (!channel_.SendPrinterText(text, margin, true)) channel_.AbortOnPrinterProblems();
}

void PageComposer::EmitLine(std::string_view text, std::uint8_t margin, char kind) {
  if (!settings_.printEnabled || operatorAbort_ || !pageShown_) return;
  if (settings_.multiColumn) {
    if (columns_ != nullptr) columns_->StoreColumnLine(text, kind, lineOnPage, asciiLines);
    return;
  }
  // By the Linux rules a line is encoded for the stream, unless ASCII, which is itself (and
  // within the width, a byte a column).
  const bool asItIs = asciiLines || !settings_.linuxText;
  const bool sent = asItIs ? channel_.SendPrinterText(text, margin, true)
                           : SendUnicodeLine(channel_, text, margin, settings_, sentLine_);
  if (!sent) channel_.AbortOnPrinterProblems();
}

bool SendUnicodeLine(PrinterChannel& channel, std::string_view text, std::uint8_t margin,
                     const PrintSettings& settings, std::string& scratch) {
  // ASCII is itself in both encodings.
  if (text.size() <= 255 && IsAsciiText(text)) return channel.SendPrinterText(text, margin, true);
  scratch.clear();
  if (SendsUtf8Text(settings)) {
    AppendUtf8Text(text, scratch);
  } else {
    AppendCp437Text(text, scratch);
  }
  // The channel takes 255 bytes a call; a line of UTF-8 may have more.
  constexpr std::size_t kPart = 255;
  std::string_view rest = scratch;
  while (rest.size() > kPart) {
    if (!channel.SendPrinterText(rest.substr(0, kPart), margin, false)) return false;
    margin = 0;
    rest.remove_prefix(kPart);
  }
  return channel.SendPrinterText(rest, margin, true);
}

Str255 FileDateText(std::uint32_t packedStamp) {
  const dos::Stamp stamp = dos::UnpackStamp(packedStamp);
  return Concat(DecimalText(static_cast<unsigned>(stamp.month)), "/",
                DecimalText(static_cast<unsigned>(stamp.day)), "/",
                DecimalText(static_cast<unsigned>(stamp.year)), " - ", TwoDigits(stamp.hour), ":",
                TwoDigits(stamp.minute), ":", TwoDigits(stamp.second));
}

namespace {

// The locale the date is written in: the first of LC_ALL, LC_TIME and LANG
// that is set, as setlocale reads them.
const char* TimeLocaleName() {
  for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return value;
  }
  return "C";
}

bool IsPlainLocale(std::string_view name) {
  return name == "C" || name == "POSIX" || name.substr(0, 2) == "C.";
}

}  // namespace

Str255 LocaleDateText(std::uint32_t packedStamp) {
  std::tm tm = dos::LocalTm(dos::UnpackStamp(packedStamp));
  std::mktime(&tm);  // the weekday, for forms that name it
  char text[128];
  std::size_t n = 0;
  const char* name = TimeLocaleName();
  if (!IsPlainLocale(name)) {
    if (locale_t locale = ::newlocale(LC_TIME_MASK, name, static_cast<locale_t>(0))) {
      n = ::strftime_l(text, sizeof text, "%x %H:%M", &tm, locale);
      ::freelocale(locale);
    }
  }
  if (n == 0) n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm);
  return Str255(std::string_view(text, n));
}

Str255 FittedHeaderLine(std::string_view name, std::string_view title, std::string_view date,
                        const PrintSettings& settings, std::size_t textWidth) {
  // Room from the header's start to a rule character before the page tag,
  // or before the end of the rule.
  constexpr std::size_t kTagRoom = 20;
  std::size_t room = textWidth > 1 ? textWidth - 1 : 0;
  if (!settings.multiColumn) {
    const std::size_t reserved = settings.headerPageNumber ? kTagRoom : 4;
    room = textWidth > reserved ? textWidth - reserved : 0;
  }
  // Counted in columns: the texts are UTF-8, and an invalid byte takes one.
  std::string_view front = title.empty() ? name : title;
  const std::size_t brackets = settings.columnBorders ? 2 : 0;
  const std::size_t fixed = brackets + TextColumns(date) + (front.empty() ? 0 : 3);
  const std::size_t frontColumns = TextColumns(front);
  Str255 shortened;
  if (!front.empty() && fixed + frontColumns > room) {
    constexpr std::string_view kDots = "...";
    const std::size_t keep = room > fixed + kDots.size() ? room - fixed - kDots.size() : 0;
    if (keep == 0) {
      front = {};
    } else {
      std::size_t from = ColumnOffset(front, frontColumns - keep);
      // A wide character across the cut goes whole.
      if (TextColumns(front.substr(from)) > keep)
        from = ColumnOffset(front, frontColumns - keep + 1);
      std::string_view tail = front.substr(from);
      const std::size_t slash = tail.find('/');
      if (slash != std::string_view::npos && slash + 1 < tail.size()) tail.remove_prefix(slash);
      shortened = Concat(kDots, tail);
      front = shortened.view();
    }
  }
  Str255 text = front.empty() ? Str255(date) : Concat(front, " - ", date);
  if (settings.columnBorders) text = Concat("[", text, "]");
  return Str255(FrontColumns(text.view(), room));
}
