// The preview in process: a stream written into the sink in chunks of odd sizes gives the
// pages the whole stream gives, a failure stops the sink with one line, and a sink left
// without Finish still completes its PDF file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "PdfPages.h"
#include "preview/Preview.h"

namespace {

namespace fs = std::filesystem;

const fs::path kGoldenDir = VELLUMIX_PREVIEW_GOLDEN_DIR;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PreviewSinkTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(testing::TempDir()) /
           ("preview-sink-" + std::to_string(getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Six pages of three laser printer modes, portrait and landscape, each after its reset.
    for (int round = 0; round < 2; ++round) {
      for (const char* name : {"default-page", "landscape-line-printer", "c4-sheet"}) {
        stream_ += ReadFile(kGoldenDir / (std::string(name) + ".prn"));
      }
    }
  }
  void TearDown() override { fs::remove_all(dir_); }

  PreviewOptions Options(OutputFormat format, const std::string& output) const {
    PreviewOptions options;
    options.format = format;
    options.output = (dir_ / output).string();
    options.dpi = 20;
    options.name = "six.prn";
    return options;
  }

  // Writes the stream in chunks whose sizes follow `sizes` round and round.
  PreviewResult Draw(const PreviewOptions& options, const std::vector<std::size_t>& sizes) {
    PreviewSink sink(options);
    std::size_t at = 0;
    for (std::size_t k = 0; at < stream_.size(); ++k) {
      const std::size_t size = std::min(sizes[k % sizes.size()], stream_.size() - at);
      if (!sink.Write(stream_.data() + at, size)) break;
      at += size;
    }
    return sink.Finish();
  }

  fs::path dir_;
  std::string stream_;
};

TEST_F(PreviewSinkTest, ChunksOfOddSizesDrawTheWholeStreamsPages) {
  const PreviewResult whole = Draw(Options(OutputFormat::kPdf, "whole.pdf"), {stream_.size()});
  ASSERT_TRUE(whole.Ok()) << whole.error;
  EXPECT_EQ(whole.pages, 6);
  EXPECT_EQ(whole.drawn, 6);
  EXPECT_TRUE(whole.streamEnded);
  EXPECT_TRUE(whole.stream.warnings.empty());
  EXPECT_EQ(PdfPageCount(dir_ / "whole.pdf"), 6);

  const std::vector<std::vector<std::size_t>> schedules = {{1}, {3}, {7, 4093}, {65537, 13}};
  for (const std::vector<std::size_t>& sizes : schedules) {
    SCOPED_TRACE("chunks of " + std::to_string(sizes[0]));
    const PreviewResult chunked = Draw(Options(OutputFormat::kPdf, "chunked.pdf"), sizes);
    ASSERT_TRUE(chunked.Ok()) << chunked.error;
    EXPECT_EQ(chunked.pages, whole.pages);
    EXPECT_EQ(PdfPageCount(dir_ / "chunked.pdf"), PdfPageCount(dir_ / "whole.pdf"));
  }

  // The pages themselves are the same, image for image.
  PreviewOptions png = Options(OutputFormat::kPng, "whole.png");
  png.firstPage = 2;
  png.lastPage = 3;
  ASSERT_TRUE(Draw(png, {stream_.size()}).Ok());
  png.output = (dir_ / "chunk.png").string();
  const PreviewResult chunked = Draw(png, {7, 1, 300});
  ASSERT_TRUE(chunked.Ok()) << chunked.error;
  EXPECT_EQ(chunked.drawn, 2);
  for (int page : {2, 3}) {
    const std::string whole = ReadFile(dir_ / ("whole-" + std::to_string(page) + ".png"));
    ASSERT_FALSE(whole.empty());
    EXPECT_TRUE(whole == ReadFile(dir_ / ("chunk-" + std::to_string(page) + ".png"))) << page;
  }
}

TEST_F(PreviewSinkTest, AFailureStopsTheSinkWithOneLine) {
  struct Row {
    PreviewOptions options;
    const char* error;
  };
  PreviewOptions noRange = Options(OutputFormat::kPdf, "x.pdf");
  noRange.firstPage = 7;
  const Row rows[] = {
      {Options(OutputFormat::kPdf, "no/such/dir/x.pdf"), "cannot write "},
      {Options(OutputFormat::kPng, "x-%s.png"), "invalid page pattern in "},
      {noRange, "six.prn has 6 pages, none of them in the range asked for"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.error);
    PreviewSink sink(row.options);
    const bool taken = sink.Write(stream_.data(), stream_.size());
    const PreviewResult result = sink.Finish();
    EXPECT_EQ(taken, result.streamEnded);  // a sink that refused bytes did not read them all
    EXPECT_FALSE(result.Ok());
    EXPECT_NE(result.error.find(row.error), std::string::npos) << result.error;
    EXPECT_EQ(result.error.find('\n'), std::string::npos);
    EXPECT_FALSE(sink.Write("more", 4));
    EXPECT_EQ(sink.Finish().error, result.error);
    EXPECT_FALSE(fs::exists(dir_ / "x.pdf"));
  }

  PreviewSink empty(Options(OutputFormat::kPdf, "x.pdf"));
  EXPECT_TRUE(
      empty.Write("\x1B"
                  "E",
                  2));
  EXPECT_EQ(empty.Finish().error, "six.prn prints no page; nothing written");
  EXPECT_FALSE(fs::exists(dir_ / "x.pdf"));
}

// A sink dropped in the middle of a stream (a run stopped on the way) still leaves a PDF file
// that holds the pages printed so far.
TEST_F(PreviewSinkTest, WithoutFinishThePdfIsCompleted) {
  {
    PreviewSink sink(Options(OutputFormat::kPdf, "dropped.pdf"));
    ASSERT_TRUE(sink.Write(stream_.data(), stream_.size() / 2));
  }
  const int pages = PdfPageCount(dir_ / "dropped.pdf");
  EXPECT_GE(pages, 3);
  EXPECT_LT(pages, 6);
}

}  // namespace
