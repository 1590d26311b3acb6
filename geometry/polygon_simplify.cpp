// Simplification of traced polygon shapes.
#include "geometry/polygon_simplify.h"

#include <algorithm>
#include <cstring>

#include "geometry/curve_flattening.h"
#include "geometry/fixed_values.h"
#include "geometry/format_rules.h"
#include "geometry/planar_measures.h"
#include "geometry/shape_boolean.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_builder.h"
#include "geometry/shape_normalise.h"
#include "toolbox/fixed_math.h"

namespace {

// Reduces polygon contours to fewer points within a tolerance. simplifyShape picks one of two
// methods by format level: one-sided recursive subdivision, or band fitting that is united with
// the input afterwards. Both copy the points into vectors, edit those, write them to a scratch
// shape and normalise it, so the caller's shape changes only at the end. The edits read the last
// point of a contour as the one that closes it. smoothTracedShape puts the normalising and
// flattening around this that curved or self-crossing input needs first.
constexpr int16_t kBandedLevel = 11;  // documents below it simplify by band fitting
constexpr int32_t kWindingDropping = 1;
constexpr int32_t kEvenOdd = 2;

using Contours = std::vector<std::vector<FixedPoint>>;

// Only the points are copied, not curve data, so curved shapes must be flattened beforehand. The
// vectors stay valid while the shape they came from is cleared and rewritten.
Contours contoursOf(ShapeHandle s) {
    Contours out;
    for (int c = 0; c < shapeContourCount(s); ++c) {
        const ShapeContour* contour = shapeContour(s, c);
        out.emplace_back(contourPoints(contour), contourPoints(contour) + contourPointCount(contour));
    }
    return out;
}

// Rewrites s with the given polygon contours, keeping its header flags' storage bit.
void writeContours(ShapeHandle s, const Contours& contours) {
    // Read before the clearing, because the flags are assigned as a whole below and this is the
    // one old bit that survives.
    const uint16_t closed = shapeHeader(s)->flags & kShapeStoredClosed;
    clearShape(s);
    for (const std::vector<FixedPoint>& c : contours) {
        const int32_t n = static_cast<int32_t>(c.size());
        addShapeContour(s, c.data(), n, n, 0, 0);
    }
    shapeHeader(s)->flags = static_cast<uint16_t>(kBuildingShapeFlags | closed);
    invalidateShapeBounds(s, -1);
}

// True when either extent is below the tolerance: at tolerance 1.0 a contour 10 wide and 0.5 high
// is too thin. The differences are taken in 64 bits since two Fixed extremes can lie further apart
// than a Fixed holds. A contour without points gives a negative extent and counts as thin.
bool tooThin(const std::vector<FixedPoint>& c, Fixed tolerance) {
    Fixed top = kFixedMax, left = kFixedMax, bottom = kFixedMin, right = kFixedMin;
    for (FixedPoint p : c) {
        top = std::min(top, p.v);
        left = std::min(left, p.h);
        bottom = std::max(bottom, p.v);
        right = std::max(right, p.h);
    }
    return int64_t{bottom} - top < tolerance || int64_t{right} - left < tolerance;
}

int16_t vertexTotal(ShapeHandle s) {
    int32_t total = 0;
    for (int c = 0; c < shapeContourCount(s); ++c) total += contourVertexCount(shapeContour(s, c));
    return static_cast<int16_t>(std::min<int32_t>(total, INT16_MAX));
}

// The cross product of (e - b) and (p - b): positive on the inner side, to the right of
// b -> e as seen on the page.
int64_t crossAt(FixedPoint b, FixedPoint e, FixedPoint p) { return exactCross(pointSub(e, b), pointSub(p, b)); }

// The unit normal pointing to the inner side of d.
FixedPoint innerNormal(FixedPoint d) {
    const Fixed len = fixedHypot(d.h, d.v);
    // Coinciding points have no direction; the zero normal makes movedBy leave its point where it
    // is.
    if (len == 0) return {0, 0};
    return {FixedDivide(d.h, len), FixedDivide(fixedNeg(d.v), len)};
}
FixedPoint movedBy(FixedPoint p, FixedPoint n, Fixed k) {
    return {fixedAdd(p.v, FixedMultiply(n.v, k)), fixedAdd(p.h, FixedMultiply(n.h, k))};
}

// Normalising works through ref and may put another handle there. That one is released here, while
// copy stays with the caller. On an error s keeps its old data.
void normaliseInto(ShapeHandle copy, ShapeHandle s, int32_t mode) {
    ShapeHandle ref = copy;
    if (normaliseShape(NormaliseRequest{&ref, mode, 0, 1}) == noErr && ref) copyShapeData(ref, s);
    if (ref != copy) disposeHandleRef(&ref);
}

// The band fitting of one contour (more than five points), in place from point 0.
std::vector<FixedPoint> fitBands(const std::vector<FixedPoint>& p, Fixed tol) {
    const int32_t end = static_cast<int32_t>(p.size()) - 1;
    std::vector<FixedPoint> out{p[0]};
    int32_t cur = 0;
    while (cur < end - 1) {
        const FixedPoint b = out.back();
        int32_t s = -1;
        // Distances are measured from the last output point, which may be a moved point and not
        // p[cur].
        for (int32_t i = cur + 1; i < end; ++i) {
            if (pointDistance(p[i].v, p[i].h, b.v, b.h) >= tol) {
                s = i;
                break;
            }
        }
        // Every point left is within the tolerance of b, so the one lying furthest round to one
        // side, by the sign of the cross product, stands for those before it.
        if (s < 0) {
            int32_t x = cur + 1;
            for (int32_t q = cur + 2; q < end; ++q) {
                if (exactCross(pointSub(p[q], b), pointSub(p[x], b)) > 0) x = q;
            }
            out.push_back(p[x]);
            cur = x;
            continue;
        }
        const FixedPoint d = pointSub(p[s], b);
        const FixedPoint n = innerNormal(d);
        const Fixed len = fixedHypot(d.h, d.v);
        Fixed umax = 0, umin = 0;
        for (int32_t t = cur + 1; t <= s; ++t) {
            // Cross product over base length is the signed distance from the line b to p[s]: a
            // cross of 2 over a length of 4 gives 0.5. Both extremes start at 0, so the line
            // itself counts in the spread.
            const Fixed u = len ? saturateToFixed(WideDivide(crossAt(b, p[s], p[t]), len)) : 0;
            umax = std::max(umax, u);
            umin = std::min(umin, u);
        }
        // The points passed over need a band at least as wide as the tolerance, so p[s] is taken
        // unmoved. With umax 0.75, umin -0.5 and tolerance 1 the spread is 1.25.
        if (int64_t{umax} - umin >= tol) {
            out.push_back(p[s]);
            cur = s;
            continue;
        }
        FixedPoint e = movedBy(p[s], n, umin);  // moved inward by |umin|
        FixedPoint f = tol > umax ? movedBy(p[s], n, fixedNeg(fixedSub(tol, umax))) : e;
        int32_t z = s;
        // The directions from b to e and to f bound a wedge that each further point can narrow.
        // The scan ends when a point no longer fits; f is then the output point, and z the last
        // input point that set it.
        for (int32_t r = cur + 1; r <= end; ++r) {
            FixedPoint g = p[r];
            if (p[r] != b) g = movedBy(p[r], innerNormal(pointSub(p[r], b)), fixedNeg(tol));
            if (exactCross(pointSub(g, b), pointSub(e, b)) < 0 || exactCross(pointSub(p[r], b), pointSub(f, b)) > 0) break;
            if (exactCross(pointSub(g, b), pointSub(f, b)) < 0) {
                f = g;
                z = r;
            }
            if (exactCross(pointSub(p[r], b), pointSub(e, b)) > 0) e = p[r];
        }
        out.push_back(f);
        if (z <= cur) z = cur + 1;  // always move on
        cur = z;
    }
    // The loop can stop short of the closing point, so the contour is closed here.
    if (out.back() != p[0]) out.push_back(p[0]);
    return out;
}

}  // namespace

