// Linux text files: LF line ends and UTF-8 print as their DOS twins do, and
// DOS files keep every byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_rows.h"

namespace {

using namespace e2e;

// Replaces every "\n" of a text with "\r\n".
std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

struct Printout {
  RunResult run;
  std::string printed;
};

// Prints the bytes as a.txt (or the given name) into out.prn in a fresh directory.
Printout PrintFile(const std::string& bytes, std::vector<std::string> options,
                   const std::string& name = "a.txt") {
  E2eDir dir;
  WriteFiles(dir, {{name, bytes}});
  std::vector<std::string> args{name, "/Oout.prn"};
  args.insert(args.end(), options.begin(), options.end());
  Printout p;
  p.run = RunIn(dir, args);
  p.printed = dir.Read("out.prn");
  return p;
}

// Text that touches every rule of the reader: tabs, a form feed, blank
// lines, a line longer than 255 characters, junk, and words to wrap.
std::string LinuxText() {
  std::string text = "Title\tof\tthe\tfile\n\nfirst words of a paragraph that goes on and on ";
  for (int i = 0; i < 12; ++i) text += "and further still ";
  text += "\n" + std::string(300, 'x') + "\nbell\x07 inside\n\x0cnew page\n";
  for (int i = 1; i <= 70; ++i) text += "line " + std::to_string(i) + "\n";
  return text + "last line without an end";
}

// A mainframe listing with its carriage control in the first column.
std::string ListingText() {
  return "1TITLE PAGE\n data line one\n0after one blank\n-after two blanks\n+overprint\n data\n";
}

TEST(LinuxTextE2e, AnLfFilePrintsAsItsCrLfTwin) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> options;
  } cases[] = {
      {"default layout", LinuxText(), {}},
      {"four pages a sheet, word wrap", LinuxText(), {"/C4"}},
      {"word wrap in two columns", LinuxText(), {"/I2", "/EW"}},
      {"truncated, junk kept", LinuxText(), {"/ET", "/J"}},
      {"carriage control", ListingText(), {"/FBA"}},
      {"carriage control, single spacing", ListingText(), {"/FBS"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Printout lf = PrintFile(c.text, c.options);
    const Printout dos = PrintFile(WithCrLf(c.text), c.options);
    EXPECT_EQ(0, lf.run.exitCode);
    EXPECT_EQ(dos.run.out, lf.run.out);
    EXPECT_BYTES(dos.printed, lf.printed);
  }
}

// The same text in UTF-8 with LF ends and in code page 437 with CR LF.
TEST(LinuxTextE2e, AUtf8FilePrintsAsItsCodePage437Twin) {
  struct Case {
    const char* what;
    std::string utf8, cp437;
    std::vector<std::string> options;
  } cases[] = {
      {"letters, signs and boxes",
       "Caf\xC3\xA9 na\xC3\xAFve \xCE\xA9 \xC2\xB1 \xC2\xBD\n"
       "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90\n\xE2\x94\x94\xE2\x94\x80\xE2\x94\x98\n",
       "Caf\x82 na\x8Bve \xEA \xF1 \xAB\r\n\xDA\xC4\xBF\r\n\xC0\xC4\xD9\r\n",
       {}},
      {"a combining accent, a letter without its accent, quotes and dashes",
       "e\xCC\x81t\xC3\xA9 \xC5\x91 \xE2\x80\x9Cq\xE2\x80\x9D \xE2\x80\x94 a\xE2\x80\xA6\n",
       "\x82t\x82 o \"q\" - a...\r\n",
       {}},
      {"wrapped at a width counted in characters",
       "\xC3\xA9\xC3\xA9\xC3\xA9 \xC3\xA0\xC3\xA0\xC3\xA0 \xC3\xB1\xC3\xB1 \xC3\xBC\xC3\xBC\xC3\xBC"
       "\xC3\xBC \xC3\xA7\n",
       "\x82\x82\x82 \x85\x85\x85 \xA4\xA4 \x81\x81\x81\x81 \x87\r\n",
       {"/EW", "/W12", "/M0"}},
      {"a byte order mark", "\xEF\xBB\xBFna\xC3\xAFve\n", "na\x8Bve\r\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Printout utf8 = PrintFile(c.utf8, c.options);
    const Printout cp437 = PrintFile(c.cp437, c.options);
    EXPECT_EQ(0, utf8.run.exitCode);
    EXPECT_EQ(cp437.run.out, utf8.run.out);
    EXPECT_BYTES(cp437.printed, utf8.printed);
  }
}

// Code page 437 text is not valid UTF-8: its bytes print as they are.
TEST(LinuxTextE2e, ADosFileKeepsItsBytes) {
  const std::string box = "\xC9\xCD\xCD\xCD\xBB \xDA\xC4\xBF caf\x82\r\n\xC8\xCD\xCD\xCD\xBC\r\n";
  const Printout p = PrintFile(box, {});
  EXPECT_NE(std::string::npos,
            p.printed.find(Printed(5, "\xC9\xCD\xCD\xCD\xBB \xDA\xC4\xBF caf\x82")));
  EXPECT_NE(std::string::npos, p.printed.find(Printed(5, "\xC8\xCD\xCD\xCD\xBC")));
}

// A character the printer has no glyph for is one "?" column: the 255-column
// limit and the text width count it once, and none of its bytes is printed.
TEST(LinuxTextE2e, CharactersWithoutAGlyphTakeOneColumnEach) {
  std::string cjk;
  for (int i = 0; i < 300; ++i) cjk += i % 2 ? "\xE4\xB8\xAD" : "\xF0\x9F\x98\x80";
  const Printout p = PrintFile(cjk + "\nnext\n", {});
  const std::string q(75, '?');
  EXPECT_BYTES(kNpSetup + PageHead("a.txt", 1) +
                   AsPrinted(5, {q, q, q, std::string(30, '?'), "next"}) + kEject + kReset,
               p.printed);
  EXPECT_EQ(kBanner + Summary("NP, T8, D, M5, W80, L60, ES") + Progress("a.txt", 1, 2), p.run.out);
}

// Once a file is UTF-8 (the 4096 bytes from its first accent are valid), a
// sequence that is not valid later in it is kept as its bytes; its name is printed in the header as
// the printer shows it, and the console keeps the name as the host spells it.
TEST(LinuxTextE2e, LateInvalidBytesAndAUtf8Name) {
  std::string text = "d\xC3\xA9j\xC3\xA0\n";
  for (int i = 0; i < 200; ++i) text += "plain ascii line number " + std::to_string(i) + "\n";
  text += "lone \xFF and \xC3 cut\n";
  const Printout p = PrintFile(text, {}, "caf\xC3\xA9.txt");
  EXPECT_EQ(0, p.run.exitCode);
  EXPECT_NE(std::string::npos, p.printed.find(Printed(5, "d\x82j\x85")));
  EXPECT_NE(std::string::npos, p.printed.find(Printed(5, "lone \xFF and \xC3 cut")));
  EXPECT_NE(std::string::npos, p.printed.find("[caf\x82.txt - "));
  EXPECT_NE(std::string::npos, p.run.out.find("Printing File: caf\xC3\xA9.txt "));
}

}  // namespace
