// The /X test page for page length and width.
#pragma once

#include "settings/PrintSettings.h"

// The test file the run prints instead of a file specification, and deletes.
constexpr char kTestFileName[] = "Vellumix.tst";

// Writes the test file; a file that cannot be created ends the run.
void WriteTestFile(const PrintSettings& settings);
