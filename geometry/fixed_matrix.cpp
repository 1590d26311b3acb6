/*
 * Builds, combines, inverts and applies affine matrices in 16.16 Fixed, where h' = a*h + c*v + tx
 * and v' = b*h + d*v + ty. Each matrix carries a kind derived from its entries, and transforming
 * and inverting switch on that kind and read just the entries it needs, so code that changes an
 * entry must also set the kind. Products are formed in 32.32 and narrowed once at the end. Points
 * are passed vertical first, while a translation is given horizontal first.
 */
#include "geometry/fixed_matrix.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "geometry/fixed_values.h"
#include "geometry/format_rules.h"
#include "toolbox/fixed_math.h"
#include "toolbox/regions.h"

// The order of the fields is kind, a, b, c, d, tx, ty, as in the other brace lists here.
const FixedMatrix kIdentityMatrix{kMatrixIdentity, kFixedOne, 0, 0, kFixedOne, 0, 0};

namespace {

constexpr Fixed kMinusOne = -kFixedOne;
// 1.0 in 32.32, the scale of WideMatrix.
constexpr int64_t kWideOne = int64_t{1} << 32;

// One set of rules for both forms; one is 1.0 in the form's scale.
template <class M, class V>
FixedMatrixKind classify(const M& m, V one) {
    // With b or c set, the matrix is one of the swap kinds only if a and d are both zero. The swap
    // kinds, mirrors and turns may carry a translation without a kind of their own.
    if (m.b != 0 || m.c != 0) {
        if (m.a != 0 || m.d != 0) return kMatrixGeneral;
        if (m.b == one) return m.c == one ? kMatrixDiagonalSwap : m.c == -one ? kMatrixThreeQuarterTurn : kMatrixSwapScaling;
        if (m.b == -one) return m.c == one ? kMatrixQuarterTurn : m.c == -one ? kMatrixAntiDiagonalSwap : kMatrixSwapScaling;
        return kMatrixSwapScaling;
    }
    // Only the identity and plain scaling have separate kinds with a translation, which lets the
    // plain ones skip the additions.
    bool translates = m.tx != 0 || m.ty != 0;
    if (m.a == one) {
        if (m.d == -one) return kMatrixMirrorV;
        if (m.d == one) return translates ? kMatrixTranslation : kMatrixIdentity;
    } else if (m.a == -one) {
        if (m.d == one) return kMatrixMirrorH;
        if (m.d == -one) return kMatrixHalfTurn;
    }
    return translates ? kMatrixScalingTranslation : kMatrixScaling;
}

// Fixed degrees to Fixed radians: the product with pi, divided by 180 toward zero.
Fixed radians(Fixed degrees) { return FixedMultiply(degrees, 0x32440) / 180; }

// The exact product of two 32.32 values reduced to 32.32.
int64_t wideProduct(int64_t a, int64_t b) {
    Int128 p;
    return Int128ToWide(*Int128Multiply(&p, a, b));
}

Fixed clampToFixed(double v) {
    // Only a NaN differs from itself. It would pass through the clamp, and converting it to an
    // integer is undefined.
    if (!(v == v)) return 0;
    return static_cast<Fixed>(std::clamp(v, static_cast<double>(kFixedMin), static_cast<double>(kFixedMax)));
}

// The translation of the inverse of a general matrix whose determinant is not 1.0.
void invertGeneralTranslation(const FixedMatrix& m, Fixed det, int16_t level, FixedMatrix* out) {
    // The level selects how the same quotient is rounded. Up to 4 each product is rounded to Fixed
    // before the subtraction, at 5 the work is done in doubles and cut toward zero, and otherwise
    // the numerator is exact in 64 bits. The results can differ in the low bits, so the branches
    // are not interchangeable.
    if (level <= 4) {
        out->tx = FixedDivide(fixedSub(FixedMultiply(m.c, m.ty), FixedMultiply(m.d, m.tx)), det);
        out->ty = FixedDivide(fixedSub(FixedMultiply(m.b, m.tx), FixedMultiply(m.a, m.ty)), det);
    } else if (level == 5) {
        // The product of two raw Fixed values carries 32 fraction bits; dividing by the raw
        // determinant leaves 16, which is a raw Fixed again.
        out->tx = clampToFixed(std::trunc((static_cast<double>(m.ty) * m.c - static_cast<double>(m.tx) * m.d) / det));
        out->ty = clampToFixed(std::trunc((static_cast<double>(m.tx) * m.b - static_cast<double>(m.ty) * m.a) / det));
    } else {
        // Each numerator is below 2^63 in magnitude: two products of 32-bit values.
        int64_t nx = static_cast<int64_t>(m.ty) * m.c - static_cast<int64_t>(m.tx) * m.d;
        int64_t ny = static_cast<int64_t>(m.tx) * m.b - static_cast<int64_t>(m.ty) * m.a;
        out->tx = saturateToFixed(WideDivide(nx, det));
        out->ty = saturateToFixed(WideDivide(ny, det));
    }
}

}  // namespace

