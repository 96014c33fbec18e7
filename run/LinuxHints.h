// Hints for the Linux user of Vellumix.exe, on standard error only (its
// console and printed bytes stay as they are): where a parameter or the
// printer port shows that the vellumix command was meant, one line naming
// the vellumix call that does it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The first parameter holds a "/" and names an existing file or directory
// (a Linux path). True when the hint was given.
bool HintLinuxPath(const std::vector<std::string>& parameters);
// Parameters reported as invalid options name existing files: the shell
// expanded a wildcard. invalid: their places in parameters; fileSpec: the
// first parameter when it names the files (empty when it is an option).
void HintExpandedWildcard(const std::vector<std::string>& parameters,
                          const std::vector<std::size_t>& invalid, const std::string& fileSpec);
// The printer port's device does not exist: said at once, before the tries.
// fileSpec: the first parameter when it names the files (empty for the
// test page).
void HintMissingPort(std::uint8_t port, const std::string& fileSpec);
