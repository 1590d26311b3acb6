// Test support: a zlib stream of many zeros, made without compressing them all (after a
// full flush every further mebibyte of zeros compresses to the same bytes), and a check
// that a stream inflates to zeros at its start.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include <zlib.h>

// A zlib stream of n zeros.
inline std::vector<uint8_t> zerosStream(uint64_t n) {
    constexpr uint32_t kChunk = 1 << 20;
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, Z_BEST_COMPRESSION), Z_OK);
    std::vector<uint8_t> zeros(kChunk, 0), out(kChunk);
    auto deflateZeros = [&](uint32_t count) {
        z.next_in = zeros.data();
        z.avail_in = count;
        z.next_out = out.data();
        z.avail_out = kChunk;
        EXPECT_EQ(deflate(&z, Z_FULL_FLUSH), Z_OK);
        return std::vector<uint8_t>(out.data(), out.data() + (kChunk - z.avail_out));
    };
    const uint64_t chunks = n / kChunk;
    const uint32_t rest = static_cast<uint32_t>(n % kChunk);
    std::vector<uint8_t> stream = deflateZeros(kChunk);
    const std::vector<uint8_t> unit = deflateZeros(kChunk);
    EXPECT_EQ(deflateZeros(kChunk), unit) << "the unit repeats";
    for (uint64_t i = 2; i < chunks; ++i) stream.insert(stream.end(), unit.begin(), unit.end());
    if (rest) {
        const std::vector<uint8_t> last = deflateZeros(rest);
        stream.insert(stream.end(), last.begin(), last.end());
    }
    deflateEnd(&z);
    // An empty final block, then the Adler-32 of n zeros (1 and n mod 65521), big-endian.
    stream.push_back(0x03);
    stream.push_back(0x00);
    const uint32_t adler = static_cast<uint32_t>(n % 65521) << 16 | 1;
    for (int shift = 24; shift >= 0; shift -= 8) stream.push_back(static_cast<uint8_t>(adler >> shift));
    return stream;
}

// The first n bytes the stream inflates to are zeros.
inline bool beginsWithZeros(std::vector<uint8_t>& stream, uint32_t n) {
    std::vector<uint8_t> first(n, 0xFF);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = stream.data();
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = first.data();
    z.avail_out = n;
    const int result = inflate(&z, Z_SYNC_FLUSH);
    const bool filled = z.avail_out == 0;
    inflateEnd(&z);
    return result == Z_OK && filled && std::all_of(first.begin(), first.end(), [](uint8_t b) { return b == 0; });
}
