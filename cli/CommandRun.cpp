// The vellumix front end of the print job: its files by their Linux paths
// and standard input, the destinations of the command, and its report.
#include "cli/CommandRun.h"

#include <memory>
#include <new>
#include <optional>
#include <string>

#include "cli/CommandMessages.h"
#include "cli/CommandPlatform.h"
#include "cli/CommandReport.h"
#include "cli/OutputGuard.h"
#include "format/LineInput.h"
#include "printer/PrinterChannel.h"
#include "printer/SetupSequences.h"
#include "run/PrintJob.h"
#include "run/TestPage.h"
#include "settings/PrintSettings.h"
#include "support/RunExit.h"
#include "text/TextHelpers.h"

#ifdef VELLUMIX_WITH_PREVIEW
#include "render/RenderLibrary.h"
#endif

namespace cli {
namespace {

constexpr char kStandardInput[] = "-";
constexpr char kProgram[] = "vellumix";
constexpr std::size_t kMaxJobTitle = 255;  // the print system's names hold 255 bytes

// A file as the messages name it.
std::string Shown(const std::string& file) {
  return file == kStandardInput ? "standard input" : QuotedName(file);
}

// A text of the drawing library that names the file it draws into, with
// the name as the messages give it.
std::string NamingQuoted(std::string text, const std::string& name) {
  const std::string quoted = QuotedName(name);
  if (const std::size_t at = text.find(name); at != std::string::npos && quoted != name) {
    text.replace(at, name.size(), quoted);
  }
  return text;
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
// --pdf and --png: the printed bytes drawn as they come, by the drawing
// library, loaded now; no file of the stream is made.
class PreviewPages final : public ByteSink {
 public:
  PreviewPages(const CommandOptions& options, CommandMessages& messages)
      : sink_(render::OpenSink(Options(options), loadError_)), messages_(messages) {}

  // The library is loaded, and the options and the font are right: the
  // pages can be drawn.
  bool Ready() { return sink_ && sink_->Write(nullptr, 0); }
  bool Write(const char* data, std::size_t n) override { return sink_->Write(data, n); }
  [[noreturn]] void Fail() override {
    messages_.Error(NamingQuoted(sink_->Finish().error, target_));
    AbortRun();
  }
  // The last page comes out; false (and said) when drawing failed.
  bool Finish(bool quiet) {
    if (!sink_) {
      messages_.Error("cannot draw pages: " + loadError_);
      return false;
    }
    const render::Result result = sink_->Finish();
    if (!result.Ok()) {
      messages_.Error(NamingQuoted(result.error, target_));
      return false;
    }
    if (!quiet) {
      for (const render::Warning& warning : result.warnings) {
        messages_.Note(QuotedName(name_) + ": byte " + std::to_string(warning.offset) + ": " +
                       warning.text);
      }
    }
    return true;
  }

 private:
  render::SinkOptions Options(const CommandOptions& options) {
    render::SinkOptions p;
    p.format =
        options.destination == Destination::kPng ? render::Format::kPng : render::Format::kPdf;
    p.output = target_ = options.target;
    p.name = name_ = JobTitle(options);
    return p;
  }

  std::string name_;
  std::string target_;
  std::string loadError_;
  std::unique_ptr<render::Sink> sink_;
  CommandMessages& messages_;
};
#endif

// An output made over a file still to be printed would empty it before it
// is read: nothing is made then.
bool OutputIsAnInput(const CommandOptions& options, HostPathService& paths, DosFileService& files,
                     CommandMessages& messages) {
  const std::vector<RunFile> outputs = RunOutputs(options, paths);
  const std::optional<Overwrite> overwrite =
      FindOverwrite(RunInputs(options, paths, files), outputs);
  if (overwrite) {
    messages.Error(QuotedName(overwrite->output) + ": the output is " +
                   QuotedName(overwrite->input) + ", a file to print; nothing printed");
    return true;
  }
  if (const std::optional<std::string> foreign =
          ForeignDrawingTarget(options, outputs, paths, files)) {
    messages.Error(QuotedName(*foreign) + ": exists and is not a " +
                   (options.destination == Destination::kPdf ? "PDF" : "PNG") +
                   " file; not overwritten (remove it first); nothing printed");
    return true;
  }
  return false;
}

// The files as the command names them, in their order. Each one that cannot
// be read is said, and the run goes on without it.
class NamedFiles final : public FileSource {
 public:
  NamedFiles(Platform& host, const CommandOptions& options, CommandReport& report,
             CommandMessages& messages, PrinterChannel& channel, std::uint32_t runStamp)
      : host_(host),
        options_(options),
        report_(report),
        messages_(messages),
        channel_(channel),
        runStamp_(runStamp) {}

  bool Next(InputTextFile& input, SourceFile& file) override;
  // The first file was opened before the output was.
  bool Recheck(InputTextFile& input, SourceFile& file) override {
    if (!channel_.IsOutputFile(input.handle)) return true;
    PassOverOutput(input, file.name);
    return Next(input, file);
  }
  bool failed() const { return failed_; }

 private:
  void PassOverOutput(InputTextFile& input, const std::string& name);

  Platform& host_;
  const CommandOptions& options_;
  CommandReport& report_;
  CommandMessages& messages_;
  PrinterChannel& channel_;
  const std::uint32_t runStamp_;
  std::size_t next_ = 0;
  bool failed_ = false;
};

bool NamedFiles::Next(InputTextFile& input, SourceFile& file) {
  while (next_ < options_.files.size()) {
    const std::string& name = options_.files[next_++];
    const bool standardInput = name == kStandardInput;
    dos::Handle handle = -1;
    const int error =
        standardInput ? host_.OpenStandardInput(handle) : host_.OpenHostFile(name, handle);
    if (error != 0) {
      report_.FileUnreadable(Shown(name), error);
      failed_ = true;
      continue;
    }
    AttachTextFile(input, handle);
    if (channel_.IsOutputFile(handle)) {
      PassOverOutput(input, name);
      continue;
    }
    file.name = name;
    file.shown = Shown(name);
    // Standard input has no date of its own: the header shows the run's.
    if (standardInput || host_.GetFileStamp(handle, file.stamp) != 0) file.stamp = runStamp_;
    file.headerDateOnly = standardInput;
    return true;
  }
  return false;
}

// The run's own output among its files (standard output appended to one of
// them) is passed over: reading what the run writes would never end.
void NamedFiles::PassOverOutput(InputTextFile& input, const std::string& name) {
  messages_.Error(Shown(name) + ": is where the pages go; not printed");
  CloseTextFile(input);
  failed_ = true;
}

// The destinations of the command: made ready once the first file is open,
// finished once the channel is closed.
class CommandOutput final : public JobOutput {
 public:
  CommandOutput(Platform& host, const CommandOptions& options, PrintSettings& settings,
                CommandPlatform& platform, CommandReport& report, CommandMessages& messages,
                PrinterChannel& channel)
      : host_(host),
        channel_(channel),
        options_(options),
        settings_(settings),
        platform_(platform),
        report_(report),
        messages_(messages) {}

  void Open() override;
  bool Close() override;

 private:
  Platform& host_;
  PrinterChannel& channel_;
  const CommandOptions& options_;
  PrintSettings& settings_;
  CommandPlatform& platform_;
  CommandReport& report_;
  CommandMessages& messages_;
  bool printJob_ = false;
#ifdef VELLUMIX_WITH_PREVIEW
  std::unique_ptr<PreviewPages> preview_;
#endif
};

void CommandOutput::Open() {
  const std::string target = QuotedName(options_.target);
  dos::Handle handle = -1;
  int error = 0;
  switch (options_.destination) {
    case Destination::kDefaultQueue:
    case Destination::kNamedQueue: {
      const bool named = options_.destination == Destination::kNamedQueue;
      report_.SetDestination(named ? target : "the default destination",
                             "the print system does not take the job", true);
      if (!host_.SelectPrintDestination(named ? options_.target : "", JobTitle(options_),
                                        kProgram)) {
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
      report_.SetDestination(target, "cannot be written", true);
      error = host_.CreateHostFile(options_.target, handle);
      break;
    case Destination::kStandardOutput:
      // A pipe whose reader has gone takes nothing more, however often asked.
      report_.SetDestination("standard output", "cannot be written", false);
      error = host_.OpenStandardOutput(handle);
      if (error == 0) platform_.WatchReader(handle);
      break;
    case Destination::kDevice:
      report_.SetDestination(target, "the printer is not ready", true);
      error = host_.SetPortDevice(0, options_.target);
      if (error == 0) {
        settings_.portIndex = 0;
        settings_.useDosHandle = false;
        return;
      }
      break;
    case Destination::kPdf:
    case Destination::kPng:
#ifdef VELLUMIX_WITH_PREVIEW
      report_.SetDestination(target, "cannot be drawn", false);
      settings_.drawnPages = true;
      preview_ = std::make_unique<PreviewPages>(options_, messages_);
      if (!preview_->Ready()) {
        preview_->Finish(true);
        EndRun(1);
      }
      handle = platform_.OpenSinkHandle(*preview_);
      break;
#else
      (void)platform_;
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
  channel_.SetOutputFile(handle);
  settings_.useDosHandle = true;
}

bool CommandOutput::Close() {
  bool done = true;
#ifdef VELLUMIX_WITH_PREVIEW
  if (preview_ && !preview_->Finish(options_.quiet)) done = false;
#endif
  if (printJob_ && !host_.FinishPrintJob()) done = false;
  return done;
}

}  // namespace

int RunCommand(const CommandOptions& options, Platform& host,
               const CommandEnvironment& environment) {
  CommandMessages messages(host, environment.stderrIsTerminal, options.quiet);
  // The channel writes through the command's files, which know the sink.
  CommandPlatform sinkFiles(host, environment.standardOutputReaderGone);
  CommandReport report(host, messages);
  // The user's own strings stand where the stored ones would.
  const CloneArea stored = cloneArea;
  if (options.settings.printerMode == PrinterMode::kCustom) {
    SetCloneString(kCustomInitOffset, options.customInit);
    SetCloneString(kCustomResetOffset, options.customReset);
  }
  int code = 1;
  {
    PrintSettings settings = options.settings;
    PrinterChannel channel(report, {sinkFiles, sinkFiles, host, host});
    NamedFiles files(host, options, report, messages, channel, environment.runStamp);
    try {
      if (!OutputIsAnInput(options, host, host, messages)) {
        // Declared first, ended last: a drawing in progress completes its file.
        CommandOutput output(host, options, settings, sinkFiles, report, messages, channel);
        // The input buffer is large: the job lives on the heap.
        const auto job = std::make_unique<PrintJob>(
            settings, report, channel, JobServices{host, host, host}, HeaderStyle::kLinux);
        JobOutcome outcome;
        if (settings.testMode) {
          TestPageSource testPage(host, settings, report, environment.runStamp, true);
          outcome = job->Run(testPage, output);
        } else {
          outcome = job->Run(files, output);
        }
        code = outcome.printed && !outcome.failed && !files.failed() ? 0 : 1;
      }
    } catch (const RunExit& exit) {
      code = exit.code == 0 || exit.code == kReaderGone ? exit.code : 1;
    } catch (const std::bad_alloc&) {
      messages.Error("not enough memory");
      code = 1;
    }
  }
  messages.EndLive();
  cloneArea = stored;
  return code;
}

}  // namespace cli
