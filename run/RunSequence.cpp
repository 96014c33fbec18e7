// The run from start to exit: banner, stored start parameters and the
// command line, the first file, the printer, the per-file loop, the end
// sequence, the totals and the spooler.
#include "run/RunSequence.h"

#include <cstdint>
#include <memory>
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
#include "run/LinuxHints.h"
#include "run/OptionParser.h"
#include "run/TestPage.h"
#include "run/Usage.h"
#include "settings/OptionRules.h"
#include "settings/PrintSettings.h"
#include "support/Console.h"
#include "support/FileSpec.h"
#include "support/HeapGuard.h"
#include "support/RunExit.h"
#include "text/TextHelpers.h"
#include "text/Utf8.h"

namespace {

// Every entry but directories: read-only, hidden, system, volume label, archive.
constexpr std::uint8_t kSearchAttributes = 0x2F;
// "Printing File: " and the blank after the name.
constexpr unsigned kProgressTextLength = 16;

bool IsPrefix(unsigned char c) {
  return c == '/' || c == '-' || c == '\\';
}

bool StartsCustomization(const std::vector<std::string>& parameters) {
  if (parameters.empty() || parameters[0].size() < 2) return false;
  const unsigned char c1 = static_cast<unsigned char>(parameters[0][0]);
  const char c2 = parameters[0][1];
  return IsPrefix(c1) && (c2 == 'S' || c2 == 's');
}

// One run: its settings, the file it prints and the stages that format it.
// Built fresh for every run.
class RunSequence {
 public:
  RunSequence()
      : columns_(settings_, operatorAbort_),
        composer_(settings_, &columns_, operatorAbort_),
        fitter_(settings_, composer_, inputFile_, operatorAbort_) {}

  void Run(const std::vector<std::string>& parameters);
  const PrintSettings& settings() const { return settings_; }
  std::uint32_t filesOpened() const { return totalFiles_; }

 private:
  // What the search came to: a file open for reading, no more files, or a
  // file that could not be opened (fileName_ names it).
  enum class Found { kOpened, kNone, kNotOpened };

  void ApplyStartParameters(std::string_view fileSpec);
  void ApplyCommandLine(const std::vector<std::string>& parameters);
  void CheckTextWidth();
  bool OpenInputFile(std::string_view name);
  void CountInputFile();
  Found OpenFoundFile(int searchError);
  void OpenFirstFile();
  void PrepareOutput();
  void ComposeHeaderLine();
  void PrintOneFile();
  void ChooseNextFile();
  void EndOfRun();

  static void CloseInputOnAbort(void* run) {
    CloseTextFile(static_cast<RunSequence*>(run)->inputFile_);
  }

