// Every control sequence the program sends of its own accord.
#pragma once

#include <string_view>

#include "settings/PrintSettings.h"
#include "text/ShortString.h"

void EjectPage();
bool SendPrinterReset();
void SendDuplexCommand();
// The start and end sequences of the printer mode; the custom strings of
// the stored settings in mode 8.
void SendSetupSequence(const PrintSettings& settings);
void SendEndSequence(const PrintSettings& settings);
Str255 DecodeControlString(std::string_view source);
