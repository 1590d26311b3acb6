/*
 * Does the arithmetic on 16.16, 32.32 and 128-bit values by widening the operands, working at full
 * width, and narrowing only at the end. Most 16.16 results pass through the saturating helpers, so
 * an overflow ends at a limit instead of wrapping. The rectangle functions build on the same
 * helpers; those that can refuse compute every side before they write any, so a refusal leaves the
 * output as it was.
 */
#include "toolbox/fixed_math.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using i128 = __int128;

Fixed saturate(int64_t v) {
    if (v > kFixedMax) return kFixedMax;
    if (v < kFixedMin) return kFixedMin;
    return static_cast<Fixed>(v);
}

Fixed saturate128(i128 v) {
    if (v > kFixedMax) return kFixedMax;
    if (v < kFixedMin) return kFixedMin;
    return static_cast<Fixed>(v);
}

// Division rounding half away from zero.
i128 divRound(i128 n, i128 d) {
    // Works on magnitudes, so that halves move away from zero on both sides: -7 / 2 becomes (7 +
    // 1) / 2 = 4, then -4. The divisor must not be 0; both callers test it first.
    i128 half = (d < 0 ? -d : d) / 2;
    bool negative = (n < 0) != (d < 0);
    i128 an = n < 0 ? -n : n;
    i128 ad = d < 0 ? -d : d;
    i128 q = (an + half) / ad;
    return negative ? -q : q;
}

// The sign lives in hi alone, and lo is a plain unsigned lower half: hi -1 with lo all ones is -1.
i128 toI128(const Int128& v) { return (static_cast<i128>(v.hi) << 64) | v.lo; }

// The value arrives complete before either half is written, so out may be one of the operands.
Int128* store(Int128* out, i128 v) {
    out->lo = static_cast<uint64_t>(v);
    out->hi = static_cast<int64_t>(v >> 64);
    return out;
}

// The exact integer root of a 64-bit value: the double's root is within a unit or two of
// it (and far cheaper than the long double one of wider values), then corrected; the root
// is below 2^32, so its square stays in 64 bits.
uint64_t isqrt64(uint64_t x) {
    constexpr uint64_t kLargestRoot = 0xFFFFFFFFu;
    // Near the top of the range the double rounds up to 2^64 and its root to 2^32, whose square
    // wraps to 0 and would slip past the first correction loop. The cap prevents that.
    uint64_t r = std::min<uint64_t>(static_cast<uint64_t>(std::sqrt(static_cast<double>(x))), kLargestRoot);
    while (r * r > x) --r;
    while (r < kLargestRoot && (r + 1) * (r + 1) <= x) ++r;
    return r;
}

uint64_t isqrt128(unsigned __int128 x) {
    if (x == 0) return 0;
    // Values that fit 64 bits take the cheaper path.
    if (x >> 64 == 0) return isqrt64(static_cast<uint64_t>(x));
    uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<long double>(x)));
    // Correct the floating estimate to the exact integer root.
    while (static_cast<unsigned __int128>(r) * r > x) --r;
    while (static_cast<unsigned __int128>(r + 1) * (r + 1) <= x) ++r;
    return r;
}

}  // namespace

Fixed FixedMultiply(Fixed a, Fixed b) {
    int64_t p = static_cast<int64_t>(a) * b;
    // Adding half before the arithmetic shift sends exact halves upward: a product of 0x8000 gives
    // 1, and one of -0x8000 gives 0. This differs from divRound, which treats both signs alike.
    return saturate((p + 0x8000) >> 16);
}

Fixed FixedDivide(Fixed a, Fixed b) {
    if (b == 0) return a == 0 ? 0 : (a > 0 ? kFixedMax : kFixedMin);
    // The shift restores the 16 fraction bits that the division cancels: 1.0 / 3.0 is 2^32 /
    // 196608, which rounds to 21845.
    return saturate128(divRound(static_cast<i128>(a) << 16, b));
}

Fixed FixedMulDiv(Fixed a, Fixed b, Fixed c) {
    i128 p = static_cast<i128>(a) * b;
    // A zero product counts as positive here, so 0 x b / 0 gives the upper limit, unlike
    // FixedDivide's 0 / 0.
    if (c == 0) return p < 0 ? kFixedMin : kFixedMax;
    return saturate128(divRound(p, c));
}

