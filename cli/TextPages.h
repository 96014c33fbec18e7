// --format text: the printed stream of a run without printer setup turned
// into the pages as plain text, as pr writes them. Code page 437 becomes
// UTF-8 (the borders of a layout its box-drawing characters), CR LF becomes
// LF, and a form feed stands between two pages, never after the last one.
#pragma once

#include <cstddef>
#include <string>

namespace cli {

class TextPages {
 public:
  // Appends the text of the next bytes of the stream to `out`.
  void Convert(const char* data, std::size_t n, std::string& out);
  // The stream has ended: a CR held back is written; a form feed held back
  // was the last page's end and is dropped.
  void Finish(std::string& out);

 private:
  bool heldReturn_ = false;  // a CR that may start a CR LF
  bool heldFeed_ = false;    // a page ended: a form feed before any more text
};

}  // namespace cli
