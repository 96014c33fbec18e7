// The column page: up to four pages side by side on one sheet. Each column
// line is a cell of its own (a 123-byte block: length byte and 122
// characters), allocated once per run for the columns and lines the layout
// uses. A full sheet is printed line by line, each printed line being the
// same line of every column joined together, and then ejected.
#include "format/ColumnPage.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "format/PageComposer.h"
#include "platform/Platform.h"
#include "printer/PrinterChannel.h"
#include "printer/SetupSequences.h"
#include "support/HeapGuard.h"
#include "text/CharWidths.h"
#include "text/PageText.h"
#include "text/TextHelpers.h"

namespace {

constexpr std::uint16_t kCellBytes = 123;
static_assert(sizeof(Str122) == kCellBytes, "a cell is a length byte and 122 characters");

constexpr std::uint8_t kWideGapLayout = 2;  // one blank between the two columns
constexpr std::uint8_t kEscKey = 27;
constexpr int kTagPosition = 6;  // the page tag in the bottom border

// Box-drawing characters of code page 437.
constexpr char kVertical = '\xB3';
constexpr char kTopRight = '\xBF';
constexpr char kBottomLeft = '\xC0';
constexpr char kHorizontal = '\xC4';
constexpr char kBottomRight = '\xD9';
constexpr char kTopLeft = '\xDA';

}  // namespace

ColumnPage::ColumnPage(const PrintSettings& settings, bool& operatorAbort, PrinterChannel& channel,
                       KeyboardService& keyboard, HeapService& heap)
    : settings_(settings),
      operatorAbort_(operatorAbort),
      channel_(channel),
      keyboard_(keyboard),
      heap_(heap) {}

ColumnPage::~ColumnPage() {
  ReleaseCells();
}

// The cell of a 1-based column and line, or null outside the grid in use.
Str122* ColumnPage::Cell(int column, int line) {
  if (column < 1 || column > kMaxColumns || column > settings_.columnCount) return nullptr;
  if (line < 1 || line > kMaxLines || line > settings_.linesPerColumn) return nullptr;
  return cells_[column - 1][line - 1];
}

void ColumnPage::StoreCell(int column, int line, std::string_view text) {
  if (Str122* cell = Cell(column, line)) {
    *cell = text;
    if (WideCells()) WideCell(column, line) = Cp437AsUtf8(text);
  }
}

// Columns and lines the cells are allocated for, within the grid.
int ColumnPage::UsedColumns() const {
  return std::min<int>(settings_.columnCount, kMaxColumns);
}
int ColumnPage::UsedLines() const {
  return std::min<int>(settings_.linesPerColumn, kMaxLines);
}

bool ColumnPage::SetUpColumnPage() {
  ReleaseCells();
  wide_ = SendsUtf8Text(settings_);
  for (int column = 1; column <= UsedColumns(); ++column) {
    for (int line = 1; line <= UsedLines(); ++line) {
      void* block = nullptr;
      if (!TryAllocate(heap_, block, kCellBytes)) return false;
      cells_[column - 1][line - 1] = new (block) Str122(" ");
      WideCell(column, line) = " ";
    }
  }

  const std::size_t inner = static_cast<std::size_t>(settings_.lineWidth) + 4;
  Str255 blank;
  Str255 bottom;
  if (settings_.columnBorders) {
    blank.push_back(kVertical).append(inner, ' ').push_back(kVertical);
    bottom.push_back(kBottomLeft).append(inner, kHorizontal).push_back(kBottomRight);
  } else {
    blank.append(inner + 2, ' ');
    bottom.append(inner + 2, ' ');
  }
  blankColumnLine_ = blank;
  bottomBorderLine_ = bottom;
  return true;
}

void ColumnPage::ReleaseCells() {
  for (auto& column : cells_) {
    for (Str122*& cell : column) {
      void* block = cell;
      ReleaseBlock(heap_, block, kCellBytes);
      cell = nullptr;
    }
  }
}

