// The /S dialog that rewrites the stored settings in the program file.
#pragma once

#include "platform/Platform.h"
#include "settings/PrintSettings.h"
#include "support/Console.h"

// What the dialog works with: its questions and answers, and the program
// file it rewrites.
struct CustomizationServices {
  Console& console;
  DosFileService& files;
  ClockService& clock;
  HeapService& heap;
};

// stored: the run's stored settings, which the dialog shows and changes
// before it writes them into the program file.
[[noreturn]] void RunCustomization(const CustomizationServices& services, CloneArea& stored);
