// The vellumix-preview command: its arguments, output files and failures.
#include <cairo.h>
#include <fcntl.h>
#include <ft2build.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include FT_FREETYPE_H

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "PdfPages.h"
#include "preview/FontSet.h"
#include "preview/PageOutput.h"
#include "preview/PreviewCommand.h"

namespace preview {
namespace {

namespace fs = std::filesystem;

// Each row gives a pattern, the page's own number and the number of pages, and expects either the
// finished file name or a refusal.
TEST(PreviewCommand, PageFileNames) {
  struct Row {
    const char* pattern;
    int page;
    // This changes the result only for patterns without a number: out.png stays as it is for 1
    // page, but page 2 of 3 becomes out-2.png. The number goes before the extension, and a dot in
    // a folder name is not taken for one, so pages.d/out becomes pages.d/out-1.
    int pages;
    // Empty when the pattern must be refused: a conversion other than %d, a second number, or a
    // lone percent sign at the end.
    std::optional<std::string> name;
  };
  const Row rows[] = {
      {"out-%d.png", 3, 5, "out-3.png"},
      {"out-%03d.png", 7, 9, "out-007.png"},
      {"%d.png", 12, 12, "12.png"},
      {"100%%-%d.png", 1, 1, "100%-1.png"},
      {"out.png", 1, 1, "out.png"},
      {"out.png", 2, 3, "out-2.png"},  // several pages without a number: numbered all the same
      {"pages.d/out", 1, 2, "pages.d/out-1"},
      {"out-%s.png", 1, 1, std::nullopt},
      {"out-%d-%d.png", 1, 1, std::nullopt},
      {"out-%", 1, 1, std::nullopt},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(PageFileName(row.pattern, row.page, row.pages), row.name) << row.pattern;
  }
}

// Gives each test a folder of its own and runs the command inside the test process, with its
// output and messages caught in strings.
class PreviewRun : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time apart, and the test name keeps
    // the tests of one process apart.
    dir_ = fs::path(testing::TempDir()) /
           ("preview-" + std::to_string(getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that died before TearDown may have left files under the same process id, and they
    // would upset the checks that a file does not exist.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The stream is a temporary, so it is flushed and closed before the path is returned and the
  // file can be read at once.
  std::string Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return (dir_ / name).string();
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  int Run(const std::vector<std::string>& args) {
    // Both streams are emptied first, so a test that runs the command several times checks the
    // messages of the last run only.
    out_.str("");
    err_.str("");
    return RunPreview(args, out_, err_);
  }

  fs::path dir_;
  std::ostringstream out_;
  std::ostringstream err_;
};

// Two portrait pages, then a landscape one: each keeps its own size.
const std::string kThreePages =
    "\x1B"
    "E\x1B&l0o6d66P\x1B(10U\x1B(s10Hfirst\r\f"
    "second\r\f"
    "\x1B&l1O\x1B(s16.6Hthird\r\f\x1B"
    "E";

// Gives -1 by -1 when the file is missing or is no PNG. Cairo returns a surface object even then,
// so it is destroyed on both paths.
std::pair<int, int> PngSize(const std::string& path) {
  cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
  std::pair<int, int> size{-1, -1};
  if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
    size = {cairo_image_surface_get_width(image), cairo_image_surface_get_height(image)};
  }
  cairo_surface_destroy(image);
  return size;
}

TEST_F(PreviewRun, PdfHoldsEveryPage) {
  const std::string in = Write("three.prn", kThreePages);
  EXPECT_EQ(Run({in, "-o", Path("out.pdf")}), kExitOk) << err_.str();
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(PdfPageCount(Path("out.pdf")), 3);

  // Options may stand before the input file, and a long option may carry its value after an equals
  // sign. Pages 2 to 3 include both ends, hence 2 pages.
  EXPECT_EQ(Run({"--pages", "2-3", in, "--output=" + Path("two.pdf")}), kExitOk) << err_.str();
  EXPECT_EQ(PdfPageCount(Path("two.pdf")), 2);
}

TEST_F(PreviewRun, PngPagesAtTheirPaperSize) {
  const std::string in = Write("three.prn", kThreePages);
  ASSERT_EQ(Run({in, "-o" + Path("p-%d.png"), "--dpi", "40"}), kExitOk) << err_.str();
  // At 40 dots per inch, 8.5 * 40 = 340 and 11 * 40 = 440.
  EXPECT_EQ(PngSize(Path("p-1.png")), std::make_pair(340, 440));  // letter, 8.5 by 11 inches
  EXPECT_EQ(PngSize(Path("p-2.png")), std::make_pair(340, 440));
  EXPECT_EQ(PngSize(Path("p-3.png")), std::make_pair(440, 340));  // landscape
  EXPECT_FALSE(fs::exists(Path("p-4.png")));

  ASSERT_EQ(Run({in, "-o", Path("a4.png"), "--dpi", "25.4", "--paper", "a4"}), kExitUsage);
  ASSERT_EQ(Run({in, "-o", Path("a4.png"), "--dpi", "254", "--paper", "a4", "--pages", "3"}),
            kExitOk)
      << err_.str();
  // 254 dots per inch are 10 per millimetre, so A4 of 210 by 297 mm gives 2100 by 2970, turned
  // here because page 3 is landscape.
  EXPECT_EQ(PngSize(Path("a4.png")), std::make_pair(2970, 2100));  // one page: no number
}

TEST_F(PreviewRun, StandardInput) {
  std::istringstream in("from a pipe\r\f");
  // Standard input is lent the string's buffer for one run. It must get its own back before the
  // string stream goes out of scope, or later reads would use a destroyed buffer.
  std::streambuf* saved = std::cin.rdbuf(in.rdbuf());
  const int code = Run({"-", "-o", Path("pipe.pdf")});
  std::cin.rdbuf(saved);
  EXPECT_EQ(code, kExitOk) << err_.str();
  EXPECT_EQ(PdfPageCount(Path("pipe.pdf")), 1);
}

// A damaged stream still gives its pages, with each problem named and placed.
TEST_F(PreviewRun, BrokenEscapesAreReportedNotFatal) {
  // Reported positions count from 0: ESC E takes bytes 0 and 1, so the unknown sequence starts at
  // byte 2. Its five bytes, the four of the text, CR and LF fill 2 to 12, which puts the cut-off
  // sequence at byte 13. The literal is split after \x1B because E is a hex digit and would be
  // read as part of the escape.
  const std::string in = Write("broken.prn",
                               "\x1B"
                               "E\x1B&z5Qtext\r\n\x1B&l");
  EXPECT_EQ(Run({in, "-o", Path("b.pdf")}), kExitOk);
  EXPECT_EQ(PdfPageCount(Path("b.pdf")), 1);
  EXPECT_NE(err_.str().find("broken.prn: byte 2: unknown escape sequence ESC&z5Q skipped\n"),
            std::string::npos)
      << err_.str();
  EXPECT_NE(err_.str().find("byte 13: escape sequence ESC&l cut off by the end of the data\n"),
            std::string::npos)
      << err_.str();

  // Quiet drops the reports on the same damaged stream; the exit code and the pages stay the same.
  EXPECT_EQ(Run({"-q", in, "-o", Path("q.pdf")}), kExitOk);
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(Run({in, "-qo" + Path("q2.pdf")}), kExitOk);  // letters together, the value joined
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(PdfPageCount(Path("q2.pdf")), 1);

  Write("duplex.prn",
        "\x1B"
        "E\x1B&l1Sa\r\f");
  EXPECT_EQ(Run({Path("duplex.prn"), "-o", Path("d.pdf")}), kExitOk);
  EXPECT_NE(err_.str().find("both sides"), std::string::npos) << err_.str();
}

TEST_F(PreviewRun, Failures) {
  const std::string in = Write("one.prn", "one page\r\f");
  // Only resets and page settings, with no text and no form feed, so the stream yields no page.
  Write("empty.prn",
        "\x1B"
        "E\x1B&l0o6d66P\x1B"
        "E");
  struct Row {
    std::vector<std::string> args;
    int code;
    // A part of the expected message, searched for anywhere in the error output.
    const char* message;
  };
  const Row rows[] = {
      {{}, kExitUsage, "no input file"},
      {{in}, kExitUsage, "no output file"},
      {{in, "-o"}, kExitUsage, "option -o needs a value"},
      {{in, "-o", Path("x.pdf"), "--colour"}, kExitUsage, "unknown option --colour"},
      {{in, "-o", Path("x.pdf"), "--paper"}, kExitUsage, "option --paper needs a value"},
      {{in, "-o", Path("x.pdf"), "--quiet=yes"}, kExitUsage, "option --quiet takes no value"},
      {{in, "-o", Path("x.pdf"), "--p", "1"}, kExitUsage, "unknown option --p"},  // paper or pages
      {{in, in, "-o", Path("x.pdf")}, kExitUsage, "more than one input file"},
      {{in, "-o", Path("x.txt")}, kExitUsage, "name a .pdf or a .png file"},
      {{in, "-o", Path("x-%s.png")}, kExitUsage, "invalid page pattern"},
      {{in, "-o", Path("x.pdf"), "--paper", "legal"}, kExitUsage, "unknown paper 'legal'"},
      {{in, "-o", Path("x.pdf"), "--kind", "ink"}, kExitUsage, "unknown stream kind 'ink'"},
      {{in, "-o", Path("x.png"), "--dpi", "5"}, kExitUsage, "invalid resolution '5'"},
      {{in, "-o", Path("x.pdf"), "--pages", "3-2"}, kExitUsage, "invalid page range '3-2'"},
      {{Path("missing.prn"), "-o", Path("x.pdf")}, kExitFailure, "cannot open"},
      {{Path("empty.prn"), "-o", Path("x.pdf")}, kExitFailure, "prints no page; nothing written"},
      {{in, "-o", Path("x.pdf"), "--pages", "2-"}, kExitFailure, "has 1 page, none of them"},
      {{in, "-o", Path("no/such/dir/x.pdf")}, kExitFailure, "cannot write"},
      {{in, "-o", Path("no/such/dir/x.png")}, kExitFailure, "cannot write"},
      {{in, "-o", Path("x.pdf"), "--font-dir", Path("")}, kExitFailure, "cannot read the font"},
  };
  for (const Row& row : rows) {
    std::string args;
    for (const std::string& a : row.args) args += " " + a;
    SCOPED_TRACE(args);
    EXPECT_EQ(Run(row.args), row.code);
    EXPECT_NE(err_.str().find(row.message), std::string::npos) << err_.str();
    // All rows share one folder and none may write, so a file left by one row would fail the rows
    // after it too.
    EXPECT_FALSE(fs::exists(Path("x.pdf")));
    EXPECT_FALSE(fs::exists(Path("x.png")));
  }
  // Never over its own input, by any name: the stream stays as it was.
  const std::string same = Write("same.pdf", "one page\r\f");
  // The link has another name and another extension than the input, so comparing paths as text
  // would not show that both are the same file.
  fs::create_symlink(same, Path("link.png"));
  for (const std::string& output : {same, Path("link.png")}) {
    EXPECT_EQ(Run({same, "-o", output}), kExitFailure);
    EXPECT_EQ(err_.str(), "vellumix-preview: cannot write " + output + " over its own input\n");
    std::ifstream kept(same, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "one page\r\f");
  }
  // Help needs neither input nor output, and goes to the normal output instead of the error
  // output.
  EXPECT_EQ(Run({"--help"}), kExitOk);
  EXPECT_NE(out_.str().find("Usage: vellumix-preview FILE -o OUTPUT"), std::string::npos);
}

// fontconfig names the files of the two faces, and they are DejaVu Sans Mono, book and bold.
TEST(PreviewFonts, FontconfigFindsBothFaces) {
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  for (bool bold : {false, true}) {
    std::string error;
    const std::optional<FontFile> file = FindFontFile(bold, error);
    ASSERT_TRUE(file) << error;
    FT_Face face = nullptr;
    // The index picks the face within the file, since one font file can hold several.
    ASSERT_EQ(FT_New_Face(library, file->path.c_str(), file->index, &face), 0) << file->path;
    EXPECT_STREQ(face->family_name, "DejaVu Sans Mono");
    EXPECT_STREQ(face->style_name, bold ? "Bold" : "Book");
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
}

// With fontconfig set up to know other fonts only, the built program names the face it lacks
// in one line and writes nothing: no other font stands in.
TEST_F(PreviewRun, NoFontWithoutDejaVuSansMono) {
  std::string error;
  const std::optional<FontFile> regular = FindFontFile(false, error);
  ASSERT_TRUE(regular) << error;
  const fs::path system = fs::path(regular->path).parent_path();
  // The rows below copy fonts out of this folder, and fs::copy throws when its source is missing.
  ASSERT_TRUE(fs::exists(system / "DejaVuSans.ttf"));
  const std::string in = Write("one.prn", "one page\r\f");
  struct Row {
    std::vector<std::string> fonts;  // of the font folder fontconfig is given
    const char* message;
  };
  // The last row supplies the regular face alone. The stream has no bold text, yet the run must
  // fail, so both faces are required whatever the page uses.
  const Row rows[] = {
      {{}, "font DejaVu Sans Mono not found"},
      {{"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"}, "font DejaVu Sans Mono not found"},
      {{fs::path(regular->path).filename().string()}, "font DejaVu Sans Mono Bold not found"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    // Emptied for each row, or the fonts copied for the row before would still be found.
    fs::remove_all(dir_ / "fonts");
    fs::create_directories(dir_ / "fonts");
    for (const std::string& font : row.fonts) fs::copy(system / font, dir_ / "fonts" / font);
    // Names just the test's own font folder, so the installed fonts stay out of sight, and keeps
    // the cache inside the test folder, where TearDown removes it.
    const std::string config =
        Write("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig>\n<dir>" +
                                (dir_ / "fonts").string() + "</dir>\n<cachedir>" +
                                (dir_ / "cache").string() + "</cachedir>\n</fontconfig>\n");
    // The variable is set in the child only, so the tests that follow in this process keep the
    // installed fonts, and the program started there reads the new configuration from the
    // beginning.
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("FONTCONFIG_FILE", config.c_str(), 1);
      const int errFd = open(Path("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(errFd, 2);
      execl(VELLUMIX_PREVIEW_EXE, VELLUMIX_PREVIEW_EXE, in.c_str(), "-o", Path("x.pdf").c_str(),
            static_cast<char*>(nullptr));
      // Reached only if the program could not be started. _exit leaves without running the exit
      // handlers or flushing the buffers copied from the test process.
      _exit(127);
    }
    int status = 0;
    // Once the child has ended, its error file is complete and can be read.
    waitpid(pid, &status, 0);
    std::ifstream errFile(Path("err"));
    const std::string err{std::istreambuf_iterator<char>(errFile),
                          std::istreambuf_iterator<char>()};
    // The exit status has a meaning only after a normal exit, so that is tested first; a crash
    // fails the check as well.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kExitFailure) << status;
    // Compared as a whole, so an extra line, such as a warning from fontconfig, fails too.
    EXPECT_EQ(err,
              std::string("vellumix-preview: ") + row.message + " (install fonts-dejavu-core)\n");
    EXPECT_FALSE(fs::exists(Path("x.pdf")));
  }
}

}  // namespace
}  // namespace preview
