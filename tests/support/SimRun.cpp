// The in-process run fixture: a fresh simulated host, the run's start
// values and a private working directory.
#include "tests/support/SimRun.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "printer/PrinterChannel.h"
#include "settings/PrintSettings.h"
#include "tests/support/ConfinedPlatform.h"

namespace {

std::unique_ptr<SimPlatform> NewPlatform(SimRun::Kind kind) {
  if (kind == SimRun::kConfined) return std::make_unique<ConfinedPlatform>();
  return std::make_unique<SimPlatform>();
}

}  // namespace

SimRun::SimRun(Kind kind)
    : platform_(NewPlatform(kind)),
      sim(*platform_),
      channel_(std::make_unique<PrinterChannel>(report, ChannelServices{sim, sim, sim, sim})),
      channel(*channel_) {
  char buf[PATH_MAX];
  oldDir_ = ::getcwd(buf, sizeof buf) ? buf : "/";
  char tmpl[] = "/tmp/vellumix-sim.XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp failed");
  char real[PATH_MAX];
  if (::realpath(tmpl, real) == nullptr) throw std::runtime_error("realpath failed");
  dir = real;
  if (kind == kConfined) static_cast<ConfinedPlatform&>(sim).root = dir;
  if (::chdir(dir.c_str()) != 0) throw std::runtime_error("chdir failed");
  savedCloneArea_ = cloneArea;
  SetHost(&sim);
}

SimRun::~SimRun() {
  channel_.reset();
  sim.Shutdown();
  cloneArea = savedCloneArea_;
  if (::chdir(oldDir_.c_str()) != 0) {
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  SetHost(nullptr);
}

void SimRun::WriteFile(const std::string& name, std::string_view bytes) {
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
  // On the host the test has set: the sim, or one standing in for it.
  result = RunToEnd(parameters, Host());
  sim.Shutdown();
  return result.exitCode;
}
