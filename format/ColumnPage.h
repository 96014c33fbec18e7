// The column page: several pages side by side on one sheet, framed by
// box-drawing borders, printed line by line when the sheet is full.
#pragma once

#include <cstdint>
#include <string_view>

void SetUpColumnPage();
void StoreColumnLine(std::string_view text, char kind);
void PrepareColumnPage(std::uint8_t last);
void FlushColumnPage();
// Gives the cells back (tests start a new run in-process).
void ReleaseColumnPage();
