// The warnings and pages that the printer emulators give out.
#include "preview/PrinterEmulator.h"

#include <utility>

// Gathers cells and combining marks into one reused page, which Eject numbers, hands to the sink
// and empties for the next. Add and AddMark drop what exceeds the page's limit; Add warns of it
// once per page, and Eject arms that warning again.
void WarningLog::Warn(std::size_t offset, std::string text) {
  if (result_.warnings.size() < limit_) {
    result_.warnings.push_back({offset, std::move(text)});
  } else {
    ++result_.warningsDropped;
  }
}

bool PageBuilder::Add(const Cell& cell, std::size_t offset) {
  if (page_.cells.size() >= options_.maxCellsPerPage) {
    if (!overflowReported_) {
      warnings_.Warn(offset, "too many characters on one page; the rest of the page is dropped");
      overflowReported_ = true;
    }
    return false;
  }
  page_.cells.push_back(cell);
  page_.cells.back().offset = offset;
  return true;
}

void PageBuilder::AddMark(char32_t mark) {
  // A mark counts against the page's limit as a cell does: overstruck marks are garbage too.
  if (page_.cells.empty() || page_.cells.size() + page_.marks.size() >= options_.maxCellsPerPage ||
      page_.cells.back().markCount == UINT16_MAX) {
    return;
  }
  Cell& cell = page_.cells.back();
  // Marks go to the last cell alone, so each cell's marks lie side by side: with 3 marks stored, a
  // cell's first mark sets markStart to 3.
  if (cell.markCount == 0) cell.markStart = static_cast<std::uint32_t>(page_.marks.size());
  page_.marks.push_back(mark);
  ++cell.markCount;
}

void PageBuilder::Eject(double width, double height, bool landscape, bool duplex) {
  page_.number = ++result_.pages;
  page_.width = width;
  page_.height = height;
  page_.landscape = landscape;
  page_.duplex = duplex;
  result_.duplex = result_.duplex || duplex;
  if (sink_) sink_(page_);
  // The sink must be done with the cells and marks when it returns.
  page_.cells.clear();
  page_.marks.clear();
  overflowReported_ = false;
}
