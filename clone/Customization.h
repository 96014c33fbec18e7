// The /S dialog that rewrites the stored settings in the program file.
#pragma once

#include "platform/Platform.h"
#include "support/Console.h"

// What the dialog works with: its questions and answers, and the program
// file it rewrites.
struct CustomizationServices {
  Console& console;
  DosFileService& files;
  ClockService& clock;
  HeapService& heap;
};

[[noreturn]] void RunCustomization(const CustomizationServices& services);
