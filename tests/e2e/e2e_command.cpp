// The vellumix command run as a user would: files by their Linux paths and
// standard input in one run, a file that cannot be read among good ones,
// standard output holding only printed bytes, the PDF and PNG pages, the
// presets and layouts against Vellumix.exe's, bad values, the defaults file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <regex>

#include "tests/e2e/e2e_rows.h"

using namespace e2e;

namespace {

// No print system, and no defaults file of the machine's user.
std::vector<std::string> CommandEnv(const E2eDir& dir) {
  std::vector<std::string> env = QuietEnv(dir);
  env.push_back("XDG_CONFIG_HOME");
  env.push_back("LC_ALL=C");  // the header's date in ISO 8601
  return env;
}

RunResult Command(const E2eDir& dir, const std::vector<std::string>& args,
                  const std::string& stdinBytes = "", std::vector<std::string> env = {}) {
  std::vector<std::string> all = CommandEnv(dir);
  all.insert(all.end(), env.begin(), env.end());
  return dir.RunCommand(args, stdinBytes, all);
}

// The input files' stamp as vellumix's header shows it in the C locale.
const std::string kIsoStamp = "1991-03-07 09:05";
// vellumix's portrait page: 12 characters an inch, 85 columns.
const std::string kCommandSetup = kNpSetup + "\x1b(s12H";
HeaderStyle CommandHeader() {
  HeaderStyle h;
  h.lineWidth = 85;
  return h;
}

std::string OnePage(const std::string& name, const std::vector<std::string>& lines) {
  return PageHead(name, 1, CommandHeader(), kIsoStamp) + AsPrinted(5, lines) + kEject;
}

// A time as the header shows it in the C locale.
std::string StampText(std::time_t t) {
  std::tm tm{};
  ::localtime_r(&t, &tm);
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm);
  return text;
}

// Standard input's page: a header of the run's date and time alone.
std::string StandardInputPage(const std::string& stamp, const std::vector<std::string>& lines) {
  HeaderStyle h = CommandHeader();
  h.text = stamp;
  return PageHead("", 1, h) + AsPrinted(5, lines) + kEject;
}

// The printed bytes hold standard input's page stamped with one of the
// times between the start and the end of the run.
void ExpectPrintedWithRunTime(const std::string& actual, std::time_t from, std::time_t to,
                              const std::function<std::string(const std::string&)>& expected) {
  for (std::time_t t = from; t <= to; ++t) {
    if (actual == expected(StampText(t))) return;
  }
  EXPECT_BYTES(expected(StampText(to)), actual);
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += "vellumix: " + l + "\n";
  return s;
}

TEST(CommandE2e, StandardInputAndFilesAreOneRun) {
  E2eDir dir;
  WriteFiles(dir, {{"a.txt", "a1\r\na2\r\n"}, {"sub/b.txt", "b1\n"}});
  const std::time_t from = std::time(nullptr);
  RunResult r = Command(dir, {"-o", "out.prn", "a.txt", "-", "sub/b.txt"}, "s1\ns2\n");
  const std::time_t to = std::time(nullptr);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, Lines({"a.txt: 1 page, 2 lines", "standard input: 1 page, 2 lines",
                          "sub/b.txt: 1 page, 1 line", "total: 3 files, 3 pages, 5 lines"}));
  // One setup sequence, a page for each file, one end sequence.
  ExpectPrintedWithRunTime(dir.Read("out.prn"), from, to, [](const std::string& stamp) {
    return kCommandSetup + OnePage("a.txt", {"a1", "a2"}) + StandardInputPage(stamp, {"s1", "s2"}) +
           OnePage("sub/b.txt", {"b1"}) + kReset;
  });
}

TEST(CommandE2e, NoFileIsStandardInput) {
  E2eDir dir;
  const std::time_t from = std::time(nullptr);
  RunResult r = Command(dir, {"-q", "-o", "out.prn"}, "only\r\n");
  const std::time_t to = std::time(nullptr);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");  // -q: nothing but errors
  ExpectPrintedWithRunTime(dir.Read("out.prn"), from, to, [](const std::string& stamp) {
    return kCommandSetup + StandardInputPage(stamp, {"only"}) + kReset;
  });
}

