// The vellumix run: the stages of the engine built as the DOS program's run
// builds them (one setup sequence, the line loop per file, the end
// sequence), with files by their Linux paths and standard input, the
// destinations of the command, and its messages.
#include "cli/CommandRun.h"

#include <memory>
#include <new>
#include <string>

#include "cli/CommandMessages.h"
#include "cli/CommandPlatform.h"
#include "format/ColumnPage.h"
#include "format/LineFitting.h"
#include "format/LineInput.h"
#include "format/PageComposer.h"
#include "printer/PrinterChannel.h"
#include "printer/SetupSequences.h"
#include "run/TestPage.h"
#include "settings/PrintSettings.h"
#include "support/RunExit.h"
#include "text/TextHelpers.h"
#include "text/Utf8.h"

#ifdef VELLUMIX_WITH_PREVIEW
#include "preview/Preview.h"
#endif

namespace cli {
namespace {

constexpr int kGaveUp = 9;  // the exit code of the engine giving up on the printer
constexpr char kStandardInput[] = "-";
constexpr char kProgram[] = "vellumix";
constexpr std::size_t kMaxJobTitle = 255;  // the print system's names hold 255 bytes

// A file as the messages name it.
std::string Shown(const std::string& file) {
  return file == kStandardInput ? "standard input" : file;
}

std::string Counted(std::uint32_t n, const char* what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// The print job's title: the files as named, cut where the print system's
// names end, never inside a UTF-8 character.
std::string JobTitle(const CommandOptions& options) {
  if (options.settings.testMode) return "Vellumix test page";
  std::string title;
  for (const std::string& file : options.files) {
    if (!title.empty()) title += ", ";
    title += file == kStandardInput ? "(stdin)" : file;
  }
  if (title.size() <= kMaxJobTitle) return title;
  std::size_t cut = kMaxJobTitle;
  while (cut > 0 && (static_cast<unsigned char>(title[cut]) & 0xC0) == 0x80) --cut;
  return title.substr(0, cut);
}

#ifdef VELLUMIX_WITH_PREVIEW
// --pdf and --png: the printed bytes drawn as they come, by the preview
// linked in; no file of the stream is made.
class PreviewPages final : public ByteSink {
 public:
  PreviewPages(const CommandOptions& options, CommandMessages& messages)
      : sink_(Options(options)), messages_(messages) {}

  // The options and the font are right: the pages can be drawn.
  bool Ready() { return sink_.Write(nullptr, 0); }
  bool Write(const char* data, std::size_t n) override { return sink_.Write(data, n); }
  [[noreturn]] void Fail() override {
    messages_.Error(sink_.Finish().error);
    AbortRun();
  }
  // The last page comes out; false (and said) when drawing failed.
  bool Finish(bool quiet) {
    const PreviewResult result = sink_.Finish();
    if (!result.Ok()) {
      messages_.Error(result.error);
      return false;
    }
    if (!quiet) {
      for (const StreamWarning& warning : result.stream.warnings) {
        messages_.Note(name_ + ": byte " + std::to_string(warning.offset) + ": " + warning.text);
      }
    }
    return true;
  }

 private:
  PreviewOptions Options(const CommandOptions& options) {
    PreviewOptions p;
    p.format = options.destination == Destination::kPng ? OutputFormat::kPng : OutputFormat::kPdf;
    p.output = options.target;
    p.name = name_ = JobTitle(options);
    return p;
  }

  std::string name_;
  PreviewSink sink_;
  CommandMessages& messages_;
};
#endif

// One vellumix run: its settings, the file it prints and the stages that
// format it. Built fresh for every run.
class CommandRun {
 public:
  CommandRun(const CommandOptions& options, CommandPlatform& platform, CommandMessages& messages,
             std::uint32_t runStamp)
      : options_(options),
        platform_(platform),
        messages_(messages),
        runStamp_(runStamp),
        settings_(options.settings),
        columns_(settings_, operatorAbort_),
        composer_(settings_, &columns_, operatorAbort_),
        fitter_(settings_, composer_, inputFile_, operatorAbort_) {}

  int Run();
  // After the run ended early: what it still holds is let go.
  void LetGo();

 private:
  bool OutputIsAnInput();
  bool OpenNextFile();
  void PassOverOutput(const std::string& name);
  void OpenTestFile();
  void PrepareDestination();
  void PrepareOutput();
  void ComposeHeaderLine();
  void PrintOneFile();
  void EndOfRun();

  static void CloseInputOnAbort(void* run) {
    CloseTextFile(static_cast<CommandRun*>(run)->inputFile_);
  }

  const CommandOptions& options_;
  CommandPlatform& platform_;
  CommandMessages& messages_;
  const std::uint32_t runStamp_;
  PrintSettings settings_;
  bool operatorAbort_ = false;
  bool failed_ = false;  // a file could not be read, or the destination failed
  bool printJob_ = false;
  bool testFileMade_ = false;
  std::size_t nextFile_ = 0;
  std::string fileName_;
  std::uint32_t fileStamp_ = 0;
  std::uint32_t totalFiles_ = 0;
  InputTextFile inputFile_;
  ColumnPage columns_;
  PageComposer composer_;
  LineFitter fitter_;
#ifdef VELLUMIX_WITH_PREVIEW
  std::unique_ptr<PreviewPages> preview_;
#endif
};

// -o onto a file that is also to be printed would empty it before it is
// read.
bool CommandRun::OutputIsAnInput() {
  if (options_.destination != Destination::kFile) return false;
  const HostPathInfo out = Host().DescribeHostPath(options_.target);
  if (out.kind != HostPathInfo::kFile) return false;
  for (const std::string& file : options_.files) {
    if (file == kStandardInput) continue;
    const HostPathInfo in = Host().DescribeHostPath(file);
    if (in.kind == HostPathInfo::kFile && in.identity == out.identity) {
      messages_.Error(options_.target +
                      ": the output file is also a file to print; nothing printed");
      return true;
    }
  }
  return false;
}

// The next file that can be read; each one that cannot is said, and the
// run goes on without it. False when no file is left.
bool CommandRun::OpenNextFile() {
  while (nextFile_ < options_.files.size()) {
    const std::string& name = options_.files[nextFile_++];
    const bool standardInput = name == kStandardInput;
    dos::Handle handle = -1;
    const int error =
        standardInput ? Host().OpenStandardInput(handle) : Host().OpenHostFile(name, handle);
    if (error != 0) {
      messages_.Error(Shown(name) + ": " + HostErrorText(error));
      failed_ = true;
      continue;
    }
    inputFile_.stripJunk = settings_.stripJunk;
    inputFile_.forcedEncoding = settings_.textEncoding;
    AttachTextFile(inputFile_, handle);
    if (IsOutputFile(handle)) {
      PassOverOutput(name);
      continue;
    }
    fileName_ = name;
    // Standard input has no date of its own: the header shows the run's.
    if (standardInput || Host().GetFileStamp(handle, fileStamp_) != 0) fileStamp_ = runStamp_;
    ++totalFiles_;
    return true;
  }
  return false;
}

// The run's own output among its files (standard output appended to one of
// them) is passed over: reading what the run writes would never end.
void CommandRun::PassOverOutput(const std::string& name) {
  messages_.Error(Shown(name) + ": is where the pages go; not printed");
  CloseTextFile(inputFile_);
  failed_ = true;
}

// The test page is a file the engine writes, prints and deletes, as the
// DOS program does.
void CommandRun::OpenTestFile() {
  WriteTestFile(settings_);
  testFileMade_ = true;
  inputFile_.stripJunk = settings_.stripJunk;
  inputFile_.forcedEncoding = settings_.textEncoding;
  if (OpenTextFile(inputFile_, kTestFileName) != 0) {
    messages_.Error(std::string("the test page cannot be read back from ") + kTestFileName);
    EndRun(1);
  }
  fileName_ = kTestFileName;
  if (Host().GetFileStamp(inputFile_.handle, fileStamp_) != 0) fileStamp_ = runStamp_;
  ++totalFiles_;
}

void CommandRun::PrepareDestination() {
  const std::string& target = options_.target;
  dos::Handle handle = -1;
  int error = 0;
  switch (options_.destination) {
    case Destination::kDefaultQueue:
    case Destination::kNamedQueue: {
      const bool named = options_.destination == Destination::kNamedQueue;
      platform_.SetDestination(named ? target : "the default destination",
                               "the print system does not take the job", true);
      if (!Host().SelectPrintDestination(named ? target : "", JobTitle(options_), kProgram)) {
        messages_.Error(named
                            ? target + ": no such destination, or the print system does not answer"
                            : "no default destination; use -d, -o or --pdf");
        EndRun(1);
      }
      printJob_ = true;
      settings_.useDosHandle = true;
      return;
    }
    case Destination::kFile:
      platform_.SetDestination(target, "cannot be written", true);
      error = Host().CreateHostFile(target, handle);
      break;
    case Destination::kStandardOutput:
      // A pipe whose reader has gone takes nothing more, however often asked.
      platform_.SetDestination("standard output", "cannot be written", false);
      error = Host().OpenStandardOutput(handle);
      break;
    case Destination::kDevice:
      platform_.SetDestination(target, "the printer is not ready", true);
      error = Host().SetPortDevice(0, target);
      if (error == 0) {
        settings_.portIndex = 0;
        settings_.useDosHandle = false;
        return;
      }
      break;
    case Destination::kPdf:
    case Destination::kPng:
#ifdef VELLUMIX_WITH_PREVIEW
      platform_.SetDestination(target, "cannot be drawn", false);
      settings_.drawnPages = true;
      preview_ = std::make_unique<PreviewPages>(options_, messages_);
      if (!preview_->Ready()) {
        preview_->Finish(true);
        EndRun(1);
      }
      handle = platform_.OpenSinkHandle(*preview_);
      break;
#else
      messages_.Error("--pdf and --png: this vellumix was built without the preview");
      EndRun(1);
#endif
    case Destination::kCount:
      return;
  }
  if (error != 0) {
    messages_.Error(
        (options_.destination == Destination::kStandardOutput ? "standard output" : target) + ": " +
        HostErrorText(error));
    EndRun(1);
  }
  SetOutputFile(handle);
  settings_.useDosHandle = true;
}

void CommandRun::PrepareOutput() {
  if (settings_.multiColumn && settings_.printEnabled) columns_.SetUpColumnPage();
  if (settings_.printEnabled) {
    if (settings_.useDosHandle) {
      SelectHandleOutput();
    } else if (!OpenPrinterPort(settings_.portIndex)) {
      // The question was answered no, and the answer said so.
      EndRun(1);
    }
    // The user's strings drive the page: single-column output ejects each page.
    if (settings_.printerMode == PrinterMode::kCustom && settings_.columnLayout == 0) {
      settings_.multiColumn = false;
      settings_.ejectAtPageEnd = true;
    }
    SendSetupSequence(settings_);
  }
  composer_.textWidth = static_cast<std::uint8_t>(settings_.lineWidth - settings_.leftMargin);
  composer_.headerRule.clear();
  composer_.headerRule.append(composer_.textWidth, '\xC4');
}

// Standard input's header has no name, only the date and time of the run.
void CommandRun::ComposeHeaderLine() {
  const bool named = fileName_ != kStandardInput || settings_.testMode;
  composer_.headerLine =
      FittedHeaderLine(named ? std::string_view(fileName_) : "", settings_.headerText.view(),
                       LocaleDateText(fileStamp_), settings_, composer_.textWidth);
}

void CommandRun::PrintOneFile() {
  ComposeHeaderLine();
  const std::string shown = Shown(fileName_);
  platform_.SetCurrentFile(shown);
  messages_.Live(shown + ": ");
  composer_.screenPageLength = 0;
  composer_.lineOnPage = 0;
  composer_.pageNumber = 0;
  fitter_.StartFile();
  composer_.StartPage();
  bool readFailed = false;
  try {
    fitter_.PrintFileLines();
  } catch (const RunExit& exit) {
    // A file that fails to be read stops between two lines, said as the
    // engine's runtime error; its page ends and the next file follows.
    // Giving up on the printer ends the run.
    if (exit.code == kGaveUp || !inputFile_.isOpen) throw;
    failed_ = true;
    readFailed = true;
  }
  composer_.EndFile();
  CloseTextFile(inputFile_);
  platform_.SetCurrentFile("");
  messages_.EndLive();
  if (fitter_.linesRead == 0 && !readFailed) {
    messages_.Note(shown + ": empty, nothing printed");
  } else {
    messages_.Note(shown + ": " + Counted(composer_.pageNumber, "page") + ", " +
                   Counted(fitter_.linesRead, "line"));
  }
  if (fitter_.linesTruncated > 0) {
    messages_.Note(shown + ": " + Counted(fitter_.linesTruncated, "line") + " truncated");
  }
}

void CommandRun::EndOfRun() {
  if (settings_.printEnabled) {
    SendEndSequence(settings_);
    // What the output handle still holds is delivered now, with the same
    // retries: a full disk or a gone printer must not pass as printed.
    if (settings_.useDosHandle && !FlushPrinterChannel()) AbortOnPrinterProblems();
    if (!settings_.useDosHandle) ClosePrinterChannel();
  }
  CloseOutputFile();
#ifdef VELLUMIX_WITH_PREVIEW
  if (preview_ && !preview_->Finish(options_.quiet)) failed_ = true;
#endif
  if (printJob_ && !Host().FinishPrintJob()) failed_ = true;
  if (totalFiles_ > 1) {
    messages_.Note("total: " + Counted(totalFiles_, "file") + ", " +
                   Counted(composer_.totalPages, "page") + ", " +
                   Counted(composer_.totalLines, "line"));
  }
  if (operatorAbort_) {
    messages_.Error("stopped");
    failed_ = true;
  }
}

int CommandRun::Run() {
  const ScopedAbortCleanup closeInput({CloseInputOnAbort, this});
  InitTextHelpers();
  InitPrinterChannel();
  if (OutputIsAnInput()) return 1;
  if (settings_.testMode) {
    OpenTestFile();
  } else if (!OpenNextFile()) {
    return 1;  // nothing to print: nothing is sent either
  }
  PrepareDestination();
  // The first file was opened before the output was.
  if (!settings_.testMode && IsOutputFile(inputFile_.handle)) {
    PassOverOutput(fileName_);
    --totalFiles_;
    if (!OpenNextFile()) return 1;
  }
  PrepareOutput();
  for (bool more = true; more;) {
    PrintOneFile();
    if (testFileMade_) {
      testFileMade_ = false;
      CheckIo(Host().DeleteFile(kTestFileName));
    }
    more = !operatorAbort_ && !settings_.testMode && OpenNextFile();
  }
  EndOfRun();
  return failed_ ? 1 : 0;
}

void CommandRun::LetGo() {
  if (inputFile_.isOpen) {
    inputFile_.isOpen = false;
    Host().CloseFile(inputFile_.handle);
  }
  if (testFileMade_) Host().DeleteFile(kTestFileName);
  testFileMade_ = false;
}

}  // namespace

int RunCommand(const CommandOptions& options, Platform& host,
               const CommandEnvironment& environment) {
  CommandMessages messages(host, environment.stderrIsTerminal, options.quiet);
  CommandPlatform platform(host, messages);
  Platform* const previous = host_detail::current;
  SetHost(&platform);
  // The user's own strings stand where the stored ones would.
  const CloneArea stored = cloneArea;
  if (options.settings.printerMode == PrinterMode::kCustom) {
    SetCloneString(kCustomInitOffset, options.customInit);
    SetCloneString(kCustomResetOffset, options.customReset);
  }
  int code = 1;
  std::unique_ptr<CommandRun> run;
  try {
    // The input buffer is large: the run lives on the heap.
    run = std::make_unique<CommandRun>(options, platform, messages, environment.runStamp);
    code = run->Run();
  } catch (const RunExit& exit) {
    code = exit.code == 0 ? 0 : 1;
    if (run) run->LetGo();
  } catch (const std::bad_alloc&) {
    messages.Error("not enough memory");
    code = 1;
    if (run) run->LetGo();
  }
  run.reset();  // a drawing in progress completes its file
  messages.EndLive();
  cloneArea = stored;
  SetHost(previous);
  return code;
}

}  // namespace cli
