// A line by the Linux rules in character columns: tab stops, wide characters kept whole,
// marks with their letter, overstrike of a UTF-8 character.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/LinuxText.h"

namespace {

const std::string kZhong = "\xE4\xB8\xAD";  // wide
const std::string kWen = "\xE6\x96\x87";    // wide
const std::string kAcute = "\xCC\x81";      // combining

TEST(LinuxText, ColumnsOfWideCharactersMarksAndTabs) {
  struct Case {
    const char* name;
    std::string raw;
    std::string text;
    std::size_t columns;
    std::vector<std::string> parts;  // column by column: a wide character in its second
  };
  const std::vector<Case> cases = {
      {"a tab stop behind a wide character",
       kZhong + "\tx",
       kZhong + "  x",
       5,
       {"", kZhong, " ", " ", "x"}},
      {"a mark belongs to its letter",
       "e" + kAcute + "x",
       "e" + kAcute + "x",
       2,
       {"e" + kAcute, "x"}},
      {"a mark at the start joins the first column", kAcute + "x", kAcute + "x", 1, {kAcute + "x"}},
      {"an overstruck UTF-8 character is one column",
       "\xC3\xA9\b\xC3\xA9!",
       "\xC3\xA9\b\xC3\xA9!",
       2,
       {"\xC3\xA9\b\xC3\xA9", "!"}},
      {"an invalid byte is one column", "\xFFz", "\xFFz", 2, {"\xFF", "z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinuxLine line;
    ConditionLinuxLine(c.raw, 4, true, line);
    EXPECT_EQ(line.text, c.text);
    ASSERT_EQ(line.Columns(), c.columns);
    std::vector<std::string> parts;
    for (std::size_t k = 0; k < line.Columns(); ++k) parts.emplace_back(line.Part(k, 1));
    EXPECT_EQ(parts, c.parts);
  }
}

TEST(LinuxText, FitNeverEndsInsideAWideCharacter) {
  LinuxLine line;
  ConditionLinuxLine("ab" + kZhong + kWen + " c", 8, true, line);
  ASSERT_EQ(line.Columns(), 8u);
  struct Case {
    std::size_t from, count, fit;
  };
  const Case cases[] = {
      {0, 3, 2},  // the first wide character would be cut: it waits
      {0, 4, 4},   {0, 5, 4}, {2, 3, 2},
      {2, 2, 2},   {2, 1, 2},  // alone and wider than the room: taken whole, never dropped
      {4, 10, 10},             // to the end
  };
  for (const Case& c : cases) {
    EXPECT_EQ(line.Fit(c.from, c.count), c.fit) << c.from << " " << c.count;
  }
  EXPECT_FALSE(line.IsBlank(2));
  EXPECT_FALSE(line.IsBlank(3));
  EXPECT_TRUE(line.IsBlank(6));
  EXPECT_EQ(line.Part(0, 4), "ab" + kZhong);
}

}  // namespace
