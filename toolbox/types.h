// Basic value types shared by the toolbox layer and every subsystem: 16.16 numbers,
// points and rectangles, result codes and four-character codes.
#pragma once

#include <cstddef>
#include <cstdint>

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

#pragma pack(push, 1)
// The vertical coordinate comes first: the vertical axis grows down the page.
struct FixedPoint {
    Fixed v, h;
    friend bool operator==(const FixedPoint&, const FixedPoint&) = default;
};
static_assert(sizeof(FixedPoint) == 8);

struct FixedRect {
    Fixed top, left, bottom, right;
    friend bool operator==(const FixedRect&, const FixedRect&) = default;
};
static_assert(sizeof(FixedRect) == 16);

// The drawing layer's 16-bit rectangle: horizontal first, unlike FixedRect, as the
// records that hold one (bitmap bounds, port rectangles) lay it out.
struct IntRect {
    int16_t left, top, right, bottom;
    friend bool operator==(const IntRect&, const IntRect&) = default;
};
static_assert(sizeof(IntRect) == 8);

struct IntPoint {
    int16_t v, h;
    friend bool operator==(const IntPoint&, const IntPoint&) = default;
};
static_assert(sizeof(IntPoint) == 4);
#pragma pack(pop)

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
