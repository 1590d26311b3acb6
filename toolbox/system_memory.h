// How much physical memory the system has free for the program.
#pragma once

#include <cstdint>

// Free and buffer memory in bytes; 0 when the system does not say.
int64_t SystemMemoryAvailable();
