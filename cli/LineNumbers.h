// -N, --line-numbers: each line of a file as it is read gets its number in
// front, right-aligned in five columns and followed by a tab, as pr -n
// numbers them; the tab keeps the text's own tab stops where they were.
// A line ends at LF, at CR LF and at a CR alone; a byte order mark stays
// at the very start, where the reading looks for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace cli {

class LineNumbers {
 public:
  // Appends the next bytes of the file, numbered, to `out`.
  void Number(const char* data, std::size_t n, std::string& out);
  // The file has ended: the start of one shorter than a byte order mark.
  void Finish(std::string& out);

 private:
  void StartLine(std::string& out);
  void Put(unsigned char byte, std::string& out);

  std::uint64_t line_ = 0;
  bool atLineStart_ = true;
  bool afterReturn_ = false;  // a CR: an LF right behind it ends the same line
  std::string held_;          // the start of the file while it may be a byte order mark
  bool started_ = false;      // past the first bytes (and any byte order mark)
};

}  // namespace cli
