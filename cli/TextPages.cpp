// The printed stream as UTF-8 text pages.
#include "cli/TextPages.h"

#include "text/Cp437.h"

namespace cli {
namespace {

void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

void TextPages::Convert(const char* data, std::size_t n, std::string& out) {
  out.reserve(out.size() + n + n / 8);
  for (std::size_t i = 0; i < n; ++i) {
    const auto byte = static_cast<unsigned char>(data[i]);
    if (heldReturn_) {
      heldReturn_ = false;
      // The carriage return before a line feed or a form feed is the
      // printer's; any other stays (an overprinted line).
      if (byte != '\n' && byte != '\f') out += '\r';
    }
    if (byte == '\r') {
      heldReturn_ = true;
      continue;
    }
    if (byte == '\f') {
      if (heldFeed_) out += '\f';  // an empty page
      heldFeed_ = true;
      continue;
    }
    if (heldFeed_) {
      heldFeed_ = false;
      out += '\f';
    }
    if (byte < 0x80) {
      out += static_cast<char>(byte);
    } else {
      AppendUtf8(Cp437ToUnicode(byte), out);
    }
  }
}

void TextPages::Finish(std::string& out) {
  if (heldReturn_) out += '\r';
  heldReturn_ = false;
  heldFeed_ = false;
}

}  // namespace cli