FixedMatrixKind classifyMatrix(const FixedMatrix& m) { return classify(m, kFixedOne); }

FixedMatrixKind classifyWideMatrix(const WideMatrix& m) { return classify(m, kWideOne); }

void widenMatrix(const FixedMatrix& m, WideMatrix* out) {
    // Multiplied rather than shifted, so that negative values are plainly defined.
    auto widen = [](Fixed v) { return static_cast<int64_t>(v) * 65536; };
    *out = {m.kind, widen(m.a), widen(m.b), widen(m.c), widen(m.d), widen(m.tx), widen(m.ty)};
}

// Returns false when an entry does not fit a Fixed, but fills the whole matrix all the same.
bool narrowMatrix(const WideMatrix& m, FixedMatrix* out) {
    bool fits = true;
    auto narrow = [&fits](int64_t v) {
        if (WideOverflowsFixed(v)) fits = false;
        return WideToFixed(v);
    };
    *out = {0, narrow(m.a), narrow(m.b), narrow(m.c), narrow(m.d), narrow(m.tx), narrow(m.ty)};
    // Classified from the narrowed entries: a value just off 1.0 in 32.32 may have become 1.0
    // here.
    out->kind = classifyMatrix(*out);
    return fits;
}

FixedMatrix* identityMatrix(FixedMatrix* out) {
    if (out) *out = kIdentityMatrix;
    return out;
}

void translationMatrix(Fixed dh, Fixed dv, FixedMatrix* out) {
    if (!out) return;
    *out = kIdentityMatrix;
    // A zero offset keeps the identity kind.
    if (dh != 0 || dv != 0) {
        out->tx = dh;
        out->ty = dv;
        out->kind = kMatrixTranslation;
    }
}

FixedMatrix* rotationMatrix(Fixed degrees, FixedMatrix* out) {
    if (!out) return out;
    *out = kIdentityMatrix;
    // The right angles get exact entries and kinds of their own, free of sine rounding. Only these
    // four values match; 360 or -90 degrees take the default branch. A quarter turn takes h 1, v 0
    // to h 0, v -1.
    switch (degrees) {
    case 0: break;
    case 90 * kFixedOne: *out = {kMatrixQuarterTurn, 0, kMinusOne, kFixedOne, 0, 0, 0}; break;
    case 180 * kFixedOne: *out = {kMatrixHalfTurn, kMinusOne, 0, 0, kMinusOne, 0, 0}; break;
    case 270 * kFixedOne: *out = {kMatrixThreeQuarterTurn, 0, kFixedOne, kMinusOne, 0, 0, 0}; break;
    default: {
        Fixed r = radians(degrees);
        out->a = out->d = FixedCos(r);
        out->c = FixedSin(r);
        out->b = fixedNeg(out->c);
        // The sine of a tiny angle can round to zero, so the kind depends on the rounded entries
        // and not on the angle.
        out->kind = classifyMatrix(*out);
    }
    }
    return out;
}

void scalingMatrix(Fixed sh, Fixed sv, FixedMatrix* out) {
    if (!out) return;
    *out = kIdentityMatrix;
    if (sh == kFixedOne && sv == kFixedOne) return;
    out->a = sh;
    out->d = sv;
    // Factors of 1.0 and -1.0 get the mirror and half-turn kinds, which transformPoint handles by
    // subtraction without a multiplication.
    if (sh == kMinusOne && sv == kFixedOne) out->kind = kMatrixMirrorH;
    else if (sh == kMinusOne && sv == kMinusOne) out->kind = kMatrixHalfTurn;
    else if (sh == kFixedOne && sv == kMinusOne) out->kind = kMatrixMirrorV;
    else out->kind = kMatrixScaling;
}

