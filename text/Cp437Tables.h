// The generated code page 437 tables (text/Cp437Tables.cpp, written by
// scripts/gen-cp437-tables.py), for the lookups of text/ itself.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cp437_tables {

// The printer's codes below 0x20: no character of 0x80 or above prints as a
// control byte, so these codes mean what the printer does with it instead.
constexpr std::uint8_t kDrop = 0x00;      // a zero-width character: nothing prints
constexpr std::uint8_t kMark = 0x01;      // a combining mark: joins the letter before it or goes
constexpr std::uint8_t kEllipsis = 0x02;  // three dots

constexpr unsigned kBlockSize = 64;

extern const char32_t kGlyphs[256];
extern const std::uint8_t kBlockOfRange[0x10000 / kBlockSize];
extern const std::uint8_t kBlocks[][kBlockSize];

struct MarkRange {
  char32_t first, last;
};
extern const MarkRange kMarksBeyondBmp[];
extern const std::size_t kMarksBeyondBmpCount;

struct Composition {
  char16_t mark;
  char base;
  std::uint8_t letter;
};
extern const Composition kCompositions[];
extern const std::size_t kCompositionCount;

// The printer's code for a character beyond U+FFFF: a combining mark or "?".
std::uint8_t PrinterCodeBeyondBmp(char32_t c);

// The printer's code for a character of 0x80 or above (below, the table
// holds the character itself, which reads as the codes above for 0x00-0x02):
// a byte of 0x20 or above, or kDrop, kMark, kEllipsis.
inline std::uint8_t PrinterCode(char32_t c) {
  if (c < 0x10000) return kBlocks[kBlockOfRange[c / kBlockSize]][c % kBlockSize];
  return PrinterCodeBeyondBmp(c);
}

// The letter that a combining mark makes of the byte before it, or 0 when
// code page 437 has no such letter.
std::uint8_t ComposedLetter(std::uint8_t base, char32_t mark);

}  // namespace cp437_tables
