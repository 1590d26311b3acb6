// Marks memory that a pool keeps but nobody may touch, so that AddressSanitizer reports a
// use of it; without the sanitizer both calls do nothing.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
inline void MemoryPoison(void* block, size_t size) { ASAN_POISON_MEMORY_REGION(block, size); }
inline void MemoryUnpoison(void* block, size_t size) { ASAN_UNPOISON_MEMORY_REGION(block, size); }
#else
inline void MemoryPoison(void*, size_t) {}
inline void MemoryUnpoison(void*, size_t) {}
#endif
