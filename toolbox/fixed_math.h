// Arithmetic on 16.16 values, 32.32 wide values and 128-bit intermediates, and the
// 16.16 rectangle helpers. Products and quotients round to nearest and saturate.
#pragma once

#include <algorithm>

#include "toolbox/types.h"

// A signed 128-bit value, as wide-value helpers hand it out by address.
struct Int128 {
    uint64_t lo;
    int64_t hi;
};

Fixed FixedMultiply(Fixed a, Fixed b);
// A zero divisor saturates by the dividend's sign (0 / 0 is 0).
Fixed FixedDivide(Fixed a, Fixed b);
// a x b / c through a 64-bit intermediate; 0x7FFFFFFF or 0x80000000 when the quotient
// does not fit or c is 0.
Fixed FixedMulDiv(Fixed a, Fixed b, Fixed c);
Fract FracSquareRoot(Fract x);
uint32_t WideSquareRoot(uint32_t low, uint32_t high);
uint32_t WideSquareRoot(uint64_t x);
Fixed FixedSin(Fixed radians);
Fixed FixedCos(Fixed radians);

// 32.32 values.
Fixed WideToFixed(int64_t wide);
// A float times 65536, rounded half away from zero; beyond the 16.16 range it saturates,
// and NaN gives 0.
Fixed floatToFixedRounded(float value);
Fixed WideToFixed(uint32_t low, int32_t high);
int WideOverflowsFixed(int64_t wide);
int16_t WideSign(int64_t wide);
int64_t WideDivide(int64_t value, int32_t divisor);
int64_t WideHalve(int64_t value);

Int128* Int128Multiply(Int128* out, int64_t a, int64_t b);
Int128* Int128Add(Int128* out, const Int128& a, const Int128& b);
Int128* Int128Subtract(Int128* out, const Int128& a, const Int128& b);
int64_t Int128DivideToWide(const Int128& value, int64_t divisor);
int64_t Int128SquareRoot(const Int128& value);
// The 32.32 result of a product of two 32.32 values: bits 32 to 95.
int64_t Int128ToWide(const Int128& product);

void RectInset(FixedRect* r, Fixed dh, Fixed dv);
void RectOffset(FixedRect* r, Fixed dh, Fixed dv);
bool RectIntersect(const FixedRect& a, const FixedRect& b, FixedRect* out);
// Inline: bounds are gathered contour by contour in the shape operations' set-up.
inline void RectUnion(const FixedRect& a, const FixedRect& b, FixedRect* out) {
    *out = FixedRect{std::min(a.top, b.top), std::min(a.left, b.left), std::max(a.bottom, b.bottom),
                     std::max(a.right, b.right)};
}
bool RectEqual(const FixedRect& a, const FixedRect& b);
void RectFromIntRect(const IntRect& src, FixedRect* out);
void RectToIntRect(const FixedRect& src, IntRect* out);
// Each side of a whole-unit rectangle times a 16.16 factor, rounded to the nearest whole
// unit (halves away from zero). False, out untouched, when a side does not fit 16 bits.
bool RectScale(const IntRect& src, Fixed scale, IntRect* out);
// Each side of a 16.16 rectangle times a 16.16 factor, rounded. False, out untouched, when
// a side does not fit 32 bits.
bool RectTransform(const FixedRect& src, Fixed scale, FixedRect* out);
// Moves a whole-unit rectangle. False, the rectangle unchanged, when a side would leave 16 bits.
bool IntRectOffset(IntRect* r, int32_t dh, int32_t dv);
