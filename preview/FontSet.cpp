// The fonts of the drawn pages: found through fontconfig, loaded through FreeType.
#include "preview/FontSet.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <hb-ot.h>
#include <hb.h>
#include FT_FREETYPE_H

#include <algorithm>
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

std::unique_ptr<FontSet::Face> LoadFace(const FontFile& file, std::string& error,
                                        bool fallback = false) {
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
  // Colour glyphs (emoji) in colour.
  face->cairo = cairo_ft_font_face_create_for_ft_face(
      ft, FT_LOAD_NO_HINTING | (fallback ? FT_LOAD_COLOR : 0));
  if (cairo_font_face_set_user_data(face->cairo, &kFaceKey, ft, DoneFace) != CAIRO_STATUS_SUCCESS) {
    FT_Done_Face(ft);
    error = "cannot use the font " + file.path;
    return nullptr;
  }
  face->unitsPerEm = ft->units_per_EM;
  face->ascender = ft->ascender;
  face->descender = -ft->descender;
  face->file = file;
  if (fallback) {
    // A font of bitmaps alone (colour emoji) has no em in FreeType's eyes; its tables have.
    if (face->unitsPerEm <= 0)
      face->unitsPerEm = hb_face_get_upem(hb_font_get_face(face->Shaper()));
    if (face->unitsPerEm <= 0) {
      error = "the font " + file.path + " has no size";
      return nullptr;
    }
    return face;
  }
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
  if (hb_ != nullptr) hb_font_destroy(hb_);
  if (cairo != nullptr) cairo_font_face_destroy(cairo);
}

hb_font_t* FontSet::Face::Shaper() const {
  if (hb_ == nullptr) {
    hb_blob_t* blob = hb_blob_create_from_file(file.path.c_str());
    hb_face_t* face = hb_face_create(blob, static_cast<unsigned>(file.index));
    hb_blob_destroy(blob);
    hb_ = hb_font_create(face);  // positions in font units
    hb_face_destroy(face);
  }
  return hb_;
}

// A font that fontconfig offers for some characters: its file and what it covers. Its face is
// loaded the first time a character is drawn from it.
struct FontSet::Fallback {
  FontFile file;
  FcCharSet* charset = nullptr;
  std::unique_ptr<Face> face;
  bool unusable = false;  // its file could not be loaded
  ~Fallback() {
    if (charset != nullptr) FcCharSetDestroy(charset);
  }
};

const FontSet::Face* FontSet::FaceFor(char32_t code, bool bold) const {
  const Face& own = bold ? *bold_ : *regular_;
  if (FT_Get_Char_Index(own.ft, code) != 0) return &own;
  const auto known = chosen_.find(code);
  if (known != chosen_.end()) return known->second;
  const Face* face = FallbackFor(code);
  chosen_.emplace(code, face);
  return face;
}

// fontconfig sorts the fonts once for each block of 256 characters, by their cover of its first
// character asked for and then by the monospace family; a later character of the block takes
// the first font of that order that has it. Trimmed, the order holds every font that covers
// something no font before it does, so no character that a font has is missed.
const FontSet::Face* FontSet::FallbackFor(char32_t code) const {
  auto [block, fresh] = blocks_.try_emplace(code >> 8);
  if (fresh && FcInit() == FcTrue) {
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* wanted = FcCharSetCreate();
    FcCharSetAddChar(wanted, code);
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    FcCharSetDestroy(wanted);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("monospace"));
    FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcFontSet* sorted = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
    for (int i = 0; sorted != nullptr && i < sorted->nfont; ++i) {
      FcPattern* font = sorted->fonts[i];
      FcChar8* path = nullptr;
      FcCharSet* charset = nullptr;
      if (FcPatternGetString(font, FC_FILE, 0, &path) != FcResultMatch ||
          FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch) {
        continue;
      }
      FontFile file{reinterpret_cast<const char*>(path),
                    std::max(0, static_cast<int>(PatternNumber(font, FC_INDEX)))};
      auto same = std::find_if(fallbacks_.begin(), fallbacks_.end(), [&](const auto& f) {
        return f->file.path == file.path && f->file.index == file.index;
      });
      if (same == fallbacks_.end()) {
        auto fallback = std::make_unique<Fallback>();
        fallback->file = file;
        fallback->charset = FcCharSetCopy(charset);
        fallbacks_.push_back(std::move(fallback));
        same = fallbacks_.end() - 1;
      }
      block->second.push_back(same->get());
    }
    if (sorted != nullptr) FcFontSetDestroy(sorted);
    FcPatternDestroy(pattern);
  }
  for (Fallback* fallback : block->second) {
    if (fallback->unusable || !FcCharSetHasChar(fallback->charset, code)) continue;
    if (!fallback->face) {
      std::string error;
      fallback->face = LoadFace(fallback->file, error, true);
      if (!fallback->face) {
        fallback->unusable = true;
        continue;
      }
    }
    if (FT_Get_Char_Index(fallback->face->ft, code) != 0) return fallback->face.get();
  }
  return nullptr;
}

void FontSet::NoteMissing(char32_t code, std::size_t offset) const {
  if (missing_.count++ == 0) missing_.firstOffset = offset;
  if (missing_.first.size() < kMissingNamed &&
      std::find(missing_.first.begin(), missing_.first.end(), code) == missing_.first.end()) {
    missing_.first.push_back(code);
  }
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
