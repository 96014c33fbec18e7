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

inline void ApplyPreset(PrintSettings& s, const PrinterPreset& p) {
  s.printerMode = p.printerMode;
  s.leftMargin = p.leftMargin;
  s.lineWidth = p.lineWidth;
  s.pageLength = p.pageLength;
  s.multiColumn = false;
  s.ejectAtPageEnd = p.ejectAtPageEnd;
}

// Layout 1..5; any other number changes nothing.
inline void ApplyColumnLayout(PrintSettings& s, std::uint8_t layout) {
  if (layout < 1 || layout > 5) return;
  const ColumnLayout& l = kColumnLayouts[layout - 1];
  s.printerMode = l.printerMode;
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
