/*
 * Checks 16.16 fixed-point arithmetic, the 64-bit and 128-bit helpers beneath it, and the
 * rectangle functions built on such values. Most tests run a table of cases, with the reason for
 * each traced so that a failure names it. Three rules recur: results round to nearest, arithmetic
 * that leaves its range saturates, and rectangle scaling or integer offsetting that would leave
 * the range returns false without touching its output. FixedRect is initialised by position as
 * top, left, bottom, right, while IntRect is initialised by field name with left first.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "toolbox/fixed_math.h"

namespace {

// The cast cuts toward zero, so only multiples of 1/65536 are exact: F(0.25) is 16384, but
// F(3.14159) is 205887 with a fraction lost. The argument must stay within the range of Fixed,
// since converting an out-of-range double is undefined.
constexpr Fixed F(double v) { return static_cast<Fixed>(v * 65536.0); }

// The product of two 16.16 values carries 32 fraction bits and must be rounded back to 16. The
// smallest case, 1 x 0x8000, is 32768 before scaling, exactly half a unit, and gives 1.
TEST(FixedMath, Products) {
    struct Case { Fixed a, b, want; const char* why; };
    const Case cases[] = {
        {F(2), F(3), F(6), "whole numbers"},
        {F(-2), F(3), F(-6), "negative factor"},
        {F(0.5), F(0.5), F(0.25), "fractions"},
        {1, 0x8000, 1, "half a unit rounds up"},
        {F(30000), F(30000), kFixedMax, "overflow saturates high"},
        {F(-30000), F(30000), kFixedMin, "overflow saturates low"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(FixedMultiply(c.a, c.b), c.want);
    }
}

// The raw quotient of 1 / 3 is 65536 / 3 = 21845.33 and of 2 / 3 is 43690.67, so the pair tells
// rounding from truncation. 20000 / 0.25 is 80000, well past the 16.16 limit just under 32768.
TEST(FixedMath, Quotients) {
    struct Case { Fixed a, b, want; const char* why; };
    const Case cases[] = {
        {F(6), F(3), F(2), "exact"},
        {F(1), F(3), 21845, "1 / 3 rounds to nearest"},
        {F(2), F(3), 43691, "2 / 3 rounds up"},
        {F(-1), F(3), -21845, "negative dividend"},
        {F(20000), F(0.25), kFixedMax, "too large saturates"},
        {F(5), 0, kFixedMax, "zero divisor saturates by the dividend's sign"},
        {F(-5), 0, kFixedMin, "zero divisor, negative dividend"},
        {0, 0, 0, "0 / 0 is 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(FixedDivide(c.a, c.b), c.want);
    }
}

// Computes a x b / c with a single rounding at the end, so the product must be held in more than
// 32 bits: 0x7FFF0000 squared and divided by itself has to come back exactly.
TEST(FixedMath, MulDivSaturates) {
    struct Case { Fixed a, b, c, want; const char* why; };
    const Case cases[] = {
        {0x10000, 0x20000, 0x10000, 0x20000, "1 x 2 / 1"},
        {0x7FFF0000, 0x20000, 0x10000, 0x7FFFFFFF, "quotient too large saturates"},
        {0x7FFF0000, 0x7FFF0000, 0x7FFF0000, 0x7FFF0000, "intermediate beyond 32 bits"},
        {-0x7FFF0000, 0x20000, 0x10000, kFixedMin, "negative saturates low"},
        {3, 1, 2, 2, "1.5 rounds away from zero"},
        {5, 7, 0, kFixedMax, "zero divisor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(FixedMulDiv(c.a, c.b, c.c), c.want);
    }
}

TEST(FixedMath, SquareRoots) {
    EXPECT_EQ(FracSquareRoot(0x40000000), 0x40000000) << "sqrt(1.0) in 2.30";
    EXPECT_EQ(FracSquareRoot(0x10000000), 0x20000000) << "sqrt(0.25) = 0.5";
    EXPECT_EQ(FracSquareRoot(-5), 0);
    // The two-argument form takes the low half first, so (0, 1) stands for 2^32.
    EXPECT_EQ(WideSquareRoot(0u, 1u), 65536u) << "sqrt(2^32)";
    EXPECT_EQ(WideSquareRoot(UINT64_MAX), 0xFFFFFFFFu);
    EXPECT_EQ(WideSquareRoot(static_cast<uint64_t>(99)), 9u);
    // The exact root on both sides of squares where a double's root rounds (from 2^53 on a
    // double no longer holds every value), up to the largest root.
    for (const uint64_t k : {uint64_t{1}, uint64_t{3}, uint64_t{65535}, uint64_t{94906265}, uint64_t{94906266},
                             uint64_t{0x7FFFFFFF}, uint64_t{0x80000000}, uint64_t{0xFFFFFFFE}, uint64_t{0xFFFFFFFF}}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(WideSquareRoot(k * k), k);
        EXPECT_EQ(WideSquareRoot(k * k - 1), k - 1);
        // k * k + 2 * k is (k + 1) squared less one. For the largest k, 0xFFFFFFFF, that is
        // exactly UINT64_MAX, so the sum does not wrap.
        EXPECT_EQ(WideSquareRoot(k * k + 2 * k), k) << "the last value below the next square";
    }
    EXPECT_EQ(WideSquareRoot(uint64_t{0}), 0u);
    EXPECT_EQ(WideSquareRoot(uint64_t{1}), 1u);
    EXPECT_EQ(WideSquareRoot(uint64_t{0xFFFFFFFF}), 65535u) << "2^32 - 1";
    EXPECT_EQ(WideSquareRoot(uint64_t{INT64_MAX}), 3037000499u) << "2^63 - 1";
    // Every square near 2^52, where a double's root of the value beside a square rounds to it.
    for (uint64_t k = (uint64_t{1} << 26) - 2048; k <= (uint64_t{1} << 26) + 2048; ++k) {
        const uint64_t square = k * k;
        if (WideSquareRoot(square - 1) != k - 1 || WideSquareRoot(square) != k || WideSquareRoot(square + 1) != k)
            ADD_FAILURE() << "the roots beside " << k << " squared";
    }
    Int128 big;
    Int128Multiply(&big, INT64_MAX, INT64_MAX);
    EXPECT_EQ(Int128SquareRoot(big), INT64_MAX);
}

TEST(FixedMath, WideAnd128BitHelpers) {
    // Wide values are 32.32, so 3 << 32 is 3.0. In the two-part form the high half is signed and
    // holds the whole number, which makes (0, -1) equal to -1.0.
    EXPECT_EQ(WideToFixed(int64_t{3} << 32), F(3));
    EXPECT_EQ(WideToFixed(0u, -1), F(-1));
    EXPECT_FALSE(WideOverflowsFixed(int64_t{32767} << 32));
    EXPECT_TRUE(WideOverflowsFixed(int64_t{32768} << 32));
    EXPECT_EQ(WideSign(-9), -1);
    EXPECT_EQ(WideSign(0), 0);
    // -1.5 becomes -2, where C++ division by 2 would cut to -1.
    EXPECT_EQ(WideHalve(-3), -2);
    // The true quotient, 2^63, does not fit in int64_t, and a plain C++ division here would be
    // undefined.
    EXPECT_EQ(WideDivide(INT64_MIN, -1), INT64_MAX);

    // (1.5 x 2.0) in 32.32 through a 128-bit product.
    Int128 p;
    // The factors are 1.5 and 2.0 in 32.32, so the product has 64 fraction bits. Int128ToWide
    // drops 32 of them, and dividing the doubled product by 1 << 32 below does the same, giving
    // 6.0.
    Int128Multiply(&p, int64_t{3} << 31, int64_t{2} << 32);
    EXPECT_EQ(Int128ToWide(p), int64_t{3} << 32);
    Int128 sum, diff;
    Int128Add(&sum, p, p);
    Int128Subtract(&diff, sum, p);
    EXPECT_EQ(diff.lo, p.lo);
    EXPECT_EQ(diff.hi, p.hi);
    EXPECT_EQ(Int128DivideToWide(sum, int64_t{1} << 32), int64_t{6} << 32);
    const Int128 lowest{0, INT64_MIN};
    EXPECT_EQ(Int128DivideToWide(lowest, -1), INT64_MAX) << "the quotient that overflows 128 bits";
    EXPECT_EQ(Int128DivideToWide(lowest, 1), INT64_MIN);
}

TEST(FixedMath, SineAndCosine) {
    for (double a : {0.0, 0.5, 1.0, 3.14159, -2.0}) {
        SCOPED_TRACE(a);
        // The reference takes F(a) / 65536.0 rather than a, so the truncation in F does not count
        // against the one-unit tolerance.
        EXPECT_NEAR(FixedSin(F(a)) / 65536.0, std::sin(F(a) / 65536.0), 1.0 / 65536);
        EXPECT_NEAR(FixedCos(F(a)) / 65536.0, std::cos(F(a) / 65536.0), 1.0 / 65536);
    }
}

TEST(FixedMath, ScaledAndMovedRectangles) {
    // Whole-unit rectangles scaled by a 16.16 factor: rounded to the nearest unit, halves
    // away from zero; a side past 16 bits is refused and the output left as it was.
    struct Case { IntRect in; Fixed scale; bool fits; IntRect want; const char* why; };
    // At 1.25, -18 becomes -22.5 and then -23, and 594 becomes 742.5 and then 743. The limits are
    // checked on the scaled sides: 8192 x 4 = 32768 is just too large. The last case has its
    // bottom above its top and is still accepted, so the order of the sides is no ground for
    // refusal.
    const Case cases[] = {
        {{.left = 0, .top = 0, .right = 612, .bottom = 792}, F(1), true, {.left = 0, .top = 0, .right = 612, .bottom = 792}, "unit scale"},
        {{.left = -18, .top = -18, .right = 594, .bottom = 774}, F(1.25), true,
         {.left = -23, .top = -23, .right = 743, .bottom = 968}, "print at 80 %: halves away from zero"},
        {{.left = 1, .top = -1, .right = 3, .bottom = -3}, F(0.5), true, {.left = 1, .top = -1, .right = 2, .bottom = -2}, "half units"},
        {{.left = 10, .top = 20, .right = 30, .bottom = 40}, 0, true, {}, "zero scale"},
        {{.left = 0, .top = 0, .right = 8192, .bottom = 100}, F(4), false, {}, "a side reaching 32768"},
        {{.left = -8193, .top = 0, .right = 0, .bottom = 100}, F(4), false, {}, "a side below -32768"},
        {{.left = 0, .top = 0, .right = 32767, .bottom = -32768}, F(1), true,
         {.left = 0, .top = 0, .right = 32767, .bottom = -32768}, "full scale"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Sevens match none of the expected results, so a partial write before a refusal would
        // show.
        const IntRect untouched{.left = 7, .top = 7, .right = 7, .bottom = 7};
        IntRect out = untouched;
        ASSERT_EQ(RectScale(c.in, c.scale, &out), c.fits);
        EXPECT_EQ(out, c.fits ? c.want : untouched);
    }

    FixedRect transformed{1, 1, 1, 1};
    EXPECT_TRUE(RectTransform(FixedRect{F(10), F(-20), F(30.5), F(40)}, F(0.5), &transformed));
    EXPECT_EQ(transformed, (FixedRect{F(5), F(-10), F(15.25), F(20)}));
    // These are raw units, not whole numbers: 1 x 0.5 is half of 1/65536 and rounds to 1, and -3 x
    // 0.5 rounds to -2.
    EXPECT_TRUE(RectTransform(FixedRect{1, -1, 3, -3}, F(0.5), &transformed));
    EXPECT_EQ(transformed, (FixedRect{1, -1, 2, -2})) << "halves away from zero";
    EXPECT_FALSE(RectTransform(FixedRect{0, 0, F(20000), F(1)}, F(2), &transformed)) << "past 32 bits";
    EXPECT_EQ(transformed, (FixedRect{1, -1, 2, -2})) << "left as it was";

    IntRect moved{.left = -18, .top = -18, .right = 594, .bottom = 774};
    EXPECT_TRUE(IntRectOffset(&moved, 18, -10));
    EXPECT_EQ(moved, (IntRect{.left = 0, .top = -28, .right = 612, .bottom = 764}));
    // 612 + 32200 = 32812 is too far right, and -28 - 32741 = -32769 is one too far up. The move
    // by -32740 further down lands exactly on -32768 and is allowed.
    EXPECT_FALSE(IntRectOffset(&moved, 32200, 0)) << "the right side past 32767";
    EXPECT_FALSE(IntRectOffset(&moved, 0, -32741)) << "the top side past -32768";
    EXPECT_EQ(moved, (IntRect{.left = 0, .top = -28, .right = 612, .bottom = 764})) << "unchanged when refused";
    EXPECT_TRUE(IntRectOffset(&moved, 0, -32740));
    EXPECT_EQ(moved.top, -32768);
}

TEST(FixedMath, RectangleHelpers) {
    FixedRect r{F(10), F(20), F(30), F(40)};
    // The horizontal amount comes first although the rectangle stores top first: 2 moves the
    // second and fourth fields, 1 the first and third.
    RectInset(&r, F(2), F(1));
    EXPECT_EQ(r, (FixedRect{F(11), F(22), F(29), F(38)}));
    RectOffset(&r, F(-2), F(4));
    EXPECT_EQ(r, (FixedRect{F(15), F(20), F(33), F(36)}));
    // Moving or insetting the empty rectangle keeps it empty instead of overflowing.
    for (Fixed d : {F(5), F(-5)}) {
        SCOPED_TRACE(d);
        FixedRect e = kEmptyFixedRect;
        RectOffset(&e, d, d);
        EXPECT_FALSE(RectIntersect(e, FixedRect{F(-100), F(-100), F(100), F(100)}, nullptr));
        EXPECT_TRUE(e.top > e.bottom && e.left > e.right);
        e = kEmptyFixedRect;
        RectInset(&e, d, d);
        EXPECT_TRUE(e.top > e.bottom && e.left > e.right);
    }

    FixedRect out;
    EXPECT_TRUE(RectIntersect(FixedRect{0, 0, F(10), F(10)}, FixedRect{F(5), F(5), F(20), F(20)}, &out));
    EXPECT_EQ(out, (FixedRect{F(5), F(5), F(10), F(10)}));
    EXPECT_FALSE(RectIntersect(FixedRect{0, 0, F(10), F(10)}, FixedRect{F(10), 0, F(20), F(10)}, &out))
        << "rectangles that only touch do not intersect";
    // The output may be null when only the answer is wanted.
    EXPECT_FALSE(RectIntersect(FixedRect{0, 0, 1, 1}, FixedRect{2, 2, 3, 3}, nullptr));

    FixedRect u = FixedRect{0, 0, F(1), F(1)};
    // The output is also the first input, so the union must not depend on a side it has already
    // overwritten.
    RectUnion(u, FixedRect{F(-1), F(2), F(3), F(4)}, &u);
    EXPECT_EQ(u, (FixedRect{F(-1), 0, F(3), F(4)}));
    RectUnion(kEmptyFixedRect, FixedRect{1, 2, 3, 4}, &u);
    EXPECT_EQ(u, (FixedRect{1, 2, 3, 4})) << "the empty rectangle vanishes in a union";

    IntRect ir;
    // Halves go up here, not away from zero as in RectScale: 1.5 gives 2 but -1.5 gives -1.
    // 32767.75 would round to 32768 and is held at 32767.
    RectToIntRect(FixedRect{F(1.5), F(-1.5), F(32767.75), F(2.25)}, &ir);
    EXPECT_EQ(ir, (IntRect{.left = -1, .top = 2, .right = 2, .bottom = 32767}));
    FixedRect back;
    RectFromIntRect(IntRect{.left = 0, .top = -32768, .right = 7, .bottom = 5}, &back);
    EXPECT_EQ(back, (FixedRect{kFixedMin, 0, F(5), F(7)}));
}

}  // namespace