FixedMatrix* uniformScaleMatrix(Fixed s, FixedMatrix* out) {
    if (!out) return out;
    *out = kIdentityMatrix;
    if (s == kFixedOne) return out;
    out->a = out->d = s;
    // This offset keeps the point (1.0, 1.0) in place: at s 2.0 the offset is -1.0, and 1.0 * 2.0
    // - 1.0 is 1.0 again.
    out->tx = out->ty = fixedSub(kFixedOne, s);
    out->kind = kMatrixScalingTranslation;
    return out;
}

FixedMatrix* skewMatrix(Fixed degrees1, Fixed degrees2, FixedMatrix* out) {
    if (!out) return out;
    *out = kIdentityMatrix;
    // Tangent as sine over cosine, both in Fixed.
    auto tangent = [](Fixed degrees) {
        Fixed r = radians(degrees);
        return FixedDivide(FixedSin(r), FixedCos(r));
    };
    if (degrees1 != 0) {
        // Moves v in proportion to h: at 45 degrees a point at h 10 moves by about 10 in v.
        out->b = tangent(degrees1);
        out->kind = classifyMatrix(*out);
    }
    if (degrees2 != 0) {
        // The second angle moves h against v, hence the minus sign.
        out->c = fixedNeg(tangent(degrees2));
        out->kind = classifyMatrix(*out);
    }
    return out;
}

// The result applies first and then second, so swapping the two generally changes it.
FixedMatrix* concatMatrices(const FixedMatrix* first, const FixedMatrix* second, FixedMatrix* out) {
    if (!first || !second || !out) return out;
    // Both inputs are copied into wide form before anything is written, so out may be either of
    // them; mapRectMatrix depends on this.
    WideMatrix A, B;
    widenMatrix(*first, &A);
    widenMatrix(*second, &B);
    auto dot = [](int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
        return wideAdd(wideProduct(x1, y1), wideProduct(x2, y2));
    };
    WideMatrix P{0,
                 dot(A.a, B.a, A.b, B.c),
                 dot(A.a, B.b, A.b, B.d),
                 dot(A.c, B.a, A.d, B.c),
                 dot(A.c, B.b, A.d, B.d),
                 wideAdd(dot(A.tx, B.a, A.ty, B.c), B.tx),
                 wideAdd(dot(A.tx, B.b, A.ty, B.d), B.ty)};
    // The kind comes from the 32.32 product and replaces the one narrowMatrix finds. A scale that
    // differs from 1.0 by less than a Fixed can hold therefore remains a scaling.
    P.kind = classifyWideMatrix(P);
    FixedMatrix result;
    narrowMatrix(P, &result);
    result.kind = P.kind;
    *out = result;
    return out;
}

// Uses the level of the geometry format now in force; callers that need a certain rounding pass
// the level themselves.
FixedMatrix* invertMatrix(const FixedMatrix* m, FixedMatrix* out) {
    return invertMatrixAtLevel(m, out, geometryFormatLevel());
}

