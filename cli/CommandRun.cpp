// The vellumix front end of the print job: its files by their Linux paths
// and standard input, the destinations of the command, and its report.
#include "cli/CommandRun.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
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

#ifdef VELLUMIX_WITH_PREVIEW
// A text of the drawing library that names the file it draws into, with
// the name as the messages give it.
std::string NamingQuoted(std::string text, const std::string& name) {
  const std::string quoted = QuotedName(name);
  if (const std::size_t at = text.find(name); at != std::string::npos && quoted != name) {
    text.replace(at, name.size(), quoted);
  }
  return text;
}
#endif

// The print job's title: -t, else the files as named; cut where the print
// system's names end, never inside a UTF-8 character.
std::string JobTitle(const CommandOptions& options) {
  std::string title = options.title;
  if (title.empty() && options.settings.testMode) return "Vellumix test page";
  if (title.empty()) {
    for (const std::string& file : options.files) {
      if (!title.empty()) title += ", ";
      title += file == kStandardInput ? "(stdin)" : file;
    }
  }
  if (title.size() <= kMaxJobTitle) return title;
  std::size_t cut = kMaxJobTitle;
  while (cut > 0 && (static_cast<unsigned char>(title[cut]) & 0xC0) == 0x80) --cut;
  return title.substr(0, cut);
}

#ifdef VELLUMIX_WITH_PREVIEW
// --pdf and --png: the printed bytes drawn as they come, by the drawing
// library, loaded now; no file of the stream is made. "-" is standard
// output: the PDF is written there as it is made; the one page a PNG there
// may hold is drawn into a folder of its own first, so that a run of more
// pages sends nothing.
class PreviewPages final : public ByteSink {
 public:
  // readerGone: the host's look at standard output, a pipe whose reader
  // has gone (null: never).
  PreviewPages(const CommandOptions& options, bool a4, CommandMessages& messages,
               bool (*readerGone)())
      : readerGone_(readerGone),
        toStandardOutput_(options.target == kStandardInput),
        png_(options.destination == Destination::kPng),
        folder_(toStandardOutput_ && png_ ? PngFolder(folderError_) : ""),
        sink_(render::OpenSink(Options(options, a4), loadError_)),
        messages_(messages) {}
  ~PreviewPages() {
    sink_.reset();
    if (!folder_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(folder_, ignored);
    }
  }
  PreviewPages(const PreviewPages&) = delete;
  PreviewPages& operator=(const PreviewPages&) = delete;

  // The library is loaded, and the options and the font are right: the
  // pages can be drawn.
  bool Ready() {
    if (toStandardOutput_ && png_ && folder_.empty()) {
      messages_.Error(std::string("--png -: no temporary folder: ") + std::strerror(folderError_));
      refused_ = true;
      return false;
    }
    return sink_ && sink_->Write(nullptr, 0);
  }
  bool Write(const char* data, std::size_t n) override { return sink_->Write(data, n); }
  [[noreturn]] void Fail() override {
    const std::string error = sink_->Finish().error;
    if (ReaderGone()) throw RunExit{kReaderGone};
    messages_.Error(NamingQuoted(error, target_));
    AbortRun();
  }
  // The last page comes out; false (and said) when drawing failed.
  bool Finish(bool quiet) {
    if (refused_) return false;  // and said
    if (!sink_) {
      messages_.Error("cannot draw pages: " + loadError_);
      return false;
    }
    const render::Result result = sink_->Finish();
    if (!result.Ok()) {
      if (ReaderGone()) throw RunExit{kReaderGone};
      messages_.Error(NamingQuoted(result.error, target_));
      return false;
    }
    if (!folder_.empty() && !SendPng(result.drawn)) return false;
    if (!quiet) {
      for (const render::Warning& warning : result.warnings) {
        messages_.Note(QuotedName(name_) + ": byte " + std::to_string(warning.offset) + ": " +
                       warning.text);
      }
    }
    return true;
  }

