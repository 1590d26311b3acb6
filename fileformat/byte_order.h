// Integers in stored byte order: little-endian stores and loads byte by byte whatever the
// host, and the byte reversal that brings a big-endian value into host order.
#pragma once

#include <cstdint>
#include <cstring>

inline uint16_t reverseBytes16(uint16_t v) { return __builtin_bswap16(v); }
inline uint32_t reverseBytes32(uint32_t v) { return __builtin_bswap32(v); }
inline uint64_t reverseBytes64(uint64_t v) { return __builtin_bswap64(v); }

inline void storeLittleEndian16(uint16_t value, uint8_t* destination) {
    destination[0] = static_cast<uint8_t>(value);
    destination[1] = static_cast<uint8_t>(value >> 8);
}

inline uint16_t loadLittleEndian16(const uint8_t* source) {
    return static_cast<uint16_t>(source[0] | source[1] << 8);
}

inline void storeLittleEndian32(uint32_t value, uint8_t* destination) {
    for (int i = 0; i < 4; ++i) destination[i] = static_cast<uint8_t>(value >> (8 * i));
}

inline uint32_t loadLittleEndian32(const uint8_t* source) {
    return uint32_t(source[0]) | uint32_t(source[1]) << 8 | uint32_t(source[2]) << 16 | uint32_t(source[3]) << 24;
}

inline void storeLittleEndian64(uint64_t value, uint8_t* destination) {
    for (int i = 0; i < 8; ++i) destination[i] = static_cast<uint8_t>(value >> (8 * i));
}

inline uint64_t loadLittleEndian64(const uint8_t* source) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | source[i];
    return v;
}

// A value of width 1, 2, 4 or 8 bytes, given and taken by address as it lies in host
// memory; other widths transfer nothing.
inline void storeLittleEndian(const void* value, int width, uint8_t* destination) {
    if (width != 1 && width != 2 && width != 4 && width != 8) return;
    uint64_t v = 0;
    switch (width) {
        case 1: v = *static_cast<const uint8_t*>(value); break;
        case 2: { uint16_t x; memcpy(&x, value, 2); v = x; break; }
        case 4: { uint32_t x; memcpy(&x, value, 4); v = x; break; }
        case 8: memcpy(&v, value, 8); break;
    }
    for (int i = 0; i < width; ++i) destination[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void loadLittleEndian(const uint8_t* source, int width, void* destination) {
    if (width != 1 && width != 2 && width != 4 && width != 8) return;
    uint64_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = v << 8 | source[i];
    switch (width) {
        case 1: *static_cast<uint8_t*>(destination) = static_cast<uint8_t>(v); break;
        case 2: { uint16_t x = static_cast<uint16_t>(v); memcpy(destination, &x, 2); break; }
        case 4: { uint32_t x = static_cast<uint32_t>(v); memcpy(destination, &x, 4); break; }
        case 8: memcpy(destination, &v, 8); break;
    }
}

// Big-endian reads and writes of fields inside a block, for the swappers and converters.
inline uint16_t loadBigEndian16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t loadBigEndian32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}
inline void storeBigEndian16(uint16_t v, uint8_t* p) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void storeBigEndian32(uint32_t v, uint8_t* p) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
// Reverses a 16- or 32-bit field in place.
inline void swapField16(uint8_t* p) { uint8_t t = p[0]; p[0] = p[1]; p[1] = t; }
inline void swapField32(uint8_t* p) {
    uint8_t t = p[0]; p[0] = p[3]; p[3] = t;
    t = p[1]; p[1] = p[2]; p[2] = t;
}