TEST(CommandE2e, AFileThatCannotBeReadIsSaidAndTheOthersPrint) {
  E2eDir dir;
  WriteFiles(dir, {{"a.txt", "a1\r\n"}, {"b.txt", "b1\r\n"}, {"sub/x.txt", "x\r\n"}});
  // /proc/self/mem opens, and its first read fails: no page is begun for it.
  const std::time_t from = std::time(nullptr);
  RunResult r =
      Command(dir, {"-o", "out.prn", "a.txt", "missing.txt", "sub", "/proc/self/mem", "b.txt"});
  const std::time_t to = std::time(nullptr);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, Lines({"a.txt: 1 page, 1 line", "missing.txt: No such file or directory",
                          "sub: Is a directory", "/proc/self/mem: read error",
                          "/proc/self/mem: 0 pages, 0 lines", "b.txt: 1 page, 1 line",
                          "total: 3 files, 2 pages, 2 lines"}));
  ExpectPrintedWithRunTime(dir.Read("out.prn"), from, to, [](const std::string&) {
    return kCommandSetup + OnePage("a.txt", {"a1"}) + OnePage("b.txt", {"b1"}) + kReset;
  });

  // Nothing readable: nothing is sent, not even the setup sequence.
  RunResult none = Command(dir, {"-o", "none.prn", "missing.txt"});
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_EQ(none.err, Lines({"missing.txt: No such file or directory"}));
  EXPECT_FALSE(dir.Exists("none.prn"));

  // The output file is one of the files, by any name: it is not emptied.
  ASSERT_EQ(::symlink("a.txt", (dir.path() + "/link.prn").c_str()), 0);
  RunResult same = Command(dir, {"-o", "link.prn", "b.txt", "a.txt"});
  EXPECT_EQ(same.exitCode, 1);
  EXPECT_EQ(same.err, Lines({"link.prn: the output is a.txt, a file to print; nothing printed"}));
  EXPECT_EQ(dir.Read("a.txt"), "a1\r\n");

  // Standard output appended to one of the files: that one is passed over,
  // since reading what the run writes would never end.
  dir.Write("log.txt", "l1\r\n");
  RunResult own =
      dir.RunShell("\"$VELLUMIX\" -o - log.txt b.txt log.txt >>log.txt", CommandEnv(dir));
  EXPECT_EQ(own.exitCode, 1);
  EXPECT_EQ(own.err, Lines({"log.txt: is where the pages go; not printed", "b.txt: 1 page, 1 line",
                            "log.txt: is where the pages go; not printed"}));
  EXPECT_BYTES("l1\r\n" + kCommandSetup + OnePage("b.txt", {"b1"}) + kReset, dir.Read("log.txt"));
}

// Standard output carries the printed bytes and nothing else: no console
// text of the engine, no message.
TEST(CommandE2e, StandardOutputHoldsOnlyThePrintedBytes) {
  E2eDir dir;
  WriteFiles(dir, {{"a.txt", AsFile(Numbered("Line ", 1, 130))}, {"b.txt", "b1\r\n"}});
  for (const std::vector<std::string>& layout : {std::vector<std::string>{}, {"-4"}, {"-r"}}) {
    std::vector<std::string> toFile = layout;
    toFile.insert(toFile.end(), {"-o", "out.prn", "a.txt", "b.txt"});
    std::vector<std::string> toStdout = layout;
    toStdout.insert(toStdout.end(), {"-o", "-", "a.txt", "b.txt"});
    RunResult file = Command(dir, toFile);
    RunResult out = Command(dir, toStdout);
    ASSERT_EQ(file.exitCode, 0) << file.err;
    ASSERT_EQ(out.exitCode, 0) << out.err;
    EXPECT_EQ(file.out, "");
    EXPECT_EQ(out.err, file.err);
    EXPECT_BYTES(dir.Read("out.prn"), out.out);
  }
  RunResult quiet = Command(dir, {"-q", "-o", "-", "a.txt"});
  EXPECT_EQ(quiet.exitCode, 0);
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(quiet.out.substr(0, kCommandSetup.size()), kCommandSetup);
}

