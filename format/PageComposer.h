// Turning finished lines into pages: counting, form feeds, page breaks,
// header lines, telling the report of each page, emitting each line.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "format/ColumnPage.h"
#include "printer/JobReport.h"
#include "printer/PrinterChannel.h"
#include "settings/PrintSettings.h"
#include "text/ShortString.h"

class PageComposer {
 public:
  // columns: the run's column page, null unless a column layout prints.
  // operatorAbort: the run's Esc flag; once set, nothing more is emitted.
  // report: hears of each page as it starts. channel: where the lines go.
  PageComposer(const PrintSettings& settings, ColumnPage* columns, bool& operatorAbort,
               JobReport& report, PrinterChannel& channel);

  // mayHoldFormFeed false: the caller knows text holds no form feed.
  void PutLine(std::string_view text, bool mayHoldFormFeed = true);
  // Counts a line without a form feed as PutLine counts it, breaking the
  // page at its length: a line the caller has sent to the printer itself,
  // or, in a run that only counts, one it has only measured.
  void CountLine() {
    OpenPage();
    ++lineOnPage;
    ++totalLines;
    if (lineOnPage >= settings_.pageLength) EndPage();
  }
  // The same for count lines.
  void CountLines(unsigned count);
  // A new page. By the Linux rules it only begins with its first line, so
  // that no sheet holds a header alone and an empty file prints nothing.
  void StartPage();
  // Begins the page that StartPage left waiting, if any.
  void OpenPage() {
    if (pagePending_) BeginPage();
  }
  // The end of a file: its last page is ejected, or its column closed and
  // the sheet printed.
  void EndFile();
  // kind: kHeaderKind, kFillerKind or kTextKind.
  void EmitLine(std::string_view text, std::uint8_t margin, char kind);

  // The page state: the run sets the header texts and the text width before
  // a file, and reads the counts after it.
  std::uint8_t textWidth = 0;
  Str255 headerLine;
  Str255 headerRule;
  std::uint8_t lineOnPage = 0;
  std::uint32_t pageNumber = 0;
  Str10 pageNumberText;
  Str255 pageTag;
  std::uint32_t totalLines = 0;
  std::uint32_t totalPages = 0;
  // By the Linux rules: the lines put now are ASCII (the line loop read no byte of 0x80 or
  // above in them), the same in every encoding.
  bool asciiLines = false;
  // The pages that are printed, by their number in the file; empty: all.
  // The others are counted as pages but send nothing, and take no column.
  std::function<bool(std::uint32_t)> pageWanted;

 private:
  void PutLineAcrossFormFeed(std::string_view line, std::size_t formFeed);
  // A line in code page 437, as the DOS program's lines are.
  void EmitCp437Line(std::string_view text, std::uint8_t margin, char kind);
  void EndPage();
  void BeginPage();

  const PrintSettings& settings_;
  ColumnPage* columns_;
  bool& operatorAbort_;
  bool pageShown_ = true;  // the page being composed is printed
  JobReport& report_;
  PrinterChannel& channel_;
  bool pagePending_ = false;
  bool pageEjected_ = false;  // the page before the one waiting was ejected
  // By the Linux rules lines are UTF-8 (carriage control gives its lines in
  // code page 437, turned into UTF-8 here), encoded for the printer as they
  // are sent.
  std::string utf8Line_;
  std::string sentLine_;
};

// Sends a UTF-8 line (Linux rules) in the encoding the stream carries: code
// page 437, or UTF-8 where SendsUtf8Text; false when the printer would not
// take it.
bool SendUnicodeLine(PrinterChannel& channel, std::string_view text, std::uint8_t margin,
                     const PrintSettings& settings, std::string& scratch);

// The date and time of a packed stamp as the header line shows them.
Str255 FileDateText(std::uint32_t packedStamp);
// The same by the Linux rules: in the form of the locale that LC_ALL,
// LC_TIME or LANG names, and as ISO 8601 (2027-01-01 21:30) in the C and
// POSIX locales.
Str255 LocaleDateText(std::uint32_t packedStamp);
// The header line by the Linux rules: "name - date" (the date alone without a
// name), or "title - date" for a header text of its own, in brackets with
// borders, made to fit beside the page tag: a name too long loses its front
// to "..." (at a folder where it can), so that the date always shows.
Str255 FittedHeaderLine(std::string_view name, std::string_view title, std::string_view date,
                        const PrintSettings& settings, std::size_t textWidth);
