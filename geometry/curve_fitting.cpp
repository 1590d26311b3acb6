// Least-squares fitting of cubic segments to point lists.
#include "geometry/curve_fitting.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "geometry/fixed_values.h"
#include "geometry/geometry_context.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_builder.h"
#include "toolbox/fixed_math.h"

namespace {

constexpr double kDeterminantLow = -1e-12, kDeterminantHigh = 1e-12;  // a determinant in the band counts as 1
constexpr double kCornerCosine = 0.5;       // turns sharper than 60 degrees are corner candidates
constexpr double kSharpestStart = 2.0;      // above every cosine
constexpr double kErrorDivisor = 2.0;       // max + min / 2 is never below the true distance
constexpr int kNewtonRounds = 4;
// In 16.16 fixed point this is 160/65536, about 0.0024 of a unit; shorter handles are treated as
// having no direction.
constexpr Fixed kShortestHandle = 160;
constexpr Fixed kStraightCosine = 0xF08F;   // the cosine of 20 degrees
constexpr OSErr kCancelled = -27;
constexpr uint32_t kProgressMask = 0xF, kProgressSlot = 0xA;

FitPoint operator-(FitPoint a, FitPoint b) { return {a.x - b.x, a.y - b.y}; }
FitPoint operator+(FitPoint a, FitPoint b) { return {a.x + b.x, a.y + b.y}; }
FitPoint operator*(FitPoint a, double k) { return {a.x * k, a.y * k}; }
double dot(FitPoint a, FitPoint b) { return a.x * b.x + a.y * b.y; }
double length(FitPoint a) { return std::hypot(a.x, a.y); }
// A zero vector comes back unchanged instead of dividing by zero, so {0, 0} travels through the
// fit as "no direction".
FitPoint unit(FitPoint a) {
    const double l = length(a);
    return l > 0 ? a * (1 / l) : a;
}
FitPoint scaledTo(FitPoint a, double l) { return unit(a) * l; }

FitPoint bezierAt(const BezierFit& v, double t) {
    const double u = 1 - t;
    return v.v0 * (u * u * u) + v.v1 * (3 * u * u * t) + v.v2 * (3 * u * t * t) + v.v3 * (t * t * t);
}
FitPoint firstDerivative(const BezierFit& v, double t) {
    const double u = 1 - t;
    return (v.v1 - v.v0) * (3 * u * u) + (v.v2 - v.v1) * (6 * u * t) + (v.v3 - v.v2) * (3 * t * t);
}
FitPoint secondDerivative(const BezierFit& v, double t) {
    return (v.v2 - v.v1 * 2 + v.v0) * (6 * (1 - t)) + (v.v3 - v.v2 * 2 + v.v1) * (6 * t);
}

// The progress display at every sixteenth point of long ranges.
OSErr pollProgress(int32_t i, int32_t span) {
    // Indexes 10, 26, 42 and so on reach the display, and ranges spanning ten steps or fewer never
    // do, which keeps short fits cheap.
    if (span <= 10 || (static_cast<uint32_t>(i) & kProgressMask) != kProgressSlot) return 0;
    return geometryContext().progressAndCancel(-1, 0);
}

Fixed toFixed(double v) {
    const double f = v * 65536.0;
    // Both tests are negated so that a NaN, which fails every comparison, ends up at kFixedMin
    // instead of reaching the cast.
    if (!(f > kFixedMin)) return kFixedMin;
    if (!(f < kFixedMax)) return kFixedMax;
    return static_cast<Fixed>(f);  // toward zero
}

}  // namespace

// Unit direction from p[i] forward to the first point at least `tolerance` away, or to the last
// point if none is. Looking past close neighbours keeps jitter in the points from setting the
// direction.
FitPoint startTangent(const FitPoint* p, int32_t n, double tolerance, int32_t i) {
    if (i + 1 >= n) return {0, 0};
    int32_t k = i + 1;
    while (k < n - 1 && length(p[k] - p[i]) < tolerance) ++k;
    return unit(p[k] - p[i]);
}

// Mirror of startTangent: the result points backward from p[i], into the range that ends there,
// which is the sense fitBezierToRange expects for its second tangent.
FitPoint endTangent(const FitPoint* p, double tolerance, int32_t i) {
    if (i <= 0) return {0, 0};
    int32_t k = i - 1;
    while (k > 0 && length(p[k] - p[i]) < tolerance) --k;
    return unit(p[k] - p[i]);
}

