// The characters of the usual page: those DejaVu Sans Mono draws as they are, one glyph scaled
// to fill its cell. Both PDF writers and the images place them alike.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <vector>

#include "preview/FontSet.h"
#include "preview/PageRenderer.h"
#include "preview/StreamParser.h"

// The scripts that need no shaping (Latin, Greek, Cyrillic) and the signs, arrows and box
// drawing, one column wide and without marks.
inline bool DrawnPlain(const Cell& cell) {
  const char32_t c = cell.code;
  return cell.columns == 1 && cell.markCount == 0 && (c < 0x0590 || (c >= 0x1E00 && c < 0x2C00));
}

// The glyph of each character in DejaVu Sans Mono, looked up in the face's character map once
// rather than once a cell (that search was a tenth of a PDF run); 0 for a character the face
// lacks.
class GlyphIndexes {
 public:
  unsigned long Of(const FontSet::Face& face, bool bold, char32_t code) {
    if (code >= kCached) return FT_Get_Char_Index(face.ft, code);
    std::vector<unsigned long>& known = bold ? bold_ : regular_;
    if (known.empty()) known.assign(kCached, kUnknown);
    unsigned long& index = known[code];
    if (index == kUnknown) index = FT_Get_Char_Index(face.ft, code);
    return index;
  }

 private:
  static constexpr char32_t kCached = 0x2600;  // up to the box-drawing and block characters
  static constexpr unsigned long kUnknown = ~0ul;
  std::vector<unsigned long> regular_;
  std::vector<unsigned long> bold_;
};

// Where and how large a plain character's glyph is drawn: scaled across to fill its cell
// exactly, box drawing also down over the whole line height, so that neighbouring lines join.
struct PlainPlacement {
  double across = 0;  // the em, in points
  double down = 0;
  double baseline = 0;
  bool Visible() const { return across > 0 && down > 0; }
};

inline PlainPlacement PlacePlain(const Cell& cell, const FontSet::Face& face) {
  PlainPlacement place;
  place.across = cell.width * face.unitsPerEm / face.advance;
  place.down = cell.fontSize;
  place.baseline = cell.baseline;
  if (IsBoxDrawing(cell.code)) {
    place.down = cell.height * face.unitsPerEm / (face.ascender + face.descender);
    place.baseline = cell.baseline - cell.above + place.down * face.ascender / face.unitsPerEm;
  }
  return place;
}
