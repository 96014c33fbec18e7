// Writes reproducible benchmark inputs to standard output.
//   gen_input text SIZE   plain text: words, tabs, blank lines, some long lines
//   gen_input asa SIZE    a mainframe print file: an ASA control character first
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
unsigned Below(unsigned n) { return static_cast<unsigned>(Next() % n); }

std::uint64_t ParseSize(const char* s) {
  char* end = nullptr;
  std::uint64_t v = std::strtoull(s, &end, 10);
  switch (*end) {
    case 'K': case 'k': return v << 10;
    case 'M': case 'm': return v << 20;
    case 'G': case 'g': return v << 30;
    default: return v;
  }
}

const char* const kWords[] = {
    "the", "printer", "page", "of", "and", "a", "to", "in", "margin", "header", "line",
    "width", "is", "that", "for", "report", "column", "total", "account", "balance", "with",
    "on", "as", "by", "system", "record", "file", "data", "value", "sheet", "form", "feed",
    "December", "1991", "0001234", "SUBTOTAL", "customer", "invoice", "amount", "due"};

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
  if (argc != 3 || (std::strcmp(argv[1], "text") != 0 && std::strcmp(argv[1], "asa") != 0)) {
    std::fprintf(stderr, "usage: gen_input text|asa SIZE\n");
    return 2;
  }
  bool asa = std::strcmp(argv[1], "asa") == 0;
  std::uint64_t size = ParseSize(argv[2]);
  std::string out;
  out.reserve(1 << 20);
  std::uint64_t total = 0;
  while (total < size) {
    out.clear();
    while (out.size() < (1u << 20) - 512) {
      AppendLine(out, asa);
      out += "\r\n";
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
  return 0;
}
