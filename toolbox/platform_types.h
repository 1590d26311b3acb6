// Value types of the platform layer shared by windows, device contexts, regions and
// bitmaps: 32-bit object handles, system rectangles and points, colour references.
#pragma once

#include <cstdint>

// Every platform object is named by a 32-bit handle, so that records that keep one in
// 4 bytes keep this value. 0 is the null handle.
using HGDIOBJ = uint32_t;  // region, bitmap, pen, brush or font
using HRGN = HGDIOBJ;
using HBITMAP = HGDIOBJ;
using HPEN = HGDIOBJ;
using HBRUSH = HGDIOBJ;
using HFONT = HGDIOBJ;
using HDC = uint32_t;
using HWND = uint32_t;
using HMENU = uint32_t;

// Message parameters are pointer-sized, so that a message can carry an address.
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

// The system's rectangle (left, top, right, bottom; right and bottom exclusive) and point.
struct SysRect {
    int32_t left, top, right, bottom;
    friend bool operator==(const SysRect&, const SysRect&) = default;
};
struct SysPoint {
    int32_t x, y;
    friend bool operator==(const SysPoint&, const SysPoint&) = default;
};
struct SysSize {
    int32_t cx, cy;
};

inline bool SysRectIsEmpty(const SysRect& r) { return r.right <= r.left || r.bottom <= r.top; }

// An affine transformation in doubles: x' = a x + c y + tx, y' = b x + d y + ty.
struct DoubleMatrix {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};

// A colour reference: red in the low byte, then green, then blue.
using ColorRef = uint32_t;
constexpr ColorRef ColorRefOf(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16;
}
constexpr uint8_t ColorRefRed(ColorRef c) { return c & 0xFF; }
constexpr uint8_t ColorRefGreen(ColorRef c) { return (c >> 8) & 0xFF; }
constexpr uint8_t ColorRefBlue(ColorRef c) { return (c >> 16) & 0xFF; }

// Packing of two 16-bit values into a message parameter.
constexpr LPARAM MakeLParam(int32_t low, int32_t high) {
    return static_cast<LPARAM>(static_cast<int32_t>((static_cast<uint32_t>(high) << 16) |
                                                    (static_cast<uint32_t>(low) & 0xFFFF)));
}
constexpr int16_t LowWordSigned(intptr_t v) { return static_cast<int16_t>(v & 0xFFFF); }
constexpr int16_t HighWordSigned(intptr_t v) { return static_cast<int16_t>((v >> 16) & 0xFFFF); }
constexpr uint16_t LowWord(uintptr_t v) { return static_cast<uint16_t>(v & 0xFFFF); }
constexpr uint16_t HighWord(uintptr_t v) { return static_cast<uint16_t>((v >> 16) & 0xFFFF); }
