/*
 * Checks fixed-point 2 x 3 matrices by comparing them with the same arithmetic in double
 * precision. A matrix carries a kind next to its values, and mapping a point chooses its
 * arithmetic by that kind, so the tests first pin the classification and then rely on it in
 * matrices built by hand. Constructors, products, inverses and point-pair solutions follow, then
 * the users of a matrix: rectangles, polygons and regions. Points are (v, h) throughout, while tx
 * moves h and ty moves v. The general inverse also depends on the format level of the current
 * document, which one test sets for its own scope.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "geometry/fixed_matrix.h"
#include "geometry/fixed_polygon.h"
#include "geometry/format_rules.h"
#include "geometry/tests/geometry_test_support.h"
#include "geometry/tests/scoped_geometry_facts.h"
#include "toolbox/regions.h"

namespace {

// Fills in the values with kind 0 and then replaces it by the classified one, as the mapping goes
// by the kind. A test that changes a value afterwards keeps the old kind, which some tests below
// use on purpose.
FixedMatrix matrixOf(double a, double b, double c, double d, double tx, double ty) {
    FixedMatrix m{0, F(a), F(b), F(c), F(d), F(tx), F(ty)};
    m.kind = classifyMatrix(m);
    return m;
}

// The double-precision reference: x' = a x + c y + tx, y' = b x + d y + ty.
struct Reference {
    // Holds the values as doubles, which represent 16.16 numbers exactly, so the reference starts
    // from the rounded values and not from the decimals in the tables. Differences then come from
    // the arithmetic under test.
    double a, b, c, d, tx, ty;
    explicit Reference(const FixedMatrix& m)
        : a(D(m.a)), b(D(m.b)), c(D(m.c)), d(D(m.d)), tx(D(m.tx)), ty(D(m.ty)) {}
    // Takes and returns v before h although the formulas are written for x = h and y = v. For a
    // quarter turn (0, -1, 1, 0) the point v = 0, h = 1 gives h' = 0 and v' = -1.
    void apply(double v, double h, double* ov, double* oh) const {
        *oh = a * h + c * v + tx;
        *ov = b * h + d * v + ty;
    }
};

// Points are checked to within a few units: each product rounds once.
constexpr double kPointTolerance = 4.0 / 65536;

// Maps a few points, among them the origin for the translation alone, a tiny v that exposes lost
// low bits and larger values that magnify a wrong factor. The matrix must have a kind that fits
// its values.
void expectMapsLikeReference(const FixedMatrix& m, const char* why) {
    SCOPED_TRACE(why);
    Reference ref(m);
    const FixedPoint points[] = {P(0, 0), P(1, 1), P(-3.5, 7.25), P(100, -250), P(0.001, 612)};
    for (const FixedPoint& p : points) {
        double v, h;
        ref.apply(D(p.v), D(p.h), &v, &h);
        FixedPoint q = transformPoint(p.v, p.h, &m);
        EXPECT_NEAR(D(q.v), v, kPointTolerance) << D(p.v) << ", " << D(p.h);
        EXPECT_NEAR(D(q.h), h, kPointTolerance) << D(p.v) << ", " << D(p.h);
    }
}

// Kinds 0 to 3 are made up of 1 for a translation and 2 for an axis scaling. The quarter and half
// turns, the mirrors and the swaps need values of exactly 1 or -1, ignore the translation, and
// otherwise fall back to scaling, swapped axes or general.
TEST(FixedMatrix, Classification) {
    struct Case { double a, b, c, d, tx, ty; FixedMatrixKind want; const char* why; };
    const Case cases[] = {
        {1, 0, 0, 1, 0, 0, 0, "identity"},
        {1, 0, 0, 1, 0, 5, 1, "translation"},
        {1, 0, 0, 2, 0, 0, 2, "axis scaling"},
        {1, 0, 0, 2, 0, 5, 3, "axis scaling with translation"},
        {-1, 0, 0, -1, 3, 4, 7, "half turn whatever the translation"},
        {-1, 0, 0, 1, 0, 0, 9, "horizontal mirror"},
        {1, 0, 0, -1, 0, 0, 10, "vertical mirror"},
        {-1, 0, 0, 2, 0, 0, 2, "mirror with scaling is a plain scaling"},
        {0.5, 0.5, 0, 1, 0, 0, 4, "general"},
        {0, 2, 3, 0, 0, 0, 5, "swapped axes with scaling"},
        {0, -1, 1, 0, 0, 0, 6, "quarter turn"},
        {0, 1, -1, 0, 0, 0, 8, "three-quarter turn"},
        {0, 1, 1, 0, 0, 0, 11, "diagonal swap"},
        {0, -1, -1, 0, 0, 0, 12, "anti-diagonal swap"},
        {0, 1, 2, 0, 0, 0, 5, "b = 1 with another c"},
        {0, 0, 0, 0, 0, 0, 2, "all zero"},
        {-2, 0, 0, 1, 0, 0, 2, "a scaling by -2 is no mirror"},
        {2, 0, 0, 1, 1, 0, 3, "a scaling by 2 moved"},
        {0, 2, 1, 0, 0, 0, 5, "b = 2, c = 1"},
        {0.70710678, -0.70710678, 0.70710678, 0.70710678, 0, 0, 4, "45 degrees"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        FixedMatrix m = matrixOf(c.a, c.b, c.c, c.d, c.tx, c.ty);
        EXPECT_EQ(m.kind, c.want);
        // The same answer is asked of three routes: the classified kind, the orientation and the
        // widened copy. Narrowing that copy must then give back the matrix unchanged, its kind
        // included.
        EXPECT_EQ(matrixOrientation(m), c.want);
        WideMatrix w;
        widenMatrix(m, &w);
        EXPECT_EQ(classifyWideMatrix(w), c.want);
        FixedMatrix back;
        EXPECT_TRUE(narrowMatrix(w, &back));
        EXPECT_EQ(back, m);
    }
    WideMatrix huge{0, int64_t{1} << 50, 0, 0, int64_t{1} << 32, 0, 0};
    FixedMatrix out;
    EXPECT_FALSE(narrowMatrix(huge, &out)) << "a value beyond 16.16 is reported";
}

// One matrix for each kind from 0 to 12, most with a translation, so that each branch of the point
// mapping is compared with the one general formula.
TEST(FixedMatrix, EveryKindMapsPointsLikeTheReference) {
    const FixedMatrix matrices[] = {
        matrixOf(1, 0, 0, 1, 0, 0), matrixOf(1, 0, 0, 1, 12.5, -3),
        matrixOf(2, 0, 0, 0.5, 0, 0), matrixOf(2, 0, 0, 0.5, -7, 9),
        matrixOf(0.8, 0.6, -0.6, 0.8, 20, 30), matrixOf(0, 1.5, -2, 0, 1, 2),
        matrixOf(0, -1, 1, 0, 5, 6), matrixOf(-1, 0, 0, -1, 5, 6),
        matrixOf(0, 1, -1, 0, 5, 6), matrixOf(-1, 0, 0, 1, 5, 6),
        matrixOf(1, 0, 0, -1, 5, 6), matrixOf(0, 1, 1, 0, 5, 6),
        matrixOf(0, -1, -1, 0, 5, 6),
    };
    for (const FixedMatrix& m : matrices) expectMapsLikeReference(m, std::to_string(m.kind).c_str());
    // A null matrix acts as the identity.
    EXPECT_EQ(transformPoint(F(2), F(3), nullptr), P(2, 3));
    FixedMatrix unknown = matrixOf(2, 0, 0, 2, 0, 0);
    // The values alone would map (2, 3) to (4, 6). Getting (0, 0) shows that the kind selects the
    // arithmetic and that an unknown one yields the origin.
    unknown.kind = 13;
    EXPECT_EQ(transformPoint(F(2), F(3), &unknown), P(0, 0));
}

// Constructors must set the kind along with the values, and special arguments must yield the exact
// special kinds, since these map points without rounding.
TEST(FixedMatrix, Constructors) {
    FixedMatrix m;
    rotationMatrix(F(90), &m);
    EXPECT_EQ(m.kind, kMatrixQuarterTurn);
    EXPECT_EQ(transformPoint(0, F(1), &m), P(-1, 0)) << "positive angles turn counterclockwise on the page";
    rotationMatrix(F(180), &m);
    EXPECT_EQ(m, matrixOf(-1, 0, 0, -1, 0, 0));
    rotationMatrix(F(270), &m);
    EXPECT_EQ(m.kind, kMatrixThreeQuarterTurn);
    // -90 and 450 degrees are the same turns as 270 and 90 but get no special treatment, so their
    // values come from sine and cosine and may be a unit off. The kind is therefore compared with
    // the classification of the values and not with a fixed one.
    for (double degrees : {-90.0, 450.0, 30.0, -135.5}) {
        SCOPED_TRACE(degrees);
        rotationMatrix(F(degrees), &m);
        double r = degrees * M_PI / 180;
        EXPECT_NEAR(D(m.a), std::cos(r), 1e-4);
        EXPECT_NEAR(D(m.c), std::sin(r), 1e-4);
        // Exact on purpose: b and c come from one rounded sine, so they are opposite to the last
        // unit.
        EXPECT_EQ(static_cast<Fixed>(m.b), -m.c);
        EXPECT_EQ(m.kind, classifyMatrix(m)) << "no exact special case: the values decide";
    }
    rotationMatrix(0, &m);
    EXPECT_EQ(m, kIdentityMatrix);

    scalingMatrix(F(1), F(1), &m);
    EXPECT_EQ(m.kind, kMatrixIdentity);
    scalingMatrix(F(-1), F(1), &m);
    EXPECT_EQ(m.kind, kMatrixMirrorH);
    scalingMatrix(F(1), F(-1), &m);
    EXPECT_EQ(m.kind, kMatrixMirrorV);
    scalingMatrix(F(-1), F(-1), &m);
    EXPECT_EQ(m.kind, kMatrixHalfTurn);
    scalingMatrix(F(2), F(3), &m);
    EXPECT_EQ(m, matrixOf(2, 0, 0, 3, 0, 0));

    // The scaling is about the point (1, 1) and not the origin: x' = 2 (x - 1) + 1, which leaves 1
    // at 1 and takes 2 to 3.
    uniformScaleMatrix(F(2), &m);
    EXPECT_EQ(transformPoint(F(1), F(1), &m), P(1, 1));
    EXPECT_EQ(transformPoint(F(2), F(2), &m), P(3, 3));
    uniformScaleMatrix(F(1), &m);
    EXPECT_EQ(m, kIdentityMatrix);

    translationMatrix(F(3), F(4), &m);
    EXPECT_EQ(m, matrixOf(1, 0, 0, 1, 3, 4));
    translationMatrix(0, 0, &m);
    EXPECT_EQ(m.kind, kMatrixIdentity);

    // The first angle goes into b with its sign, the second into c with the sign reversed: 45
    // gives b = 1 and 30 gives c = -0.577.
    skewMatrix(F(45), 0, &m);
    EXPECT_NEAR(D(m.b), 1.0, 1e-4);
    EXPECT_EQ(m.kind, kMatrixGeneral);
    skewMatrix(0, F(30), &m);
    EXPECT_NEAR(D(m.c), -std::tan(M_PI / 6), 1e-4);

    EXPECT_EQ(identityMatrix(nullptr), nullptr);
    EXPECT_EQ(rotationMatrix(F(10), nullptr), nullptr);
    translationMatrix(1, 1, nullptr);  // a null out is ignored
}

// The first argument is applied to a point before the second. The expected values are the
// row-vector product written out, so swapping the arguments would fail in the rows that mix a turn
// or skew with a translation.
TEST(FixedMatrix, ProductsMatchTheReference) {
    struct Case { FixedMatrix first, second; const char* why; };
    FixedMatrix turn, rot30, skew;
    rotationMatrix(F(90), &turn);
    rotationMatrix(F(30), &rot30);
    skewMatrix(F(20), F(-10), &skew);
    skew.tx = F(4), skew.ty = F(-2);
    const Case cases[] = {
        {matrixOf(1, 0, 0, 1, 10, 0), turn, "translation then quarter turn"},
        {rot30, skew, "two general matrices"},
        {matrixOf(2, 0, 0, 3, 1, 1), rot30, "scaling then rotation"},
        {kIdentityMatrix, skew, "identity first"},
        {skew, matrixOf(1, 0, 0, 1, -5, 8), "translation second"},
        {matrixOf(0, 1.5, -2, 0, 1, 2), matrixOf(-1, 0, 0, 1, 3, 0), "swap then mirror"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        FixedMatrix p;
        ASSERT_EQ(concatMatrices(&c.first, &c.second, &p), &p);
        EXPECT_EQ(p.kind, classifyMatrix(p));
        // Each value of the product is the double product rounded once.
        Reference a(c.first), b(c.second), got(p);
        // One unit of 1/65536. It is met only if the two or three terms are added at full
        // precision and rounded once at the end; rounding each product separately could add up to
        // more.
        const double tolerance = 1.0 / 65536;
        EXPECT_NEAR(got.a, a.a * b.a + a.b * b.c, tolerance);
        EXPECT_NEAR(got.b, a.a * b.b + a.b * b.d, tolerance);
        EXPECT_NEAR(got.c, a.c * b.a + a.d * b.c, tolerance);
        EXPECT_NEAR(got.d, a.c * b.b + a.d * b.d, tolerance);
        EXPECT_NEAR(got.tx, a.tx * b.a + a.ty * b.c + b.tx, tolerance);
        EXPECT_NEAR(got.ty, a.tx * b.b + a.ty * b.d + b.ty, tolerance);
    }
    FixedMatrix t = matrixOf(1, 0, 0, 1, 10, 0), out;
    // Moving h by 10 and then turning gives v' = -(h + 10), so the 10 in tx arrives as -10 in ty
    // and tx becomes 0.
    concatMatrices(&t, &turn, &out);
    EXPECT_EQ(static_cast<Fixed>(out.ty), F(-10)) << "the translation moves into the turned axis";
    EXPECT_EQ(out.kind, kMatrixQuarterTurn);
    concatMatrices(&kIdentityMatrix, &skew, &out);
    EXPECT_EQ(out, skew) << "the identity first gives the second exactly";

    FixedMatrix alias = rot30;
    // Each result value needs values of the first matrix that an early write would have replaced,
    // so the product must be complete before it is stored.
    concatMatrices(&alias, &skew, &alias);
    FixedMatrix separate;
    concatMatrices(&rot30, &skew, &separate);
    EXPECT_EQ(alias, separate) << "out may be the first argument";

    FixedMatrix untouched = turn;
    // With a missing operand the function still returns out, so the return value does not tell
    // that nothing was computed; the contents stay as they were.
    EXPECT_EQ(concatMatrices(nullptr, &skew, &untouched), &untouched);
    EXPECT_EQ(untouched, turn);
}

// Each matrix maps points forward and its inverse maps them back, at each of the listed format
// levels. The set has a matrix of each kind and several general ones, because the kinds have their
// own inverse formulas.
TEST(FixedMatrix, InversesUndoTheirMatrix) {
    FixedMatrix rot30, skew;
    rotationMatrix(F(30), &rot30);
    rot30.tx = F(100), rot30.ty = F(-40);
    skewMatrix(F(20), F(-10), &skew);
    skew.tx = F(4), skew.ty = F(-2);
    const FixedMatrix matrices[] = {
        kIdentityMatrix, matrixOf(1, 0, 0, 1, 12.5, -3), matrixOf(2, 0, 0, 0.5, 0, 0),
        matrixOf(2, 0, 0, 0.5, -7, 9), rot30, skew, matrixOf(1, 0.5, 0, 1, 3, 3),
        matrixOf(0, 1.5, -2, 0, 1, 2), matrixOf(0, -1, 1, 0, 5, 6), matrixOf(-1, 0, 0, -1, 5, 6),
        matrixOf(0, 1, -1, 0, 5, 6), matrixOf(-1, 0, 0, 1, 5, 6), matrixOf(1, 0, 0, -1, 5, 6),
        matrixOf(0, 1, 1, 0, 5, 6), matrixOf(0, -1, -1, 0, 5, 6),
    };
    for (const FixedMatrix& m : matrices) {
        for (int16_t level : {int16_t{4}, int16_t{5}, int16_t{6}, kExactFormatLevel}) {
            SCOPED_TRACE(testing::Message() << "kind " << m.kind << ", level " << level);
            FixedMatrix inv;
            ASSERT_EQ(invertMatrixAtLevel(&m, &inv, level), &inv);
            for (const FixedPoint& p : {P(0, 0), P(10, -20), P(-3.25, 7.5)}) {
                FixedPoint q = transformPoint(p.v, p.h, &m);
                FixedPoint back = transformPoint(q.v, q.h, &inv);
                // The inverse's values round once each; the error grows with the coordinates.
                double tolerance = (8 + std::fabs(D(q.v)) + std::fabs(D(q.h))) / 65536;
                EXPECT_NEAR(D(back.v), D(p.v), tolerance);
                EXPECT_NEAR(D(back.h), D(p.h), tolerance);
            }
        }
    }
    FixedMatrix quarter = matrixOf(0, -1, 1, 0, 5, 6), inv, product;
    // Values of 1, -1 and 0 lose nothing, so here the product with the inverse must be the
    // identity to the last unit, translation included.
    invertMatrix(&quarter, &inv);
    EXPECT_EQ(inv.kind, kMatrixThreeQuarterTurn);
    concatMatrices(&quarter, &inv, &product);
    EXPECT_EQ(product, kIdentityMatrix);

    FixedMatrix inPlace = rot30;
    // The inverse reads the old values more than once, so the result has to be kept aside until it
    // is complete.
    invertMatrix(&inPlace, &inPlace);
    invertMatrix(&rot30, &inv);
    EXPECT_EQ(inPlace, inv) << "out may be the matrix itself";
}

// One matrix without an inverse for each way of inverting. On failure the result is null but out
// is set to the identity, so a caller that ignores the answer continues with a usable matrix and
// not with its old contents.
TEST(FixedMatrix, SingularMatricesAnswerNull) {
    FixedMatrix scalingNoA = matrixOf(2, 0, 0, 1, 0, 0);
    // Set after classification, so the matrix still claims to be a scaling and reaches the branch
    // that would divide by a.
    scalingNoA.a = 0;  // still marked kind 2
    FixedMatrix noD = matrixOf(2, 0, 0, 0, 3, 3);
    // Its determinant is 1 x 4 - 2 x 2 = 0 although none of its four factors is 0, so testing the
    // factors one by one would not find it.
    FixedMatrix collapsed = matrixOf(1, 2, 2, 4, 0, 0);  // rows in proportion
    FixedMatrix swapNoC = matrixOf(0, 2, 3, 0, 0, 0);
    swapNoC.c = 0;
    for (const FixedMatrix& m : {scalingNoA, noD, collapsed, swapNoC}) {
        SCOPED_TRACE(m.kind);
        FixedMatrix out = matrixOf(3, 0, 0, 3, 1, 1);
        EXPECT_EQ(invertMatrix(&m, &out), nullptr);
        EXPECT_EQ(out, kIdentityMatrix);
    }
    FixedMatrix out = matrixOf(3, 0, 0, 3, 1, 1), keep = out;
    // A null matrix is a different case from a singular one: out itself is returned and is not
    // reset to the identity.
    EXPECT_EQ(invertMatrix(nullptr, &out), &out);
    EXPECT_EQ(out, keep) << "a null matrix leaves out alone";
}

// The levels differ in how the translation of a general inverse is computed. Level 4 works with
// rounded values and may be a few units off, which shows up once the translation is in the
// thousands; level 5 and the exact level agree here.
TEST(FixedMatrix, GeneralInverseTranslationByLevel) {
    // det = 2.5 - 0.25 = 2.25, and a translation large enough that the rounded rule drifts.
    FixedMatrix m = matrixOf(1.25, 0.5, 0.5, 2, 3000.3, -1234.7);
    Reference ref(m);
    double det = ref.a * ref.d - ref.b * ref.c;
    // The inverse translation is the old one sent through the inverse factors and negated. Here
    // (0.5 x -1234.7 - 2 x 3000.3) / 2.25 is about -2941.31, and the other works out at about
    // 1352.68.
    double wantTx = (ref.c * ref.ty - ref.d * ref.tx) / det;
    double wantTy = (ref.b * ref.tx - ref.a * ref.ty) / det;
    FixedMatrix exact, older, double5;
    invertMatrixAtLevel(&m, &exact, kExactFormatLevel);
    invertMatrixAtLevel(&m, &double5, 5);
    invertMatrixAtLevel(&m, &older, 4);
    EXPECT_NEAR(D(exact.tx), wantTx, 1.0 / 65536);
    EXPECT_NEAR(D(exact.ty), wantTy, 1.0 / 65536);
    EXPECT_EQ(static_cast<Fixed>(double5.tx), static_cast<Fixed>(exact.tx)) << "double and 64-bit numerators agree here";
    EXPECT_EQ(static_cast<Fixed>(double5.ty), static_cast<Fixed>(exact.ty));
    // Four units are allowed at level 4, against one unit at the exact level above.
    EXPECT_NEAR(D(older.tx), wantTx, 4.0 / 65536);
    EXPECT_NEAR(D(older.ty), wantTy, 4.0 / 65536);
    FixedMatrix current;
    invertMatrix(&m, &current);
    EXPECT_EQ(current, exact) << "no current document: the exact rule";

    // The determinant is 1 x 1 - 1 x 0 = 1, so no division is needed. The translation is 0 x 7 - 1
    // x 5 = -5 and 1 x 5 - 1 x 7 = -2, with no rounding at all.
    FixedMatrix unitDet = matrixOf(1, 1, 0, 1, 5, 7), inv;
    invertMatrix(&unitDet, &inv);
    EXPECT_EQ(inv, (FixedMatrix{kMatrixGeneral, F(1), F(-1), 0, F(1), F(-5), F(-2)}))
        << "determinant 1.0 takes the exact adjugate";
}

// Three points and their images give six equations for the six values. The sources must not lie on
// one line, or the system would have no single solution.
TEST(FixedMatrix, MatrixFromThreePointPairs) {
    FixedMatrix known = matrixOf(0.8, 0.6, -0.6, 0.8, 20, 30);
    // Sides of 100 keep the answer accurate: an image that is rounded by a unit changes a factor
    // by about a hundredth of that.
    const FixedPoint s[3] = {P(0, 0), P(0, 100), P(100, 0)};
    FixedPoint t[3];
    for (int i = 0; i < 3; ++i) t[i] = transformPoint(s[i].v, s[i].h, &known);
    FixedMatrix found;
    ASSERT_EQ(matrixFromPointPairs(s[0], s[1], s[2], t[0], t[1], t[2], &found), &found);
    EXPECT_NEAR(D(found.a), 0.8, 1e-4);
    EXPECT_NEAR(D(found.b), 0.6, 1e-4);
    EXPECT_NEAR(D(found.c), -0.6, 1e-4);
    EXPECT_NEAR(D(found.d), 0.8, 1e-4);
    EXPECT_NEAR(D(found.tx), 20, 1e-3);
    EXPECT_NEAR(D(found.ty), 30, 1e-3);
    EXPECT_EQ(found.kind, kMatrixGeneral);

    FixedMatrix shift;
    // (0, 0) goes to v = 5, h = 3, so tx is 3 and ty is 5. The exact comparison includes the kind,
    // so the factors must come out as exactly 1 and 0.
    matrixFromPointPairs(P(0, 0), P(0, 1), P(1, 0), P(5, 3), P(5, 4), P(6, 3), &shift);
    EXPECT_EQ(shift, matrixOf(1, 0, 0, 1, 3, 5));

    double system[3][4] = {{2, 1, -1, 8}, {-3, -1, 2, -11}, {-2, 1, 2, -3}};
    // Three rows of four columns, stored row by row, with the right-hand side in the last column.
    // The system is solved in place and the solution 2, 3, -1 replaces that column: in the first
    // row, 2 x 2 + 3 + 1 = 8.
    solveLinearSystem(3, 4, &system[0][0]);
    EXPECT_NEAR(system[0][3], 2, 1e-12);
    EXPECT_NEAR(system[1][3], 3, 1e-12);
    EXPECT_NEAR(system[2][3], -1, 1e-12);
}

TEST(FixedMatrix, RectangleMappingAndBounds) {
    FixedMatrix m;
    // Rectangles are top, left, bottom, right. The height goes from 20 to 10 and the width from 40
    // to 80, so v is scaled by 0.5 and h by 2, with ty = -5 and tx = -40.
    mapRectMatrix(FixedRect{F(10), F(20), F(30), F(60)}, FixedRect{F(0), F(0), F(10), F(80)}, &m);
    EXPECT_EQ(transformPoint(F(10), F(20), &m), P(0, 0));
    EXPECT_EQ(transformPoint(F(30), F(60), &m), P(10, 80));
    EXPECT_EQ(m.kind, kMatrixScalingTranslation);

    FixedRect r{F(1), F(2), F(3), F(6)}, out;
    FixedMatrix mirror = matrixOf(-1, 0, 0, 1, 0, 0);
    // The mirror sends left 2 to -2 and right 6 to -6. The two have to be exchanged, or the result
    // would be a rectangle with its left beyond its right.
    transformRectBounds(&out, r, mirror);
    EXPECT_EQ(out, (FixedRect{F(1), F(-6), F(3), F(-2)})) << "left stays below right";
    FixedMatrix t = matrixOf(1, 0, 0, 1, 5, 7);
    transformRectBounds(&out, r, t);
    EXPECT_EQ(out, (FixedRect{F(8), F(7), F(10), F(11)}));
    FixedMatrix s = matrixOf(-2, 0, 0, 3, 0, 0);
    transformRectBounds(&out, r, s);
    EXPECT_EQ(out, (FixedRect{F(3), F(-12), F(9), F(-4)}));
    FixedMatrix rot;
    // A turned rectangle is no longer upright, so the bounds need all four corners: the corner (1,
    // 1) lands at h = 1.414, which neither side shows on its own.
    rotationMatrix(F(45), &rot);
    transformRectBounds(&out, FixedRect{F(-1), F(-1), F(1), F(1)}, rot);
    EXPECT_NEAR(D(out.right), std::sqrt(2.0), 1e-4);
    EXPECT_NEAR(D(out.top), -std::sqrt(2.0), 1e-4);
}

// A polygon is a block with an 18-byte header and 8 bytes for each point. A rectangle takes five
// points, as the first is repeated to close it: 18 + 5 x 8 = 58.
TEST(FixedMatrix, Polygons) {
    FixedMatrix turn;
    rotationMatrix(F(90), &turn);
    Handle poly = rectPolygonHandle(F(4), F(3), F(1), F(1), &turn);
    ASSERT_TRUE(poly);
    ASSERT_EQ(HandleSize(poly), 58);
    auto* header = HandleAs<FixedPolygonHeader>(poly);
    EXPECT_EQ(header->size, 58);
    EXPECT_EQ(fixedPolygonPointCount(poly), 5);
    // Corners (1,1), (1,3), (4,3), (4,1) turn to (-h, v).
    const FixedPoint want[5] = {P(-1, 1), P(-3, 1), P(-3, 4), P(-1, 4), P(-1, 1)};
    auto* points = reinterpret_cast<FixedPoint*>(*poly + kFixedPolygonHeaderSize);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(points[i], want[i]) << i;
    EXPECT_EQ(header->bounds, (FixedRect{F(-3), F(1), F(-1), F(4)}));

    // The identity changes nothing, not even stale bounds.
    header->bounds = FixedRect{1, 2, 3, 4};
    transformFixedPolygon(poly, &kIdentityMatrix);
    EXPECT_EQ(HandleAs<FixedPolygonHeader>(poly)->bounds, (FixedRect{1, 2, 3, 4}));
    HandleDispose(poly);

    // A size word that claims more points than the block holds is cut to the block.
    Handle lying = rectPolygonHandle(0, 0, F(1), F(1), nullptr);
    // The size word now claims 1000 points while the block still holds five. The count must come
    // from the smaller of the two, or the transform below would read and write past the block.
    HandleAs<FixedPolygonHeader>(lying)->size = 18 + 8 * 1000;
    EXPECT_EQ(fixedPolygonPointCount(lying), 5);
    FixedMatrix shift = matrixOf(1, 0, 0, 1, 2, 0);
    // Adding 2 to h moves the unit square to left 2 and right 3. Bounds drawn from just the five
    // real points give exactly this.
    transformFixedPolygon(lying, &shift);
    EXPECT_EQ(HandleAs<FixedPolygonHeader>(lying)->bounds, (FixedRect{0, F(2), F(1), F(3)}));
    HandleAs<FixedPolygonHeader>(lying)->size = -5;
    EXPECT_EQ(fixedPolygonPointCount(lying), 0);
    HandleDispose(lying);
}

}  // namespace

namespace {

// A rectangle is mapped through the matrix, rounded to whole pixels and made into a region. A
// region argument of 0 asks for a new one that the caller must delete; otherwise the given region
// is refilled and returned.
TEST(FixedMatrix, RectangleRegions) {
    const FixedRect r{F(0.5), F(0.5), F(10.5), F(10.5)};
    HRGN made = rectRegionThroughMatrix(F(1), r, &kIdentityMatrix, false, 0);
    ASSERT_NE(made, 0u);
    SysRect box;
    GetRgnBox(made, &box);
    // Region boxes are listed as left, top, right, bottom, unlike FixedRect, which begins with the
    // top. The right and bottom edges are outside the region, so pixel 10 is in and 11 is out.
    EXPECT_EQ(box, (SysRect{0, 0, 11, 11})) << "corners (0, 0), (11, 0), (11, 11), (0, 11)";
    EXPECT_TRUE(PtInRegion(made, 10, 10));
    EXPECT_FALSE(PtInRegion(made, 11, 5));

    // Into a given region, with the view scale about the unit point.
    HRGN given = CreateRectRgn(100, 100, 200, 200);
    const FixedRect unit{F(1), F(1), F(11), F(6)};
    // The old contents at 100 to 200 are replaced. Scaling by 2 about (1, 1) takes the bottom from
    // 11 to 1 + 10 x 2 = 21 and the right from 6 to 1 + 5 x 2 = 11.
    EXPECT_EQ(rectRegionThroughMatrix(F(2), unit, &kIdentityMatrix, true, given), given);
    GetRgnBox(given, &box);
    EXPECT_EQ(box, (SysRect{1, 1, 11, 21}));
    EXPECT_EQ(rectRegionThroughMatrix(F(2), unit, &kIdentityMatrix, false, given), given);
    GetRgnBox(given, &box);
    EXPECT_EQ(box, (SysRect{1, 1, 6, 11})) << "the scale is used only when asked";

    FixedMatrix turn;
    rotationMatrix(F(90), &turn);
    // v from 0 to 4 becomes the new h, and h from 0 to 10 becomes v from -10 to 0, so the corners
    // change order and the box still has to come out with its top above its bottom.
    HRGN turned = rectRegionThroughMatrix(F(1), FixedRect{F(0), F(0), F(4), F(10)}, &turn, false, 0);
    GetRgnBox(turned, &box);
    EXPECT_EQ(box, (SysRect{0, -10, 4, 0})) << "(v, h) turns to (-h, v)";
    DeleteObject(made);
    // The calls that were passed this region returned the same handle, so it is deleted once.
    DeleteObject(given);
    DeleteObject(turned);
}

}  // namespace

namespace {

// invertMatrix takes its level from the current document at the time of the call, so one matrix
// gives two inverses as the document's level changes.
TEST(FixedMatrix, GeneralInverseFollowsTheCurrentDocument) {
    FixedMatrix m = matrixOf(1.25, 0.5, 0.5, 2, 3000.3, -1234.7);
    FixedMatrix older, exact, got;
    invertMatrixAtLevel(&m, &older, 4);
    invertMatrixAtLevel(&m, &exact, kExactFormatLevel);
    // A precondition of the test: if both rules gave one result, the comparisons below could not
    // tell which of them was used.
    ASSERT_NE(older, exact) << "the rounded rule gives another translation here";
    // The document counts as current while this object lives. Its level is changed between the
    // calls, which also shows that invertMatrix does not keep an earlier level or result.
    ScopedGeometryFacts document;
    document.level = 4;
    invertMatrix(&m, &got);
    EXPECT_EQ(got, older);
    document.level = kTodaysFormatLevel;
    invertMatrix(&m, &got);
    EXPECT_EQ(got, exact);
}

}  // namespace
