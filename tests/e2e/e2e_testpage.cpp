// The /X test page printed into a file: the numbered lines of the form
// length test, the three rulers of the form width test, the test file gone
// afterwards, and the runs that cannot make it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <set>

#include "tests/e2e/e2e_rows.h"

using namespace e2e;

namespace {

const std::string kTst = "Vellumix.tst";

std::vector<std::string> Rulers(std::size_t w) {
  std::string r1(w, '\xC2'), r2(w, ' '), r3(w, ' ');
  if (w >= 1) r1.front() = '\xDA', r1.back() = '\xBF', r2.front() = '\xB3';
  if (w >= 5) {
    for (std::size_t p = 5; p <= w; p += 5) r2[p - 1] = '\xB3';
    for (std::size_t p = 10; p <= w; p += 10) {
      const std::string digits = std::to_string(p / 10);
      for (std::size_t i = 0; i < digits.size() && p + i <= w; ++i) r3[p - 1 + i] = digits[i];
    }
  }
  return {r1, r2, r3};
}

// The lines of the test file.
std::vector<std::string> TestFile(int pageLength, std::size_t w, bool eject) {
  std::vector<std::string> lines{"Part 1. Form Length Test "};
  for (int n = 2; n <= pageLength; ++n) lines.push_back("This is Line Number " + std::to_string(n));
  lines.push_back(std::string(eject ? " " : "\f") + "Part 2. Form Width Test");
  lines.push_back(" ");
  for (const auto& r : Rulers(w)) lines.push_back(r);
  return lines;
}

// Printed without headers on pages of 60 lines without eject: page 1 holds
// the 60 lines of part 1, page 2 only the blank before the form feed,
// page 3 the form width test. Each line is cut to cut characters.
std::string PrintedTestPage(std::size_t margin, std::size_t w, std::size_t cut = 255) {
  auto lines = TestFile(60, w, false);
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string l = lines[i].substr(0, cut);
    if (l[0] == '\f') {
      out += Printed(margin, " ") + kEject;
      l = l.substr(1);
    }
    out += Printed(margin, l);
  }
  return out + kEject;
}

TEST(TestPageE2e, RulersWrittenOut) {
  // Width 12: every mark written out once.
  auto r = Rulers(12);
  EXPECT_BYTES("\xDA" + std::string(10, '\xC2') + "\xBF", r[0]);
  EXPECT_BYTES("\xB3   \xB3    \xB3  ", r[1]);
  EXPECT_BYTES("         1  ", r[2]);
  EXPECT_BYTES("9" + std::string(9, ' ') + "1", Rulers(100)[2].substr(89));
  EXPECT_BYTES("\xDA\xC2\xBF", Rulers(3)[0]);
  EXPECT_BYTES("\xB3  ", Rulers(3)[1]);
  EXPECT_BYTES("   ", Rulers(3)[2]);
}

TEST(TestPageE2e, PrintedPages) {
  std::vector<Case> cases{
      {"the default test page: three pages, the file gone after",
       {{kTst, "an older test file that is replaced"}},
       {"/X", "/Oout.prn"},
       kBanner + Summary("NP, T8, D, M0, W80, L60, ES, H") + Progress(kTst, 3, 65),
       kNpSetup + PrintedTestPage(0, 80) + kReset,
       0},
      {"a margin after /X narrows the rulers",
       {},
       {"/X", "/Oout.prn", "/M3"},
       kBanner + Summary("NP, T8, D, M3, W80, L60, ES, H") + Progress(kTst, 3, 65),
       kNpSetup + PrintedTestPage(3, 77) + kReset,
       0},
      {"width 100: the 0 of 100 falls outside the ruler",
       {},
       {"/X", "/Oout.prn", "/W100"},
       kBanner + Summary("NP, T8, D, M0, W100, L60, ES, H") + Progress(kTst, 3, 65),
       kNpSetup + PrintedTestPage(0, 100) + kReset,
       0},
      {"width 255: 25 at 250 and 251, and each ruler still ends with its line end",
       {},
       {"/X", "/Oout.prn", "/W255"},
       kBanner + Summary("NP, T8, D, M0, W255, L60, ES, H") + Progress(kTst, 3, 65),
       kNpSetup + PrintedTestPage(0, 255) + kReset,
       0},
      {"width 3, truncated: rulers without marks",
       {},
       {"/X", "/Oout.prn", "/W3", "/ET"},
       kBanner + Summary("NP, T8, D, M0, W3, L60, ET, H") + Progress(kTst, 3, 65),
       kNpSetup + PrintedTestPage(0, 3, 3) + kReset,
       0},
  };
  {
    // Eject at page end (/IN): the form width test begins with a blank.
    auto lines = TestFile(60, 80, true);
    std::string printed = AsPrinted(0, {lines.begin(), lines.begin() + 60}) + kEject +
                          AsPrinted(0, {lines.begin() + 60, lines.end()}) + kEject;
    cases.push_back({"/IN ejects full pages",
                     {},
                     {"/X", "/Oout.prn", "/IN"},
                     kBanner + Summary("IN, T8, D, M0, W80, L60, ES, H") + Progress(kTst, 2, 65),
                     printed,
                     0});
  }
  {
    // Page length 1: no numbered lines, every line a page of its own.
    std::string printed;
    for (const auto& l : TestFile(1, 80, true)) printed += Printed(0, l) + kEject;
    cases.push_back({"page length 1",
                     {},
                     {"/X", "/Oout.prn", "/L1", "/L1"},
                     kBanner + Summary("NP, T8, D, M0, W80, L1, ES, H") + Progress(kTst, 7, 6),
                     kNpSetup + printed + kEject + kReset,
                     0});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    E2eDir dir;
    WriteFiles(dir, c.files);
    RunResult r = RunIn(dir, c.args);
    EXPECT_BYTES(c.console, r.out);
    EXPECT_EQ(c.exitCode, r.exitCode);
    EXPECT_BYTES(*c.printed, dir.Read("out.prn"));
    EXPECT_FALSE(dir.Exists(kTst));
  }
}

