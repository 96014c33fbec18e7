// Lookups in the generated code page 437 tables.
#include "text/Cp437.h"

#include <algorithm>

#include "text/Cp437Tables.h"

// Looks up characters for bytes, and printer codes and accented letters for combining marks, in
// constant tables; the two searches need their tables sorted.
char32_t Cp437ToUnicode(std::uint8_t byte) {
  return byte < 0x80 ? char32_t{byte} : cp437_tables::kGlyphs[byte];
}

char32_t Cp437GlyphToUnicode(std::uint8_t byte) {
  return cp437_tables::kGlyphs[byte];
}

namespace cp437_tables {

std::uint8_t PrinterCodeBeyondBmp(char32_t c) {
  const MarkRange* end = kMarksBeyondBmp + kMarksBeyondBmpCount;
  // Finds the first range starting beyond c; as ranges are sorted and apart, only the one before
  // it can hold c.
  const MarkRange* range = std::upper_bound(
      kMarksBeyondBmp, end, c, [](char32_t v, const MarkRange& r) { return v < r.first; });
  return range != kMarksBeyondBmp && c <= range[-1].last ? kMark : std::uint8_t{'?'};
}

std::uint8_t ComposedLetter(std::uint8_t base, char32_t mark) {
  const Composition* end = kCompositions + kCompositionCount;
  // Order is by mark, then base as an unsigned byte; a miss lands on a neighbour, hence the check
  // below.
  const Composition* it = std::lower_bound(
      kCompositions, end, std::pair<char32_t, std::uint8_t>(mark, base),
      [](const Composition& c, const std::pair<char32_t, std::uint8_t>& key) {
        return std::pair<char32_t, std::uint8_t>(c.mark, static_cast<std::uint8_t>(c.base)) < key;
      });
  return it != end && it->mark == mark && static_cast<std::uint8_t>(it->base) == base ? it->letter
                                                                                      : 0;
}

}  // namespace cp437_tables
