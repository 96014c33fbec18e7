// The vellumix-preview command: reads a printer stream that Vellumix wrote (with /O, or caught
// from the print queue) and draws its pages into a PDF file or one PNG file per page.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Exit codes of the command.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // unreadable input, no page, a file that cannot be written
constexpr int kExitUsage = 2;

// The file name of one page from a name pattern: "%d" (or "%03d" and the like) stands for the
// page number and "%%" for a percent sign. A pattern without a number gets "-N" before its
// extension when there is more than one page. Returns nothing for a pattern with a stray "%"
// or more than one number.
std::optional<std::string> PageFileName(const std::string& pattern, int page, int pageCount);

// Runs the command with its arguments (without the program name); messages go to `err`.
int RunPreview(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
