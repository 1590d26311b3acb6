// Test helper: fixed-layout records filled with a byte pattern, and a record's bytes, for
// comparing stored forms byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Byte i of the record is seed + 7i (mod 256), so that neighbouring fields differ.
template <class Record>
Record patterned(uint8_t seed) {
    Record r;
    auto* bytes = reinterpret_cast<uint8_t*>(&r);
    for (size_t i = 0; i < sizeof r; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return r;
}

template <class Record>
std::vector<uint8_t> recordBytes(const Record& r) {
    const auto* b = reinterpret_cast<const uint8_t*>(&r);
    return std::vector<uint8_t>(b, b + sizeof r);
}
