// What the text fuzz targets share: a failed condition that names its line and stops, and
// the input read byte by byte (zeros once it runs out).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

inline void fuzzCheckAt(bool ok, int line) {
    if (ok) return;
    std::fprintf(stderr, "check failed at line %d\n", line);
    std::abort();
}
#define check(ok) fuzzCheckAt(ok, __LINE__)

struct FuzzInput {
    const uint8_t* data;
    size_t size;
    uint8_t byte() {
        if (size == 0) return 0;
        --size;
        return *data++;
    }
    // Low byte first.
    int16_t word() {
        const uint8_t low = byte();
        return int16_t(low | byte() << 8);
    }
    int32_t word32() {
        const uint16_t low = uint16_t(word());
        return int32_t(uint32_t(low) | uint32_t(uint16_t(word())) << 16);
    }
    bool done() const { return size == 0; }
};
