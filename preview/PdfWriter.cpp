// Our own PDF writer for the usual page: content streams of glyph strings in the cells'
// positions, the fonts subset by HarfBuzz and embedded once at the end.
#include "preview/PdfWriter.h"

#include <ft2build.h>
#include <hb-subset.h>
#include <hb.h>
#include FT_ADVANCES_H

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "preview/OutputFile.h"

namespace {

constexpr char kHex[] = "0123456789abcdef";
// Deflate's level 3, not cairo's 6: the file is still smaller than cairo's (its content streams
// are), and the compression was the larger part of the run at 6.
constexpr int kLevel = 3;

// A number as PDF writes it: at most `decimals` decimals (up to 6), without trailing zeros.
// The content streams are mostly numbers, and printf's were an eighth of cairo's run.
void AppendNumber(std::string& out, double value, int decimals = 4) {
  static constexpr long long kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
  const long long unit = kPowers[decimals];
  const double scaledValue = value * static_cast<double>(unit);
  auto scaled = static_cast<long long>(scaledValue < 0 ? scaledValue - 0.5 : scaledValue + 0.5);
  if (scaled < 0) {
    out += '-';
    scaled = -scaled;
  }
  char digits[24];
  int n = 0;
  long long whole = scaled / unit;
  long long fraction = scaled % unit;
  do {
    digits[n++] = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  while (n > 0) out += digits[--n];
  if (fraction == 0) return;
  out += '.';
  for (long long place = unit / 10; fraction != 0; place /= 10) {
    out += static_cast<char>('0' + fraction / place);
    fraction %= place;
  }
}

std::string Number(double value) {
  std::string text;
  AppendNumber(text, value);
  return text;
}

void AppendHex4(std::string& out, unsigned value) {
  const char hex[4] = {kHex[value >> 12 & 15], kHex[value >> 8 & 15], kHex[value >> 4 & 15],
                       kHex[value & 15]};
  out.append(hex, 4);
}

// A character of the Windows Latin set (the first 256 of Unicode less the controls, and 27 more
// in 0x80-0x9F).
bool IsWindowsLatin(char32_t c) {
  if (c < 0x80) return c >= 0x20;
  if (c >= 0xA0 && c <= 0xFF) return true;
  static constexpr char32_t kMore[] = {0x0152, 0x0153, 0x0160, 0x0161, 0x0178, 0x017D, 0x017E,
                                       0x0192, 0x02C6, 0x02DC, 0x2013, 0x2014, 0x2018, 0x2019,
                                       0x201A, 0x201C, 0x201D, 0x201E, 0x2020, 0x2021, 0x2022,
                                       0x2026, 0x2030, 0x2039, 0x203A, 0x20AC, 0x2122};
  return std::binary_search(std::begin(kMore), std::end(kMore), c);
}

// A glyph's two bytes in a literal string: half the bytes of hex to write and to deflate.
void AppendCode(std::string& out, unsigned index) {
  for (const unsigned byte : {index >> 8 & 0xFF, index & 0xFF}) {
    if (byte == '(' || byte == ')' || byte == '\\') {
      out += '\\';
    } else if (byte == '\r') {  // a line end in a string reads as a newline
      out += "\\r";
      continue;
    }
    out += static_cast<char>(byte);
  }
}

// The UTF-16 of a character as hex digits.
void AppendUtf16(std::string& out, char32_t c) {
  if (c >= 0x10000) {
    AppendHex4(out, 0xD800 + ((c - 0x10000) >> 10));
    AppendHex4(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
  } else {
    AppendHex4(out, c);
  }
}

// A text string of the document information: ASCII as it is, anything else as UTF-16.
std::string TextString(const std::string& utf8) {
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte < 0x7F;
      })) {
    std::string out = "(";
    for (char c : utf8) {
      if (c == '(' || c == ')' || c == '\\') out += '\\';
      out += c;
    }
    return out + ")";
  }
  std::string out = "<feff";
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    const int length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    char32_t c = length == 1 ? b : b & (0x3F >> (length - 1));
    bool valid = length == 1 ? b < 0x80 : i + static_cast<std::size_t>(length) <= utf8.size();
    for (int k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
      valid = (next & 0xC0) == 0x80;
      c = c << 6 | (next & 0x3F);
    }
    if (!valid || c > 0x10FFFF) c = 0xFFFD;
    i += valid ? static_cast<std::size_t>(length) : 1;
    AppendUtf16(out, c);
  }
  return out + ">";
}

