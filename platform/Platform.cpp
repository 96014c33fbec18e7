// The whole host's destructor, out of line: its table of virtual functions
// is made here once, not in every file that includes the interface.
#include "platform/Platform.h"

Platform::~Platform() = default;
