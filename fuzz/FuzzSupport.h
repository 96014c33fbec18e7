// Shared pieces of the fuzz targets: a simulated platform whose file
// services stay inside the run's own temporary directory (a fuzzed name can
// neither truncate a file elsewhere nor read a device that never ends), a
// fresh in-process run per input, and a small reader of fuzz bytes.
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

#include "format/ColumnPage.h"
#include "tests/support/SimPlatform.h"
#include "printer/PrinterChannel.h"
#include "settings/PrintSettings.h"
#include "run/RunSequence.h"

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

class ConfinedPlatform : public SimPlatform {
 public:
  std::string root;  // host path every file name must stay in

  int CreateFile(std::string_view name, dos::Handle& handle) override {
    if (!Inside(name, true)) return dos::kPathNotFound;
    return SimPlatform::CreateFile(name, handle);
  }
  int CreateFixedFile(std::string_view name, dos::Handle& handle) override {
    if (!Inside(name, true)) return dos::kPathNotFound;
    return SimPlatform::CreateFixedFile(name, handle);
  }
  int OpenFile(std::string_view name, int mode, dos::Handle& handle) override {
    if (!Inside(name, false)) return dos::kPathNotFound;
    return SimPlatform::OpenFile(name, mode, handle);
  }
  int DeleteFile(std::string_view name) override {
    if (!Inside(name, false)) return dos::kPathNotFound;
    return SimPlatform::DeleteFile(name);
  }
  int GetAttributes(std::string_view name, std::uint16_t& attributes) override {
    attributes = 0;
    if (name.find_first_of("*?") == std::string_view::npos && !Inside(name, false))
      return dos::kPathNotFound;
    return SimPlatform::GetAttributes(name, attributes);
  }
  int FindFirst(std::string_view mask, std::uint8_t attributes, dos::FindRecord& rec) override {
    std::size_t cut = mask.find_last_of("\\/");
    if (cut == std::string_view::npos && mask.size() >= 2 && mask[1] == ':') cut = 1;
    std::string_view dir =
        cut == std::string_view::npos ? std::string_view(".") : mask.substr(0, cut + 1);
    if (!InsideDirectory(dir)) return dos::kPathNotFound;
    return SimPlatform::FindFirst(mask, attributes, rec);
  }

 private:
  bool Within(const std::string& hostPath) const {
    char real[PATH_MAX];
    if (::realpath(hostPath.c_str(), real) == nullptr) return false;
    std::string_view r(real);
    return r == root ||
           (r.size() > root.size() && r.substr(0, root.size()) == root && r[root.size()] == '/');
  }
  bool InsideDirectory(std::string_view dosDir) {
    HostName hn;
    if (ResolveName(dosDir, false, hn) != 0) return true;  // the real call fails the same way
    return hn.kind != NameKind::kFile || Within(hn.path);
  }
  // Devices (NUL, PRN, LPTn) are simulated or harmless; a file must lie in
  // root, a new one in a directory of root.
  bool Inside(std::string_view name, bool forCreate) {
    HostName hn;
    if (ResolveName(name, forCreate, hn) != 0) return true;
    if (hn.kind != NameKind::kFile) return true;
    if (Within(hn.path)) return true;
    if (!forCreate) return false;
    std::string parent = std::filesystem::path(hn.path).parent_path().string();
    if (parent.empty()) parent = ".";
    struct stat st;
    return ::lstat(hn.path.c_str(), &st) != 0 && Within(parent);
  }
};

// One in-process run in a fresh temporary directory.
class FuzzRun {
 public:
  FuzzRun() {
    char buf[PATH_MAX];
    oldDir_ = ::getcwd(buf, sizeof buf) ? buf : "/";
    char tmpl[] = "/tmp/vellumix-fuzz.XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) std::abort();
    char real[PATH_MAX];
    if (::realpath(tmpl, real) == nullptr) std::abort();
    dir = real;
    sim.root = dir;
    if (::chdir(dir.c_str()) != 0) std::abort();
    savedCloneArea_ = cloneArea;
    for (std::uint8_t port = 0; port < 3; ++port) sim.SetPortDevice(port, "/dev/null");
    SetHost(&sim);
    ReleaseColumnPage();
    ResetRunGlobals();
    InitPrinterChannel();
  }
  ~FuzzRun() {
    sim.Shutdown();
    ReleaseColumnPage();
    cloneArea = savedCloneArea_;
    if (::chdir(oldDir_.c_str()) != 0) {
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    SetHost(nullptr);
  }
  FuzzRun(const FuzzRun&) = delete;
  FuzzRun& operator=(const FuzzRun&) = delete;

  void WriteFile(const std::string& name, std::string_view bytes) {
    std::filesystem::path p = std::filesystem::path(dir) / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  int Run(const std::vector<std::string>& parameters) {
    ReleaseColumnPage();
    ResetRunGlobals();
    int code = RunProgram(parameters);
    sim.Shutdown();
    return code;
  }

  ConfinedPlatform sim;
  std::string dir;

 private:
  std::string oldDir_;
  CloneArea savedCloneArea_{};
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
