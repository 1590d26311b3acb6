// The geometry of dash-and-stripe records. Records reach this code from files and add-on
// modules, so every count is held to the record's slots and every divisor has a floor;
// sums are taken in 64 bits and stored back saturated.
#include "geometry/dash_stripe_record.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "geometry/arc_pieces.h"
#include "geometry/edge_meeting.h"
#include "geometry/fixed_values.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_builder.h"
#include "toolbox/fixed_math.h"

namespace {
// Floor of dashSegmentLength. Because an element is never shorter than this, the walk in
// dashPolyline always moves forward.
constexpr Fixed kShortestElement = 64;
constexpr Fixed kThinnestWalk = 0x8000;        // dashes are laid as for at least half a point
// Compared with the line width at the scale in mergeShortGaps, so it counts device pixels where
// the scale is pixels per point.
constexpr Fixed kHalvedGapsAbove = 6 * kFixedOne;
constexpr Fixed kDotShare = 4000;              // a dot: a dash of at most 4000/65536 of the width
// In Fixed units: the slack for element sums in isValidDashRecord and for the box distance in
// segmentsMayCross.
constexpr Fixed kSumTolerance = 16;
constexpr int kLongestDashPattern = 11, kMostStoredStripeBands = 42;
constexpr uint8_t kDefaultStyleCopy = 2;       // originMark of a copy of a built-in default style
// The least divisor a width, a scale or a repeat length is given.
constexpr Fixed kSmallestDivisor = 64;
// Snapping: a relative pattern at no width is measured as at 1/8 pt, else at least 0x281.
constexpr Fixed kSnapNoWidth = 0x2000, kSnapThinnest = 0x281;

// A zero or negative divisor also becomes 64 units, so the quotient keeps the sign of the
// dividend.
Fixed floored(Fixed v) { return std::max(v, kSmallestDivisor); }
// The shift rounds toward minus infinity. Callers that want the nearest whole number add 0x8000
// first: 2.5 becomes 3.0 and gives 3, 2.4 becomes 2.9 and gives 2.
Fixed intPart(int64_t v) { return static_cast<Fixed>(saturateToFixed(v) >> 16); }
Fixed wholeToFixed(int64_t n) { return saturateToFixed(n * kFixedOne); }

// Sums the elements from index from up to, but not including, to. A negative from starts at 0 and
// an empty range gives 0; to is not checked here, so callers pass a count already held to the
// slots.
int64_t elementSum(const DashStripeRecord& r, int from, int to) {
    int64_t sum = 0;
    for (int i = std::max(from, 0); i < to; ++i) sum += r.elements[i];
    return sum;
}

Fixed widthForScaling(const DashStripeRecord& r, Fixed width) {
    return r.originMark == kDefaultStyleCopy && width < kFixedOne ? kFixedOne : width;
}

// One element is what dashPolyline and the fitting read as solid. The old values stay in the
// slots, since elementCount alone decides what is used.
void makeSolid(DashStripeRecord* r) {
    r->elementCount = 1;
    r->patternLength = kFixedOne;
}

// Closes the hole left by count elements at index at. With n 5, at 1 and count 2, slots 3 and 4
// move to 1 and 2. The caller lowers elementCount itself.
void removeElements(DashStripeRecord* r, int at, int count, int n) {
    for (int j = at; j + count < n; ++j) r->elements[j] = r->elements[j + count];
}

// a + (b - a) * num / den for one coordinate, in 64 bits.
Fixed stepToward(Fixed a, Fixed b, Fixed num, Fixed den) {
    // The difference of two Fixed values can need 33 bits; multiplied by a 31-bit num it still
    // fits in 64.
    const int64_t delta = static_cast<int64_t>(b) - a;
    return saturateToFixed(a + (den ? delta * num / den : 0));
}
}  // namespace

int dashElementsUsed(const DashStripeRecord& r) { return std::clamp<int>(r.elementCount, 0, kDashElementsMaximum); }

Fixed dashSegmentLength(const DashStripeRecord& r, int16_t index, Fixed width) {
    // A record with no elements still reads slot 0.
    const int n = std::max(dashElementsUsed(r), 1);
    if (index < 0 || index >= n) index = 0;
    Fixed length = r.elements[index];
    // An element of 0.5 at width 2.0 with a repeat of 3.0 line widths is 3.0 points long.
    if (r.relative) length = FixedMultiply(FixedMultiply(length, widthForScaling(r, width)), r.patternLength);
    return std::max(length, kShortestElement);
}

