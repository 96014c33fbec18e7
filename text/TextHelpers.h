// Operations on short strings and byte buffers shared by the whole program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/ShortString.h"

Str255 TrimBlanks(std::string_view text);
Str255 AddBackslash(std::string_view path);
std::uint8_t UpCaseChar(std::uint8_t c);
Str255 UpperCase(std::string_view text);
constexpr std::uint16_t kNotFound = 0xFFFF;
std::uint16_t SearchBytes(const void* buffer, std::uint16_t n, const void* pattern,
                          std::uint16_t m);
Str255 ExpandTabs(std::string_view text, std::uint8_t tabSize);
// The same, written into the caller's text (which may also hold the input).
void ExpandTabs(std::string_view text, std::uint8_t tabSize, Str255& result);
// The same, for a text whose storage goes on for at least 16 bytes behind
// it (read, never used), and which does not lie in the result.
void ExpandTabsOfPaddedText(std::string_view text, std::uint8_t tabSize, Str255& result);
// The same into out, room for 255 characters (nothing is written beyond
// them); the length of the expanded text.
std::size_t ExpandTabsOfPaddedText(std::string_view text, std::uint8_t tabSize, char* out);
// The length the expansion of such a text has, without making it.
std::size_t ExpandedLengthOfPaddedText(std::string_view text, std::uint8_t tabSize);
void MoveBytes(const void* source, void* destination, std::uint16_t count);

// Writes text over line at the 1-based position: the characters of line
// before the position, the text, then those of line from position + length
// of text on. A position below 1 counts as 1, one past the end as the end;
// the result is cut to 255 characters (callers cut further for a cell).
Str255 OverlayText(std::string_view line, std::string_view text, int position);