// In a thousandth of the em, as the font dictionaries measure.
long Thousandths(double units, double unitsPerEm) {
  return static_cast<long>(units * 1000 / unitsPerEm);
}

}  // namespace

PdfWriter::PdfWriter(const std::string& path, const std::string& title, const FontSet& fonts)
    : path_(path), title_(title) {
  faces_[0].face = &fonts.Regular();
  faces_[1].face = &fonts.Bold();
  file_ = OutputFile::Create(path, error_);
  if (!file_) return;
  zlibReady_ = deflateInit(&zlib_, kLevel) == Z_OK;
  if (!zlibReady_) {
    error_ = "cannot write " + path_ + ": " + std::strerror(ENOMEM);
    return;
  }
  NewObject();  // 1: the page tree
  NewObject();  // 2: the resources every page shares
  Put("%PDF-1.5\n%\xE2\xE3\xCF\xD3\n");
}

PdfWriter::~PdfWriter() {
  if (zlibReady_) deflateEnd(&zlib_);
}

bool PdfWriter::Ready(std::string& error) const {
  if (!error_.empty()) {
    error = error_;
    return false;
  }
  if (!file_->Error().empty()) {
    error = file_->Error();
    return false;
  }
  return true;
}

bool PdfWriter::Draws(const Page& page) {
  checked_ = nullptr;
  glyphs_.resize(page.cells.size());
  for (std::size_t i = 0; i < page.cells.size(); ++i) {
    const Cell& cell = page.cells[i];
    glyphs_[i] = 0;
    if (cell.code == 0) continue;  // the NUL of transparent data draws nothing
    const bool bold = cell.weight > 0;
    if (!DrawnPlain(cell)) return false;
    const unsigned long index = indexes_.Of(*faces_[bold].face, bold, cell.code);
    if (index == 0 || index > 0xFFFF) return false;
    glyphs_[i] = static_cast<std::uint16_t>(index);
  }
  checked_ = &page;
  return true;
}

int PdfWriter::Advance(FaceUse& use, unsigned index) {
  if (use.advances.empty()) {
    use.advances.assign(static_cast<std::size_t>(std::max<long>(1, use.face->ft->num_glyphs)), -1);
    use.text.assign(use.advances.size(), 0);
  }
  int& advance = use.advances[index];
  if (advance < 0) {
    FT_Fixed units = 0;
    advance = FT_Get_Advance(use.face->ft, index, FT_LOAD_NO_SCALE, &units) == 0
                  ? static_cast<int>(units)
                  : static_cast<int>(use.face->advance);
  }
  return advance;
}

std::uint32_t PdfWriter::NewObject() {
  offsets_.push_back(0);
  return static_cast<std::uint32_t>(offsets_.size());
}

void PdfWriter::Begin(std::uint32_t number) {
  offsets_[number - 1] = written_;
  Put(std::to_string(number) + " 0 obj\n");
}

void PdfWriter::Put(const void* data, std::size_t size) {
  file_->Write(data, size);
  written_ += size;
}

void PdfWriter::PutStream(const std::string& data, const std::string& extra) {
  deflated_.resize(deflateBound(&zlib_, data.size()));
  deflateReset(&zlib_);
  zlib_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zlib_.avail_in = static_cast<uInt>(data.size());
  zlib_.next_out = deflated_.data();
  zlib_.avail_out = static_cast<uInt>(deflated_.size());
  deflate(&zlib_, Z_FINISH);
  const std::size_t size = deflated_.size() - zlib_.avail_out;
  Put("<< /Length " + std::to_string(size) + " /Filter /FlateDecode" + extra + " >>\nstream\n");
  Put(deflated_.data(), size);
  Put("\nendstream\nendobj\n");
}

bool PdfWriter::AddPage(const Page& page, std::string& error) {
  if (!Ready(error)) return false;
  if (checked_ != &page && !Draws(page)) {
    error = "cannot write " + path_ + ": a page needs another writer";
    return false;
  }
  WriteContent(page);
  checked_ = nullptr;
  const std::uint32_t content = NewObject();
  Begin(content);
  PutStream(content_);
  const std::uint32_t object = NewObject();
  Begin(object);
  Put("<< /Type /Page /Parent 1 0 R /MediaBox [0 0 " + Number(page.width) + " " +
      Number(page.height) + "] /Contents " + std::to_string(content) +
      " 0 R /Resources 2 0 R >>\nendobj\n");
  pages_.push_back(object);
  return Ready(error);
}

