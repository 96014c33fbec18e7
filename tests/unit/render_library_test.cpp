// The drawing library's loader: what cannot be loaded is said in the
// loader's words, and the built library's results cross its C table whole.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "render/RenderLibrary.h"

namespace {

namespace fs = std::filesystem;

// OpenSink reports failure twice over: a null sink and a message left in the string passed by
// reference. Both are checked, since a null alone would not tell the user which library or symbol
// was at fault.
TEST(RenderLibrary, ALibraryThatCannotServeIsSaid) {
  struct Row {
    const char* file;
    const char* said;
  };
  // The two rows fail at different steps. A file that does not exist must be named by its path,
  // while a file that loads must be named by the entry symbol it lacks.
  const Row rows[] = {
      {"/no-such-dir/libvellumix-render.so", "/no-such-dir/libvellumix-render.so"},
      {"libm.so.6", "vellumix_render_entry"},  // loads, but is no drawing library
  };
  for (const Row& row : rows) {
    std::string error;
    EXPECT_EQ(nullptr, render::OpenSink(row.file, render::SinkOptions{}, error)) << row.file;
    EXPECT_NE(error.find(row.said), std::string::npos) << row.file << ": " << error;
  }
}

#ifdef VELLUMIX_RENDER_LIBRARY_FILE
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "vellumix-render.XXXXXX").string();
    // mkdtemp replaces the X's inside the buffer it is given, so the pattern must be writable and
    // is copied only after success. On failure path_ stays empty, which the test asserts against
    // and the destructor skips.
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    if (!path_.empty()) fs::remove_all(path_);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(RenderLibrary, PagesWarningsAndFailuresCrossTheTable) {
  // Declared before the sink, so it is destroyed after it and the directory outlives whatever the
  // sink still holds.
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  render::SinkOptions options;
  options.output = (dir.path() / "pages.pdf").string();
  options.kind = render::Kind::kDotMatrix;
  std::string error;
  std::unique_ptr<render::Sink> sink =
      render::OpenSink(VELLUMIX_RENDER_LIBRARY_FILE, options, error);
  ASSERT_NE(nullptr, sink) << error;
  // 13 bytes: two pages of 6 bytes, each closed by a form feed, then a lone ESC at offset 12 with
  // no command behind it. That ESC must give one warning and no third page.
  const std::string stream = "one\r\n\ftwo\r\n\f\x1b";
  ASSERT_TRUE(sink->Write(stream.data(), stream.size()));
  const render::Result result = sink->Finish();
  EXPECT_TRUE(result.Ok()) << result.error;
  EXPECT_EQ(2, result.pages);
  EXPECT_EQ(2, result.drawn);
  EXPECT_TRUE(result.streamEnded);
  EXPECT_EQ(render::Kind::kDotMatrix, result.kind);
  ASSERT_EQ(1u, result.warnings.size());
  EXPECT_EQ(stream.size() - 1, result.warnings[0].offset);
  EXPECT_NE(result.warnings[0].text.find("cut off"), std::string::npos) << result.warnings[0].text;
  std::ifstream pdf(options.output);
  EXPECT_EQ("%PDF", std::string(std::istreambuf_iterator<char>(pdf), {}).substr(0, 4));

  // The bad directory does not stop OpenSink; the failure has to surface in Finish, so the result
  // of Write is left unchecked here.
  options.output = (dir.path() / "no-such-dir" / "pages.pdf").string();
  sink = render::OpenSink(VELLUMIX_RENDER_LIBRARY_FILE, options, error);
  ASSERT_NE(nullptr, sink) << error;
  sink->Write(stream.data(), stream.size());
  const render::Result failed = sink->Finish();
  EXPECT_FALSE(failed.Ok());
  EXPECT_NE(failed.error.find("no-such-dir"), std::string::npos) << failed.error;
  EXPECT_EQ(failed.error, sink->Finish().error);  // said again, the same
}
#endif

}  // namespace
