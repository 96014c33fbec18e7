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
#include "tests/support/ConfinedFiles.h"

namespace {

std::unique_ptr<SimDosFiles> NewFiles(SimRun::Kind kind) {
  if (kind == SimRun::kConfined) return std::make_unique<ConfinedFiles>();
  return std::make_unique<SimDosFiles>();
}

}  // namespace

SimRun::SimRun(Kind kind)
    : platform_(std::make_unique<SimPlatform>(NewFiles(kind))),
      sim(*platform_),
      console(sim.console),
      report(console),
      options{console, sim.files, sim.spooler, sim.clock, sim.heap},
      channel_(std::make_unique<PrinterChannel>(
          report, ChannelServices{sim.files, sim.files, sim.ports, sim.clock})),
      channel(*channel_) {
  char buf[PATH_MAX];
  oldDir_ = ::getcwd(buf, sizeof buf) ? buf : "/";
  char tmpl[] = "/tmp/vellumix-sim.XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp failed");
  char real[PATH_MAX];
  if (::realpath(tmpl, real) == nullptr) throw std::runtime_error("realpath failed");
  dir = real;
  if (kind == kConfined) static_cast<ConfinedFiles&>(sim.files).root = dir;
  if (::chdir(dir.c_str()) != 0) throw std::runtime_error("chdir failed");
}

SimRun::~SimRun() {
  channel_.reset();
  sim.Shutdown();
  if (::chdir(oldDir_.c_str()) != 0) {
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

void SimRun::WriteFile(const std::string& name, std::string_view bytes) {
  std::filesystem::path p = std::filesystem::path(dir) / name;
  // A name such as a/b.txt needs its folder first, since ofstream creates none.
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
  result = RunToEnd(parameters, sim, stored);
  sim.Shutdown();
  return result.exitCode;
}
