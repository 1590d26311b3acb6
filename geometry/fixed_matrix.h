// Classified 3x3 transformations in 16.16 (FixedMatrix) with their 32.32 working form:
// classification, constructors, products, inverses, and their application to points,
// rectangles and FixedPolygons.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolbox/memory.h"
#include "toolbox/platform_types.h"
#include "toolbox/types.h"

// What a matrix's values are known to be; operations trust it and read only what their
// kind uses. Kinds 5 to 12 always apply tx and ty.
using FixedMatrixKind = int16_t;
enum : FixedMatrixKind {
    kMatrixIdentity = 0,
    kMatrixTranslation = 1,
    kMatrixScaling = 2,            // (a, 0, 0, d)
    kMatrixScalingTranslation = 3,
    kMatrixGeneral = 4,
    kMatrixSwapScaling = 5,        // (0, b, c, 0)
    kMatrixQuarterTurn = 6,        // (0, -1, 1, 0)
    kMatrixHalfTurn = 7,           // (-1, 0, 0, -1)
    kMatrixThreeQuarterTurn = 8,   // (0, 1, -1, 0)
    kMatrixMirrorH = 9,            // (-1, 0, 0, 1)
    kMatrixMirrorV = 10,           // (1, 0, 0, -1)
    kMatrixDiagonalSwap = 11,      // (0, 1, 1, 0)
    kMatrixAntiDiagonalSwap = 12,  // (0, -1, -1, 0)
};

// Modules build matrices and pass them by address, so the 26 packed bytes are a format.
// x' = a x + c y + tx, y' = b x + d y + ty (x = h, y = v).
#define FIXED_MATRIX_FIELDS(FIELD)            \
    FIELD(kind, 0, FixedMatrixKind, swap)     \
    FIELD(a, 2, Fixed, swap)                  \
    FIELD(b, 6, Fixed, swap)                  \
    FIELD(c, 10, Fixed, swap)                 \
    FIELD(d, 14, Fixed, swap)                 \
    FIELD(tx, 18, Fixed, swap)                \
    FIELD(ty, 22, Fixed, swap)
GALLEY_RECORD(FixedMatrix, 26, FIXED_MATRIX_FIELDS)

// The values as 32.32 (1.0 is 2^32), in memory only.
struct WideMatrix {
    FixedMatrixKind kind;
    int64_t a, b, c, d, tx, ty;
};

extern const FixedMatrix kIdentityMatrix;

FixedMatrixKind classifyMatrix(const FixedMatrix& m);
// The same rule under the name the picture code gives it (the orientation of a picture).
inline FixedMatrixKind matrixOrientation(const FixedMatrix& m) { return classifyMatrix(m); }
FixedMatrixKind classifyWideMatrix(const WideMatrix& m);
void widenMatrix(const FixedMatrix& m, WideMatrix* out);
// True when all six values fit in 16.16; the kind is classified afresh.
bool narrowMatrix(const WideMatrix& m, FixedMatrix* out);

// Constructors do nothing with a null out. Angles are Fixed degrees, positive
// counterclockwise on the page; offsets and factors are horizontal first.
FixedMatrix* identityMatrix(FixedMatrix* out);
void translationMatrix(Fixed dh, Fixed dv, FixedMatrix* out);
FixedMatrix* rotationMatrix(Fixed degrees, FixedMatrix* out);
void scalingMatrix(Fixed sh, Fixed sv, FixedMatrix* out);
// Scaling by s about the unit point (1.0, 1.0).
FixedMatrix* uniformScaleMatrix(Fixed s, FixedMatrix* out);
FixedMatrix* skewMatrix(Fixed degrees1, Fixed degrees2, FixedMatrix* out);

// first followed by second, through exact 32.32 products; out may be either argument.
FixedMatrix* concatMatrices(const FixedMatrix* first, const FixedMatrix* second, FixedMatrix* out);
// Null (with out set to the identity) when m is singular.
FixedMatrix* invertMatrix(const FixedMatrix* m, FixedMatrix* out);
// The inverse with the translation rules of the given format level.
FixedMatrix* invertMatrixAtLevel(const FixedMatrix* m, FixedMatrix* out, int16_t formatLevel);
// The matrix that maps s0, s1, s2 onto t0, t1, t2 (three distinct, non-collinear sources).
FixedMatrix* matrixFromPointPairs(const FixedPoint& s0, const FixedPoint& s1, const FixedPoint& s2,
                                  const FixedPoint& t0, const FixedPoint& t1, const FixedPoint& t2,
                                  FixedMatrix* out);
// Maps rectangle from onto rectangle to.
void mapRectMatrix(const FixedRect& from, const FixedRect& to, FixedMatrix* out);

// A null matrix leaves the point as it is.
FixedPoint transformPoint(Fixed v, Fixed h, const FixedMatrix* m);
// The bounds of the transformed rectangle (never inverted).
FixedRect* transformRectBounds(FixedRect* out, FixedRect r, const FixedMatrix& m);

// The polygon region of the rectangle transformed by m and then, with useScale, scaled by
// s about the unit point. Written into region when one is given (and answered), else a
// new region; the given region (possibly none) when the polygon cannot be made.
HRGN rectRegionThroughMatrix(Fixed s, const FixedRect& r, const FixedMatrix* m, bool useScale, HRGN region);

// Gauss-Jordan elimination with partial pivoting, in place, on a row-major rows x columns
// array; a zero pivot is not detected.
void solveLinearSystem(int16_t rows, int16_t columns, double* values);
