/*
 * Converts page text between UTF-8 and code page 437, and measures and cuts it by printed columns.
 * The conversions append to the caller's string, taking ASCII in whole runs where they can and
 * decoding only the rest. Width decides the columns for measuring, finding an offset and cutting a
 * front, so their results agree; OverlayColumns builds on the first two. Nothing is remembered
 * from one call to the next.
 */
#include "text/PageText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "text/ByteScan.h"
#include "text/CharWidths.h"
#include "text/Cp437.h"
#include "text/Utf8.h"

namespace {

// A valid character above ASCII takes at least two bytes, so a single high byte is one that failed
// to decode. text must start at c and not be empty.
bool IsInvalid(std::string_view text, Utf8Char c) {
  return c.size == 1 && static_cast<unsigned char>(text[0]) >= 0x80;
}

// The columns of the character c at the front of text, as the engine prints it: an ASCII
// byte (a kept control too) and an invalid byte one.
std::size_t Width(std::string_view text, Utf8Char c) {
  if (c.code < 0x80 || IsInvalid(text, c)) return 1;
  return static_cast<std::size_t>(CharColumns(c.code));
}

// Encodes by the size of the code, without checking that it is a valid one: 0xE9 is below 0x800
// and becomes 0xC3 0xA9.
void AppendCode(char32_t code, std::string& out) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// The bytes of the ASCII run at the front of text, sixteen at a time.
std::size_t AsciiRun(std::string_view text) {
  std::size_t i = 0;
  for (; i + 16 <= text.size(); i += 16) {
    // The byte loop below finds where in this block the run ends; it also takes a tail shorter
    // than sixteen bytes.
    if (byte_scan::HighMask16(text.data() + i) != 0) break;
  }
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  return i;
}

// The columns of a character above ASCII, remembered for the next one: rules and frames
// repeat theirs.
struct ColumnsMemo {
  // Starts as a matching pair, so Of needs no flag for an empty memo; callers ask only about codes
  // of 0x80 and above.
  char32_t code = 0;
  int columns = 1;
  int Of(char32_t c) {
    if (c != code) {
      code = c;
      columns = CharColumns(c);
    }
    return columns;
  }
};

}  // namespace

bool IsAsciiText(std::string_view text) {
  return AsciiRun(text) == text.size();
}

void AppendCp437Text(std::string_view text, std::string& out) {
  ColumnsMemo memo;
  // The last character mapped alone, and its bytes.
  char32_t lastCode = 0;
  // Holds lastSize bytes and is as large as mapped below, so either can be copied whole into the
  // other.
  char lastMapped[16];
  std::size_t lastSize = 0;
  while (!text.empty()) {
    std::size_t ascii = AsciiRun(text);
    // The letter before a character above ASCII may take its marks.
    if (ascii < text.size() && ascii > 0) --ascii;
    out.append(text.substr(0, ascii));
    text.remove_prefix(ascii);
    if (text.empty()) break;
    const Utf8Char c = DecodeUtf8(text);
    if (IsInvalid(text, c)) {
      out.push_back(text[0]);
      text.remove_prefix(1);
      continue;
    }
    // The character and the marks that join it, mapped together.
    std::size_t cluster = c.size;
    while (cluster < text.size()) {
      const Utf8Char next = DecodeUtf8(text.substr(cluster));
      // Only valid characters of zero columns join; the first of any other kind starts the next
      // round.
      if (next.code < 0x80 || IsInvalid(text.substr(cluster), next) || memo.Of(next.code) != 0) {
        break;
      }
      cluster += next.size;
    }
    if (c.code < 0x80 && cluster == 1) {
      out.push_back(text[0]);  // an ASCII character (or control) with no mark
      text.remove_prefix(1);
      continue;
    }
    // The first character alone sets the width, since all that joined it counts zero columns.
    const std::size_t columns = c.code < 0x80 ? 1 : static_cast<std::size_t>(memo.Of(c.code));
    char mapped[16];
    std::size_t n = 0;
    // Only a character without marks is reused, because marks can change the byte it maps to. A
    // lastSize of 0 means there is nothing to reuse.
    if (cluster == c.size && c.code == lastCode && lastSize > 0) {
      n = lastSize;
      std::memcpy(mapped, lastMapped, n);
    } else {
      n = Utf8ToCp437(text.data(), cluster, mapped, sizeof mapped);
      if (cluster == c.size) {
        lastCode = c.code;
        lastSize = n;
        std::memcpy(lastMapped, mapped, n);
      }
    }
    // Must come before the continues below, or the loop would meet the same cluster for ever.
    text.remove_prefix(cluster);
    if (columns == 0) continue;  // marks with nothing to join
    if (n == 1 && mapped[0] == '?') {
      out.append(columns, '?');
      continue;
    }
    // Makes bytes equal columns: three dots mapped for a one-column character are cut to one, and
    // a single byte for a two-column character gets a blank behind it.
    const std::size_t kept = n < columns ? n : columns;
    out.append(mapped, kept);
    out.append(columns - kept, ' ');
  }
}

