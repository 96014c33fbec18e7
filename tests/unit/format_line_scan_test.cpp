// The line reader looks at many bytes at once; these sweeps put every kind of
// control character at every position of lines of every short length, so that
// each place in a block, the last partly filled block and the buffer edges are
// met, and compare with the line rules applied one byte at a time.
#include <string>
#include <vector>

#include "format/LineInput.h"
#include "format_TestSupport.h"

namespace {

// The line rules, byte by byte: a line ends at CR (one LF right behind it
// belongs to the end), the text at its end or at a Ctrl-Z, a line keeps 255
// characters, and the junk filter keeps blanks and above, FF and TAB.
std::vector<std::string> RuleLines(const std::string& bytes, bool stripJunk) {
  std::vector<std::string> lines;
  std::size_t i = 0;
  auto ended = [&] { return i >= bytes.size() || bytes[i] == '\x1A'; };
  do {
    std::string raw;
    for (; !ended() && bytes[i] != '\r'; ++i) {
      if (raw.size() < 255) raw += bytes[i];
    }
    std::string line;
    for (char ch : raw) {
      const unsigned char c = static_cast<unsigned char>(ch);
      if (!stripJunk || c >= 0x20 || c == 0x0C || c == 0x09) line += ch;
    }
    if (!ended()) {
      ++i;  // the CR
      if (i < bytes.size() && bytes[i] == '\n') ++i;
    }
    lines.push_back(line);
  } while (!ended());
  return lines;
}

using LineScanTest = FormatTest;

// A line of length letters with one byte c put in at position at.
std::string LineWith(std::size_t length, std::size_t at, char c) {
  std::string line;
  for (std::size_t i = 0; i < length; ++i) line += static_cast<char>('a' + i % 26);
  line[at] = c;
  return line;
}

TEST_F(LineScanTest, ControlCharactersAtEveryPosition) {
  // Junk is counted against the 255 characters before it is dropped, so a
  // long line with junk shows whether the cut and the filter keep their order.
  const char kinds[] = {'\x1B', '\x01', '\x00', '\x1F', '\t', '\x0C',
                        '\n',   '\r',   '\x7F', '\xC4', ' '};
  std::string bytes;
  for (std::size_t length = 1; length <= 48; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (char c : kinds) bytes += LineWith(length, at, c) + "\r\n";
    }
  }
  for (std::size_t at : {0, 15, 16, 31, 200, 254, 255, 256, 270}) {
    for (char c : {'\x1B', '\t', '\x0C'}) bytes += LineWith(300, at, c) + "\r\n";
  }
  ASSERT_GT(bytes.size(), 2 * InputTextFile::kBufferSize);  // lines across refills too
  for (bool strip : {true, false}) {
    SCOPED_TRACE(strip ? "junk stripped" : "junk kept");
    EXPECT_EQ(RuleLines(bytes, strip), ReadAll(bytes, strip));
  }
}

TEST_F(LineScanTest, CtrlZAtEveryPosition) {
  for (std::size_t length = 1; length <= 40; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      SCOPED_TRACE("length " + std::to_string(length) + ", Ctrl-Z at " + std::to_string(at));
      const std::string bytes = "first\r\n" + LineWith(length, at, '\x1A') + "\r\nnever\r\n";
      ASSERT_EQ(RuleLines(bytes, true), ReadAll(bytes, true));
    }
  }
}

}  // namespace