FixedMatrix* invertMatrixAtLevel(const FixedMatrix* mp, FixedMatrix* out, int16_t level) {
    if (!mp || !out) return out;
    const FixedMatrix m = *mp;  // out may be the same record
    // Starts from a copy, so each case sets just the fields that change.
    FixedMatrix r = m;
    bool singular = false;
    switch (m.kind) {
    case kMatrixIdentity:
    // A half turn undoes itself, offset included: h' = tx - h gives h = tx - h'.
    case kMatrixHalfTurn: break;
    case kMatrixTranslation:
        r.tx = fixedNeg(m.tx);
        r.ty = fixedNeg(m.ty);
        break;
    case kMatrixScaling:
    case kMatrixScalingTranslation:
        // A zero factor flattens the plane onto a line or a point, which cannot be undone.
        if (m.a == 0 || m.d == 0) {
            singular = true;
            break;
        }
        r.a = FixedDivide(kFixedOne, m.a);
        r.d = FixedDivide(kFixedOne, m.d);
        if (m.kind == kMatrixScalingTranslation) {
            r.b = r.c = 0;
            // Solves h' = a*h + tx for h, which gives the offset -tx / a. With a 2.0 and tx 6.0
            // the inverse has 0.5 and -3.0.
            r.tx = FixedDivide(fixedNeg(m.tx), m.a);
            r.ty = FixedDivide(fixedNeg(m.ty), m.d);
        }
        break;
    case kMatrixGeneral: {
        Fixed p = FixedMultiply(m.a, m.d), q = FixedMultiply(m.b, m.c);
        // Compared after rounding to Fixed, so a determinant too small for a Fixed counts as
        // singular too.
        if (p == q) {
            singular = true;
            break;
        }
        Fixed det = fixedSub(p, q);
        // With a determinant of exactly 1.0 the entries are only exchanged and negated, so no
        // division adds rounding, and the level has no influence.
        if (det == kFixedOne) {
            r.a = m.d;
            r.b = fixedNeg(m.b);
            r.c = fixedNeg(m.c);
            r.d = m.a;
            r.tx = fixedSub(FixedMultiply(m.c, m.ty), FixedMultiply(m.d, m.tx));
            r.ty = fixedSub(FixedMultiply(m.b, m.tx), FixedMultiply(m.a, m.ty));
        } else {
            r.a = FixedDivide(m.d, det);
            r.b = fixedNeg(FixedDivide(m.b, det));
            r.c = fixedNeg(FixedDivide(m.c, det));
            r.d = FixedDivide(m.a, det);
            invertGeneralTranslation(m, det, level, &r);
        }
        break;
    }
    case kMatrixSwapScaling:
        if (m.b == 0 || m.c == 0) {
            singular = true;
            break;
        }
        // Here h' = c*v + tx and v' = b*h + ty, so solving for h and v exchanges the roles of b
        // and c and of the two offsets.
        r = {m.kind, 0, FixedDivide(kFixedOne, m.c), FixedDivide(kFixedOne, m.b), 0,
             FixedDivide(fixedNeg(m.ty), m.b), FixedDivide(fixedNeg(m.tx), m.c)};
        break;
    // From h' = tx + v and v' = ty - h follow h = ty - v' and v = h' - tx, which is a
    // three-quarter turn with offsets ty and -tx. The cases below are solved in the same way.
    case kMatrixQuarterTurn: r = {kMatrixThreeQuarterTurn, 0, kFixedOne, kMinusOne, 0, m.ty, fixedNeg(m.tx)}; break;
    case kMatrixThreeQuarterTurn: r = {kMatrixQuarterTurn, 0, kMinusOne, kFixedOne, 0, fixedNeg(m.ty), m.tx}; break;
    case kMatrixMirrorH: r = {m.kind, kMinusOne, 0, 0, kFixedOne, m.tx, fixedNeg(m.ty)}; break;
    case kMatrixMirrorV: r = {m.kind, kFixedOne, 0, 0, kMinusOne, fixedNeg(m.tx), m.ty}; break;
    case kMatrixDiagonalSwap: r = {m.kind, 0, kFixedOne, kFixedOne, 0, fixedNeg(m.ty), fixedNeg(m.tx)}; break;
    case kMatrixAntiDiagonalSwap: r = {m.kind, 0, kMinusOne, kMinusOne, 0, m.ty, m.tx}; break;
    default: break;
    }
    // A singular matrix leaves the identity in out and returns null, so a caller must look at the
    // result to tell this from a true inverse.
    if (singular) {
        *out = kIdentityMatrix;
        return nullptr;
    }
    *out = r;
    return out;
}

// Gauss-Jordan elimination in place on a matrix stored row by row. The left square block is
// reduced to the identity and the columns to its right then hold the solutions, so columns must be
// greater than rows for there to be an answer.
void solveLinearSystem(int16_t rows, int16_t columns, double* values) {
    auto at = [&](int r, int c) -> double& { return values[r * columns + c]; };
    for (int i = 0; i < rows; ++i) {
        // The row with the largest entry in the column becomes the pivot row, which avoids a zero
        // pivot where another row offers a better one and keeps rounding errors small.
        int pivot = i;
        for (int r = i + 1; r < rows; ++r)
            if (std::fabs(at(r, i)) > std::fabs(at(pivot, i))) pivot = r;
        if (pivot != i)
            for (int c = 0; c < columns; ++c) std::swap(at(i, c), at(pivot, c));
        // Copied first, because the division below overwrites this very entry.
        double p = at(i, i);
        if (p != 1.0)
            for (int c = 0; c < columns; ++c) at(i, c) /= p;
        for (int r = 0; r < rows; ++r) {
            // Also a copy: the subtraction clears at(r, i) while the factor is still needed.
            double f = at(r, i);
            if (r == i || f == 0.0) continue;
            for (int c = 0; c < columns; ++c) at(r, c) -= at(i, c) * f;
        }
    }
}

