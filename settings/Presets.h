// The printer presets and column layouts: what /NP, /CL, /C4, /I2 and the
// like set, for the DOS options and the Linux command's alike.
#pragma once

#include <cstdint>

#include "settings/PrintSettings.h"

struct PrinterPreset {
  PrinterMode printerMode;
  std::uint8_t leftMargin, lineWidth, pageLength;
  bool ejectAtPageEnd;
};

constexpr PrinterPreset kPresetCL{PrinterMode::kCompressedLandscape, 0, 176, 60,
                                  false};  // compressed landscape
constexpr PrinterPreset kPresetCP{PrinterMode::kCompressedPortrait, 8, 133, 80,
                                  false};  // compressed portrait
constexpr PrinterPreset kPresetFB{PrinterMode::kCompressedLandscape, 10, 176, 60,
                                  false};  // mainframe listing
constexpr PrinterPreset kPresetFI{PrinterMode::kDotMatrixCompressed, 0, 133, 60,
                                  true};  // mainframe listing, dot matrix
constexpr PrinterPreset kPresetIC{PrinterMode::kDotMatrixCompressed, 0, 133, 60,
                                  true};  // dot matrix, compressed
constexpr PrinterPreset kPresetIN{PrinterMode::kNoSetup, 0, 80, 60, true};      // no setup
constexpr PrinterPreset kPresetNL{PrinterMode::kLandscape, 0, 106, 45, false};  // landscape
constexpr PrinterPreset kPresetNP{PrinterMode::kPortrait, 5, 80, 60, false};    // portrait

struct ColumnLayout {
  PrinterMode printerMode;
  std::uint8_t lineWidth, pageLength, columnCount, linesPerColumn;
  bool wordWrap;
};

// Layouts 1..5: CN, C2, C3, C4, I2.
constexpr ColumnLayout kColumnLayouts[5] = {
    {PrinterMode::kPortraitColumns, 60, 88, 2, 90, true},      // CN: two portrait columns
    {PrinterMode::kLandscapeColumns, 81, 66, 2, 68, false},    // C2
    {PrinterMode::kLandscapeColumns, 52, 66, 3, 68, false},    // C3
    {PrinterMode::kLandscapeColumns, 38, 66, 4, 68, true},     // C4
    {PrinterMode::kDotMatrixCompressed, 60, 60, 2, 62, true},  // I2: two dot-matrix columns
};
constexpr std::uint8_t kDotMatrixLayout = 5;

// By the Linux rules the portrait page prints at 12 characters an inch:
// 80 columns of text behind the margin fit on A4 and Letter alike.
constexpr std::uint8_t kLinuxPortraitWidth = 85;

inline void ApplyPreset(PrintSettings& s, const PrinterPreset& p) {
  s.printerMode = p.printerMode;
  s.textLines = 0;
  s.leftMargin = p.leftMargin;
  s.lineWidth = p.lineWidth;
  s.pageLength = p.pageLength;
  s.multiColumn = false;
  s.ejectAtPageEnd = p.ejectAtPageEnd;
  if (s.linuxText && p.printerMode == PrinterMode::kPortrait) s.lineWidth = kLinuxPortraitWidth;
}

// The Linux command's rules, on settings as they start.
inline void ApplyLinuxRules(PrintSettings& s) {
  s.linuxText = true;
  if (s.printerMode == PrinterMode::kPortrait) s.lineWidth = kLinuxPortraitWidth;
}

// Layout 1..5; any other number changes nothing.
inline void ApplyColumnLayout(PrintSettings& s, std::uint8_t layout) {
  if (layout < 1 || layout > 5) return;
  const ColumnLayout& l = kColumnLayouts[layout - 1];
  s.printerMode = l.printerMode;
  s.textLines = 0;
  s.lineWidth = l.lineWidth;
  s.pageLength = l.pageLength;
  s.columnCount = l.columnCount;
  s.linesPerColumn = l.linesPerColumn;
  if (l.wordWrap) s.eolMode = LineEndMode::kWordWrap;
  s.columnLayout = layout;
  s.multiColumn = true;
  s.leftMargin = 0;
  s.ejectAtPageEnd = false;
  s.headersEnabled = true;
}

// The page of a printer mode that sets one (the PCL portrait and landscape
// modes): the lines its preset prints at the mode's line
// spacing, which fill the text area; 0 where the printer keeps its own page.
struct ModePage {
  std::uint8_t lines;
  std::uint8_t linesPerInch;
};
inline ModePage PageOfMode(PrinterMode printerMode) {
  switch (printerMode) {
    case PrinterMode::kCompressedPortrait:
      return {80, 8};
    case PrinterMode::kPortrait:
      return {60, 6};
    case PrinterMode::kCompressedLandscape:
      return {60, 8};
    case PrinterMode::kLandscape:
      return {45, 6};
    default:
      return {0, 0};
  }
}
// The most lines (header lines included) such a page takes: a third more,
// at a closer line spacing; 255 on a page the printer keeps.
inline unsigned MostPageLines(PrinterMode printerMode) {
  const ModePage page = PageOfMode(printerMode);
  return page.lines == 0 ? 255u : page.lines * 4u / 3u;
}

// -l N by the Linux rules, once every option is read: N text lines below the
// header lines. False (the settings left as they are) when the page cannot
// hold them; limit gets the most text lines it can.
inline bool FitTextLines(PrintSettings& s, unsigned& limit) {
  if (s.textLines == 0 || s.multiColumn) return true;
  const unsigned header = s.headersEnabled ? 2u : 0u;
  const unsigned most = MostPageLines(s.printerMode);
  limit = most - header;
  if (s.textLines > limit) return false;
  s.pageLength = static_cast<std::uint8_t>(s.textLines + header);
  return true;
}
