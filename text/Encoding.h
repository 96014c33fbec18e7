// The encodings that text files come in, turned into UTF-8 by the C library's iconv, and the
// rule that tells a file's encoding when the user names none.
//
//   std::string error;
//   std::unique_ptr<TextDecoder> decoder = TextDecoder::Open("latin1", error);
//   std::string utf8;
//   decoder->Decode(block, /*last=*/false, utf8);  // block by block, as the file is read
//   decoder->Decode({}, /*last=*/true, utf8);      // at its end
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

struct EncodingName {
  const char* name;         // as the user gives it
  const char* description;  // what it is, for the list
};
// The useful encodings, in the order they are listed; iconv knows many more by their names.
std::span<const EncodingName> KnownEncodings();

// The name iconv knows for one of ours ("latin1" is "ISO-8859-1"); any other name as it is.
std::string IconvName(std::string_view name);

class TextDecoder {
 public:
  // A decoder from the encoding of that name (ours or any iconv knows, case ignored); null,
  // and `error` set, when no such encoding is known.
  static std::unique_ptr<TextDecoder> Open(std::string_view encoding, std::string& error);
  ~TextDecoder();
  TextDecoder(const TextDecoder&) = delete;
  TextDecoder& operator=(const TextDecoder&) = delete;

  // Appends the UTF-8 of the next block of the text to `out`. The decoder's state (a
  // sequence cut by the block's end, the shift state of a stateful encoding) goes on to the
  // next block; `last` says the text ends with this block, and a sequence it cuts becomes
  // U+FFFD. A byte that is not a character of the encoding becomes U+FFFD.
  void Decode(std::string_view block, bool last, std::string& out);

 private:
  TextDecoder() = default;
  void* cd_ = nullptr;   // iconv_t
  std::string pending_;  // the bytes of a cut sequence
};

// Whether the high bytes (0x80 and above) of a text that is not UTF-8 look like a DOS file's
// code page 437 box drawing: at least half of them are box-drawing, shade and block bytes
// (0xB0-0xDF) standing in runs of kCp437RunLength or more. Frames and rules are such runs
// (a line of ═ is one); the letters of Latin-1 and CP1252 text seldom are, even in capitals.
// A text without high bytes is not.
inline constexpr std::size_t kCp437RunLength = 3;
bool LooksLikeCp437(std::string_view bytes);

// The encoding `auto` reads a text in, from its first bytes (`sample`; `textEnded`: the text
// holds no more): "utf-8" when they are valid UTF-8 (a sequence cut by the end of the sample
// counts unless the text ends there); else, for the DOS program, "cp437"; for the Linux
// command "cp1252", unless LooksLikeCp437 says the bytes are a DOS file's, "cp437".
const char* AutoEncoding(std::string_view sample, bool textEnded, bool dosProgram);
