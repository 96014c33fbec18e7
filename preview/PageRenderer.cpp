// Drawing of printed pages with cairo: each character scaled into its cell, and the PDF and PNG
// outputs.
#include "preview/PageRenderer.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

#include "preview/OutputFile.h"
#include "preview/PngWriter.h"

namespace {

cairo_font_options_t* FixedFontOptions() {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  return options;
}

// The glyph of each character, looked up in the face's character map once a page rather than
// once a cell (that search was a tenth of a PDF run); '?' stands for a character the face lacks.
class GlyphIndexes {
 public:
  unsigned long Of(const FontSet::Face& face, bool bold, char32_t code) {
    if (code >= kCached) return Lookup(face, code);
    std::vector<unsigned long>& known = bold ? bold_ : regular_;
    if (known.empty()) known.assign(kCached, kUnknown);
    unsigned long& index = known[code];
    if (index == kUnknown) index = Lookup(face, code);
    return index;
  }

 private:
  static constexpr char32_t kCached = 0x2600;  // up to the box-drawing and block characters
  static constexpr unsigned long kUnknown = ~0ul;
  static unsigned long Lookup(const FontSet::Face& face, char32_t code) {
    const unsigned long index = FT_Get_Char_Index(face.ft, code);
    return index != 0 ? index : FT_Get_Char_Index(face.ft, '?');
  }
  std::vector<unsigned long> regular_;
  std::vector<unsigned long> bold_;
};

}  // namespace

// The characters are grouped by face and scale, so that each group is one call to cairo.
// A character is scaled across to fill its cell exactly: compressed print narrows the letters,
// and a line of n characters is as wide as n cells. Box-drawing characters are also stretched
// down over the whole line height, so that the lines of neighbouring rows meet.
void DrawPage(cairo_t* cr, const Page& page, const FontSet& fonts) {
  using Face = FontSet::Face;
  std::map<std::tuple<const Face*, double, double>, std::vector<cairo_glyph_t>> runs;
  GlyphIndexes indexes;
  for (const Cell& cell : page.cells) {
    const Face& face = cell.weight > 0 ? fonts.Bold() : fonts.Regular();
    const unsigned long index = indexes.Of(face, cell.weight > 0, cell.code);
    const double across = cell.width * face.unitsPerEm / face.advance;
    double down = cell.fontSize;
    double baseline = cell.baseline;
    if (IsBoxDrawing(cell.code)) {
      down = cell.height * face.unitsPerEm / (face.ascender + face.descender);
      baseline = cell.baseline - cell.above + down * face.ascender / face.unitsPerEm;
    }
    if (across <= 0 || down <= 0) continue;
    runs[{&face, across, down}].push_back({index, cell.x, baseline});
  }

  cairo_save(cr);
  cairo_font_options_t* options = FixedFontOptions();
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  cairo_set_source_rgb(cr, 0, 0, 0);
  for (const auto& [key, glyphs] : runs) {
    const auto& [face, across, down] = key;
    cairo_set_font_face(cr, face->cairo);
    cairo_matrix_t matrix;
    cairo_matrix_init_scale(&matrix, across, down);
    cairo_set_font_matrix(cr, &matrix);
    cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
  }
  cairo_restore(cr);
}

namespace {

cairo_status_t WriteToFile(void* closure, const unsigned char* data, unsigned int length) {
  return static_cast<OutputFile*>(closure)->Write(data, length) ? CAIRO_STATUS_SUCCESS
                                                                : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

PdfOutput::PdfOutput(const std::string& path, const std::string& title) : path_(path) {
  file_ = OutputFile::Create(path, error_);
  if (!file_) return;
  surface_ = cairo_pdf_surface_create_for_stream(
      WriteToFile, file_.get(), PaperWidth(Paper::kLetter), PaperHeight(Paper::kLetter));
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, title.c_str());
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "vellumix-preview");
}

