// Every script through vellumix: a drawn page shows each character as itself, a printer stream
// has it in code page 437, and both have one layout, counted in character columns; the
// encodings a file comes in, under auto and --encoding.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/e2e_rows.h"

using namespace e2e;

namespace {

RunResult Command(const E2eDir& dir, const std::vector<std::string>& args) {
  std::vector<std::string> env = QuietEnv(dir);
  env.push_back("XDG_CONFIG_HOME");
  env.push_back("LC_ALL=C");
  // Under the sanitizer: full unwinding, so that the suppression of cairo's leak in writing a
  // CJK font (tests/lsan.supp) can name the call.
  const char* asan = std::getenv("ASAN_OPTIONS");
  env.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                ":fast_unwind_on_malloc=0");
  return dir.RunCommand(args, "", env);
}

std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

std::string WithoutTrailingBlanks(std::string line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\f')) line.pop_back();
  return line;
}

// The text lines of a one-page PDF (header and blank line left out), as pdftotext reads them,
// the margin taken off.
std::vector<std::string> PdfBody(const E2eDir& dir, const std::string& pdf) {
  const std::string text = Output("pdftotext -layout '" + dir.path() + "/" + pdf + "' - 2>&1");
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (int row = 0; at < text.size(); ++row) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = WithoutTrailingBlanks(text.substr(at, end - at));
    at = end + 1;
    if (row < 2) continue;
    const std::size_t first = line.find_first_not_of(' ');
    lines.push_back(first == std::string::npos ? "" : line.substr(first));
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// The text lines of a printer stream of one page, behind the margin of 5.
std::vector<std::string> PrintedBody(const std::string& printed) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (int row = 0;; ++row) {
    const std::size_t end = printed.find("\r\n", at);
    if (end == std::string::npos) break;
    const std::string line = printed.substr(at, end - at);
    at = end + 2;
    if (row >= 2) lines.push_back(line.substr(std::min<std::size_t>(5, line.size())));
  }
  return lines;
}

// The header line of a printer stream: what follows the setup up to the first CR LF.
std::string PrintedHeader(const std::string& printed) {
  const std::size_t end = printed.find("\r\n");
  const std::size_t start = printed.rfind("\x1b(s12H", end);
  return printed.substr(start + 6, end - start - 6);
}

struct Word {
  double xMin;
  std::string text;
};

std::vector<Word> Words(const E2eDir& dir, const std::string& pdf) {
  const std::string html = Output("pdftotext -bbox '" + dir.path() + "/" + pdf + "' - 2>/dev/null");
  const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="[0-9.]+" xMax="[0-9.]+" )re"
                        R"re(yMax="[0-9.]+">([^<]*)</word>)re");
  std::vector<Word> words;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator();
       ++it) {
    words.push_back({std::stod((*it)[1]), (*it)[2]});
  }
  return words;
}

