// The in-process run fixture: a fresh simulated host, the run's start
// values and a private working directory.
#include "tests/support/SimRun.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "format/ColumnPage.h"
#include "printer/PrinterChannel.h"
#include "run/RunSequence.h"
#include "settings/PrintSettings.h"

namespace {
CloneArea savedCloneArea;
}

SimRun::SimRun() {
  char buf[4096];
  oldDir_ = ::getcwd(buf, sizeof buf) ? buf : "/";
  char tmpl[] = "/tmp/vellumix-sim.XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir = tmpl;
  if (::chdir(dir.c_str()) != 0) throw std::runtime_error("chdir failed");
  savedCloneArea = cloneArea;
  SetHost(&sim);
  ReleaseColumnPage();
  ResetRunGlobals();
  InitPrinterChannel();
}

SimRun::~SimRun() {
  ReleaseColumnPage();
  cloneArea = savedCloneArea;
  if (::chdir(oldDir_.c_str()) != 0) {
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  SetHost(nullptr);
}

void SimRun::WriteFile(const std::string& name, const std::string& bytes) {
  std::filesystem::path p = std::filesystem::path(dir) / name;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string SimRun::ReadFile(const std::string& name) const {
  std::ifstream f(std::filesystem::path(dir) / name, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

int SimRun::Run(const std::vector<std::string>& parameters) {
  ReleaseColumnPage();
  ResetRunGlobals();
  int code = RunProgram(parameters);
  sim.Shutdown();
  return code;
}
