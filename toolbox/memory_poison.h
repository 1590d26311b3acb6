// Marking memory that a pool keeps but no object may touch, so that AddressSanitizer
// reports a use of it; nothing in other builds.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

inline void poisonMemory(const void* block, size_t size) {
#if defined(__SANITIZE_ADDRESS__)
    ASAN_POISON_MEMORY_REGION(block, size);
#else
    (void)block, (void)size;
#endif
}

inline void unpoisonMemory(const void* block, size_t size) {
#if defined(__SANITIZE_ADDRESS__)
    ASAN_UNPOISON_MEMORY_REGION(block, size);
#else
    (void)block, (void)size;
#endif
}
