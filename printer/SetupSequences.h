// Every control sequence the program sends of its own accord.
#pragma once

#include <cstdint>
#include <string_view>

#include "printer/PrinterChannel.h"
#include "settings/PrintSettings.h"
#include "text/ShortString.h"

void EjectPage(PrinterChannel& channel);
bool SendPrinterReset(PrinterChannel& channel);
void SendDuplexCommand(PrinterChannel& channel);
// The start and end sequences of the printer mode; the custom strings of
// the stored settings in the custom mode. False when the custom string was
// refused (the caller reports it and gives up).
bool SendSetupSequence(PrinterChannel& channel, const PrintSettings& settings);
bool SendEndSequence(PrinterChannel& channel, const PrintSettings& settings);
Str255 DecodeControlString(std::string_view source);
