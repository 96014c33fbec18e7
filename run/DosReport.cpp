// The console text of Vellumix.exe for the job's events.
#include "run/DosReport.h"

#include "format/LineInput.h"
#include "run/TestPage.h"
#include "run/Usage.h"
#include "support/Console.h"
#include "text/ShortString.h"

namespace {

// Turns the events of a print job into console lines and yes/no prompts. While a file prints, one
// progress line grows: FileStarted writes the name, PageStarted rewrites the page counter behind
// it, and FileDone takes the whole line back and puts the summary in its place. The two share
// counterLength_, the width of the counter now on the line, so FileStarted has to come before the
// pages of each file. The other methods write fixed or filled-in messages and keep no state.
constexpr char kBackspace = 0x08;
// "Printing File: " and the blank after the name.
constexpr unsigned kProgressTextLength = 16;

}  // namespace

void DosReport::RunStarted(const PrintSettings& settings) {
  ShowSettingsSummary(console_, settings);
}

// Zeroing the counter width keeps the first PageStarted of this file from backing over the name
// just written.
void DosReport::FileStarted(std::string_view name) {
  counterLength_ = 0;
  console_.WriteText(Concat("Printing File: ", name, " "));
}

// The counter is rewritten in place: back over the old one, then the new.
void DosReport::PageStarted(std::string_view pageNumber) {
  if (counterLength_ > 0) Erase(counterLength_);
  // Blanks go first because the width is taken from what is really shown: "  12" is written as
  // "Page 12", which gives 2 + 5 = 7 characters to take back next time.
  const Str255 number = TrimLeadingBlanks(pageNumber);
  console_.WriteText(Concat("Page ", number));
  counterLength_ = static_cast<std::uint8_t>(number.size() + 5);
}

void DosReport::FileDone(std::string_view name, const FileCounts& counts) {
  const Str255 shown(name);
  // Covers name, counter and fixed text together: a name of 5 characters with "Page 12" behind it
  // gives 5 + 7 + 16 = 28. The remainder keeps the sum within the one byte that Erase takes.
  Erase(static_cast<std::uint8_t>((shown.size() + counterLength_ + kProgressTextLength) % 256));
  console_.WriteLine(Concat("File ", shown, " complete.  ", counts.pagesText, " Page(s), ",
                            DecimalText(counts.lines), " Lines Printed."));
}

bool DosReport::Ask(JobQuestion question) {
  switch (question) {
    case JobQuestion::kPrinterNotReady:
      return console_.AskYesNo("Printer Not Ready. Try Again? : ");
    case JobQuestion::kPortRefused:
      return console_.AskYesNo("Printer Not Ready. Try Again?");
    case JobQuestion::kOutputRefused:
      break;
  }
  // Reached by kOutputRefused. The three prompts differ in capitals and punctuation, and those
  // differences are part of the output.
  return console_.AskYesNo("Printer not Ready, Try Again?");
}

void DosReport::Stopped(StopReason reason) {
  switch (reason) {
    case StopReason::kOperator:
      console_.WriteLine("Vellumix Terminated by operator.");
      return;
    case StopReason::kPrinterProblems:
      console_.WriteLine(" ");
      console_.WriteLine("Printer Problems - Program Aborted");
      return;
    case StopReason::kCustomInit:
      console_.WriteLine("Unable to Use Custom Init String - Program Aborted");
      return;
    case StopReason::kCustomReset:
      console_.WriteLine("Unable to Use Custom Reset String - Program Aborted");
      return;
    case StopReason::kColumnMemory:
      console_.WriteLine("**** Not Enough memory to Process Multi Column Print");
      console_.WriteLine("**** Vellumix Terminated");
      return;
    case StopReason::kPrinterPort:
      console_.WriteLine("Unable to Open Printer Port - Program Aborted");
      return;
    case StopReason::kTestFileNotMade:
      console_.WriteLine("Could not create temporary file for Vellumix test");
      console_.WriteLine("Vellumix Aborted");
      return;
    case StopReason::kTestFileUnreadable:
      // Shares the wording of FileUnreadable, which ignores its error number, so the 0 is never
      // shown.
      FileUnreadable(kTestFileName, 0);
      return;
  }
}

void DosReport::FileUnreadable(std::string_view name, int error) {
  (void)error;
  console_.WriteLine(Concat("Could not open [", name, "] Program Aborted"));
}

bool DosReport::ReadFailed(std::string_view name, int dosError) {
  (void)name;
  RuntimeErrorText(console_, dosError);
  return false;
}

void DosReport::OutputFailed(int dosError) {
  RuntimeErrorText(console_, dosError);
}

void DosReport::RunDone(const JobTotals& totals) {
  // With one file the line from FileDone has already given these counts.
  if (totals.files <= 1) return;
  console_.WriteLine(Concat("Print Total: ", DecimalText(totals.files), " Files, ",
                            DecimalText(totals.pages), " Pages, ", DecimalText(totals.lines),
                            " Lines Printed."));
}

void DosReport::NoFilesNamed(std::string_view spec) {
  console_.WriteLine(Concat("No Files named [", spec, "] to process. Program Ended."));
}

void DosReport::InvalidFileName(std::string_view spec) {
  console_.WriteLine(Concat("Invalid File Name [", spec, "]. Program Abended."));
}

void DosReport::RuntimeErrorText(Console& console, int dosError) {
  console.WriteLine(Concat("Runtime error ", DecimalText(static_cast<unsigned>(dosError)).view()));
}

// Moves back only and writes no blanks, so the old characters stay until the next text covers
// them.
void DosReport::Erase(std::uint8_t count) {
  Str255 backspaces;
  backspaces.append(count, kBackspace);
  console_.WriteText(backspaces);
}
