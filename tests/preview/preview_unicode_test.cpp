// UTF-8 text under PCL's UTF-8 symbol set (18N): where its characters land in the cells of a
// line, and the PDF they are drawn into, read back by poppler's pdftotext and pdffonts.
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "preview/FontSet.h"
#include "preview/PageRenderer.h"
#include "preview/StreamParser.h"

namespace preview {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUtf8Setup =
    "\x1B"
    "E\x1B(18N";
constexpr double kColumn = 72.0 / 10;      // the default pitch, 10 characters per inch
constexpr double kLeft = 75 * 72.0 / 300;  // the logical page's left edge on letter paper

std::vector<Page> ParseInChunks(std::string_view stream, std::size_t chunk) {
  std::vector<Page> pages;
  StreamParser parser({}, [&](const Page& page) { pages.push_back(page); });
  for (std::size_t at = 0; at < stream.size(); at += chunk) {
    const std::string_view part = stream.substr(at, chunk);
    parser.Write({reinterpret_cast<const std::uint8_t*>(part.data()), part.size()});
  }
  parser.Finish();
  return pages;
}

// The cells of a one-line page: their characters, the column each starts in, the columns each
// fills and the marks on each.
struct Placed {
  char32_t code;
  int column;
  int columns;
  std::u32string marks;
  bool operator==(const Placed&) const = default;
};

std::vector<Placed> Line(std::string_view text, std::size_t chunk = 4096) {
  const std::vector<Page> pages =
      ParseInChunks(std::string(kUtf8Setup) + std::string(text) + "\f", chunk);
  std::vector<Placed> placed;
  if (pages.size() != 1) return placed;
  const Page& page = pages[0];
  for (const Cell& cell : page.cells) {
    placed.push_back({cell.code, static_cast<int>(std::lround((cell.x - kLeft) / kColumn)),
                      static_cast<int>(std::lround(cell.width / kColumn)),
                      page.marks.substr(cell.markStart, cell.markCount)});
  }
  return placed;
}

TEST(PreviewUnicode, CharactersTakeTheirColumns) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<Placed> cells;
  };
  const Case cases[] = {
      {"accented and Cyrillic", "\xC3\xA9\xD0\x96", {{U'é', 0, 1, {}}, {U'Ж', 1, 1, {}}}},
      {"wide",
       "\xE4\xB8\xAD"
       "a",
       {{U'中', 0, 2, {}}, {U'a', 2, 1, {}}}},
      {"emoji",
       "\xF0\x9F\x98\x80"
       "b",
       {{0x1F600, 0, 2, {}}, {U'b', 2, 1, {}}}},
      {"combining mark", "e\xCC\x81x", {{U'e', 0, 1, U"\u0301"}, {U'x', 1, 1, {}}}},
      {"mark after a blank", "a \xCC\x81", {{U'a', 0, 1, {}}, {0xA0, 1, 1, U"\u0301"}}},
      {"invalid bytes",
       "\xFF"
       "a\xE4\xB8"
       "b",
       {{0xFFFD, 0, 1, {}}, {U'a', 1, 1, {}}, {0xFFFD, 2, 1, {}}, {U'b', 3, 1, {}}}},
      {"zero width space",
       "a\xE2\x80\x8B"
       "b",
       {{U'a', 0, 1, U"\u200B"}, {U'b', 1, 1, {}}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Line(c.text), c.cells) << c.name;
    EXPECT_EQ(Line(c.text, 1), c.cells) << c.name << ", byte by byte";
  }
}

TEST(PreviewUnicode, WideCharacterAtTheMarginIsDroppedWhole) {
  // 79 columns of a, then a wide character that would take columns 80 and 81.
  const std::vector<Placed> cells = Line(std::string(79, 'a') + "\xE4\xB8\xAD");
  ASSERT_EQ(cells.size(), 79u);
  EXPECT_EQ(cells.back().code, U'a');
}

// At 16.6 characters an inch the margin falls inside column 133: a character starting before
// it is printed, in UTF-8 as in code page 437, so that both sets give a line the same room.
TEST(PreviewUnicode, ACharacterStartingInsideTheMarginIsPrintedInEverySet) {
  for (const char* set : {"\x1B(10U", "\x1B(18N"}) {
    SCOPED_TRACE(set + 1);
    const std::string line = std::string(132, 'a') + "\xC3\xA9";  // two bytes: one 10U cell more
    const std::vector<Page> pages = ParseInChunks(
        "\x1B"
        "E" +
            std::string(set) + "\x1B(s16.6H" + line + "\f",
        4096);
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_GE(pages[0].cells.size(), 133u);
    EXPECT_NE(pages[0].cells[132].code, U'a');
  }
}

