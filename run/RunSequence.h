// The run from start to exit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "settings/PrintSettings.h"

// What a finished run leaves behind.
struct RunResult {
  int exitCode = 0;
  PrintSettings settings;         // as the options and the printer mode left them
  std::uint32_t filesOpened = 0;  // input files opened, the test file included
};

// Runs the program with the command-line parameters (without the program
// name) on the host's services, from the stored settings given (those of
// the program file, or a test's).
RunResult RunToEnd(const std::vector<std::string>& parameters, Platform& host,
                   const CloneArea& stored);
// The same, for the exit code alone.
int RunProgram(const std::vector<std::string>& parameters, Platform& host);
