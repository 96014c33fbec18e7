// Output to a file or the spool file, and handing the spool file to the spooler.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/Platform.h"
#include "printer/PrinterChannel.h"
#include "support/Console.h"

// The spool file of /Q, in the current directory.
constexpr char kSpoolFileName[] = "vellumix.swp";

// Makes the file the printer channel's output handle. fixedName: the
// program's own name (the spool file), created without
// following a link planted under it.
void CreateOutputFile(DosFileService& files, Console& console, PrinterChannel& channel,
                      std::string_view name, bool fixedName = false);
// The output file of that name cannot be had: says so and ends the run.
[[noreturn]] void OutputFileRefused(Console& console, std::string_view name);
bool SpoolerInstalled(DosFileService& files, SpoolerService& spooler);
std::uint8_t SubmitToSpooler(DosFileService& files, SpoolerService& spooler, std::string_view name);
