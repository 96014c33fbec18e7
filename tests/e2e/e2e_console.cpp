// The console side of a run: the banner and usage screen, every stop of the
// run sequence with its message and exit code, and the options with their
// messages and the "Options In Effect: " line they lead to.
#include <gtest/gtest.h>

#include "tests/e2e/e2e_rows.h"

using namespace e2e;

namespace {

// The summary at the end shows the settings in effect when no option has been applied: portrait
// NP, tabs of 8, port 1, margin 5, width 80, length 60. OptionsAndSummary expects the same values
// for a run without options, so a changed default has to be changed in both places.
const std::string kUsage =
    Line("Syntax: Vellumix filename.ext <Options>") +
    Line("  /B   - Duplex Print (on HPJL III and IIIsi)") +
    Line("  /S   - Customize Vellumix /X - Vellumix Test Mode") +
    Line("  /Z   - Force use of Custom Init String") +
    Line("  /T## - Expand Tabs        /M## - Left Margin") +
    Line("  /W## - Line Width         /L## - Page Length") +
    Line("  /P#  - Send to Port #     /E[S,W,T] - Set EOL treatment") +
    Line("  /N[P,L]  - LJ II  - use default installed font") +
    Line("     P  - Portrait Mode  :  L  - Landscape Mode") +
    Line("  /C[P,L,N,2,3,4] - LJ II - use LinePrinter font") +
    Line("     P  - Portrait Mode  :  L  - Landscape Mode") +
    Line("     N  - 2 column Portrait mode with /EW /L88 /W60") +
    Line("     2,3,4  - Multi-column Landscape Mode with /L66") +
    Line("  /I[C,2]- IBM/Epson (DOT Matrix) printer in Compressed Mode") +
    Line("     C  -  Normal Portrait Mode") + Line("     2  -  2 column mode") +
    Line("  /IN  - No Init/Reset Strings") +
    Line("  /F[B,I][A,P,S] - Mainframe FBA/VBA Print File Conversion and Print") +
    Line("  /H - Header Overrides  /# - Line and Page counts only (No Print)") +
    Line("  /D - Send to PRN:  /Oprint.out - Send output to file print.out") +
    Line("  /J - Do not Strip ASCII Junk  /Q - Submit print job to print.com") +
    Summary("NP, T8, P1, M5, W80, L60, ES");

// No argument at all and a first argument that starts with a question mark, bare or after one of
// the prefixes /, - and \, lead to the same screen with exit code 0. Text after the question mark
// is ignored, as in ?anything. A following /CL is not applied either: the expected summary still
// says NP.
TEST(ConsoleE2e, UsageScreen) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"?"}, {"/?"}, {"-?"}, {"\\?"}, {"?anything"}, {"?", "/CL"}}) {
    // Brackets keep the arguments apart in the label, so the last row reads [?][/CL] and the row
    // without arguments has an empty label. The string lives until RunCase returns, which keeps
    // the pointer from c_str() valid for the whole case.
    std::string shown;
    for (const auto& a : args) shown += "[" + a + "]";
    RunCase({shown.c_str(), {}, args, kBanner + kUsage, std::nullopt, 0});
  }
}

// OptionsAndSummary relies on this file having exactly one line: its progress text expects 1 line
// for each row but the /X one. A second line here would break those rows.
const Files kOneFile{{"a.txt", "hello\r\n"}};

