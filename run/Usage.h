// The usage screen and the "Options In Effect: " line.
#pragma once

#include "settings/PrintSettings.h"
#include "support/Console.h"

// The usage screen with the settings in effect; ends the run with exit code 0.
[[noreturn]] void ShowUsage(Console& console, const PrintSettings& settings);
void ShowSettingsSummary(Console& console, const PrintSettings& settings);
