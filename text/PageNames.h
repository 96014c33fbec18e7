// The names of the page files a pattern gives: one rule for the drawing,
// which names them, and for the checks that no page takes an input's place.
#pragma once

#include <optional>
#include <string>

// The file name of one page from a name pattern: "%d" (or "%03d" and the like) stands for the
// page number and "%%" for a percent sign. A pattern without a number gets "-N" before its
// extension when there is more than one page. Returns nothing for a pattern with a stray "%"
// or more than one number.
std::optional<std::string> PageFileName(const std::string& pattern, int page, int pageCount);