// The two differences add up to p[i - 1] - p[i + 1], so the result points back along the contour.
// Both neighbours must exist, and if they coincide the result is {0, 0}.
FitPoint centreTangent(const FitPoint* p, int32_t i) {
    return unit(((p[i - 1] - p[i]) + (p[i] - p[i + 1])) * (1 / kErrorDivisor));
}

// Gives each point its share of the distance travelled along the polyline; `u` is indexed from the
// start of the range, not of the contour. Steps of length 3 and 1 give 0, 0.75, 1.
void chordLengthParameters(double* u, int32_t first, const FitPoint* p, int32_t last) {
    u[0] = 0;
    for (int32_t i = first + 1; i <= last; ++i) u[i - first] = u[i - first - 1] + length(p[i] - p[i - 1]);
    const double total = u[last - first];
    for (int32_t i = first + 1; i < last; ++i) {
        // When all points coincide the inner parameters stay 0.
        if (total > 0) u[i - first] /= total;
    }
    u[last - first] = 1.0;
}

// The end points are fixed and the handles may only slide along t1 and t2, so just two lengths are
// unknown. The loop sums the 2 by 2 normal equations for them, which are then solved by Cramer's
// rule. `u` holds one parameter per point, starting at `first`.
OSErr fitBezierToRange(BezierFit* out, const FitPoint* p, int32_t first, int32_t last, const double* u, FitPoint t1,
                       FitPoint t2) {
    const FitPoint e1 = unit(t1), e2 = unit(t2);
    double c00 = 0, c01 = 0, c11 = 0, x0 = 0, x1 = 0;
    for (int32_t i = 0; i <= last - first; ++i) {
        if (pollProgress(i, last - first) == kCancelled) return kCancelled;
        const double t = u[i], s = 1 - t;
        const double b0 = s * s * s, b1 = 3 * t * s * s, b2 = 3 * t * t * s, b3 = t * t * t;
        const FitPoint a1 = e1 * b1, a2 = e2 * b2;
        c00 += dot(a1, a1);
        c01 += dot(a1, a2);
        c11 += dot(a2, a2);
        // What remains of the point after a curve whose handles both lie on their anchors; the
        // handle lengths have to account for it.
        const FitPoint d = p[first + i] - (p[first] * (b0 + b1) + p[last] * (b2 + b3));
        x0 += dot(a1, d);
        x1 += dot(a2, d);
    }
    double det = c00 * c11 - c01 * c01;
    // One inner point with parallel tangents makes c00 * c11 equal c01 squared, and a zero tangent
    // makes the determinant 0 as well; dividing by 1 keeps the lengths finite.
    if (det > kDeterminantLow && det < kDeterminantHigh) det = 1.0;
    double al = (x0 * c11 - x1 * c01) / det, ar = (c00 * x1 - c01 * x0) / det;
    const double seg = length(p[last] - p[first]);
    // A handle longer than the chord could make the curve loop or overshoot, so the chord is the
    // upper limit.
    al = std::min(al, seg);
    ar = std::min(ar, seg);
    // A negative length would turn a handle against its tangent. One bad length replaces both, so
    // a chord of 9 gives two handles of 3.
    if (al < 0 || ar < 0) al = ar = seg / 3;
    *out = {p[first], p[first] + e1 * al, p[last] + e2 * ar, p[last]};
    return 0;
}

// Compares each inner point with the curve at that point's own parameter, not at the nearest place
// on the curve, so better parameters alone can lower the result. `split` starts at the middle and
// then follows the worst point.
double maxFitError(int32_t first, const BezierFit& v, const FitPoint* p, int32_t last, const double* u,
                   int32_t* split) {
    double worst = 0;
    *split = (first + last) / 2;
    for (int32_t i = first + 1; i < last; ++i) {
        if (pollProgress(i, last - first) == kCancelled) {
            // The return value is a distance and cannot carry an error, so a cancel goes through
            // the cancel word, which callers must test before they use the result.
            geometryContext().setCancelWord(kCancelled);
            return worst;
        }
        const FitPoint d = bezierAt(v, u[i - first]) - p[i];
        const double a = std::fabs(d.x), b = std::fabs(d.y);
        // Equals the larger difference plus half the smaller: 3 and 4 give 5.5 where the true
        // distance is 5.
        const double error = a + b - std::min(a, b) / kErrorDivisor;
        // On equal errors the later point wins.
        if (error >= worst) {
            worst = error;
            *split = i;
        }
    }
    return worst;
}

