// The run of Vellumix.exe from start to exit: banner, stored start
// parameters and the command line, then the print job on the files the
// wildcard search finds, and the spooler.
#include "run/RunSequence.h"

#include <cstdint>
#include <memory>
#include <new>

#include "clone/Customization.h"
#include "format/LineInput.h"
#include "format/PageComposer.h"
#include "platform/Platform.h"
#include "printer/OutputRedirect.h"
#include "printer/PrinterChannel.h"
#include "printer/SetupSequences.h"
#include "run/DosReport.h"
#include "run/LinuxHints.h"
#include "run/OptionParser.h"
#include "run/PrintJob.h"
#include "run/TestPage.h"
#include "run/Usage.h"
#include "settings/OptionRules.h"
#include "settings/PrintSettings.h"
#include "support/Console.h"
#include "support/FileSpec.h"
#include "support/RunExit.h"
#include "text/TextHelpers.h"

namespace {

// Every entry but directories: read-only, hidden, system, volume label, archive.
constexpr std::uint8_t kSearchAttributes = 0x2F;

bool IsPrefix(unsigned char c) {
  return c == '/' || c == '-' || c == '\\';
}

bool StartsCustomization(const std::vector<std::string>& parameters) {
  if (parameters.empty() || parameters[0].size() < 2) return false;
  const unsigned char c1 = static_cast<unsigned char>(parameters[0][0]);
  const char c2 = parameters[0][1];
  return IsPrefix(c1) && (c2 == 'S' || c2 == 's');
}

// The files of the wildcard search, in the order the search finds them.
class SearchedFiles final : public FileSource {
 public:
  SearchedFiles(DosFileService& files, std::string_view spec, DosReport& report,
                PrinterChannel& channel)
      : files_(files), spec_(spec), report_(report), channel_(channel) {}

  bool Next(InputTextFile& input, SourceFile& file) override;

 private:
  // What the search came to: a file open for reading, no more files, or a
  // file that could not be opened (fileName_ names it).
  enum class Found { kOpened, kNone, kNotOpened };
  Found OpenFound(InputTextFile& input, int searchError);

  DosFileService& files_;
  Str255 spec_;
  DosReport& report_;
  PrinterChannel& channel_;
  bool started_ = false;
  Str255 fileName_;
  dos::FindRecord searchRec_;
  Str255 searchMask_;
  Str255 directoryPrefix_;
};

// The files found from the search's last answer on: the first that is not
// the run's own output is opened. The output file of /O or /Q is passed
// over as if the search had not found it: reading what the run writes
// would never end. A found name that does not fit behind the prefix cannot
// be named: what is left of it once cut could be another file.
SearchedFiles::Found SearchedFiles::OpenFound(InputTextFile& input, int searchError) {
  for (; searchError == 0; searchError = files_.FindNext(searchRec_)) {
    const std::size_t length = directoryPrefix_.size() + searchRec_.name.size();
    fileName_ = Concat(directoryPrefix_, searchRec_.name);
    if (length > Str255::kCapacity || OpenTextFile(input, fileName_) != 0) return Found::kNotOpened;
    if (!channel_.IsOutputFile(input.handle)) return Found::kOpened;
    CloseTextFile(input);
  }
  return Found::kNone;
}

bool SearchedFiles::Next(InputTextFile& input, SourceFile& file) {
  Found found;
  if (!started_) {
    started_ = true;
    fileName_ = spec_;
    if (!ResolveFileSpec(files_, fileName_, searchMask_, directoryPrefix_)) {
      report_.InvalidFileName(fileName_);
      EndRun(GaveUp::kCode);
    }
    if (directoryPrefix_.at1(1) == '*') directoryPrefix_.clear();
    found = OpenFound(input, files_.FindFirst(searchMask_, kSearchAttributes, searchRec_));
    if (found == Found::kNone) report_.NoFilesNamed(spec_);
  } else {
    found = OpenFound(input, files_.FindNext(searchRec_));
  }
  if (found == Found::kNotOpened) report_.FileUnreadable(fileName_, dos::kFileNotFound);
  if (found != Found::kOpened) return false;
  file.name = file.shown = fileName_.str();
  file.stamp = searchRec_.stamp;
  file.headerDateOnly = false;
  return true;
}

// The destination of Vellumix.exe: the port's hint before it is opened,
// and the spooler once the totals are out.
class DosOutput final : public JobOutput {
 public:
  DosOutput(const PrintSettings& settings, const std::string& filesParameter, LinuxHints& hints,
            const OptionServices& services)
      : settings_(settings), filesParameter_(filesParameter), hints_(hints), services_(services) {}

  void BeforePortOpen() override {
    hints_.MissingPort(settings_.portIndex, settings_.testMode ? "" : filesParameter_);
  }
  void Finish() override {
    if (!settings_.submitToSpooler) return;
    if (SubmitToSpooler(services_.files, services_.spooler, kSpoolFileName) == 0) {
      services_.console.WriteLine("Printer Job Submitted.");
    } else {
      services_.console.WriteLine("Unable to submit print job");
    }
  }

 private:
  const PrintSettings& settings_;
  const std::string& filesParameter_;
  LinuxHints& hints_;
  const OptionServices& services_;
};

// The front end of one run: its options, its files, its job.
class RunSequence {
 public:
  explicit RunSequence(Platform& host)
      : host_(host),
        console_(host),
        hints_(host, host, host),
        services_{console_, host, host, host, host},
        report_(console_),
        channel_(report_, {host, host, host, host}),
        job_(settings_, report_, channel_, {host, host, host}) {}

