// The font of the drawn pages: DejaVu Sans Mono, regular and bold, a monospace font with the
// box-drawing characters. fontconfig says where its files are; FreeType loads them, so that
// every machine draws with the same outlines and no other font ever stands in for it.
#pragma once

#include <memory>
#include <optional>
#include <string>

typedef struct _cairo_font_face cairo_font_face_t;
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
  ~FontSet();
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
    ~Face();
  };
  const Face& Regular() const { return *regular_; }
  const Face& Bold() const { return *bold_; }

 private:
  FontSet() = default;
  std::unique_ptr<Face> regular_;
  std::unique_ptr<Face> bold_;
};
