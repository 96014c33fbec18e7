// UTF-8 decoding for the line reader: the check of a file's first bytes of
// 0x80 or above, and the conversion of its lines to code page 437. ASCII, by
// far the most of any text, is copied sixteen bytes at a time; only the other
// characters are decoded and looked up in the generated tables.
#include "text/Utf8.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "text/ByteScan.h"
#include "text/Cp437Tables.h"
#include "text/ShortString.h"

namespace {

using cp437_tables::kEllipsis;
using cp437_tables::kMark;

enum class Sequence : std::uint8_t { kValid, kInvalid, kCut };

struct Decoded {
  Sequence kind;
  std::uint8_t size;  // bytes of a valid sequence
  char32_t c;
};

// The sequence at p (n >= 1 bytes, the first of 0x80 or above). Invalid: a
// byte that starts no sequence, or a sequence broken before its end, or one
// that would be an overlong form, a surrogate or above U+10FFFF (all told by
// the first two bytes). Cut: valid as far as the n bytes go.
inline Decoded Decode(const std::uint8_t* p, std::size_t n) {
  const std::uint8_t lead = p[0];
  std::uint8_t size;
  std::uint8_t low = 0x80, high = 0xBF;  // where the second byte must lie
  char32_t c;
  if (lead < 0xC2) {  // a continuation byte, or the overlong C0 and C1
    return {Sequence::kInvalid, 1, 0};
  } else if (lead < 0xE0) {
    size = 2;
    c = lead & 0x1F;
  } else if (lead < 0xF0) {
    size = 3;
    c = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // below U+0800: overlong
    if (lead == 0xED) high = 0x9F;  // U+D800-U+DFFF: surrogates
  } else if (lead < 0xF5) {
    size = 4;
    c = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // below U+10000: overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return {Sequence::kInvalid, 1, 0};
  }
  if (n < 2) return {Sequence::kCut, 0, 0};
  if (p[1] < low || p[1] > high) return {Sequence::kInvalid, 1, 0};
  c = (c << 6) | (p[1] & 0x3Fu);
  for (std::size_t k = 2; k < size; ++k) {
    if (k == n) return {Sequence::kCut, 0, 0};
    if ((p[k] & 0xC0) != 0x80) return {Sequence::kInvalid, 1, 0};
    c = (c << 6) | (p[k] & 0x3Fu);
  }
  return {Sequence::kValid, size, c};
}

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

inline std::uint64_t LoadWord(const std::uint8_t* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// How many bytes of a word, in memory order, come before the first of 0x80
// or above (high holds only their top bits, and is not 0).
inline std::size_t BytesBefore(std::uint64_t high) {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<std::size_t>(std::countr_zero(high)) / 8;
  } else {
    return static_cast<std::size_t>(std::countl_zero(high)) / 8;
  }
}

// How many bytes from p on are ASCII, looked at a word at a time.
std::size_t AsciiRun(const std::uint8_t* p, std::size_t n) {
  std::size_t i = 0;
  for (; n - i >= 8; i += 8) {
    if (const std::uint64_t high = LoadWord(p + i) & kHighBits) return i + BytesBefore(high);
  }
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

// Valid UTF-8 over n bytes: the outcome at the end is Valid, or Cut when the
// last sequence goes on beyond them.
Sequence Check(const std::uint8_t* p, std::size_t n) {
  std::size_t i = 0;
  while ((i += AsciiRun(p + i, n - i)) < n) {
    const Decoded d = Decode(p + i, n - i);
    if (d.kind != Sequence::kValid) return d.kind;
    i += d.size;
  }
  return Sequence::kValid;
}

// The line being written: its characters, how many it holds, how many it
// may hold, and whether a combining mark may join its last character (not
// when a zero-width character stands between them, as in composed text).
struct Line {
  char* chars;
  std::size_t written;
  std::size_t maxOut;
  bool markJoins;

  bool Put(std::uint8_t byte, bool joins) {
    if (written == maxOut) return false;
    chars[written++] = static_cast<char>(byte);
    markJoins = joins;
    return true;
  }

  // What the printer shows for the character c of 0x80 or above; false when
  // it had no room.
  bool PutCharacter(char32_t c) {
    const std::uint8_t code = cp437_tables::PrinterCode(c);
    if (code >= 0x20) return Put(code, true);
    if (code == kMark) {
      if (markJoins && written > 0) {
        const auto base = static_cast<std::uint8_t>(chars[written - 1]);
        if (const std::uint8_t letter = cp437_tables::ComposedLetter(base, c)) {
          chars[written - 1] = static_cast<char>(letter);
        }
      }
      return true;  // else the mark is dropped
    }
    if (code == kEllipsis) {
      if (!Put('.', true)) return false;
      Put('.', true);  // the dots that fit: the line is cut there
      Put('.', true);
      return true;
    }
    markJoins = false;  // kDrop: nothing prints, and no mark joins across it
    return true;
  }
};

// Copies the ASCII at p (n bytes, up to inEnd) to the line while whole
// blocks of it fit, sixteen or eight bytes at a time; how many it copied.
// The bytes of a block are loaded before they are stored, since the line
// may lie on them (converted where it was read).
inline std::size_t CopyAscii(const std::uint8_t* p, std::size_t n, const char* inEnd, Line& out) {
  std::size_t i = 0;
  for (;;) {
    const std::size_t room = out.maxOut - out.written;
    char* to = out.chars + out.written;
    if (n - i >= 16 && room >= 16) {
      const std::uint64_t first = LoadWord(p + i), second = LoadWord(p + i + 8);
      std::size_t ascii = 16;
      if (((first | second) & kHighBits) != 0) {
        ascii = (first & kHighBits) != 0 ? BytesBefore(first & kHighBits)
                                         : 8 + BytesBefore(second & kHighBits);
        if (ascii == 0) return i;
      }
      // All sixteen where they fall on no byte still to be read (those
      // behind the ASCII are written again), else only the ASCII.
      const auto at = reinterpret_cast<std::uintptr_t>(to);
      const auto from = reinterpret_cast<std::uintptr_t>(p + i);
      if (ascii == 16 || at + 16 <= from || at == from ||
          at >= reinterpret_cast<std::uintptr_t>(inEnd)) {
        std::memcpy(to, &first, 8);
        std::memcpy(to + 8, &second, 8);
      } else {
        short_string_detail::MoveShort(to, reinterpret_cast<const char*>(p + i), ascii);
      }
      i += ascii;
      out.written += ascii;
      out.markJoins = true;
      if (ascii < 16) return i;
    } else if (n - i >= 8 && room >= 8) {  // the last bytes of a line
      const std::uint64_t word = LoadWord(p + i);
      const std::size_t ascii = (word & kHighBits) != 0 ? BytesBefore(word & kHighBits) : 8;
      if (ascii == 0) return i;
      const auto at = reinterpret_cast<std::uintptr_t>(to);
      const auto from = reinterpret_cast<std::uintptr_t>(p + i);
      if (ascii == 8 || at + 8 <= from || at == from ||
          at >= reinterpret_cast<std::uintptr_t>(inEnd)) {
        std::memcpy(to, &word, 8);
      } else {
        short_string_detail::MoveShort(to, reinterpret_cast<const char*>(p + i), ascii);
      }
      i += ascii;
      out.written += ascii;
      out.markJoins = true;
      if (ascii < 8) return i;
    } else {
      return i;
    }
  }
}

// Decode, with the usual complete sequences of two and three bytes first.
inline Decoded DecodeAt(const std::uint8_t* p, std::size_t n) {
  const std::uint8_t lead = p[0];
  if (lead >= 0xC2 && lead < 0xE0 && n >= 2 && (p[1] & 0xC0) == 0x80) {
    return {Sequence::kValid, 2, ((lead & 0x1Fu) << 6) | (p[1] & 0x3Fu)};
  }
  if ((lead & 0xF0) == 0xE0 && n >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
    const char32_t c = ((lead & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
    if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) return {Sequence::kValid, 3, c};
  }
  return Decode(p, n);
}

// The usual run of a line, where the line lies apart from the piece: ASCII
// sixteen bytes at a time (a whole block is stored, and only its ASCII
// counted), and complete characters of two and three bytes that print as a
// byte of their own. Stops where anything else comes (a mark, a character
// that prints as nothing or as three dots, an invalid or cut sequence, four
// bytes) or the line's last sixteen characters: the general loop goes on
// from there. Returns the bytes it took.
inline std::size_t ConvertUsualRun(const std::uint8_t* p, std::size_t n, Line& out) {
  std::size_t i = 0;
  std::size_t written = out.written;
  while (i < n && written + 16 <= out.maxOut) {
    // The last bytes of the piece are looked at through a copy, so that
    // nothing behind the piece is read.
    const std::size_t left = n - i;
    std::uint8_t tail[16];
    const std::uint8_t* at = p + i;
    if (left < 16) {
      std::memset(tail, 0, sizeof tail);
      std::memcpy(tail, at, left);
      at = tail;
    }
    const unsigned high = byte_scan::HighMask16(reinterpret_cast<const char*>(at)) |
                          (left < 16 ? 1u << left : 0u);  // the end of the piece stops too
    std::memcpy(out.chars + written, at, 16);
    if (high == 0) {
      i += 16;
      written += 16;
      continue;
    }
    const std::size_t ascii = static_cast<std::size_t>(std::countr_zero(high));
    i += ascii;
    written += ascii;
    if (i == n) break;
    const std::uint8_t lead = p[i];
    char32_t c;
    std::size_t size;
    if (lead >= 0xC2 && lead < 0xE0 && i + 2 <= n && (p[i + 1] & 0xC0) == 0x80) {
      c = ((lead & 0x1Fu) << 6) | (p[i + 1] & 0x3Fu);
      size = 2;
    } else if ((lead & 0xF0) == 0xE0 && i + 3 <= n && (p[i + 1] & 0xC0) == 0x80 &&
               (p[i + 2] & 0xC0) == 0x80) {
      c = ((lead & 0x0Fu) << 12) | ((p[i + 1] & 0x3Fu) << 6) | (p[i + 2] & 0x3Fu);
      if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) break;
      size = 3;
    } else {
      break;
    }
    const std::uint8_t code = cp437_tables::PrinterCode(c);
    if (code < 0x20) break;
    out.chars[written++] = static_cast<char>(code);
    i += size;
  }
  if (written != out.written) out.markJoins = true;
  out.written = written;
  return i;
}

}  // namespace

bool StartsWithUtf8Bom(const char* text, std::size_t n) {
  return n >= kUtf8BomSize && std::memcmp(text, kUtf8Bom, kUtf8BomSize) == 0;
}

bool IsUtf8Sample(const char* sample, std::size_t n, bool textEnded) {
  if (n > kUtf8SampleSize) {
    n = kUtf8SampleSize;
    textEnded = false;
  }
  const Sequence end = Check(reinterpret_cast<const std::uint8_t*>(sample), n);
  return end == Sequence::kValid || (end == Sequence::kCut && !textEnded);
}

bool IsValidUtf8(const char* text, std::size_t n) {
  return Check(reinterpret_cast<const std::uint8_t*>(text), n) == Sequence::kValid;
}

Utf8Converted Utf8ToCp437Piece(const char* in, std::size_t n, char* line, std::size_t written,
                               std::size_t maxOut, bool lineEnds, Utf8LineState& state) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(in);
  Line out{line, written, maxOut, state.markJoins};
  std::size_t i = 0;
  auto stop = [&](bool full) {
    state.markJoins = out.markJoins;
    return Utf8Converted{i, out.written, full};
  };

