// The Linux command's reading of a line: tabs expanded, SGR escapes taken
// out, backspace overstrike kept as one column, and the columns found, so
// that a line of any length is fitted by columns rather than by bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct LinuxLine {
  std::string text;  // the bytes that print, overstrikes as X BS X and _ BS X
  std::size_t columns = 0;
  // With an overstrike in the line: the byte where each printed column
  // starts, and text.size() behind the last. Without one, column i is byte i.
  bool overstruck = false;
  std::vector<std::uint32_t> columnStarts;

  std::size_t Columns() const { return columns; }
  // Columns [from, from + count) of the line.
  std::string_view Part(std::size_t from, std::size_t count) const {
    if (!overstruck) return std::string_view(text).substr(from, count);
    const std::uint32_t begin = columnStarts[from];
    return std::string_view(text).substr(begin, columnStarts[from + count] - begin);
  }
  bool IsBlank(std::size_t column) const {
    if (!overstruck) return text[column] == ' ';
    return columnStarts[column + 1] - columnStarts[column] == 1 &&
           text[columnStarts[column]] == ' ';
  }
};

// Conditions raw (a whole line, as read). stripJunk: control characters but
// TAB, FF and an overstriking BS are dropped; otherwise each prints as one
// column. A tabSize of 0 prints the line empty, as the DOS program does.
// startColumn: the column of the line where raw starts, for its tab stops.
void ConditionLinuxLine(std::string_view raw, std::uint8_t tabSize, bool stripJunk, LinuxLine& line,
                        std::size_t startColumn = 0);
