// Every control sequence the program sends of its own accord.
#pragma once

#include <string_view>

#include "text/ShortString.h"

void EjectPage();
bool SendPrinterReset();
void SendDuplexCommand();
void SendSetupSequence();
void SendEndSequence();
Str255 DecodeControlString(std::string_view source);
