// Numbering the lines of a file as it is read.
#include "cli/LineNumbers.h"

#include <cstdio>

namespace cli {
namespace {

constexpr unsigned char kBom[] = {0xEF, 0xBB, 0xBF};

}  // namespace

void LineNumbers::StartLine(std::string& out) {
  char number[32];
  const int n =
      std::snprintf(number, sizeof number, "%5llu\t", static_cast<unsigned long long>(++line_));
  out.append(number, static_cast<std::size_t>(n));
  atLineStart_ = false;
}

void LineNumbers::Put(unsigned char byte, std::string& out) {
  if (afterReturn_) {
    afterReturn_ = false;
    if (byte == '\n') {
      out += '\n';
      return;
    }
  }
  if (atLineStart_) StartLine(out);
  out += static_cast<char>(byte);
  if (byte == '\n') {
    atLineStart_ = true;
  } else if (byte == '\r') {
    atLineStart_ = true;
    afterReturn_ = true;
  }
}

void LineNumbers::Number(const char* data, std::size_t n, std::string& out) {
  out.reserve(out.size() + n + n / 8);
  std::size_t i = 0;
  // A byte order mark is passed on before the first number.
  for (; !started_ && i < n; ++i) {
    const auto byte = static_cast<unsigned char>(data[i]);
    if (byte == kBom[held_.size()]) {
      held_ += static_cast<char>(byte);
      if (held_.size() == sizeof kBom) {
        out += held_;
        held_.clear();
        started_ = true;
      }
      continue;
    }
    // A start that only looked like one is text of the first line.
    started_ = true;
    for (char c : held_) Put(static_cast<unsigned char>(c), out);
    held_.clear();
    Put(byte, out);
  }
  for (; i < n; ++i) Put(static_cast<unsigned char>(data[i]), out);
}

void LineNumbers::Finish(std::string& out) {
  for (char c : held_) Put(static_cast<unsigned char>(c), out);
  held_.clear();
  started_ = true;
}

}  // namespace cli