// The root is rounded down, and zero or negative input gives 0. For 0.25, x is 2^28; shifted it is
// 2^58, whose root 2^29 is 0.5.
Fract FracSquareRoot(Fract x) {
    if (x <= 0) return 0;
    // sqrt(x / 2^30) * 2^30 = sqrt(x * 2^30)
    return static_cast<Fract>(isqrt128(static_cast<unsigned __int128>(static_cast<uint32_t>(x)) << 30));
}

uint32_t WideSquareRoot(uint64_t x) { return static_cast<uint32_t>(isqrt128(x)); }

uint32_t WideSquareRoot(uint32_t low, uint32_t high) {
    return WideSquareRoot(static_cast<uint64_t>(high) << 32 | low);
}

Fixed FixedSin(Fixed radians) {
    // The result lies between -65536 and 65536, so it needs no saturation.
    return static_cast<Fixed>(std::lround(std::sin(radians / 65536.0) * 65536.0));
}

Fixed FixedCos(Fixed radians) {
    return static_cast<Fixed>(std::lround(std::cos(radians / 65536.0) * 65536.0));
}

Fixed WideToFixed(int64_t wide) {
    // 32.32 to 16.16, rounding the dropped 16 bits.
    return saturate128((static_cast<i128>(wide) + 0x8000) >> 16);
}

Fixed WideToFixed(uint32_t low, int32_t high) {
    // The halves are joined as unsigned bits and only then read as signed: high -1 with low
    // 0x80000000 is -0.5.
    return WideToFixed(static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32 | low));
}

int WideOverflowsFixed(int64_t wide) {
    // Tests the rounded value, exactly as WideToFixed computes it. 0x7FFFFFFF8000 rounds up to
    // 0x80000000 and so counts as overflow.
    i128 r = (static_cast<i128>(wide) + 0x8000) >> 16;
    return r > kFixedMax || r < kFixedMin;
}

int16_t WideSign(int64_t wide) { return wide > 0 ? 1 : (wide < 0 ? -1 : 0); }

int64_t WideDivide(int64_t value, int32_t divisor) {
    if (divisor == 0) return value < 0 ? INT64_MIN : INT64_MAX;
    // The one quotient that does not fit 64 bits; the plain division would be undefined.
    if (value == INT64_MIN && divisor == -1) return INT64_MAX;
    return value / divisor;
}

// The shift rounds down, so -3 gives -2, where WideDivide by 2 truncates to -1.
int64_t WideHalve(int64_t value) { return value >> 1; }

Int128* Int128Multiply(Int128* out, int64_t a, int64_t b) {
    return store(out, static_cast<i128>(a) * b);
}

Int128* Int128Add(Int128* out, const Int128& a, const Int128& b) {
    // The sum is taken unsigned, so an overflow wraps instead of being undefined.
    return store(out, static_cast<i128>(static_cast<unsigned __int128>(toI128(a)) + static_cast<unsigned __int128>(toI128(b))));
}

Int128* Int128Subtract(Int128* out, const Int128& a, const Int128& b) {
    return store(out, static_cast<i128>(static_cast<unsigned __int128>(toI128(a)) - static_cast<unsigned __int128>(toI128(b))));
}

int64_t Int128DivideToWide(const Int128& value, int64_t divisor) {
    i128 v = toI128(value);
    if (divisor == 0) return v < 0 ? INT64_MIN : INT64_MAX;
    // The one quotient that overflows 128 bits; it saturates like the others.
    if (divisor == -1 && v == std::numeric_limits<i128>::min()) return INT64_MAX;
    i128 q = v / divisor;
    if (q > INT64_MAX) return INT64_MAX;
    if (q < INT64_MIN) return INT64_MIN;
    return static_cast<int64_t>(q);
}

int64_t Int128SquareRoot(const Int128& value) {
    i128 v = toI128(value);
    if (v <= 0) return 0;
    return static_cast<int64_t>(isqrt128(static_cast<unsigned __int128>(v)));
}

int64_t Int128ToWide(const Int128& product) { return static_cast<int64_t>(toI128(product) >> 32); }

// The sides saturate rather than wrap, so that the empty rectangle (whose sides lie at
// the limits) stays empty when moved or inset.
void RectInset(FixedRect* r, Fixed dh, Fixed dv) {
    // The sides are not checked against each other. An inset deeper than half the height leaves
    // top below bottom, which RectIntersect treats as empty.
    r->top = saturate(int64_t{r->top} + dv);
    r->bottom = saturate(int64_t{r->bottom} - dv);
    r->left = saturate(int64_t{r->left} + dh);
    r->right = saturate(int64_t{r->right} - dh);
}