// Finds the matrix that takes s0, s1 and s2 to t0, t1 and t2. Three pairs give six equations for
// the six entries, so the source points must not lie on one line.
FixedMatrix* matrixFromPointPairs(const FixedPoint& s0, const FixedPoint& s1, const FixedPoint& s2,
                                  const FixedPoint& t0, const FixedPoint& t1, const FixedPoint& t2,
                                  FixedMatrix* out) {
    if (!out) return out;
    const FixedPoint* src[3] = {&s0, &s1, &s2};
    const FixedPoint* dst[3] = {&t0, &t1, &t2};
    // Unknowns a, c, tx, b, d, ty; the horizontal equations first, in points.
    auto points = [](Fixed f) { return f / 65536.0; };
    double system[6][7] = {};
    for (int i = 0; i < 3; ++i) {
        double h = points(src[i]->h), v = points(src[i]->v);
        double* x = system[i];
        // One horizontal equation: a*h + c*v + tx equals the target h. The vertical one, three
        // rows below, uses columns 3 to 5 for b, d and ty.
        x[0] = h, x[1] = v, x[2] = 1.0, x[6] = points(dst[i]->h);
        double* y = system[3 + i];
        y[3] = h, y[4] = v, y[5] = 1.0, y[6] = points(dst[i]->v);
    }
    solveLinearSystem(6, 7, &system[0][0]);
    // Back to raw Fixed, cut toward zero. Values out of range are held to the limits and a NaN
    // becomes 0, so the conversion is always defined.
    auto value = [&](int row) { return clampToFixed(std::trunc(system[row][6] * 65536.0)); };
    *out = {0, value(0), value(3), value(1), value(4), value(2), value(5)};
    out->kind = classifyMatrix(*out);
    return out;
}

void mapRectMatrix(const FixedRect& from, const FixedRect& to, FixedMatrix* out) {
    if (!out) return;
    FixedMatrix toOrigin, scale, toTarget;
    // Moves the source corner to the origin, scales, then moves to the target corner. From 10..20
    // to 100..140 the scale is 4, so 15 becomes 5, then 20, then 120. The source must have a width
    // and a height, as both are divisors.
    translationMatrix(fixedNeg(from.left), fixedNeg(from.top), &toOrigin);
    scalingMatrix(FixedDivide(fixedSub(to.right, to.left), fixedSub(from.right, from.left)),
                  FixedDivide(fixedSub(to.bottom, to.top), fixedSub(from.bottom, from.top)), &scale);
    translationMatrix(to.left, to.top, &toTarget);
    concatMatrices(&toOrigin, &scale, out);
    // out is both input and result here, which concatMatrices allows.
    concatMatrices(out, &toTarget, out);
}

FixedPoint transformPoint(Fixed v, Fixed h, const FixedMatrix* mp) {
    // A null matrix acts as the identity.
    if (!mp) return {v, h};
    const FixedMatrix& m = *mp;
    auto FM = FixedMultiply;
    // Trusts the kind without looking at the entries: a plain scaling ignores tx and ty, and the
    // turns and mirrors ignore a to d.
    switch (m.kind) {
    case kMatrixIdentity: return {v, h};
    case kMatrixTranslation: return {fixedAdd(v, m.ty), fixedAdd(h, m.tx)};
    case kMatrixScaling: return {FM(v, m.d), FM(h, m.a)};
    case kMatrixScalingTranslation: return {fixedAdd(FM(v, m.d), m.ty), fixedAdd(FM(h, m.a), m.tx)};
    case kMatrixGeneral:
        return {fixedAdd(fixedAdd(FM(v, m.d), FM(h, m.b)), m.ty), fixedAdd(fixedAdd(FM(v, m.c), FM(h, m.a)), m.tx)};
    case kMatrixSwapScaling: return {fixedAdd(FM(h, m.b), m.ty), fixedAdd(FM(v, m.c), m.tx)};
    // The unit entries turn into additions and subtractions, so beyond saturation nothing is
    // rounded.
    case kMatrixQuarterTurn: return {fixedSub(m.ty, h), fixedAdd(m.tx, v)};
    case kMatrixHalfTurn: return {fixedSub(m.ty, v), fixedSub(m.tx, h)};
    case kMatrixThreeQuarterTurn: return {fixedAdd(m.ty, h), fixedSub(m.tx, v)};
    case kMatrixMirrorH: return {fixedAdd(v, m.ty), fixedSub(m.tx, h)};
    case kMatrixMirrorV: return {fixedSub(m.ty, v), fixedAdd(h, m.tx)};
    case kMatrixDiagonalSwap: return {fixedAdd(h, m.ty), fixedAdd(v, m.tx)};
    case kMatrixAntiDiagonalSwap: return {fixedSub(m.ty, h), fixedSub(m.tx, v)};
    // A kind outside the list sends every point to the origin.
    default: return {0, 0};
    }
}

