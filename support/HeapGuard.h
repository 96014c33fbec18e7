// A heap request that cannot be met yields no block; the requester reports it.
#pragma once

#include <cstdint>

#include "platform/Platform.h"

bool TryAllocate(HeapService& heap, void*& block, std::uint16_t size);
void ReleaseBlock(HeapService& heap, void*& block, std::uint16_t size);