 private:
  render::SinkOptions Options(const CommandOptions& options, bool a4) {
    render::SinkOptions p;
    p.paper = a4 ? render::Paper::kA4 : render::Paper::kLetter;
    p.format = png_ ? render::Format::kPng : render::Format::kPdf;
    target_ = options.target;
    p.output = !toStandardOutput_ ? options.target : png_ ? folder_ + "/page.png" : "/dev/stdout";
    p.name = name_ = JobTitle(options);
    return p;
  }

  // A folder of its own in TMPDIR (else /tmp); empty, and error set, when
  // none can be made.
  static std::string PngFolder(int& error) {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder =
        std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/vellumix-png.XXXXXX";
    if (::mkdtemp(folder.data()) != nullptr) return folder;
    error = errno;
    return "";
  }

  // The one page goes to standard output; more are refused.
  bool SendPng(int pages) {
    if (pages != 1) {
      messages_.Error("--png -: standard output takes one image, and there are " +
                      std::to_string(pages) + " pages; give --pages or a file name pattern");
      return false;
    }
    std::ifstream in(folder_ + "/page.png", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string image = bytes.str();
    for (std::size_t done = 0; done < image.size();) {
      const ssize_t n = ::write(STDOUT_FILENO, image.data() + done, image.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (ReaderGone()) throw RunExit{kReaderGone};
        messages_.Error(std::string("standard output: ") + std::strerror(errno));
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  // Drawn to standard output, whose reader has gone: the run ends silently.
  bool ReaderGone() const { return toStandardOutput_ && readerGone_ != nullptr && readerGone_(); }

  bool (*const readerGone_)();
  const bool toStandardOutput_;
  const bool png_;
  int folderError_ = 0;
  const std::string folder_;  // where the PNG for standard output is drawn
  bool refused_ = false;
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
  NamedFiles(Platform& host, CommandPlatform& files, const CommandOptions& options,
             CommandReport& report, CommandMessages& messages, PrinterChannel& channel,
             std::uint32_t runStamp)
      : host_(host),
        files_(files),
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
  CommandPlatform& files_;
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
    if (options_.lineNumbers) files_.NumberLines(handle);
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

// A destination named for the job's default, and where it was named.
struct NamedDestination {
  std::string name;  // empty: the print server's own default
  std::string from;
};

// The default destination as lp finds it: LPDEST, PRINTER (but "lp"), the
// Default line of lpoptions (the user's, then the system's).
NamedDestination DefaultName(const CommandEnvironment& environment) {
  for (const char* variable : {"LPDEST", "PRINTER"}) {
    const char* value = environment.variable(variable);
    if (value == nullptr || value[0] == '\0') continue;
    if (std::strcmp(variable, "PRINTER") == 0 && std::strcmp(value, "lp") == 0) continue;
    return {value, variable};
  }
  const char* home = environment.variable("HOME");
  const std::string user = home != nullptr ? std::string(home) + "/.cups/lpoptions" : "";
  for (const std::string& path : {user, environment.systemLpoptions}) {
    if (path.empty()) continue;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
      std::istringstream words(line);
      std::string word, name;
      if (words >> word >> name && word == "Default") return {name, "lpoptions"};
    }
  }
  return {};
}

#ifdef VELLUMIX_WITH_PREVIEW
// Why a drawn file could not be made at `target`: its folder takes no new
// file and the file itself (if it is there) cannot be written over.
std::optional<std::string> CannotWrite(const std::string& target) {
  struct stat st;
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return std::string(std::strerror(EISDIR));
  if (exists && !S_ISREG(st.st_mode)) return std::nullopt;  // a device, a FIFO: opened as it is
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  std::string probe = folder + (slash == std::string::npos ? "/" : "") + ".vellumix.XXXXXX";
  const int fd = ::mkstemp(probe.data());
  if (fd >= 0) {
    ::close(fd);
    ::unlink(probe.c_str());
    return std::nullopt;
  }
  const int error = errno;
  if (exists && ::access(target.c_str(), W_OK) == 0) return std::nullopt;  // written in place
  return std::string(std::strerror(error));
}
#endif

// The destinations of the command: made ready once the first file is open,
// finished once the channel is closed.
class CommandOutput final : public JobOutput {
 public:
  CommandOutput(Platform& host, const CommandOptions& options, PrintSettings& settings,
                CommandPlatform& platform, CommandReport& report, CommandMessages& messages,
                PrinterChannel& channel, const CommandEnvironment& environment)
      : host_(host),
        environment_(environment),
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
  const CommandEnvironment& environment_;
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
  const OutputShape shape{options_.copies, options_.format == PageFormat::kText};
  const bool shaped = shape.copies > 1 || shape.text;
  switch (options_.destination) {
    case Destination::kDefaultQueue:
    case Destination::kNamedQueue: {
      const bool named = options_.destination == Destination::kNamedQueue;
      report_.SetDestination(named ? target : "the default destination",
                             "the print system does not take the job", true);
      const DestinationLookup found = host_.SelectPrintDestination(
          named ? options_.target : "", JobTitle(options_), kProgram, options_.copies);
      if (found != DestinationLookup::kFound) {
        const NamedDestination asked =
            named ? NamedDestination{target, "-d"} : DefaultName(environment_);
        if (found == DestinationLookup::kNoServer) {
          messages_.Error("the print server is not running");
        } else if (!asked.name.empty()) {
          messages_.Error(asked.name + ": no such print queue (from " + asked.from + ")");
        } else {
          messages_.Error("no default destination; use -d, -o or --pdf");
        }
        EndRun(1);
      }
      printJob_ = true;
      settings_.useDosHandle = true;
      // A queue that gets the sheets drawn as PDF shows each character as itself.
      settings_.drawnPages = environment_.drawsPages;
      return;
    }
    case Destination::kFile:
      report_.SetDestination(target, "cannot be written", true);
      error = host_.CreateHostFile(options_.target, handle);
      if (error == 0 && shaped) platform_.ShapeOutput(handle, shape);
      break;
    case Destination::kStandardOutput:
      // A pipe whose reader has gone takes nothing more, however often asked.
      report_.SetDestination("standard output", "cannot be written", false);
      error = host_.OpenStandardOutput(handle);
      if (error == 0) platform_.WatchReader(handle);
      if (error == 0 && shaped) platform_.ShapeOutput(handle, shape);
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
      // The file is known to be writable before any page is drawn.
      if (options_.target != kStandardInput) {
        if (const std::optional<std::string> why = CannotWrite(options_.target)) {
          messages_.Error(target + ": " + *why);
          EndRun(1);
        }
      }
      preview_ = std::make_unique<PreviewPages>(options_, environment_.drawOnA4, messages_,
                                                environment_.standardOutputReaderGone);
      if (!preview_->Ready()) {
        preview_->Finish(true);
        EndRun(1);
      }
      handle = platform_.OpenSinkHandle(*preview_);
      if (shaped) platform_.ShapeOutput(handle, shape);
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
  CommandReport report(host, host, messages, options.destination == Destination::kCount);
  int code = 1;
  {
    PrintSettings settings = options.settings;
    // The user's own strings stand where the stored ones would.
    if (settings.printerMode == PrinterMode::kCustom) {
      SetCloneString(settings.stored, kCustomInitOffset, options.customInit);
      SetCloneString(settings.stored, kCustomResetOffset, options.customReset);
    }
    if (options.format == PageFormat::kText) {
      // Plain text: no printer setup, a form feed at each page's end (a
      // layout's at each sheet's).
      settings.printerMode = PrinterMode::kNoSetup;
      if (!settings.multiColumn) settings.ejectAtPageEnd = true;
      settings.duplex = false;
    }
    PrinterChannel channel(report, {sinkFiles, sinkFiles, host, host});
    NamedFiles files(host, sinkFiles, options, report, messages, channel, environment.runStamp);
    try {
      if (!OutputIsAnInput(options, host, host, messages)) {
        // Declared first, ended last: a drawing in progress completes its file.
        CommandOutput output(host, options, settings, sinkFiles, report, messages, channel,
                             environment);
        // The input buffer is large: the job lives on the heap.
        const auto job = std::make_unique<PrintJob>(
            settings, report, channel, JobServices{sinkFiles, host, host}, HeaderStyle::kLinux);
        if (!options.pages.empty()) {
          job->SelectPages(
              [&options](std::uint32_t page) { return PageSelected(options.pages, page); });
        }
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
  return code;
}

}  // namespace cli
