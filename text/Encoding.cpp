// Decoding with iconv, and the encoding `auto` chooses.
#include "text/Encoding.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <iterator>

#include "text/Utf8.h"

namespace {

// Converts text in a named encoding to UTF-8 through iconv, and picks an encoding from a sample
// when none is named. Open maps the name and gets the iconv handle, which the decoder owns until
// its destructor closes it. Decode is then called block by block, with pending_ carrying a cut
// sequence from one call to the next, and a final call with last set finishes the text.
// AutoEncoding works apart from the decoder and returns a name that Open accepts.
constexpr EncodingName kEncodings[] = {
    {"utf-8", "Unicode, UTF-8"},
    {"cp437", "DOS code page 437, box drawing (the PC-8 set)"},
    {"latin1", "ISO 8859-1, Western European"},
    {"latin9", "ISO 8859-15, Western European with the euro sign"},
    {"cp1252", "Windows Western European"},
    {"cp1251", "Windows Cyrillic"},
    {"koi8-r", "Russian, KOI8-R"},
    {"iso-8859-2", "Central European"},
    {"iso-8859-7", "Greek"},
    {"shift_jis", "Japanese, Shift JIS"},
    {"euc-jp", "Japanese, EUC-JP"},
    {"gb18030", "Chinese, GB 18030 (and GBK, GB 2312)"},
    {"big5", "Traditional Chinese, Big5"},
    {"euc-kr", "Korean, EUC-KR"},
};

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

iconv_t Handle(void* cd) {
  return static_cast<iconv_t>(cd);
}

std::string Lower(std::string_view text) {
  std::string lower;
  for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

}  // namespace

std::span<const EncodingName> KnownEncodings() {
  return kEncodings;
}

std::string IconvName(std::string_view name) {
  const std::string lower = Lower(name);
  if (lower == "latin1") return "ISO-8859-1";
  if (lower == "latin9") return "ISO-8859-15";
  if (lower == "cp437") return "IBM437";
  if (lower == "utf-8" || lower == "utf8") return "UTF-8";
  return std::string(name);
}

std::unique_ptr<TextDecoder> TextDecoder::Open(std::string_view encoding, std::string& error) {
  const std::string name = IconvName(encoding);
  iconv_t cd = iconv_open("UTF-8", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    error = "unknown encoding '" + std::string(encoding) + "'";
    return nullptr;
  }
  // The constructor is private, so std::make_unique could not call it.
  std::unique_ptr<TextDecoder> decoder(new TextDecoder);
  decoder->cd_ = cd;
  return decoder;
}

TextDecoder::~TextDecoder() {
  if (cd_ != nullptr) iconv_close(Handle(cd_));
}

void TextDecoder::Decode(std::string_view block, bool last, std::string& out) {
  std::string in;
  std::string_view rest = block;
  if (!pending_.empty()) {
    in = pending_ + std::string(block);
    // rest has to view the joined copy, not pending_, which is emptied here and may be assigned
    // from rest further down.
    pending_.clear();
    rest = in;
  }
  char buffer[4096];
  while (!rest.empty()) {
    char* from = const_cast<char*>(rest.data());
    std::size_t fromLeft = rest.size();
    char* to = buffer;
    std::size_t toLeft = sizeof buffer;
    const std::size_t done = iconv(Handle(cd_), &from, &fromLeft, &to, &toLeft);
    // Read before the append below, which may allocate and change errno.
    const int why = errno;
    out.append(buffer, static_cast<std::size_t>(to - buffer));
    rest.remove_prefix(rest.size() - fromLeft);
    if (done != static_cast<std::size_t>(-1)) break;
    // A full buffer is no error: its bytes are already in out, and the loop goes on with the input
    // left over.
    if (why == E2BIG) continue;
    if (why == EINVAL && !last) {  // cut by the end of the block
      pending_.assign(rest);
      return;
    }
    // Not a character of the encoding, or cut by the end of the text.
    out += kReplacement;
    // After an invalid byte, decoding resumes one byte on; a sequence cut by the end of the text
    // goes as a whole, for a single U+FFFD.
    rest.remove_prefix(why == EINVAL ? rest.size() : 1);
  }
  if (last) {  // the shift state's closing bytes, and a fresh state for another text
    char* to = buffer;
    std::size_t toLeft = sizeof buffer;
    iconv(Handle(cd_), nullptr, nullptr, &to, &toLeft);
    out.append(buffer, static_cast<std::size_t>(to - buffer));
  }
}

bool LooksLikeCp437(std::string_view bytes) {
  std::size_t high = 0;
  std::size_t inRuns = 0;
  std::size_t run = 0;  // box bytes in a row so far
  const auto endRun = [&] {
    // Shorter runs add nothing to inRuns, though their bytes still count in high.
    if (run >= kCp437RunLength) inRuns += run;
    run = 0;
  };
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80) ++high;
    if (b >= 0xB0 && b <= 0xDF) {
      ++run;
    } else {
      endRun();
    }
  }
  // A run that reaches the end of the text has no other byte behind it to close it.
  endRun();
  // With 6 high bytes, one run of 3 is enough (3 * 2 >= 6), while three separate pairs give 0.
  // Without the first test, plain ASCII would pass as 0 >= 0.
  return high > 0 && inRuns * 2 >= high;
}

const char* AutoEncoding(std::string_view sample, bool textEnded, bool dosProgram) {
  std::size_t firstHigh = 0;
  // Skipping the ASCII start lets the limited UTF-8 check begin at the first byte that can tell
  // the encodings apart.
  while (firstHigh < sample.size() && static_cast<unsigned char>(sample[firstHigh]) < 0x80) {
    ++firstHigh;
  }
  const std::string_view tail = sample.substr(firstHigh);
  // When the tail is longer than the part checked, the cut is ours, so a sequence broken there
  // must not count as broken by the text's end.
  if (tail.empty() || IsUtf8Sample(tail.data(), std::min(tail.size(), kUtf8SampleSize),
                                   textEnded && tail.size() <= kUtf8SampleSize)) {
    return "utf-8";
  }
  if (dosProgram || LooksLikeCp437(sample)) return "cp437";
  return "cp1252";
}
