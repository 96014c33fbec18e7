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

#include "cli/CommandOptions.h"
#include "cli/CommandRun.h"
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
  const int code = cli::RunCommand(options, platform, environment);
  platform.Shutdown();
  if (code == cli::kReaderGone) {
    // Ended as pr is, by the signal, now that the terminal is given back.
    ::signal(SIGPIPE, SIG_DFL);
    ::raise(SIGPIPE);
  }
  return code;
}
