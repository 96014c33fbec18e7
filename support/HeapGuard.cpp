// Heap requests that cannot be met yield a null block instead of ending the run.
#include "support/HeapGuard.h"

#include "platform/Platform.h"

bool TryAllocate(HeapService& heap, void*& block, std::uint16_t size) {
  block = heap.Allocate(size);
  return block != nullptr;
}

void ReleaseBlock(HeapService& heap, void*& block, std::uint16_t /*size*/) {
  if (block == nullptr) return;
  heap.Release(block);
  block = nullptr;
}