TEST(PreviewUnicode, CodePage437SetReadsBytesAsBefore) {
  const std::vector<Page> pages = ParseInChunks(
      "\x1B"
      "E\x1B(18N\xC3\xA9\x1B(10U\xC3\xA9\f",
      4096);
  ASSERT_EQ(pages.size(), 1u);
  std::u32string codes;
  for (const Cell& cell : pages[0].cells) codes += cell.code;
  EXPECT_EQ(codes, U"é├⌐");  // the same bytes, UTF-8 and then code page 437
}

// Runs a command and gives what it printed on its standard output.
std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!line.empty() && line != "\f") lines.push_back(line);
  }
  return lines;
}

std::string WithoutSpaces(std::string text) {
  std::erase(text, ' ');
  return text;
}

// A word of pdftotext -bbox: where it lies, in points from the top left.
struct Word {
  double xMin, xMax;
  std::string text;
};

std::vector<Word> Words(const fs::path& pdf) {
  const std::string html = Output("pdftotext -bbox '" + pdf.string() + "' - 2>/dev/null");
  const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="[0-9.]+" xMax="([0-9.]+)" )re"
                        R"re(yMax="[0-9.]+">([^<]*)</word>)re");
  std::vector<Word> words;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator();
       ++it) {
    words.push_back({std::stod((*it)[1]), std::stod((*it)[2]), (*it)[3]});
  }
  return words;
}

class PreviewUnicodePdf : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (std::system("command -v pdftotext pdffonts >/dev/null 2>&1") != 0) {
      GTEST_FAIL() << "poppler-utils (pdftotext, pdffonts) is not installed";
    }
    dir_ = fs::path(testing::TempDir()) / ("preview-unicode-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    std::string stream(kUtf8Setup);
    for (const char* line : kScripts) stream += std::string(line) + "\r\n";
    stream += "\f";
    std::ofstream(dir_ / "scripts.prn", std::ios::binary) << stream;
    // Full unwinding under the sanitizer: see tests/lsan.supp on cairo's font subsetter.
    const std::string command =
        "ASAN_OPTIONS=$ASAN_OPTIONS:fast_unwind_on_malloc=0 " + std::string(VELLUMIX_PREVIEW_EXE) +
        " '" + (dir_ / "scripts.prn").string() + "' -o '" + (dir_ / "scripts.pdf").string() +
        "' 2>'" + (dir_ / "stderr").string() + "'";
    status_ = std::system(command.c_str());
    std::ifstream err(dir_ / "stderr");
    stderr_.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }

  static constexpr const char* kScripts[] = {
      "Latin: Stra\xC3\x9F"
      "e \xC5\x81\xC3\xB3"
      "d\xC5\xBA \xC3\x98rsted \xE2\x82\xAC"
      "5 "
      "\xC2\xA9 \xE2\x84\xA2",
      "Cyrillic: \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80",
      "Greek: \xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1",
      "CJK: \xE4\xB8\xAD\xE6\x96\x87 \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xED\x95\x9C"
      "\xEA\xB5\xAD\xEC\x96\xB4 end",
      "Emoji: \xF0\x9F\x98\x80 ok",
      "Mark: e\xCC\x81 x",
      "Hebrew: \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D",
      "Arabic: \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7",
      "Missing: [\xF4\x8F\xBF\xBD]",
  };
  static constexpr std::size_t kRightToLeft = 6;  // the lines from here on are Hebrew and Arabic
  static constexpr std::size_t kMissing = 8;

  static fs::path Pdf() { return dir_ / "scripts.pdf"; }

  static inline fs::path dir_;
  static inline int status_ = -1;
  static inline std::string stderr_;
};

TEST_F(PreviewUnicodePdf, TextReadsBackAsPrinted) {
  ASSERT_EQ(status_, 0) << stderr_;
  const std::vector<std::string> lines =
      Lines(Output("pdftotext -layout '" + Pdf().string() + "' - 2>/dev/null"));
  ASSERT_EQ(lines.size(), std::size(kScripts));
  for (std::size_t i = 0; i < kRightToLeft; ++i) EXPECT_EQ(lines[i], kScripts[i]);
  // pdftotext gives right-to-left text back in its logical order, inside the embedding marks
  // U+202B and U+202C, and with a space wherever a narrow letter leaves room in its cell.
  for (std::size_t i = kRightToLeft; i < kMissing; ++i) {
    std::string line = lines[i];
    for (const char* mark : {"\xE2\x80\xAB", "\xE2\x80\xAC"}) {
      for (std::size_t at; (at = line.find(mark)) != std::string::npos;) line.erase(at, 3);
    }
    EXPECT_EQ(WithoutSpaces(line), WithoutSpaces(kScripts[i]));
  }
}

