// Output to a file or the spool file, and handing the spool file to the spooler.
#pragma once

#include <cstdint>
#include <string_view>

void CreateOutputFile(std::string_view name);
bool SpoolerInstalled();
void CloseOutputFile();
std::uint8_t SubmitToSpooler(std::string_view name);