OSErr appendFitSegment(FitPointList* list, const BezierFit& v) {
    // Only the first segment stores its start anchor; later ones begin on the anchor stored last.
    // Slot 0 plus one segment makes 5 points, plus two makes 8.
    if (list->points.size() == 1) list->points.push_back(v.v0);
    list->points.insert(list->points.end(), {v.v1, v.v2, v.v3});
    return 0;
}

// Needs first < last. Segments are appended from left to right because the first half is finished
// before the second begins. All recursion levels share `u`, and a call overwrites the entries of
// its range, so a caller cannot use its parameters after recursing.
OSErr fitSegmentRange(std::vector<double>& u, const FitPoint* p, FitPointList* list, int32_t first, int32_t last,
                      FitPoint t1, FitPoint t2, double e) {
    // Two neighbouring points leave nothing to fit: the handles get a third of the chord along the
    // tangents, and the recursion ends here.
    if (last == first + 1) {
        const double dist = length(p[last] - p[first]) / 3;
        const BezierFit v{p[first], p[first] + scaledTo(t1, dist), p[last] + scaledTo(t2, dist), p[last]};
        return appendFitSegment(list, v);
    }
    double* params = u.data() + first;
    chordLengthParameters(params, first, p, last);
    BezierFit v;
    if (OSErr err = fitBezierToRange(&v, p, first, last, params, t1, t2)) return err;
    int32_t split = 0;
    double error = maxFitError(first, v, p, last, params, &split);
    // After a cancel the error covers only part of the range and could pass for a good fit, so
    // this test comes before the comparison.
    if (geometryContext().cancelWord() != 0) return geometryContext().cancelWord();
    if (error < e) return appendFitSegment(list, v);
    // Newton rounds run only for an error from e up to below e squared: with e = 4, an error of 10
    // is refined and one of 20 is split at once. For e of 1 or less the range is always split.
    if (e * e > error) {
        for (int round = 0; round < kNewtonRounds; ++round) {
            for (int32_t i = first; i <= last; ++i) {
                if (pollProgress(i, last - first) == kCancelled) return kCancelled;
                double& t = params[i - first];
                const FitPoint q = bezierAt(v, t), q1 = firstDerivative(v, t), q2 = secondDerivative(v, t);
                const FitPoint diff = q - p[i];
                // The nearest curve point has its offset from p[i] at right angles to the tangent,
                // so f is the dot product to bring to zero and df its derivative. At both ends the
                // offset is zero, which keeps those parameters at 0 and 1.
                const double f = dot(diff, q1), df = dot(q1, q1) + dot(diff, q2);
                if (df != 0) t -= f / df;
            }
            if (OSErr err = fitBezierToRange(&v, p, first, last, params, t1, t2)) return err;
            // Also moves `split` to the worst point of the newest curve, so a later split follows
            // the refined fit.
            error = maxFitError(first, v, p, last, params, &split);
            if (geometryContext().cancelWord() != 0) return geometryContext().cancelWord();
            if (error < e) return appendFitSegment(list, v);
        }
    }
    // The split must lie strictly inside: centreTangent reads both neighbours, and each half must
    // be shorter than the whole for the recursion to end.
    if (split <= first) split = first + 1;
    if (split >= last) split = last - 1;
    const FitPoint tc = centreTangent(p, split);
    if (OSErr err = fitSegmentRange(u, p, list, first, split, t1, tc, e)) return err;
    // `tc` points backward, which suits the end of the left half; negated, it starts the right
    // half, so the two handles at the split lie on one line.
    return fitSegmentRange(u, p, list, split, last, tc * -1, t2, e);
}

