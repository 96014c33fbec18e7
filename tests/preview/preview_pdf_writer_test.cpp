// The two PDF writers: our own for pages drawn from the two DejaVu faces, cairo's for the rest.
// The same pages from both look the same and read back the same; a file with a page that needs
// cairo is cairo's throughout.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "PdfPages.h"
#include "preview/Preview.h"

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// A page of each: plain text, bold, box drawing joined across lines, shade and block
// characters, and compressed print; the second page landscape.
std::string Fixture() {
  std::string s =
      "\x1B"
      "E";
  s += "Plain words  and a gap\r\n";
  s += "\x1B(s3B"
       "Bold words"
       "\x1B(s0B"
       " then regular, \x1B(s3B"
       "bold"
       "\x1B(s0B"
       " again\r\n";
  s += "\xC9\xCD\xCD\xCD\xCB\xCD\xBB\r\n\xBA one\xBA x\xBA\r\n\xC8\xCD\xCD\xCD\xCA\xCD\xBC\r\n";
  s += "\xB0\xB1\xB2\xDB\xDC\xDF shades\r\n";
  s += "\x1B(s16.67H"
       "Compressed print, sixteen and two thirds to the inch\r\n\f";
  s += "\x1B&l1O"
       "Landscape \x1B(s3B"
       "page\x1B(s0B"
       " two\r\n\xDA\xC4\xC4\xBF\r\n\xC0\xC4\xC4\xD9\r\n\f";
  return s;
}

class PreviewPdfWriter : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(testing::TempDir()) / ("pdf-writer-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    if (std::system("command -v pdftoppm pdftotext pdfinfo >/dev/null 2>&1") != 0) {
      GTEST_FAIL() << "poppler-utils (pdftoppm, pdftotext, pdfinfo) is not installed";
    }
  }
  void TearDown() override {
    unsetenv("VELLUMIX_PDF_WRITER");
    fs::remove_all(dir_);
  }

  // Draws the stream into NAME.pdf, by cairo's writer alone when asked; "" or what failed.
  std::string Draw(const std::string& stream, const std::string& name, bool cairo = false,
                   int first = 1, int last = 0) {
    if (cairo) {
      setenv("VELLUMIX_PDF_WRITER", "cairo", 1);
    } else {
      unsetenv("VELLUMIX_PDF_WRITER");
    }
    PreviewOptions options;
    options.output = (dir_ / (name + ".pdf")).string();
    options.name = name;
    options.firstPage = first;
    options.lastPage = last;
    PreviewSink sink(options);
    // In small chunks, so that the copy kept for a change of writer is put together.
    for (std::size_t at = 0; at < stream.size(); at += 7) {
      if (!sink.Write(stream.data() + at, std::min<std::size_t>(7, stream.size() - at))) break;
    }
    return sink.Finish().error;
  }

  fs::path Pdf(const std::string& name) const { return dir_ / (name + ".pdf"); }
  bool ByCairo(const std::string& name) const {
    return ReadText(Pdf(name)).find("/Producer (cairo") != std::string::npos;
  }

  fs::path dir_;
};

struct Gray {
  int width = 0;
  int height = 0;
  std::string pixels;
};

Gray ReadPgm(const fs::path& path) {
  const std::string data = ReadText(path);
  Gray image;
  int max = 0;
  int used = 0;
  if (std::sscanf(data.c_str(), "P5 %d %d %d%n", &image.width, &image.height, &max, &used) != 3) {
    return {};
  }
  image.pixels = data.substr(static_cast<std::size_t>(used) + 1);
  return image;
}

// Pixels that differ by more than a quarter of the grey scale; -1 when the sizes differ.
long Differing(const Gray& a, const Gray& b) {
  if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) return -1;
  long differing = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    const int d = static_cast<unsigned char>(a.pixels[i]) - static_cast<unsigned char>(b.pixels[i]);
    if (std::abs(d) > 64) ++differing;
  }
  return differing;
}

struct Word {
  double xMin, yMin, xMax, yMax;
  std::string text;
};

std::vector<Word> Words(const fs::path& pdf) {
  const std::string html = Output("pdftotext -bbox '" + pdf.string() + "' - 2>/dev/null");
  const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" )re"
                        R"re(yMax="([0-9.]+)">([^<]*)</word>)re");
  std::vector<Word> words;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator();
       ++it) {
    words.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]),
                     std::stod((*it)[4]), (*it)[5]});
  }
  std::sort(words.begin(), words.end(), [](const Word& a, const Word& b) {
    return std::lround(a.yMin * 10) != std::lround(b.yMin * 10) ? a.yMin < b.yMin : a.xMin < b.xMin;
  });
  return words;
}