// Each round of the walk either reaches the next anchor or ends the current element, whichever
// comes first. On a straight line of 10 points, elements 3 and 1 cut at 3, 4, 7 and 8. The caller
// owns the shape returned.
ShapeHandle dashPolyline(ShapeHandle path, const DashStripeRecord* r, Fixed width, bool splitEveryElement) {
    if (!path || !*path || !r) return nullptr;
    const int count = dashElementsUsed(*r);
    if (count <= 1 || r->patternLength <= 0) {
        ShapeHandle copy = path;
        duplicateShapeInPlace(&copy);
        return copy;
    }
    // The anchors of the first contour, copied so that building never reads a moved block.
    std::vector<FixedPoint> points;
    if (const ShapeContour* c = shapeContour(path, 0)) {
        const FixedPoint* p = contourPoints(c);
        const int n = contourPointCount(c);
        if (isBezierContour(c)) {
            // A Bezier contour stores triples with the anchor in the middle, so the anchors are at
            // 1, 4, 7 and so on.
            for (int i = 1; i < n; i += 3) points.push_back(p[i]);
        } else {
            points.assign(p, p + n);
        }
    }
    const int32_t n = static_cast<int32_t>(points.size());
    ShapeBuilder b{};
    if (!newShapeBuilder(&b, 20, n)) return nullptr;
    // Failures are gathered in one flag, so that the shape is disposed of in a single place after
    // the loop.
    bool failed = beginBuiltContour(&b, n) != noErr;
    width = std::max(width, kThinnestWalk);
    int16_t e = 0;
    bool on = true;
    // At the top of each round walked is less than segment, so remaining is above zero.
    Fixed walked = 0;
    Fixed segment = dashSegmentLength(*r, 0, width);
    auto emit = [&](FixedPoint p) {
        if (!failed && appendBuiltPoints(&b, &p, 1) != noErr) failed = true;
    };
    if (n > 0) emit(points[0]);
    FixedPoint current = n > 0 ? points[0] : FixedPoint{};
    for (int32_t i = 1; i < n && !failed;) {
        const FixedPoint p = points[i];
        const Fixed d = pointDistance(current.v, current.h, p.v, p.h);
        const Fixed remaining = segment - walked;
        bool split = false;
        if (d < remaining) {
            current = p;
            walked += d;
            // Anchors passed inside a gap are dropped unless gaps are wanted as pieces of their
            // own.
            if (on || splitEveryElement) emit(p);
            ++i;
        } else if (d == remaining) {
            // The element ends exactly on the anchor, so both advance; otherwise the next round
            // would start with a step of zero length.
            current = p;
            split = true;
            ++i;
        } else {
            // The cut falls before the anchor, so i stays and the next round measures from the cut
            // point to the same anchor. Here d is greater than remaining, hence never zero.
            current = {stepToward(current.v, p.v, remaining, d), stepToward(current.h, p.h, remaining, d)};
            split = true;
        }
        if (!split) continue;
        // The cut point ends the contour being built and, where a new one begins, is also its
        // first point, so neighbouring pieces meet exactly.
        emit(current);
        if (on || splitEveryElement) {
            if (!failed && beginBuiltContour(&b, 2) != noErr) failed = true;
            emit(current);
        }
        // The wrap sets on rather than toggling it, so even slots stay dashes when the count is
        // odd: with three elements the last dash is followed directly by the first.
        if (++e >= count) {
            e = 0;
            on = true;
        } else {
            on = !on;
        }
        segment = dashSegmentLength(*r, e, width);
        walked = 0;
    }
    if (failed) {
        HandleDispose(b.shape);
        return nullptr;
    }
    HandleUnlock(b.shape);
    invalidateShapeBounds(b.shape, -1);
    return b.shape;
}

// Relative elements are fractions of the repeat, so changing patternLength alone stretches them.
// Otherwise each element takes its share: 3 and 1 in a repeat of 4, lengthened by 2 at scale 1.0,
// become 4.5 and 1.5 in a repeat of 6.
void stretchDashPattern(DashStripeRecord* r, Fixed extra, Fixed width, Fixed scale) {
    if (r->relative) {
        r->patternLength = fixedAdd(r->patternLength, FixedDivide(extra, floored(width)));
        return;
    }
    const Fixed q = FixedDivide(extra, floored(scale));
    if (r->patternLength > 0) {
        const int n = dashElementsUsed(*r);
        for (int i = 0; i < n; ++i)
            r->elements[i] = fixedAdd(r->elements[i], FixedMultiply(q, FixedDivide(r->elements[i], r->patternLength)));
    }
    // Updated after the loop, which divides by the old length.
    r->patternLength = fixedAdd(r->patternLength, q);
}

