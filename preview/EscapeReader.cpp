// The escape reader both printer emulators share: readable quotes and PCL parameterized
// sequences read command by command.
#include "preview/EscapeReader.h"

#include <algorithm>
#include <cstdio>

namespace {

// A value longer than this ("+32767.00000" is 12 characters) is no value a printer reads:
// the sequence is broken there, and a command never waits for an endless row of digits.
constexpr std::size_t kLongestValue = 32;

// Quotes in the warnings stop after this many characters.
constexpr std::size_t kLongestQuote = 80;

bool IsPclGroup(std::uint8_t b) {
  return b >= '`' && b <= '~';
}
bool IsPclContinue(std::uint8_t b) {
  return b >= '`' && b <= '~';
}
bool IsPclEnd(std::uint8_t b) {
  return b >= '@' && b <= '^';
}
bool IsValueDigit(std::uint8_t b) {
  return b >= '0' && b <= '9';
}

// Commands followed by a count of data bytes: the value says how many.
bool CarriesData(const PclCommand& c) {
  return c.letter == 'W' || (c.prefix == '&' && c.group == 'p' && c.letter == 'X');
}

// Adds the bytes to a quote, which ends in "..." once it is long enough.
void AppendQuote(std::string& quote, std::span<const std::uint8_t> bytes) {
  if (quote.size() >= kLongestQuote) return;
  quote += ReadableBytes(bytes.first(std::min(bytes.size(), kLongestQuote)));
  if (quote.size() > kLongestQuote) {
    quote.resize(kLongestQuote);
    quote += "...";
  }
}

}  // namespace

std::string ReadableBytes(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (std::uint8_t b : bytes) {
    if (b == kEsc) {
      text += "ESC";
    } else if (b < 0x20 || b >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%02X>", b);
      text += hex;
    } else {
      text += static_cast<char>(b);
    }
  }
  return text;
}

std::string PclCommand::Text() const {
  std::string text = "ESC";
  text += static_cast<char>(prefix);
  if (group != 0) text += static_cast<char>(group);
  text += valueText;
  text += static_cast<char>(letter);
  return text;
}

std::size_t PclSequenceReader::Next(const ByteWindow& window, std::size_t at, WarningLog& warnings,
                                    std::optional<PclCommand>& command) {
  const std::span<const std::uint8_t> bytes = window.bytes;
  const std::size_t n = bytes.size();
  command.reset();
  std::size_t i = at;
  if (!open_) {
    // ESC, the parameterized character, and the group character if one follows.
    if (at + 2 >= n && !window.last) return kWaitForMore;
    offset_ = window.offset + at;
    prefix_ = bytes[at + 1];
    group_ = 0;
    taken_.clear();
    i = at + 2;
    if (i < n && IsPclGroup(bytes[i])) group_ = bytes[i++];
  }

  const std::size_t valueStart = i;
  if (i < n && (bytes[i] == '+' || bytes[i] == '-')) ++i;
  double value = 0;
  double scale = 0;
  bool digits = false;
  const std::size_t valueEnd = std::min(n, valueStart + kLongestValue);
  for (; i < valueEnd && (IsValueDigit(bytes[i]) || (bytes[i] == '.' && scale == 0)); ++i) {
    if (bytes[i] == '.') {
      scale = 0.1;
    } else if (scale == 0) {
      value = std::min(value * 10 + (bytes[i] - '0'), 1e9);
      digits = true;
    } else {
      value += (bytes[i] - '0') * scale;
      scale /= 10;
      digits = true;
    }
  }
  if (i >= n) {
    if (!window.last) return kWaitForMore;
    AppendQuote(taken_, bytes.subspan(at));
    CutOff(warnings);
    return n;
  }
  const std::uint8_t letter = bytes[i];
  if (!IsPclContinue(letter) && !IsPclEnd(letter)) {
    AppendQuote(taken_, bytes.subspan(at, i + 1 - at));
    warnings.Warn(offset_, "escape sequence " + taken_ + " broken off; skipped");
    open_ = false;
    taken_.clear();
    return i;
  }

  PclCommand read;
  read.offset = offset_;
  read.prefix = prefix_;
  read.group = group_;
  const bool negative = bytes[valueStart] == '-';
  read.valueText =
      std::string_view(reinterpret_cast<const char*>(&bytes[valueStart]), i - valueStart);
  read.value = std::clamp(negative ? -value : value, -32767.0, 32767.0);
  read.hasValue = digits;
  read.relative = valueStart < i && (bytes[valueStart] == '+' || negative);
  read.letter = IsPclContinue(letter) ? static_cast<std::uint8_t>(letter - 0x20) : letter;
  ++i;
  if (CarriesData(read)) {
    const std::size_t want = read.value > 0 ? static_cast<std::size_t>(read.value) : 0;
    const std::size_t have = std::min(want, n - i);
    if (have < want) {
      if (!window.last) return kWaitForMore;
      warnings.Warn(offset_, "data of " + read.Text() + " cut off by the end of the data");
    }
    read.data = bytes.subspan(i, have);
    i += have;
  }
  open_ = !IsPclEnd(letter);
  if (open_) {
    AppendQuote(taken_, bytes.subspan(at, i - at));
  } else {
    taken_.clear();
  }
  command = read;
  return i;
}

void PclSequenceReader::Finish(WarningLog& warnings) {
  if (open_) CutOff(warnings);
}

void PclSequenceReader::CutOff(WarningLog& warnings) {
  warnings.Warn(offset_, "escape sequence " + taken_ + " cut off by the end of the data");
  open_ = false;
  taken_.clear();
}
