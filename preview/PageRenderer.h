// Drawing of printed pages with cairo: each character in its cell, in a monospace font that
// has the box-drawing characters, on a sheet of the paper's size. Output as PDF or PNG pages.
#pragma once

#include <memory>
#include <string>

#include "preview/FontSet.h"
#include "preview/StreamParser.h"

// True for the box-drawing, shade and block characters (U+2500-U+259F): the renderer stretches
// them over the whole character cell so that neighbouring lines join.
inline bool IsBoxDrawing(char32_t code) {
  return code >= 0x2500 && code <= 0x259F;
}

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

// Draws the page on a context whose user space is the page in points, origin top left.
// The background is not painted.
void DrawPage(cairo_t* cr, const Page& page, const FontSet& fonts);

class OutputFile;

// A PDF file, written whole or not at all, that takes pages one after the other, each at its own
// size.
class PdfOutput {
 public:
  PdfOutput(const std::string& path, const std::string& title);
  ~PdfOutput();
  PdfOutput(const PdfOutput&) = delete;
  PdfOutput& operator=(const PdfOutput&) = delete;

  // False and `error` set when the file cannot be created.
  bool Ready(std::string& error) const;
  // Draws the page; false and `error` set when the file could not be written.
  bool AddPage(const Page& page, const FontSet& fonts, std::string& error);
  // Writes the rest of the file; false and `error` set when the file could not be written.
  bool Finish(std::string& error);

 private:
  std::unique_ptr<OutputFile> file_;
  cairo_surface_t* surface_ = nullptr;
  std::string path_;
  std::string error_;  // of making the file
};

// The page as the ink of an image of `dpi` dots per inch: an A8 surface whose alpha is the ink
// (0 white, 255 black). The caller destroys it.
cairo_surface_t* RenderPageInk(const Page& page, const FontSet& fonts, double dpi);

// The same pixels as an RGB24 image, black on white. The caller destroys it.
cairo_surface_t* RenderPageImage(const Page& page, const FontSet& fonts, double dpi);

// Writes the page as an 8-bit grey PNG file, whole or not at all; false and `error` set on failure.
bool WritePagePng(const Page& page, const FontSet& fonts, double dpi, const std::string& path,
                  std::string& error);
