// Applying one option text to the settings.
#pragma once

#include <cstdint>

#include "text/ShortString.h"

extern Str255 optionArgument;
extern std::int16_t numericValue;

void ParseOption();
bool ParseNumericArgument();
void ApplyColumnLayout(std::uint8_t layout);
