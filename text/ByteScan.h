// The byte scans of the line loop, each in two versions that give the same
// results: one with SSE2, sixteen bytes at a time, and a portable one on
// 64-bit words. Callers use the chosen one (byte_scan::ScanLine, ...); the
// portable ones are chosen where the machine has no SSE2, or when the build
// asks for them (VELLUMIX_PORTABLE_SCANS), so that both are built and tested.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/ShortString.h"

namespace byte_scan {

// What ScanLine saw before the line's stop, as bits.
constexpr unsigned kSawTab = 1;
constexpr unsigned kSawFormFeed = 2;
constexpr unsigned kSawJunk = 4;      // any other byte below 0x20
constexpr unsigned kSawHighByte = 8;  // a byte of 0x80 or above (looked for on request)

constexpr char kCr = 0x0D;
constexpr char kLf = 0x0A;
constexpr char kCtrlZ = 0x1A;

namespace portable {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

inline std::uint64_t LoadWord(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// The high bits of a word's bytes (bit 7 of each) as the 8 low bits, the
// first byte lowest.
inline unsigned GatherHighBits(std::uint64_t highs) {
  return static_cast<unsigned>(((highs >> 7) * 0x0102040810204080ULL) >> 56);
}

// The high bit of each byte of word that is zero, exactly (no carry crosses
// from one byte into the next).
inline std::uint64_t ZeroBytes(std::uint64_t word) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  return ~(((word & kLow7) + kLow7) | word | kLow7);
}

// A bit for each of the 16 bytes at p that is c, the first byte lowest.
inline unsigned MatchMask16(const char* p, char c) {
  const std::uint64_t pattern = kOnes * static_cast<unsigned char>(c);
  return GatherHighBits(ZeroBytes(LoadWord(p) ^ pattern)) |
         GatherHighBits(ZeroBytes(LoadWord(p + 8) ^ pattern)) << 8;
}

// A bit for each of the 16 bytes at p of 0x80 or above.
inline unsigned HighMask16(const char* p) {
  return GatherHighBits(LoadWord(p) & kHighBits) | GatherHighBits(LoadWord(p + 8) & kHighBits) << 8;
}

// The high bit of each byte below 0x20 of the 8 bytes at p.
inline std::uint64_t ControlBytes(const char* p) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  constexpr std::uint64_t kLift = 0x6060606060606060ULL;  // lifts 0x20 and above to bit 7
  const std::uint64_t word = LoadWord(p);
  return ~(((word & kLow7) + kLift) | word) & kHighBits;
}

// The offset of a stop among the controls of the 8 bytes at p (given as
// ControlBytes), or kNone; adds to seen what the controls before it are.
constexpr std::size_t kNone = ~std::size_t{0};
template <bool kLfEnds>
inline std::size_t FirstStopIn(const char* p, std::uint64_t controls, unsigned& seen) {
  while (controls != 0) {
    const std::size_t at = static_cast<std::size_t>(std::countr_zero(controls) / 8);
    const char c = p[at];
    if (c == kCr || c == kCtrlZ || (kLfEnds && c == kLf)) return at;
    seen |= c == 0x09 ? kSawTab : c == 0x0C ? kSawFormFeed : kSawJunk;
    controls &= controls - 1;
  }
  return kNone;
}

template <bool kLfEnds>
inline std::size_t ScanStops(const char* p, std::size_t n, unsigned& seen) {
  constexpr std::size_t kBlock = 8;
  std::size_t i = 0;
  for (; n - i >= kBlock; i += kBlock) {
    if (const std::uint64_t controls = ControlBytes(p + i)) {
      const std::size_t at = FirstStopIn<kLfEnds>(p + i, controls, seen);
      if (at != kNone) return i + at;
    }
  }
  if (i == n) return n;
  if (n >= kBlock) {
    // The last word ends with the last byte; a control it shares with the
    // word before is the same one.
    const std::size_t from = n - kBlock;
    const std::size_t at = FirstStopIn<kLfEnds>(p + from, ControlBytes(p + from), seen);
    return at != kNone ? from + at : n;
  }
  char tail[kBlock];
  std::memset(tail, ' ', kBlock);  // blanks behind the last bytes stop nothing
  std::memcpy(tail, p, n);
  const std::size_t at = FirstStopIn<kLfEnds>(tail, ControlBytes(tail), seen);
  return at != kNone ? at : n;
}

// Offset of the first CR, LF (kLfEnds) or Ctrl-Z among the n bytes at p, or
// n; seen gets the kinds of the other controls before it, and with kHighs
// whether a byte of 0x80 or above comes before it. Reads no byte behind n.
template <bool kLfEnds, bool kHighs>
inline std::size_t ScanLine(const char* p, std::size_t n, unsigned& seen) {
  const std::size_t stop = ScanStops<kLfEnds>(p, n, seen);
  if constexpr (kHighs) {
    std::size_t i = 0;
    for (; i + 8 <= stop; i += 8) {
      if ((LoadWord(p + i) & kHighBits) != 0) break;
    }
    for (; i < stop; ++i) {
      if (static_cast<unsigned char>(p[i]) >= 0x80) {
        seen |= kSawHighByte;
        break;
      }
    }
  }
  return stop;
}

}  // namespace portable

