// Reading input lines: line ends, Ctrl-Z, the 255-character cut, the junk
// filter, buffer refills; and TrimLeadingBlanks.
#include <algorithm>
#include <string>
#include <vector>

#include "format/LineInput.h"
#include "format_TestSupport.h"
#include "support/RunExit.h"

namespace {

using LineInputTest = FormatTest;

// One input file and what reading it must give: bytes is the whole file, lines the result in
// order. An empty file still yields one empty line. Texts with NUL bytes need the std::string
// constructor that takes a length, since a plain literal would stop at the first NUL.
struct ReadCase {
  const char* name;
  std::string bytes;
  bool stripJunk;
  std::vector<std::string> lines;
};

// The first line end settles how the rest is read. With LF first, LF, CR and CR LF each end a
// line. With CR first, an LF counts only directly behind a CR; elsewhere it is a character, which
// the filter drops: "a\rb\nc\r" gives "a" and "bc" when junk is stripped.
TEST_F(LineInputTest, LineEndsAndEndOfText) {
  const std::string x255(255, 'x');
  const std::vector<ReadCase> cases = {
      {"CR LF", "ab\r\ncd\r\n", true, {"ab", "cd"}},
      {"CR alone", "ab\rcd\r", true, {"ab", "cd"}},
      {"last line without end", "ab\r\ncd", true, {"ab", "cd"}},
      {"CR CR LF gives an empty line", "ab\r\r\ncd", true, {"ab", "", "cd"}},
      {"empty lines", "\r\n\r\n", true, {"", ""}},
      {"empty file", "", true, {""}},
      {"LF text: every LF ends a line", "a\nb\nc\n", true, {"a", "b", "c"}},
      {"LF text without an end", "a\nb\nc", false, {"a", "b", "c"}},
      {"LF text: CR LF and CR still end lines", "a\nb\r\nc\rd\n", true, {"a", "b", "c", "d"}},
      {"LF first: LF then CR LF are two ends", "ab\n\r\ncd", false, {"ab", "", "cd"}},
      {"CR first: a later LF is a character", "a\r\nb\nc\r\n", false, {"a", "b\nc"}},
      {"CR first: a stray LF is junk", "a\rb\nc\r", true, {"a", "bc"}},
      {"only one LF after CR is skipped", "ab\r\n\ncd", false, {"ab", "\ncd"}},
      {"a long first line decides at its end",
       x255 + "yy\nnext\nlast",
       true,
       {x255, "next", "last"}},
      {"Ctrl-Z before any line end", "ab\x1A\ncd", true, {"ab"}},
      {"Ctrl-Z ends line and file",
       "ab\x1A"
       "cd\r\nef",
       true,
       {"ab"}},
      {"Ctrl-Z at a line start", "ab\r\n\x1A\r\nxx", true, {"ab"}},
      {"Ctrl-Z alone", "\x1A", true, {""}},
      {"Ctrl-Z right after CR", "ab\r\x1A\n", false, {"ab"}},
      {"300 characters keep 255", x255 + std::string(45, 'y') + "\r\nnext", true, {x255, "next"}},
      {"exactly 255 then CR LF", x255 + "\r\nB", true, {x255, "B"}},
      {"Ctrl-Z in the skipped rest", x255 + "yy\x1Ayy\r\nnext", true, {x255}},
      {"NUL bytes dropped", std::string("a\0b\r\n", 5), true, {"ab"}},
      {"NUL bytes kept", std::string("a\0b\r\n", 5), false, {std::string("a\0b", 3)}},
      {"junk dropped, FF TAB and high bytes stay",
       "a\x1B"
       "b\x08"
       "c\x0C\x09\xC4\x7F\x01"
       "d",
       true,
       {"abc\x0C\x09\xC4\x7F"
        "d"}},
      {"junk kept",
       "a\x1B"
       "b\x08"
       "c",
       false,
       {"a\x1B"
        "b\x08"
        "c"}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.lines, ReadAll(c.bytes, c.stripJunk));
    CloseTextFile(input);
  }
}

// The reading of a file's characters: UTF-8 is decided at the first byte of
// 0x80 or above and counted in printed characters; anything else keeps its
// bytes. The decision and the lines may cross the 64 KB read buffer.
TEST_F(LineInputTest, Utf8FilesAreReadAsThePrinterShowsThem) {
  auto times = [](const std::string& s, std::size_t n) {
    std::string r;
    for (std::size_t i = 0; i < n; ++i) r += s;
    return r;
  };
  // Ten bytes short of a full buffer and all ASCII, so the encoding is still undecided near the
  // edge. Ten two-byte characters after it put five before the edge and five behind; a newline and
  // nine three-byte characters put three before it and six behind.
  const std::string padding(InputTextFile::kBufferSize - 10, 'a');
  // Expected lines are in code page 437, where \x82 is an e with acute accent and \xC4 a
  // horizontal rule. The limit counts characters: 200 two-byte ones are 400 bytes and stay whole.
  // \xDA followed by \xC4 is no valid UTF-8, so that file keeps its bytes, even the later
  // \xC3\xA9.
  const std::vector<ReadCase> cases = {
      {"more than 255 bytes, fewer characters",
       times("\xC3\xA9", 200) + "\nx",
       true,
       {std::string(200, '\x82'), "x"}},
      {"255 characters kept, the rest skipped",
       times("\xC3\xA9", 300) + "\nnext",
       true,
       {std::string(255, '\x82'), "next"}},
      {"a byte order mark decides, and is dropped",
       "\xEF\xBB\xBF"
       "ab\r\n\xFF",
       true,
       {"ab", "\xFF"}},
      {"code page 437 keeps its bytes",
       "box \xDA\xC4\xBF \x82\r\n\xC3\xA9\r\n",
       true,
       {"box \xDA\xC4\xBF \x82", "\xC3\xA9"}},
      {"the decision across the buffer's end",
       padding + "\n" + times("\xE2\x94\x80", 9) + "\n",
       true,
       {padding.substr(0, 255), std::string(9, '\xC4')}},
      {"a line across the buffer's end",
       padding + times("\xC3\xA9", 10) + "\n",
       true,
       {padding.substr(0, 255)}},
      {"a character cut by the buffer's end",
       std::string(InputTextFile::kBufferSize - 1, ' ') + "\n" +
           std::string(InputTextFile::kBufferSize - 1, ' ') + "\xC3\xA9\n",
       true,
       {std::string(255, ' '), std::string(255, ' ')}},
      {"a character cut by the buffer's end, in a short line",
       std::string(InputTextFile::kBufferSize - 2, '\n') + "x\xC3\xA9\n", true,
       [] {
         // Each newline is one byte and one empty line, so x is the buffer's last byte but one,
         // \xC3 its last and \xA9 the first of the next.
         std::vector<std::string> lines(InputTextFile::kBufferSize - 2, "");
         lines.push_back("x\x82");
         return lines;
       }()},
      {"controls after the conversion", "\xC3\xA9\t\x07x\n", true, {"\x82\tx"}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.lines, ReadAll(c.bytes, c.stripJunk));
    CloseTextFile(input);
  }
}

TEST_F(LineInputTest, ReadingPastTheEndGivesEmptyLines) {
  OpenInput("only\r\n");
  Str255 line;
  ReadInputLine(input, line);
  EXPECT_EQ(line, "only");
  // Nothing follows the CR LF, so the end is known at once, without another read that returns an
  // extra empty line.
  EXPECT_TRUE(InputEnded(input));
  // Old text in the variable shows that a read at the end clears it and does not just leave it
  // alone.
  line = std::string_view("stale");
  ReadInputLine(input, line);
  EXPECT_EQ(line, "");
}

TEST_F(LineInputTest, LinesAcrossBufferRefills) {
  const std::size_t buffer = InputTextFile::kBufferSize;
  // The CR is the buffer's last byte and its LF the next buffer's first: the
  // LF still belongs to the line end.
  std::string crAtEdge(buffer - 1, 'a');
  crAtEdge += "\r\nz";
  EXPECT_EQ((std::vector<std::string>{std::string(255, 'a'), "z"}), ReadAll(crAtEdge, false));
  CloseTextFile(input);

  // Short lines straddling the buffer edge keep every character.
  std::string many;
  std::vector<std::string> expected;
  for (int i = 0; many.size() < 3 * buffer; ++i) {
    // The running number shows up a lost or repeated line, and 0 to 69 dots vary the length so
    // that the edges fall at different places in a line.
    std::string text = "line " + std::to_string(i) + std::string(i % 70, '.');
    many += text + "\r\n";
    expected.push_back(text);
  }
  EXPECT_EQ(expected, ReadAll(many, true));
  CloseTextFile(input);

  // A line of several buffers without a CR is cut, and the next one follows.
  std::string huge(2 * buffer + 100, 'h');
  // The CR stands 100 bytes into the third buffer, so skipping the rest of the line has to go
  // through two refills.
  huge += "\rtail";
  EXPECT_EQ((std::vector<std::string>{std::string(255, 'h'), "tail"}), ReadAll(huge, true));
}

TEST_F(LineInputTest, OpenAndCloseErrors) {
  EXPECT_EQ(dos::kFileNotFound, OpenTextFile(input, "missing.txt"));
  EXPECT_FALSE(input.isOpen);
}

TEST_F(LineInputTest, ReadErrorIsARuntimeError) {
  OpenInput("text");
  run.sim.files.CloseFile(input.handle);  // the handle goes bad under the reader
  Str255 line;
  try {
    ReadInputLine(input, line);
    FAIL() << "a read error must end the run";
  } catch (const ReadFailure& failure) {
    EXPECT_EQ(dos::kInvalidHandle, failure.dosError());
  }
  input.isOpen = false;
}

// Blanks and control characters go from the front, and one form feed is put back if any was among
// them. Bytes must compare as unsigned, or "\x80" would be taken for a control character. Blanks
// at the end stay.
TEST(TrimLeadingBlanks, KeepsOneFormFeedOfTheRemovedCharacters) {
  struct Case {
    std::string text, expected;
  } cases[] = {
      {" \t\f \fx", "\fx"},
      {"   ", ""},
      {"\f", "\f"},
      {"text  ", "text  "},
      {"\x01\x1B"
       "a b",
       "a b"},
      {"", ""},
      {"\x80", "\x80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, TrimLeadingBlanks(c.text).str()) << "text: " << c.text;
  }
  // The kept form feed shares the 255 characters with the text.
  EXPECT_EQ("\f" + std::string(254, 'q'), TrimLeadingBlanks(" \f" + std::string(255, 'q')).str());
}

}  // namespace

namespace {

// Reads by the Linux rules, the pieces of a long line put together, as the
// line loop does; each piece holds at most 255 characters.
class LinuxInputTest : public FormatTest {
 protected:
  std::vector<std::string> ReadLinux(const std::string& bytes) {
    OpenInput(bytes);
    UseLinuxRules(input);
    std::vector<std::string> lines;
    bool joining = false;
    while (!InputEnded(input) && lines.size() < 1000000) {
      std::string_view piece;
      ReadInputText(input, piece);
      EXPECT_LE(piece.size(), InputTextFile::kMaxLine);
      if (!joining) lines.emplace_back();
      lines.back().append(piece);
      joining = input.lineContinues;
    }
    CloseTextFile(input);
    return lines;
  }
};

TEST_F(LinuxInputTest, EveryLineIsReadWhole) {
  const std::size_t buffer = InputTextFile::kBufferSize;
  const std::string x255(255, 'x');
  std::string utf8Long;
  for (int i = 0; i < 300; ++i) utf8Long += "\xC3\xA9";
  const std::vector<ReadCase> cases = {
      {"CR LF first: a later LF still ends a line", "a\r\nb\nc\rd\n", true, {"a", "b", "c", "d"}},
      {"a Ctrl-Z is a character",
       "ab\x1A"
       "cd\nef",
       false,
       {"ab\x1A"
        "cd",
        "ef"}},
      {"exactly 255", x255 + "\nB", true, {x255, "B"}},
      {"300 characters",
       x255 + std::string(45, 'y') + "\r\nnext",
       true,
       {x255 + std::string(45, 'y'), "next"}},
      {"255 at the end of the file", x255, true, {x255}},
      {"a line of several buffers",
       std::string(2 * buffer + 100, 'h') + "\rtail",
       true,
       {std::string(2 * buffer + 100, 'h'), "tail"}},
      {"a long UTF-8 line", utf8Long + "\nz", true, {std::string(300, '\x82'), "z"}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    settings.stripJunk = c.stripJunk;
    EXPECT_EQ(c.lines, ReadLinux(c.bytes));
  }
}

// The DOS program keeps its rule for DOS files, and reads an LF file's
// Ctrl-Z as a control character, and so its decision for UTF-8 reads on.
TEST_F(LineInputTest, ACtrlZInAnLfFileIsAControlCharacter) {
  EXPECT_EQ((std::vector<std::string>{"ab",
                                      "cd\x1A"
                                      "ef",
                                      "gh"}),
            ReadAll("ab\ncd\x1A"
                    "ef\ngh",
                    false));
  EXPECT_EQ((std::vector<std::string>{"ab", "cdef"}), ReadAll("ab\ncd\x1A"
                                                              "ef",
                                                              true));
  EXPECT_EQ((std::vector<std::string>{"ab", "cd"}), ReadAll("ab\r\ncd\x1A"
                                                            "ef\r\n",
                                                            true));
  // The bytes behind the Ctrl-Z are not UTF-8: neither is the file, also
  // where the first such byte comes before the first line end.
  EXPECT_EQ((std::vector<std::string>{"\xC3\xA9", "\x1A\xFF"}),
            ReadAll("\xC3\xA9\n\x1A\xFF", false));
  EXPECT_EQ((std::vector<std::string>{"\x82"}), ReadAll("\xC3\xA9\r\n\x1A\xFF", false));
  EXPECT_EQ((std::vector<std::string>{"ab", "\xC3\xA9\x1A\xFF"}),
            ReadAll("ab\n\xC3\xA9\x1A\xFF", false));
}

}  // namespace

namespace {

// Lines as UTF-8 for a fitter that counts columns, from every encoding a file comes in; a
// long line's pieces put together as the line loop puts them.
TEST_F(LinuxInputTest, LinesComeAsUtf8FromEveryEncoding) {
  std::string eAcute300;
  for (int i = 0; i < 300; ++i) eAcute300 += "\xC3\xA9";
  // 200 characters of two bytes each: the pieces of 255 bytes cut one in two.
  std::string sjis200;
  std::string sun200;
  for (int i = 0; i < 200; ++i) {
    sjis200 += "\x93\xFA";  // U+65E5
    sun200 += "\xE6\x97\xA5";
  }
  struct Case {
    const char* name;
    std::string bytes;
    TextEncoding forced;
    const char* encodingName;
    bool linuxCommand;  // auto reads CP1252 unless the file looks like code page 437
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"UTF-8 as it is, the byte order mark dropped",
       "\xEF\xBB\xBFStra\xC3\x9F"
       "e\n\xE4\xB8\xAD\n",
       TextEncoding::kByFile,
       "",
       true,
       {"Stra\xC3\x9F"
        "e",
        "\xE4\xB8\xAD"}},
      {"a long UTF-8 line", eAcute300 + "\nz", TextEncoding::kByFile, "", true, {eAcute300, "z"}},
      {"Latin-1 text is CP1252",
       "caf\xE9 \x80\n",
       TextEncoding::kByFile,
       "",
       true,
       {"caf\xC3\xA9 \xE2\x82\xAC"}},
      {"a DOS frame stays code page 437",
       "\xC9\xCD\xCD\xBB\r\n",
       TextEncoding::kByFile,
       "",
       true,
       {"\xE2\x95\x94\xE2\x95\x90\xE2\x95\x90\xE2\x95\x97"}},
      {"the DOS program reads code page 437",
       "caf\xE9\n",
       TextEncoding::kByFile,
       "",
       false,
       {"caf\xCE\x98"}},
      {"cp437 forced on Latin-1", "caf\xE9\n", TextEncoding::kCp437, "", true, {"caf\xCE\x98"}},
      {"latin9 named", "\xA4\n", TextEncoding::kNamed, "latin9", true, {"\xE2\x82\xAC"}},
      {"Shift JIS across pieces",
       sjis200 + "\nz\n",
       TextEncoding::kNamed,
       "shift_jis",
       true,
       {sun200, "z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    input.forcedEncoding = c.forced;
    input.forcedEncodingName = std::string_view(c.encodingName);
    input.cp1252ByDefault = c.linuxCommand;
    input.unicodeLines = true;
    OpenInput(c.bytes);
    UseLinuxRules(input);
    std::vector<std::string> lines;
    bool joining = false;
    while (!InputEnded(input)) {
      std::string_view piece;
      const unsigned controls = ReadInputText(input, piece);
      // What the reader says of the line is what it holds.
      EXPECT_EQ((controls & kLineHasHighByte) != 0,
                std::any_of(piece.begin(), piece.end(),
                            [](char ch) { return static_cast<unsigned char>(ch) >= 0x80; }));
      if (!joining) lines.emplace_back();
      lines.back().append(piece);
      joining = input.lineContinues;
    }
    CloseTextFile(input);
    EXPECT_EQ(c.lines, lines);
  }
}

// Carriage control reads its lines as the printer shows them, from a named encoding too.
TEST_F(LineInputTest, ANamedEncodingGivesThePrintersCharactersWithoutUnicodeLines) {
  input.forcedEncoding = TextEncoding::kNamed;
  input.forcedEncodingName = std::string_view("cp1252");
  EXPECT_EQ((std::vector<std::string>{"caf\x82 \"q\""}),
            ReadAll("caf\xE9 \x93q\x94\r\n", true));
}

}  // namespace
