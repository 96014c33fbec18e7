// Drawing of printed pages with cairo: each character scaled into its cell, and the PDF and PNG
// outputs.
#include "preview/PageRenderer.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fribidi.h>
#include <ft2build.h>
#include <hb.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "preview/OutputFile.h"
#include "preview/PlainGlyph.h"
#include "preview/PngWriter.h"

namespace {

using Face = FontSet::Face;
using RunKey = std::tuple<const Face*, double, double>;  // face, scale across, scale down
using Runs = std::map<RunKey, std::vector<cairo_glyph_t>>;
// Shaped glyphs keep the text they stand for, so that a PDF's text is the printed characters
// (Arabic letters, not their presentation forms; a CJK ideograph, not a radical that shares
// its glyph).
struct ShapedRun {
  std::vector<cairo_glyph_t> glyphs;
  std::string utf8;
  std::vector<cairo_text_cluster_t> clusters;
};
using ShapedRuns = std::map<RunKey, ShapedRun>;

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Draws the cells of a page as glyphs on a cairo context and carries the result to a PDF or a PNG.
// Both outputs share DrawPage, which works in points: the PDF surface uses them directly, while
// RenderPageImage scales the context to the resolution first. Errors are not checked at each
// drawing call, because cairo keeps the first failure in the object's status; it is read once the
// drawing is done. Hinting is off so that glyph shapes and widths scale evenly.
cairo_font_options_t* FixedFontOptions() {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  return options;
}

// The right-to-left scripts: Hebrew, Arabic, Syriac, Thaana, N'Ko and the others up to
// U+08FF, their presentation forms, and those of the supplementary planes.
bool IsRightToLeft(char32_t c) {
  return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
         (c >= 0xFE70 && c <= 0xFEFF) || (c >= 0x10800 && c <= 0x10FFF) ||
         (c >= 0x1E800 && c <= 0x1EFFF);
}

// The cells of one printed line, in the order they were printed, with the blanks between
// them: the context that shapes each character (Arabic letters take the form their neighbours
// ask for) and the text that the bidirectional algorithm orders.
struct Line {
  std::size_t first = 0;  // of the page's cells
  std::size_t last = 0;   // one past
  std::u32string text;    // each cell's character and marks, a space for each blank column
  std::vector<std::size_t> starts;  // of each cell's character in text
  std::vector<int> owners;          // of each character of text: its cell's number, kBlank or kMark
};
constexpr int kBlank = -1;
constexpr int kMark = -2;

// Lines end where the baseline or the pitch changes or the printer moved back; a gap of more
// than kMaxGap columns starts a new line too.
constexpr double kMaxGap = 512;
constexpr double kGapEpsilon = 0.01;  // columns; absorbs the rounding of repeated additions

std::vector<Line> SplitLines(const Page& page) {
  std::vector<Line> lines;
  for (std::size_t i = 0; i < page.cells.size(); ++i) {
    const Cell& cell = page.cells[i];
    const double column = cell.width / cell.columns;
    bool joins = false;
    double gap = 0;
    if (!lines.empty() && lines.back().last == i) {
      const Cell& before = page.cells[i - 1];
      const double end = before.x + before.width;
      gap = (cell.x - end) / column;
      joins = before.baseline == cell.baseline && before.width / before.columns == column &&
              gap > -kGapEpsilon && gap <= kMaxGap;
    }
    if (!joins) {
      lines.push_back({i, i, {}, {}, {}});
      gap = 0;
    }
    Line& line = lines.back();
    const auto blanks = static_cast<std::size_t>(std::lround(gap));
    line.text.append(blanks, U' ');
    line.owners.insert(line.owners.end(), blanks, kBlank);
    line.starts.push_back(line.text.size());
    line.text += cell.code;
    line.owners.push_back(static_cast<int>(i - line.first));
    line.text.append(page.marks, cell.markStart, cell.markCount);
    line.owners.insert(line.owners.end(), cell.markCount, kMark);
    line.last = i + 1;
  }
  return lines;
}

// Where each cell of a line with right-to-left text is drawn: its columns in display order,
// laid from the line's left end; and which cells read right to left, to be shaped so (their
// brackets mirrored).
struct Placement {
  std::vector<double> xs;
  std::vector<bool> rightToLeft;
};

Placement DisplayOrder(const Page& page, const Line& line) {
  const std::size_t n = line.last - line.first;
  Placement placement{std::vector<double>(n), std::vector<bool>(n)};
  std::vector<double>& xs = placement.xs;
  for (std::size_t k = 0; k < n; ++k) xs[k] = page.cells[line.first + k].x;
  std::vector<FriBidiChar> text(line.text.begin(), line.text.end());
  std::vector<FriBidiStrIndex> toVisual(text.size());
  std::vector<FriBidiLevel> levels(text.size());
  FriBidiParType direction = FRIBIDI_PAR_ON;  // told by the line's first strong character
  if (fribidi_log2vis(text.data(), static_cast<FriBidiStrIndex>(text.size()), &direction, nullptr,
                      toVisual.data(), nullptr, levels.data()) == 0) {
    return placement;
  }
  for (std::size_t k = 0; k < n; ++k) placement.rightToLeft[k] = (levels[line.starts[k]] & 1) != 0;
  // Every column of the line, a cell's or a blank's, in display order.
  struct Slot {
    FriBidiStrIndex visual;
    int cell;  // -1 for a blank
    double width;
  };
  const double column = page.cells[line.first].width / page.cells[line.first].columns;
  std::vector<Slot> slots;
  for (std::size_t i = 0; i < line.text.size(); ++i) {
    const int owner = line.owners[i];
    if (owner == kMark) continue;
    const double width =
        owner == kBlank ? column : page.cells[line.first + static_cast<std::size_t>(owner)].width;
    slots.push_back({toVisual[i], owner, width});
  }
  std::stable_sort(slots.begin(), slots.end(),
                   [](const Slot& a, const Slot& b) { return a.visual < b.visual; });
  double x = page.cells[line.first].x;
  for (const Slot& slot : slots) {
    if (slot.cell >= 0) xs[static_cast<std::size_t>(slot.cell)] = x;
    x += slot.width;
  }
  return placement;
}

// A character no font has: the outline of a box in its cells.
void AddBox(std::vector<std::array<double, 4>>& boxes, const Cell& cell, double x) {
  const double top = cell.baseline - cell.above;
  boxes.push_back(
      {x + cell.width * 0.15, top + cell.height * 0.15, cell.width * 0.7, cell.height * 0.7});
}

// Glyphs a little narrower than their cells are widened to fill them, as DejaVu Sans Mono's
// are, so that a line of them reads as one word; narrower ones are centred.
constexpr double kFillShare = 0.75;

// A character and its marks, shaped by HarfBuzz in the context of its line and drawn from one
// face, centred in its cells; narrowed to fit them when the face's glyphs are wider.
void AddShaped(ShapedRuns& runs, std::vector<std::array<double, 4>>& boxes, const Page& page,
               const Line& line, std::size_t k, double x, bool rightToLeft, hb_buffer_t* buffer,
               const FontSet& fonts) {
  const Cell& cell = page.cells[line.first + k];
  if (cell.code == 0) return;  // the NUL of transparent data draws nothing
  const Face* face = fonts.FaceFor(cell.code, cell.weight > 0);
  if (face == nullptr) {
    fonts.NoteMissing(cell.code, cell.offset);
    AddBox(boxes, cell, x);
    return;
  }
  hb_buffer_clear_contents(buffer);
  hb_buffer_add_utf32(buffer, reinterpret_cast<const std::uint32_t*>(line.text.data()),
                      static_cast<int>(line.text.size()), static_cast<unsigned>(line.starts[k]),
                      1 + cell.markCount);
  if (rightToLeft) hb_buffer_set_direction(buffer, HB_DIRECTION_RTL);
  hb_buffer_guess_segment_properties(buffer);
  hb_shape(face->Shaper(), buffer, nullptr, 0);
  unsigned count = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
  double advance = 0;
  for (unsigned g = 0; g < count; ++g) advance += positions[g].x_advance;
  const double down = cell.fontSize;
  double across = down;
  const double natural = advance * down / face->unitsPerEm;
  if (natural > cell.width || natural >= kFillShare * cell.width) {
    across = down * cell.width / natural;
  }
  double pen = x + (cell.width - advance * across / face->unitsPerEm) / 2;
  if (count > 0 && across > 0 && down > 0) {
    ShapedRun& run = runs[{face, across, down}];
    for (unsigned g = 0; g < count; ++g) {
      run.glyphs.push_back({infos[g].codepoint,
                            pen + positions[g].x_offset * across / face->unitsPerEm,
                            cell.baseline - positions[g].y_offset * down / face->unitsPerEm});
      pen += positions[g].x_advance * across / face->unitsPerEm;
    }
    const std::size_t before = run.utf8.size();
    for (unsigned i = 0; i <= cell.markCount; ++i) {
      AppendUtf8(run.utf8, line.text[line.starts[k] + i]);
    }
    run.clusters.push_back({static_cast<int>(run.utf8.size() - before), static_cast<int>(count)});
  }
}

// A plain character: its DejaVu Sans Mono glyph scaled into its cell.
void AddPlain(Runs& runs, const Cell& cell, double x, const Face& face, unsigned long index) {
  const PlainPlacement place = PlacePlain(cell, face);
  if (!place.Visible()) return;
  runs[{&face, place.across, place.down}].push_back({index, x, place.baseline});
}

// A page drawn as ink alone (the alpha of an 8-bit surface, as the PNG pages are).
bool InkOnly(cairo_t* cr) {
  cairo_surface_t* target = cairo_get_target(cr);
  return cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE &&
         cairo_image_surface_get_format(target) == CAIRO_FORMAT_A8;
}

// Colour glyphs (emoji) on a page of ink: drawn in colour on a surface of their own and laid on
// the page as the grey they print in, so that they keep their features rather than show as
// their outline filled black. The context holds their face and scale.
void ShowColourGlyphsAsInk(cairo_t* cr, const std::vector<cairo_glyph_t>& glyphs) {
  // Bounded by the em squares of the glyphs, with room for what a glyph draws beyond its own
  // (cairo measures no extents for glyphs of bitmaps alone).
  cairo_matrix_t font;
  cairo_get_font_matrix(cr, &font);
  double x0 = glyphs.front().x;
  double x1 = x0;
  double y0 = glyphs.front().y;
  double y1 = y0;
  for (const cairo_glyph_t& glyph : glyphs) {
    x0 = std::min(x0, glyph.x - font.xx * 0.5);
    x1 = std::max(x1, glyph.x + font.xx * 1.5);
    y0 = std::min(y0, glyph.y - font.yy * 1.2);
    y1 = std::max(y1, glyph.y + font.yy * 0.5);
  }
  cairo_user_to_device(cr, &x0, &y0);
  cairo_user_to_device(cr, &x1, &y1);
  cairo_surface_t* target = cairo_get_target(cr);
  const int left = std::max(0, static_cast<int>(std::floor(std::min(x0, x1))));
  const int top = std::max(0, static_cast<int>(std::floor(std::min(y0, y1))));
  const int right = std::min(cairo_image_surface_get_width(target),
                             static_cast<int>(std::ceil(std::max(x0, x1))) + 1);
  const int bottom = std::min(cairo_image_surface_get_height(target),
                              static_cast<int>(std::ceil(std::max(y0, y1))) + 1);
  if (right <= left || bottom <= top) return;
  const int width = right - left;
  const int height = bottom - top;
  cairo_surface_t* colour = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* paint = cairo_create(colour);
  cairo_matrix_t matrix;
  cairo_get_matrix(cr, &matrix);
  matrix.x0 -= left;
  matrix.y0 -= top;
  cairo_set_matrix(paint, &matrix);
  cairo_set_font_face(paint, cairo_get_font_face(cr));
  cairo_set_font_matrix(paint, &font);
  cairo_set_source_rgb(paint, 0, 0, 0);
  cairo_show_glyphs(paint, glyphs.data(), static_cast<int>(glyphs.size()));
  cairo_destroy(paint);
  cairo_surface_flush(colour);
  cairo_surface_t* ink = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
  if (cairo_surface_status(colour) == CAIRO_STATUS_SUCCESS &&
      cairo_surface_status(ink) == CAIRO_STATUS_SUCCESS) {
    const unsigned char* from = cairo_image_surface_get_data(colour);
    unsigned char* to = cairo_image_surface_get_data(ink);
    for (int y = 0; y < height; ++y) {
      const auto* in = reinterpret_cast<const std::uint32_t*>(
          from + static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(colour));
      unsigned char* out =
          to + static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(ink);
      for (int x = 0; x < width; ++x) {
        // Premultiplied: over white, a pixel is as dark as its alpha less its light.
        const std::uint32_t p = in[x];
        const int light =
            (299 * (p >> 16 & 0xFF) + 587 * (p >> 8 & 0xFF) + 114 * (p & 0xFF)) / 1000;
        out[x] = static_cast<unsigned char>(std::max(0, static_cast<int>(p >> 24) - light));
      }
    }
    cairo_surface_mark_dirty(ink);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_mask_surface(cr, ink, left, top);
    cairo_restore(cr);
  }
  cairo_surface_destroy(ink);
  cairo_surface_destroy(colour);
}

}  // namespace

