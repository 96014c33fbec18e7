// A PDF writer of our own for the usual page, whose every cell is drawn from the two DejaVu
// Sans Mono faces as it is: the content streams are written as the pages come, in the cells'
// positions, and the glyphs the file uses are embedded once at its end as a TrueType subset of
// each face (CIDFontType2, Identity-H, with the widths and a ToUnicode map, so that the text
// reads back as printed). Pages that need more (fallback fonts, shaping, right-to-left text,
// boxes for missing glyphs) are for cairo's writer, PdfOutput.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "preview/FontSet.h"
#include "preview/PlainGlyph.h"
#include "preview/StreamParser.h"

class OutputFile;

class PdfWriter {
 public:
  PdfWriter(const std::string& path, const std::string& title, const FontSet& fonts);
  ~PdfWriter();
  PdfWriter(const PdfWriter&) = delete;
  PdfWriter& operator=(const PdfWriter&) = delete;

  // False and `error` set when the file cannot be created.
  bool Ready(std::string& error) const;
  // True when every cell of the page is a character one of the two faces draws as it is.
  bool Draws(const Page& page);
  // Writes the page, which Draws; false and `error` set when the file could not be written.
  bool AddPage(const Page& page, std::string& error);
  // Embeds the fonts and writes the rest of the file; false and `error` set on failure.
  bool Finish(std::string& error);

 private:
  // What the file uses of one face: each glyph's advance (in font units, -1 not yet known)
  // and the first character drawn with it (0: unused).
  struct FaceUse {
    const FontSet::Face* face = nullptr;
    std::vector<int> advances;
    std::vector<char32_t> text;
    bool used = false;
  };
  struct Glyph {
    std::uint16_t index;
    bool latin;  // of the Windows Latin set
    double x;
    double baseline;
  };
  struct Run {
    int face;
    double across;
    double down;
    std::vector<Glyph> glyphs;
  };

  int Advance(FaceUse& use, unsigned index);
  void WriteContent(const Page& page);
  bool WriteFont(FaceUse& use, int number, std::string& error);
  std::uint32_t NewObject();         // a number, its object written later
  void Begin(std::uint32_t number);  // the object's start
  void Put(const std::string& text) { Put(text.data(), text.size()); }
  void Put(const void* data, std::size_t size);
  // A stream object of the bytes, deflated; `extra` goes into its dictionary.
  void PutStream(const std::string& data, const std::string& extra = "");

  std::unique_ptr<OutputFile> file_;
  std::string path_;
  std::string title_;
  std::string error_;  // of making the file, or of the font subsets
  GlyphIndexes indexes_;
  FaceUse faces_[2];
  const Page* checked_ = nullptr;      // the page Draws found drawable, and its glyphs
  std::vector<std::uint16_t> glyphs_;  // 0 for a cell that draws nothing
  std::vector<Run> runs_;
  std::vector<std::size_t> order_;  // of the runs in the content stream              // of the page
                                    // being written, kept for their memory
  std::string content_;
  std::string shiftText_;
  std::vector<unsigned char> deflated_;
  z_stream zlib_{};
  bool zlibReady_ = false;
  std::uint64_t written_ = 0;
  std::vector<std::uint64_t> offsets_;  // of the objects, by number less one
  std::vector<std::uint32_t> pages_;    // the page objects
};
