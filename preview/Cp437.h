// Code page 437, the character set of the printed bytes, mapped onto Unicode for drawing.
#pragma once

#include <cstdint>

namespace preview {

// The Unicode character that code page 437 shows for a byte; 0x01-0x1F and 0x7F are the
// graphic characters of the IBM set (smileys, arrows, the house), 0x00 maps to U+0000.
char32_t Cp437ToUnicode(uint8_t byte);

// True for the box-drawing, shade and block characters (U+2500-U+259F): the renderer stretches
// them over the whole character cell so that neighbouring lines join.
inline bool IsBoxDrawing(char32_t code) {
  return code >= 0x2500 && code <= 0x259F;
}

}  // namespace preview