TEST(CommandE2e, CountPrintsNothingAndSaysTheCounts) {
  E2eDir dir;
  WriteFiles(dir, {{"a.txt", AsFile(Numbered("Line ", 1, 130))}});
  // The counts are the result: on standard output, also with -q.
  for (const std::string quiet : {"", "-q"}) {
    std::vector<std::string> args = {"--count", "a.txt", "-"};
    if (!quiet.empty()) args.push_back(quiet);
    RunResult r = Command(dir, args, "x\ny\n");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "a.txt: 3 pages, 130 lines\nstandard input: 1 page, 2 lines\n"
              "total: 2 files, 4 pages, 132 lines\n");
  }
}

// The number of pages in a PDF file, as its page tree counts them.
int PdfPages(const std::string& pdf) {
  const std::size_t pages = pdf.find("/Type /Pages");
  if (pages == std::string::npos) return -1;
  const std::size_t count = pdf.find("/Count ", pages);
  return count == std::string::npos ? -1 : std::atoi(pdf.c_str() + count + 7);
}

TEST(CommandE2e, PdfAndPngPagesAreDrawnInProcess) {
  E2eDir dir;
  WriteFiles(dir, {{"a.txt", AsFile(Numbered("Line ", 1, 130))}, {"b.txt", "b1\r\n"}});
  struct Row {
    std::vector<std::string> layout;
    int pages;  // sheets: 130 lines are 3 pages, b.txt one more
  };
  // Landscape pages hold 43 lines of text: 130 lines are 4 pages.
  for (const Row& row : {Row{{}, 4}, Row{{"-4"}, 2}, Row{{"--preset=landscape"}, 5}}) {
    std::vector<std::string> args = row.layout;
    args.insert(args.end(), {"--pdf", "pages.pdf", "a.txt", "b.txt"});
    RunResult r = Command(dir, args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const std::string pdf = dir.Read("pages.pdf");
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
    EXPECT_EQ(PdfPages(pdf), row.pages) << args[0];
  }
  RunResult png = Command(dir, {"--png", "page-%d.png", "a.txt"});
  EXPECT_EQ(png.exitCode, 0) << png.err;
  for (int page = 1; page <= 3; ++page) {
    EXPECT_EQ(dir.Read("page-" + std::to_string(page) + ".png").substr(1, 3), "PNG");
  }
  EXPECT_FALSE(dir.Exists("page-4.png"));
  // Nothing but the pages is left behind.
  std::size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 6u);  // a.txt, b.txt, pages.pdf and three images

  // A file that cannot be made is said before any page, with the system's reason.
  RunResult bad = Command(dir, {"--pdf", "no-such-dir/pages.pdf", "a.txt"});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_EQ(bad.err, "vellumix: no-such-dir/pages.pdf: No such file or directory\n");
}

#ifdef VELLUMIX_RENDER_LIBRARY_FILE
// The drawing library is found beside the program (in lib/.../vellumix/ of
// its folder in the build), and only the runs that draw need it: without it, or
// with a broken one, --pdf and --png fail clearly and printing goes on.
TEST(CommandE2e, DrawingNeedsTheLibraryAndPrintingDoesNot) {
  E2eDir dir;
  WriteFiles(dir, {{"a.txt", "a1\r\n"}});
  namespace fs = std::filesystem;
  const fs::path bin = fs::path(dir.path()) / "bin";
  fs::create_directories(bin / VELLUMIX_RENDER_DIR);
  fs::copy_file(VELLUMIX_COMMAND, bin / "vellumix");
  const fs::path library = bin / VELLUMIX_RENDER_DIR / "libvellumix-render.so";
  struct Row {
    const char* what;
    const char* library;  // its text; null: no library, empty: the real one
    const char* error;    // null: the pages are drawn
  };
  const Row rows[] = {
      {"missing", nullptr, "libvellumix-render.so: cannot open shared object file"},
      {"broken", "not a library\n", "libvellumix-render.so: "},
      {"present", "", nullptr},
  };
  for (const Row& row : rows) {
    fs::remove(library);
    if (row.library != nullptr && *row.library != 0)
      dir.Write("bin/" VELLUMIX_RENDER_DIR "/libvellumix-render.so", row.library);
    if (row.library != nullptr && *row.library == 0)
      fs::copy_file(VELLUMIX_RENDER_LIBRARY_FILE, library);
    struct Drawing {
      const char* option;
      const char* file;
      const char* magic;
    };
    for (const Drawing& d :
         {Drawing{"--pdf", "pages.pdf", "%PDF"}, Drawing{"--png", "page.png", "\x89PNG"}}) {
      fs::remove(fs::path(dir.path()) / d.file);
      const RunResult r = dir.RunShell(
          std::string("bin/vellumix -q ") + d.option + " " + d.file + " a.txt", CommandEnv(dir));
      if (row.error == nullptr) {
        EXPECT_EQ(r.exitCode, 0) << row.what << d.option << r.err;
        EXPECT_EQ(dir.Read(d.file).substr(0, 4), d.magic) << row.what << d.option;
        continue;
      }
      EXPECT_EQ(r.exitCode, 1) << row.what << d.option;
      EXPECT_EQ(r.err.rfind("vellumix: cannot draw pages: ", 0), 0u)
          << row.what << d.option << r.err;
      EXPECT_NE(r.err.find(row.error), std::string::npos) << row.what << d.option << r.err;
      EXPECT_FALSE(dir.Exists(d.file)) << row.what << d.option;
    }
    const RunResult print = dir.RunShell("bin/vellumix -q -o out.prn a.txt", CommandEnv(dir));
    EXPECT_EQ(print.exitCode, 0) << row.what << print.err;
    EXPECT_NE(dir.Read("out.prn").find("a1"), std::string::npos) << row.what;
  }
}
#endif

