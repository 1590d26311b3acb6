// The fixed-pair value record (two 16.16 numbers and two 16-bit values) that picture
// contents keep as a sub-record, and its 24-byte stored form, kept in a document as a
// handle of its own.
#pragma once

#include <cstdint>

#include "toolbox/memory.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

struct FixedPairRecord {
    Fixed first = 0;
    Fixed second = 0;
    int16_t third = 0;
    int16_t fourth = 0;

    bool equals(const FixedPairRecord& other) const;
    FixedPairRecord& assign(const FixedPairRecord& other);
};

// The stored form, little-endian in the handle.
#define FIXED_PAIR_STORED_FIELDS(FIELD) \
    FIELD(first, 0, int32_t, swap)      \
    FIELD(second, 4, int32_t, swap)     \
    FIELD(third, 8, int16_t, swap)      \
    FIELD(fourth, 10, int16_t, swap)    \
    FIELD(fifth, 12, uint32_t, swap)    \
    FIELD(sixth, 16, uint32_t, swap)    \
    FIELD(seventh, 20, uint32_t, swap)
GALLEY_RECORD(FixedPairStoredForm, 24, FIXED_PAIR_STORED_FIELDS)

// Documents of format numbers below this keep no stored form.
constexpr int32_t kFixedPairFirstFormat = 4;
// Version letters below this hold none to load.
constexpr uint8_t kFixedPairFirstVersion = 'D';

struct FixedPairStoredRecord : FixedPairRecord {
    uint32_t fifth = 0;
    uint32_t sixth = 0;
    uint32_t seventh = 0;

    // A new 24-byte handle that the caller owns, or null for an older format or when
    // memory runs out.
    Handle save(int32_t formatNumber) const;
    // Reads the seven fields from the handle, which stays the caller's. Nothing happens
    // for an older version, a null handle, or a handle shorter than the stored form.
    void load(const Handle& handle, uint8_t versionLetter, ByteOrderWord byteOrder);
};