void RectOffset(FixedRect* r, Fixed dh, Fixed dv) {
    r->top = saturate(int64_t{r->top} + dv);
    r->bottom = saturate(int64_t{r->bottom} + dv);
    r->left = saturate(int64_t{r->left} + dh);
    r->right = saturate(int64_t{r->right} + dh);
}

bool RectIntersect(const FixedRect& a, const FixedRect& b, FixedRect* out) {
    FixedRect r{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
                std::min(a.right, b.right)};
    // Rectangles that only share an edge do not intersect. The empty answer is the zero rectangle,
    // and out may be null or one of the inputs.
    bool nonEmpty = r.top < r.bottom && r.left < r.right;
    if (!nonEmpty) r = FixedRect{0, 0, 0, 0};
    if (out) *out = r;
    return nonEmpty;
}

bool RectEqual(const FixedRect& a, const FixedRect& b) { return a == b; }

void RectFromIntRect(const IntRect& src, FixedRect* out) {
    *out = FixedRect{src.top * kFixedOne, src.left * kFixedOne, src.bottom * kFixedOne,
                     src.right * kFixedOne};
}

void RectToIntRect(const FixedRect& src, IntRect* out) {
    auto narrow = [](Fixed f) {
        // Widened before the half is added, since 0x7FFFFFFF would overflow. It rounds to 32768,
        // which the clamp brings back to 32767.
        int32_t v = static_cast<int32_t>((static_cast<int64_t>(f) + 0x8000) >> 16);
        return static_cast<int16_t>(std::clamp(v, -32768, 32767));
    };
    *out = IntRect{.left = narrow(src.left), .top = narrow(src.top), .right = narrow(src.right), .bottom = narrow(src.bottom)};
}

namespace {
// v x scale (16.16) rounded to the nearest whole 16.16 step, halves away from zero.
int64_t scaledRounded(int64_t v, Fixed scale) {
    // For -3 x 0.5 the product is -98304; its magnitude plus 0x8000 is 131072, which shifts to 2,
    // so the result is -2.
    const int64_t product = v * int64_t(scale);
    return product >= 0 ? (product + 0x8000) >> 16 : -((-product + 0x8000) >> 16);
}
bool fitsShort(int64_t v) { return v >= INT16_MIN && v <= INT16_MAX; }
bool fitsLong(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }
}  // namespace

bool RectScale(const IntRect& src, Fixed scale, IntRect* out) {
    const int64_t sides[4] = {scaledRounded(src.left, scale), scaledRounded(src.top, scale),
                              scaledRounded(src.right, scale), scaledRounded(src.bottom, scale)};
    if (!std::all_of(sides, sides + 4, fitsShort)) return false;
    *out = IntRect{.left = int16_t(sides[0]), .top = int16_t(sides[1]), .right = int16_t(sides[2]),
                   .bottom = int16_t(sides[3])};
    return true;
}

bool RectTransform(const FixedRect& src, Fixed scale, FixedRect* out) {
    // The order is top, left, bottom, right, as FixedRect is filled below; RectScale above begins
    // with left.
    const int64_t sides[4] = {scaledRounded(src.top, scale), scaledRounded(src.left, scale),
                              scaledRounded(src.bottom, scale), scaledRounded(src.right, scale)};
    if (!std::all_of(sides, sides + 4, fitsLong)) return false;
    *out = FixedRect{Fixed(sides[0]), Fixed(sides[1]), Fixed(sides[2]), Fixed(sides[3])};
    return true;
}

bool IntRectOffset(IntRect* r, int32_t dh, int32_t dv) {
    const int64_t left = int64_t(r->left) + dh, right = int64_t(r->right) + dh;
    const int64_t top = int64_t(r->top) + dv, bottom = int64_t(r->bottom) + dv;
    if (!fitsShort(left) || !fitsShort(right) || !fitsShort(top) || !fitsShort(bottom)) return false;
    *r = IntRect{.left = int16_t(left), .top = int16_t(top), .right = int16_t(right), .bottom = int16_t(bottom)};
    return true;
}

Fixed floatToFixedRounded(float value) {
    // Only NaN differs from itself.
    if (value != value) return 0;
    const double scaled = std::round(static_cast<double>(value) * 65536.0);
    // The limits are tested before the cast, because converting a double outside the integer's
    // range is undefined.
    if (scaled >= 2147483647.0) return kFixedMax;
    if (scaled <= -2147483648.0) return kFixedMin;
    return static_cast<Fixed>(scaled);
}