// r is passed by value, so it can be offset in place and out may be the caller's own rectangle.
FixedRect* transformRectBounds(FixedRect* out, FixedRect r, const FixedMatrix& m) {
    switch (m.kind) {
    case kMatrixIdentity: *out = r; break;
    case kMatrixTranslation:
        RectOffset(&r, m.tx, m.ty);
        *out = r;
        break;
    // Scaling keeps the sides parallel to the axes, so two opposite corners determine the result.
    case kMatrixScaling: {
        FixedPoint p = transformPoint(r.top, r.left, &m), q = transformPoint(r.bottom, r.right, &m);
        rectFromPoints(p.v, p.h, q.v, q.h, out);
        break;
    }
    // Under a turn or a skew the extremes may lie on either diagonal, so the boxes of both are
    // joined.
    default: {
        FixedPoint p1 = transformPoint(r.top, r.left, &m), p2 = transformPoint(r.bottom, r.right, &m);
        FixedPoint p3 = transformPoint(r.top, r.right, &m), p4 = transformPoint(r.bottom, r.left, &m);
        FixedRect a, b;
        rectFromPoints(p1.v, p1.h, p2.v, p2.h, &a);
        rectFromPoints(p3.v, p3.h, p4.v, p4.h, &b);
        RectUnion(a, b, out);
    }
    }
    return out;
}

HRGN rectRegionThroughMatrix(Fixed s, const FixedRect& r, const FixedMatrix* m, bool useScale, HRGN region) {
    FixedMatrix scale;
    // The extra scale is applied after m, and is the identity when it is not wanted.
    if (useScale && s != kFixedOne) uniformScaleMatrix(s, &scale);
    else scale = kIdentityMatrix;
    // The right and bottom edges round, the left and top ones are cut, so that the polygon
    // covers the pixels the rectangle touches.
    auto corner = [&](Fixed v, Fixed h, bool roundX, bool roundY) {
        FixedPoint p = transformPoint(v, h, m);
        p = transformPoint(p.v, p.h, &scale);
        // The shift rounds down: a left edge at 10.7 gives 10, a right edge at 20.5 gives 21 and
        // one at 20.4 gives 20.
        auto integer = [](Fixed c, bool round) { return (round ? fixedAdd(c, 0x8000) : c) >> 16; };
        return SysPoint{integer(p.h, roundX), integer(p.v, roundY)};
    };
    // The corners go round the outline in order; exchanging two would make the polygon cross
    // itself. The rounding belongs to the corners of the source rectangle, whatever m does to
    // them.
    const SysPoint points[4] = {corner(r.top, r.left, false, false), corner(r.top, r.right, true, false),
                                corner(r.bottom, r.right, true, true), corner(r.bottom, r.left, false, true)};
    HRGN made = CreatePolygonRgn(points, 4, kFillAlternate);
    // On failure the caller's region comes back unchanged, and null if none was given.
    if (!made) return region;
    // Without a region to fill, the new one passes to the caller, who must delete it.
    if (!region) return made;
    // The shape is copied into the caller's region, so that handle stays valid and the temporary
    // one is deleted here.
    CombineRgn(region, made, 0, kCombineCopy);
    DeleteObject(made);
    return region;
}
