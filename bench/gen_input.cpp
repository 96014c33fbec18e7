// Writes reproducible benchmark inputs to standard output.
//   gen_input text SIZE   plain text: words, tabs, blank lines, some long lines
//   gen_input asa SIZE    a mainframe print file: an ASA control character first
//   gen_input lf SIZE     the text kind with LF line ends (a Linux text file)
//   gen_input utf8 SIZE   Latin text in UTF-8 with accented words, some box
//                         drawing and a few CJK characters, LF line ends
//   gen_input scripts SIZE  UTF-8 lines in every script: accented Latin,
//                         Cyrillic, Greek, Japanese, Chinese, Hebrew, emoji and
//                         combining accents, LF line ends
//   gen_input mixed SIZE  text with the awkward bytes too: control characters,
//                         form feeds, lone LF and CR, 8-bit characters, lines
//                         past 255 characters; ends with a Ctrl-Z and a tail
// SIZE in bytes (suffixes K, M, G). The same arguments always give the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::uint64_t state = 0x9E3779B97F4A7C15ULL;
std::uint64_t Next() {  // xorshift64*
  state ^= state >> 12;
  state ^= state << 25;
  state ^= state >> 27;
  return state * 0x2545F4914F6CDD1DULL;
}
unsigned Below(unsigned n) {
  return static_cast<unsigned>(Next() % n);
}

std::uint64_t ParseSize(const char* s) {
  char* end = nullptr;
  std::uint64_t v = std::strtoull(s, &end, 10);
  switch (*end) {
    case 'K':
    case 'k':
      return v << 10;
    case 'M':
    case 'm':
      return v << 20;
    case 'G':
    case 'g':
      return v << 30;
    default:
      return v;
  }
}

const char* const kWords[] = {
    "the",      "printer", "page",    "of",       "and",      "a",       "to",     "in",
    "margin",   "header",  "line",    "width",    "is",       "that",    "for",    "report",
    "column",   "total",   "account", "balance",  "with",     "on",      "as",     "by",
    "system",   "record",  "file",    "data",     "value",    "sheet",   "form",   "feed",
    "December", "1991",    "0001234", "SUBTOTAL", "customer", "invoice", "amount", "due"};

// One awkward byte or run: what the line rules and the junk filter must get right.
void AppendOddity(std::string& out) {
  // 8-bit characters as a DOS file has them: box drawing and an accented
  // letter, which are not UTF-8.
  static const char* const kOdd[] = {
      "\x1b", "\x08",     "\x0c", "\n",      "\x7f", "\xb3\xc4\xc4\xda",
      "\x01", "\x0c\x0c", "  \t", "caf\x82 "};
  out += kOdd[Below(sizeof kOdd / sizeof kOdd[0])];
}

void AppendMixedLine(std::string& out) {
  unsigned kind = Below(100);
  if (kind < 6) return;
  unsigned target = kind < 85 ? 10 + Below(90) : kind < 95 ? 100 + Below(200) : 255 + Below(400);
  std::size_t start = out.size();
  while (out.size() - start < target) {
    if (Below(6) == 0) AppendOddity(out);
    if (Below(10) == 0) out += '\t';
    out += kWords[Below(sizeof kWords / sizeof kWords[0])];
    out += ' ';
  }
}

const char* MixedLineEnd() {
  unsigned r = Below(20);
  return r == 0 ? "\r" : r == 1 ? "\n\r\n" : "\r\n";
}

// Words of a UTF-8 text: accented Latin, box drawing, now and then CJK.
const char* const kUtf8Words[] = {"caf\xc3\xa9",
                                  "na\xc3\xafve",
                                  "r\xc3\xa9sum\xc3\xa9",
                                  "\xc3\xa0",
                                  "gar\xc3\xa7on",
                                  "\xc3\xbc"
                                  "ber",
                                  "Stra\xc3\x9f"
                                  "e",
                                  "se\xc3\xb1or",
                                  "\xe2\x94\x82",
                                  "\xe2\x94\x80\xe2\x94\x80",
                                  "\xe2\x80\x9cquoted\xe2\x80\x9d",
                                  "\xe4\xb8\xad\xe6\x96\x87"};