// The glyphs are grouped by face and scale, one text matrix for each stretch of a line: the
// strings advance by the glyphs' own widths, and a gap between cells is a number in the array.
void PdfWriter::WriteContent(const Page& page) {
  for (Run& run : runs_) run.glyphs.clear();
  std::size_t last = 0;
  // The cells of a page mostly share their size: the placement of the one before is reused.
  const Cell* before = nullptr;
  PlainPlacement place;
  for (std::size_t i = 0; i < page.cells.size(); ++i) {
    const Cell& cell = page.cells[i];
    const unsigned index = glyphs_[i];
    if (index == 0) continue;
    const int bold = cell.weight > 0 ? 1 : 0;
    FaceUse& use = faces_[bold];
    const bool box = IsBoxDrawing(cell.code);
    if (before == nullptr || cell.width != before->width || cell.fontSize != before->fontSize ||
        (before->weight > 0) != (bold != 0) || box != IsBoxDrawing(before->code) ||
        (box && (cell.height != before->height || cell.above != before->above ||
                 cell.baseline != before->baseline))) {
      place = PlacePlain(cell, *use.face);
    } else if (!box) {
      place.baseline = cell.baseline;
    }
    before = &cell;
    if (!place.Visible()) continue;
    Advance(use, index);
    if (use.text[index] == 0) use.text[index] = cell.code;
    use.used = true;
    if (last >= runs_.size() || runs_[last].face != bold || runs_[last].across != place.across ||
        runs_[last].down != place.down) {
      last = 0;
      while (last < runs_.size() &&
             (runs_[last].face != bold || runs_[last].across != place.across ||
              runs_[last].down != place.down)) {
        ++last;
      }
      if (last == runs_.size()) runs_.push_back({bold, place.across, place.down, {}});
    }
    runs_[last].glyphs.push_back(
        {static_cast<std::uint16_t>(index), IsWindowsLatin(cell.code), cell.x, place.baseline});
  }
  // Runs left over from earlier pages are dropped once there are many.
  if (runs_.size() > 16) {
    std::erase_if(runs_, [](const Run& run) { return run.glyphs.empty(); });
  }

  // In the order of face and scale, as cairo's writer drew them.
  order_.clear();
  for (std::size_t r = 0; r < runs_.size(); ++r) {
    if (!runs_[r].glyphs.empty()) order_.push_back(r);
  }
  std::sort(order_.begin(), order_.end(), [this](std::size_t a, std::size_t b) {
    const Run& x = runs_[a];
    const Run& y = runs_[b];
    return x.face != y.face       ? x.face < y.face
           : x.across != y.across ? x.across < y.across
                                  : x.down < y.down;
  });

  std::string& out = content_;
  out.clear();
  out += "1 0 0 -1 0 ";
  AppendNumber(out, page.height);
  out += " cm\nBT\n";
  int font = -1;
  for (const std::size_t r : order_) {
    const Run& run = runs_[r];
    if (run.face != font) {
      font = run.face;
      out += font == 0 ? "/F0 1 Tf\n" : "/F1 1 Tf\n";
    }
    const FaceUse& use = faces_[run.face];
    // The text is placed as cairo's writer placed it, so that a reader finds it where it
    // found it before (pdftotext's layout of the text turns on the last digit): the
    // widths in whole thousandths of the em, and within a stretch the steps between glyphs in
    // whole thousandths of the text space (those below three left out), reckoned from where the
    // true advances and the steps written so far have taken the line. A stretch ends where the
    // line changes, after the gaps since its start (or its last break) add up to more than ten
    // ems, after 200 glyphs, and between the characters of the Windows Latin set and the rest
    // (cairo's two subsets); each stretch after a run's first is a move from the one before.
    bool open = false;
    bool placed = false;  // the run's text matrix written
    long lastShift = 0;
    std::string& lastText = shiftText_;
    double origin = 0;    // of the stretch, in points across
    double pen = 0;       // in ems from the origin: the advances and the steps written
    double advances = 0;  // the advances alone since the last break
    double baseline = 0;
    bool latin = false;
    int count = 0;  // glyphs since the last break
    for (const Glyph& glyph : run.glyphs) {
      if (open && count > 0 && glyph.latin != latin) {
        out += ")]TJ\n[(";
        advances = pen;
        count = 0;
      }
      latin = glyph.latin;
      double x = (glyph.x - origin) / run.across;
      if (!open || glyph.baseline != baseline || std::fabs(x - advances) > 10) {
        if (open) out += ")]TJ\n";
        if (!placed) {
          AppendNumber(out, run.across, 6);
          out += " 0 0 ";
          AppendNumber(out, -run.down, 6);
          out += ' ';
          AppendNumber(out, glyph.x, 6);
          out += ' ';
          AppendNumber(out, glyph.baseline, 6);
          out += " Tm\n";
          placed = true;
        } else {
          // A move from the stretch before, in ems to six decimals as cairo wrote it: the
          // roundings add up in a reader alike.
          double across = (glyph.x - origin) / run.across;
          double down = (glyph.baseline - baseline) / -run.down;
          if (std::fabs(across) < 1e-6) across = 0;
          if (std::fabs(down) < 1e-6) down = 0;
          AppendNumber(out, across, 6);
          out += ' ';
          AppendNumber(out, down, 6);
          out += " Td\n";
        }
        out += "[(";
        open = true;
        origin = glyph.x;
        baseline = glyph.baseline;
        pen = advances = x = 0;
        count = 0;
      } else if (x != pen) {
        const double units = (x - pen) * 1000;
        long shift = static_cast<long>(units < 0 ? units - 0.5 : units + 0.5);
        if (shift > -3 && shift < 3) shift = 0;
        if (shift != 0) {
          if (shift != lastShift || lastText.empty()) {
            lastShift = shift;
            lastText = std::to_string(-shift);
          }
          out += ')';
          out += lastText;
          out += '(';
          pen += static_cast<double>(shift) / 1000;
        }
      }
      AppendCode(out, glyph.index);
      const double advance = use.advances[glyph.index] / use.face->unitsPerEm;
      pen += advance;
      advances += advance;
      if (++count == 200) {
        out += ")]TJ\n[(";
        advances = pen;
        count = 0;
      }
    }
    if (open) out += ")]TJ\n";
  }
  out += "ET\n";
}

