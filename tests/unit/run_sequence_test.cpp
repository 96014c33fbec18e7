// Whole runs in-process: the stored start parameters split into options,
// stored custom strings, and the spooler at the end of the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "settings/PrintSettings.h"
#include "tests/support/SimRun.h"

namespace {

// Runs the program in-process against simulated services and checks what it leaves behind: exit
// status, console text, output files and submitted spool jobs. Input files and stored settings go
// into a SimRun before Run is called, since the run reads both. Console text is often anchored at
// its first or last character, so that extra or reordered messages there fail as well.
const std::string kBanner = "Vellum Writer V2.4\r\n";

std::string Line(const std::string& s) {
  return s + "\r\n";
}

std::string Invalid(const std::string& option) {
  return Line("Invalid OverRide String - [" + option + "] - Parameter Ignored");
}

// What a run writes before the progress of its first file: the banner, the
// messages of the options, the summary line.
std::string ConsoleBeforeProgress(const std::string& startParams,
                                  const std::vector<std::string>& args) {
  SimRun run;
  run.WriteFile("a.txt", "x\r\n");
  SetCloneString(run.stored, kStartParamsOffset, startParams);
  EXPECT_EQ(0, run.Run(args));
  const std::string& out = run.sim.console.out;
  // If the progress text is absent, find gives npos and substr returns the whole output, so a run
  // that stops early shows everything it wrote. The result is a copy, which matters because out
  // refers into run.
  return out.substr(0, out.find("Printing File: "));
}

struct StartParamsRow {
  std::string stored;
  std::string messages;
  std::string codes;  // with /# on the command line
};

// A lead character (/, - or \) starts a new option even inside another, and the piece it cuts
// short is dropped silently. So /L66/W100; leaves L at 60 and sets W to 100, while /Oprint-1.out;
// loses /Oprint and reports -1.out as invalid. Text before the first lead character and a doubled
// semicolon do nothing. In the last row /C3 fixes the margin at 0, so the later /M10 is refused.
TEST(StartParameters, AnOptionCountsOnlyWhenABlankSemicolonOrCommaEndsIt) {
  const std::vector<StartParamsRow> rows{
      {"/NP", "", "NP, T8, P1, M5, W80, L60, ES"},
      {"/M3", "", "NP, T8, P1, M5, W80, L60, ES"},
      {"/L66;/W100;", "", "NP, T8, P1, M5, W100, L66, ES"},
      {"/L66/W100;", "", "NP, T8, P1, M5, W100, L60, ES"},
      {"/L66 /W100", "", "NP, T8, P1, M5, W80, L66, ES"},
      {"-L66,\\W100 ", "", "NP, T8, P1, M5, W100, L66, ES"},
      {"xy /M3;;", "", "NP, T8, P1, M3, W80, L60, ES"},
      {"/Oprint-1.out;", Invalid("-1.out"), "NP, T8, P1, M5, W80, L60, ES"},
      {"/;", Invalid("/"), "NP, T8, P1, M5, W80, L60, ES"},
      {"/C3;/M10;", Line("/M option not valid with MultiCol Parameters - M Parameter Ignored"),
       "C3, T8, P1, M0, W52, L66, ES"},
  };
  for (const StartParamsRow& row : rows) {
    SCOPED_TRACE(row.stored);
    EXPECT_EQ(kBanner + row.messages + Line("Options In Effect: " + row.codes + ", #"),
              ConsoleBeforeProgress(row.stored, {"a.txt", "/#"}));
  }
}

// Stored options are applied first, so M3 gives way to M7, while the stored # stays in the
// summary. An argument needs no terminator.
TEST(StartParameters, CommandLineComesAfterThem) {
  EXPECT_EQ(kBanner + Line("Options In Effect: NP, T8, P1, M7, W80, L60, ES, #"),
            ConsoleBeforeProgress("/M3;/#;", {"a.txt", "/M7"}));
}

TEST(StartParameters, StoredOptionFileIsNotCreatedWhenTheTextIsSplit) {
  SimRun run;
  run.WriteFile("a.txt", "x\r\n");
  SetCloneString(run.stored, kStartParamsOffset, "/Oprint-1.out;");
  EXPECT_EQ(0, run.Run({"a.txt", "/#"}));
  // The dash cuts /Oprint off before any terminator, so neither the shortened name nor the full
  // one may appear on disk.
  EXPECT_FALSE(std::filesystem::exists(run.dir + "/print"));
  EXPECT_FALSE(std::filesystem::exists(run.dir + "/print-1.out"));
}

TEST(StartParameters, UsageScreenShowsTheirEffectAndEndsWithZero) {
  SimRun run;
  SetCloneString(run.stored, kStartParamsOffset, "/K;/L66;");
  EXPECT_EQ(0, run.Run({}));
  const std::string& out = run.sim.console.out;
  EXPECT_EQ(0u, out.find(kBanner + Invalid("/K") + Line("Syntax: Vellumix filename.ext <Options>")))
      << out;
  const std::string last = Line("Options In Effect: NP, T8, P1, M5, W80, L66, ES");
  // Without this check a shorter output would make the unsigned subtraction wrap and substr throw.
  ASSERT_GE(out.size(), last.size());
  EXPECT_EQ(last, out.substr(out.size() - last.size()));
}

TEST(StartParameters, AStoredOptionThatEndsEveryRunDoesNotKeepTheDialogAway) {
  for (const char* first : {"/S", "-s", "\\S"}) {
    SCOPED_TRACE(first);
    SimRun run;
    SetCloneString(run.stored, kStartParamsOffset, "/Z;");
    // Both paths end with status 9, so only the messages tell them apart: with /S as first
    // argument the dialog is reached before the stored /Z can stop the run.
    EXPECT_EQ(9, run.Run({first}));
    // Reached the dialog, which wants the program's own directory.
    EXPECT_EQ(std::string::npos, run.sim.console.out.find("Custom Init String Not initializad"));
    EXPECT_NE(std::string::npos,
              run.sim.console.out.find("Vellumix.exe Directory must be the Default Directory"))
        << run.sim.console.out;
  }
  SimRun run;  // any other run still applies them
  SetCloneString(run.stored, kStartParamsOffset, "/Z;");
  run.WriteFile("a.txt", "x\r\n");
  EXPECT_EQ(9, run.Run({"a.txt", "/S"}));
  EXPECT_NE(std::string::npos, run.sim.console.out.find("Custom Init String Not initializad"));
}

TEST(CustomStrings, StoredYesStartsInCustomModeWithPageEjects) {
  SimRun run;
  std::string lines;
  // 58 lines are enough to run past page 1 at L60, so the output must hold a page change.
  for (int i = 0; i < 58; ++i) lines += "x\r\n";
  run.WriteFile("a.txt", lines);
  // Both \027 and /027 become the character with decimal code 27.
  SetCloneString(run.stored, kCustomInitOffset, "\\027E/027&l1O");
  SetCloneString(run.stored, kCustomResetOffset, "\\027E");
  run.stored.bytes[kUseCustomStringsOffset] = 'Y';
  EXPECT_EQ(0, run.Run({"a.txt", "/Oout.prn"}));
  EXPECT_EQ(0u, run.sim.console.out.find(kBanner +
                                         Line("Options In Effect: CU, T8, D, M5, W80, L60, ES")))
      << run.sim.console.out;
  const std::string printed = run.ReadFile("out.prn");
  // The literal is split because E is a hex digit and would otherwise be read as part of the \x1b
  // escape. The five blanks are the M5 margin.
  EXPECT_EQ(0u, printed.find("\x1b"
                             "E\x1b&l1O     \xC4\xC4[a.txt - "))
      << printed;
  // The full page is ejected before the header of page 2.
  EXPECT_NE(std::string::npos, printed.find("     x\r\n\r\f     \xC4\xC4[a.txt - "));
  // Fourteen characters: a line end, six blanks, a line end, CR with form feed, and the two of the
  // reset string.
  EXPECT_EQ(
      "\r\n      \r\n\r\f\x1b"
      "E",
      printed.substr(printed.size() - 14));
}

// A column layout keeps its own page rules under the custom strings.
TEST(CustomStrings, ColumnLayoutKeepsItsSheets) {
  SimRun run;
  run.WriteFile("a.txt", "x\r\n");
  run.stored.bytes[kUseCustomStringsOffset] = 'Y';
  EXPECT_EQ(0, run.Run({"a.txt", "/C2", "/Z", "/Oout.prn"}));
  const std::string printed = run.ReadFile("out.prn");
  EXPECT_NE(std::string::npos, printed.find("\xDA\xC4\xC4")) << printed;  // framed columns
}

TEST(CustomStrings, ForcedWithZAfterALayoutShowsTheLayout) {
  SimRun run;
  run.WriteFile("a.txt", "x\r\n");
  run.stored.bytes[kUseCustomStringsOffset] = 'Y';
  EXPECT_EQ(0, run.Run({"a.txt", "/C2", "/Z", "/#"}));
  EXPECT_EQ(0u, run.sim.console.out.find(
                    kBanner + Line("Options In Effect: C2, T8, P1, M0, W81, L66, ES, #")))
      << run.sim.console.out;
}

TEST(Spooler, SpoolFileIsClosedThenSubmitted) {
  // A refused job changes only the final message; the exit status stays 0. A fresh SimRun per pass
  // keeps the count of submitted jobs at one.
  for (std::uint8_t answer : {0, 1}) {
    SimRun run;
    run.WriteFile("a.txt", "x\r\n");
    run.WriteFile("b.txt", "y\r\n");
    run.sim.spooler.installed = true;
    run.sim.spooler.result = answer;
    EXPECT_EQ(0, run.Run({"*.txt", "/Q"}));
    const std::string& out = run.sim.console.out;
    const std::string end =
        Line("Print Total: 2 Files, 2 Pages, 2 Lines Printed.") +
        Line(answer == 0 ? "Printer Job Submitted." : "Unable to submit print job");
    ASSERT_GE(out.size(), end.size());
    EXPECT_EQ(end, out.substr(out.size() - end.size()));
    ASSERT_EQ(1u, run.sim.spooler.submitted.size());
    // The name with its backslash is 13 characters, so this asks that the submitted path end in
    // it.
    EXPECT_EQ(run.sim.spooler.submitted[0].size() - 13,
              run.sim.spooler.submitted[0].rfind("\\vellumix.swp"));
    const std::string spooled = run.ReadFile("vellumix.swp");
    EXPECT_EQ(0u, spooled.find("\x1b"
                               "E\x1b&l0o6d66P"));
    EXPECT_EQ(
        "     y\r\n\r\f\x1b"
        "E",
        spooled.substr(spooled.size() - 12));
  }
}

TEST(Spooler, CountOnlySubmitsAnEmptySpoolFile) {
  SimRun run;
  run.WriteFile("a.txt", "x\r\n");
  run.sim.spooler.installed = true;
  EXPECT_EQ(0, run.Run({"a.txt", "/Q", "/#"}));
  // With /# no page reaches the spool file, yet the job is still submitted once.
  EXPECT_EQ("", run.ReadFile("vellumix.swp"));
  EXPECT_EQ(1u, run.sim.spooler.submitted.size());
  const std::string ok = Line("Printer Job Submitted.");
  EXPECT_EQ(ok, run.sim.console.out.substr(run.sim.console.out.size() - ok.size()));
}

// The spool file is the run's output: a search that finds it passes it over.
TEST(Spooler, SpoolFileIsNeverAnInput) {
  SimRun run;
  run.WriteFile("a.txt", "x\r\n");
  run.WriteFile("z.txt", "y\r\n");
  // The leftover matches *.* and bears the spool file's name. It must be neither printed nor
  // counted, and its old text must be gone afterwards.
  run.WriteFile("vellumix.swp", "left by the run before\r\n");
  run.sim.spooler.installed = true;
  EXPECT_EQ(0, run.Run({"*.*", "/Q"}));
  const std::string& out = run.sim.console.out;
  EXPECT_EQ(std::string::npos, out.find("vellumix.swp")) << out;
  EXPECT_NE(std::string::npos, out.find(Line("Print Total: 2 Files, 2 Pages, 2 Lines Printed.")));
  const std::string spooled = run.ReadFile("vellumix.swp");
  EXPECT_EQ(std::string::npos, spooled.find("left by")) << spooled;
  EXPECT_EQ(std::string::npos, spooled.find("vellumix.swp")) << spooled;
}

}  // namespace