  PrintSettings settings_;
  bool operatorAbort_ = false;
  bool moreFiles_ = true;
  InputTextFile inputFile_;
  ColumnPage columns_;
  PageComposer composer_;
  LineFitter fitter_;
  Str255 fileName_;
  Str255 fileTimestamp_;
  dos::FindRecord searchRec_;
  Str255 searchMask_;
  Str255 directoryPrefix_;
  std::string filesParameter_;  // the first parameter, when it names the files
  std::uint32_t totalFiles_ = 0;
};

// The stored start parameters: an option counts only once a blank, ";" or
// "," ends it; a new prefix character drops what was being collected.
void RunSequence::ApplyStartParameters(std::string_view fileSpec) {
  const Str80 params = CloneString(kStartParamsOffset);
  if (params.size() <= 1) return;
  Str80 optionText;
  bool collecting = false;
  for (std::size_t i = 0; i < params.size(); ++i) {
    const unsigned char c = params[i];
    if (IsPrefix(c)) {
      optionText = std::string_view(reinterpret_cast<const char*>(&c), 1);
      collecting = true;
    } else if (collecting) {
      if (c == ' ' || c == ';' || c == ',') {
        collecting = false;
        ParseOption(optionText, settings_, fileSpec);
      } else {
        optionText += static_cast<char>(c);
      }
    }
  }
}

void RunSequence::ApplyCommandLine(const std::vector<std::string>& parameters) {
  if (parameters.empty()) ShowUsage(settings_);
  const bool hinted = HintLinuxPath(parameters);
  fileName_ = parameters[0];
  std::size_t firstOption = 1;
  const unsigned char c1 = fileName_.at1(1);
  const unsigned char c2 = fileName_.at1(2);
  if (IsPrefix(c1)) {
    if (c2 == 'S' || c2 == 's') RunCustomization();
    if (c2 == '?') ShowUsage(settings_);
    firstOption = 0;
  } else if (c1 == '?') {
    ShowUsage(settings_);
  }
  if (firstOption == 1) filesParameter_ = parameters[0];
  std::vector<std::size_t> invalid;
  for (std::size_t i = firstOption; i < parameters.size(); ++i) {
    // An option text holds at most 80 characters: the parser cuts it.
    if (!ParseOption(parameters[i], settings_, fileName_)) invalid.push_back(i);
  }
  if (!hinted) HintExpandedWildcard(parameters, invalid, filesParameter_);
}

// A text width of 0, or one that wraps around in 8 bits, leaves line
// fitting nothing to work with: refuse it before anything is printed.
void RunSequence::CheckTextWidth() {
  if (MarginLeavesRoom(settings_)) return;
  WriteLine(Concat("Left Margin ", DecimalText(settings_.leftMargin),
                   " must be less than Line Width ", DecimalText(settings_.lineWidth),
                   " - Program Aborted"));
  EndRun(9);
}

bool RunSequence::OpenInputFile(std::string_view name) {
  inputFile_.stripJunk = settings_.stripJunk;
  inputFile_.forcedEncoding = settings_.textEncoding;
  if (OpenTextFile(inputFile_, name) != 0) return false;
  CountInputFile();
  return true;
}

void RunSequence::CountInputFile() {
  ++totalFiles_;
  // The test file is not found by a search: its stamp is its own.
  if (settings_.testMode) Host().GetFileStamp(inputFile_.handle, searchRec_.stamp);
  fileTimestamp_ = FileDateText(searchRec_.stamp);
}

// The files found from the search's last answer on: the first that is not
// the run's own output is opened. The output file of /O or /Q is passed
// over as if the search had not found it: reading what the run writes
// would never end. A found name that does not fit behind the prefix cannot
// be named: what is left of it once cut could be another file.
RunSequence::Found RunSequence::OpenFoundFile(int searchError) {
  for (; searchError == 0; searchError = Host().FindNext(searchRec_)) {
    const std::size_t length = directoryPrefix_.size() + searchRec_.name.size();
    fileName_ = Concat(directoryPrefix_, searchRec_.name);
    inputFile_.stripJunk = settings_.stripJunk;
    if (length > Str255::kCapacity || OpenTextFile(inputFile_, fileName_) != 0)
      return Found::kNotOpened;
    if (!IsOutputFile(inputFile_.handle)) {
      CountInputFile();
      return Found::kOpened;
    }
    CloseTextFile(inputFile_);
  }
  return Found::kNone;
}

void RunSequence::OpenFirstFile() {
  if (settings_.testMode) {
    WriteTestFile(settings_);
    fileName_ = std::string_view(kTestFileName);
    if (!OpenInputFile(fileName_)) {
      WriteLine(Concat("Could not open [", fileName_, "] Program Aborted"));
      EndRun(9);
    }
    return;
  }
  if (!ResolveFileSpec(fileName_, searchMask_, directoryPrefix_)) {
    WriteLine(Concat("Invalid File Name [", fileName_, "]. Program Abended."));
    EndRun(9);
  }
  if (directoryPrefix_.at1(1) == '*') directoryPrefix_.clear();
  const Str255 spec = fileName_;
  switch (OpenFoundFile(Host().FindFirst(searchMask_, kSearchAttributes, searchRec_))) {
    case Found::kOpened:
      return;
    case Found::kNone:
      WriteLine(Concat("No Files named [", spec, "] to process. Program Ended."));
      break;
    case Found::kNotOpened:
      WriteLine(Concat("Could not open [", fileName_, "] Program Aborted"));
      break;
  }
  EndRun(9);
}

void RunSequence::PrepareOutput() {
  if (settings_.multiColumn && settings_.printEnabled) columns_.SetUpColumnPage();
  if (settings_.printEnabled) {
    if (settings_.useDosHandle) {
      SelectHandleOutput();
    } else {
      HintMissingPort(settings_.portIndex, settings_.testMode ? "" : filesParameter_);
      if (!OpenPrinterPort(settings_.portIndex)) {
        WriteLine("Unable to Open Printer Port - Program Aborted");
        AbortRun();
      }
    }
    // The user's strings drive the page: single-column output ejects each page.
    if (settings_.printerMode == PrinterMode::kCustom && settings_.columnLayout == 0) {
      settings_.multiColumn = false;
      settings_.ejectAtPageEnd = true;
    }
    SendSetupSequence(settings_);
  }
  composer_.textWidth = static_cast<std::uint8_t>(settings_.lineWidth - settings_.leftMargin);
  ShowSettingsSummary(settings_);
  composer_.headerRule.clear();
  composer_.headerRule.append(composer_.textWidth, '\xC4');
}

void RunSequence::ComposeHeaderLine() {
  // The console keeps the name as the host spells it; the page shows it as
  // the printer does.
  Str255 x = PrintedText(settings_.headerText);
  if (x.empty()) x = Concat(PrintedText(fileName_), " - ", fileTimestamp_);
  composer_.headerLine = settings_.columnBorders ? Concat("[", x, "]") : x;
  composer_.headerLine.truncate(settings_.lineWidth);
}

void RunSequence::PrintOneFile() {
  ComposeHeaderLine();
  composer_.screenPageLength = 0;
  WriteText(Concat("Printing File: ", fileName_, " "));
  composer_.lineOnPage = 0;
  composer_.pageNumber = 0;
  fitter_.StartFile();
  composer_.StartPage();
  fitter_.PrintFileLines();
  composer_.EndFile();
  CloseTextFile(inputFile_);
  EraseScreenText(static_cast<std::uint8_t>(
      (fileName_.size() + composer_.screenPageLength + kProgressTextLength) % 256));
  WriteLine(Concat("File ", fileName_, " complete.  ", composer_.pageNumberText, " Page(s), ",
                   DecimalText(fitter_.linesRead), " Lines Printed."));
}

void RunSequence::ChooseNextFile() {
  if (settings_.testMode) {
    moreFiles_ = false;
    CheckIo(Host().DeleteFile(fileName_));
  } else if (operatorAbort_) {
    moreFiles_ = false;
  } else {
    switch (OpenFoundFile(Host().FindNext(searchRec_))) {
      case Found::kOpened:
        break;
      case Found::kNone:
        moreFiles_ = false;
        break;
      case Found::kNotOpened:
        moreFiles_ = false;
        WriteLine(Concat("Could not open [", fileName_, "] Program Aborted"));
        break;
    }
  }
}

void RunSequence::EndOfRun() {
  if (settings_.printEnabled) {
    SendEndSequence(settings_);
    // What the output handle still holds is delivered now, with the same
    // retries: a full disk or a gone printer must not pass as printed.
    if (settings_.useDosHandle && !FlushPrinterChannel()) AbortOnPrinterProblems();
    if (!settings_.useDosHandle) ClosePrinterChannel();
  }
  if (totalFiles_ > 1) {
    WriteLine(Concat("Print Total: ", DecimalText(totalFiles_), " Files, ",
                     DecimalText(composer_.totalPages), " Pages, ",
                     DecimalText(composer_.totalLines), " Lines Printed."));
  }
  CloseOutputFile();
  if (settings_.submitToSpooler) {
    if (SubmitToSpooler(kSpoolFileName) == 0) {
      WriteLine("Printer Job Submitted.");
    } else {
      WriteLine("Unable to submit print job");
    }
  }
  if (operatorAbort_) WriteLine("Vellumix Terminated by operator.");
}

void RunSequence::Run(const std::vector<std::string>& parameters) {
  const ScopedAbortCleanup closeInput({CloseInputOnAbort, this});
  InitTextHelpers();
  InitPrinterChannel();
  WriteLine("Vellum Writer V2.4");
  if (UseCustomStrings() == 'Y') settings_.printerMode = PrinterMode::kCustom;
  // A stored option that ends every run (/Z without custom strings, /Q with
  // no spooler, /O to a bad path) must not keep the dialog from mending it.
  if (!StartsCustomization(parameters)) {
    ApplyStartParameters(parameters.empty() ? std::string_view() : parameters[0]);
  }
  ApplyCommandLine(parameters);
  CheckTextWidth();
  OpenFirstFile();
  PrepareOutput();
  while (moreFiles_) {
    PrintOneFile();
    ChooseNextFile();
  }
  EndOfRun();
}

}  // namespace

RunResult RunToEnd(const std::vector<std::string>& parameters) {
  RunResult result;
  std::unique_ptr<RunSequence> run;
  try {
    // The input buffer is large: the run lives on the heap.
    run = std::make_unique<RunSequence>();
    run->Run(parameters);
  } catch (const RunExit& exit) {
    result.exitCode = exit.code;
  } catch (const std::bad_alloc&) {
    // The host could not meet a request of its own: the DOS error for
    // insufficient memory, and the run ends the usual way (terminal restored).
    WriteLine("Runtime error 8");
    result.exitCode = dos::kInsufficientMemory;
  }
  if (run) {
    result.settings = run->settings();
    result.filesOpened = run->filesOpened();
  }
  Host().ConsoleFlush();
  return result;
}

int RunProgram(const std::vector<std::string>& parameters) {
  return RunToEnd(parameters).exitCode;
}
