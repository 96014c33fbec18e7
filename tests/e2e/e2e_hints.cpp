// The hints of Vellumix.exe for a Linux user: each is one line on standard
// error naming the vellumix call that does what was meant, and standard
// output stays byte for byte what the DOS program writes.
#include <gtest/gtest.h>

#include "tests/e2e/e2e_rows.h"

using namespace e2e;

namespace {

// Codes of a /# run without /O: P1 stands where runs with an output file show D. Rows refused for
// their file name end before the summary and do not use it.
const std::string kCountCodes = "NP, T8, P1, M5, W80, L60, ES, #";

// The table is built before a run has its directory, so "@" holds the place until InDir puts the
// path in.
struct HintCase {
  const char* what;
  std::vector<std::string> args;  // "@" stands for the run's directory
  std::string console;            // "@" as in args
  int exitCode;
  std::string hint;  // the line on standard error, "@" as in args; empty: none
};

std::string InDir(const E2eDir& dir, std::string text) {
  for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
    text.replace(at, 1, dir.path());
    // Resume behind the inserted path: an "@" inside the path itself would otherwise be replaced
    // again, without end.
    at += dir.path().size();
  }
  return text;
}

TEST(HintsE2e, EachHintIsOneLineOnStandardErrorOnly) {
  const std::string abandoned = "]. Program Abended.";
  // "@/a.txt" expands to an argument that begins with "/", so it is also tried as an option and
  // adds an InvalidOverride line; sub/notes.txt gets only the file name error.
  const HintCase cases[] = {
      {"a Linux path to a file",
       {"@/a.txt", "/#"},
       kBanner + InvalidOverride("@/a.txt") + Line("Invalid File Name [@/a.txt" + abandoned),
       9,
       "Vellumix: @/a.txt is a Linux path, which Vellumix.exe does not take; to print it: "
       "vellumix @/a.txt"},
      {"a relative Linux path, as tab completion writes it",
       {"sub/notes.txt", "/#"},
       kBanner + Line("Invalid File Name [sub/notes.txt" + abandoned),
       9,
       "Vellumix: sub/notes.txt is a Linux path, which Vellumix.exe does not take; to print it: "
       "vellumix sub/notes.txt"},
      {"a Linux path to a directory",
       {"@/sub", "/#"},
       kBanner + InvalidOverride("@/sub") + Line("Invalid File Name [@/sub" + abandoned),
       9,
       "Vellumix: @/sub is a Linux directory, which Vellumix.exe does not take; to print its "
       "files: vellumix @/sub/*"},
      {"a wildcard the shell expanded",
       {"a.txt", "b.txt", "c d.txt", "/#"},
       kBanner + InvalidOverride("b.txt") + InvalidOverride("c d.txt") + Summary(kCountCodes) +
           Progress("a.txt", 1, 1),
       0,
       "Vellumix: b.txt 'c d.txt': files taken as options (the shell expanded a wildcard: quote it "
       "for Vellumix.exe); to print them all: vellumix a.txt b.txt 'c d.txt'"},
      {"an invalid option that names no file",
       {"a.txt", "nothing", "/#"},
       kBanner + InvalidOverride("nothing") + Summary(kCountCodes) + Progress("a.txt", 1, 1),
       0,
       ""},
      {"a DOS name with a backslash",
       {"sub\\notes.txt", "/#"},
       kBanner + Summary(kCountCodes) + Progress("SUB\\notes.txt", 1, 1),
       0,
       ""},
  };
  for (const HintCase& c : cases) {
    SCOPED_TRACE(c.what);
    E2eDir dir;
    // Each row gets the same four files, so b.txt and "c d.txt" name files that exist while
    // "nothing" names none, which decides whether a hint is due.
    WriteFiles(
        dir,
        {{"a.txt", "a\r\n"}, {"b.txt", "b\r\n"}, {"c d.txt", "c\r\n"}, {"sub/notes.txt", "n\r\n"}});
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(InDir(dir, a));
    RunResult r = RunIn(dir, args);
    EXPECT_BYTES(InDir(dir, c.console), r.out);
    EXPECT_EQ(r.exitCode, c.exitCode);
    // The comparison is exact: one line and its newline, or nothing at all when the row has no
    // hint.
    EXPECT_EQ(r.err, c.hint.empty() ? "" : InDir(dir, c.hint) + "\n");
  }
}

}  // namespace