// The stamps a file written between two moments can show (local time,
// seconds in steps of 2).
std::set<std::string> StampsBetween(std::time_t from, std::time_t to) {
  std::set<std::string> stamps;
  for (std::time_t t = from; t <= to; ++t) {
    std::tm tm{};
    ::localtime_r(&t, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%d/%d/%d - %02d:%02d:%02d", tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec / 2 * 2);
    stamps.insert(text);
  }
  return stamps;
}

TEST(TestPageE2e, InColumnsWithTheTestFilesOwnStamp) {
  E2eDir dir;
  // A file's stamp comes from the kernel's coarse clock, which may lag
  // time() by a tick across a second's boundary.
  const std::time_t before = std::time(nullptr) - 1;
  RunResult r = RunIn(dir, {"/C2", "/Oout.prn", "/X"});
  const std::time_t after = std::time(nullptr);
  const std::string printed = dir.Read("out.prn");
  const std::string open = "[" + kTst + " - ";
  const auto at = printed.find(open);
  ASSERT_NE(std::string::npos, at) << ShowBytes(printed);
  const std::string stamp =
      printed.substr(at + open.size(), printed.find(']', at) - at - open.size());
  EXPECT_EQ(1u, StampsBetween(before, after).count(stamp)) << stamp;

  // 81 wide, 66 lines a page: 64 lines in column 1, the rest of part 1 and
  // the blank before the form feed in column 2, part 2 on a second sheet.
  const ColumnStyle s{81, 68};
  const std::string header = open + stamp + "]";
  auto lines = TestFile(66, 81, false);
  std::vector<std::string> col2{lines[64], lines[65], " "};
  std::vector<std::string> col3{lines[66].substr(1)};
  col3.insert(col3.end(), lines.begin() + 67, lines.end());
  EXPECT_BYTES(kBanner + Summary("C2, T8, D, M0, W81, L66, ES") + Progress(kTst, 3, 71), r.out);
  EXPECT_EQ(0, r.exitCode);
  EXPECT_BYTES(kMultiLandscapeSetup +
                   Sheet(2, true,
                         {Column(s, header, {lines.begin(), lines.begin() + 64}, 1),
                          Column(s, header, col2, 2)}) +
                   Sheet(2, true, {Column(s, header, col3, 3)}) + kReset,
               printed);
  EXPECT_FALSE(dir.Exists(kTst));
}

TEST(TestPageE2e, RunsThatCannotPrintIt) {
  {
    // A directory in the way of the test file.
    E2eDir dir;
    dir.Write(kTst + "/keep", "");
    RunResult r = RunIn(dir, {"/X", "/#"});
    EXPECT_BYTES(kBanner + Line("Could not create temporary file for Vellumix test") +
                     Line("Vellumix Aborted"),
                 r.out);
    EXPECT_EQ(9, r.exitCode);
  }
  {
    // The margin is refused before the test file is written.
    E2eDir dir;
    RunResult r = RunIn(dir, {"/X", "/M80"});
    EXPECT_BYTES(kBanner + Line("Left Margin 80 must be less than Line Width 80 - Program Aborted"),
                 r.out);
    EXPECT_EQ(9, r.exitCode);
    EXPECT_FALSE(dir.Exists(kTst));
  }
}

// Two test pages at once in one directory: each run's test file is its own
// (the second waits until the first has printed and deleted it), so each
// prints its own page, byte for byte as it does alone.
TEST(TestPageE2e, TwoRunsAtOnceEachPrintTheirOwnPage) {
  E2eDir dir;
  const std::vector<std::string> a{"/X", "/Oa.prn"}, b{"/X", "/Ob.prn", "/L30", "/W120", "/IN"};
  const RunResult aloneA = RunIn(dir, a);
  const std::string pageA = dir.Read("a.prn");
  const RunResult aloneB = RunIn(dir, b);
  const std::string pageB = dir.Read("b.prn");
  ASSERT_EQ(0, aloneA.exitCode);
  ASSERT_EQ(0, aloneB.exitCode);
  ASSERT_NE(pageA, pageB);
  for (int round = 0; round < 20 && !HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const auto [ra, rb] = RunTogether(dir, a, b);
    EXPECT_EQ(0, ra.exitCode);
    EXPECT_EQ(0, rb.exitCode);
    EXPECT_BYTES(aloneA.out, ra.out);
    EXPECT_BYTES(aloneB.out, rb.out);
    EXPECT_BYTES(pageA, dir.Read("a.prn"));
    EXPECT_BYTES(pageB, dir.Read("b.prn"));
  }
  EXPECT_FALSE(dir.Exists(kTst));
}

}  // namespace