// Each stop is expected with exit code 9 and its message directly after the banner, without a
// summary of the options, so these checks must come before the run announces its settings.
TEST(ConsoleE2e, StopsOfTheRun) {
  // Some rows pin the order of the checks. A missing file together with /Oout.prn expects an empty
  // output file, not none, because the file is created before the input is looked for. /L66 alone
  // is taken as the file name, since the first parameter is the file specification whatever it
  // looks like. A margin equal to the width stops the run too: 80 is not less than 80.
  std::vector<Case> cases{
      {"a file that does not exist",
       kOneFile,
       {"missing.txt"},
       kBanner + Line("Invalid File Name [missing.txt]. Program Abended."),
       std::nullopt,
       9},
      {"a wildcard without a match",
       kOneFile,
       {"*.xyz"},
       kBanner + Line("No Files named [*.xyz] to process. Program Ended."),
       std::nullopt,
       9},
      {"a directory that does not exist",
       kOneFile,
       {"nodir\\x.txt"},
       kBanner + Line("No Files named [nodir\\x.txt] to process. Program Ended."),
       std::nullopt,
       9},
      {"an option as the only parameter is also the file specification",
       kOneFile,
       {"/L66"},
       kBanner + Line("Invalid File Name [/L66]. Program Abended."),
       std::nullopt,
       9},
      {"the first file cannot be opened",
       {{"sub/" + kTooLong, "hello\r\n"}},
       {"sub\\*.txt", "/Oout.prn"},
       kBanner + ShortLine("Could not open [" + ("SUB\\" + kTooLong).substr(0, 255) +
                           "] Program Aborted"),
       "",
       9},
      {"the output file cannot be created",
       kOneFile,
       {"a.txt", "/Onodir\\o.prn"},
       kBanner + Line("File: nodir\\o.prn can not be created. Vellumix Terminated"),
       std::nullopt,
       9},
      {"/O without a name",
       kOneFile,
       {"a.txt", "/O"},
       kBanner + Line("File:  can not be created. Vellumix Terminated"),
       std::nullopt,
       9},
      {"/O is created before the file is looked for",
       kOneFile,
       {"missing.txt", "/Oout.prn"},
       kBanner + Line("Invalid File Name [missing.txt]. Program Abended."),
       "",
       9},
      {"/Q without a spooler",
       kOneFile,
       {"a.txt", "/Q"},
       kBanner + Line("Print.com is not installed - /Q parameter can not be used") +
           Line("Vellumix Terminated"),
       std::nullopt,
       9},
      {"/Z without stored custom strings",
       kOneFile,
       {"a.txt", "/Z"},
       kBanner + Line("Custom Init String Not initializad via /S Parameter") +
           Line("Vellumix Terminated.  Please config Vellumix."),
       std::nullopt,
       9},
      {"a margin as wide as the line",
       kOneFile,
       {"a.txt", "/M80", "/#"},
       kBanner + Line("Left Margin 80 must be less than Line Width 80 - Program Aborted"),
       std::nullopt,
       9},
      {"a margin wider than the line",
       kOneFile,
       {"a.txt", "/W10", "/M20", "/Oout.prn"},
       kBanner + Line("Left Margin 20 must be less than Line Width 10 - Program Aborted"),
       std::nullopt,
       9},
  };
  // These names are refused for their form, before any search. That is why a<b*.txt expects the
  // invalid name message although it has a wildcard, where *.xyz above gets the message that no
  // files were found. The fourth name holds two backslashes in a row once the C++ escapes are
  // read.
  for (const char* spec : {"a<b*.txt", "ab:c", "a::b", "x\\\\y.txt", "a/b.txt"})
    cases.push_back(
        Case{spec,
             kOneFile,
             {spec},
             kBanner + Line(std::string("Invalid File Name [") + spec + "]. Program Abended."),
             std::nullopt,
             9});
  // A file of this name is really created, because a missing file gives the same message: only
  // with the file present does the row show that the length is what is refused.
  const std::string longSpec(77, 'x');
  cases.push_back({"77 characters",
                   {{longSpec, "x\r\n"}},
                   {longSpec},
                   kBanner + Line("Invalid File Name [" + longSpec + "]. Program Abended."),
                   std::nullopt,
                   9});
  for (const Case& c : cases) RunCase(c);
}

// a.txt counted (/# last), after the options; the console shows the
// messages, the summary and the progress of the one file.
struct OptionRow {
  std::vector<std::string> options;
  // Whole console lines expected between the banner and the summary. Empty means the option was
  // taken, or ignored without a word.
  std::string messages;
  // The settings in the order the summary prints them, not the order of the options. Each ends in
  // # or has it before H, because the test adds /# to every row.
  std::string codes;
  // Only rows that leave very few lines to a page, and the test page, need another count.
  long pages = 1;
};

