// The one road to the printer: a BIOS port, or a DOS handle (PRN, a file).
#pragma once

#include <cstdint>
#include <string_view>

void InitPrinterChannel();
bool PrinterStatusReady(std::uint8_t status);
bool WaitPrinterReady(std::uint8_t port);
bool OpenPrinterPort(std::uint8_t port);
void SelectHandleOutput();
bool SendPrinterText(std::string_view text, std::uint8_t margin, bool addCrLf);
// Delivers output the handle still buffers, with the same retries and question.
bool FlushPrinterChannel();
void ClosePrinterChannel();
