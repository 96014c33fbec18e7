// The column page: several pages side by side on one sheet, framed by
// box-drawing borders, printed line by line when the sheet is full.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "printer/PrinterChannel.h"
#include "settings/PrintSettings.h"
#include "text/ShortString.h"

// Line kinds: the header line, the blank line after it, and text. Only the
// column page treats a header line differently.
constexpr char kHeaderKind = 'H';
constexpr char kFillerKind = 'F';
constexpr char kTextKind = 'P';

class ColumnPage {
 public:
  static constexpr int kMaxColumns = 4;
  static constexpr int kMaxLines = 90;

  // operatorAbort: the run's Esc flag; a key seen while a sheet prints sets it.
  // channel: where a full sheet is printed; keyboard: where Esc is seen
  // while it prints; heap: where the cells come from.
  ColumnPage(const PrintSettings& settings, bool& operatorAbort, PrinterChannel& channel,
             KeyboardService& keyboard, HeapService& heap);
  ~ColumnPage();
  ColumnPage(const ColumnPage&) = delete;
  ColumnPage& operator=(const ColumnPage&) = delete;

  // Allocates the cells of the layout; false when memory runs out.
  bool SetUpColumnPage();
  // Stores a page line of the given kind at line lineOnPage of the current
  // column; a header line opens the next column (and prints a full sheet).
  // asIs: the text is what a printer's cell holds already (ASCII, or code page 437),
  // rather than a line by the Linux rules in UTF-8.
  void StoreColumnLine(std::string_view text, char kind, std::uint8_t lineOnPage,
                       bool asIs = false);
  // Closes the current column after its line last: blank lines, the bottom
  // border and the page tag in it.
  void PrepareColumnPage(std::uint8_t last, std::string_view pageTag);
  // Prints the sheet line by line, then ejects it.
  void FlushColumnPage();

  std::uint8_t currentColumn = 0;  // 1-based; 0 before the first page

 private:
  Str122* Cell(int column, int line);
  void StoreCell(int column, int line, std::string_view text);
  void StoreWideLine(std::string& cell, std::string_view text, bool top);
  int UsedColumns() const;
  int UsedLines() const;
  void ReleaseCells();

  const PrintSettings& settings_;
  bool& operatorAbort_;
  PrinterChannel& channel_;
  KeyboardService& keyboard_;
  HeapService& heap_;
  Str122* cells_[kMaxColumns][kMaxLines] = {};
  // A drawn page's cells hold UTF-8, laid out by columns; for a printer the Linux rules
  // lines are stored in code page 437 like the DOS program's.
  bool WideCells() const { return wide_; }
  bool wide_ = false;  // as SetUpColumnPage found the settings
  std::string& WideCell(int column, int line) { return wideCells_[column - 1][line - 1]; }
  std::string wideCells_[kMaxColumns][kMaxLines];
  std::string sentLine_;
  std::string printerLine_;
  Str122 blankColumnLine_;
  Str122 bottomBorderLine_;
};
