// The rules of the options both programs share: the page length, the line
// width, the margin and the tab stops, each a function that applies a value
// to the settings or tells why it does not. Each parser reads its numbers
// in its own way and turns the outcome into its own message. The presets and
// column layouts the options choose are in Presets.h.
#pragma once

#include <cstdint>

#include "settings/Presets.h"
#include "settings/PrintSettings.h"

struct ValueRange {
  int low;
  int high;
  bool Holds(int value) const { return value >= low && value <= high; }
};

enum class OptionOutcome : std::uint8_t {
  kApplied,
  kFixedByLayout,  // the column layout in force fixes the value
  kTooSmall,       // below the range the layout in force allows
  kTooLarge,       // above it
  kIgnored,        // a value that means nothing here: the settings keep theirs
};

// Tab stops every 1 to 10 columns.
constexpr ValueRange kTabSizes{1, 10};
// A column of the dot-matrix layout holds the two header lines, a line of
// text and the bottom border, at most 90 lines, and 1 to 116 characters of
// text.
constexpr ValueRange kDotMatrixLines{4, 90};
constexpr ValueRange kDotMatrixColumnWidths{1, 116};
// The whole line's widths that give those columns: two columns and 12
// characters of borders and gap (an odd one left over).
constexpr ValueRange kDotMatrixLineWidths{2 * kDotMatrixColumnWidths.low + 12,
                                          2 * kDotMatrixColumnWidths.high + 12 + 1};

inline bool InDotMatrixLayout(const PrintSettings& s) {
  return s.columnLayout == kDotMatrixLayout;
}
// A laser column layout fixes the page length and the width.
inline bool InLaserLayout(const PrintSettings& s) {
  return s.multiColumn && s.columnLayout != kDotMatrixLayout;
}
// A column layout has no margin.
inline bool MarginFixedByLayout(const PrintSettings& s) {
  return s.multiColumn;
}

// The page length, or in the dot-matrix layout the lines of a column (the
// page two less). A single-column length below the one in force keeps room
// for the header line and the blank line under it. Values are stored in a
// byte as the DOS program stores them.
OptionOutcome SetPageLines(PrintSettings& s, int lines);
// The line width; in the dot-matrix layout the whole line's, of which each
// of the two columns gets a half. A width of 0 or less is ignored.
OptionOutcome SetLineWidth(PrintSettings& s, int width);
OptionOutcome SetLeftMargin(PrintSettings& s, int margin);
OptionOutcome SetTabSize(PrintSettings& s, int size);
// Whether the margin leaves a line any room for text.
inline bool MarginLeavesRoom(const PrintSettings& s) {
  return s.leftMargin < s.lineWidth;
}