void fitDashPattern(DashStripeRecord* r, Fixed length, Fixed width, int16_t s, int16_t mode, int32_t* outCount,
                    Fixed scale) {
    const int count = dashElementsUsed(*r);
    if (count <= 1 || r->kind == kStripe) return;
    width = widthForScaling(*r, width);
    // The length of one repeat at this width, in the same unit as length.
    const Fixed repeat = r->relative ? FixedMultiply(r->patternLength, width) : r->patternLength;
    if (repeat <= 0) {
        // A pattern that does not advance is drawn solid.
        makeSolid(r);
        return;
    }
    int64_t laid = 0;
    if (mode == 0) {
        // The nearest whole number of repeats: a length of 10 with a repeat of 4 gives 3, and each
        // repeat is then shortened by 2/3. A length under half a repeat gives 0 and a solid line.
        const int64_t n = intPart(static_cast<int64_t>(FixedDivide(length, repeat)) + 0x8000);
        if (n == 0) {
            makeSolid(r);
            return;
        }
        stretchDashPattern(r, saturateToFixed((static_cast<int64_t>(length) - n * repeat) / n), width, scale);
        laid = count * n;
    } else if (mode == 1 || mode == 2 || mode == 4) {
        int64_t tailSum = 0;
        if (s > 0) {
            tailSum = elementSum(*r, s, count);
            laid = std::max(count - s, 0);
        } else {
            laid = mode == 1 ? 1 : 0;
        }
        // forLength is what the tail takes from the path; forUnits is how much of a repeat it
        // counts for when the stretch is shared out.
        int64_t forLength = tailSum, forUnits = tailSum;
        if (mode == 1) forLength = forUnits = tailSum + r->elements[0];
        if (mode == 2) forLength = tailSum + r->elements[0] / 2;
        Fixed tail = 0, units = 0;
        // Relative elements already are fractions of a repeat, so their sum serves as units
        // directly; lengths must first be divided by the repeat.
        if (r->relative) {
            units = saturateToFixed(forUnits);
            tail = FixedMultiply(FixedMultiply(saturateToFixed(forLength), width), r->patternLength);
        } else {
            tail = saturateToFixed(forLength);
            units = FixedDivide(saturateToFixed(forUnits), repeat);
        }
        if (mode == 1 && r->capStyle != kCapButt) {
            tail = fixedAdd(tail, width / 2);
            units = fixedAdd(units, FixedDivide(width / 2, r->relative ? floored(r->patternLength) : repeat));
        }
        // What the tail leaves for whole repeats; it can be negative on a short path.
        const int64_t rest = static_cast<int64_t>(length) - tail;
        if (rest > 0) {
            const int64_t n = intPart(static_cast<int64_t>(FixedDivide(saturateToFixed(rest), repeat)) + 0x8000);
            // The error is spread over the repeats and the tail together, as the tail stretches
            // too. Mode 4 with elements 3 and 1, s 1 and length 22: the tail is 1, the rest 21, n
            // is 5, and the error of 1 over 5.25 repeats makes each about 4.19; 5.25 of those fill
            // 22.
            const Fixed spread = saturateToFixed(n * kFixedOne + units);
            if (spread > 0) stretchDashPattern(r, FixedDivide(saturateToFixed(rest - n * repeat), spread), width, scale);
            laid += count * n;
        } else if (units > 0) {
            // No room for a repeat: the tail alone shrinks until it fits the length.
            stretchDashPattern(r, FixedDivide(saturateToFixed(rest), units), width, scale);
        }
    } else {
        // Mode 3 and unlisted modes leave the record alone.
        return;
    }
    // The early returns above do not write outCount, so it then keeps the value the caller gave
    // it.
    if (outCount) *outCount = static_cast<int32_t>(std::min<int64_t>(laid, INT32_MAX));
}