// Cuts the run at its furthest point, recurses into the later part and loops on the earlier one.
// Doing the later part first matters: erasing there does not shift the indices from first to
// split.
void simplifyRun(std::vector<FixedPoint>& p, Fixed tol, int32_t first, int32_t last) {
    while (last - first > 1) {
        const FixedPoint d = pointSub(p[last], p[first]);
        int64_t cmax = 0, cmin = 0;
        int32_t a = first + 1, g = first + 1;
        for (int32_t i = first + 1; i < last; ++i) {
            const int64_t c = exactCross(d, pointSub(p[i], p[first]));
            if (c > cmax) {
                cmax = c;
                a = i;
            }
            if (c < cmin) {
                cmin = c;
                g = i;
            }
        }
        const Fixed len = fixedHypot(d.h, d.v);
        // When both ends coincide there is no chord to measure from. The maximum makes the
        // tolerance test fail for ordinary tolerances, and the run is split at first + 1.
        const Fixed o = len ? saturateToFixed(WideDivide(cmax, len)) : kFixedMax;
        const Fixed u = len ? saturateToFixed(WideDivide(cmin, len)) : 0;
        // cmin is tested besides u because a tiny negative cross product can round to a distance
        // of 0, and a point on that side must block the removal however near it is.
        if (u == 0 && cmin == 0 && o <= tol) {
            p.erase(p.begin() + first + 1, p.begin() + last);
            return;
        }
        const int32_t split = o < fixedAbs(u) ? g : a;
        simplifyRun(p, tol, split, last);
        last = split;
    }
}

