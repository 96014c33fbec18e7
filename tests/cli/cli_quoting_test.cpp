// Names in the vellumix command's messages: plain ones as they are, any
// other quoted as coreutils quotes it, so that no name drives the terminal
// or forges a message line, and each can be typed back into a shell.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cli/CommandMessages.h"

namespace {

TEST(QuotedName, ControlsAndInvalidBytesAreQuotedAsCoreutilsDoes) {
  const struct {
    std::string name, shown;
  } rows[] = {
      // Plain names stay as they are, blanks, quotes and UTF-8 letters included.
      {"notes.txt", "notes.txt"},
      {"my notes (2).txt", "my notes (2).txt"},
      {"it's", "it's"},
      {"\xc3\xa9t\xc3\xa9 \xe2\x94\x80.txt", "\xc3\xa9t\xc3\xa9 \xe2\x94\x80.txt"},
      // The terminal's title, a forged line, a control at either end.
      {"\x1b]0;TITLE\a.txt", "''$'\\033'']0;TITLE'$'\\a''.txt'"},
      {"fake.txt: 9 pages\nreal", "'fake.txt: 9 pages'$'\\n''real'"},
      {"tail\x01", "'tail'$'\\001'"},
      {"\t\r\b\f\v\x7f", "''$'\\t\\r\\b\\f\\v\\177'"},
      // A quote inside a quoted name.
      {"it's\n", "'it'\\''s'$'\\n'"},
      // C1 controls, bytes of no character, an overlong and a cut sequence.
      {"\xc2\x85"
       "c1",
       "''$'\\302\\205''c1'"},
      {"\xff\xfe.txt", "''$'\\377\\376''.txt'"},
      {"\xc0\xaf", "''$'\\300\\257'"},
      {"\xc3\xa9\xe2\x94", "'\xc3\xa9'$'\\342\\224'"},
  };
  for (const auto& row : rows) EXPECT_EQ(cli::QuotedName(row.name), row.shown) << row.shown;
}

// What bash reads back from a quoted name is the name.
TEST(QuotedName, BashReadsTheNameBack) {
  const std::string names[] = {"\x1b]0;TITLE\a.txt", "it's\n'",
                               "\xff"
                               "a'b\x01",
                               "x y\nz"};
  for (const std::string& name : names) {
    const std::string line = "printf %s " + cli::QuotedName(name);
    FILE* shell = ::popen(("bash -c \"$(cat <<'EOS'\n" + line + "\nEOS\n)\"").c_str(), "r");
    ASSERT_NE(shell, nullptr);
    std::string back;
    char buffer[256];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, shell)) > 0;)
      back.append(buffer, n);
    EXPECT_EQ(::pclose(shell), 0);
    EXPECT_EQ(back, name) << cli::QuotedName(name);
  }
}

}  // namespace
