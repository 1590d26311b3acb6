// Basic value types shared by the toolbox layer and every subsystem: 16.16 numbers,
// points and rectangles, result codes and four-character codes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolbox/record_layout.h"

using Fixed = int32_t;      // signed 16.16; 0x10000 is one point
using Fract = int32_t;      // signed 2.30
using OSErr = int16_t;      // toolbox result code; 0 is success
using FourCharCode = uint32_t;

constexpr Fixed kFixedOne = 0x10000;
constexpr Fixed kFixedMax = 0x7FFFFFFF;
constexpr Fixed kFixedMin = static_cast<Fixed>(0x80000000);

// Toolbox result codes.
enum : OSErr {
    noErr = 0,
    ioErr = -36,
    eofErr = -39,
    fnfErr = -43,
    dupFNErr = -48,
    paramErr = -50,
    permErr = -54,
    memFullErr = -108,
    userCanceledErr = 0x7FFF,
};

// The vertical coordinate comes first: the vertical axis grows down the page.
#define FIXED_POINT_FIELDS(FIELD) \
    FIELD(v, 0, Fixed, swap)      \
    FIELD(h, 4, Fixed, swap)
GALLEY_RECORD(FixedPoint, 8, FIXED_POINT_FIELDS)

#define FIXED_RECT_FIELDS(FIELD) \
    FIELD(top, 0, Fixed, swap)   \
    FIELD(left, 4, Fixed, swap)  \
    FIELD(bottom, 8, Fixed, swap) \
    FIELD(right, 12, Fixed, swap)
GALLEY_RECORD(FixedRect, 16, FIXED_RECT_FIELDS)

// The drawing layer's 16-bit rectangle: horizontal first, unlike FixedRect, as the
// records that hold one (bitmap bounds, port rectangles) lay it out.
#define INT_RECT_FIELDS(FIELD)       \
    FIELD(left, 0, int16_t, swap)    \
    FIELD(top, 2, int16_t, swap)     \
    FIELD(right, 4, int16_t, swap)   \
    FIELD(bottom, 6, int16_t, swap)
GALLEY_RECORD(IntRect, 8, INT_RECT_FIELDS)

#define INT_POINT_FIELDS(FIELD)   \
    FIELD(v, 0, int16_t, swap)    \
    FIELD(h, 2, int16_t, swap)
GALLEY_RECORD(IntPoint, 4, INT_POINT_FIELDS)

// The empty rectangle as stored: an inverted rectangle that any union replaces.
constexpr FixedRect kEmptyFixedRect{kFixedMax, kFixedMax, kFixedMin, kFixedMin};

// A four-character code whose bytes, as they lie in memory, spell the code.
constexpr FourCharCode fourCC(const char (&s)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24;
}

// Byte-order words written before stored records.
using ByteOrderWord = uint16_t;
constexpr ByteOrderWord kLittleEndianOrder = 0x4949;  // 'II'
constexpr ByteOrderWord kBigEndianOrder = 0x4D4D;     // 'MM'
