// A heap request that cannot be met yields no block; the requester reports it.
#pragma once

#include <cstdint>

bool TryAllocate(void*& block, std::uint16_t size);
void ReleaseBlock(void*& block, std::uint16_t size);