#if defined(__SSE2__)
namespace sse2 {

inline __m128i LoadBlock(const char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline unsigned Bits(__m128i lanes) {
  return static_cast<unsigned>(_mm_movemask_epi8(lanes));
}

inline unsigned MatchMask16(const char* p, char c) {
  return Bits(_mm_cmpeq_epi8(LoadBlock(p), _mm_set1_epi8(c)));
}

inline unsigned HighMask16(const char* p) {
  return Bits(LoadBlock(p));
}

// CR, LF where it ends lines, and Ctrl-Z, a bit per byte.
template <bool kLfEnds>
inline unsigned StopsIn(__m128i bytes) {
  __m128i stops = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(kCr)),
                               _mm_cmpeq_epi8(bytes, _mm_set1_epi8(kCtrlZ)));
  if constexpr (kLfEnds) stops = _mm_or_si128(stops, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(kLf)));
  return Bits(stops);
}

// The controls of one block as lanes of all ones, one vector per kind.
struct BlockControls {
  __m128i tabs;
  __m128i formFeeds;
  __m128i others;  // any other byte at or below 0x1F; a stop counts among them
};

inline BlockControls ClassifyBlock(__m128i bytes) {
  const __m128i controls = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes);
  const __m128i tabs = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x09));
  const __m128i formFeeds = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x0C));
  return {tabs, formFeeds, _mm_andnot_si128(_mm_or_si128(tabs, formFeeds), controls)};
}

// As portable::ScanLine. Only the end of the line is a branch: the other
// controls are gathered lane by lane without one (text with tabs would
// otherwise mispredict on nearly every block), and only the last block's
// are looked at as bits, cut at the stop.
template <bool kLfEnds, bool kHighs>
[[gnu::always_inline]] inline std::size_t ScanLine(const char* p, std::size_t n, unsigned& seen) {
  constexpr std::size_t kBlock = 16;
  __m128i tabs = _mm_setzero_si128(), formFeeds = tabs, others = tabs, highs = tabs;
  unsigned lastTabs = 0, lastFormFeeds = 0, lastOthers = 0, lastHighs = 0;
  auto gatherLast = [&](__m128i bytes, unsigned keep) {
    const BlockControls c = ClassifyBlock(bytes);
    lastTabs = Bits(c.tabs) & keep;
    lastFormFeeds = Bits(c.formFeeds) & keep;
    lastOthers = Bits(c.others) & keep;
    if constexpr (kHighs) lastHighs = Bits(bytes) & keep;
  };
  std::size_t i = 0;
  std::size_t stop = n;
  for (; n - i >= kBlock; i += kBlock) {
    const __m128i bytes = LoadBlock(p + i);
    // Most blocks hold no control character but tabs: the tabs are kept and
    // the block passed on one branch, taken the same way for a block with
    // tabs as for one without, so that the tabs of a line cost no
    // misprediction.
    const __m128i blockTabs = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x09));
    const __m128i controls = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes);
    if (Bits(_mm_andnot_si128(blockTabs, controls)) == 0) {
      tabs = _mm_or_si128(tabs, blockTabs);
      if constexpr (kHighs) highs = _mm_or_si128(highs, bytes);
      continue;
    }
    if (const unsigned stops = StopsIn<kLfEnds>(bytes)) {
      gatherLast(bytes, (stops & (0u - stops)) - 1);  // the bytes before the first stop
      stop = i + static_cast<std::size_t>(std::countr_zero(stops));
      break;
    }
    const BlockControls c = ClassifyBlock(bytes);
    tabs = _mm_or_si128(tabs, c.tabs);
    formFeeds = _mm_or_si128(formFeeds, c.formFeeds);
    others = _mm_or_si128(others, c.others);
    if constexpr (kHighs) highs = _mm_or_si128(highs, bytes);
  }
  if (stop == n && i < n) {
    __m128i bytes;
    std::size_t from;
    if (n >= kBlock) {
      // The last block ends with the last byte; the bytes it shares with the
      // block before hold no stop, and a control seen twice is the same one.
      from = n - kBlock;
      bytes = LoadBlock(p + from);
    } else {
      char tail[kBlock];
      std::memset(tail, ' ', kBlock);  // blanks behind the last bytes stop nothing
      short_string_detail::MoveShort(tail, p, n);
      from = 0;
      bytes = LoadBlock(tail);
    }
    const unsigned stops = StopsIn<kLfEnds>(bytes);
    gatherLast(bytes, stops != 0 ? (stops & (0u - stops)) - 1 : ~0u);
    if (stops != 0) stop = from + static_cast<std::size_t>(std::countr_zero(stops));
  }
  seen |= ((Bits(tabs) | lastTabs) != 0 ? kSawTab : 0u) |
          ((Bits(formFeeds) | lastFormFeeds) != 0 ? kSawFormFeed : 0u) |
          ((Bits(others) | lastOthers) != 0 ? kSawJunk : 0u);
  if constexpr (kHighs) seen |= (Bits(highs) | lastHighs) != 0 ? kSawHighByte : 0u;
  return stop;
}

}  // namespace sse2
#endif

#if defined(__SSE2__) && !defined(VELLUMIX_PORTABLE_SCANS)
namespace chosen = sse2;
#else
namespace chosen = portable;
#endif

using chosen::HighMask16;
using chosen::MatchMask16;
using chosen::ScanLine;

}  // namespace byte_scan
