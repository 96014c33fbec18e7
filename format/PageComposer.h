// Turning finished lines into pages: counting, form feeds, page breaks,
// header lines, the page counter on the console, emitting each line.
#pragma once

#include <cstdint>
#include <string_view>

void PutLine(std::string_view text);
void StartPage();
// kind: 'H' header line, 'F' the blank line after it, 'P' text.
void EmitLine(std::string_view text, std::uint8_t margin, char kind);
void EraseScreenText(std::uint8_t count);
void FileDateText();
