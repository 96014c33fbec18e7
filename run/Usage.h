// The usage screen and the "Options In Effect: " line.
#pragma once

[[noreturn]] void ShowUsage();
void ShowSettingsSummary();
