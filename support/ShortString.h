// Fixed-capacity byte strings: every text of the program is at most N bytes
// (N <= 255), and assigning or appending a longer text cuts it silently.
// Text is code page 437 bytes; nothing is converted.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

template <std::size_t N>
class ShortString {
  static_assert(N >= 1 && N <= 255, "a short string holds at most 255 characters");

 public:
  static constexpr std::size_t kCapacity = N;

  ShortString() = default;
  ShortString(std::string_view s) { assign(s); }               // NOLINT: implicit by design
  ShortString(const char* s) { assign(std::string_view(s)); }  // NOLINT
  ShortString(const ShortString& o) : len_(o.len_) { std::memcpy(data_, o.data_, len_); }
  template <std::size_t M>
  ShortString(const ShortString<M>& o) {
    assign(o.view());
  }  // NOLINT

  ShortString& operator=(const ShortString& o) {
    len_ = o.len_;
    std::memmove(data_, o.data_, len_);
    return *this;
  }
  ShortString& operator=(std::string_view s) {
    assign(s);
    return *this;
  }
  template <std::size_t M>
  ShortString& operator=(const ShortString<M>& o) {
    assign(o.view());
    return *this;
  }

  void assign(std::string_view s) { assign(s.data(), s.size()); }
  void assign(const char* p, std::size_t n) {
    n = std::min(n, N);
    if (n > 0) std::memmove(data_, p, n);
    len_ = static_cast<std::uint8_t>(n);
  }
  void clear() { len_ = 0; }

  // The length is never above N; saying so lets the compiler see every
  // access stays inside data_, and keeps strings of different capacity
  // from sharing one body of code.
  std::size_t size() const { return std::min<std::size_t>(len_, N); }
  std::size_t length() const { return size(); }
  bool empty() const { return len_ == 0; }
  const char* data() const { return data_; }
  char* data() { return data_; }
  std::string_view view() const { return std::string_view(data_, size()); }
  operator std::string_view() const { return view(); }  // NOLINT
  std::string str() const { return std::string(data_, size()); }

  // 0-based byte access.
  unsigned char operator[](std::size_t i) const { return static_cast<unsigned char>(data_[i]); }
  // 1-based position as the program's texts count them; 0 when past the end.
  unsigned char at1(std::size_t pos) const {
    return (pos >= 1 && pos <= size()) ? static_cast<unsigned char>(data_[pos - 1]) : 0;
  }
  bool has1(std::size_t pos) const { return pos >= 1 && pos <= size(); }
  unsigned char back() const { return len_ ? static_cast<unsigned char>(data_[size() - 1]) : 0; }

  // Appends as much as fits.
  ShortString& append(std::string_view s) {
    std::size_t n = std::min(s.size(), N - len_);
    if (n > 0) std::memcpy(data_ + len_, s.data(), n);
    len_ = static_cast<std::uint8_t>(len_ + n);
    return *this;
  }
  ShortString& append(std::size_t count, char c) {
    std::size_t n = std::min(count, N - len_);
    std::memset(data_ + len_, static_cast<unsigned char>(c), n);
    len_ = static_cast<std::uint8_t>(len_ + n);
    return *this;
  }
  ShortString& push_back(char c) {
    if (len_ < N) data_[len_++] = c;
    return *this;
  }
  ShortString& operator+=(std::string_view s) { return append(s); }
  ShortString& operator+=(char c) { return push_back(c); }

  // Sets the length to n (at most N) after the caller wrote the characters
  // through data().
  void set_length(std::size_t n) { len_ = static_cast<std::uint8_t>(std::min(n, N)); }
  // Keeps the first n characters.
  void truncate(std::size_t n) {
    if (n < len_) len_ = static_cast<std::uint8_t>(n);
  }
  // Removes the first n characters.
  void erase_front(std::size_t n) {
    n = std::min<std::size_t>(n, len_);
    std::memmove(data_, data_ + n, len_ - n);
    len_ = static_cast<std::uint8_t>(len_ - n);
  }
  // Characters from 1-based position pos on, at most count of them.
  ShortString substr1(std::size_t pos, std::size_t count = 255) const {
    ShortString r;
    if (pos < 1) pos = 1;
    if (pos > len_) return r;
    r.assign(data_ + pos - 1, std::min(count, len_ - (pos - 1)));
    return r;
  }

  friend bool operator==(const ShortString& a, std::string_view b) { return a.view() == b; }

 private:
  std::uint8_t len_ = 0;
  char data_[N];
};

using Str255 = ShortString<255>;
using Str122 = ShortString<122>;
using Str80 = ShortString<80>;
using Str10 = ShortString<10>;

// Joins texts into a short string of capacity N, cutting what does not fit.
template <std::size_t N = 255, typename... Parts>
ShortString<N> Concat(const Parts&... parts) {
  ShortString<N> r;
  (r.append(std::string_view(parts)), ...);
  return r;
}

// Decimal text of an unsigned number, without leading blanks or zeros.
inline ShortString<20> DecimalText(unsigned long long v) {
  char buf[24];
  int i = 24;
  do {
    buf[--i] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  return ShortString<20>(std::string_view(buf + i, static_cast<std::size_t>(24 - i)));
}
