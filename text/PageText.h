// Text on its way to the page in the Linux command: lines held as UTF-8 (an
// invalid byte standing for its code page 437 character), counted in the
// columns CharColumns gives, and encoded only when they are sent, either as
// code page 437 for a printer or as UTF-8 for a page we draw.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// True when every byte of text is below 0x80: it is the same in every encoding.
bool IsAsciiText(std::string_view text);

// Appends text as the printer's code page 437: ASCII and control bytes as
// they are, every other character in exactly as many bytes as it takes
// columns, so that the layout is the one of the drawn pages (a wide
// character the code page lacks is "??", a combining mark joins its letter
// where the code page has the letter it makes, else is dropped); an invalid
// byte as itself.
void AppendCp437Text(std::string_view text, std::string& out);

// Appends text as UTF-8 for a drawn page: valid UTF-8 as it is, an invalid
// byte as the UTF-8 of its code page 437 character.
void AppendUtf8Text(std::string_view text, std::string& out);

// Appends code page 437 bytes as UTF-8 (controls as they are).
void AppendCp437AsUtf8(std::string_view bytes, std::string& out);
std::string Cp437AsUtf8(std::string_view bytes);

// A file name or header text for the page by the Linux rules: as it is spelt (UTF-8, or its
// bytes), but every control character (0x00-0x1F, 0x7F, and C1 in a UTF-8 name) as "?", so
// that no name can send the printer a command.
std::string PrintedName(std::string_view name);

// The columns of a line of the engine: an ASCII byte (a control too) and an invalid byte
// one each, any other character what CharColumns gives it.
std::size_t TextColumns(std::string_view text);

// The byte where column `column` of a UTF-8 text starts (a combining mark
// belongs to the column before it); text.size() at or past its end.
std::size_t ColumnOffset(std::string_view text, std::size_t column);

// OverlayText by columns: text over base from the 1-based column
// `position` on, replacing the columns it covers.
std::string OverlayColumns(std::string_view base, std::string_view text, int position);

// The longest front of text within `columns` columns, never splitting a
// character from its marks.
std::string_view FrontColumns(std::string_view text, std::size_t columns);
