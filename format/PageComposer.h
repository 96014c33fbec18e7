// Turning finished lines into pages: counting, form feeds, page breaks,
// header lines, the page counter on the console, emitting each line.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/ShortString.h"

// mayHoldFormFeed false: the caller knows text holds no form feed.
void PutLine(std::string_view text, bool mayHoldFormFeed = true);
void StartPage();
// kind: 'H' header line, 'F' the blank line after it, 'P' text.
void EmitLine(std::string_view text, std::uint8_t margin, char kind);
void EraseScreenText(std::uint8_t count);
void FileDateText();

// Writes text over line at the 1-based position: the characters of line
// before the position, the text, then those of line from position + length
// of text on. A position below 1 counts as 1, one past the end as the end;
// the result is cut to 255 characters (callers cut further for a cell).
Str255 OverlayText(std::string_view line, std::string_view text, int position);
