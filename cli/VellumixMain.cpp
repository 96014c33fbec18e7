// vellumix: prints text files in pages with headers, margins and printer
// setup, as a Linux command on the engine of Vellumix.exe.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <variant>
#include <vector>

#include "cli/CommandMessages.h"
#include "cli/CommandOptions.h"
#include "cli/CommandRun.h"
#include "platform/linux/HostPaper.h"
#include "platform/linux/HostPaths.h"
#include "platform/linux/HostTime.h"
#include "platform/linux/LinuxPlatform.h"

namespace {

void Say(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

// Standard input is read from the terminal: the terminal is then the
// input's, and no key is taken from it as the keyboard.
bool ReadsTerminal(const cli::CommandOptions& options) {
  if (!::isatty(STDIN_FILENO)) return false;
  for (const std::string& file : options.files) {
    if (file == "-") return true;
  }
  return false;
}

bool PrintsOnQueue(const cli::CommandOptions& options) {
  return options.destination == cli::Destination::kDefaultQueue ||
         options.destination == cli::Destination::kNamedQueue;
}

HostPaper DrawnPaper(const cli::CommandOptions& options) {
  switch (options.paper) {
    case cli::PaperOption::kA4:
      return HostPaper::kA4;
    case cli::PaperOption::kLetter:
      return HostPaper::kLetter;
    case cli::PaperOption::kAuto:
      break;
  }
  return SystemPaper();
}

std::string Described(const SendDecision& d, StreamLanguage language) {
  const std::string stream = language == StreamLanguage::kEscp ? "ESC/P" : "PCL";
  std::string what;
  switch (d.choice.as) {
    case SendAs::kStreamRaw:
      what = "the " + stream + " stream as it is";
      break;
    case SendAs::kStreamLabelled:
      what = "the " + stream + " stream as " + d.choice.format;
      break;
    case SendAs::kPdf:
      what = std::string("PDF on ") + PaperName(d.paper) + " paper (" + d.paperWhy + ")";
      break;
    case SendAs::kNone:
      break;
  }
  return "vellumix: " + cli::QuotedName(d.queue) + ": " + what + ": " + d.choice.why + "\n";
}

// A print destination is asked what it takes before anything is read or
// sent; one that takes nothing of the run's is an error at once. False then.
bool PlanPrintJob(const cli::CommandOptions& options, PrintQueue& queue, bool& drawsPages) {
  PrintPlan plan;
  switch (options.format) {
    case cli::PageFormat::kStream:
      plan.format = PrintPlan::Format::kStream;
      break;
    case cli::PageFormat::kPdf:
      plan.format = PrintPlan::Format::kPdf;
      break;
    case cli::PageFormat::kAuto:
    case cli::PageFormat::kText:  // only into files: never for a destination
      plan.format = PrintPlan::Format::kAuto;
      break;
  }
  if (options.paper != cli::PaperOption::kAuto) plan.paper = DrawnPaper(options);
  const StreamLanguage language = options.settings.printerMode == PrinterMode::kDotMatrixCompressed
                                      ? StreamLanguage::kEscp
                                      : StreamLanguage::kPcl;
  plan.language = language;
  plan.sayRequestId = !options.quiet;
  plan.waitToEnd = options.wait;
  plan.showProgress = options.wait && ::isatty(STDERR_FILENO) == 1;
  queue.SetPlan(plan);
  const std::string name =
      options.destination == cli::Destination::kNamedQueue ? options.target : std::string();
  const SendDecision d = queue.Decide(name, language);
  // A destination the print system does not have is the run's to say.
  if (!d.found) return true;
  if (d.choice.as == SendAs::kNone) {
    Say(stderr, "vellumix: " + cli::QuotedName(d.queue) + ": " + d.choice.why + "\n");
    return false;
  }
  drawsPages = d.choice.as == SendAs::kPdf;
  if (options.verbose) Say(stderr, Described(d, language));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  auto defaults = cli::ReadDefaultsFile(
      cli::DefaultsFilePath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")));
  const cli::CommandError* defaultsError = std::get_if<cli::CommandError>(&defaults);
  if (const auto* read = std::get_if<cli::DefaultsFile>(&defaults); read && !read->warning.empty())
    Say(stderr, read->warning);
  auto parsed = cli::ParseCommandLine(arguments, defaultsError != nullptr
                                                     ? cli::DefaultsFile{}
                                                     : std::get<cli::DefaultsFile>(defaults));
  if (const auto* error = std::get_if<cli::CommandError>(&parsed)) {
    Say(stderr, error->message);
    return error->exitCode;
  }
  const cli::CommandOptions& options = std::get<cli::CommandOptions>(parsed);
  switch (options.action) {
    case cli::Action::kHelp:
      Say(stdout, cli::HelpText());
      return 0;
    case cli::Action::kVersion:
      Say(stdout, cli::VersionText());
      return 0;
    case cli::Action::kEncodings:
      Say(stdout, cli::EncodingsText());
      return 0;
    case cli::Action::kPrint:
      break;
  }
  // A defaults file that cannot be read keeps only --help and --version working.
  if (defaultsError != nullptr) {
    Say(stderr, defaultsError->message);
    return defaultsError->exitCode;
  }
  LinuxPlatform platform;
  if (!ReadsTerminal(options)) platform.Start();
  cli::CommandEnvironment environment;
  environment.stderrIsTerminal = ::isatty(STDERR_FILENO) == 1;
  environment.runStamp = PackHostTime(std::time(nullptr));
  environment.standardOutputReaderGone = [] { return ReaderHasGone(STDOUT_FILENO); };
  environment.drawOnA4 = DrawnPaper(options) == HostPaper::kA4;
  environment.drawsPages = options.destination == cli::Destination::kPdf ||
                           options.destination == cli::Destination::kPng;
  if (environment.drawsPages && options.verbose) {
    Say(stderr,
        "vellumix: " + cli::QuotedName(options.target) + ": " + PaperName(DrawnPaper(options)) +
            " paper (" +
            (options.paper == cli::PaperOption::kAuto ? "the system's papersize" : "--paper") +
            ")\n");
  }
  if (PrintsOnQueue(options) && options.settings.printEnabled &&
      !PlanPrintJob(options, platform.printQueue(), environment.drawsPages)) {
    platform.Shutdown();
    return 1;
  }
  const int code = cli::RunCommand(options, platform, environment);
  platform.Shutdown();
  if (code == cli::kReaderGone) {
    // Ended as pr is, by the signal, now that the terminal is given back.
    ::signal(SIGPIPE, SIG_DFL);
    ::raise(SIGPIPE);
  }
  return code;
}