void mergeShortGaps(DashStripeRecord* r, Fixed width, Fixed scale) {
    if (r->kind != kDashPattern || r->capStyle == kCapButt) return;
    scale = floored(scale);
    const Fixed atScale = FixedMultiply(width, scale);
    const Fixed t = std::max(atScale, kFixedOne);
    const Fixed u = r->relative ? FixedMultiply(r->patternLength, t) : FixedDivide(t, scale);
    const Fixed threshold = r->capStyle != kCapSquare && atScale > kHalvedGapsAbove ? u / 2 : u;
    int n = dashElementsUsed(*r);
    // Gaps are in the odd slots. After a merge i stays, because the next gap has moved into slot
    // i.
    for (int i = 1; i < n;) {
        if (dashSegmentLength(*r, static_cast<int16_t>(i), u) >= threshold) {
            i += 2;
            continue;
        }
        // The dash takes in the gap and the dash behind it, so the sum of the elements is kept: 4,
        // 1, 4, 3 with only the 1 too short becomes 9, 3.
        r->elements[i - 1] = fixedAdd(r->elements[i - 1], r->elements[i]);
        if (i < n - 1) {
            r->elements[i - 1] = fixedAdd(r->elements[i - 1], r->elements[i + 1]);
            removeElements(r, i, 2, n);
            n -= 2;
        } else {
            // The last gap has no dash after it in the record, so it joins the dash before it
            // alone.
            n -= 1;
        }
        r->elementCount = static_cast<int16_t>(n);
    }
    r->elementCount = static_cast<int16_t>(n);
}

void quantiseDashPattern(DashStripeRecord* r, Fixed width, Fixed scale) {
    if (r->stretchToCorners == 1) return;
    const Fixed t = FixedMultiply(width, scale);
    const bool fractions = r->relative || r->kind == kStripe;
    // The device pixels available: in one repeat for a dash pattern, across the line for a stripe.
    int64_t h = 0;
    if (r->kind == kDashPattern) {
        const Fixed x = fractions ? (t <= 0 ? kSnapNoWidth : std::max(t, kSnapThinnest)) : scale;
        h = intPart(FixedMultiply(r->patternLength, x));
    } else {
        h = intPart(t);
    }
    // A single pixel cannot show both a dash and a gap.
    if (h <= 1) r->elementCount = 1;
    mergeShortGaps(r, width, scale);
    int c = dashElementsUsed(*r);
    r->elementCount = static_cast<int16_t>(c);
    // Past this point h is at least 2, because a smaller h has set the count to 1. The divisions
    // by h below rely on it.
    if (c <= 1) return;
    const Fixed whole = fractions ? kFixedOne : Fixed{r->patternLength};  // by value: a packed field
    // More elements than pixels: an even number is taken from the middle, starting at an odd slot,
    // so dashes and gaps still alternate. With 7 elements and 4 pixels, g is 4 and l is 1, which
    // leaves slots 0, 5 and 6.
    if (c > h) {
        int g = static_cast<int>(c - h);
        g += g & 1;
        int l = (c - g) / 2;
        l += !(l & 1);
        g = std::min(g, c - l);
        removeElements(r, l, g, c);
        c -= g;
        r->elementCount = static_cast<int16_t>(c);
        const int64_t sum = elementSum(*r, 0, c);
        if (sum <= 0) {
            makeSolid(r);
            return;
        }
        // The elements left are scaled up to fill the whole repeat again.
        const Fixed factor = FixedDivide(whole, saturateToFixed(sum));
        for (int i = 0; i < c; ++i) r->elements[i] = FixedMultiply(r->elements[i], factor);
        if (c <= 1) return;
    }
    // One device pixel of the repeat.
    const Fixed m = std::max<Fixed>(static_cast<Fixed>(whole / h), 1);
    for (int i = 0; i < c; ++i) {
        const Fixed v = r->elements[i];
        // An element under one pixel is raised to one, the others are cut to whole pixels. With h
        // 10, the fractions 0.37 and 0.63 become 0.3 and 0.6.
        if (v < m) {
            r->elements[i] = m;
        } else if (fractions) {
            const int64_t units = intPart(static_cast<int64_t>(v) * h);
            r->elements[i] = FixedDivide(wholeToFixed(units), wholeToFixed(h));
        } else {
            r->elements[i] = FixedMultiply(wholeToFixed(v / m), m);
        }
    }
    int64_t sum = elementSum(*r, 0, c);
    // The pixels still missing from the repeat, or in excess when negative. In the example above
    // 0.1 is missing, so d is 1 and the gap grows to 0.7.
    int64_t d = 0;
    if (fractions) {
        d = ((kFixedOne - sum) * h + 0x8000) >> 16;
    } else {
        d = intPart(static_cast<int64_t>(FixedDivide(saturateToFixed(r->patternLength - sum), m)) + 0x8000);
        r->patternLength = saturateToFixed(sum + d * m);
    }
    d = std::min<int64_t>(d, c);
    if (d < 0) {
        // Raising small elements has used too many pixels. The gaps give one each first, then all
        // elements in rounds, until a round finds none above one pixel; no element reaches zero.
        int64_t left = -d;
        for (int i = 1; i < c && left > 0; i += 2) {
            if (r->elements[i] > m) {
                r->elements[i] -= m;
                --left;
            }
        }
        for (bool any = true; left > 0 && any;) {
            any = false;
            for (int i = 0; i < c && left > 0; ++i) {
                if (r->elements[i] > m) {
                    r->elements[i] -= m;
                    --left;
                    any = true;
                }
            }
        }
    } else {
        // Missing pixels go to the gaps in turn, starting again at slot 1, which exists because c
        // is at least 2.
        for (int64_t k = 0, i = 1; k < d; ++k) {
            r->elements[i] = fixedAdd(r->elements[i], m);
            i += 2;
            if (i >= c) i = 1;
        }
    }
    if (fractions) {
        // The last gap takes what is left, so that the fractions add up to exactly 1.0.
        const int last = std::max(c % 2 == 0 ? c - 1 : c - 2, 0);
        r->elements[last] = saturateToFixed(r->elements[last] + (kFixedOne - elementSum(*r, 0, c)));
    }
}