TEST_F(PreviewUnicodePdf, WideCharactersSpanTwoCellsAndMarksNone) {
  ASSERT_EQ(status_, 0) << stderr_;
  // Words and the column they must start in and end before.
  struct Case {
    std::string word;
    int first;
    int end;
  };
  const Case cases[] = {
      {"\xE4\xB8\xAD\xE6\x96\x87", 5, 9},                // two wide characters
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 10, 16},  // three
      {"\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4", 17, 23},  // Hangul
      {"end", 24, 27},                                   // the grid holds after them
      {"\xF0\x9F\x98\x80", 7, 9},                        // an emoji
      {"ok", 10, 12},
      {"x", 8, 9},  // e and its combining accent took one column
  };
  const std::vector<Word> words = Words(Pdf());
  for (const Case& c : cases) {
    const auto word =
        std::find_if(words.begin(), words.end(), [&](const Word& w) { return w.text == c.word; });
    ASSERT_NE(word, words.end()) << c.word;
    EXPECT_NEAR(word->xMin, kLeft + c.first * kColumn, 0.5) << c.word;
    EXPECT_NEAR(word->xMax, kLeft + c.end * kColumn, 0.5) << c.word;
  }
}

TEST_F(PreviewUnicodePdf, RightToLeftTextInDisplayOrder) {
  ASSERT_EQ(status_, 0) << stderr_;
  // Letters that occur once on the page and the column they are shown in: the first letter
  // of a right-to-left run at its right end, the last at its left end.
  struct Case {
    std::string letter;
    int column;
  };
  const Case cases[] = {
      {"\xD7\xA9", 16},  // shin, first of "shalom olam" in columns 8 to 16
      {"\xD7\xA2", 11},  // ayin, first of the second word, left of the first
      {"\xD9\x85", 12},  // meem, first of "marhaba" in columns 8 to 12
      {"\xD8\xA7", 8},   // alef, its last
  };
  // pdftotext makes a word of a letter or of a few, as the gaps in their cells fall: the
  // letter's column must lie inside the word that holds it.
  const std::vector<Word> words = Words(Pdf());
  for (const Case& c : cases) {
    const auto word = std::find_if(words.begin(), words.end(), [&](const Word& w) {
      return w.text.find(c.letter) != std::string::npos;
    });
    ASSERT_NE(word, words.end()) << c.letter;
    const double centre = kLeft + (c.column + 0.5) * kColumn;
    EXPECT_GT(centre, word->xMin) << c.letter << " in " << word->text;
    EXPECT_LT(centre, word->xMax) << c.letter << " in " << word->text;
  }
}

