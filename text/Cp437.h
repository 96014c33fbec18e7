// Code page 437, the printer's character set, and the Unicode characters its
// bytes stand for.
#pragma once

#include <cstdint>

// The character of a byte as the printer takes it: 0x00-0x1F and 0x7F are
// the control characters, 0x80-0xFF the letters, signs and box drawing.
char32_t Cp437ToUnicode(std::uint8_t byte);

// The same as a screen draws it: 0x01-0x1F and 0x7F are the IBM graphic
// characters (smileys, arrows, the house); 0x00 draws nothing (U+0000).
char32_t Cp437GlyphToUnicode(std::uint8_t byte);
