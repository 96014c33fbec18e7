// Which files a run prints and under which names: wildcards with totals,
// directories, names matched ignoring case, files that cannot be opened,
// and where the output goes when /O and /D are combined.
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/e2e/e2e_rows.h"

using namespace e2e;

namespace {

const std::string kCodes = "NP, T8, D, M5, W80, L60, ES";

// One file of the run as printed: its first page, its lines, the last eject.
std::string OnePage(const std::string& name, const std::vector<std::string>& lines) {
  return PageHead(name, 1) + AsPrinted(5, lines) + kEject;
}

TEST(FilesE2e, WildcardOverThreeFilesWithTotals) {
  const std::string hundred(100, 'h');
  RunCase({"*.txt",
           {{"b.txt", "b1\r\nb2\r\n"},
            {"a.txt", "a1\r\n"},
            {"c.TXT", hundred + "\r\n"},
            {"d.dat", "not printed\r\n"}},
           {"*.txt", "/Oout.prn"},
           kBanner + Summary(kCodes) + Progress("a.txt", 1, 1) + Progress("b.txt", 1, 2) +
               Progress("c.TXT", 1, 1) + Totals(3, 3, 5),
           kNpSetup + OnePage("a.txt", {"a1"}) + OnePage("b.txt", {"b1", "b2"}) +
               OnePage("c.TXT", {hundred.substr(0, 75), hundred.substr(75)}) + kReset,
           0});
}

TEST(FilesE2e, DirectoriesAndNames) {
  const Files docs{{"docs/x.txt", "x1\r\n"}, {"docs/y.txt", "y1\r\n"}, {"other.txt", "o\r\n"}};
  const std::string twoDocs = kBanner + Summary(kCodes) + Progress("DOCS\\x.txt", 1, 1) +
                              Progress("DOCS\\y.txt", 1, 1) + Totals(2, 2, 2);
  const std::string twoDocsPrinted =
      kNpSetup + OnePage("DOCS\\x.txt", {"x1"}) + OnePage("DOCS\\y.txt", {"y1"}) + kReset;
  std::vector<Case> cases{
      {"a directory prints every file in it",
       docs,
       {"docs", "/Oout.prn"},
       twoDocs,
       twoDocsPrinted,
       0},
      {"a directory with its backslash", docs, {"docs\\", "/Oout.prn"}, twoDocs, twoDocsPrinted, 0},
      {"a wildcard inside a directory",
       docs,
       {"Docs\\*.TXT", "/Oout.prn"},
       twoDocs,
       twoDocsPrinted,
       0},
      {"a name matched ignoring case is printed as the host spells it",
       {{"readme.txt", "r\r\n"}},
       {"README.TXT", "/Oout.prn"},
       kBanner + Summary(kCodes) + Progress("readme.txt", 1, 1),
       kNpSetup + OnePage("readme.txt", {"r"}) + kReset,
       0},
      {"blanks around the file name are ignored",
       {{"readme.txt", "r\r\n"}},
       {"  ReadMe.Txt ", "/Oout.prn"},
       kBanner + Summary(kCodes) + Progress("readme.txt", 1, 1),
       kNpSetup + OnePage("readme.txt", {"r"}) + kReset,
       0},
      {"a first parameter with a prefix is an option and the file specification",
       {{"-dummy.txt", "d\r\n"}},
       {"-dummy.txt", "/Oout.prn"},
       kBanner + Summary(kCodes) + Progress("-dummy.txt", 1, 1),
       kNpSetup + OnePage("-dummy.txt", {"d"}) + kReset,
       0},
      {"the current drive C: stands for the working directory",
       {{"readme.txt", "r\r\n"}},
       {"c:*.txt", "/Oout.prn"},
       kBanner + Summary(kCodes) + Progress("C:readme.txt", 1, 1),
       kNpSetup + OnePage("C:readme.txt", {"r"}) + kReset,
       0},
      {"any other drive is refused",
       {{"readme.txt", "r\r\n"}},
       {"d:readme.txt", "/Oout.prn"},
       kBanner + Line("Invalid File Name [d:readme.txt]. Program Abended."),
       "",
       9},
      {"a later file that cannot be opened ends the files, not the run",
       {{"sub/a.txt", "a1\r\n"}, {"sub/" + kTooLong, "never\r\n"}, {"sub/z.txt", "never\r\n"}},
       {"sub\\*.txt", "/Oout.prn"},
       kBanner + Summary(kCodes) + Progress("SUB\\a.txt", 1, 1) +
           ShortLine("Could not open [" + ("SUB\\" + kTooLong).substr(0, 255) +
                     "] Program Aborted"),
       kNpSetup + OnePage("SUB\\a.txt", {"a1"}) + kReset,
       0},
  };
  for (const Case& c : cases) RunCase(c);
}

TEST(FilesE2e, LongNameWrapsTheEraseCount) {
  // 244 + 6 + 16 backspaces, taken modulo 256: 10. The progress text and
  // the completion line are longer than 255 characters and are cut there.
  const std::string name = std::string(240, 'n') + ".txt";
  const std::string progress = Progress(name, 1, 1);
  EXPECT_NE(std::string::npos, progress.find("Page 1" + std::string(10, '\b') + "File "));
  RunCase({"244-character name",
           {{name, "x\r\n"}},
           {"*.txt", "/Oout.prn"},
           kBanner + Summary(kCodes) + progress,
           kNpSetup + OnePage(name, {"x"}) + kReset,
           0});
}

TEST(FilesE2e, OutputFiles) {
  {
    // A second /O takes over; the first file stays empty.
    E2eDir dir;
    WriteFiles(dir, {{"a.txt", "a1\r\n"}});
    RunResult r = RunIn(dir, {"a.txt", "/Ofirst.prn", "/Oout.prn"});
    EXPECT_EQ(0, r.exitCode);
    EXPECT_BYTES("", dir.Read("first.prn"));
    EXPECT_BYTES(kNpSetup + OnePage("a.txt", {"a1"}) + kReset, dir.Read("out.prn"));
  }
  // /D after /O keeps writing into the file; an existing file is replaced.
  RunCase({"/O then /D",
           {{"a.txt", "a1\r\n"}, {"out.prn", std::string(5000, 'z')}},
           {"a.txt", "/Oout.prn", "/D"},
           kBanner + Summary(kCodes) + Progress("a.txt", 1, 1),
           kNpSetup + OnePage("a.txt", {"a1"}) + kReset,
           0});
  // The name after /O is a DOS name: a directory in it is matched ignoring case.
  {
    E2eDir dir;
    WriteFiles(dir, {{"a.txt", "a1\r\n"}, {"Sub/keep", ""}});
    RunResult r = RunIn(dir, {"a.txt", "/OSUB\\Out.prn"});
    EXPECT_EQ(0, r.exitCode);
    EXPECT_BYTES(kNpSetup + OnePage("a.txt", {"a1"}) + kReset, dir.Read("Sub/Out.prn"));
  }
}

// A run never reads what it writes: the output file is passed over among
// the files found, under any name that leads to it, and /O never empties the
// one file that the first parameter names.
TEST(FilesE2e, OwnOutputIsNeverAnInput) {
  struct Link {
    std::string name, target;
    bool hard;
  };
  struct OwnCase {
    const char* what;
    Files files;
    std::vector<Link> links;
    std::vector<std::string> args;
    std::string console;
    std::string output;  // the file the printed bytes go to
    std::string printed;
    int exitCode;
  };
  const std::string kept = "keep me\r\n";
  const std::string refused = " can not be created. Vellumix Terminated";
  const std::string onlyA = kBanner + Summary(kCodes) + Progress("a.txt", 1, 1);
  const std::string aPrinted = kNpSetup + OnePage("a.txt", {"a1"}) + kReset;
  const Files aAndOld{{"a.txt", "a1\r\n"}, {"zz.txt", "old output\r\n"}};
  const Files in{{"in.txt", kept}};
  const std::vector<OwnCase> cases{
      {"a wildcard that matches the output file",
       aAndOld,
       {},
       {"*.txt", "/Ozz.txt"},
       onlyA,
       "zz.txt",
       aPrinted,
       0},
      {"the output named in other letters",
       aAndOld,
       {},
       {"*.TXT", "/OZZ.Txt"},
       onlyA,
       "zz.txt",
       aPrinted,
       0},
      {"a link to the output among the files found",
       {{"a.txt", "a1\r\n"}},
       {{"link.txt", "out.prn", false}},
       {"*.txt", "/Oout.prn"},
       onlyA,
       "out.prn",
       aPrinted,
       0},
      {"the output file inside the directory printed",
       {{"sub/a.txt", "a1\r\n"}},
       {},
       {"sub", "/OSUB\\out.prn"},
       kBanner + Summary(kCodes) + Progress("SUB\\a.txt", 1, 1),
       "sub/out.prn",
       kNpSetup + OnePage("SUB\\a.txt", {"a1"}) + kReset,
       0},
      {"the output file is the only match",
       {{"out.prn", "old\r\n"}},
       {},
       {"*.prn", "/Oout.prn"},
       kBanner + Line("No Files named [*.prn] to process. Program Ended."),
       "out.prn",
       "",
       9},
      {"a wildcard: /O still empties the file it names, which is passed over",
       {{"a.txt", "a1\r\n"}, {"in.txt", kept}},
       {},
       {"*.txt", "/Oin.txt"},
       onlyA,
       "in.txt",
       aPrinted,
       0},
      {"/O names the file to print",
       in,
       {},
       {"in.txt", "/Oin.txt"},
       kBanner + Line("File: in.txt" + refused),
       "in.txt",
       kept,
       9},
      {"/O names it in other letters",
       in,
       {},
       {"in.txt", "/OIN.TXT"},
       kBanner + Line("File: IN.TXT" + refused),
       "in.txt",
       kept,
       9},
      {"/O names it with its directory",
       in,
       {},
       {"IN.TXT", "/Oc:.\\In.txt"},
       kBanner + Line("File: c:.\\In.txt" + refused),
       "in.txt",
       kept,
       9},
      {"/O names a symbolic link to it",
       in,
       {{"sym.txt", "in.txt", false}},
       {"in.txt", "/Osym.txt"},
       kBanner + Line("File: sym.txt" + refused),
       "in.txt",
       kept,
       9},
      {"/O names a second name of it",
       in,
       {{"hard.txt", "in.txt", true}},
       {"in.txt", "/Ohard.txt"},
       kBanner + Line("File: hard.txt" + refused),
       "in.txt",
       kept,
       9},
      {"/O names it, the file through a link",
       in,
       {{"sym.txt", "in.txt", false}},
       {"sym.txt", "/Oin.txt"},
       kBanner + Line("File: in.txt" + refused),
       "in.txt",
       kept,
       9},
  };
  for (const OwnCase& c : cases) {
    SCOPED_TRACE(c.what);
    E2eDir dir;
    WriteFiles(dir, c.files);
    for (const Link& l : c.links) {
      const std::string from = dir.path() + "/" + l.name;
      const std::string to = l.hard ? dir.path() + "/" + l.target : l.target;
      ASSERT_EQ(0, l.hard ? ::link(to.c_str(), from.c_str()) : ::symlink(to.c_str(), from.c_str()));
    }
    RunResult r = RunIn(dir, c.args);
    EXPECT_BYTES(c.console, r.out);
    EXPECT_EQ(c.exitCode, r.exitCode);
    EXPECT_BYTES(c.printed, dir.Read(c.output));
  }
}

// A host name may hold what a DOS name cannot: "*", "?", "\\", a device
// name. A name the search returns is opened as the host spells it, and the
// pattern's wildcards match such characters as any other.
TEST(FilesE2e, HostNamesThatAreNoDosNames) {
  const std::vector<std::string> odd{"*x.txt",   "a.txt",    "b?.txt",  "bx.txt",
                                     "d\\e.txt", "lpt1.txt", "nul.txt", "z.txt"};
  struct NamesCase {
    std::string spec;
    std::vector<std::string> printed;
  } cases[] = {
      {"*.txt", odd},
      {"b?.txt", {"b?.txt", "bx.txt"}},
      {"*X.TXT", {"*x.txt", "bx.txt"}},
      {"nul.txt", {"nul.txt"}},
  };
  for (const NamesCase& c : cases) {
    SCOPED_TRACE(c.spec);
    E2eDir dir;
    for (const std::string& name : odd) WriteFiles(dir, {{name, "x\r\n"}});
    std::string console = kBanner + Summary(kCodes), printed = kNpSetup;
    for (const std::string& name : c.printed) {
      console += Progress(name, 1, 1);
      printed += OnePage(name, {"x"});
    }
    const long n = static_cast<long>(c.printed.size());
    if (n > 1) console += Totals(n, n, n);
    RunResult r = RunIn(dir, {c.spec, "/Oout.prn"});
    EXPECT_BYTES(console, r.out);
    EXPECT_EQ(0, r.exitCode);
    EXPECT_BYTES(printed + kReset, dir.Read("out.prn"));
  }
}

// An option text holds 80 characters, so an /O name holds 78: a longer one
// is refused whole, and the file its first 78 characters name is never
// touched.
TEST(FilesE2e, OutputNameThatDoesNotFitIsRefused) {
  const std::string name78 = std::string(74, 'n') + ".prn";
  const std::string other = "another file of the user's\r\n";
  for (std::size_t length : {78, 79, 90}) {
    SCOPED_TRACE(length);
    E2eDir dir;
    WriteFiles(dir, {{"a.txt", "a1\r\n"}, {name78, other}});
    const std::string name = name78 + std::string(length - 78, 'x');
    RunResult r = RunIn(dir, {"a.txt", "/O" + name});
    if (length == 78) {
      EXPECT_EQ(0, r.exitCode);
      EXPECT_BYTES(kNpSetup + OnePage("a.txt", {"a1"}) + kReset, dir.Read(name78));
      continue;
    }
    EXPECT_BYTES(kBanner + Line("File: " + name + " can not be created. Vellumix Terminated"),
                 r.out);
    EXPECT_EQ(9, r.exitCode);
    EXPECT_BYTES(other, dir.Read(name78));
    EXPECT_FALSE(dir.Exists(name));
  }
}

TEST(FilesE2e, ConsoleIntoAClosedPipe) {
  // Nobody reads the console: the run still prints everything and ends normally.
  E2eDir dir;
  WriteFiles(dir, {{"a.txt", "a1\r\n"}, {"b.txt", AsFile(Numbered("b", 1, 3000))}});
  RunResult r = dir.RunIntoClosedPipe({"*.txt", "/Oout.prn"}, QuietEnv(dir));
  EXPECT_EQ(0, r.exitCode);
  std::string b;
  const auto lines = Numbered("b", 1, 3000);
  for (std::size_t p = 0; p * 58 <= lines.size(); ++p) {
    b += PageHead("b.txt", static_cast<long>(p + 1));
    for (std::size_t i = p * 58; i < std::min(lines.size(), (p + 1) * 58); ++i)
      b += Printed(5, lines[i]);
  }
  EXPECT_BYTES(kNpSetup + OnePage("a.txt", {"a1"}) + b + kEject + kReset, dir.Read("out.prn"));
}

TEST(FilesE2e, FullDiskAtTheEndOfTheRun) {
  // The output file may not grow past 1024 bytes: what is still held back
  // at the end cannot be delivered, and the run says so.
  E2eDir dir;
  const auto lines = Numbered("line ", 1, 100);
  WriteFiles(dir, {{"a.txt", AsFile(lines)}});
  RunResult r = dir.RunWithFileSizeLimit({"a.txt", "/Oout.prn"}, 1024, QuietEnv(dir));
  EXPECT_BYTES(kBanner + Summary(kCodes) + Progress("a.txt", 2, 100) + Line(" ") +
                   "Printer not Ready, Try Again?" + Line(" ") + Line(" ") +
                   Line("Printer Problems - Program Aborted"),
               r.out);
  EXPECT_EQ(9, r.exitCode);
  const std::string all = kNpSetup + PageHead("a.txt", 1) +
                          AsPrinted(5, {lines.begin(), lines.begin() + 58}) + PageHead("a.txt", 2) +
                          AsPrinted(5, {lines.begin() + 58, lines.end()}) + kEject + kReset;
  EXPECT_BYTES(all.substr(0, 1024), dir.Read("out.prn"));
}

TEST(FilesE2e, MarginIsRefusedBeforeTheSearch) {
  RunCase({"a missing file with a margin too wide",
           {},
           {"missing.txt", "/M90"},
           kBanner + Line("Left Margin 90 must be less than Line Width 80 - Program Aborted"),
           std::nullopt,
           9});
}

}  // namespace
