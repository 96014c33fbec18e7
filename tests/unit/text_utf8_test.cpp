// UTF-8 text: the per-file decision, the conversion of lines to code page 437
// and the code page tables it rests on.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "text/Cp437.h"
#include "text/Utf8.h"

namespace {

// Shows bytes as hex pairs, so that a failed comparison of code page bytes and controls can be
// read. Each pair ends in a blank, which also parts it from the next word of a message.
std::string Hex(const std::string& bytes) {
  std::string out;
  // Two digits, the blank and the terminating zero fill the four bytes exactly. The loop takes
  // unsigned char because a negative char would widen to more than two digits.
  char buf[4];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    out += buf;
  }
  return out;
}

// Converts into a separate buffer of exactly maxOut bytes and then cuts it to the count returned.
// The caller's consumed pointer is handed on as it is, null by default.
std::string Convert(const std::string& in, std::size_t maxOut = 255,
                    std::size_t* consumed = nullptr) {
  std::string out(maxOut, '\0');
  out.resize(Utf8ToCp437(in.data(), in.size(), out.data(), maxOut, consumed));
  return out;
}

// Encodes one character by its size class, with no check for surrogates or values above U+10FFFF;
// the callers pass only characters from the code page tables. U+2500 takes the three-byte branch:
// 0xE0 | 2, 0x80 | 0x14 and 0x80 | 0 give E2 94 80.
std::string Utf8Of(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

TEST(Utf8ToCp437, CharactersPrintAsThePrinterShowsThem) {
  struct Case {
    const char* what;
    std::string in, out;
  } cases[] = {
      {"letters of the code page", "Caf\u00E9", "\x43\x61\x66\x82"},
      {"box drawing", "\u250C\u2500\u2510", "\xDA\xC4\xBF"},
      {"double box and blocks", "\u2554\u2550\u2557\u2588\u2591", "\xC9\xCD\xBB\xDB\xB0"},
      {"Greek and math of the code page", "\u03A3\u03C3\u221E\u2264\u00B1", "\xE4\xE5\xEC\xF3\xF1"},
      {"no-break space", "a\u00A0z", "a\xFFz"},
      {"ASCII and its controls as they are", "a\tb\x01\x1B[c\x7F", "a\tb\x01\x1B[c\x7F"},
      {"base letter and combining mark", "Cafe\u0301", "\x43\x61\x66\x82"},
      {"marks on capitals", "A\u030A E\u0301 N\u0303 C\u0327", "\x8F \x90 \xA5 \x80"},
      {"a second mark that makes no letter is dropped", "a\u0308\u0301", "\x84"},
      {"a mark the code page cannot join is dropped", "x\u0301q\u0323", "xq"},
      {"a mark that starts the line is dropped", "\u0301a", "a"},
      {"a mark behind a zero-width character is dropped", "e\u200B\u0301", "e"},
      {"a dropped mark lets the next one join", "a\u0323\u0308", "\x84"},
      {"letters without a glyph as their base", "\u0151 \u0104 \u0142\u0107", "o A ?c"},
      {"two marks, one the code page joins", "\u01DF \u01D8", "\x84 \x81"},
      {"canonical equivalents", "\u2126 \u212B \u212A", "\xEA \x8F K"},
      {"accented Greek as its base", "\u03AC\u03AD", "\xE0\xEE"},
      {"single quotes and prime", "\u2018\u2019\u201A\u201B\u2032", "'''''"},
      {"double quotes and prime", "\u201C\u201D\u201E\u201F\u2033", "\"\"\"\"\""},
      {"hyphens, dashes and minus", "\u2010\u2011\u2012\u2013\u2014\u2015\u2212", "-------"},
      {"ellipsis", "a\u2026b", "a...b"},
      {"bullet as the bullet operator", "\u2022 x", "\xF9 x"},
      {"zero-width characters dropped",
       "a\u200Bb\u200Cc\u200Dd\u200Ee\u200Ff\u2060g\uFEFFh\u00ADi\uFE00j\uFE0Fk", "abcdefghijk"},
      {"byte order mark dropped", "\xEF\xBB\xBFtext", "text"},
      {"CJK one column each", "\u65E5\u672C\u8A9E", "???"},
      {"emoji, with its variation selector", "\U0001F600 \u2764\uFE0F", "? ?"},
      {"combining mark beyond U+FFFF dropped", "a\U0001D167\U000E0100b", "ab"},
      {"C1 controls", "\u0080\u0085\u009F", "???"},
      {"glyphs of control codes are not the controls", "\u263A\u2302\u00B6\u00A7", "????"},
      {"private use and noncharacters", "\uE000\uFFFE\U0010FFFF", "???"},
      {"Cyrillic and Hebrew", "\u0416\u05D0", "??"},
  };
  for (const Case& c : cases) {
    const std::string out = Convert(c.in);
    EXPECT_EQ(out, c.out) << c.what << ": got " << Hex(out) << "wanted " << Hex(c.out);
    // No character may print more bytes than it takes in the input; the ellipsis just reaches this
    // with three for three. Conversion in place rests on it, as the output could otherwise
    // overwrite bytes not yet read.
    EXPECT_LE(out.size(), c.in.size()) << c.what;
  }
}

// There is no expected output in the table because it is the input itself. A lenient decoder would
// turn the overlong C0 AF into "/"; here both bytes have to come through.
TEST(Utf8ToCp437, InvalidSequencesPassThroughAsTheirBytes) {
  struct Case {
    const char* what;
    std::string in;
  } cases[] = {
      {"a lead byte without its continuation", "a\xC3(b"},
      {"a three-byte sequence broken after two", "a\xE2\x94x"},
      {"a lone continuation byte", "a\x80\xBFz"},
      {"overlong forms", "\xC0\xAF\xC1\xBF\xE0\x80\xAF\xF0\x80\x80\xAF"},
      {"surrogates", "\xED\xA0\x80\xED\xBF\xBF"},
      {"above U+10FFFF", "\xF4\x90\x80\x80\xF5\x80\xFF"},
      {"a sequence cut by the line end", "ab\xE2\x94"},
      {"code page 437 box line", "\xC9\xCD\xCD\xCD"},
  };
  for (const Case& c : cases) {
    const std::string out = Convert(c.in);
    EXPECT_EQ(out, c.in) << c.what << ": got " << Hex(out);
  }
  // Around a valid character the bytes still pass, and the character converts.
  EXPECT_EQ(Convert("\xC3\xC3\xA9\x80"), "\xC3\x82\x80");
  // The first E2 is no sequence, since no continuation byte follows it. It passes alone and
  // decoding starts again at the very next byte, so the second E2 still begins the ellipsis.
  EXPECT_EQ(Convert("\xE2\xE2\x80\xA6"), "\xE2...");
}

// A full line still takes what adds no column. For "abe" with U+0301 and a limit of 3, the accent
// turns the e into 0x82 and consumed is 3 + 2 = 5; the x behind it stays unread. An ellipsis cut
// to one dot counts as consumed whole.
TEST(Utf8ToCp437, StopsAtMaxOutAfterTheMarksOfTheLastCharacter) {
  struct Case {
    const char* what;
    std::string in;
    std::size_t maxOut;
    std::string out;
    std::size_t consumed;
  } cases[] = {
      {"ASCII", "abcdef", 4, "abcd", 4},
      {"ASCII over the block size", std::string(40, 'x'), 20, std::string(20, 'x'), 20},
      {"a two-byte letter does not fit", "abc\u00E9", 3, "abc", 3},
      {"a mark joins the last letter", "abe\u0301x", 3, "ab\x82", 5},
      {"a zero-width character is taken", "ab\u200Bc", 2, "ab", 5},
      {"an ellipsis is cut at the limit", "ab\u2026c", 3, "ab.", 5},
      {"an invalid byte does not fit", "ab\xFF", 2, "ab", 2},
      {"everything fits", "ab\u00E9", 3, "ab\x82", 4},
      {"nothing fits", "\u00E9", 0, "", 0},
  };
  for (const Case& c : cases) {
    // No case expects 99, so a call that leaves consumed unset shows, also where the right answer
    // is 0.
    std::size_t consumed = 99;
    EXPECT_EQ(Convert(c.in, c.maxOut, &consumed), c.out) << c.what;
    EXPECT_EQ(consumed, c.consumed) << c.what;
  }
  // The reader's longest line: 255 printed characters of a longer text.
  std::string accents;
  for (int k = 0; k < 300; ++k) accents += "\u00E9";
  std::size_t consumed = 0;
  EXPECT_EQ(Convert(accents, 255, &consumed), std::string(255, '\x82'));
  // Each letter takes two bytes, so 255 printed ones use 510 of the 600.
  EXPECT_EQ(consumed, 510u);
}

// Lines made of pieces whose printed form is known, in many orders and with
// ASCII runs of every length around the block size: the whole line, the line
// converted where it lies, and the line converted in two pieces split at any
// byte all print the pieces' forms one after the other.
TEST(Utf8ToCp437, WholeInPlaceAndPiecewiseAgree) {
  struct Piece {
    std::string in, out;
  };
  // Each piece must print the same whatever stands before it. So none may begin with a combining
  // mark, which would join the letter in front, or with a continuation byte, which could complete
  // the lone 0xC3.
  const std::vector<Piece> pieces = {
      {"\u00E9", "\x82"}, {"e\u0301", "\x82"}, {"\u2026", "..."},  {"\u65E5", "?"},
      {"\xC3", "\xC3"},   {"\u200B", ""},      {"\u2500", "\xC4"}, {"\U0001F600", "?"},
      {"\u0151", "o"},    {"\t", "\t"},
  };
  std::uint32_t seed = 12345;
  // A fixed seed gives the same lines on every run of a build, so the round number in a message
  // leads back to its line. The upper 16 bits of the state are used, which limits n to 65536.
  auto next = [&seed](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int round = 0; round < 300; ++round) {
    std::string in, expected;
    const int parts = 1 + static_cast<int>(next(8));
    for (int k = 0; k < parts; ++k) {
      // The run has 0 to 39 letters; at 0 two pieces touch. Eight parts of at most 39 + 4 bytes
      // make 344, so the limit of 1000 used below does not cut a line.
      const std::string ascii(next(40), static_cast<char>('a' + next(26)));
      in += ascii;
      expected += ascii;
      const Piece& p = pieces[next(static_cast<std::uint32_t>(pieces.size()))];
      in += p.in;
      expected += p.out;
    }
    ASSERT_EQ(Hex(Convert(in, 1000)), Hex(expected)) << "round " << round;

    std::string buffer = in;
    // Source and target are the same buffer. It keeps its old length afterwards, so only the first
    // n bytes are the result.
    const std::size_t n = Utf8ToCp437(buffer.data(), buffer.size(), buffer.data(), 1000);
    ASSERT_EQ(Hex(buffer.substr(0, n)), Hex(expected)) << "in place, round " << round;

    // Both ends are included, so the first or the second piece may be empty. Each split starts
    // with a fresh state, which then has to serve both calls.
    for (std::size_t split = 0; split <= in.size(); ++split) {
      std::string line(1000, '\0');
      Utf8LineState state;
      const Utf8Converted first =
          Utf8ToCp437Piece(in.data(), split, line.data(), 0, 1000, false, state);
      // The first piece counts as consumed to its last byte even if the split falls inside a
      // sequence. The caller does not hand those bytes in again; the state carries them over.
      ASSERT_EQ(first.consumed, split);
      const Utf8Converted second = Utf8ToCp437Piece(in.data() + split, in.size() - split,
                                                    line.data(), first.written, 1000, true, state);
      ASSERT_EQ(second.consumed, in.size() - split);
      // written counts from the start of the line, not from the start of the call: the second call
      // gets first.written as its position and returns the length of the whole line.
      ASSERT_EQ(Hex(line.substr(0, second.written)), Hex(expected))
          << "round " << round << " split at " << split;
    }
  }
}

// At the reader's own limit of 255 characters, a line converted apart from
// its bytes (which takes whole blocks at a time) gives what it gives in
// place (character by character), however long it is and wherever its
// characters above ASCII fall.
TEST(Utf8ToCp437, ApartAndInPlaceAgreeAtTheLineLimit) {
  // The picks below use next(7), the length of this list, so a kind added here needs that number
  // raised too.
  const std::string kinds[] = {"\u00E9", "\u2500", "e\u0301", "\u2026", "\u200B", "\xC3", "\u65E5"};
  std::uint32_t seed = 99;
  auto next = [&seed](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  // Lines start from a target of 200 to 699 bytes, so some end before the limit and others run
  // well past it. There is no expected text; the two ways of converting are checked against each
  // other.
  for (int round = 0; round < 400; ++round) {
    std::string in;
    const std::size_t length = 200 + next(500);
    while (in.size() < length) {
      in += next(3) == 0 ? kinds[next(7)]
                         : std::string(1 + next(20), static_cast<char>('a' + next(26)));
    }
    // Leaves 16 bytes behind the limit of 255, while the count returned must still stay within the
    // limit.
    std::string apart(255 + 16, '\0');
    std::size_t usedApart = 0;
    const std::size_t n = Utf8ToCp437(in.data(), in.size(), apart.data(), 255, &usedApart);
    std::string inPlace = in;
    std::size_t usedInPlace = 0;
    const std::size_t m =
        Utf8ToCp437(inPlace.data(), inPlace.size(), inPlace.data(), 255, &usedInPlace);
    ASSERT_EQ(Hex(apart.substr(0, n)), Hex(inPlace.substr(0, m))) << "round " << round;
    // Equal output is not enough: a zero-width character behind the 255th column changes only this
    // count, by three bytes for U+200B.
    ASSERT_EQ(usedApart, usedInPlace) << "round " << round;
    ASSERT_LE(n, 255u);
  }
}

TEST(Utf8ToCp437Piece, CarriesCutSequencesAndMarksAcrossPieces) {
  struct Case {
    const char* what;
    std::vector<std::string> pieces;  // the last one ends the line
    std::size_t maxOut;
    std::string out;
    // True only once a character has come that does not fit. After "abe" with a limit of 3 the
    // line has its three columns but must not report full, or the loop below would stop before the
    // accent in the next piece joins the e.
    bool full;
  } cases[] = {
      {"a letter cut after its first byte", {"ab\xC3", "\xA9z"}, 10, "ab\x82z", false},
      {"a box corner cut over three pieces", {"\xE2", "\x94", "\x8C"}, 10, "\xDA", false},
      {"a finished cut sequence is let go", {"a\xC3", "\xA9", "y", "z"}, 10, "a\x82yz", false},
      {"a cut sequence the next piece breaks", {"a\xE2\x94", "x"}, 10, "a\xE2\x94x", false},
      {"a cut sequence at the line end", {"a\xE2", "\x94"}, 10, "a\xE2\x94", false},
      {"a mark in the next piece joins a full line", {"abe", "\u0301xyz"}, 3, "ab\x82", true},
      {"a cut mark joins a full line", {"abe\xCC", "\x81xyz"}, 3, "ab\x82", true},
      {"a cut letter stops a full line", {"abc\xC3", "\xA9xyz"}, 3, "abc", true},
  };
  for (const Case& c : cases) {
    std::string line(c.maxOut, '\0');
    Utf8LineState state;
    Utf8Converted r{0, 0, false};
    for (std::size_t k = 0; k < c.pieces.size() && !r.full; ++k) {
      const std::string& piece = c.pieces[k];
      // Only the last piece ends the line. That is when a sequence still cut, such as E2 94, is
      // given up and printed as its bytes.
      r = Utf8ToCp437Piece(piece.data(), piece.size(), line.data(), r.written, c.maxOut,
                           k + 1 == c.pieces.size(), state);
      // A piece that fills the line may be left partly unread, so its count is not checked. Any
      // other piece must be taken whole, including a cut sequence at its end.
      if (!r.full) {
        EXPECT_EQ(r.consumed, piece.size()) << c.what << ", piece " << k;
      }
    }
    EXPECT_EQ(Hex(line.substr(0, r.written)), Hex(c.out)) << c.what;
    EXPECT_EQ(r.full, c.full) << c.what;
  }
}

// Goes from byte to character to UTF-8 and back, so two bytes that shared a character would fail
// here. For example 0xB3 is U+2502, encoded as E2 94 82, and must return as 0xB3.
TEST(Cp437, EveryUpperByteRoundTripsThroughItsCharacter) {
  for (int b = 0x80; b <= 0xFF; ++b) {
    const char32_t c = Cp437ToUnicode(static_cast<std::uint8_t>(b));
    EXPECT_EQ(Hex(Convert(Utf8Of(c))), Hex(std::string(1, static_cast<char>(b))))
        << "byte " << b << " is U+" << std::hex << static_cast<std::uint32_t>(c);
  }
}

TEST(Cp437, TheScreenShowsGlyphsWhereThePrinterHasControls) {
  // The counter is an int because a std::uint8_t would wrap from 0xFF to 0 and the loop would not
  // end.
  for (int b = 0; b <= 0xFF; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    if (b < 0x20 || b == 0x7F) {
      EXPECT_EQ(Cp437ToUnicode(byte), static_cast<char32_t>(b)) << b;
      // In UTF-8 text the glyph is no control: "?", or the bullet operator for the bullet.
      if (b != 0) {
        const std::string shown = b == 0x07 ? "\xF9" : "?";
        EXPECT_EQ(Convert(Utf8Of(Cp437GlyphToUnicode(byte))), shown) << b;
      }
    } else {
      EXPECT_EQ(Cp437GlyphToUnicode(byte), Cp437ToUnicode(byte)) << b;
    }
  }
  // The loop compares the two tables with each other for the printable bytes, so a mistake shared
  // by both would pass it. These values pin them to known characters.
  EXPECT_EQ(Cp437GlyphToUnicode(0x00), U'\0');
  EXPECT_EQ(Cp437GlyphToUnicode(0x01), U'\u263A');
  EXPECT_EQ(Cp437GlyphToUnicode(0x10), U'\u25BA');
  EXPECT_EQ(Cp437GlyphToUnicode(0x7F), U'\u2302');
  EXPECT_EQ(Cp437ToUnicode(0xB3), U'\u2502');
  EXPECT_EQ(Cp437ToUnicode(0xFF), U'\u00A0');
}

// Text of n bytes made of "é" (two bytes each), with the given bytes at its end.
std::string SampleEndingWith(std::size_t n, const std::string& tail) {
  // Needs a tail no longer than n, as the subtraction is unsigned.
  std::string s;
  while (s.size() + 2 <= n - tail.size()) s += "\u00E9";
  // Fills the odd byte so that the tail ends exactly at n without splitting a letter. For 4096 and
  // a one-byte tail, 2047 letters make 4094 bytes, and x and the tail bring it to 4096.
  if (s.size() + tail.size() < n) s += 'x';
  return s + tail;
}

// A name or header text never carries a control to the printer, whatever
// its encoding; everything else prints as before.
TEST(PrintedText, ControlsOfANameShowAsQuestionMarks) {
  // Unlike a text line, where tab and ESC pass unchanged, a name has even its tab replaced. One
  // character gives one "?": C2 9B is a single C1 control in UTF-8, while a lone 0x9B in a name
  // that is not UTF-8 stays as a letter.
  const struct {
    std::string name, printed;
  } rows[] = {
      {"\x1b%-12345X@PJL SET COPIES=99\r\n\x1b"
       "E.txt",
       "?%-12345X@PJL SET COPIES=99???E.txt"},
      {"a\tb\x7f\x01\x1f.txt", "a?b???.txt"},
      {std::string("nul\0x", 5), "nul?x"},
      // UTF-8: the letter maps, the ESC and the C1 control (U+009B, a CSI) do not pass.
      {"\xc3\xa9\x1b[2J\xc2\x9b"
       "1m.txt",
       "\x82?[2J?1m.txt"},
      // Not UTF-8: its upper bytes are code page 437 letters, its controls are not.
      {"\x82\x9b\x1b.txt", "\x82\x9b?.txt"},
      {"plain name.txt", "plain name.txt"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Hex(PrintedText(row.name).str()), Hex(row.printed)) << Hex(row.name);
  }
}

TEST(Utf8Decision, SampleAtItsEdges) {
  struct Case {
    const char* what;
    // The overlong samples lie right at the limits: C1 BF would be U+007F, E0 9F BF U+07FF and F0
    // 8F BF BF U+FFFF. The shortest proper forms, U+0800 and U+10000, are in the last row.
    std::string sample;
    // Decides about a sequence cut at the end: accepted while more text follows, refused once the
    // text is over. ED A0 and E0 80 are refused in both cases, because no further byte could make
    // them valid.
    bool textEnded;
    bool utf8;
  } cases[] = {
      {"valid to the last byte", SampleEndingWith(4096, "\u00E9"), false, true},
      {"a three-byte sequence cut by the 4096th byte", SampleEndingWith(4096, "\xE2"), false, true},
      {"cut after two of three bytes", SampleEndingWith(4096, "\xE2\x94"), false, true},
      {"cut after three of four bytes", SampleEndingWith(4096, "\xF0\x9F\x98"), false, true},
      {"cut where the text ends", SampleEndingWith(4096, "\xE2\x94"), true, false},
      {"an invalid byte at 4095", SampleEndingWith(4096, "\xFF"), false, false},
      {"a lone continuation byte at 4095", SampleEndingWith(4096, "x\x80"), false, false},
      {"a cut surrogate at the end", SampleEndingWith(4096, "\xED\xA0"), false, false},
      {"a cut overlong at the end", SampleEndingWith(4096, "\xE0\x80"), false, false},
      {"an invalid byte beyond 4096 is not looked at", SampleEndingWith(4096, "\u00E9") + "\xFF",
       false, true},
      {"a short text", "\u00E9t\u00E9 \u2500\u2500", true, true},
      {"a short text cut at its end", "\u00E9t\xC3", true, false},
      {"code page 437 box line", "\xCD\xCD\xCD", true, false},
      {"code page 437 accented letter", "\x82t\x82", true, false},
      {"code page 437 letter before a capital", "\x82Ok", true, false},
      {"overlong two bytes", "\xC1\xBF", true, false},
      {"overlong three bytes", "\xE0\x9F\xBF", true, false},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", true, false},
      {"surrogate", "\xED\xB0\x80", true, false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", true, false},
      {"U+10FFFF and U+FFFF", "\xF4\x8F\xBF\xBF\xEF\xBF\xBF", true, true},
      {"U+0800 and U+10000", "\xE0\xA0\x80\xF0\x90\x80\x80", true, true},
  };
  for (const Case& c : cases) {
    // The sample is passed with its full size, 4097 bytes in the case with 0xFF behind the edge,
    // so the limit of 4096 has to be kept by the function itself.
    EXPECT_EQ(IsUtf8Sample(c.sample.data(), c.sample.size(), c.textEnded), c.utf8) << c.what;
  }
  // The edge cases mean something only if the tail ends on the 4096th byte, so the helper is
  // checked for both an odd and an even tail.
  ASSERT_EQ(SampleEndingWith(4096, "\xE2").size(), 4096u);
  ASSERT_EQ(SampleEndingWith(4096, "x\x80").size(), 4096u);
}

TEST(Utf8Decision, WholeTextsAndByteOrderMark) {
  // The lengths count bytes: the accented letter takes two, which makes nine here.
  EXPECT_TRUE(IsValidUtf8("Caf\u00E9.txt", 9));
  EXPECT_TRUE(IsValidUtf8("", 0));
  // A whole text gets no allowance for a cut sequence, unlike a sample with more text behind it.
  EXPECT_FALSE(IsValidUtf8("Caf\xC3", 4));
  EXPECT_FALSE(IsValidUtf8("Caf\x82.txt", 8));

  EXPECT_TRUE(StartsWithUtf8Bom("\xEF\xBB\xBFx", 4));
  EXPECT_TRUE(StartsWithUtf8Bom("\xEF\xBB\xBF", 3));
  // All three bytes must lie within the given length and at the very start; a mark behind another
  // character does not count.
  EXPECT_FALSE(StartsWithUtf8Bom("\xEF\xBB", 2));
  EXPECT_FALSE(StartsWithUtf8Bom("\xEF\xBB\xBE", 3));
  EXPECT_FALSE(StartsWithUtf8Bom("x\xEF\xBB\xBF", 4));
}

}  // namespace
