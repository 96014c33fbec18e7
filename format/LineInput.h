// Reading input lines with the program's line-end, Ctrl-Z and length rules,
// dropping junk control characters.
#pragma once

#include <string_view>

#include "settings/PrintSettings.h"
#include "text/ShortString.h"

// Opens the named file for reading; the DOS error code, 0 when open.
int OpenTextFile(InputTextFile& file, std::string_view name);
// Closes the file; a failure ends the run as a runtime error.
void CloseTextFile(InputTextFile& file);
// Reads the next line into line; says whether it holds a TAB or a FF, so
// that a line without them skips the work they need.
constexpr unsigned kLineHasTab = 1;
constexpr unsigned kLineHasFormFeed = 2;
unsigned ReadInputLine(InputTextFile& file, Str255& line);
// The same without a copy where it can: text is the line where it lies in
// the file's buffer, or in the file's own line, valid until the file is read
// again (InputEnded too). The storage behind it goes on for at least
// InputTextFile::kReadSlack bytes.
unsigned ReadInputText(InputTextFile& file, std::string_view& text);
// True when no character remains or the next one is Ctrl-Z.
bool InputEnded(InputTextFile& file);
Str255 TrimLeadingBlanks(std::string_view text);