void ColumnPage::StoreColumnLine(std::string_view text, char kind, std::uint8_t lineOnPage,
                                 bool asIs) {
  if (kind == kHeaderKind) {
    // A new page opens the next column; after the last one the sheet is full.
    if (currentColumn >= settings_.columnCount) {
      currentColumn = 1;
      FlushColumnPage();
    } else {
      ++currentColumn;
    }
  }

  Str122* cell = Cell(currentColumn, lineOnPage);
  if (cell == nullptr) return;
  if (WideCells()) {
    StoreWideLine(WideCell(currentColumn, lineOnPage), text, kind == kHeaderKind);
    return;
  }
  if (settings_.linuxText && !asIs && !IsAsciiText(text)) {
    // For a printer the line is code page 437, a byte a column, as the DOS program's are.
    printerLine_.clear();
    AppendCp437Text(text, printerLine_);
    text = printerLine_;
  }
  // Built in the cell itself, which cuts what lies beyond its 122 characters.
  static constexpr char kPlainEdge[] = "   ";
  static constexpr char kTopLeftEdge[] = {kTopLeft, kHorizontal, kHorizontal, 0};
  static constexpr char kTopRightEdge[] = {kHorizontal, kHorizontal, kTopRight, 0};
  static constexpr char kLeftEdge[] = {kVertical, ' ', ' ', 0};
  static constexpr char kRightEdge[] = {' ', ' ', kVertical, 0};
  const bool top = kind == kHeaderKind;
  const char* left = !settings_.columnBorders ? kPlainEdge : top ? kTopLeftEdge : kLeftEdge;
  const char* right = !settings_.columnBorders ? kPlainEdge : top ? kTopRightEdge : kRightEdge;
  // The text is padded to lineWidth, never cut there.
  const std::string_view body = text.substr(0, Str255::kCapacity);
  constexpr std::size_t kRoom = Str122::kCapacity;
  char* out = cell->data();
  std::memcpy(out, left, 3);
  std::size_t n = 3;
  const std::size_t kept = std::min(body.size(), kRoom - n);
  short_string_detail::MoveShort(out + n, body.data(), kept);
  n += kept;
  if (body.size() < settings_.lineWidth) {
    const std::size_t pad = std::min<std::size_t>(settings_.lineWidth - body.size(), kRoom - n);
    short_string_detail::FillShort(out + n, ' ', pad);
    n += pad;
  }
  const std::size_t edge = std::min<std::size_t>(3, kRoom - n);
  std::memcpy(out + n, right, edge);
  cell->set_length(n + edge);
}

void ColumnPage::PrepareColumnPage(std::uint8_t last, std::string_view pageTag) {
  const int column = currentColumn;
  const int lines = settings_.linesPerColumn;
  for (int line = last + 1; line <= lines - 1; ++line) StoreCell(column, line, blankColumnLine_);
  StoreCell(column, lines, bottomBorderLine_);
  if (settings_.headerPageNumber) {
    if (Str122* bottom = Cell(column, lines)) {
      *bottom = OverlayText(*bottom, pageTag, kTagPosition);
      if (WideCells()) {
        std::string& wide = WideCell(column, lines);
        wide = OverlayColumns(wide, pageTag, kTagPosition);
      }
    }
  }
}

// The cell of a UTF-8 line: its edges, and the text padded to lineWidth
// columns, never cut there.
void ColumnPage::StoreWideLine(std::string& cell, std::string_view text, bool top) {
  static const std::string kPlain = "   ";
  static const std::string kTopLeftEdge =
      Cp437AsUtf8(std::string{kTopLeft, kHorizontal, kHorizontal});
  static const std::string kTopRightEdge =
      Cp437AsUtf8(std::string{kHorizontal, kHorizontal, kTopRight});
  static const std::string kLeftEdge = Cp437AsUtf8(std::string{kVertical, ' ', ' '});
  static const std::string kRightEdge = Cp437AsUtf8(std::string{' ', ' ', kVertical});
  const bool borders = settings_.columnBorders;
  cell.assign(!borders ? kPlain : top ? kTopLeftEdge : kLeftEdge);
  cell.append(text);
  const std::size_t columns = TextColumns(text);
  if (columns < settings_.lineWidth) cell.append(settings_.lineWidth - columns, ' ');
  cell.append(!borders ? kPlain : top ? kTopRightEdge : kRightEdge);
}

void ColumnPage::FlushColumnPage() {
  if (operatorAbort_) return;
  for (int line = 1; line <= UsedLines(); ++line) {
    // The cells of the line go straight to the printer, then start again blank.
    std::string_view parts[2 * kMaxColumns];
    std::size_t count = 0;
    for (int column = 1; column <= UsedColumns(); ++column) {
      if (Str122* cell = Cell(column, line)) {
        parts[count++] = WideCells() ? std::string_view(WideCell(column, line)) : cell->view();
      }
      if (column == 1 && settings_.columnLayout == kWideGapLayout) parts[count++] = " ";
    }
    bool sent = false;
    if (WideCells()) {
      std::string joined;
      for (std::size_t i = 0; i < count; ++i) joined.append(parts[i]);
      sent = SendUnicodeLine(channel_, joined, 0, settings_, sentLine_);
    } else {
      sent = channel_.SendPrinterParts(parts, count);
    }
    for (int column = 1; column <= UsedColumns(); ++column) {
      if (Str122* cell = Cell(column, line)) {
        *cell = std::string_view(" ");
        if (WideCells()) WideCell(column, line) = " ";
      }
    }
    if (!sent) channel_.AbortOnPrinterProblems();
    if (keyboard_.KeyPressed() && keyboard_.ReadKey() == kEscKey) {
      // The line loop decides on its own poll, so it must see the Esc too.
      operatorAbort_ = true;
      keyboard_.PushKey(kEscKey);
      break;
    }
  }
  EjectPage(channel_);
}