TEST_F(PreviewUnicodePdf, FallbackFontDrawsCjk) {
  ASSERT_EQ(status_, 0) << stderr_;
  const std::string fonts = Output("pdffonts '" + Pdf().string() + "' 2>/dev/null");
  EXPECT_NE(fonts.find("DejaVuSansMono"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("CJK"), std::string::npos) << fonts;
}

TEST_F(PreviewUnicodePdf, CharacterNoFontHasIsCountedOnce) {
  ASSERT_EQ(status_, 0) << stderr_;
  EXPECT_NE(stderr_.find("1 character has no glyph in the installed fonts and is drawn as a box: "
                         "U+10FFFD"),
            std::string::npos)
      << stderr_;
  EXPECT_EQ(std::count(stderr_.begin(), stderr_.end(), '\n'), 1) << stderr_;
}

// The face each character is drawn from: DejaVu Sans Mono for what it has, the installed
// fallbacks for the rest (the Noto fonts that scripts/install-deps.sh installs), none for a
// character no font has.
TEST(PreviewUnicodeDrawing, FallbackFacesFoundForWhatDejaVuLacks) {
  std::string error;
  const std::unique_ptr<FontSet> fonts = FontSet::Load("", error);
  ASSERT_NE(fonts, nullptr) << error;
  struct Case {
    char32_t code;
    const char* file;  // part of the face's file name; null: no face
  };
  const Case cases[] = {
      {U'a', "DejaVuSansMono"},
      {U'Ж', "DejaVuSansMono"},
      {U'中', "NotoSansCJK"},
      {U'한', "NotoSansCJK"},
      {0x1F9D1, "NotoColorEmoji"},  // a font of colour bitmaps alone
      {U'ש', ""},
      {U'ع', ""},
      {0x10FFFD, nullptr},
  };
  for (const Case& c : cases) {
    const FontSet::Face* face = fonts->FaceFor(c.code, false);
    if (c.file == nullptr) {
      EXPECT_EQ(face, nullptr) << std::hex << static_cast<unsigned>(c.code);
      continue;
    }
    ASSERT_NE(face, nullptr) << std::hex << static_cast<unsigned>(c.code);
    EXPECT_NE(face->file.path.find(c.file), std::string::npos) << face->file.path;
    EXPECT_GT(face->unitsPerEm, 0) << face->file.path;
  }
  EXPECT_EQ(fonts->FaceFor(U'中', true), fonts->FaceFor(U'中', false));  // cached, bold alike
}

// A colour emoji on a page of ink (a PNG page) prints in the greys of its colours, not as its
// outline filled black.
TEST(PreviewUnicodeDrawing, ColourEmojiPrintsInGreys) {
  std::string error;
  const std::unique_ptr<FontSet> fonts = FontSet::Load("", error);
  ASSERT_NE(fonts, nullptr) << error;
  Page page;
  page.width = 60;
  page.height = 40;
  Cell cell;
  cell.x = 10;
  cell.baseline = 30;
  cell.width = 28;
  cell.columns = 2;
  cell.height = 24;
  cell.above = 18;
  cell.fontSize = 20;
  cell.code = 0x1F9D1;  // ADULT: in Noto Color Emoji, not in DejaVu Sans
  page.cells.push_back(cell);
  cairo_surface_t* image = RenderPageImage(page, *fonts, 144);
  const unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  int inked = 0;
  int grey = 0;
  for (int y = 0; y < cairo_image_surface_get_height(image); ++y) {
    for (int x = 0; x < cairo_image_surface_get_width(image); ++x) {
      const int value = data[y * stride + x * 4];
      inked += value < 230 ? 1 : 0;
      grey += value >= 40 && value < 230 ? 1 : 0;
    }
  }
  cairo_surface_destroy(image);
  EXPECT_GT(inked, 400);  // it is drawn: most of a cell of 56 by 48 pixels
  EXPECT_GT(grey * 2, inked) << inked;
  EXPECT_EQ(fonts->MissingGlyphs().count, 0u);
}

// The box of a character no font has, drawn in its cell, and what the font set counts.
TEST(PreviewUnicodeDrawing, MissingCharacterIsABoxInItsCell) {
  std::string error;
  const std::unique_ptr<FontSet> fonts = FontSet::Load("", error);
  ASSERT_NE(fonts, nullptr) << error;
  Page page;
  page.width = 100;
  page.height = 40;
  for (char32_t code : {char32_t{0x10FFFD}, char32_t{0x10FFFD}, char32_t{0xE0001}}) {
    Cell cell;
    cell.x = 10 + 20 * static_cast<double>(page.cells.size());
    cell.baseline = 30;
    cell.width = 14;
    cell.height = 24;
    cell.above = 18;
    cell.fontSize = 20;
    cell.code = code;
    page.cells.push_back(cell);
  }
  constexpr int kScale = 4;  // 288 dots per inch
  cairo_surface_t* image = RenderPageImage(page, *fonts, 72 * kScale);
  const unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  const auto dark = [&](double x, double y) {
    return data[static_cast<int>(y * kScale) * stride + static_cast<int>(x * kScale) * 4] < 160;
  };
  // Across the first cell at the middle of its height: the box's two sides and blank between.
  int sides = 0;
  for (double x = 10; x < 24; x += 1.0 / kScale) sides += dark(x, 24) && !dark(x - 0.25, 24);
  EXPECT_EQ(sides, 2);
  EXPECT_FALSE(dark(17, 24));
  EXPECT_FALSE(dark(5, 24));  // nothing outside the cells
  cairo_surface_destroy(image);
  EXPECT_EQ(fonts->MissingGlyphs().count, 3u);
  EXPECT_EQ(fonts->MissingGlyphs().first, (std::vector<char32_t>{0x10FFFD, 0xE0001}));
}

}  // namespace
}  // namespace preview
