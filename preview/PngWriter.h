// A small PNG writer for the drawn pages: 8-bit grey, no filter, zlib at its fastest. A page of
// text is mostly white rows, which deflate shrinks well unfiltered; filtering and harder
// compression cost several times the drawing for a few percent of the file.
#pragma once

#include <cstdint>

class OutputFile;

// Writes the image whose pixels are the ink (0 white, 255 black), one byte each, `stride`
// bytes a row. False when a write failed (the file says why).
bool WriteInkAsGrayPng(OutputFile& file, const std::uint8_t* ink, int width, int height,
                       int stride);