  if (state.cutSize > 0) {  // finish the sequence the last piece cut
    const std::size_t had = state.cutSize;
    std::uint8_t sequence[4];
    std::memcpy(sequence, state.cut, had);
    const std::size_t taken = std::min(n, sizeof sequence - had);
    if (taken > 0) std::memcpy(sequence + had, p, taken);
    state.cutSize = 0;
    const Decoded d = Decode(sequence, had + taken);
    if (d.kind == Sequence::kValid) {
      if (!out.PutCharacter(d.c)) return stop(true);
      i = d.size - had;
    } else if (d.kind == Sequence::kCut && !lineEnds) {
      if (n > 0) std::memcpy(state.cut + had, p, n);  // still cut: had + n < 4
      state.cutSize = static_cast<std::uint8_t>(had + n);
      i = n;
      return stop(false);
    } else {
      // Its bytes pass through; this piece's bytes are read again below.
      for (std::size_t k = 0; k < had; ++k) {
        if (!out.Put(sequence[k], false)) return stop(true);
      }
    }
  }

  // A line apart from the piece (with room for a whole block behind it)
  // takes the usual run first.
  const bool apart = line + maxOut + 16 <= in || line >= in + n;
  if (apart && i < n) i += ConvertUsualRun(p + i, n - i, out);
  while (i < n) {
    i += CopyAscii(p + i, n - i, in + n, out);
    if (i == n) break;
    const std::uint8_t c = p[i];
    if (c < 0x80) {
      if (!out.Put(c, true)) return stop(true);
      ++i;
      continue;
    }
    const Decoded d = DecodeAt(p + i, n - i);
    if (d.kind == Sequence::kValid) {
      if (!out.PutCharacter(d.c)) return stop(true);
      i += d.size;
    } else if (d.kind == Sequence::kCut && !lineEnds) {
      std::memcpy(state.cut, p + i, n - i);  // a cut sequence is at most 3 bytes
      state.cutSize = static_cast<std::uint8_t>(n - i);
      i = n;
    } else {
      if (!out.Put(c, false)) return stop(true);  // passes through as the byte it is
      ++i;
    }
  }
  return stop(false);
}

std::size_t Utf8ToCp437(const char* in, std::size_t n, char* out, std::size_t maxOut,
                        std::size_t* consumed) {
  Utf8LineState state;
  const Utf8Converted r = Utf8ToCp437Piece(in, n, out, 0, maxOut, true, state);
  if (consumed != nullptr) *consumed = r.consumed;
  return r.written;
}

Str255 PrintedText(std::string_view text) {
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  Str255 printed;
  if (ascii || !IsValidUtf8(text.data(), text.size())) {
    printed = Str255(text);
  } else {
    char converted[Str255::kCapacity + 16];
    const std::size_t n = Utf8ToCp437(text.data(), text.size(), converted, Str255::kCapacity);
    printed = Str255(std::string_view(converted, n));
  }
  // A name comes from anywhere: an ESC or a line end in it would reach the
  // printer as a command. Each control shows as "?", one column, as a
  // character the printer has no glyph for (C1 controls of a UTF-8 name
  // already are).
  char* const bytes = printed.data();
  for (std::size_t i = 0; i < printed.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x20 || c == 0x7F) bytes[i] = '?';
  }
  return printed;
}
