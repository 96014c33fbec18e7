// Operations on short strings and byte buffers: padding, trimming,
// upper-casing with the national letters of code page 437, a
// byte-pattern search and tab expansion.
#include "text/TextHelpers.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "text/ByteScan.h"

namespace {

// Capitals of the characters 0x80 to 0xA5; letters without a capital of
// their own lose the accent.
constexpr std::uint8_t kNationalUpper[0xA6 - 0x80] = {
    0x80, 0x9A, 0x45, 0x41, 0x8E, 0x41, 0x8F, 0x80,  // 80 Ç ü é â ä à å ç
    0x45, 0x45, 0x45, 0x49, 0x49, 0x49, 0x8E, 0x8F,  // 88 ê ë è ï î ì Ä Å
    0x90, 0x92, 0x92, 0x4F, 0x99, 0x4F, 0x55, 0x55,  // 90 É æ Æ ô ö ò û ù
    0x59, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F,  // 98 ÿ Ö Ü ¢ £ ¥ ₧ ƒ
    0x41, 0x49, 0x4F, 0x55, 0xA5, 0xA5,              // A0 á í ó ú ñ Ñ
};

std::uint8_t BuiltInCaseMap(std::uint8_t c) {
  return c < 0xA6 ? kNationalUpper[c - 0x80] : c;
}

bool IsTrimmed(unsigned char c) {
  return c <= 32;
}

}  // namespace

Str255 TrimBlanks(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && IsTrimmed(static_cast<unsigned char>(text[end - 1]))) --end;
  std::size_t start = 0;
  while (start < end && IsTrimmed(static_cast<unsigned char>(text[start]))) ++start;
  return Str255(text.substr(start, end - start));
}

Str255 AddBackslash(std::string_view path) {
  Str255 r(path);
  if (!r.empty() && r.back() != ':' && r.back() != '\\') r += '\\';
  return r;
}

std::uint8_t UpCaseChar(std::uint8_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? static_cast<std::uint8_t>(c - 0x20) : c;
  // This platform's DOS gives no country information: the built-in table
  // is the one in force.
  return BuiltInCaseMap(c);
}

Str255 UpperCase(std::string_view text) {
  Str255 r(text);
  for (std::size_t i = 0; i < r.size(); ++i) r.data()[i] = static_cast<char>(UpCaseChar(r[i]));
  return r;
}

std::uint16_t SearchBytes(const void* buffer, std::uint16_t n, const void* pattern,
                          std::uint16_t m) {
  if (m == 0 || n < m) return kNotFound;
  const auto* base = static_cast<const unsigned char*>(buffer);
  const auto* pat = static_cast<const unsigned char*>(pattern);
  if (m == 1) {  // one byte, as for the form feed of every printed line
    const void* found = std::memchr(base, pat[0], n);
    return found ? static_cast<std::uint16_t>(static_cast<const unsigned char*>(found) - base)
                 : kNotFound;
  }
  const unsigned char* at = base;
  const unsigned char* last = base + (n - m);  // the last place a match can start
  while (at <= last) {
    at = static_cast<const unsigned char*>(
        std::memchr(at, pat[0], static_cast<std::size_t>(last - at) + 1));
    if (at == nullptr) break;
    if (std::memcmp(at + 1, pat + 1, m - 1u) == 0) return static_cast<std::uint16_t>(at - base);
    ++at;
  }
  return kNotFound;
}