// Each script's line, and the same line as a printer's code page 437 prints it: one byte for
// each column the drawn page gives the character.
struct Script {
  const char* text;
  const char* cp437;
};
const Script kScripts[] = {
    {"Stra\xC3\x9F"
     "e, \xC5\x81\xC3\xB3"
     "d\xC5\xBA, \xC3\x98rsted, \xE2\x82\xAC"
     "5, \xC2\xA9 2026, \xE2\x84\xA2",
     "Stra\xE1"
     "e, ?\xA2"
     "dz, ?rsted, ?5, ? 2026, ?"},
    {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80!",
     "??????, ???"
     "!"},
    {"\xCE\xB1\xCE\xB2\xCE\xB3 \xCE\xA3\xCE\xB5\xCE\xBB\xCE\xAE\xCE\xBD\xCE\xB7",
     "\xE0?? \xE4\xEE????"},
    {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87 A1", "?????????? A1"},
    {"\xE4\xB8\xAD\xE6\x96\x87\xE6\x96\x87\xE6\x9C\xAC B2", "???????? B2"},
    {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D", "???? ????"},
    {"emoji \xF0\x9F\x98\x80 C3", "emoji ?? C3"},
    {"e\xCC\x81t\xC3\xA9 D4", "\x82t\x82 D4"},  // a combining accent joins its letter
};
constexpr std::size_t kHebrew = 5;

std::string ScriptsFile() {
  std::string text;
  for (const Script& s : kScripts) text += std::string(s.text) + "\n";
  // The grid: the tags stand where they stand behind ASCII of the same columns.
  text += "xxxxxxxxxx A1\nxxxxxxxx B2\nemoji xx C3\nxxx D4\n";
  return text;
}

TEST(ScriptsE2e, DrawnPagesShowEachCharacterAndPrintersCodePage437InTheSameColumns) {
  E2eDir dir;
  dir.Write("s.txt", ScriptsFile());
  RunResult r = Command(dir, {"--pdf", "s.pdf", "s.txt"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> drawn = PdfBody(dir, "s.pdf");
  ASSERT_EQ(drawn.size(), std::size(kScripts) + 4);
  for (std::size_t i = 0; i < std::size(kScripts); ++i) {
    if (i == kHebrew) continue;  // pdftotext gives it back with marks and gaps of its own
    EXPECT_EQ(drawn[i], kScripts[i].text);
  }
  EXPECT_NE(drawn[kHebrew].find("\xD7\xA9"), std::string::npos) << drawn[kHebrew];

  // The tags behind the wide characters, the emoji and the accent stand in the columns the
  // same tags stand in behind plain letters.
  const std::vector<Word> words = Words(dir, "s.pdf");
  for (const char* tag : {"A1", "B2", "C3", "D4"}) {
    std::vector<double> xs;
    for (const Word& w : words) {
      if (w.text == tag) xs.push_back(w.xMin);
    }
    ASSERT_EQ(xs.size(), 2u) << tag;
    EXPECT_NEAR(xs[0], xs[1], 0.5) << tag;
  }

  r = Command(dir, {"-o", "s.prn", "s.txt"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string printed = dir.Read("s.prn");
  EXPECT_NE(printed.find("\x1b(10U"), std::string::npos);
  const std::vector<std::string> body = PrintedBody(printed);
  ASSERT_GE(body.size(), std::size(kScripts));
  for (std::size_t i = 0; i < std::size(kScripts); ++i) EXPECT_EQ(body[i], kScripts[i].cp437) << i;
}

TEST(ScriptsE2e, AWideCharacterIsNeverSplitAcrossTheEdge) {
  // Five columns: the second wide character would take the fifth and a sixth.
  const std::string line = "ab\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97 z\n";
  struct Row {
    const char* mode;
    std::vector<std::string> drawn;
    std::vector<std::string> printed;
  };
  const std::vector<Row> rows = {
      {"--split", {"ab\xE4\xB8\xAD", "\xE6\x96\x87\xE5\xAD\x97", "z"}, {"ab??", "????", "z"}},
      {"--truncate", {"ab\xE4\xB8\xAD"}, {"ab??"}},
      {"--wrap", {"ab\xE4\xB8\xAD", "\xE6\x96\x87\xE5\xAD\x97", "z"}, {"ab??", "????", "z"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mode);
    E2eDir dir;
    dir.Write("w.txt", line);
    ASSERT_EQ(Command(dir, {row.mode, "-w", "10", "--pdf", "w.pdf", "w.txt"}).exitCode, 0);
    EXPECT_EQ(PdfBody(dir, "w.pdf"), row.drawn);
    ASSERT_EQ(Command(dir, {row.mode, "-w", "10", "-o", "w.prn", "w.txt"}).exitCode, 0);
    std::vector<std::string> printed = PrintedBody(dir.Read("w.prn"));
    for (std::string& l : printed) l = WithoutTrailingBlanks(l);
    EXPECT_EQ(printed, row.printed);
  }
}

TEST(ScriptsE2e, EightBitFilesAreReadInTheirEncoding) {
  const std::string latin1 =
      "caf\xE9 Stra\xDF"
      "e \xA3 5 \xB0"
      "C\n";
  const std::string cp1252 =
      "\x80"
      "5 \x93quoted\x94 \x85 \x9Cuvre\n";
  const std::string dosBoxes = "\xC9\xCD\xCD\xCD\xBB\r\n\xBA ok \xBA\r\n\xC8\xCD\xCD\xCD\xBC\r\n";
  struct Row {
    std::string name;
    std::string bytes;
    std::vector<std::string> options;
    std::string drawn;    // the first line of the page
    std::string printed;  // the first line in code page 437
  };
  const std::vector<Row> rows = {
      {"latin1 by itself",
       latin1,
       {},
       "caf\xC3\xA9 Stra\xC3\x9F"
       "e \xC2\xA3 5 \xC2\xB0"
       "C",
       "caf\x82 Stra\xE1"
       "e \x9C 5 \xF8"
       "C"},
      {"latin1 named",
       latin1,
       {"--encoding", "latin1"},
       "caf\xC3\xA9 Stra\xC3\x9F"
       "e \xC2\xA3 5 \xC2\xB0"
       "C",
       "caf\x82 Stra\xE1"
       "e \x9C 5 \xF8"
       "C"},
      {"cp1252 by itself",
       cp1252,
       {},
       "\xE2\x82\xAC"
       "5 \xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x80\xA6 \xC5\x93uvre",
       "?5 \"quoted\" . ?uvre"},
      {"cp1252 named",
       cp1252,
       {"--encoding=CP1252"},
       "\xE2\x82\xAC"
       "5 \xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x80\xA6 \xC5\x93uvre",
       "?5 \"quoted\" . ?uvre"},
      {"latin9 named", "\xA4 \xBD\n", {"--encoding", "latin9"}, "\xE2\x82\xAC \xC5\x93", "? ?"},
      {"a DOS file's boxes",
       dosBoxes,
       {},
       "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x97",
       "\xC9\xCD\xCD\xCD\xBB"},
      {"boxes read as cp1252 when named",
       dosBoxes,
       {"--encoding", "cp1252"},
       "\xC3\x89\xC3\x8D\xC3\x8D\xC3\x8D\xC2\xBB",
       "\x90III\xAF"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    E2eDir dir;
    dir.Write("f.txt", row.bytes);
    std::vector<std::string> args = row.options;
    args.insert(args.end(), {"--pdf", "f.pdf", "f.txt"});
    RunResult r = Command(dir, args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> drawn = PdfBody(dir, "f.pdf");
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn[0], row.drawn);
    args = row.options;
    args.insert(args.end(), {"-o", "f.prn", "f.txt"});
    ASSERT_EQ(Command(dir, args).exitCode, 0);
    const std::vector<std::string> printed = PrintedBody(dir.Read("f.prn"));
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(printed[0], row.printed);
  }
}

TEST(ScriptsE2e, CodePage437AndAsciiFilesPrintTheirBytes) {
  // Every byte but the line ends and the controls that are dropped.
  std::string bytes;
  for (int b = 0x20; b < 0x100; ++b) {
    if (b != 0x7F) bytes += static_cast<char>(b);
    if (b % 64 == 63) bytes += "\r\n";
  }
  E2eDir dir;
  dir.Write("all.txt", bytes);
  ASSERT_EQ(Command(dir, {"--encoding", "cp437", "-w", "80", "-o", "all.prn", "all.txt"}).exitCode,
            0);
  const std::vector<std::string> printed = PrintedBody(dir.Read("all.prn"));
  std::string expected = bytes;
  std::string got;
  for (const std::string& l : printed) got += WithoutTrailingBlanks(l) + "\r\n";
  EXPECT_EQ(got.substr(0, expected.size()), expected);
}

TEST(ScriptsE2e, TheHeaderLineCountsTheColumnsOfAWideFileName) {
  E2eDir dir;
  const std::string wide = "\xE5\xA0\xB1\xE5\x91\x8A.txt";  // two wide characters
  dir.Write(wide, "text\n");
  dir.Write("abcd.txt", "text\n");
  ASSERT_EQ(Command(dir, {"-o", "w.prn", wide}).exitCode, 0);
  ASSERT_EQ(Command(dir, {"-o", "a.prn", "abcd.txt"}).exitCode, 0);
  std::string header = PrintedHeader(dir.Read("a.prn"));
  const std::size_t name = header.find("abcd");
  ASSERT_NE(name, std::string::npos);
  header.replace(name, 4, "????");
  EXPECT_EQ(PrintedHeader(dir.Read("w.prn")), header);

  ASSERT_EQ(Command(dir, {"--pdf", "w.pdf", wide}).exitCode, 0);
  const std::string text = Output("pdftotext -layout '" + dir.path() + "/w.pdf' - 2>&1");
  EXPECT_NE(text.find("[" + wide + " - "), std::string::npos) << text;
  // The page tag ends where it ends beside an ASCII name of the same columns.
  ASSERT_EQ(Command(dir, {"--pdf", "a.pdf", "abcd.txt"}).exitCode, 0);
  double tags[2] = {-1, -2};
  int i = 0;
  for (const char* pdf : {"w.pdf", "a.pdf"}) {
    for (const Word& w : Words(dir, pdf)) {
      if (w.text == "1]") tags[i] = w.xMin;
    }
    ++i;
  }
  EXPECT_NEAR(tags[0], tags[1], 0.5);
}

TEST(ScriptsE2e, ColumnLayoutsPadWideLinesByColumns) {
  E2eDir dir;
  dir.Write("c.txt", "\xE4\xB8\xAD\xE6\x96\x87 x\nabcde x\n\xC3\xA9t\xC3\xA9 y\n");
  ASSERT_EQ(Command(dir, {"-2", "-o", "c.prn", "c.txt"}).exitCode, 0);
  const std::string printed = dir.Read("c.prn");
  // Each sheet line that holds text ends its column's border at the same byte.
  std::vector<std::size_t> borders;
  for (const char* text : {"???? x", "abcde x", "\x82t\x82 y"}) {
    const std::size_t at = printed.find(text);
    ASSERT_NE(at, std::string::npos) << text;
    borders.push_back(printed.find('\xB3', at) - printed.rfind("\r\n", at));
  }
  EXPECT_EQ(borders[0], borders[1]);
  EXPECT_EQ(borders[1], borders[2]);
  ASSERT_EQ(Command(dir, {"-2", "--pdf", "c.pdf", "c.txt"}).exitCode, 0);
  const std::string text = Output("pdftotext -layout '" + dir.path() + "/c.pdf' - 2>&1");
  EXPECT_NE(text.find("\xE4\xB8\xAD\xE6\x96\x87 x"), std::string::npos) << text;
  EXPECT_NE(text.find("\xE2\x94\x82"), std::string::npos) << text;  // the border, as itself
}

TEST(ScriptsE2e, FallbackFontsAndAMissingGlyphAreSaid) {
  E2eDir dir;
  dir.Write("m.txt", "a \xE4\xB8\xAD \xF4\x8F\xBF\xBD b\n");  // CJK, and a code no font has
  const RunResult r = Command(dir, {"--pdf", "m.pdf", "m.txt"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("1 character has no glyph in the installed fonts and is drawn as a box: "
                       "U+10FFFD"),
            std::string::npos)
      << r.err;
  const std::string fonts = Output("pdffonts '" + dir.path() + "/m.pdf' 2>/dev/null");
  EXPECT_NE(fonts.find("CJK"), std::string::npos) << fonts;
  // The printer's stream of the same file says nothing of glyphs.
  const RunResult printed = Command(dir, {"-o", "m.prn", "m.txt"});
  EXPECT_EQ(printed.err.find("glyph"), std::string::npos) << printed.err;
  EXPECT_EQ(PrintedBody(dir.Read("m.prn"))[0], "a ?? ? b");
}

TEST(ScriptsE2e, EncodingHelpListsTheUsefulOnes) {
  E2eDir dir;
  const RunResult r = Command(dir, {"--encoding", "help"});
  EXPECT_EQ(r.exitCode, 0);
  for (const char* name : {"utf-8", "cp437", "latin1", "latin9", "cp1252", "shift_jis"}) {
    EXPECT_NE(r.out.find(std::string("\n") + name + " "), std::string::npos) << name << r.out;
  }
}

}  // namespace