// Numbers are read as signed 32-bit values, with $ for hexadecimal, and then cut to a byte: /M300
// gives 300 - 256 = 44, /T65540 gives 4 and /M$a gives 10. 2147483647 is still read, though the
// tab size stays 8, while 2147483648 is reported as invalid. The page length also depends on the
// value it replaces: from 60, /L50 gives 52 and /L57 gives 59, but /L58 stays 58, and a second
// /L50 gives 50.
TEST(ConsoleE2e, OptionsAndSummary) {
  // Also the expectation for each refused or ignored value, which must leave the defaults
  // untouched.
  const std::string np = "NP, T8, P1, M5, W80, L60, ES, #";
  // Reached by /cl, -CL and \Cl alike, since the prefix and the case of the letters do not matter,
  // and by /CL after /C2, since a later mode replaces the earlier one's margin, width and length.
  const std::string cl = "CL, T8, P1, M0, W176, L60, ES, #";
  // In this mode /W gives the width of the whole sheet, and a column gets half of it less 6: 132 /
  // 2 - 6 = 60, and /W14 gives 1. /W13 would give 0 and is refused. /L loses 2, so /L4 gives 2 and
  // /L3 is refused. After a later /CL the sums still apply but the limits do not: /W1 gives 0 - 6,
  // which is 250 in a byte, and /L2 gives 0.
  const std::string i2 = "I2, T8, P1, M0, W60, L60, EW, #";
  // Expected only when /M follows the column mode. In the other order, /M10 and then /C3, the mode
  // sets the margin to 0 and nothing is said.
  const std::string multiColM =
      Line("/M option not valid with MultiCol Parameters - M Parameter Ignored");
  // Order matters for the port as well: /P2 after /D is reported and ignored, while /D after /P2
  // wins silently.
  std::vector<OptionRow> rows{
      {{}, "", np},
      {{"/C3"}, "", "C3, T8, P1, M0, W52, L66, ES, #"},
      {{"/FBA"}, "", "CL, T8, P1, M10, W176, L60, ES, FBA, #, H"},
      {{"/FIS"}, "", "IC, T8, P1, M0, W133, L60, ES, FBA, #, H"},
      {{"/D"}, "", "NP, T8, D, M5, W80, L60, ES, #"},
      {{"/P3"}, "", "NP, T8, P3, M5, W80, L60, ES, #"},
      {{"/cl"}, "", cl},
      {{"-CL"}, "", cl},
      {{"\\Cl"}, "", cl},
      {{"/C2", "/CL"}, "", cl},
      {{"/CP"}, "", "CP, T8, P1, M8, W133, L80, ES, #"},
      {{"/NL"}, "", "NL, T8, P1, M0, W106, L45, ES, #"},
      {{"/IC"}, "", "IC, T8, P1, M0, W133, L60, ES, #"},
      {{"/in"}, "", "IN, T8, P1, M0, W80, L60, ES, #"},
      {{"/CN"}, "", "CN, T8, P1, M0, W60, L88, EW, #"},
      {{"/C4"}, "", "C4, T8, P1, M0, W38, L66, EW, #"},
      {{"/M300"}, "", "NP, T8, P1, M44, W80, L60, ES, #"},
      {{"/M$a"}, "", "NP, T8, P1, M10, W80, L60, ES, #"},
      {{"/T65540"}, "", "NP, T4, P1, M5, W80, L60, ES, #"},
      {{"/L50"}, "", "NP, T8, P1, M5, W80, L52, ES, #"},
      {{"/L50", "/L50"}, "", "NP, T8, P1, M5, W80, L50, ES, #"},
      {{"/L57"}, "", "NP, T8, P1, M5, W80, L59, ES, #"},
      {{"/L58"}, "", "NP, T8, P1, M5, W80, L58, ES, #"},
      {{"/L66"}, "", "NP, T8, P1, M5, W80, L66, ES, #"},
      {{"/W$50"}, "", np},
      {{"/W+80"}, "", np},
      {{"/W0"}, "", np},
      {{"/W-5"}, "", np},
      {{"/E", "/Ex"}, "", np},
      {{"/ET"}, "", "NP, T8, P1, M5, W80, L60, ET, #"},
      {{"/ew"}, "", "NP, T8, P1, M5, W80, L60, EW, #"},
      {{"/I2", "/W132"}, "", i2},
      {{"/I2", "/W100"}, "", "I2, T8, P1, M0, W44, L60, EW, #"},
      {{"/I2", "/W14"}, "", "I2, T8, P1, M0, W1, L60, EW, #"},
      {{"/I2", "/W244"}, "", "I2, T8, P1, M0, W116, L60, EW, #"},
      {{"/I2", "/Wabc"}, InvalidOverride("/Wabc"), i2},
      {{"/I2", "/W12"}, InvalidOverride("/W12"), i2},
      {{"/I2", "/W13"}, InvalidOverride("/W13"), i2},
      {{"/I2", "/W1"}, InvalidOverride("/W1"), i2},
      {{"/I2", "/W246"}, InvalidOverride("/W246"), i2},
      {{"/I2", "/L70"}, "", "I2, T8, P1, M0, W60, L68, EW, #"},
      {{"/I2", "/L4"}, "", "I2, T8, P1, M0, W60, L2, EW, #", 2},
      {{"/I2", "/L3"}, InvalidOverride("/L3"), i2},
      {{"/I2", "/CL", "/L2"}, "", "CL, T8, P1, M0, W176, L0, EW, #", 2},
      {{"/I2", "/CL", "/W1"}, "", "CL, T8, P1, M0, W250, L60, EW, #"},
      {{"/I2", "/CL", "/W132"}, "", "CL, T8, P1, M0, W60, L60, EW, #"},
      {{"/I2", "/L2"}, InvalidOverride("/L2"), i2},
      {{"/I2", "/L-5"}, InvalidOverride("/L-5"), i2},
      {{"/I2", "/L91"}, Line("Maximum Linesize for /I2 mode is 90 - /L Parameter Ignored"), i2},
      {{"/C2", "/L70"},
       Line("/L option not valid with Laser MultiCol Parameters - L Parameter Ignored"),
       "C2, T8, P1, M0, W81, L66, ES, #"},
      {{"/C2", "/W50"},
       Line("/W option not valid with Laser MultiCol Parameters - W Parameter Ignored"),
       "C2, T8, P1, M0, W81, L66, ES, #"},
      {{"/C3", "/M10"}, multiColM, "C3, T8, P1, M0, W52, L66, ES, #"},
      {{"/I2", "/M10"}, multiColM, i2},
      {{"/M10", "/C3"}, "", "C3, T8, P1, M0, W52, L66, ES, #"},
      {{"/P0"}, Line("Invalid Port Assignment - [/P0] - Parameter Ignored"), np},
      {{"/P4"}, Line("Invalid Port Assignment - [/P4] - Parameter Ignored"), np},
      {{"/Px"}, InvalidOverride("/Px"), np},
      {{"/D", "/P2"},
       Line("/D option in use - [/P2] - Parameter Ignored"),
       "NP, T8, D, M5, W80, L60, ES, #"},
      {{"/P2", "/D"}, "", "NP, T8, D, M5, W80, L60, ES, #"},
      {{"/T2147483647"}, "", np},
      {{"/T-2147483648"}, "", np},
      {{"/T2147483648"}, InvalidOverride("/T2147483648"), np},
      {{"/T-2147483649"}, InvalidOverride("/T-2147483649"), np},
      {{"/M4294967296"}, InvalidOverride("/M4294967296"), np},
      {{"/W"}, InvalidOverride("/W"), np},
      {{"/W$"}, InvalidOverride("/W$"), np},
      {{"/W8x"}, InvalidOverride("/W8x"), np},
      {{"/HYYB"}, "", np + ", H"},
      {{"/HB"}, "", np},
      {{"/HB", "/CL"}, "", cl},
      {{"/HYYB", "/CL"}, "", cl + ", H"},
      {{"/C2", "/HYYB"}, "", "C2, T8, P1, M0, W81, L66, ES, #"},
      {{"/X"}, "", "NP, T8, P1, M0, W80, L60, ES, #, H", 3},
  };
  // A letter without its second part, an unknown letter, a bare slash and a missing prefix all get
  // the same message, quoting the option as typed, and the run goes on with the defaults. /E and
  // /Ex are not in this list because they are ignored without a message.
  for (const char* bad :
       {"/C", "/Cx", "/N", "/Nx", "/I", "/Ix", "/F", "/Fx", "/K", "/", "CL", "/1"})
    rows.push_back({{bad}, InvalidOverride(bad), np});
  // Option letters are plain ASCII letters: an accented letter is not the
  // capital's other case, even where the national table drops its accent.
  for (const char* accented : {"/\x82W",
                               "/\xA1"
                               "C",
                               "/F\x8B"})
    rows.push_back({{accented}, InvalidOverride(accented), np});
  // An option text holds at most 80 characters.
  const std::string longOption = "/K" + std::string(100, 'x');
  // The option has 102 characters, so the message shows /K and 78 of the 100 x's.
  rows.push_back({{longOption}, InvalidOverride(longOption.substr(0, 80)), np});

  for (const OptionRow& row : rows) {
    std::string what;
    for (const auto& o : row.options) what += o + " ";
    std::vector<std::string> args{"a.txt"};
    args.insert(args.end(), row.options.begin(), row.options.end());
    args.push_back("/#");
    // The check for an empty list must come first, since the first row has no options to index.
    // Only the first option is looked at, so a row for the test page has to begin with /X.
    bool test = !row.options.empty() && row.options[0] == "/X";
    // With /X the built-in page is counted in place of a.txt, so the progress names Vellumix.tst
    // and its 65 lines.
    RunCase({what.c_str(), kOneFile, args,
             kBanner + row.messages + Summary(row.codes) +
                 Progress(test ? "Vellumix.tst" : "a.txt", row.pages, test ? 65 : 1),
             std::nullopt, 0});
  }
}

}  // namespace