namespace {

constexpr std::size_t kExpandedCap = Str255::kCapacity;

// The next tab stop after column; a division only when the distance is no
// power of two.
inline std::size_t StopAfter(std::size_t column, std::uint8_t tabSize) {
  return (tabSize & (tabSize - 1)) == 0 ? (column | (tabSize - 1u)) + 1
                                        : (column / tabSize + 1) * tabSize;
}

// Writes the expansion of text to out (room for 255 characters, none
// written beyond them) and gives its length. With padded, the bytes behind
// the text may be read: its last characters are taken as one more block,
// with the bytes behind them masked off, instead of one by one.
template <bool padded>
std::size_t ExpandTabsTo(std::string_view text, std::uint8_t tabSize, char* out) {
  if (tabSize == 0) return 0;
  constexpr std::size_t kCap = kExpandedCap;
  auto stopAfter = [tabSize](std::size_t column) { return StopAfter(column, tabSize); };
  std::size_t column = 0;
  const char* at = text.data();
  const char* const end = at + text.size();
  // Sixteen characters at a time, each block stored whole up to its first
  // tab, while a whole block (or, padded, any part of one) is left and still
  // fits into the result.
  static constexpr char kBlanks[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                       ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  while ((padded ? end > at : end - at >= 16) && column + 16 <= kCap) {
    const std::size_t left = static_cast<std::size_t>(end - at);
    const std::size_t take = padded && left < 16 ? left : 16;
    const unsigned mask = byte_scan::MatchMask16(at, '\t') & ((1u << take) - 1);
    std::memcpy(out + column, at, 16);
    if (mask == 0) {
      column += take;
      at += take;
      continue;
    }
    const unsigned k = static_cast<unsigned>(std::countr_zero(mask));
    column += k;
    at += k + 1;
    const std::size_t stop = stopAfter(column);
    if (stop > kCap) return column;  // the tab and the rest are dropped
    if (stop - column <= 16 && column + 16 <= kCap) {
      std::memcpy(out + column, kBlanks, 16);
    } else {
      short_string_detail::FillShort(out + column, ' ', stop - column);
    }
    column = stop;
  }
  // Eight at a time in a word up to the next tab, then one by one, cut at
  // the capacity.
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  while (at < end && column < kCap) {
    if (std::endian::native == std::endian::little && end - at >= 8 && column + 8 <= kCap) {
      std::uint64_t word;
      std::memcpy(&word, at, 8);
      std::memcpy(out + column, at, 8);
      const std::uint64_t x = word ^ (kOnes * '\t');  // a zero byte where a tab is
      // The lowest bit set marks the first tab exactly.
      const std::uint64_t hits = (x - kOnes) & ~x & (kOnes << 7);
      const std::size_t run = hits == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(hits) / 8);
      column += run;
      at += run;
      if (hits == 0) continue;
    }
    const char c = *at++;
    if (c != '\t') {
      out[column++] = c;
      continue;
    }
    const std::size_t stop = stopAfter(column);
    if (stop > kCap) break;  // the tab and the rest are dropped
    short_string_detail::FillShort(out + column, ' ', stop - column);
    column = stop;
  }
  return column;
}

template <bool padded>
void ExpandTabsInto(std::string_view text, std::uint8_t tabSize, Str255& result) {
  result.set_length(ExpandTabsTo<padded>(text, tabSize, result.data()));
}

}  // namespace

void ExpandTabs(std::string_view text, std::uint8_t tabSize, Str255& result) {
  auto from = reinterpret_cast<std::uintptr_t>(text.data());
  auto own = reinterpret_cast<std::uintptr_t>(result.data());
  if (from >= own && from < own + Str255::kCapacity) {
    // The text lies in the result itself: expansion would overrun what is
    // still to be read, so work from a copy.
    Str255 copy(text);
    ExpandTabsInto<false>(copy.view(), tabSize, result);
    return;
  }
  ExpandTabsInto<false>(text, tabSize, result);
}

void ExpandTabsOfPaddedText(std::string_view text, std::uint8_t tabSize, Str255& result) {
  ExpandTabsInto<true>(text, tabSize, result);
}

std::size_t ExpandTabsOfPaddedText(std::string_view text, std::uint8_t tabSize, char* out) {
  return ExpandTabsTo<true>(text, tabSize, out);
}

std::size_t ExpandedLengthOfPaddedText(std::string_view text, std::uint8_t tabSize) {
  if (tabSize == 0) return 0;
  const char* const p = text.data();
  const std::size_t n = std::min(text.size(), kExpandedCap);
  // The tabs of the whole line first, a bit for each character, so that
  // only the tabs are a loop of their own.
  std::uint64_t tabBits[4] = {};
  for (std::size_t base = 0; base < n; base += 16) {
    const unsigned mask = byte_scan::MatchMask16(p + base, '\t');
    tabBits[base / 64] |= std::uint64_t{mask} << (base % 64);  // a block stays in its word
  }
  if (n % 64 != 0) tabBits[n / 64] &= (std::uint64_t{1} << (n % 64)) - 1;  // bytes behind it
  // The characters between the tabs count one each.
  std::size_t column = 0;
  std::size_t from = 0;  // the first character not yet counted
  const std::size_t words = (n + 63) / 64;
  for (std::size_t word = 0; word < words; ++word) {
    for (std::uint64_t bits = tabBits[word]; bits != 0; bits &= bits - 1) {
      const std::size_t at = word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
      column += at - from;
      from = at + 1;
      if (column >= kExpandedCap) return kExpandedCap;  // cut before the tab
      const std::size_t stop = StopAfter(column, tabSize);
      if (stop > kExpandedCap) return column;  // the tab and the rest are dropped
      column = stop;
    }
  }
  return std::min(column + (n - from), kExpandedCap);
}

Str255 ExpandTabs(std::string_view text, std::uint8_t tabSize) {
  Str255 result;
  ExpandTabs(text, tabSize, result);
  return result;
}

void MoveBytes(const void* source, void* destination, std::uint16_t count) {
  if (count > 0) std::memmove(destination, source, count);
}

Str255 OverlayText(std::string_view line, std::string_view text, int position) {
  const long long length = static_cast<long long>(line.size());
  const long long at = std::clamp<long long>(position, 1, length + 1);
  const long long tailFrom = std::max<long long>(
      1, static_cast<long long>(position) + static_cast<long long>(text.size()));
  Str255 result(line.substr(0, static_cast<std::size_t>(at - 1)));
  result.append(text);
  if (tailFrom <= length) result.append(line.substr(static_cast<std::size_t>(tailFrom - 1)));
  return result;
}
