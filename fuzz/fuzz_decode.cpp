// DecodeControlString over arbitrary texts, against a plain reading of its
// rules: "\" or "/" and three characters give one byte (the number they
// spell, or 0), any other character stands for itself, and an escape cut
// short makes the whole result empty.
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "printer/SetupSequences.h"

namespace {

int Digit(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (hex && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (hex && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Blanks, a sign, then decimal digits or "$" and hex digits, to the end.
int Value(std::string_view t) {
  std::size_t i = t.find_first_not_of(' ');
  if (i == std::string_view::npos) return 0;
  int sign = 1;
  if (t[i] == '+' || t[i] == '-') sign = t[i++] == '-' ? -1 : 1;
  bool hex = i < t.size() && t[i] == '$';
  if (hex) ++i;
  if (i == t.size()) return 0;
  int v = 0;
  for (; i < t.size(); ++i) {
    int d = Digit(t[i], hex);
    if (d < 0) return 0;
    v = v * (hex ? 16 : 10) + d;
  }
  return sign * v;
}

std::string Model(std::string_view s) {
  std::string r;
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == '\\' || s[i] == '/') {
      if (s.size() - i < 4) return std::string();
      r += static_cast<char>(Value(s.substr(i + 1, 3)) & 0xFF);
      i += 4;
    } else {
      r += s[i++];
    }
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The stored strings hold at most 80 characters, the decoder takes 255.
  const std::string_view source(reinterpret_cast<const char*>(data), size < 255 ? size : 255);
  const Str255 decoded = DecodeControlString(source);
  std::size_t escapes = 0;
  for (std::size_t i = 0; i < source.size(); ++i)
    if (source[i] == '\\' || source[i] == '/') {
      ++escapes;
      i += 3;
    }
  FUZZ_CHECK(decoded.size() <= source.size(), "longer than its source");
  if (!decoded.empty())
    FUZZ_CHECK(decoded.size() == source.size() - 3 * escapes, "%zu bytes from %zu with %zu escapes",
               decoded.size(), source.size(), escapes);
  if (source.find_first_of("\\/") == std::string_view::npos)
    FUZZ_CHECK(decoded.view() == source, "a text without escapes changed");
  FUZZ_CHECK(decoded.view() == Model(source), "differs from the rules");
  return 0;
}
