// Turning the ASA carriage-control character of mainframe print lines into
// form feeds and blank lines.
#pragma once

#include <cstdint>

#include "format/PageComposer.h"
#include "text/ShortString.h"

// Converts input into work; the blank lines that "0" and "-" ask for go to
// the composer first. kind: carriageControlKind (0 A, 1 P, 2 S).
void ConvertCarriageControl(const Str255& input, Str255& work, std::uint8_t kind,
                            PageComposer& composer);
