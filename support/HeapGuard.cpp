// Heap requests that cannot be met yield a null block instead of ending the run.
#include "support/HeapGuard.h"

#include "platform/Platform.h"

bool TryAllocate(void*& block, std::uint16_t size) {
  block = Host().Allocate(size);
  return block != nullptr;
}

void ReleaseBlock(void*& block, std::uint16_t /*size*/) {
  if (block == nullptr) return;
  Host().Release(block);
  block = nullptr;
}
