// Decoding the encodings of text files into UTF-8, and the choice that `auto` makes.
#include <gtest/gtest.h>

#include <string>

#include "text/Encoding.h"

namespace {

// Runs the whole text through one decoder and returns its UTF-8. With block 0 the bytes go in as
// one piece; with block 1 each byte comes in its own call, so the decoder must keep a cut sequence
// from one call to the next.
std::string DecodeAll(const std::string& encoding, const std::string& bytes,
                      std::size_t block = 0) {
  std::string error;
  std::unique_ptr<TextDecoder> decoder = TextDecoder::Open(encoding, error);
  EXPECT_NE(decoder, nullptr) << error;
  // EXPECT_NE records the failure but runs on, so the null decoder has to be caught here before it
  // is used.
  if (!decoder) return "";
  std::string out;
  if (block == 0) block = bytes.size() + 1;
  for (std::size_t at = 0; at < bytes.size(); at += block) {
    decoder->Decode(std::string_view(bytes).substr(at, block), false, out);
  }
  // The empty last call only tells the decoder that the text is over. An unfinished sequence can
  // become U+FFFD only now, since until then its rest might still come.
  decoder->Decode({}, true, out);
  return out;
}

TEST(TextDecoder, DecodesEachEncodingWholeAndByteByByte) {
  struct Case {
    const char* encoding;
    std::string bytes;
    std::string utf8;
  };
  const Case cases[] = {
      {"latin1",
       "caf\xE9 Stra\xDF"
       "e \xA3 5 \xB0"
       "C",
       "café Straße £ 5 °C"},
      {"cp1252",
       "\x93quoted\x94 \x80"
       "5",
       "“quoted” €5"},
      {"latin9", "\xA4 \xBD", "€ œ"},
      {"cp437", "\xC9\xCD\xBB \x82", "╔═╗ é"},
      {"koi8-r", "\xF0\xD2\xC9\xD7\xC5\xD4", "Привет"},
      {"shift_jis", "\x93\xFA\x96\x7B", "日本"},
      {"ISO-2022-JP", "\x1B$BF|K\\\x1B(B!", "日本!"},  // stateful: the shift spans blocks
      {"utf-8", "\xC3\xA9", "é"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeAll(c.encoding, c.bytes), c.utf8) << c.encoding;
    EXPECT_EQ(DecodeAll(c.encoding, c.bytes, 1), c.utf8) << c.encoding << " byte by byte";
  }
}

TEST(TextDecoder, InvalidAndCutBytesBecomeReplacementCharacters) {
  EXPECT_EQ(DecodeAll("utf-8",
                      "a\xFF"
                      "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(DecodeAll("shift_jis", "x\x93"), "x\xEF\xBF\xBD");  // cut by the end of the text
  // The two bytes of a cut three-byte sequence give one U+FFFD together, not one each, even when
  // they arrive in separate calls.
  EXPECT_EQ(DecodeAll("utf-8", "a\xE4\xB8", 1), "a\xEF\xBF\xBD");
}

TEST(TextDecoder, UnknownNameIsAnError) {
  std::string error;
  EXPECT_EQ(TextDecoder::Open("no-such-encoding", error), nullptr);
  EXPECT_NE(error.find("no-such-encoding"), std::string::npos);
}

TEST(TextDecoder, EveryListedEncodingOpens) {
  // Ties the list of names to what Open accepts: a name added to KnownEncodings that Open cannot
  // handle fails here.
  for (const EncodingName& e : KnownEncodings()) {
    std::string error;
    EXPECT_NE(TextDecoder::Open(e.name, error), nullptr) << e.name << ": " << error;
  }
}

TEST(AutoEncoding, TellsDosFilesFromWindowsAndLatin1Ones) {
  const std::string latin1 =
      "Caf\xE9 au lait, \xA3 3, 20\xB0"
      "C, Stra\xDF"
      "e, \xC0 LA GARE\n";
  const std::string cp1252 =
      "\x93Smart quotes\x94 \x96 \x80"
      "5 \x85\n";
  // Upper bytes alone do not decide: 0xB0 is a degree sign in the Latin-1 text above and a shade
  // block here. This sample has runs of box bytes such as 0xCD.
  const std::string dosBox =
      "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xBB\n\xBA Men\xA3 \xBA\n\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xBC\n"
      "\xB0\xB1\xB2\xDB\xDB\n";
  EXPECT_FALSE(LooksLikeCp437(latin1));
  EXPECT_FALSE(LooksLikeCp437(cp1252));
  EXPECT_TRUE(LooksLikeCp437(dosBox));
  EXPECT_FALSE(LooksLikeCp437("plain ASCII\n"));

  struct Case {
    const std::string& text;
    // Passed as the third argument. It turns the Latin-1 text from cp1252 to cp437, but valid
    // UTF-8 stays utf-8 with either value.
    bool dos;
    const char* encoding;
  };
  const std::string utf8 = "na\xC3\xAFve \xE2\x94\x80\n";
  const Case cases[] = {
      {latin1, false, "cp1252"}, {cp1252, false, "cp1252"}, {dosBox, false, "cp437"},
      {latin1, true, "cp437"},   {utf8, false, "utf-8"},    {utf8, true, "utf-8"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(AutoEncoding(c.text, true, c.dos), c.encoding) << c.text;
  }
  // A sequence cut by the end of the sample is still UTF-8 when the text goes on.
  EXPECT_STREQ(AutoEncoding("ok \xE2\x94", false, false), "utf-8");
  // The same bytes with the text ended: the cut sequence can no longer be completed, so the text
  // is not UTF-8 and falls to cp1252.
  EXPECT_STREQ(AutoEncoding("ok \xE2\x94", true, false), "cp1252");
}

}  // namespace
