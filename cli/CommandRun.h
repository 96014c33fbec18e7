// The run of one vellumix call on the engine: every file in the order
// given, one setup sequence, a header per file, the same page rules, the
// totals at the end; the pages go where the options say.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "cli/CommandOptions.h"
#include "platform/Platform.h"

namespace cli {

// The exit code of a run whose standard output lost its reader: that of a
// program SIGPIPE ended, as the shell shows it (main ends by the signal).
inline constexpr int kReaderGone = 141;

// What the run takes from its surroundings.
struct CommandEnvironment {
  bool stderrIsTerminal = false;  // the live page counter is shown
  std::uint32_t runStamp = 0;     // the packed date and time of the run: standard input's header
  // The host tells that standard output is a pipe whose reader has gone;
  // null: never.
  bool (*standardOutputReaderGone)() = nullptr;
  // Where a default destination is named, as lp looks: the environment's
  // variables (LPDEST, PRINTER, HOME), then the system's lpoptions file.
  const char* (*variable)(const char*) = [](const char* name) -> const
      char* { return std::getenv(name); };
  std::string systemLpoptions = "/etc/cups/lpoptions";
};

// Prints as the options say, on the host (the run's own platform goes
// around it for the time of the run). The exit code: 0 when every file was
// printed, 1 otherwise (each trouble said on standard error).
int RunCommand(const CommandOptions& options, Platform& host,
               const CommandEnvironment& environment);

}  // namespace cli