// Each preset and layout by its name (and its code, and its short option)
// prints the bytes Vellumix.exe prints with the DOS option, and so do the
// other settings; but for the header's date, which vellumix writes in the
// locale's form and keeps behind a header text.
const std::regex kStampPattern(
    " - ([0-9]{1,2}/[0-9]{1,2}/[0-9]{4} - [0-9]{2}:[0-9]{2}:[0-9]{2}|"
    "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2})");
const std::regex kRulePattern("\xC4+");

TEST(CommandE2e, EveryPresetAndLayoutPrintsAsTheDosOption) {
  E2eDir dir;
  std::string text;
  for (int i = 1; i <= 150; ++i) {
    text += (i % 7 == 0 ? " " : "1") + std::string("Line ") + std::to_string(i) + "\tof the file" +
            (i % 10 == 0 ? std::string(150, 'x') + " and some words after it" : "") + "\r\n";
  }
  // Word wrap fits each line on its own in vellumix, where the DOS program
  // carries a wrapped tail into the next line: those rows print lines that
  // fit.
  std::string fitting;
  for (int i = 1; i <= 151; ++i) fitting += "Line " + std::to_string(i) + "\tof the file\r\n";
  WriteFiles(dir, {{"f.txt", text}, {"short.txt", fitting}});
  struct Row {
    std::vector<std::string> command;
    std::vector<std::string> dos;
    bool wraps = false;
  };
  const Row rows[] = {
      {{"--preset=portrait"}, {"/NP", "/W85"}},
      {{"-R"}, {"/NP", "/W85"}},
      {{"--preset=compressed"}, {"/CP"}},
      {{"--preset=landscape"}, {"/NL"}},
      {{"-r"}, {"/NL"}},
      {{"--preset=compressed-landscape"}, {"/CL"}},
      {{"--preset=dot-matrix"}, {"/IC"}},
      {{"--preset=plain"}, {"/IN"}},
      {{"--preset=mainframe"}, {"/FB"}},
      {{"--preset=dot-matrix-mainframe"}, {"/FI"}},
      {{"--preset", "FB", "--carriage-control=pages"}, {"/FBP"}},
      {{"--preset=IC"}, {"/IC"}},
      {{"--layout=2"}, {"/C2"}},
      {{"-3"}, {"/C3"}},
      {{"--layout=4"}, {"/C4"}, true},
      {{"--layout=portrait-2"}, {"/CN"}, true},
      {{"--layout=dot-matrix-2"}, {"/I2"}, true},
      {{"--layout=I2", "-l", "40", "-w", "100"}, {"/I2", "/L40", "/W100"}, true},
      {{"-2", "--no-borders", "--no-page-numbers"}, {"/C2", "/HNN"}},
      {{"--wrap", "-l", "30", "-w", "60", "--margin=2", "-T", "4"},
       {"/EW", "/L30", "/W60", "/M2", "/T4"},
       true},
      {{"--truncate", "-h", "My title"}, {"/ET", "/HYYUMy title", "/W85"}},
      {{"-B", "--keep-controls", "--duplex"}, {"/HYYB", "/J", "/B", "/W85"}},
      {{"--test-page"}, {"/X", "/W85"}},
      {{"-4", "--test-page"}, {"/C4", "/X"}},
  };
  for (const Row& row : rows) {
    std::string shown;
    for (const std::string& a : row.command) shown += " " + a;
    SCOPED_TRACE("vellumix" + shown);
    std::vector<std::string> command = row.command;
    command.insert(command.end(), {"-o", "v.prn"});
    const bool testPage = std::find(command.begin(), command.end(), "--test-page") != command.end();
    const std::string file = row.wraps ? "short.txt" : "f.txt";
    if (!testPage) command.push_back(file);
    std::vector<std::string> dos{testPage ? row.dos.front() : file};
    dos.insert(dos.end(), row.dos.begin() + (testPage ? 1 : 0), row.dos.end());
    dos.push_back("/Od.prn");
    std::filesystem::remove(dir.path() + "/v.prn");
    std::filesystem::remove(dir.path() + "/d.prn");
    RunResult c = Command(dir, command);
    RunResult d = RunIn(dir, dos);
    ASSERT_EQ(c.exitCode, 0) << c.err;
    ASSERT_EQ(d.exitCode, 0) << d.out;
    EXPECT_EQ(d.out.find("Invalid"), std::string::npos) << d.out;
    EXPECT_GT(dir.Read("d.prn").size(), 500u);
    // Without the date, the rules around it are of different lengths; the
    // portrait page's pitch is vellumix's own.
    auto sameStamp = [](std::string bytes) {
      bytes = std::regex_replace(bytes, kStampPattern, "");
      if (const std::size_t pitch = bytes.find("\x1b(s12H"); pitch != std::string::npos) {
        bytes.erase(pitch, 6);
      }
      return std::regex_replace(bytes, kRulePattern, "\xC4");
    };
    EXPECT_BYTES(sameStamp(dir.Read("d.prn")), sameStamp(dir.Read("v.prn")));
  }
}

