/*
 * Applies one numeric option at a time to the settings. Whatever layout or range tests a function
 * makes come before its first store, so a refused value leaves the settings unchanged. Presets and
 * column layouts must be applied first, because they overwrite the width, page length and margin
 * set here.
 */
#include "settings/OptionRules.h"

OptionOutcome SetPageLines(PrintSettings& s, int lines) {
  if (InLaserLayout(s)) return OptionOutcome::kFixedByLayout;
  // columnLayout outlives a later single-column preset, so this branch can run with multiColumn
  // off. 62 lines give a page length of 60.
  if (InDotMatrixLayout(s)) {
    if (lines > kDotMatrixLines.high) return OptionOutcome::kTooLarge;
    // With fewer, the text line lands on the bottom border and is lost;
    // after a single-column preset there is no column to protect.
    if (s.multiColumn && lines < kDotMatrixLines.low) return OptionOutcome::kTooSmall;
    s.linesPerColumn = static_cast<std::uint8_t>(lines);
    s.pageLength = static_cast<std::uint8_t>(lines - 2);
    return OptionOutcome::kApplied;
  }
  s.ejectAtPageEnd = true;
  // With 60 in force, 50 is stored as 52, while 58 and 59 stay as given.
  s.pageLength = static_cast<std::uint8_t>(lines < s.pageLength - 2 ? lines + 2 : lines);
  return OptionOutcome::kApplied;
}

OptionOutcome SetLineWidth(PrintSettings& s, int width) {
  if (InLaserLayout(s)) return OptionOutcome::kFixedByLayout;
  if (width <= 0) return OptionOutcome::kIgnored;
  auto stored = static_cast<std::uint8_t>(width);
  // 132 gives (132 - 12) / 2 = 60 per column; 133 also gives 60.
  if (InDotMatrixLayout(s)) {
    // In the 16-bit arithmetic of the stored byte.
    stored = static_cast<std::uint8_t>(static_cast<std::uint16_t>(stored - 12) / 2);
    if (s.multiColumn && stored < kDotMatrixColumnWidths.low) return OptionOutcome::kTooSmall;
    if (s.multiColumn && stored > kDotMatrixColumnWidths.high) return OptionOutcome::kTooLarge;
  }
  s.lineWidth = stored;
  return OptionOutcome::kApplied;
}

OptionOutcome SetLeftMargin(PrintSettings& s, int margin) {
  if (MarginFixedByLayout(s)) return OptionOutcome::kFixedByLayout;
  s.leftMargin = static_cast<std::uint8_t>(margin);
  return OptionOutcome::kApplied;
}

OptionOutcome SetTabSize(PrintSettings& s, int size) {
  if (size < kTabSizes.low) return OptionOutcome::kTooSmall;
  if (size > kTabSizes.high) return OptionOutcome::kTooLarge;
  s.tabSize = static_cast<std::uint8_t>(size);
  return OptionOutcome::kApplied;
}