// The characters are grouped by face and scale, so that each group is one call to cairo.
// A character DejaVu Sans Mono has and that needs no shaping is scaled across to fill its cell
// exactly: compressed print narrows the letters, and a line of n characters is as wide as n
// cells. Any other is shaped and centred in its one or two cells, from the first font that has
// it. A line with right-to-left text has its cells put in display order first.
void DrawPage(cairo_t* cr, const Page& page, const FontSet& fonts) {
  Runs runs;
  ShapedRuns shaped;
  std::vector<std::array<double, 4>> boxes;
  // An ASCII or code page 437 page needs no lines found: it is drawn as it comes, and only a
  // page with another character starts again line by line.
  GlyphIndexes indexes;
  bool plain = true;
  for (const Cell& cell : page.cells) {
    const Face& face = cell.weight > 0 ? fonts.Bold() : fonts.Regular();
    const unsigned long index = DrawnPlain(cell) ? indexes.Of(face, cell.weight > 0, cell.code) : 0;
    if (index == 0) {
      plain = false;
      runs.clear();
      break;
    }
    AddPlain(runs, cell, cell.x, face, index);
  }
  if (!plain) {
    hb_buffer_t* buffer = hb_buffer_create();
    for (const Line& line : SplitLines(page)) {
      const bool mixed = std::any_of(line.text.begin(), line.text.end(), IsRightToLeft);
      const Placement placement = mixed ? DisplayOrder(page, line) : Placement();
      for (std::size_t k = 0; k < line.last - line.first; ++k) {
        const Cell& cell = page.cells[line.first + k];
        const double x = mixed ? placement.xs[k] : cell.x;
        const bool rightToLeft = mixed && placement.rightToLeft[k];
        const Face& own = cell.weight > 0 ? fonts.Bold() : fonts.Regular();
        const unsigned long index =
            DrawnPlain(cell) && !rightToLeft ? indexes.Of(own, cell.weight > 0, cell.code) : 0;
        if (index != 0) {
          AddPlain(runs, cell, x, own, index);
        } else {
          AddShaped(shaped, boxes, page, line, k, x, rightToLeft, buffer, fonts);
        }
      }
    }
    hb_buffer_destroy(buffer);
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
  for (const auto& [key, run] : shaped) {
    const auto& [face, across, down] = key;
    cairo_set_font_face(cr, face->cairo);
    cairo_matrix_t matrix;
    cairo_matrix_init_scale(&matrix, across, down);
    cairo_set_font_matrix(cr, &matrix);
    if (InkOnly(cr) && FT_HAS_COLOR(face->ft)) {
      ShowColourGlyphsAsInk(cr, run.glyphs);
      continue;
    }
    cairo_show_text_glyphs(cr, run.utf8.data(), static_cast<int>(run.utf8.size()),
                           run.glyphs.data(), static_cast<int>(run.glyphs.size()),
                           run.clusters.data(), static_cast<int>(run.clusters.size()),
                           static_cast<cairo_text_cluster_flags_t>(0));
  }
  if (!boxes.empty()) {
    cairo_set_line_width(cr, 0.5);
    for (const auto& [x, y, w, h] : boxes) cairo_rectangle(cr, x, y, w, h);
    cairo_stroke(cr);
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
  // cairo accepts a new size just before anything is drawn on the current page, so this comes
  // ahead of DrawPage.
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
