/*
 * Implements the rounding, scaling and length arithmetic on 16.16 values. Lengths go through
 * fixedHypotAtLevel, which picks one of two older rounded rules by format level or the exact
 * 64-bit root, and the older rules fall back to that root when their sum would not fit. Point
 * scaling and its inverse ask the geometry context whether to work about the origin or about (1.0,
 * 1.0), so a change of context between the two calls breaks the round trip.
 */
#include "geometry/fixed_values.h"

#include <algorithm>

#include "geometry/format_rules.h"
#include "geometry/geometry_context.h"
#include "toolbox/api_error.h"
#include "toolbox/char_classes.h"
#include "toolbox/fixed_math.h"
#include "toolbox/regions.h"

namespace {

// Integer coordinate of a Fixed: add one half, keep the integer part, cut to 16 bits.
uint16_t roundToInt16(Fixed f) { return static_cast<uint16_t>(static_cast<uint32_t>(fixedAdd(f, 0x8000)) >> 16); }

// The sum of two squares in 16.16 as the older rules form it; false when it does not fit
// in 32 bits (vectors longer than those rules were made for). A square that saturates
// does not fit either, even when the other square is 0.
bool sumOfSquares(Fixed dh, Fixed dv, Fract* sum) {
    const Fixed h2 = FixedMultiply(dh, dh), v2 = FixedMultiply(dv, dv);
    if (h2 == kFixedMax || v2 == kFixedMax) return false;
    // Two squares that each fit can still add up past 32 bits, hence the 64-bit sum.
    int64_t s = static_cast<int64_t>(h2) + v2;
    if (s > kFixedMax) return false;
    *sum = static_cast<Fract>(s);
    return true;
}

Fixed exactHypot(Fixed dh, Fixed dv) {
    // Each square can reach 2^62, so their sum can reach 2^63 and needs the unsigned type. The
    // root of a 32.32 sum is already 16.16, but can exceed kFixedMax.
    uint64_t sum = static_cast<uint64_t>(static_cast<int64_t>(dh) * dh) +
                   static_cast<uint64_t>(static_cast<int64_t>(dv) * dv);
    return static_cast<Fixed>(std::min<uint32_t>(WideSquareRoot(sum), kFixedMax));
}

bool scalesAboutOrigin() { return geometryContext().scalesAboutOrigin(); }

}  // namespace

PackedIntPoint fixedPairToPoint(Fixed v, Fixed h) {
    // The unsigned halves keep a negative h from spilling its sign into v: v 1.5 and h -1.0 pack
    // to 0x0002FFFF.
    return static_cast<uint32_t>(roundToInt16(v)) << 16 | roundToInt16(h);
}

FixedPoint pointToFixedPair(PackedIntPoint p) {
    return {static_cast<int16_t>(p >> 16) * kFixedOne, static_cast<int16_t>(p & 0xFFFF) * kFixedOne};
}

void rectFromPoints(Fixed v1, Fixed h1, Fixed v2, Fixed h2, FixedRect* out) {
    *out = {std::min(v1, v2), std::min(h1, h2), std::max(v1, v2), std::max(h1, h2)};
}

bool pointInRect(Fixed v, Fixed h, const FixedRect& r) {
    return r.top <= v && v <= r.bottom && r.left <= h && h <= r.right;
}

void copyFixedRect(FixedRect* dst, const FixedRect* src) { *dst = *src; }