void AppendUtf8Line(std::string& out) {
  unsigned kind = Below(100);
  if (kind < 8) return;
  unsigned target = kind < 93 ? 20 + Below(70) : 100 + Below(300);
  std::size_t start = out.size();
  while (out.size() - start < target) {
    if (Below(12) == 0) out += '\t';
    const unsigned pick = Below(10);
    if (pick < 2) {
      const unsigned n = sizeof kUtf8Words / sizeof kUtf8Words[0];
      // CJK, the last word, is rare.
      out += kUtf8Words[Below(50) == 0 ? n - 1 : Below(n - 1)];
    } else {
      out += kWords[Below(sizeof kWords / sizeof kWords[0])];
    }
    out += ' ';
  }
  if (out.back() == ' ') out.pop_back();
}

// Words of each script, a line taking its words from one or two of them.
const char* const kScriptWords[][6] = {
    {"Stra\xc3\x9f"
     "e",
     "\xc5\x81\xc3\xb3"
     "d\xc5\xba",
     "\xc3\x98rsted",
     "\xe2\x82\xac"
     "5",
     "\xc2\xa9 2026", "\xe2\x84\xa2"},
    {"\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82", "\xd0\xbc\xd0\xb8\xd1\x80",
     "\xd1\x81\xd1\x87\xd1\x91\xd1\x82", "\xd0\xb8\xd1\x82\xd0\xbe\xd0\xb3",
     "\xd0\xb4\xd0\xb0\xd0\xbd\xd0\xbd\xd1\x8b\xd0\xb5",
     "\xd0\xb7\xd0\xb0\xd0\xbf\xd0\xb8\xd1\x81\xd1\x8c"},
    {"\xce\x9a\xce\xb1\xce\xbb\xce\xb7\xce\xbc\xce\xad\xcf\x81\xce\xb1",
     "\xce\xba\xcf\x8c\xcf\x83\xce\xbc\xce\xb5",
     "\xce\xbb\xce\xbf\xce\xb3\xce\xb1\xcf\x81\xce\xb9\xce\xb1\xcf\x83\xce\xbc\xcf\x8c\xcf\x82",
     "\xcf\x83\xcf\x8d\xce\xbd\xce\xbf\xce\xbb\xce\xbf", "\xce\xb1\xce\xb2\xce\xb3",
     "\xce\xa3\xce\xb5\xce\xbb\xce\xae\xce\xbd\xce\xb7"},
    {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "\xe3\x81\xae",
     "\xe3\x83\x86\xe3\x82\xad\xe3\x82\xb9\xe3\x83\x88", "\xe5\x90\x88\xe8\xa8\x88",
     "\xe8\xab\x8b\xe6\xb1\x82\xe6\x9b\xb8", "\xe3\x81\x99\xe3\x81\xb9\xe3\x81\xa6"},
    {"\xe4\xb8\xad\xe6\x96\x87", "\xe6\x96\x87\xe6\x9c\xac", "\xe8\xb4\xa6\xe5\x8d\x95",
     "\xe6\x80\xbb\xe8\xae\xa1", "\xe6\x95\xb0\xe6\x8d\xae", "\xe8\xae\xb0\xe5\xbd\x95"},
    {"\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", "\xd7\xa2\xd7\x95\xd7\x9c\xd7\x9d",
     "\xd7\xa1\xd7\x94\xd7\x9b\xd7\x95\xd7\x9d", "\xd7\x97\xd7\xa9\xd7\x91\xd7\x95\xd7\x9f",
     "\xd7\xa7\xd7\x95\xd7\x91\xd7\xa5", "\xd7\xaa\xd7\x90\xd7\xa8\xd7\x99\xd7\x9a"},
    {"\xf0\x9f\x98\x80", "\xf0\x9f\x93\x84", "ok", "e\xcc\x81t\xc3\xa9", "n\xcc\x83",
     "\xe2\x9c\x85"},
};

