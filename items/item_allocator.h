// The entry through which item objects get their memory: a block of the object size
// from the program's item pools (item_pool.h), any failure reported as one error.
#pragma once

#include <cstdint>

// An ApiError of this code for every failure of allocateItemObject.
constexpr int32_t kItemAllocationFailed = 348;

// A block of at least *size bytes from the pool of that size (made on the first request
// for it), the caller's until it is given back to the same pool.
void* allocateItemObject(const uint32_t* size);