bool PdfWriter::WriteFont(FaceUse& use, int number, std::string& error) {
  const FontSet::Face& face = *use.face;
  // The subset keeps the glyph numbers, so that the pages written before it hold.
  hb_blob_t* blob = hb_blob_create_from_file_or_fail(face.file.path.c_str());
  if (blob == nullptr) {
    error = "cannot read the font " + face.file.path;
    return false;
  }
  hb_face_t* whole = hb_face_create(blob, static_cast<unsigned>(face.file.index));
  hb_blob_destroy(blob);
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  hb_face_t* subset = nullptr;
  if (input != nullptr) {
    hb_set_t* glyphs = hb_subset_input_glyph_set(input);
    for (std::size_t g = 0; g < use.text.size(); ++g) {
      if (use.text[g] != 0) hb_set_add(glyphs, static_cast<hb_codepoint_t>(g));
    }
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS);
    subset = hb_subset_or_fail(whole, input);
    hb_subset_input_destroy(input);
  }
  hb_face_destroy(whole);
  if (subset == nullptr) {
    error = "cannot embed the font " + face.file.path;
    return false;
  }
  hb_blob_t* subsetBlob = hb_face_reference_blob(subset);
  unsigned length = 0;
  const char* data = hb_blob_get_data(subsetBlob, &length);
  const std::string program(data, length);
  hb_blob_destroy(subsetBlob);
  hb_face_destroy(subset);

  // The subset's tag, six capitals told by the glyphs it holds.
  std::uint32_t hash = 2166136261u;
  for (std::size_t g = 0; g < use.text.size(); ++g) {
    if (use.text[g] != 0) hash = (hash ^ static_cast<std::uint32_t>(g)) * 16777619u;
  }
  hash ^= static_cast<std::uint32_t>(number);
  std::string name;
  for (int k = 0; k < 6; ++k, hash /= 26) name += static_cast<char>('A' + hash % 26);
  const char* postscript = FT_Get_Postscript_Name(face.ft);
  name += '+';
  name +=
      postscript != nullptr ? postscript : (number == 0 ? "DejaVuSansMono" : "DejaVuSansMono-Bold");

  const std::uint32_t fontFile = NewObject();
  Begin(fontFile);
  PutStream(program, " /Length1 " + std::to_string(program.size()));

  const double upem = face.unitsPerEm;
  const FT_BBox& box = face.ft->bbox;
  const std::uint32_t descriptor = NewObject();
  Begin(descriptor);
  Put("<< /Type /FontDescriptor /FontName /" + name + " /Flags 5 /FontBBox [" +
      std::to_string(std::lround(box.xMin * 1000 / upem)) + " " +
      std::to_string(std::lround(box.yMin * 1000 / upem)) + " " +
      std::to_string(std::lround(box.xMax * 1000 / upem)) + " " +
      std::to_string(std::lround(box.yMax * 1000 / upem)) + "] /ItalicAngle 0 /Ascent " +
      std::to_string(Thousandths(face.ft->ascender, upem)) + " /Descent " +
      std::to_string(Thousandths(face.ft->descender, upem)) + " /CapHeight " +
      std::to_string(std::lround(box.yMax * 1000 / upem)) + " /StemV 80 /FontFile2 " +
      std::to_string(fontFile) + " 0 R >>\nendobj\n");

  // The widths, runs of glyphs of one width as "first last width".
  std::string widths;
  for (std::size_t g = 0; g < use.text.size();) {
    if (use.text[g] == 0) {
      ++g;
      continue;
    }
    std::size_t end = g + 1;
    while (end < use.text.size() && use.text[end] != 0 && use.advances[end] == use.advances[g]) {
      ++end;
    }
    widths += std::to_string(g) + " " + std::to_string(end - 1) + " ";
    widths += std::to_string(std::lround(use.advances[g] * 1000 / upem));
    widths += '\n';
    g = end;
  }
  const std::uint32_t cidFont = NewObject();
  Begin(cidFont);
  Put("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
      " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
      " /FontDescriptor " +
      std::to_string(descriptor) + " 0 R /CIDToGIDMap /Identity /W [\n" + widths +
      "] >>\nendobj\n");

  std::string cmap =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <ffff>\nendcodespacerange\n";
  std::vector<std::size_t> mapped;
  for (std::size_t g = 0; g < use.text.size(); ++g) {
    if (use.text[g] != 0) mapped.push_back(g);
  }
  for (std::size_t at = 0; at < mapped.size(); at += 100) {
    const std::size_t count = std::min<std::size_t>(100, mapped.size() - at);
    cmap += std::to_string(count) + " beginbfchar\n";
    for (std::size_t k = at; k < at + count; ++k) {
      cmap += '<';
      AppendHex4(cmap, static_cast<unsigned>(mapped[k]));
      cmap += "> <";
      AppendUtf16(cmap, use.text[mapped[k]]);
      cmap += ">\n";
    }
    cmap += "endbfchar\n";
  }
  cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  const std::uint32_t toUnicode = NewObject();
  Begin(toUnicode);
  PutStream(cmap);

  const std::uint32_t font = NewObject();
  Begin(font);
  Put("<< /Type /Font /Subtype /Type0 /BaseFont /" + name +
      " /Encoding /Identity-H /DescendantFonts [" + std::to_string(cidFont) + " 0 R] /ToUnicode " +
      std::to_string(toUnicode) + " 0 R >>\nendobj\n");
  use.advances.clear();  // done with; the font's number is what the resources need
  use.text.clear();
  use.advances.push_back(static_cast<int>(font));
  return true;
}

