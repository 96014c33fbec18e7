// Checking a file specification and splitting it into the search mask and
// the directory prefix put before every name found.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/Platform.h"
#include "text/ShortString.h"

bool ResolveFileSpec(DosFileService& files, std::string_view spec, Str255& searchMask,
                     Str255& directoryPrefix);
bool FileExistsHere(DosFileService& files, std::string_view name);
// True when the file specification names one existing file (no wildcard,
// no directory) and name leads to that very file, in any spelling or
// through a link.
bool NamesSpecifiedFile(DosFileService& files, std::string_view name, std::string_view spec);
bool IsPathEnd(std::string_view text);
std::uint8_t QueryAttributes(DosFileService& files, std::string_view name,
                             std::uint16_t& attributes);
bool ValidNameChars(std::string_view text);
// The name completed with drive and current directory.
Str255 FullPathName(DosFileService& files, std::string_view path);
