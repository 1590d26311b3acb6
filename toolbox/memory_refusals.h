// The count of memory requests refused, for work that must know whether any of its
// steps ran out of memory even where a step goes on with what it has.
#pragma once

#include <cstdint>

// The requests refused for want of memory since the program started (toolbox/memory.h's
// handles and pointers): compare the count before and after the work.
int64_t MemoryRefusedRequests();
