// Runs the built program as a user would: in a private temporary directory,
// with real files, reading its standard output, exit code and printed bytes.
#pragma once

#include <string>
#include <vector>

struct RunResult {
  int exitCode = -1;  // exit code, or 128 + signal
  std::string out;    // every byte written to standard output
  std::string err;    // standard error
};

class E2eDir {
 public:
  E2eDir();   // creates a fresh temporary directory
  ~E2eDir();  // removes it
  const std::string& path() const { return path_; }
  void Write(const std::string& name, const std::string& bytes) const;  // creates parent dirs
  std::string Read(const std::string& name) const;  // whole file; fails the test when missing
  bool Exists(const std::string& name) const;
  // Runs Vellumix.exe with the arguments in this directory; stdinBytes is
  // fed to standard input (closed after). extraEnv entries are NAME=value.
  RunResult Run(const std::vector<std::string>& args, const std::string& stdinBytes = "",
                const std::vector<std::string>& extraEnv = {}) const;
  // Runs the vellumix command the same way.
  RunResult RunCommand(const std::vector<std::string>& args, const std::string& stdinBytes = "",
                       const std::vector<std::string>& extraEnv = {}) const;
  // Runs a shell command line the same way, with $VELLUMIX the vellumix
  // command and $VELLUMIX_EXE Vellumix.exe (for redirections the tests
  // cannot make otherwise).
  RunResult RunShell(const std::string& commandLine,
                     const std::vector<std::string>& extraEnv = {}) const;
  // Same, with standard output a pipe that nobody reads (closed before the start).
  RunResult RunIntoClosedPipe(const std::vector<std::string>& args,
                              const std::vector<std::string>& extraEnv = {}) const;
  // Same, with no file allowed to grow beyond the given size (a full disk).
  RunResult RunWithFileSizeLimit(const std::vector<std::string>& args, long bytes,
                                 const std::vector<std::string>& extraEnv = {}) const;
  // Same, with the standard descriptors named (0, 1, 2) closed at the start.
  RunResult RunWithClosedDescriptors(const std::vector<std::string>& args,
                                     const std::vector<int>& closed,
                                     const std::vector<std::string>& extraEnv = {}) const;
  // Same, with the program file copied here first (so the dialog can rewrite it).
  RunResult RunLocalCopy(const std::vector<std::string>& args, const std::string& stdinBytes = "",
                         const std::vector<std::string>& extraEnv = {}) const;

 private:
  std::string path_;
};

// Bytes shown as text with escapes and as hex, for readable failures.
std::string ShowBytes(const std::string& bytes);
// gtest-friendly byte comparison: on mismatch shows the first difference.
#define EXPECT_BYTES(expected, actual) EXPECT_PRED_FORMAT2(BytesEqual, expected, actual)
#include <gtest/gtest.h>
::testing::AssertionResult BytesEqual(const char* e_expr, const char* a_expr,
                                      const std::string& expected, const std::string& actual);
