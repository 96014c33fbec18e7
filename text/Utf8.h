// UTF-8 text as the line reader meets it: the per-file decision whether a
// text is UTF-8, and the conversion of a line's characters into the code page
// 437 bytes that the printer shows for them, one byte for each printed
// character (three for the ellipsis).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/ShortString.h"

// The byte order mark that makes a text UTF-8 whatever follows.
inline constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";
inline constexpr std::size_t kUtf8BomSize = 3;
bool StartsWithUtf8Bom(const char* text, std::size_t n);

// How many bytes the decision looks at, from the text's first byte of 0x80
// or above on.
inline constexpr std::size_t kUtf8SampleSize = 4096;

// The decision: sample holds the text's bytes from its first byte of 0x80 or
// above, kUtf8SampleSize of them, or fewer where the text ends first
// (textEnded: no byte of the text follows them). True when they are valid
// UTF-8; a sequence cut by the end of the sample counts as valid unless the
// text ends there. Overlong forms, surrogates and codes above U+10FFFF are not
// valid. Bytes beyond kUtf8SampleSize are not looked at.
bool IsUtf8Sample(const char* sample, std::size_t n, bool textEnded);

// True when the whole text is valid UTF-8 (a file name, a header text).
bool IsValidUtf8(const char* text, std::size_t n);

// A line converted piece by piece, as it comes from the read buffer, carries
// this from one piece to the next; a fresh line starts with a fresh one.
struct Utf8LineState {
  std::uint8_t cut[3] = {};  // a sequence cut by the end of the last piece
  std::uint8_t cutSize = 0;
  bool markJoins = false;  // a combining mark may join the last printed character
};

struct Utf8Converted {
  std::size_t consumed;  // bytes of the piece used
  std::size_t written;   // printed characters in the line now
  // Stopped before a character that had no room: the rest of the line is
  // not printed. Combining marks and zero-width characters right behind the
  // last character that had room are consumed before it stops.
  bool full;
};

// Converts the n bytes at in (a piece of one line, no line end) and appends
// them to the line, which holds `written` printed characters and takes at
// most maxOut: ASCII as it is (controls included), every other character as
// what the printer shows for it, a combining mark joined to the letter before
// it where code page 437 has the letter it makes, else dropped; an invalid
// sequence passes through as its bytes. lineEnds says that the line ends with
// this piece; until then a sequence cut by the end of the piece is kept in
// state and finished by the next piece.
//
// The line lies apart from the piece, or where the piece is (line + written
// == in), written over it from the front: a line converted in one piece with
// a fresh state is never longer than its bytes.
Utf8Converted Utf8ToCp437Piece(const char* in, std::size_t n, char* line, std::size_t written,
                               std::size_t maxOut, bool lineEnds, Utf8LineState& state);

// A whole line (or name, or header text) at once: writes at most maxOut
// printed characters to out and returns how many; consumed (when given) gets
// the bytes used, fewer than n when the line had more than maxOut printed
// characters. out may be in itself (out == in).
std::size_t Utf8ToCp437(const char* in, std::size_t n, char* out, std::size_t maxOut,
                        std::size_t* consumed = nullptr);

// A name or header text as the printer shows it: valid UTF-8 with
// characters above ASCII is mapped to code page 437, anything else is taken
// as its bytes; every control character (0x00-0x1F, 0x7F, and C1 in UTF-8)
// is shown as "?", so that no name can send the printer a command.
Str255 PrintedText(std::string_view text);
