// The platform instance the run uses.
#include "platform/Platform.h"

namespace host_detail {
Platform* current = nullptr;
}

void SetHost(Platform* platform) {
  host_detail::current = platform;
}