TEST_F(PreviewPdfWriter, DrawsThePagesCairoDraws) {
  struct Case {
    const char* name;
    std::string stream;
  };
  const std::vector<Case> cases = {
      {"fixture \xC3\xA9 (1)", Fixture()},  // a title beyond ASCII, with parentheses
      {"default-page", ReadText(fs::path(VELLUMIX_PREVIEW_GOLDEN_DIR) / "default-page.prn")},
      {"c4-sheet", ReadText(fs::path(VELLUMIX_PREVIEW_GOLDEN_DIR) / "c4-sheet.prn")},
      {"dot-matrix",
       ReadText(fs::path(VELLUMIX_PREVIEW_GOLDEN_DIR) / "dot-matrix-two-columns.prn")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string ours = std::string(c.name) + "-ours";
    const std::string theirs = std::string(c.name) + "-cairo";
    ASSERT_EQ(Draw(c.stream, ours), "");
    ASSERT_EQ(Draw(c.stream, theirs, true), "");
    EXPECT_FALSE(ByCairo(ours));
    EXPECT_TRUE(ByCairo(theirs));
    const int pages = PdfPageCount(Pdf(ours));
    ASSERT_GT(pages, 0);
    EXPECT_EQ(pages, PdfPageCount(Pdf(theirs)));
    EXPECT_LE(fs::file_size(Pdf(ours)), fs::file_size(Pdf(theirs)) + 4096);
    const std::string title = Output("pdfinfo '" + Pdf(ours).string() + "' | grep '^Title:'");
    EXPECT_EQ(title, "Title:           " + ours + "\n");

    for (const std::string& name : {ours, theirs}) {
      ASSERT_EQ(std::system(("pdftoppm -r 100 -gray '" + Pdf(name).string() + "' '" +
                             (dir_ / name).string() + "'")
                                .c_str()),
                0);
    }
    for (int page = 1; page <= pages; ++page) {
      SCOPED_TRACE("page " + std::to_string(page));
      const Gray a = ReadPgm(dir_ / (ours + "-" + std::to_string(page) + ".pgm"));
      const Gray b = ReadPgm(dir_ / (theirs + "-" + std::to_string(page) + ".pgm"));
      ASSERT_GT(a.width, 0);
      const long ink = std::count_if(a.pixels.begin(), a.pixels.end(),
                                     [](char p) { return static_cast<unsigned char>(p) < 128; });
      EXPECT_GT(ink, 200);  // a blank page must not pass
      const long differing = Differing(a, b);
      EXPECT_GE(differing, 0);
      EXPECT_LE(differing, 0.0003 * a.width * a.height);
    }

    EXPECT_EQ(Output("pdftotext -layout '" + Pdf(ours).string() + "' - 2>/dev/null"),
              Output("pdftotext -layout '" + Pdf(theirs).string() + "' - 2>/dev/null"));
    const std::vector<Word> a = Words(Pdf(ours));
    const std::vector<Word> b = Words(Pdf(theirs));
    ASSERT_EQ(a.size(), b.size());
    ASSERT_FALSE(a.empty());
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].text, b[i].text);
      EXPECT_NEAR(a[i].xMin, b[i].xMin, 0.01) << a[i].text;
      EXPECT_NEAR(a[i].xMax, b[i].xMax, 0.01) << a[i].text;
      EXPECT_NEAR(a[i].yMin, b[i].yMin, 0.01) << a[i].text;
      EXPECT_NEAR(a[i].yMax, b[i].yMax, 0.01) << a[i].text;
    }
  }
}

// A page that needs more than the two faces makes the whole file cairo's, whether it comes first,
// after pages our writer has drawn, or last; one outside the range changes nothing.
TEST_F(PreviewPdfWriter, APageThatNeedsMoreMakesTheFileCairos) {
  const std::string utf8 =
      "\x1B"
      "E\x1B(18N";
  const std::string plain = "plain page\r\n\f";
  // A character no font has, drawn as a box: no fallback font is needed to show the change.
  const std::string boxed = "\xF4\x8F\xBF\xBD page\r\n\f";
  struct Case {
    const char* name;
    std::string stream;
    int first, last, pages;
    bool cairo;
    std::string text;  // of the file, the pages' text in order
  };
  const std::vector<Case> cases = {
      {"first", utf8 + boxed + plain + plain, 1, 0, 3, true, "page plain page plain page"},
      {"middle", utf8 + plain + plain + boxed + plain, 1, 0, 4, true,
       "plain page plain page page plain page"},
      {"last", utf8 + plain + plain + boxed, 1, 0, 3, true, "plain page plain page page"},
      {"outside", utf8 + plain + plain + boxed, 1, 2, 2, false, "plain page plain page"},
      {"none", utf8 + plain + plain, 1, 0, 2, false, "plain page plain page"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Draw(c.stream, c.name, false, c.first, c.last), "");
    EXPECT_EQ(ByCairo(c.name), c.cairo);
    EXPECT_EQ(PdfPageCount(Pdf(c.name)), c.pages);
    std::string text = Output("pdftotext '" + Pdf(c.name).string() + "' - 2>/dev/null");
    std::replace_if(
        text.begin(), text.end(), [](char ch) { return ch == '\n' || ch == '\f'; }, ' ');
    text = std::regex_replace(text, std::regex(" +"), " ");
    while (!text.empty() && text.back() == ' ') text.pop_back();
    EXPECT_EQ(text, c.text);
  }
  // Nothing of our writer's file is left beside the target.
  for (const auto& entry : fs::directory_iterator(dir_)) {
    EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
  }
}

}  // namespace
