// Shared pieces of the fuzz targets: the in-process run confined to its own
// temporary directory, and a small reader of fuzz bytes.
#pragma once

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/SimRun.h"

// Stops the fuzzer with a message when an invariant does not hold.
#define FUZZ_CHECK(cond, ...)                                                             \
  do {                                                                                    \
    if (!(cond)) {                                                                        \
      std::fprintf(stderr, "invariant failed at %s:%d: %s\n", __FILE__, __LINE__, #cond); \
      std::fprintf(stderr, "" __VA_ARGS__);                                               \
      std::fprintf(stderr, "\n");                                                         \
      std::abort();                                                                       \
    }                                                                                     \
  } while (0)

// One in-process run whose files stay in its own temporary directory, the
// printer ports writing to /dev/null.
class FuzzRun : public SimRun {
 public:
  FuzzRun() : SimRun(SimRun::kConfined) {
    for (std::uint8_t port = 0; port < 3; ++port) sim.SetPortDevice(port, "/dev/null");
  }
};

// Takes values from the front of the fuzz input.
class FuzzBytes {
 public:
  FuzzBytes(const std::uint8_t* data, std::size_t size) : p_(data), n_(size) {}
  std::uint8_t Byte() {
    if (n_ == 0) return 0;
    --n_;
    return *p_++;
  }
  // A number below bound (bound > 0).
  unsigned Below(unsigned bound) { return Byte() % bound; }
  bool Flag() { return Byte() & 1; }
  // Up to max bytes, ended early by the byte end (not included).
  std::string Text(std::size_t max, std::uint8_t end) {
    std::string s;
    while (n_ > 0 && s.size() < max) {
      std::uint8_t c = Byte();
      if (c == end) break;
      s += static_cast<char>(c);
    }
    return s;
  }
  std::string_view Rest() {
    std::string_view r(reinterpret_cast<const char*>(p_), n_);
    p_ += n_;
    n_ = 0;
    return r;
  }
  std::size_t Left() const { return n_; }

 private:
  const std::uint8_t* p_;
  std::size_t n_;
};

// The lines of the completion line "File <name> complete.  N Page(s), M Lines Printed."
inline bool CompletionCounts(const std::string& console, unsigned long& pages,
                             unsigned long& lines) {
  std::size_t at = console.find(" complete.  ");
  if (at == std::string::npos) return false;
  const char* p = console.c_str() + at + 12;
  char* end = nullptr;
  pages = std::strtoul(p, &end, 10);
  if (std::string_view(end).substr(0, 10) != " Page(s), ") return false;
  lines = std::strtoul(end + 10, &end, 10);
  return std::string_view(end).substr(0, 14) == " Lines Printed";
}