PdfOutput::~PdfOutput() {
  if (surface_ != nullptr) cairo_surface_destroy(surface_);
}

bool PdfOutput::Ready(std::string& error) const {
  if (!error_.empty()) {
    error = error_;
    return false;
  }
  if (!file_->Error().empty()) {
    error = file_->Error();
    return false;
  }
  const cairo_status_t status = cairo_surface_status(surface_);
  if (status == CAIRO_STATUS_SUCCESS) return true;
  error = "cannot write " + path_ + ": " + cairo_status_to_string(status);
  return false;
}

bool PdfOutput::AddPage(const Page& page, const FontSet& fonts, std::string& error) {
  if (!Ready(error)) return false;
  cairo_pdf_surface_set_size(surface_, page.width, page.height);
  cairo_t* cr = cairo_create(surface_);
  DrawPage(cr, page, fonts);
  cairo_show_page(cr);
  cairo_destroy(cr);
  return Ready(error);
}

bool PdfOutput::Finish(std::string& error) {
  if (!Ready(error)) return false;
  cairo_surface_finish(surface_);
  if (!Ready(error)) return false;
  if (!file_->Commit(error_)) {
    error = error_;
    return false;
  }
  return true;
}

cairo_surface_t* RenderPageInk(const Page& page, const FontSet& fonts, double dpi) {
  const double scale = dpi / 72;
  const int width = std::max(1, static_cast<int>(std::lround(page.width * scale)));
  const int height = std::max(1, static_cast<int>(std::lround(page.height * scale)));
  // Ink is all a page has: drawn as the alpha of an 8-bit surface, a quarter of the memory and
  // of the pixels to fill and to write of a colour one.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  DrawPage(cr, page, fonts);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  return surface;
}

cairo_surface_t* RenderPageImage(const Page& page, const FontSet& fonts, double dpi) {
  cairo_surface_t* ink = RenderPageInk(page, fonts, dpi);
  const int width = cairo_image_surface_get_width(ink);
  const int height = cairo_image_surface_get_height(ink);
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  if (cairo_surface_status(ink) == CAIRO_STATUS_SUCCESS &&
      cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
    const unsigned char* from = cairo_image_surface_get_data(ink);
    unsigned char* to = cairo_image_surface_get_data(image);
    const int inkStride = cairo_image_surface_get_stride(ink);
    const int imageStride = cairo_image_surface_get_stride(image);
    for (int y = 0; y < height; ++y) {
      const unsigned char* in = from + static_cast<std::ptrdiff_t>(y) * inkStride;
      auto* out =
          reinterpret_cast<std::uint32_t*>(to + static_cast<std::ptrdiff_t>(y) * imageStride);
      for (int x = 0; x < width; ++x) out[x] = (255u - in[x]) * 0x010101u;
    }
    cairo_surface_mark_dirty(image);
  }
  cairo_surface_destroy(ink);
  return image;
}

bool WritePagePng(const Page& page, const FontSet& fonts, double dpi, const std::string& path,
                  std::string& error) {
  cairo_surface_t* ink = RenderPageInk(page, fonts, dpi);
  const cairo_status_t status = cairo_surface_status(ink);
  if (status != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(ink);
    error = "cannot write " + path + ": " + cairo_status_to_string(status);
    return false;
  }
  std::unique_ptr<OutputFile> file = OutputFile::Create(path, error);
  bool ok = file != nullptr;
  if (ok) {
    ok = WriteInkAsGrayPng(*file, cairo_image_surface_get_data(ink),
                           cairo_image_surface_get_width(ink), cairo_image_surface_get_height(ink),
                           cairo_image_surface_get_stride(ink));
    if (!ok) {
      error = file->Error();
      if (error.empty()) error = "cannot write " + path + ": " + std::strerror(ENOMEM);
    } else {
      ok = file->Commit(error);
    }
  }
  cairo_surface_destroy(ink);
  return ok;
}
