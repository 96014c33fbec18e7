// The usage screen and the "Options In Effect: " line.
#pragma once

#include "settings/PrintSettings.h"

// The usage screen with the settings in effect; ends the run with exit code 0.
[[noreturn]] void ShowUsage(const PrintSettings& settings);
void ShowSettingsSummary(const PrintSettings& settings);