bool isDotPattern(const DashStripeRecord* r, Fixed width) {
    if (!r) return false;
    if (!((r->kind == kDashPattern && r->capStyle == kCapRound) || r->capStyle == kCapRoundShortened)) return false;
    // At width 12 a dash of up to about 0.73 counts as a dot.
    const Fixed limit = FixedMultiply(width, kDotShare);
    const int n = dashElementsUsed(*r);
    // Only the even slots, the dashes, are tested.
    for (int i = 0; i < n; i += 2)
        if (r->elements[i] > limit) return false;
    return true;
}

bool isValidDashRecord(const DashStripeRecord* r) {
    if (!r) return false;
    const int16_t count = r->elementCount;
    // Tests the stored count itself, not the held one, and does so before elementSum reads that
    // many slots.
    if (count < 0 || count > kDashElementsMaximum) return false;
    if (r->kind == kDashPattern && count > kLongestDashPattern) return false;
    if (r->kind == kStripe && count > kMostStoredStripeBands) return false;
    if (count == 0) return true;
    const int64_t sum = elementSum(*r, 0, count);
    if (r->relative || r->kind == kStripe) return std::llabs(sum - kFixedOne) <= kSumTolerance;
    const int64_t off = std::llabs(sum - r->patternLength);
    // The second limit grows with the length: both are 16 units at 1.0, while a repeat of 100
    // points may be off by 1600.
    return off <= kSumTolerance || off <= FixedMultiply(r->patternLength, kSumTolerance);
}

bool segmentsMayCross(const CombineEdgeRecord& a, const CombineEdgeRecord& b) {
    // Widened so that adding the tolerance to a coordinate near the Fixed limits cannot overflow.
    const int64_t aMinX = a.minX, aMinY = a.minY, aMaxX = a.maxX, aMaxY = a.maxY;
    const int64_t bMinX = b.minX, bMinY = b.minY, bMaxX = b.maxX, bMaxY = b.maxY;
    if (aMinX > bMaxX + kSumTolerance || aMaxX + kSumTolerance < bMinX || aMinY > bMaxY + kSumTolerance ||
        aMaxY + kSumTolerance < bMinY)
        return false;
    // The flag overrides the test for a shared end, but not the test for distant boxes above.
    if ((a.flags & kCombineEdgeAlwaysCross) || (b.flags & kCombineEdgeAlwaysCross)) return true;
    const int32_t a0 = a.firstEnd, a1 = a.secondEnd, b0 = b.firstEnd, b1 = b.secondEnd;
    if (a0 != b0 && a0 != b1 && a1 != b0 && a1 != b1) return true;
    // The shared test takes top, left, bottom, right, so y comes before x.
    const int32_t boxA[4] = {a.minY, a.minX, a.maxY, a.maxX}, boxB[4] = {b.minY, b.minX, b.maxY, b.maxX};
    return sharedEndBoxesMayCross(boxA, boxB);
}