OSErr findCorners(int32_t n, std::vector<int16_t>* corners, double tolerance, const FitPoint* p) {
    corners->clear();
    if (n <= 2) return 0;
    const double t2 = tolerance * tolerance;
    auto dist2 = [&](int32_t a, int32_t b) { return dot(p[a] - p[b], p[a] - p[b]); };
    int32_t i = 1;
    while (i < n - 1) {
        // j and k become the nearest points before and after i that are at least `tolerance` away.
        // Without one on both sides there is no direction to measure and i is passed over.
        int32_t j = i - 1;
        while (j > 0 && dist2(i, j) < t2) --j;
        if (dist2(i, j) < t2) {
            ++i;
            continue;
        }
        int32_t k = i + 1;
        while (k < n && dist2(i, k) < t2) ++k;
        if (k >= n) {
            ++i;
            continue;
        }
        const FitPoint u1 = unit(p[i] - p[j]), u2 = unit(p[k] - p[i]);
        const double d = dot(u1, u2);
        int32_t corner = -1;
        // An immediate neighbour more than three tolerances away marks a deliberate straight edge.
        // Its end is then a corner at any angle, except where both neighbours are adjacent and the
        // cosine is exactly 1.
        const bool longEdge = (j == i - 1 && length(p[i] - p[j]) > 3 * tolerance) ||
                              (k == i + 1 && length(p[k] - p[i]) > 3 * tolerance);
        if (longEdge) {
            if (!(d == 1.0 && j == i - 1 && k == i + 1)) corner = i;
        } else if (d <= kCornerCosine) {
            // The sign tells which way the whole turn bends; candidates between j and k that bend
            // the other way or not at all are rejected below.
            const double cross0 = u2.y * u1.x - u2.x * u1.y;
            double best = kSharpestStart;
            for (int32_t m = j + 1; m <= k - 1; ++m) {
                // Neighbours sharing a coordinate with m are skipped, so the horizontal and
                // vertical steps of a staircase outline do not pass for right angles.
                int32_t q = m - 1;
                while (q >= j && (p[m].x == p[q].x || p[m].y == p[q].y)) --q;
                int32_t r = m + 1;
                while (r <= k && (p[r].x == p[m].x || p[r].y == p[m].y)) ++r;
                if (q < j || r > k) continue;
                const FitPoint w1 = unit(p[m] - p[q]), w2 = unit(p[r] - p[m]);
                const double crossM = w2.y * w1.x - w2.x * w1.y;
                if (cross0 >= 0 ? crossM <= 0 : crossM >= 0) continue;
                if (dot(w1, w2) < best) {
                    best = dot(w1, w2);
                    corner = m;
                }
            }
            if (corner < 0) corner = i;
        }
        // The search can pick a point before i, even one at or before the last corner, so this
        // test keeps the list strictly ascending.
        if (corner >= 0 && (corners->empty() || corner > corners->back())) {
            corners->push_back(static_cast<int16_t>(std::min<int32_t>(corner, INT16_MAX)));
        }
        // Resuming at k keeps the same bend from being examined again.
        i = corner >= 0 ? k : i + 1;
    }
    return 0;
}

OSErr fitContour(const FitPoint* p, FitPointList* list, int32_t n, double tolerance, int16_t closed) {
    if (n < 2) return 0;
    std::vector<double> u(static_cast<size_t>(n));
    std::vector<int16_t> corners;
    if (OSErr err = findCorners(n, &corners, tolerance, p)) return err;
    // The last point closes the final range; it cannot be in the list yet, since the search stops
    // before it.
    corners.push_back(static_cast<int16_t>(n - 1));
    list->points.assign(1, FitPoint{0, 0});
    int32_t prev = 0;
    OSErr err = 0;
    const int32_t segments = static_cast<int32_t>(corners.size());
    for (int32_t s = 0; s < segments && err == 0; ++s) {
        // A cancel by the user also sets the program's cancel word.
        if (geometryContext().progressAndCancel(-1 - s, segments) == kCancelled) return kCancelled;
        const int32_t c = corners[s];
        if (c == 0 || c <= prev) continue;
        err = fitSegmentRange(u, p, list, prev, c, startTangent(p, n, tolerance, prev), endTangent(p, tolerance, c),
                              tolerance);
        prev = c;
    }
    if (err != 0 || geometryContext().cancelWord() != 0) return err != 0 ? err : geometryContext().cancelWord();
    // Room for the control after the last anchor, which brings the list to three points per
    // anchor.
    list->points.push_back(FitPoint{0, 0});
    std::vector<FitPoint>& pts = list->points;
    const size_t m = pts.size();
    if (m < 4) return 0;
    if (closed) {
        // The last anchor is at m - 2. With m = 9, slot 0 takes the control before the last anchor
        // (6) and slot 8 the control after the first (2), so both ends carry the same handles.
        pts[0] = pts[m - 3];
        pts[m - 1] = pts[2];
    } else {
        // An open contour has no curve beyond its ends, so the outer controls lie on their
        // anchors.
        pts[0] = pts[1];
        pts[m - 1] = pts[m - 2];
    }
    return 0;
}

