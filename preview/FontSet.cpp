// The font of the drawn pages: found through fontconfig, loaded through FreeType.
#include "preview/FontSet.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>

namespace {

// Finds the regular and bold files of one font family and turns them into faces that pages can be
// drawn with. FindFontFile asks fontconfig for a match and FileOfMatch rejects a substitute;
// LoadFace then opens the file with FreeType and wraps it in a cairo face. FontSet::Load runs the
// two steps in that order, or skips fontconfig when it is given a directory. Failures come back as
// an empty result with the reason in the error string.
constexpr const char* kFamily = "DejaVu Sans Mono";
constexpr const char* kRegularFile = "DejaVuSansMono.ttf";
constexpr const char* kBoldFile = "DejaVuSansMono-Bold.ttf";

// One FreeType instance for the process. It is never freed: cairo may keep faces in its
// caches until the process ends, and each face needs the library.
FT_Library Library() {
  // Filled once, on the first call. A failed start leaves it null for the rest of the process,
  // which LoadFace reports.
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
    return lib;
  }();
  return library;
}

// cairo recognises user data by the address of its key, so the content of the key does not matter.
const cairo_user_data_key_t kFaceKey{};

// cairo calls this when the last reference to its font face goes, so the FreeType face outlives
// FontSet::Face if a cache still holds the font.
void DoneFace(void* face) {
  FT_Done_Face(static_cast<FT_Face>(face));
}

// A number of the match, which fontconfig may hold as an integer or as a real.
double PatternNumber(FcPattern* pattern, const char* object) {
  int whole = 0;
  if (FcPatternGetInteger(pattern, object, 0, &whole) == FcResultMatch) return whole;
  double real = 0;
  if (FcPatternGetDouble(pattern, object, 0, &real) == FcResultMatch) return real;
  return -1;
}

bool HasFamily(FcPattern* pattern) {
  FcChar8* family = nullptr;
  // A font can carry several family names; one that equals the wanted name is enough.
  for (int n = 0; FcPatternGetString(pattern, FC_FAMILY, n, &family) == FcResultMatch; ++n) {
    if (FcStrCmpIgnoreCase(family, reinterpret_cast<const FcChar8*>(kFamily)) == 0) return true;
  }
  return false;
}

// fontconfig always answers with its best match, which may be another font: only the family
// itself, in the weight and slant asked for, will do.
std::optional<FontFile> FileOfMatch(FcPattern* match, bool bold) {
  if (match == nullptr || !HasFamily(match)) return std::nullopt;
  const double weight = PatternNumber(match, FC_WEIGHT);
  // On fontconfig's scale regular is 80, demibold 180 and bold 200. A missing weight comes back as
  // -1 and is refused in both cases.
  if (bold ? weight < FC_WEIGHT_BOLD : (weight < 0 || weight >= FC_WEIGHT_DEMIBOLD)) {
    return std::nullopt;
  }
  if (PatternNumber(match, FC_SLANT) != FC_SLANT_ROMAN) return std::nullopt;
  FcChar8* file = nullptr;
  if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch) return std::nullopt;
  FontFile found;
  // The string belongs to the match, so the path is copied before FindFontFile destroys that
  // pattern.
  found.path = reinterpret_cast<const char*>(file);
  found.index = static_cast<int>(PatternNumber(match, FC_INDEX));
  if (found.index < 0) found.index = 0;
  return found;
}

std::unique_ptr<FontSet::Face> LoadFace(const FontFile& file, std::string& error) {
  FT_Library library = Library();
  if (library == nullptr) {
    error = "cannot start the font engine";
    return nullptr;
  }
  FT_Face ft = nullptr;
  if (FT_New_Face(library, file.path.c_str(), file.index, &ft) != 0) {
    error = "cannot read the font " + file.path;
    return nullptr;
  }
  auto face = std::make_unique<FontSet::Face>();
  face->ft = ft;
  // Unhinted outlines: the same shapes at every size and on every machine.
  face->cairo = cairo_ft_font_face_create_for_ft_face(ft, FT_LOAD_NO_HINTING);
  // Once this succeeds the cairo face owns the FreeType face, so the failure path further down
  // just drops the Face and its destructor releases both.
  if (cairo_font_face_set_user_data(face->cairo, &kFaceKey, ft, DoneFace) != CAIRO_STATUS_SUCCESS) {
    FT_Done_Face(ft);
    error = "cannot use the font " + file.path;
    return nullptr;
  }
  face->unitsPerEm = ft->units_per_EM;
  face->ascender = ft->ascender;
  // FreeType gives the descender as a negative number below the baseline; with the sign turned,
  // ascender plus descender is the line height.
  face->descender = -ft->descender;
  // The full block, U+2588, is the sample for the box-drawing range. Its unscaled advance is the
  // cell width in font units, which a monospace font shares among its glyphs.
  const FT_UInt block = FT_Get_Char_Index(ft, 0x2588);
  if (face->unitsPerEm <= 0 || face->ascender + face->descender <= 0 || block == 0 ||
      FT_Load_Glyph(ft, block, FT_LOAD_NO_SCALE) != 0 || ft->glyph->advance.x <= 0) {
    error = "the font " + file.path + " has no box-drawing characters";
    return nullptr;
  }
  face->advance = static_cast<double>(ft->glyph->advance.x);
  return face;
}

}  // namespace

std::optional<FontFile> FindFontFile(bool bold, std::string& error) {
  const std::string name = std::string(kFamily) + (bold ? " Bold" : "");
  if (FcInit() == FcFalse) {
    error = "cannot start fontconfig to find the font " + name;
    return std::nullopt;
  }
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(kFamily));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::optional<FontFile> found = FileOfMatch(match, bold);
  if (match != nullptr) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  if (!found) error = "font " + name + " not found (install fonts-dejavu-core)";
  return found;
}

FontSet::Face::~Face() {
  if (cairo != nullptr) cairo_font_face_destroy(cairo);
}

std::unique_ptr<FontSet> FontSet::Load(const std::string& directory, std::string& error) {
  std::optional<FontFile> regular;
  std::optional<FontFile> bold;
  if (directory.empty()) {
    regular = FindFontFile(false, error);
    if (regular) bold = FindFontFile(true, error);
    // Bold also stays empty when the regular face was not found, so this one test covers both
    // failures.
    if (!bold) return nullptr;
  } else {
    regular = FontFile{directory + "/" + kRegularFile, 0};
    bold = FontFile{directory + "/" + kBoldFile, 0};
  }
  std::unique_ptr<FontSet> fonts(new FontSet);
  fonts->regular_ = LoadFace(*regular, error);
  if (!fonts->regular_) return nullptr;
  fonts->bold_ = LoadFace(*bold, error);
  if (!fonts->bold_) return nullptr;
  return fonts;
}

FontSet::~FontSet() = default;