int16_t simplifyPolygonShape(ShapeHandle s, Fixed tol) {
    if (!s || !*s) return 0;
    Contours contours = contoursOf(s);
    Contours kept;
    for (std::vector<FixedPoint>& c : contours) {
        const int32_t n = static_cast<int32_t>(c.size());
        // Up to four points, such as a triangle with its closing point, are kept as they are, even
        // when thin.
        if (n > 4) {
            if (tooThin(c, tol)) continue;
            int32_t k = 1;
            Fixed far = 0;
            // Finds the point furthest from the start. The closed run has a zero chord from end to
            // end, so it is cut here into two runs with usable chords. If no q exceeds 0, k stays
            // 1.
            for (int32_t i = 1; i <= n - 2; ++i) {
                const int64_t dv = int64_t{c[i].v} - c[0].v, dh = int64_t{c[i].h} - c[0].h;
                const Fixed q = WideToFixed(static_cast<int64_t>((static_cast<__int128>(dv) * dv + static_cast<__int128>(dh) * dh) >> 32));
                if (q > far) {
                    far = q;
                    k = i;
                }
            }
            // The later run goes first so that k is still the right index for the second call.
            simplifyRun(c, tol, k, n - 1);
            simplifyRun(c, tol, 0, k);
        }
        kept.push_back(std::move(c));
    }
    ShapeHandle copy = newEmptyShape();
    if (!copy) return vertexTotal(s);
    // The copy has to hold the data of s first, since writeContours takes the stored-closed bit
    // from the header it finds there.
    copyShapeData(s, copy);
    writeContours(copy, kept);
    normaliseInto(copy, s, kWindingDropping);
    disposeHandleRef(&copy);
    return vertexTotal(s);
}