// Straightens joins that are nearly smooth: both handles are turned onto the line through the two
// controls and keep their lengths, while sharper joins stay as corners.
void smoothFittedHandles(ShapeHandle s) {
    if (!s || !*s) return;
    const bool closed = shapeStoredClosed(s);
    for (int16_t c = 0; c < shapeContourCount(s); ++c) {
        const ShapeContour* contour = shapeContour(s, c);
        if (!isBezierContour(contour)) continue;
        const int n = contourVertexCount(contour);
        for (int16_t k = closed ? 0 : 1; k < n - 1; ++k) {
            const FixedPoint a = shapeVertexPoint(s, c, k);
            FixedPoint cb = shapeVertexControlBefore(s, c, k), ca = shapeVertexControlAfter(s, c, k);
            Fixed d1 = pointDistance(a.v, a.h, cb.v, cb.h), d2 = pointDistance(a.v, a.h, ca.v, ca.h);
            if (d1 < kShortestHandle) {
                setShapeControlBefore(s, c, k, a.v, a.h);
                d1 = 0;
            }
            if (d2 < kShortestHandle) {
                setShapeControlAfter(s, c, k, a.v, a.h);
                d2 = 0;
            }
            if (d1 == 0 || d2 == 0) continue;
            const int64_t dp = exactDot(pointSub(cb, a), pointSub(ca, a));
            const Fixed cosine = FixedDivide(saturateToFixed(WideDivide(dp, d1)), d2);
            // Handles in line have cosine -1. At 170 degrees apart the negated cosine is 0.985 and
            // the join is straightened; at 150 degrees it is 0.866, below the limit, and is left
            // alone.
            if (cosine == -kFixedOne || fixedNeg(cosine) <= kStraightCosine) continue;
            const FixedPoint dir = pointSub(cb, ca);
            const Fixed l = fixedHypot(dir.h, dir.v);
            if (l == 0) continue;
            setShapeControlBefore(s, c, k, fixedAdd(a.v, FixedMulDiv(dir.v, d1, l)), fixedAdd(a.h, FixedMulDiv(dir.h, d1, l)));
            setShapeControlAfter(s, c, k, fixedSub(a.v, FixedMulDiv(dir.v, d2, l)), fixedSub(a.h, FixedMulDiv(dir.h, d2, l)));
        }
    }
}

// The destination is emptied before the source is read, so they must be different shapes. A null
// source gives an empty shape and no error.
OSErr fitCurveToPoints(ShapeHandle source, ShapeHandle destination, Fixed tolerance) {
    if (!destination || !*destination) return paramErr;
    clearShape(destination);
    if (!source || !*source) return 0;
    HandleLockScope lock(source);
    // `contour` and `src` point into the source block, which must not move while memory is
    // allocated in the loop.
    HandleLock(source);
    const double e = static_cast<float>(tolerance / 65536.0);
    OSErr err = 0;
    int appended = 0;
    for (int16_t c = 0; c < shapeContourCount(source) && err == 0; ++c) {
        const ShapeContour* contour = shapeContour(source, c);
        const int n = contourPointCount(contour);
        const bool closed = isContourClosed(contour);
        if (closed && n <= 3) continue;
        std::vector<FitPoint> pts(static_cast<size_t>(n));
        const FixedPoint* src = contourPoints(contour);
        for (int i = 0; i < n; ++i) pts[i] = {src[i].h / 65536.0, src[i].v / 65536.0};
        FitPointList list;
        err = fitContour(pts.data(), &list, n, e, closed);
        // Contours added before a failed or cancelled fit stay in the destination, without the
        // final smoothing.
        if (err != 0) break;
        // The point count is 16 bits wide; at three points per anchor, 10,922 anchors still fit.
        if (list.points.size() > static_cast<size_t>(INT16_MAX)) {
            err = memFullErr;
            break;
        }
        std::vector<FixedPoint> fitted;
        // FixedPoint takes v first, so y and x change places here.
        for (const FitPoint& q : list.points) fitted.push_back({toFixed(q.y), toFixed(q.x)});
        const int32_t m = static_cast<int32_t>(fitted.size());
        addShapeContour(destination, fitted.data(), m, m, 0, kContourBezier);
        // The contour count is the sign that the append worked; if it did not grow, the partial
        // result is dropped.
        if (shapeContourCount(destination) != appended + 1) {
            err = memFullErr;
            clearShape(destination);
            break;
        }
        ++appended;
        if (!isContourClosed(shapeContour(destination, static_cast<int16_t>(appended - 1)))) {
            // The flag speaks for the whole shape, so a single open contour clears it.
            shapeHeader(destination)->flags &= ~kShapeStoredClosed;
        }
    }
    if (err == 0) {
        smoothFittedHandles(destination);
        invalidateShapeBounds(destination, -1);
    }
    return err;
}