void AppendUtf8Text(std::string_view text, std::string& out) {
  if (IsAsciiText(text)) {
    out.append(text);
    return;
  }
  while (!text.empty()) {
    const std::size_t ascii = AsciiRun(text);
    out.append(text.substr(0, ascii));
    text.remove_prefix(ascii);
    if (text.empty()) break;
    const Utf8Char c = DecodeUtf8(text);
    if (IsInvalid(text, c)) {
      // The byte 0x82 alone, for example, is é in code page 437 and goes out as 0xC3 0xA9.
      AppendCode(Cp437ToUnicode(static_cast<std::uint8_t>(text[0])), out);
    } else {
      out.append(text.substr(0, c.size));
    }
    text.remove_prefix(c.size);
  }
}

// Each byte is a character of its own here, even where several together would form valid UTF-8;
// AppendUtf8Text is the one that decodes.
void AppendCp437AsUtf8(std::string_view bytes, std::string& out) {
  for (char b : bytes) {
    const auto byte = static_cast<unsigned char>(b);
    if (byte < 0x80) {
      out.push_back(b);
    } else {
      AppendCode(Cp437ToUnicode(byte), out);
    }
  }
}

std::string Cp437AsUtf8(std::string_view bytes) {
  std::string out;
  AppendCp437AsUtf8(bytes, out);
  return out;
}

std::size_t ColumnOffset(std::string_view text, std::size_t column) {
  std::size_t at = 0;
  std::size_t columns = 0;
  while (at < text.size()) {
    const Utf8Char c = DecodeUtf8(text.substr(at));
    const std::size_t width = Width(text.substr(at), c);
    // Zero-width characters are passed over even when the column is reached: with "e", U+0301 and
    // "x", column 1 starts at byte 3, the "x". A column inside a wide character gives the start of
    // the next character that has a width.
    if (width > 0 && columns >= column) return at;
    columns += width;
    at += c.size;
  }
  return text.size();
}

std::string PrintedName(std::string_view name) {
  // Decided once for the whole name: with one invalid byte anywhere, 0xC2 is no longer taken as
  // the start of a C1 control.
  const bool utf8 = IsValidUtf8(name.data(), name.size());
  std::string printed;
  printed.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7F) {
      printed.push_back('?');
      ++i;
      continue;
    }
    // The name is valid UTF-8 here, so the second byte is at least 0x80 and only the upper bound
    // needs a test. Both bytes become one "?".
    if (utf8 && c == 0xC2 && i + 1 < name.size() &&
        static_cast<unsigned char>(name[i + 1]) <= 0x9F) {
      printed.push_back('?');  // U+0080-U+009F
      i += 2;
      continue;
    }
    printed.push_back(name[i++]);
  }
  return printed;
}

std::size_t TextColumns(std::string_view text) {
  std::size_t columns = 0;
  while (!text.empty()) {
    const std::size_t ascii = AsciiRun(text);
    // One column a byte, as Width would give, without decoding.
    columns += ascii;
    text.remove_prefix(ascii);
    if (text.empty()) break;
    const Utf8Char c = DecodeUtf8(text);
    columns += Width(text, c);
    text.remove_prefix(c.size);
  }
  return columns;
}

std::string OverlayColumns(std::string_view base, std::string_view text, int position) {
  const auto length = static_cast<long long>(TextColumns(base));
  // A position past the end is drawn back to just behind base, so the text follows directly with
  // no blanks between.
  const long long at = std::clamp<long long>(position, 1, length + 1);
  // The first column of base to show again: "XY" at 3 over "abcdef" gives 5, and so "abXYef". The
  // sum is made in long long, so a large position can't overflow an int.
  const long long tailFrom =
      std::max<long long>(1, position + static_cast<long long>(TextColumns(text)));
  std::string result(base.substr(0, ColumnOffset(base, static_cast<std::size_t>(at - 1))));
  result.append(text);
  if (tailFrom <= length) {
    result.append(base.substr(ColumnOffset(base, static_cast<std::size_t>(tailFrom - 1))));
  }
  return result;
}

std::string_view FrontColumns(std::string_view text, std::size_t columns) {
  std::size_t at = 0;
  std::size_t used = 0;
  while (at < text.size()) {
    const Utf8Char c = DecodeUtf8(text.substr(at));
    const std::size_t width = Width(text.substr(at), c);
    // A wide character that would pass the limit is left out whole, so the front may be a column
    // short. Marks add nothing and are still taken when the columns are used up.
    if (used + width > columns) break;
    used += width;
    at += c.size;
  }
  // A view into the caller's text, valid only as long as that text is.
  return text.substr(0, at);
}