  void Run(const std::vector<std::string>& parameters, const CloneArea& stored);
  const PrintSettings& settings() const { return settings_; }
  std::uint32_t filesOpened() const { return job_.filesOpened(); }
  DosReport& report() { return report_; }

 private:
  void ApplyStartParameters(std::string_view fileSpec);
  void ApplyCommandLine(const std::vector<std::string>& parameters);
  void CheckTextWidth();

  Platform& host_;
  Console console_;
  LinuxHints hints_;
  OptionServices services_;
  PrintSettings settings_;
  DosReport report_;
  PrinterChannel channel_;
  PrintJob job_;
  Str255 fileName_;
  std::string filesParameter_;  // the first parameter, when it names the files
};

// The stored start parameters: an option counts only once a blank, ";" or
// "," ends it; a new prefix character drops what was being collected.
void RunSequence::ApplyStartParameters(std::string_view fileSpec) {
  const Str80 params = CloneString(settings_.stored, kStartParamsOffset);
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
        ParseOption(services_, optionText, settings_, fileSpec, &channel_);
      } else {
        optionText += static_cast<char>(c);
      }
    }
  }
}

void RunSequence::ApplyCommandLine(const std::vector<std::string>& parameters) {
  if (parameters.empty()) ShowUsage(console_, settings_);
  const bool hinted = hints_.LinuxPathGiven(parameters);
  fileName_ = parameters[0];
  std::size_t firstOption = 1;
  const unsigned char c1 = fileName_.at1(1);
  const unsigned char c2 = fileName_.at1(2);
  if (IsPrefix(c1)) {
    if (c2 == 'S' || c2 == 's') RunCustomization({console_, host_, host_, host_}, settings_.stored);
    if (c2 == '?') ShowUsage(console_, settings_);
    firstOption = 0;
  } else if (c1 == '?') {
    ShowUsage(console_, settings_);
  }
  if (firstOption == 1) filesParameter_ = parameters[0];
  std::vector<std::size_t> invalid;
  for (std::size_t i = firstOption; i < parameters.size(); ++i) {
    // An option text holds at most 80 characters: the parser cuts it.
    if (!ParseOption(services_, parameters[i], settings_, fileName_, &channel_))
      invalid.push_back(i);
  }
  if (!hinted) hints_.ExpandedWildcard(parameters, invalid, filesParameter_);
}

// A text width of 0, or one that wraps around in 8 bits, leaves line
// fitting nothing to work with: refuse it before anything is printed.
void RunSequence::CheckTextWidth() {
  if (MarginLeavesRoom(settings_)) return;
  console_.WriteLine(Concat("Left Margin ", DecimalText(settings_.leftMargin),
                            " must be less than Line Width ", DecimalText(settings_.lineWidth),
                            " - Program Aborted"));
  EndRun(9);
}

void RunSequence::Run(const std::vector<std::string>& parameters, const CloneArea& stored) {
  settings_.stored = stored;
  console_.WriteLine("Vellum Writer V2.4");
  if (UseCustomStrings(settings_.stored) == 'Y') settings_.printerMode = PrinterMode::kCustom;
  // A stored option that ends every run (/Z without custom strings, /Q with
  // no spooler, /O to a bad path) must not keep the dialog from mending it.
  if (!StartsCustomization(parameters)) {
    ApplyStartParameters(parameters.empty() ? std::string_view() : parameters[0]);
  }
  ApplyCommandLine(parameters);
  CheckTextWidth();
  DosOutput output(settings_, filesParameter_, hints_, services_);
  JobOutcome outcome;
  if (settings_.testMode) {
    TestPageSource files(host_, settings_, report_, 0, false);
    outcome = job_.Run(files, output);
  } else {
    SearchedFiles files(host_, fileName_, report_, channel_);
    outcome = job_.Run(files, output);
  }
  if (!outcome.printed) EndRun(GaveUp::kCode);
}

}  // namespace

RunResult RunToEnd(const std::vector<std::string>& parameters, Platform& host,
                   const CloneArea& stored) {
  RunResult result;
  Console console(host);
  std::unique_ptr<RunSequence> run;
  try {
    // The input buffer is large: the run lives on the heap.
    run = std::make_unique<RunSequence>(host);
    run->Run(parameters, stored);
  } catch (const IoFailure& failure) {
    // Outside the job: the options, the customization dialog.
    DosReport::RuntimeErrorText(console, failure.dosError());
    result.exitCode = failure.code;
  } catch (const RunExit& exit) {
    result.exitCode = exit.code;
  } catch (const std::bad_alloc&) {
    // The host could not meet a request of its own: the DOS error for
    // insufficient memory, and the run ends the usual way (terminal restored).
    DosReport::RuntimeErrorText(console, dos::kInsufficientMemory);
    result.exitCode = dos::kInsufficientMemory;
  }
  if (run) {
    result.settings = run->settings();
    result.filesOpened = run->filesOpened();
  }
  host.ConsoleFlush();
  return result;
}

int RunProgram(const std::vector<std::string>& parameters, Platform& host) {
  return RunToEnd(parameters, host, ProgramCloneArea()).exitCode;
}
