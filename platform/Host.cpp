// The platform instance the run uses.
#include "platform/Platform.h"

namespace {
Platform* current = nullptr;
}

Platform& Host() {
  return *current;
}
void SetHost(Platform* platform) {
  current = platform;
}
