// The fonts of the drawn pages: DejaVu Sans Mono, regular and bold, a monospace font with the
// box-drawing characters, draws every character it has, so that pages of ASCII and code page
// 437 look the same on every machine. A character it lacks is drawn from the first installed
// font that has it, as fontconfig sorts them for that character (monospace ones first): Noto
// Sans Mono CJK, Noto Sans, Noto Sans Hebrew and Arabic, Noto Color Emoji, where installed.
// fontconfig says where the files are; FreeType loads them, HarfBuzz shapes with them.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

typedef struct _cairo_font_face cairo_font_face_t;
typedef struct hb_font_t hb_font_t;
typedef struct _FcCharSet FcCharSet;
struct FT_FaceRec_;

// Where fontconfig has the file of the DejaVu Sans Mono face, upright, bold or not; nothing,
// and `error` set, when it knows no such face.
struct FontFile {
  std::string path;
  int index = 0;  // of the face in the file
};
std::optional<FontFile> FindFontFile(bool bold, std::string& error);

class FontSet {
 public:
  // Loads the two faces through fontconfig, or from DejaVuSansMono.ttf and
  // DejaVuSansMono-Bold.ttf in `directory` when one is named. Returns null and sets `error`
  // when a face is not found or its file cannot be read.
  static std::unique_ptr<FontSet> Load(const std::string& directory, std::string& error);
  FontSet(const FontSet&) = delete;
  FontSet& operator=(const FontSet&) = delete;

  struct Face {
    cairo_font_face_t* cairo = nullptr;
    FT_FaceRec_* ft = nullptr;  // freed by cairo together with `cairo`
    // In font units: the line the box-drawing characters are designed to tile, and the advance.
    double unitsPerEm = 0;
    double ascender = 0;
    double descender = 0;
    double advance = 0;
    FontFile file;
    // For shaping, made on first use: most pages are drawn without it.
    hb_font_t* Shaper() const;
    ~Face();

   private:
    mutable hb_font_t* hb_ = nullptr;
  };
  const Face& Regular() const { return *regular_; }
  const Face& Bold() const { return *bold_; }

  // The face to draw the character from: DejaVu Sans Mono (bold or not) when it has it, else
  // the first fallback that has it, loaded on first use; null when no installed font has it.
  // The fallbacks of a block of characters are sorted once.
  const Face* FaceFor(char32_t code, bool bold) const;

  // The characters drawn as boxes because no font has them: how many, the first few of them
  // (each once), and the stream offset of the first.
  struct Missing {
    std::size_t count = 0;
    std::vector<char32_t> first;
    std::size_t firstOffset = 0;
  };
  void NoteMissing(char32_t code, std::size_t offset) const;
  const Missing& MissingGlyphs() const { return missing_; }
  static constexpr std::size_t kMissingNamed = 5;

  ~FontSet();

 private:
  struct Fallback;
  FontSet() = default;
  const Face* FallbackFor(char32_t code) const;

  std::unique_ptr<Face> regular_;
  std::unique_ptr<Face> bold_;
  // Drawing is const; what it finds out about the fonts is kept here.
  mutable std::vector<std::unique_ptr<Fallback>> fallbacks_;             // each font file once
  mutable std::unordered_map<char32_t, std::vector<Fallback*>> blocks_;  // by code >> 8
  mutable std::unordered_map<char32_t, const Face*> chosen_;             // by code
  mutable Missing missing_;
};