// Looks at four points at a time: a vertical step between two runs going the same way
// horizontally. One corner of the step is dropped if it is near enough to the line joining its
// neighbours. A unit step has its corner about 0.707 from that line, so tolerance 1 drops it and
// 0.5 keeps it.
void removeStairSteps(ShapeHandle s, Fixed tol) {
    if (!s || !*s) return;
    Contours contours = contoursOf(s);
    for (std::vector<FixedPoint>& p : contours) {
        const int32_t n = static_cast<int32_t>(p.size());
        if (n < 4) continue;
        std::vector<FixedPoint> out{p[0]};
        int32_t c = 1;
        while (c < n - 2) {
            const bool vertical = p[c].h == p[c + 1].h;
            const int64_t before = int64_t{p[c].h} - p[c - 1].h, after = int64_t{p[c + 2].h} - p[c + 1].h;
            const int64_t stepV = int64_t{p[c + 1].v} - p[c].v, inV = int64_t{p[c].v} - p[c - 1].v;
            const bool sameWay = (before > 0 && after > 0) || (before < 0 && after < 0);
            const bool stepSameAsIn = (stepV < 0 && inV < 0) || (stepV > 0 && inV > 0);
            if (!vertical || !sameWay || stepV == 0 || (inV != 0 && !stepSameAsIn)) {
                out.push_back(p[c]);
                ++c;
                continue;
            }
            const bool up = stepV < 0, growing = before > 0;
            // On a contour running clockwise on the page the corner tested is the hollow one, so
            // dropping it adds area and never removes any.
            if (up == growing) {
                // The corner at c may go.
                if (pointLineDistance(p[c - 1].v, p[c - 1].h, p[c + 1].v, p[c + 1].h, p[c].v, p[c].h) <= tol) {
                    out.push_back(p[c + 1]);
                } else {
                    out.insert(out.end(), {p[c], p[c + 1]});
                }
            } else if (pointLineDistance(p[c].v, p[c].h, p[c + 2].v, p[c + 2].h, p[c + 1].v, p[c + 1].h) <= tol) {
                out.push_back(p[c]);
            } else {
                out.insert(out.end(), {p[c], p[c + 1]});
            }
            // Both ends of the step are dealt with, whichever was kept. The next test reads the
            // input points again, not the output.
            c += 2;
        }
        for (; c < n; ++c) out.push_back(p[c]);
        p.swap(out);
    }
    writeContours(s, contours);
}

int16_t simplifyPolygonShapeBanded(ShapeHandle s, Fixed tol) {
    if (!s || !*s) return 0;
    ShapeHandle copy = newEmptyShape();
    if (!copy) return 0;
    copyShapeData(s, copy);
    // The size of the tolerance counts here, whatever its sign, but band fitting below runs for
    // positive values only.
    if (tol != 0) removeStairSteps(copy, fixedAbs(tol));
    Contours contours = contoursOf(copy);
    Contours kept;
    int32_t total = 0;
    for (std::vector<FixedPoint>& c : contours) {
        if (tooThin(c, tol)) continue;
        if (c.size() > 5 && tol > 0) c = fitBands(c, tol);
        // Counts the points of the fitted contours, closing points included, before normalising
        // and the union change them.
        total += static_cast<int32_t>(c.size());
        kept.push_back(std::move(c));
    }
    writeContours(copy, kept);
    ShapeHandle ref = copy;
    // The union with the input makes the result cover all of s even where the fitted outline would
    // cut into it.
    if (normaliseShape(NormaliseRequest{&ref, kWindingDropping, 0, 1}) == noErr && ref) unionShapes(ref, s, s);
    if (ref != copy) disposeHandleRef(&ref);
    disposeHandleRef(&copy);
    return static_cast<int16_t>(std::min<int32_t>(total, INT16_MAX));
}

int16_t simplifyShape(ShapeHandle s, Fixed tol) {
    return geometryFormatLevel() < kBandedLevel ? simplifyPolygonShapeBanded(s, tol) : simplifyPolygonShape(s, tol);
}

void smoothTracedShape(ShapeHandle* ref, Fixed tol) {
    if (!ref || !*ref) return;
    if (normaliseShape(NormaliseRequest{ref, kEvenOdd, 0, 1}) != noErr || !*ref) return;
    removeRedundantPoints(*ref);
    // The simplifiers see bare points, so curves must become line segments before them. Flattening
    // can disturb the contours, hence the second normalising.
    flattenShape(*ref, kFixedOne);
    if (normaliseShape(NormaliseRequest{ref, kEvenOdd, 0, 1}) != noErr || !*ref) return;
    simplifyShape(*ref, tol);
    removeRedundantPoints(*ref);
    normaliseShape(NormaliseRequest{ref, kEvenOdd, 0, 1});
}
