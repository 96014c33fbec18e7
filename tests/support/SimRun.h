// Test fixture support: a fresh SimPlatform as the host, the run at its
// start values, and a private temporary directory as the working directory
// (removed afterwards).
#pragma once

#include <string>
#include <vector>

#include "tests/support/SimPlatform.h"

class SimRun {
 public:
  SimRun();
  ~SimRun();
  SimPlatform sim;
  std::string dir;  // host path of the temporary working directory
  // Writes a file into the working directory.
  void WriteFile(const std::string& name, const std::string& bytes);
  std::string ReadFile(const std::string& name) const;
  // Runs the whole program in-process; returns the exit code.
  int Run(const std::vector<std::string>& parameters);

 private:
  std::string oldDir_;
};