void AppendScriptsLine(std::string& out) {
  unsigned kind = Below(100);
  if (kind < 8) return;
  unsigned target = kind < 93 ? 20 + Below(70) : 100 + Below(300);
  const unsigned scripts = sizeof kScriptWords / sizeof kScriptWords[0];
  const unsigned first = Below(scripts);
  const unsigned second = Below(scripts);
  std::size_t start = out.size();
  while (out.size() - start < target) {
    if (Below(12) == 0) out += '\t';
    const unsigned pick = Below(10);
    if (pick < 2) {
      out += kWords[Below(sizeof kWords / sizeof kWords[0])];
    } else {
      out += kScriptWords[pick < 7 ? first : second][Below(6)];
    }
    out += ' ';
  }
  if (out.back() == ' ') out.pop_back();
}

void AppendLine(std::string& out, bool asa) {
  if (asa) {
    unsigned r = Below(100);
    out += r < 80 ? ' ' : r < 88 ? '0' : r < 92 ? '-' : r < 95 ? '+' : r < 98 ? '1' : ' ';
  }
  unsigned kind = Below(100);
  if (kind < 8) return;  // an empty line (or a control character alone)
  unsigned target = kind < 93 ? 20 + Below(70) : 100 + Below(300);  // some long lines
  std::size_t start = out.size();
  while (out.size() - start < target) {
    if (!asa && Below(12) == 0) out += '\t';
    out += kWords[Below(sizeof kWords / sizeof kWords[0])];
    out += ' ';
  }
  if (out.back() == ' ') out.pop_back();
}

}  // namespace

int main(int argc, char** argv) {
  const bool known =
      argc == 3 && (std::strcmp(argv[1], "text") == 0 || std::strcmp(argv[1], "asa") == 0 ||
                    std::strcmp(argv[1], "mixed") == 0 || std::strcmp(argv[1], "lf") == 0 ||
                    std::strcmp(argv[1], "utf8") == 0 || std::strcmp(argv[1], "scripts") == 0);
  if (!known) {
    std::fprintf(stderr, "usage: gen_input text|lf|utf8|scripts|asa|mixed SIZE\n");
    return 2;
  }
  const bool asa = std::strcmp(argv[1], "asa") == 0;
  const bool mixed = std::strcmp(argv[1], "mixed") == 0;
  const bool lf = std::strcmp(argv[1], "lf") == 0;
  const bool utf8 = std::strcmp(argv[1], "utf8") == 0;
  const bool scripts = std::strcmp(argv[1], "scripts") == 0;
  std::uint64_t size = ParseSize(argv[2]);
  std::string out;
  out.reserve(1 << 20);
  std::uint64_t total = 0;
  while (total < size) {
    out.clear();
    while (out.size() < (1u << 20) - 512) {
      if (mixed) {
        AppendMixedLine(out);
        out += MixedLineEnd();
      } else if (scripts) {
        AppendScriptsLine(out);
        out += "\n";
      } else if (utf8) {
        AppendUtf8Line(out);
        out += "\n";
      } else {
        AppendLine(out, asa);
        out += lf ? "\n" : "\r\n";
      }
    }
    std::size_t n = out.size();
    if (total + n > size) {
      n = static_cast<std::size_t>(size - total);
      std::size_t cut = out.rfind('\n', n);  // end on a whole line
      n = cut == std::string::npos ? n : cut + 1;
      if (n == 0) break;
    }
    std::fwrite(out.data(), 1, n, stdout);
    total += n;
    if (n < out.size()) break;
  }
  // Nothing behind the Ctrl-Z may be printed.
  if (mixed)
    std::fputs(
        "\x1a"
        "after the end\r\n",
        stdout);
  return 0;
}