Fixed fixedHypotAtLevel(Fixed dh, Fixed dv, int16_t level) {
    auto magnitude = [](Fixed x) { return x == kFixedMin ? kFixedMax : fixedAbs(x); };
    if (dh == 0) return magnitude(dv);
    if (dv == 0) return magnitude(dh);
    Fract sum;
    // FracSquareRoot of a 16.16 sum gives the root times 2^7. The last shift undoes that and the
    // prescaling: 8 after doubling, 2 after dividing by 32.
    if (level <= 4) {
        // magnitude, not fixedAbs: the smallest Fixed has no positive counterpart.
        if (magnitude(dh) <= 0x7FFF && magnitude(dv) <= 0x7FFF && sumOfSquares(dh * 2, dv * 2, &sum))
            return FracSquareRoot(sum) >> 8;
        // Beyond about 5,800 points the sum no longer fits; the exact root answers.
        if (sumOfSquares(dh >> 5, dv >> 5, &sum)) return FracSquareRoot(sum) >> 2;
        return exactHypot(dh, dv);
    }
    if (level <= 6) {
        const Fixed dh0 = dh, dv0 = dv;
        // The unsigned OR bounds both magnitudes, even for the smallest Fixed. Halving until it is
        // at most 127.0 makes the squares fit: (300, 400) becomes (75, 100) with shift 5, and the
        // root comes back as 500.0.
        uint32_t m = static_cast<uint32_t>(fixedAbs(dh)) | static_cast<uint32_t>(fixedAbs(dv));
        int shift = 7;
        while (m > 0x7F0000) {
            m >>= 1;
            dh >>= 1;
            dv >>= 1;
            --shift;
        }
        // Beyond 16,256 points these rules have no shift left; the exact root answers.
        if (shift < 0) return exactHypot(dh0, dv0);
        // Small vectors are doubled to keep more bits in the squares. The zero tests at the top
        // guarantee a nonzero m; with m at 0 this loop would not end.
        while (m < 0x70000) {
            m <<= 1;
            dh *= 2;
            dv *= 2;
            ++shift;
        }
        if (!sumOfSquares(dh, dv, &sum)) return exactHypot(dh0, dv0);
        return FracSquareRoot(sum) >> shift;
    }
    return exactHypot(dh, dv);
}

Fixed fixedHypot(Fixed dh, Fixed dv) {
    return fixedHypotAtLevel(dh, dv, geometryFollowsDocument() ? geometryFormatLevel() : kExactFormatLevel);
}

Fixed pointDistance(Fixed v1, Fixed h1, Fixed v2, Fixed h2) {
    return fixedHypot(fixedSub(h1, h2), fixedSub(v1, v2));
}

FixedPoint unitVector(FixedPoint u) {
    Fixed length = fixedHypot(u.h, u.v);
    return {FixedDivide(u.v, length), FixedDivide(u.h, length)};
}

FixedPoint scaleFixedPoint(Fixed s, Fixed v, Fixed h) {
    if (s == kFixedOne) return {v, h};
    if (scalesAboutOrigin()) return {FixedMultiply(v, s), FixedMultiply(h, s)};
    // About the unit point, 3.0 scaled by 2.0 gives (3.0 - 1.0) * 2.0 + 1.0 = 5.0; about the
    // origin it would give 6.0.
    auto scale = [s](Fixed c) { return fixedAdd(FixedMultiply(fixedSub(c, kFixedOne), s), kFixedOne); };
    return {scale(v), scale(h)};
}

int32_t unscalePointChecked(const FixedPoint* p, FixedPoint* out, Fixed s) {
    ApiCall call;
    if (!p) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    // Rejects zero and negative scales before the divisions; out stays untouched on each failure.
    if (s < 1) return call.fail(kApiMissingArgument1);
    if (scalesAboutOrigin()) {
        *out = {FixedDivide(p->v, s), FixedDivide(p->h, s)};
    } else {
        auto unscale = [s](Fixed c) { return fixedAdd(FixedDivide(fixedSub(c, kFixedOne), s), kFixedOne); };
        *out = {unscale(p->v), unscale(p->h)};
    }
    return 0;
}

FixedPoint unscaleFixedPoint(Fixed s, FixedPoint p) {
    FixedPoint out{0, 0};
    // Both pointers are to locals, so only the scale test can fail here.
    if (unscalePointChecked(&p, &out, s) != 0) return {0, 0};
    return out;
}

// Works about the unit point whatever the display toggle says, unlike scaleFixedPoint. A left edge
// of 10 scaled by 2.0 moves to 19.
void scaleRegionAboutUnit(HRGN region, Fixed s) {
    SysRect box;
    GetRgnBox(region, &box);
    auto cut = [](int32_t x) { return static_cast<int16_t>(std::clamp(x, -32768, 32767)); };
    const IntRect oldBox{cut(box.left), cut(box.top), cut(box.right), cut(box.bottom)};
    FixedRect r;
    RectFromIntRect(oldBox, &r);
    auto scale = [s](Fixed c) { return fixedAdd(FixedMultiply(fixedSub(c, kFixedOne), s), kFixedOne); };
    r = {scale(r.top), scale(r.left), scale(r.bottom), scale(r.right)};
    IntRect newBox;
    RectToIntRect(r, &newBox);
    const SysRect to{newBox.left, newBox.top, newBox.right, newBox.bottom};
    RegionMap(region, &box, &to);
}

bool isSpaceCharacter(uint16_t c) { return CharIsClassB(c) || c == 15 || c == 16 || c == 8194; }
