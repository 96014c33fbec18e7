// The run from start to exit.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Runs the program with the command-line parameters (without the program
// name) and returns the exit code.
int RunProgram(const std::vector<std::string>& parameters);
bool OpenInputFile(std::string_view name);
