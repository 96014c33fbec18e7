// The paper a drawn page is made for: A4 or Letter, from a name the user
// gave, a destination's media-default, or the system's papersize setting as
// libpaper keeps it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

enum class HostPaper { kLetter, kA4 };

// "a4" or "letter" in any case; nothing for any other name.
std::optional<HostPaper> PaperNamed(std::string_view name);

// A media keyword as IPP names it ("iso_a4_210x297mm", "na_letter_8.5x11in",
// "A4", "Letter"): the sizes of the ISO and JIS series are drawn on A4, the
// North American ones on Letter; nothing for a name of neither.
std::optional<HostPaper> PaperOfMedia(std::string_view media);

// Where the system's setting is read, in libpaper's order: the PAPERSIZE
// variable, the file PAPERCONF names, the user's papersize file, then the
// system's (/etc/papersize).
struct PaperSources {
  std::string papersize;  // PAPERSIZE
  std::string paperconf;  // PAPERCONF
  std::string userFile;   // $XDG_CONFIG_HOME/papersize or ~/.config/papersize
  std::string systemFile = "/etc/papersize";
};
PaperSources HostPaperSources();

// The first setting that names a paper; Letter where none does, as libpaper
// has it without a setting.
HostPaper SystemPaper(const PaperSources& sources = HostPaperSources());

// "A4" or "Letter", for messages.
const char* PaperName(HostPaper paper);
