// --format text: the printed stream as UTF-8 text pages, whatever the
// pieces it comes in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/TextPages.h"

namespace {

std::string Converted(const std::vector<std::string>& pieces) {
  cli::TextPages pages;
  std::string out;
  for (const std::string& piece : pieces) pages.Convert(piece.data(), piece.size(), out);
  pages.Finish(out);
  return out;
}

TEST(CliTextPages, StreamBecomesTextPages) {
  struct Row {
    std::vector<std::string> stream;
    std::string text;
  };
  const std::vector<Row> rows = {
      {{"a\r\nb\r\n"}, "a\nb\n"},
      // A form feed between pages, none after the last one.
      {{"p1\r\n\r\f", "p2\r\n\r\f"}, "p1\n\fp2\n"},
      {{"p1\r\n\r\f\r\f"}, "p1\n\f"},  // an empty page between: its feed stays
      // CR LF and CR FF split between two pieces.
      {{"a\r", "\nb\r", "\f", "c"}, "a\nb\fc"},
      // A CR that returns for an overprint stays, also at the very end.
      {{"ab\rc_\r\n"}, "ab\rc_\n"},
      {{"x\r"}, "x\r"},
      // Code page 437: accents, box drawing, the rule under a header.
      {{"caf\x82 \xC4\xC4 \xDA\xBF \xE1"}, "caf\u00E9 \u2500\u2500 \u250C\u2510 \u00DF"},
      // Controls and tabs as they came (--keep-controls is the user's).
      {{"a\tb\x1b"
        "c\x7f"},
       "a\tb\x1b"
       "c\x7f"},
      {{""}, ""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.text, Converted(row.stream)) << ::testing::PrintToString(row.stream);
  }
}

}  // namespace
