// The Linux command's reading of a line: tabs expanded, SGR escapes taken
// out, backspace overstrike kept as one column, and the columns found (a
// UTF-8 character takes the columns CharColumns gives it), so that a line of
// any length is fitted by columns rather than by bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct LinuxLine {
  std::string text;  // the bytes that print, overstrikes as X BS X and _ BS X
  std::size_t columns = 0;
  // With an overstrike or a character above ASCII in the line: the byte
  // where each printed column starts, and text.size() behind the last; both
  // columns of a wide character start at its first byte, and a combining
  // mark belongs to the column before it. Otherwise column i is byte i.
  bool mapped = false;
  std::vector<std::uint32_t> columnStarts;

  std::size_t Columns() const { return columns; }
  // Columns [from, from + count) of the line.
  std::string_view Part(std::size_t from, std::size_t count) const {
    if (!mapped) return std::string_view(text).substr(from, count);
    const std::uint32_t begin = columnStarts[from];
    return std::string_view(text).substr(begin, columnStarts[from + count] - begin);
  }
  bool IsBlank(std::size_t column) const {
    if (!mapped) return text[column] == ' ';
    return columnStarts[column + 1] - columnStarts[column] == 1 &&
           text[columnStarts[column]] == ' ';
  }
  // The most columns, at most count, from column `from` on that end
  // between two characters: a wide character is never split. A wide
  // character alone wider than count is taken whole.
  std::size_t Fit(std::size_t from, std::size_t count) const {
    if (!mapped || from + count >= columns) return count;
    std::size_t fit = count;
    while (fit > 0 && columnStarts[from + fit] == columnStarts[from + fit - 1]) --fit;
    return fit > 0 ? fit : count + 1;
  }
};

// Expands the tabs of a line that needs nothing else, its stops counted in
// columns; returns the columns of the line.
std::size_t ExpandTabsByColumns(std::string_view text, std::uint8_t tabSize, std::string& out);

// Conditions raw (a whole line, as read). stripJunk: control characters but
// TAB, FF and an overstriking BS are dropped; otherwise each prints as one
// column. A tabSize of 0 prints the line empty, as the DOS program does.
// startColumn: the column of the line where raw starts, for its tab stops.
void ConditionLinuxLine(std::string_view raw, std::uint8_t tabSize, bool stripJunk, LinuxLine& line,
                        std::size_t startColumn = 0);