TEST(CommandE2e, CustomStringsAreSentInTheStoredNotation) {
  E2eDir dir;
  WriteFiles(dir, {{"f.txt", "one\r\n"}});
  RunResult r = Command(dir, {"--init", "\\027(s3B/065", "--reset=\\012", "-o", "-", "f.txt"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The user's strings drive the page: each page is ejected.
  // The digits are decimal: \012 is a form feed.
  EXPECT_BYTES("\x1b(s3BA" + PageHead("f.txt", 1, CommandHeader(), kIsoStamp) +
                   AsPrinted(5, {"one"}) + kEject + "\f",
               r.out);
}

TEST(CommandE2e, BadValuesExitWithCodeTwoNamingTheOption) {
  E2eDir dir;
  WriteFiles(dir, {{"a.txt", "a\r\n"}});
  struct Row {
    std::vector<std::string> args;
    std::string firstLine;
  };
  const Row rows[] = {
      {{"--lines=300"}, "vellumix: --lines: 300 is out of range 1..255"},
      {{"-T", "0"}, "vellumix: --tab-size: 0 is out of range 1..10"},
      {{"--width", "wide"}, "vellumix: --width: 'wide' is not a number"},
      {{"--preset=poster"}, "vellumix: --preset: unknown preset 'poster'"},
      {{"--layout=9"}, "vellumix: --layout: unknown layout '9'"},
      {{"--encoding=latin-klingon"}, "vellumix: --encoding: unknown encoding 'latin-klingon'"},
      {{"--init=\\27"}, "vellumix: --init: '\\27' is cut short"},
      {{"-4", "--lines=20"}, "vellumix: --lines: the page length of --layout 4 is fixed"},
      {{"-x"}, "vellumix: invalid option -- 'x'"},
      {{"--colour"}, "vellumix: unrecognized option '--colour'"},
      {{"-o"}, "vellumix: option requires an argument -- 'o'"},
  };
  for (const Row& row : rows) {
    std::vector<std::string> args = row.args;
    args.insert(args.end(), {"-o", "out.prn", "a.txt"});
    if (row.args.back() == "-o") args = row.args;
    RunResult r = Command(dir, args);
    EXPECT_EQ(r.exitCode, 2) << row.firstLine;
    EXPECT_EQ(r.err.substr(0, row.firstLine.size()), row.firstLine) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(dir.Exists("out.prn")) << row.firstLine;
  }
  RunResult help = Command(dir, {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out.substr(0, 35), "Usage: vellumix [OPTION]... [FILE].");
  EXPECT_EQ(help.err, "");
}

// Options from the defaults file come first; the command line overrides
// them, and a bad line is named by its file and number.
TEST(CommandE2e, TheDefaultsFileIsReadBeforeTheCommandLine) {
  E2eDir dir;
  std::string text;
  for (int i = 1; i <= 40; ++i)
    text += "word " + std::to_string(i) + " " + std::string(90, 'y') + "\r\n";
  WriteFiles(dir, {{"a.txt", text}});
  RunResult plain = Command(dir, {"--wrap", "-l", "20", "-o", "plain.prn", "a.txt"});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;

  dir.Write("cfg/vellumix/options", "# every run\n\nwrap\n--lines=20\npreset landscape\n");
  const std::string xdg = "XDG_CONFIG_HOME=" + dir.path() + "/cfg";
  RunResult fromDefaults = Command(dir, {"-R", "-o", "defaults.prn", "a.txt"}, "", {xdg});
  EXPECT_EQ(fromDefaults.exitCode, 0) << fromDefaults.err;
  // -R comes after the defaults' landscape, and a preset sets the page length.
  RunResult expected =
      Command(dir, {"--wrap", "-l", "20", "-r", "-R", "-o", "expected.prn", "a.txt"});
  ASSERT_EQ(expected.exitCode, 0);
  EXPECT_BYTES(dir.Read("expected.prn"), dir.Read("defaults.prn"));

  // Without XDG_CONFIG_HOME, the file is in ~/.config.
  dir.Write(".config/vellumix/options", "wrap\nlines 20\n");
  RunResult fromHome = Command(dir, {"-o", "home.prn", "a.txt"});
  EXPECT_EQ(fromHome.exitCode, 0) << fromHome.err;
  EXPECT_BYTES(dir.Read("plain.prn"), dir.Read("home.prn"));

  dir.Write("cfg/vellumix/options", "wrap\nlines 300\n");
  RunResult bad = Command(dir, {"-o", "bad.prn", "a.txt"}, "", {xdg});
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_EQ(bad.err, "vellumix: " + dir.path() +
                         "/cfg/vellumix/options:2: --lines: 300 is out of range 1..255\n");
  EXPECT_FALSE(dir.Exists("bad.prn"));
}

// Only a regular file of a defaults file's size is read: anything else in
// its place is named and ends the run with code 2 at once (a FIFO never
// holds it).
TEST(CommandE2e, TheDefaultsFileIsARegularFileOfAFewOptions) {
  struct Row {
    const char* what;
    void (*make)(const E2eDir& dir, const std::string& options);
    int exitCode;
    const char* error;  // after "vellumix: <options>: "; null: none
  } rows[] = {
      {"good file",
       [](const E2eDir& dir, const std::string&) {
         dir.Write("cfg/vellumix/options", "lines=20\n");
       },
       0, nullptr},
      {"FIFO",
       [](const E2eDir&, const std::string& options) {
         ASSERT_EQ(0, ::mkfifo(options.c_str(), 0600));
       },
       2, "not a regular file"},
      {"link to /dev/zero",
       [](const E2eDir&, const std::string& options) {
         std::filesystem::create_symlink("/dev/zero", options);
       },
       2, "not a regular file"},
      {"directory",
       [](const E2eDir&, const std::string& options) {
         std::filesystem::create_directory(options);
       },
       2, "not a regular file"},
      {"1 MB file",
       [](const E2eDir& dir, const std::string&) {
         dir.Write("cfg/vellumix/options", std::string(1 << 20, '#'));
       },
       2, "larger than 64 KB"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    E2eDir dir;
    WriteFiles(dir, {{"a.txt", "one\r\ntwo\r\n"}});
    const std::string options = dir.path() + "/cfg/vellumix/options";
    std::filesystem::create_directories(dir.path() + "/cfg/vellumix");
    row.make(dir, options);
    RunResult r =
        Command(dir, {"-o", "out.prn", "a.txt"}, "", {"XDG_CONFIG_HOME=" + dir.path() + "/cfg"});
    EXPECT_EQ(r.exitCode, row.exitCode) << r.err;
    if (row.error != nullptr) {
      EXPECT_EQ(r.err, "vellumix: " + options + ": " + row.error + "\n");
      EXPECT_FALSE(dir.Exists("out.prn"));
    } else {
      EXPECT_EQ(r.err.find("options"), std::string::npos) << r.err;
      EXPECT_TRUE(dir.Exists("out.prn"));
    }
  }
}

// Unreadable: the config folder is only a warning (sudo keeping HOME), the
// file itself is an error.
TEST(CommandE2e, AConfigFolderThatCannotBeEnteredIsAWarning) {
  const auto runAsAUser = [](const E2eDir& dir) {
    if (::geteuid() != 0) return Command(dir, {"-o", "out.prn", "a.txt"});
    // Permissions do not hold for root: the run is made as nobody.
    EXPECT_EQ(0, ::chmod(dir.path().c_str(), 0777));
    return dir.RunShell(
        "setpriv --reuid=nobody --regid=nogroup --clear-groups \"$VELLUMIX\" -o out.prn a.txt",
        CommandEnv(dir));
  };
  struct Row {
    const char* locked;  // under the working directory, made mode 000
    int exitCode;
    const char* error;  // after "vellumix: <options>: "
  } rows[] = {
      {".config", 0, "Permission denied; going on without defaults"},
      {".config/vellumix/options", 2, "Permission denied"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.locked);
    E2eDir dir;
    WriteFiles(dir, {{"a.txt", "one\r\ntwo\r\n"}});
    dir.Write(".config/vellumix/options", "lines=300\n");  // would be an error if read
    const std::string locked = dir.path() + "/" + row.locked;
    ASSERT_EQ(0, ::chmod(locked.c_str(), 0));
    const RunResult r = runAsAUser(dir);
    ::chmod(locked.c_str(), 0700);
    EXPECT_EQ(r.exitCode, row.exitCode) << r.err;
    const std::string options = dir.path() + "/.config/vellumix/options";
    if (row.exitCode == 0) {
      EXPECT_EQ(r.err.rfind("vellumix: warning: " + options + ": " + row.error + "\n", 0), 0u)
          << r.err;
      EXPECT_TRUE(dir.Exists("out.prn"));
    } else {
      EXPECT_EQ(r.err, "vellumix: " + options + ": " + row.error + "\n");
      EXPECT_FALSE(dir.Exists("out.prn"));
    }
  }
}

// A file that cannot be written, without a terminal to ask: one clear line
// and exit code 1 after the tries, the same for a printer device that is
// not there, at once.
TEST(CommandE2e, WithoutATerminalAPrinterQuestionIsAnsweredNo) {
  E2eDir dir;
  WriteFiles(dir, {{"a.txt", "a\r\n"}});
  RunResult full = Command(dir, {"-q", "-o", "/dev/full", "a.txt"});
  EXPECT_EQ(full.exitCode, 1);
  EXPECT_EQ(
      full.err,
      "vellumix: /dev/full: cannot be written, and there is no terminal to ask whether to try "
      "again; stopped\n");
  EXPECT_EQ(full.out, "");

  RunResult device = Command(dir, {"--device", dir.path() + "/no-lp0", "a.txt"});
  EXPECT_EQ(device.exitCode, 1);
  EXPECT_EQ(device.err, "vellumix: " + dir.path() + "/no-lp0: No such file or directory\n");

  // A device that takes the bytes: the same bytes as a file.
  dir.Write("lp0", "");
  RunResult ready = Command(dir, {"-q", "--device", "lp0", "a.txt"});
  EXPECT_EQ(ready.exitCode, 0) << ready.err;
  RunResult file = Command(dir, {"-q", "-o", "out.prn", "a.txt"});
  EXPECT_BYTES(dir.Read("out.prn"), dir.Read("lp0"));
}

}  // namespace
