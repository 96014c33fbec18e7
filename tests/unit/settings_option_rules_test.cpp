// The option rules both parsers apply: what each value does to the settings
// in each kind of layout, and the ranges the Linux command names in its
// messages, which must be exactly the values the rules take.
#include <gtest/gtest.h>

#include "settings/OptionRules.h"

namespace {

// Applies single option values to prepared settings and checks both the returned outcome and the
// fields afterwards, so a refused value must also leave the old numbers in place. The starting
// settings are the defaults, a column layout, or a layout with a preset applied over it. Tables
// cover the values around each limit, and a sweep compares the rules with the published range
// constants.
PrintSettings InLayout(std::uint8_t layout) {
  PrintSettings s;
  ApplyColumnLayout(s, layout);
  return s;
}

// The order matters: the preset must come second to give settings that still count as dot matrix
// but have no columns.
PrintSettings AfterPresetInDotMatrixLayout() {
  PrintSettings s = InLayout(kDotMatrixLayout);
  ApplyPreset(s, kPresetNP);  // the layout's number stays, its columns go
  return s;
}

TEST(OptionRules, PageLines) {
  struct Case {
    const char* what;
    PrintSettings settings;
    int lines;
    OptionOutcome outcome;
    int pageLength, linesPerColumn;
  };
  const PrintSettings single{};  // page length 60
  // In a single column, a length three or more below the one in force gains 2 lines: 57 gives 59,
  // but 58 stays 58. The comparison uses the full number, so 300 counts as longer and is stored as
  // 44, not 46. In dot matrix the value is the lines per column and the page length is 2 less, so
  // 50 gives 48 and 50. A preset lifts the lower limit of 4 but not the upper one of 90.
  const Case cases[] = {
      {"longer than in force", single, 70, OptionOutcome::kApplied, 70, 0},
      {"as in force", single, 60, OptionOutcome::kApplied, 60, 0},
      {"two short of it", single, 58, OptionOutcome::kApplied, 58, 0},
      {"shorter: room for the header", single, 57, OptionOutcome::kApplied, 59, 0},
      {"a number beyond a byte", single, 300, OptionOutcome::kApplied, 300 % 256, 0},
      {"laser layout", InLayout(4), 50, OptionOutcome::kFixedByLayout, 66, 68},
      {"dot matrix", InLayout(kDotMatrixLayout), 50, OptionOutcome::kApplied, 48, 50},
      {"dot matrix, fewest", InLayout(kDotMatrixLayout), 4, OptionOutcome::kApplied, 2, 4},
      {"dot matrix, too few", InLayout(kDotMatrixLayout), 3, OptionOutcome::kTooSmall, 60, 62},
      {"dot matrix, most", InLayout(kDotMatrixLayout), 90, OptionOutcome::kApplied, 88, 90},
      {"dot matrix, too many", InLayout(kDotMatrixLayout), 91, OptionOutcome::kTooLarge, 60, 62},
      {"after a preset, few", AfterPresetInDotMatrixLayout(), 3, OptionOutcome::kApplied, 1, 3},
      {"after a preset, many", AfterPresetInDotMatrixLayout(), 91, OptionOutcome::kTooLarge, 60,
       62},
  };
  for (const Case& c : cases) {
    PrintSettings s = c.settings;
    EXPECT_EQ(SetPageLines(s, c.lines), c.outcome) << c.what;
    EXPECT_EQ(s.pageLength, c.pageLength) << c.what;
    EXPECT_EQ(s.linesPerColumn, c.linesPerColumn) << c.what;
    // The layout test is needed besides multiColumn: after a preset the columns are gone, yet an
    // applied length must still not turn page ejects on.
    EXPECT_EQ(s.ejectAtPageEnd,
              c.outcome == OptionOutcome::kApplied && !s.multiColumn && !InDotMatrixLayout(s))
        << c.what;
  }
}

TEST(OptionRules, LineWidth) {
  struct Case {
    const char* what;
    PrintSettings settings;
    int width;
    OptionOutcome outcome;
    int lineWidth;
  };
  const PrintSettings single{};  // width 80
  // Dot matrix takes 12 off the width and halves the rest, rounding down: 100 gives 44, 14 gives 1
  // and 245 gives 116. 13 comes to 0 and is too small, unless a preset has removed the columns. 11
  // would go below zero and wraps to a large number, hence too large instead of too small.
  const Case cases[] = {
      {"single column", single, 132, OptionOutcome::kApplied, 132},
      {"no width", single, 0, OptionOutcome::kIgnored, 80},
      {"negative", single, -5, OptionOutcome::kIgnored, 80},
      {"laser layout", InLayout(2), 100, OptionOutcome::kFixedByLayout, 81},
      {"dot matrix: two halves", InLayout(kDotMatrixLayout), 100, OptionOutcome::kApplied, 44},
      {"dot matrix: narrowest", InLayout(kDotMatrixLayout), 14, OptionOutcome::kApplied, 1},
      {"dot matrix: too narrow", InLayout(kDotMatrixLayout), 13, OptionOutcome::kTooSmall, 60},
      {"dot matrix: widest", InLayout(kDotMatrixLayout), 245, OptionOutcome::kApplied, 116},
      {"dot matrix: too wide", InLayout(kDotMatrixLayout), 246, OptionOutcome::kTooLarge, 60},
      {"dot matrix: below 12 wraps", InLayout(kDotMatrixLayout), 11, OptionOutcome::kTooLarge, 60},
      {"after a preset: no columns to protect", AfterPresetInDotMatrixLayout(), 13,
       OptionOutcome::kApplied, 0},
  };
  for (const Case& c : cases) {
    PrintSettings s = c.settings;
    EXPECT_EQ(SetLineWidth(s, c.width), c.outcome) << c.what;
    EXPECT_EQ(s.lineWidth, c.lineWidth) << c.what;
  }
}

// The Linux command checks its numbers against the ranges before the rules
// apply them: every value in range must apply, and every other one the DOS
// program gives the rules must be refused.
TEST(OptionRules, DotMatrixRangesAreWhatTheRulesTake) {
  for (int value = 1; value <= 255; ++value) {
    // Fresh settings for each value keep one applied earlier from influencing the next. Comparing
    // two truth values catches both a refused value in range and an accepted one outside it.
    PrintSettings lines = InLayout(kDotMatrixLayout);
    EXPECT_EQ(SetPageLines(lines, value) == OptionOutcome::kApplied, kDotMatrixLines.Holds(value))
        << "lines " << value;
    PrintSettings width = InLayout(kDotMatrixLayout);
    EXPECT_EQ(SetLineWidth(width, value) == OptionOutcome::kApplied,
              kDotMatrixLineWidths.Holds(value))
        << "width " << value;
  }
}

TEST(OptionRules, MarginAndTabs) {
  PrintSettings s;
  EXPECT_EQ(SetLeftMargin(s, 12), OptionOutcome::kApplied);
  EXPECT_EQ(s.leftMargin, 12);
  EXPECT_TRUE(MarginLeavesRoom(s));
  // The setter takes a margin as wide as the line; only MarginLeavesRoom reports that no text
  // would fit.
  EXPECT_EQ(SetLeftMargin(s, 80), OptionOutcome::kApplied);
  EXPECT_FALSE(MarginLeavesRoom(s));
  // Both elements must have the same type for the list to be deduced, hence the explicit
  // std::uint8_t.
  for (std::uint8_t layout : {std::uint8_t{1}, kDotMatrixLayout}) {
    PrintSettings columns = InLayout(layout);
    EXPECT_EQ(SetLeftMargin(columns, 3), OptionOutcome::kFixedByLayout);
    EXPECT_EQ(columns.leftMargin, 0);
  }
  EXPECT_EQ(SetTabSize(s, 0), OptionOutcome::kTooSmall);
  EXPECT_EQ(SetTabSize(s, 11), OptionOutcome::kTooLarge);
  EXPECT_EQ(s.tabSize, 8);
  EXPECT_EQ(SetTabSize(s, 10), OptionOutcome::kApplied);
  EXPECT_EQ(s.tabSize, 10);
}

}  // namespace
