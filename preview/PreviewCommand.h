// The vellumix-preview command: reads a printer stream that Vellumix wrote (with /O, or caught
// from the print queue) and draws its pages into a PDF file or one PNG file per page.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// Exit codes of the command.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // unreadable input, no page, a file that cannot be written
constexpr int kExitUsage = 2;

// Runs the command with its arguments (without the program name); messages go to `err`.
int RunPreview(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
