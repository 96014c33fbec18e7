// DOS names onto host paths. Drive C: is the host root, its current
// directory the working directory; "\" and "/" both separate directories;
// each component matches the host entry spelled the same, else the first
// one (in byte order) equal to it ignoring case. NUL, PRN and LPT1..3 name
// devices in every directory.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class LinuxNames {
 public:
  enum class NameKind { kFile, kNul, kPrn, kPort };
  struct HostName {
    NameKind kind = NameKind::kFile;
    std::uint8_t port = 0;
    std::string path;
  };

  // Host path of a DOS name; 0, or the DOS error when it cannot be had.
  // forCreate: a missing last component is allowed (it keeps its spelling).
  int ResolveName(std::string_view name, bool forCreate, HostName& out) const;

  // The host devices of the printer ports LPT1..3 (tests point them elsewhere).
  const std::string& PortDevice(std::uint8_t port) const { return portDevices_[port]; }
  void SetPortDevice(std::uint8_t port, std::string path);

  // 0 = A, 2 = C.
  int CurrentDrive() const { return 2; }
  // DOS 47h: the working directory with "\", without drive and leading "\".
  int CurrentDirectory(int drive, std::string& path) const;

 private:
  std::array<std::string, 3> portDevices_{"/dev/lp0", "/dev/lp1", "/dev/lp2"};
};

// The matcher of names that the directory search shares.
bool HasWildcard(std::string_view s);
// DOS wildcards over the whole name, ignoring case: "*" any run, "?" one
// character; "*.*" matches every name. In the name, "*" and "?" are
// characters like any other.
bool WildMatch(std::string_view pattern, std::string_view name);
// dir and name with one "/" between them.
std::string JoinPath(const std::string& dir, std::string_view name);
