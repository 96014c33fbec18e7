// The byte scans in both versions (SSE2 where the machine has it, and the
// portable one) against a byte-by-byte reading of what each should give.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "text/ByteScan.h"

namespace {

struct Scanned {
  std::size_t stop;
  unsigned seen;
  bool operator==(const Scanned&) const = default;
};

Scanned Reference(const std::vector<char>& bytes, bool lfEnds, bool highs) {
  Scanned r{bytes.size(), 0};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == 0x0D || c == 0x1A || (lfEnds && c == 0x0A)) {
      r.stop = i;
      break;
    }
    if (c == 0x09) {
      r.seen |= byte_scan::kSawTab;
    } else if (c == 0x0C) {
      r.seen |= byte_scan::kSawFormFeed;
    } else if (c < 0x20) {
      r.seen |= byte_scan::kSawJunk;
    } else if (c >= 0x80 && highs) {
      r.seen |= byte_scan::kSawHighByte;
    }
  }
  return r;
}

// Both versions in each of their four forms; the bytes lie in a vector of
// their exact size, so that a read behind them shows in a sanitizer build.
void ExpectScansAsReference(const std::vector<char>& bytes) {
  auto run = [&](auto scan) {
    unsigned seen = 0;
    const std::size_t stop = scan(bytes.data(), bytes.size(), seen);
    return Scanned{stop, seen};
  };
  const auto check = [&](bool lfEnds, bool highs, auto portable, [[maybe_unused]] auto sse2) {
    const Scanned expected = Reference(bytes, lfEnds, highs);
    EXPECT_EQ(run(portable), expected) << "portable, LF ends " << lfEnds << ", highs " << highs;
#if defined(__SSE2__)
    EXPECT_EQ(run(sse2), expected) << "SSE2, LF ends " << lfEnds << ", highs " << highs;
#endif
  };
#if defined(__SSE2__)
#define VELLUMIX_SSE2_SCAN(lf, hi) byte_scan::sse2::ScanLine<lf, hi>
#else
#define VELLUMIX_SSE2_SCAN(lf, hi) 0
#endif
  check(false, false, byte_scan::portable::ScanLine<false, false>,
        VELLUMIX_SSE2_SCAN(false, false));
  check(false, true, byte_scan::portable::ScanLine<false, true>, VELLUMIX_SSE2_SCAN(false, true));
  check(true, false, byte_scan::portable::ScanLine<true, false>, VELLUMIX_SSE2_SCAN(true, false));
  check(true, true, byte_scan::portable::ScanLine<true, true>, VELLUMIX_SSE2_SCAN(true, true));
#undef VELLUMIX_SSE2_SCAN
}

// Every length up to 40 (two and a half blocks), each class of byte at every
// position, alone and with other controls and high bytes behind it.
TEST(ByteScan, LineScanFindsTheStopAndWhatCameBefore) {
  const unsigned char kClasses[] = {0x0D, 0x0A, 0x1A, 0x09, 0x0C, 0x00, 0x01,
                                    0x1F, 0x20, 0x7F, 0x80, 0xC3, 0xFF};
  for (std::size_t length = 0; length <= 40; ++length) {
    SCOPED_TRACE(testing::Message() << "length " << length);
    ExpectScansAsReference(std::vector<char>(length, 'a'));
    for (std::size_t at = 0; at < length; ++at) {
      for (unsigned char c : kClasses) {
        SCOPED_TRACE(testing::Message() << "byte " << int(c) << " at " << at);
        std::vector<char> bytes(length, 'a');
        bytes[at] = static_cast<char>(c);
        ExpectScansAsReference(bytes);
        // Controls and high bytes behind it count only before a stop.
        for (unsigned char behind : {0x09, 0x0C, 0x05, 0x80, 0x0D}) {
          for (std::size_t later = at + 1; later < length; later += 7) {
            std::vector<char> more = bytes;
            more[later] = static_cast<char>(behind);
            ExpectScansAsReference(more);
          }
        }
      }
    }
  }
}

TEST(ByteScan, LineScanOfMixedLines) {
  std::mt19937 random(19);
  const char kAlphabet[] = {'a', ' ', '\t', '\f', '\r', '\n', '\x1A', '\x01', '\x80', '\xE2'};
  for (int round = 0; round < 3000; ++round) {
    std::vector<char> bytes(random() % 300);
    for (char& c : bytes) {
      // Mostly text, so that stops come late in long lines too.
      c = random() % 8 != 0 ? 'a' : kAlphabet[random() % sizeof kAlphabet];
    }
    ExpectScansAsReference(bytes);
  }
}

unsigned ReferenceMask(const char* p, bool (*is)(unsigned char)) {
  unsigned mask = 0;
  for (unsigned i = 0; i < 16; ++i) {
    if (is(static_cast<unsigned char>(p[i]))) mask |= 1u << i;
  }
  return mask;
}

// Every byte value at every position of a block, among blanks and among
// high bytes, looked for as itself, as a tab and as a blank.
TEST(ByteScan, BlockMasksMarkEachMatchingByte) {
  for (unsigned value = 0; value < 256; ++value) {
    for (char filler : {' ', '\xFF', '\t'}) {
      for (unsigned at = 0; at < 16; ++at) {
        std::string block(16, filler);
        block[at] = static_cast<char>(value);
        const char* p = block.data();
        SCOPED_TRACE(testing::Message() << "byte " << value << " at " << at << " among "
                                        << int(static_cast<unsigned char>(filler)));
        const unsigned highs = ReferenceMask(p, [](unsigned char c) { return c >= 0x80; });
        EXPECT_EQ(byte_scan::portable::HighMask16(p), highs);
#if defined(__SSE2__)
        EXPECT_EQ(byte_scan::sse2::HighMask16(p), highs);
#endif
        for (char c : {static_cast<char>(value), '\t', ' '}) {
          unsigned matches = 0;
          for (unsigned i = 0; i < 16; ++i) matches |= block[i] == c ? 1u << i : 0u;
          EXPECT_EQ(byte_scan::portable::MatchMask16(p, c), matches) << "for " << int(c);
#if defined(__SSE2__)
          EXPECT_EQ(byte_scan::sse2::MatchMask16(p, c), matches) << "for " << int(c);
#endif
        }
      }
    }
  }
}

}  // namespace
