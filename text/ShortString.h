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

namespace short_string_detail {

// Where a caller's text has a length the compiler knows, it still looks
// at the branches for longer texts that can never run, and would warn.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif

// Keeps the compiler from seeing a loop below as a whole copy or fill,
// which it would turn back into the string instruction avoided here.
inline void OpaqueIndex(std::size_t& i) {
  __asm__("" : "+r"(i));
}

// Copies of at most 255 bytes, as short strings make them all the time: a
// few overlapping moves of 16, 8, 4 or single bytes, each load made before
// the stores it could meet, so that a copy towards the front of the same
// text (dst <= src) is safe too. The compiler would otherwise turn a copy of
// a bounded length into a string instruction that is slow to start.
inline void MoveShort(char* dst, const char* src, std::size_t n) {
  if (__builtin_constant_p(n)) {  // a length known here is better left to the compiler
    std::memmove(dst, src, n);
    return;
  }
  // Sixteen bytes go as one move of a vector register, wherever the machine
  // has them.
  struct Block {
    char bytes[16];
  };
  if (n >= 16) {
    Block last;
    std::memcpy(&last, src + n - 16, 16);
    for (std::size_t i = 0; i + 16 < n; i += 16) {
      OpaqueIndex(i);
      Block block;
      std::memcpy(&block, src + i, 16);
      std::memcpy(dst + i, &block, 16);
    }
    std::memcpy(dst + n - 16, &last, 16);
    return;
  }
  if (n >= 8) {
    std::uint64_t head, tail;
    std::memcpy(&head, src, 8);
    std::memcpy(&tail, src + n - 8, 8);
    std::memcpy(dst, &head, 8);
    std::memcpy(dst + n - 8, &tail, 8);
    return;
  }
  if (n >= 4) {
    std::uint32_t head, tail;
    std::memcpy(&head, src, 4);
    std::memcpy(&tail, src + n - 4, 4);
    std::memcpy(dst, &head, 4);
    std::memcpy(dst + n - 4, &tail, 4);
    return;
  }
  if (n > 0) {
    const char first = src[0], middle = src[n / 2], last = src[n - 1];
    dst[0] = first;
    dst[n / 2] = middle;
    dst[n - 1] = last;
  }
}

// n bytes c, n at most 255.
inline void FillShort(char* dst, char c, std::size_t n) {
  if (__builtin_constant_p(n)) {
    std::memset(dst, static_cast<unsigned char>(c), n);
    return;
  }
  const std::uint64_t word = 0x0101010101010101ULL * static_cast<unsigned char>(c);
  if (n >= 16) {
    const std::uint64_t fill[2] = {word, word};
    for (std::size_t i = 0; i + 16 < n; i += 16) {
      OpaqueIndex(i);
      std::memcpy(dst + i, &fill, 16);
    }
    std::memcpy(dst + n - 16, &fill, 16);
    return;
  }
  if (n >= 8) {
    std::memcpy(dst, &word, 8);
    std::memcpy(dst + n - 8, &word, 8);
  } else if (n >= 4) {
    std::memcpy(dst, &word, 4);
    std::memcpy(dst + n - 4, &word, 4);
  } else if (n > 0) {
    dst[0] = c;
    dst[n / 2] = c;
    dst[n - 1] = c;
  }
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace short_string_detail

template <std::size_t N>
class ShortString {
  static_assert(N >= 1 && N <= 255, "a short string holds at most 255 characters");

 public:
  static constexpr std::size_t kCapacity = N;

  ShortString() = default;
  ShortString(std::string_view s) { assign(s); }               // NOLINT: implicit by design
  ShortString(const char* s) { assign(std::string_view(s)); }  // NOLINT
  ShortString(const ShortString& o) : len_(o.len_) {
    short_string_detail::MoveShort(data_, o.data_, size());
  }
  template <std::size_t M>
  ShortString(const ShortString<M>& o) {
    assign(o.view());
  }  // NOLINT

  ShortString& operator=(const ShortString& o) {
    len_ = o.len_;
    short_string_detail::MoveShort(data_, o.data_, size());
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
    short_string_detail::MoveShort(data_, p, n);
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
    std::size_t n = std::min(s.size(), N - size());
    short_string_detail::MoveShort(data_ + size(), s.data(), n);
    len_ = static_cast<std::uint8_t>(len_ + n);
    return *this;
  }
  ShortString& append(std::size_t count, char c) {
    std::size_t n = std::min(count, N - size());
    short_string_detail::FillShort(data_ + size(), c, n);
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
    n = std::min<std::size_t>(n, size());
    short_string_detail::MoveShort(data_, data_ + n, size() - n);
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
