// The simulated services of one run, built together.
#include "tests/support/SimPlatform.h"

SimPlatform::SimPlatform(std::unique_ptr<SimDosFiles> files)
    : files_(files ? std::move(files) : std::make_unique<SimDosFiles>()), files(*files_) {
  this->files.WatchKeyboard(&keyboard);
}

SimPlatform::~SimPlatform() {
  files.Shutdown();
}
