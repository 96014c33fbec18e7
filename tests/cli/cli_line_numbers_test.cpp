// -N: the lines of a file numbered as it is read, whatever the pieces the
// reads give and whatever ends its lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/LineNumbers.h"

namespace {

std::string Numbered(const std::vector<std::string>& pieces) {
  cli::LineNumbers numbers;
  std::string out;
  for (const std::string& piece : pieces) numbers.Number(piece.data(), piece.size(), out);
  numbers.Finish(out);
  return out;
}

TEST(CliLineNumbers, EachLineGetsItsNumber) {
  struct Row {
    std::vector<std::string> file;
    std::string numbered;
  };
  const std::vector<Row> rows = {
      {{"a\nb\n"}, "    1\ta\n    2\tb\n"},
      {{"a\nb"}, "    1\ta\n    2\tb"},  // the last line without its end
      {{""}, ""},                        // an empty file has no line
      {{"\n\n"}, "    1\t\n    2\t\n"},
      // CR LF, a lone CR, and CR LF split between two reads.
      {{"a\r\nb\rc\r", "\nd"}, "    1\ta\r\n    2\tb\r    3\tc\r\n    4\td"},
      // The byte order mark stays first, where the reading looks for it.
      {{"\xEF\xBB\xBFx\n"}, "\xEF\xBB\xBF    1\tx\n"},
      {{"\xEF", "\xBB", "\xBFx"}, "\xEF\xBB\xBF    1\tx"},
      // A start like one is the first line's text.
      {{"\xEF\xBBz\n"}, "    1\t\xEF\xBBz\n"},
      {{"\xEF"}, "    1\t\xEF"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.numbered, Numbered(row.file)) << ::testing::PrintToString(row.file);
  }
  std::string many;
  for (int i = 0; i < 100000; ++i) many += "x\n";
  const std::string out = Numbered({many});
  EXPECT_NE(std::string::npos, out.find("99999\tx\n100000\tx\n"));
}

}  // namespace
