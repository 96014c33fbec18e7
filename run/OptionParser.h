// Applying one option text to the settings.
#pragma once

#include <string_view>

#include "printer/PrinterChannel.h"
#include "settings/PrintSettings.h"
#include "support/Console.h"

// What applying an option can reach: its messages, the files of /O and
// /Q, the spooler of /Q and what the /S dialog works with.
struct OptionServices {
  Console& console;
  DosFileService& files;
  SpoolerService& spooler;
  ClockService& clock;
  HeapService& heap;
};

// Applies one option text ("/L66", "-EW", ...), cut to the 80 characters an
// option text holds; an invalid one is reported on the console and ignored. /O and /Q create their
// file at once; /S runs the customization dialog. fileSpec is the file specification of the run: /O
// refuses to create the one file it names. False when the text was reported as an invalid option.
// channel: where /O and /Q put their file (none: the file is not made).
bool ParseOption(const OptionServices& services, std::string_view optionText,
                 PrintSettings& settings, std::string_view fileSpec = {},
                 PrinterChannel* channel = nullptr);
