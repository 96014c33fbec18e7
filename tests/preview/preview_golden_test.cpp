// Whole pages drawn from streams that Vellumix printed, compared with golden images. A golden
// image is made again by running the test with VELLUMIX_UPDATE_GOLDEN=1 (see make-streams.sh).
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "preview/PageRenderer.h"
#include "preview/StreamParser.h"

namespace preview {
namespace {

constexpr double kGoldenDpi = 72;
// Two renderings agree when few pixels differ by more than a quarter of the grey scale (about
// 150 on a letter page): room for the edges of another cairo or pixman build, too little for a
// word, a line or a border out of place.
constexpr int kChannelTolerance = 64;
constexpr double kDifferingShare = 0.0003;

const std::filesystem::path kGoldenDir = VELLUMIX_PREVIEW_GOLDEN_DIR;

struct Surface {
  cairo_surface_t* s = nullptr;
  explicit Surface(cairo_surface_t* surface) : s(surface) {}
  ~Surface() {
    if (s != nullptr) cairo_surface_destroy(s);
  }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
};

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Pixels whose grey values differ by more than the tolerance; -1 when the sizes differ.
long DifferingPixels(cairo_surface_t* a, cairo_surface_t* b) {
  const int w = cairo_image_surface_get_width(a);
  const int h = cairo_image_surface_get_height(a);
  if (w != cairo_image_surface_get_width(b) || h != cairo_image_surface_get_height(b)) return -1;
  cairo_surface_flush(a);
  cairo_surface_flush(b);
  const uint8_t* pa = cairo_image_surface_get_data(a);
  const uint8_t* pb = cairo_image_surface_get_data(b);
  const int sa = cairo_image_surface_get_stride(a);
  const int sb = cairo_image_surface_get_stride(b);
  long differing = 0;
  for (int y = 0; y < h; ++y) {
    const auto* ra = reinterpret_cast<const uint32_t*>(pa + static_cast<ptrdiff_t>(y) * sa);
    const auto* rb = reinterpret_cast<const uint32_t*>(pb + static_cast<ptrdiff_t>(y) * sb);
    for (int x = 0; x < w; ++x) {
      int worst = 0;
      for (int shift = 0; shift < 24; shift += 8) {
        const int ca = static_cast<int>((ra[x] >> shift) & 0xFF);
        const int cb = static_cast<int>((rb[x] >> shift) & 0xFF);
        worst = std::max(worst, std::abs(ca - cb));
      }
      if (worst > kChannelTolerance) ++differing;
    }
  }
  return differing;
}

// Share of the page that holds ink: a blank rendering must not pass for a sparse page.
double InkShare(cairo_surface_t* image) {
  const int w = cairo_image_surface_get_width(image);
  const int h = cairo_image_surface_get_height(image);
  const uint8_t* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  long dark = 0;
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
    for (int x = 0; x < w; ++x) dark += (row[x] & 0xFF) < 128 ? 1 : 0;
  }
  return static_cast<double>(dark) / (static_cast<double>(w) * h);
}

struct GoldenCase {
  const char* name;  // the stream is name.prn, page n is name-n.png
  int pages;
  bool landscape;
};

class PreviewGolden : public testing::TestWithParam<GoldenCase> {};

TEST_P(PreviewGolden, PagesMatchTheGoldenImages) {
  const GoldenCase& golden = GetParam();
  std::string error;
  const std::unique_ptr<FontSet> fonts = FontSet::Load("", error);
  ASSERT_TRUE(fonts) << error;
  const std::vector<uint8_t> stream = ReadFile(kGoldenDir / (std::string(golden.name) + ".prn"));
  ASSERT_FALSE(stream.empty());
  const bool update = std::getenv("VELLUMIX_UPDATE_GOLDEN") != nullptr;

  int pages = 0;
  const ParseResult result = ParsePrintStream(stream, {}, [&](const Page& page) {
    ++pages;
    SCOPED_TRACE("page " + std::to_string(page.number));
    EXPECT_EQ(page.landscape, golden.landscape);
    const std::string file = std::string(golden.name) + "-" + std::to_string(page.number) + ".png";
    Surface actual(RenderPageImage(page, *fonts, kGoldenDpi));
    ASSERT_EQ(cairo_surface_status(actual.s), CAIRO_STATUS_SUCCESS);
    EXPECT_GT(InkShare(actual.s), 0.005);
    if (update) {
      ASSERT_EQ(cairo_surface_write_to_png(actual.s, (kGoldenDir / file).c_str()),
                CAIRO_STATUS_SUCCESS);
      return;
    }
    Surface expected(cairo_image_surface_create_from_png((kGoldenDir / file).c_str()));
    ASSERT_EQ(cairo_surface_status(expected.s), CAIRO_STATUS_SUCCESS) << "no golden " << file;
    const long differing = DifferingPixels(actual.s, expected.s);
    const double allowed = kDifferingShare * cairo_image_surface_get_width(expected.s) *
                           cairo_image_surface_get_height(expected.s);
    if (differing < 0 || differing > allowed) {
      const std::filesystem::path saved =
          std::filesystem::path(testing::TempDir()) / ("actual-" + file);
      cairo_surface_write_to_png(actual.s, saved.c_str());
      ADD_FAILURE() << file << ": " << differing << " pixels differ (at most " << allowed
                    << "); this rendering is in " << saved;
    }
  });
  EXPECT_EQ(pages, golden.pages);
  EXPECT_TRUE(result.warnings.empty()) << result.warnings.front().text;
}

INSTANTIATE_TEST_SUITE_P(Streams, PreviewGolden,
                         testing::Values(GoldenCase{"default-page", 1, false},
                                         GoldenCase{"landscape-line-printer", 1, true},
                                         GoldenCase{"c4-sheet", 1, true},
                                         GoldenCase{"dot-matrix-two-columns", 1, false}),
                         [](const testing::TestParamInfo<GoldenCase>& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
}  // namespace preview

namespace preview {
namespace {

// The tolerance is tight enough to see one short line of text go missing (22 characters).
TEST(PreviewGoldenTolerance, OneMissingLineIsSeen) {
  std::string error;
  const std::unique_ptr<FontSet> fonts = FontSet::Load("", error);
  ASSERT_TRUE(fonts) << error;
  std::vector<uint8_t> stream = ReadFile(kGoldenDir / "default-page.prn");
  const std::string line = "Vendor account credit.";
  auto at = std::search(stream.begin(), stream.end(), line.begin(), line.end());
  ASSERT_NE(at, stream.end());
  std::fill(at, at + static_cast<ptrdiff_t>(line.size()), ' ');
  Surface expected(
      cairo_image_surface_create_from_png((kGoldenDir / "default-page-1.png").c_str()));
  ASSERT_EQ(cairo_surface_status(expected.s), CAIRO_STATUS_SUCCESS);
  int pages = 0;
  ParsePrintStream(stream, {}, [&](const Page& page) {
    ++pages;
    Surface actual(RenderPageImage(page, *fonts, kGoldenDpi));
    const double allowed = kDifferingShare * cairo_image_surface_get_width(expected.s) *
                           cairo_image_surface_get_height(expected.s);
    EXPECT_GT(DifferingPixels(actual.s, expected.s), allowed);
  });
  EXPECT_EQ(pages, 1);
}

}  // namespace
}  // namespace preview

namespace preview {
namespace {

// The PNG file holds exactly the pixels of the rendering, grey for grey: a page of text and one
// of box drawing, at a width whose rows need padding in cairo's surfaces.
TEST(PreviewPngFile, HoldsTheRenderedPixels) {
  std::string error;
  const std::unique_ptr<FontSet> fonts = FontSet::Load("", error);
  ASSERT_TRUE(fonts) << error;
  for (const char* name : {"default-page", "c4-sheet"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> stream = ReadFile(kGoldenDir / (std::string(name) + ".prn"));
    ParsePrintStream(stream, {}, [&](const Page& page) {
      const std::string path = testing::TempDir() + "png-file-" + std::to_string(getpid()) + ".png";
      ASSERT_TRUE(WritePagePng(page, *fonts, 61, path, error)) << error;
      Surface written(cairo_image_surface_create_from_png(path.c_str()));
      std::filesystem::remove(path);
      Surface rendered(RenderPageImage(page, *fonts, 61));
      ASSERT_EQ(cairo_surface_status(written.s), CAIRO_STATUS_SUCCESS);
      EXPECT_GT(InkShare(rendered.s), 0.005);
      const int w = cairo_image_surface_get_width(rendered.s);
      const int h = cairo_image_surface_get_height(rendered.s);
      ASSERT_EQ(cairo_image_surface_get_width(written.s), w);
      ASSERT_EQ(cairo_image_surface_get_height(written.s), h);
      long differing = 0;
      for (int y = 0; y < h; ++y) {
        const auto* a = reinterpret_cast<const uint32_t*>(
            cairo_image_surface_get_data(rendered.s) +
            static_cast<ptrdiff_t>(y) * cairo_image_surface_get_stride(rendered.s));
        const auto* b = reinterpret_cast<const uint32_t*>(
            cairo_image_surface_get_data(written.s) +
            static_cast<ptrdiff_t>(y) * cairo_image_surface_get_stride(written.s));
        for (int x = 0; x < w; ++x) differing += (a[x] & 0xFFFFFF) != (b[x] & 0xFFFFFF) ? 1 : 0;
      }
      EXPECT_EQ(differing, 0);
    });
  }
}

}  // namespace
}  // namespace preview
