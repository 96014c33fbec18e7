// The run from start to exit: banner, stored start parameters and the
// command line, the first file, the printer, the per-file loop, the end
// sequence, the totals and the spooler.
#include "run/RunSequence.h"

#include <cstdint>
#include <new>

#include "clone/Customization.h"
#include "format/ColumnPage.h"
#include "format/LineFitting.h"
#include "format/LineInput.h"
#include "format/PageComposer.h"
#include "platform/Platform.h"
#include "printer/OutputRedirect.h"
#include "printer/PrinterChannel.h"
#include "printer/SetupSequences.h"
#include "run/OptionParser.h"
#include "settings/PrintSettings.h"
#include "run/TestPage.h"
#include "run/Usage.h"
#include "support/Console.h"
#include "support/FileSpec.h"
#include "support/HeapGuard.h"
#include "support/RunExit.h"
#include "text/TextHelpers.h"

namespace {

constexpr std::uint8_t kCustomMode = 8;
// Every entry but directories: read-only, hidden, system, volume label, archive.
constexpr std::uint8_t kSearchAttributes = 0x2F;
// "Printing File: " and the blank after the name.
constexpr unsigned kProgressTextLength = 16;

bool IsPrefix(unsigned char c) {
  return c == '/' || c == '-' || c == '\\';
}

// The stored start parameters: an option counts only once a blank, ";" or
// "," ends it; a new prefix character drops what was being collected.
void ApplyStartParameters() {
  const Str80 params = CloneString(kStartParamsOffset);
  if (params.size() <= 1) return;
  bool collecting = false;
  for (std::size_t i = 0; i < params.size(); ++i) {
    const unsigned char c = params[i];
    if (IsPrefix(c)) {
      runState.optionText = std::string_view(reinterpret_cast<const char*>(&c), 1);
      collecting = true;
    } else if (collecting) {
      if (c == ' ' || c == ';' || c == ',') {
        collecting = false;
        ParseOption();
      } else {
        runState.optionText += static_cast<char>(c);
      }
    }
  }
}

bool StartsCustomization(const std::vector<std::string>& parameters) {
  if (parameters.empty() || parameters[0].size() < 2) return false;
  const unsigned char c1 = static_cast<unsigned char>(parameters[0][0]);
  const char c2 = parameters[0][1];
  return IsPrefix(c1) && (c2 == 'S' || c2 == 's');
}

void ApplyCommandLine(const std::vector<std::string>& parameters) {
  if (parameters.empty()) ShowUsage();
  runState.fileName = parameters[0];
  std::size_t firstOption = 1;
  const unsigned char c1 = runState.fileName.at1(1);
  const unsigned char c2 = runState.fileName.at1(2);
  if (IsPrefix(c1)) {
    if (c2 == 'S' || c2 == 's') RunCustomization();
    if (c2 == '?') ShowUsage();
    firstOption = 0;
  } else if (c1 == '?') {
    ShowUsage();
  }
  for (std::size_t i = firstOption; i < parameters.size(); ++i) {
    runState.optionText = parameters[i];
    ParseOption();
  }
}

// A text width of 0, or one that wraps around in 8 bits, leaves line
// fitting nothing to work with: refuse it before anything is printed.
void CheckTextWidth() {
  if (printSettings.leftMargin < printSettings.lineWidth) return;
  WriteLine(Concat("Left Margin ", DecimalText(printSettings.leftMargin),
                   " must be less than Line Width ", DecimalText(printSettings.lineWidth),
                   " - Program Aborted"));
  EndRun(9);
}

// A found name that does not fit behind the prefix cannot be named: what
// is left of it once cut could be another file of the directory.
bool OpenFoundFile() {
  const std::size_t length = runState.directoryPrefix.size() + runState.searchRec.name.size();
  runState.fileName = Concat(runState.directoryPrefix, runState.searchRec.name);
  return length <= Str255::kCapacity && OpenInputFile(runState.fileName);
}

void OpenFirstFile() {
  if (printSettings.testMode) {
    WriteTestFile();
    return;
  }
  if (!ResolveFileSpec(runState.fileName, runState.searchMask, runState.directoryPrefix)) {
    WriteLine(Concat("Invalid File Name [", runState.fileName, "]. Program Abended."));
    EndRun(9);
  }
  if (runState.directoryPrefix.at1(1) == '*') runState.directoryPrefix.clear();
  if (Host().FindFirst(runState.searchMask, kSearchAttributes, runState.searchRec) != 0) {
    WriteLine(Concat("No Files named [", runState.fileName, "] to process. Program Ended."));
    EndRun(9);
  }
  if (!OpenFoundFile()) {
    WriteLine(Concat("Could not open [", runState.fileName, "] Program Aborted"));
    EndRun(9);
  }
}

void PrepareOutput() {
  if (printSettings.multiColumn && printSettings.printEnabled) SetUpColumnPage();
  if (printSettings.printEnabled) {
    if (printSettings.useDosHandle) {
      SelectHandleOutput();
    } else if (!OpenPrinterPort(printSettings.portIndex)) {
      WriteLine("Unable to Open Printer Port - Program Aborted");
      AbortRun();
    }
    // The user's strings drive the page: single-column output ejects each page.
    if (printSettings.printerMode == kCustomMode && printSettings.columnLayout == 0) {
      printSettings.multiColumn = false;
      printSettings.ejectAtPageEnd = true;
    }
    SendSetupSequence();
  }
  runState.textWidth =
      static_cast<std::uint8_t>(printSettings.lineWidth - printSettings.leftMargin);
  ShowSettingsSummary();
  runState.headerRule.clear();
  runState.headerRule.append(runState.textWidth, '\xC4');
}

void ComposeHeaderLine() {
  Str255 x = printSettings.headerText;
  if (x.empty()) x = Concat(runState.fileName, " - ", runState.fileTimestamp);
  runState.headerLine = printSettings.columnBorders ? Concat("[", x, "]") : x;
  runState.headerLine.truncate(printSettings.lineWidth);
}

void PrintOneFile() {
  ComposeHeaderLine();
  runState.screenPageLength = 0;
  WriteText(Concat("Printing File: ", runState.fileName, " "));
  runState.lineOnPage = 0;
  runState.pageNumber = 0;
  runState.linesRead = 0;
  runState.wrapCarryLength = 0;
  runState.wrapCarry.clear();
  StartPage();
  runState.continueFile = true;
  PrintFileLines();
  if (printSettings.printEnabled) {
    if (printSettings.multiColumn) {
      PrepareColumnPage(runState.lineOnPage);
      FlushColumnPage();
      runState.currentColumn = 0;
    } else {
      EjectPage();
    }
  }
  CloseTextFile(runState.inputFile);
  EraseScreenText(static_cast<std::uint8_t>(
      (runState.fileName.size() + runState.screenPageLength + kProgressTextLength) % 256));
  WriteLine(Concat("File ", runState.fileName, " complete.  ", runState.pageNumberText,
                   " Page(s), ", DecimalText(runState.linesRead), " Lines Printed."));
}

void ChooseNextFile() {
  if (printSettings.testMode) {
    printSettings.moreFiles = false;
    CheckIo(Host().DeleteFile(runState.fileName));
  } else if (printSettings.operatorAbort) {
    printSettings.moreFiles = false;
  } else if (Host().FindNext(runState.searchRec) != 0) {
    printSettings.moreFiles = false;
  } else {
    if (!OpenFoundFile()) {
      printSettings.moreFiles = false;
      WriteLine(Concat("Could not open [", runState.fileName, "] Program Aborted"));
    }
  }
}

void EndOfRun() {
  if (printSettings.printEnabled) {
    SendEndSequence();
    // What the output handle still holds is delivered now, with the same
    // retries: a full disk or a gone printer must not pass as printed.
    if (printSettings.useDosHandle && !FlushPrinterChannel()) {
      AbortOnPrinterProblems();
    }
    if (!printSettings.useDosHandle) ClosePrinterChannel();
  }
  if (runState.totalFiles > 1) {
    WriteLine(Concat("Print Total: ", DecimalText(runState.totalFiles), " Files, ",
                     DecimalText(runState.totalPages), " Pages, ", DecimalText(runState.totalLines),
                     " Lines Printed."));
  }
  CloseOutputFile();
  if (printSettings.submitToSpooler) {
    if (SubmitToSpooler(kSpoolFileName) == 0) {
      WriteLine("Printer Job Submitted.");
    } else {
      WriteLine("Unable to submit print job");
    }
  }
  if (printSettings.operatorAbort) WriteLine("Vellumix Terminated by operator.");
}

void CloseInputOnAbort(void*) {
  CloseTextFile(runState.inputFile);
}

void Run(const std::vector<std::string>& parameters) {
  const ScopedAbortCleanup closeInput({CloseInputOnAbort, nullptr});
  InitTextHelpers();
  InitPrinterChannel();
  InitHeapGuard();
  runState.totalLines = 0;
  runState.totalPages = 0;
  runState.totalFiles = 0;
  WriteLine("Vellum Writer V2.4");
  runState.optionText.clear();
  if (UseCustomStrings() == 'Y') printSettings.printerMode = 8;
  // A stored option that ends every run (/Z without custom strings, /Q with
  // no spooler, /O to a bad path) must not keep the dialog from mending it.
  if (!StartsCustomization(parameters)) ApplyStartParameters();
  ApplyCommandLine(parameters);
  CheckTextWidth();
  OpenFirstFile();
  PrepareOutput();
  while (printSettings.moreFiles) {
    PrintOneFile();
    ChooseNextFile();
  }
  EndOfRun();
}

}  // namespace

bool OpenInputFile(std::string_view name) {
  if (OpenTextFile(runState.inputFile, name) != 0) return false;
  ++runState.totalFiles;
  // The test file is not found by a search: its stamp is its own.
  if (printSettings.testMode)
    Host().GetFileStamp(runState.inputFile.handle, runState.searchRec.stamp);
  FileDateText();
  return true;
}

int RunProgram(const std::vector<std::string>& parameters) {
  int code = 0;
  try {
    Run(parameters);
  } catch (const RunExit& exit) {
    code = exit.code;
  } catch (const std::bad_alloc&) {
    // The host could not meet a request of its own: the DOS error for
    // insufficient memory, and the run ends the usual way (terminal restored).
    WriteLine("Runtime error 8");
    code = dos::kInsufficientMemory;
  }
  Host().ConsoleFlush();
  return code;
}
