// Hints for the Linux user of Vellumix.exe, on standard error only (its
// console and printed bytes stay as they are): where a parameter or the
// printer port shows that the vellumix command was meant, one line naming
// the vellumix call that does it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Platform.h"

class LinuxHints {
 public:
  // console: where the hints go (standard error); paths: what a parameter
  // names on Linux; ports: whether a port's device exists.
  LinuxHints(ConsoleService& console, HostPathService& paths, PrinterPortService& ports)
      : console_(console), paths_(paths), ports_(ports) {}

  // The first parameter holds a "/" and names an existing file or directory
  // (a Linux path). True when the hint was given.
  bool LinuxPathGiven(const std::vector<std::string>& parameters);
  // Parameters reported as invalid options name existing files: the shell
  // expanded a wildcard. invalid: their places in parameters; fileSpec: the
  // first parameter when it names the files (empty when it is an option).
  void ExpandedWildcard(const std::vector<std::string>& parameters,
                        const std::vector<std::size_t>& invalid, const std::string& fileSpec);
  // The printer port's device does not exist: said at once, before the tries.
  // fileSpec: the first parameter when it names the files (empty for the
  // test page).
  void MissingPort(std::uint8_t port, const std::string& fileSpec);

 private:
  void Hint(const std::string& text);
  HostPathInfo::Kind KindOf(const std::string& path);
  std::string FileWords(const std::vector<std::string>& parameters, std::size_t from);

  ConsoleService& console_;
  HostPathService& paths_;
  PrinterPortService& ports_;
};