bool PdfWriter::Finish(std::string& error) {
  if (!Ready(error)) return false;
  std::string fonts;
  for (int f = 0; f < 2; ++f) {
    FaceUse& use = faces_[f];
    if (!use.used) continue;
    if (!WriteFont(use, f, error_)) {
      error = error_;
      return false;
    }
    fonts += " /F" + std::to_string(f) + " " + std::to_string(use.advances[0]) + " 0 R";
  }
  Begin(2);
  Put("<< /Font <<" + fonts + " >> >>\nendobj\n");
  Begin(1);
  std::string kids;
  for (std::size_t p = 0; p < pages_.size(); ++p) {
    kids += std::to_string(pages_[p]);
    kids += p % 10 == 9 ? " 0 R\n" : " 0 R ";
  }
  Put("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages_.size()) +
      " >>\nendobj\n");
  const std::uint32_t info = NewObject();
  Begin(info);
  Put("<< /Title " + TextString(title_) + " /Creator (vellumix-preview) >>\nendobj\n");
  const std::uint32_t catalog = NewObject();
  Begin(catalog);
  Put("<< /Type /Catalog /Pages 1 0 R >>\nendobj\n");
  const std::uint64_t xref = written_;
  std::string table = "xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f \n";
  for (const std::uint64_t offset : offsets_) {
    char entry[24];
    std::snprintf(entry, sizeof entry, "%010llu 00000 n \n",
                  static_cast<unsigned long long>(offset));
    table += entry;
  }
  table += "trailer\n<< /Size " + std::to_string(offsets_.size() + 1) + " /Root " +
           std::to_string(catalog) + " 0 R /Info " + std::to_string(info) + " 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
  Put(table);
  if (!Ready(error)) return false;
  if (!file_->Commit(error_)) {
    error = error_;
    return false;
  }
  return true;
}
