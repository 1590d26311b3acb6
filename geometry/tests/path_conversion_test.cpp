// Shapes to path objects and back: the element grammar both ways, round trips, the
// rounding of coordinates, the path forms of the shape operations and the add-on entries.
#include <gtest/gtest.h>

#include "geometry/fixed_polygon.h"
#include "geometry/path_conversion.h"
#include "geometry/shape_boolean.h"
#include "geometry/shape_bounds.h"
#include "geometry/tests/geometry_test_support.h"
#include "geometry/tests/shape_oracles.h"
#include "toolbox/api_error.h"
#include "toolbox/fixed_math.h"

namespace {

// Disposes of the path at the end of the scope. It must not be copied, since each copy would
// dispose of the same path, and it keeps the pointer it was built with, so it cannot follow a
// variable that later receives another path.
struct PathOwner {
    PathObject* p;
    explicit PathOwner(PathObject* path) : p(path) {}
    ~PathOwner() { ShapeDispose(p); }
};

// One path element in a form that compares exactly, with no tolerance on the doubles. x is the
// horizontal coordinate and y the vertical one, the reverse of the (v, h) order of FixedPoint.
struct El {
    int32_t kind;
    double x, y;
    friend bool operator==(const El&, const El&) = default;
};

// Copies the elements out before the list is freed, so the result stays valid after both the list
// and the path are gone.
std::vector<El> elementsOf(PathObject* path) {
    PathElementList list;
    PathElementListInit(&list);
    int32_t count = 0;
    path->getElements(&list, &count);
    std::vector<El> out;
    for (int32_t i = 0; i < count; ++i) {
        PathElement e;
        PathElementAt(&list, &e, i);
        out.push_back({e.kind, e.x, e.y});
    }
    PathElementListFree(&list);
    return out;
}

std::vector<int32_t> kindsOf(PathObject* path) {
    std::vector<int32_t> kinds;
    for (const El& e : elementsOf(path)) kinds.push_back(e.kind);
    return kinds;
}

// A path that hands out a given element list, as another producer of paths might.
class ScriptedPath : public PathObject {
public:
    explicit ScriptedPath(std::vector<El> elements) : elements_(std::move(elements)) {}
    void getElements(PathElementList* list, int32_t* count) override {
        // Clears first, so that a list used for an earlier call does not keep its old elements in
        // front of the new ones.
        list->elements.clear();
        for (const El& e : elements_) {
            PathElement p;
            p.kind = e.kind;
            p.x = e.x;
            p.y = e.y;
            list->elements.push_back(p);
        }
        *count = static_cast<int32_t>(elements_.size());
    }
    void isEmpty(uint8_t* out) override { *out = elements_.empty(); }

private:
    std::vector<El> elements_;
};

TEST(ShapeToRegion, FollowsTheElementGrammar) {
    EXPECT_EQ(shapeToRegion(nullptr), nullptr);
    ShapeHandle none = nullptr;
    EXPECT_EQ(shapeToRegion(&none), nullptr);

    struct Case {
        std::vector<ContourData> contours;
        std::vector<int32_t> kinds;
        const char* why;
    };
    // A closed contour does not emit its repeated last point as an extra element: the polygon of 5
    // points gives 4 elements, with kind 10 on the last. The closed Bezier contour has 4 vertices,
    // thus 3 segments of 3 points each after the start, which makes 1 + 9 = 10 elements, ending in
    // kind 12. An open contour has no closing kind.
    const Case cases[] = {
        {{{{}}}, {}, "one contour of no points: an empty path"},
        {{{rectPolygon(0, 0, 10, 10)}}, {3, 2, 2, 10}, "a rectangle: one rectangle figure"},
        {{{{pt(0, 0), pt(0, 10), pt(5, 15), pt(10, 5), pt(0, 0)}}}, {3, 2, 2, 2, 10}, "closed polygon of 5 points"},
        {{{{pt(0, 0), pt(0, 10), pt(5, 15)}}}, {3, 2, 2}, "open polygon of 3 points"},
        {{{asTriples({pt(0, 0), pt(0, 10), pt(10, 5), pt(0, 0)}), kContourBezier}},
         {5, 4, 4, 4, 4, 4, 4, 4, 4, 12},
         "closed Bezier contour of 4 vertices"},
        {{{asTriples({pt(0, 0)}), kContourBezier}}, {}, "a single Bezier vertex adds nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ShapeOwner o(makeShape(c.contours));
        PathOwner path(shapeToRegion(&o.s));
        ASSERT_TRUE(path.p);
        EXPECT_EQ(kindsOf(path.p), c.kinds);
    }
    // Four different edges make a swap of coordinates visible: the first corner has top 1 and left
    // 2, so the element must hold x = 2 and y = 1.
    ShapeOwner rect(makeShape({{rectPolygon(1, 2, 3, 4)}}));
    PathOwner path(shapeToRegion(&rect.s));
    EXPECT_EQ(elementsOf(path.p).front(), (El{3, 2, 1}));
}

TEST(PathToShape, ReadsTheElementGrammar) {
    const FixedPoint P0 = pt(0, 0), C1 = pt(-5, 5), C2 = pt(-5, 15), P1 = pt(0, 20), D1 = pt(5, 25), D2 = pt(10, 25),
                     P2 = pt(10, 20);
    // Swaps the order on the way in, h to x and v to y, so that the tables can be written in
    // FixedPoint terms.
    auto e = [](int32_t kind, FixedPoint p) { return El{kind, D(p.h), D(p.v)}; };
    struct Case {
        std::vector<El> elements;
        bool bezier;
        std::vector<FixedPoint> points;
        const char* why;
    };
    // Bezier results are triples of incoming handle, vertex and outgoing handle. In the closed
    // single curve the last control C2 wraps round to become the incoming handle of the first
    // vertex, giving C2, P0, C1 twice. In an open run the outer handles fall on their vertices,
    // hence P0, P0 at the start and P2, P2 at the end. A line before a curve becomes a segment
    // with both handles retracted. In the stray row only P0 and P1 leave points.
    const Case cases[] = {
        {{e(3, pt(0, 0)), e(2, pt(0, 10)), e(2, pt(10, 10)), e(10, pt(10, 0))},
         false,
         {pt(0, 0), pt(0, 10), pt(10, 10), pt(10, 0), pt(0, 0)},
         "closing line away from the start repeats it"},
        {{e(3, pt(0, 0)), e(2, pt(0, 10)), e(2, pt(10, 10)), e(10, pt(0, 0))},
         false,
         {pt(0, 0), pt(0, 10), pt(10, 10), pt(0, 0)},
         "closing line onto the start"},
        {{e(5, P0), e(4, C1), e(4, C2), e(12, P0)}, true, {C2, P0, C1, C2, P0, C1}, "closed single curve"},
        {{e(5, P0), e(4, C1), e(4, C2), e(4, P1), e(4, D1), e(4, D2), e(4, P2)},
         true,
         {P0, P0, C1, C2, P1, D1, D2, P2, P2},
         "open run of two curves"},
        {{e(3, P0), e(2, P1), e(4, C1), e(4, C2), e(4, P2)},
         true,
         {P0, P0, P0, P1, P1, C1, C2, P2, P2},
         "a line then a curve keeps the curve"},
        {{e(2, P1), e(4, C1), e(0, P2), e(3, P0), e(2, P1), e(12, P2)}, false, {P0, P1}, "stray elements"},
        {{e(5, P0), e(1, P2), e(4, C1), e(4, C2), e(4, P1), e(4, D1), e(12, D2)},
         true,
         {C1, C2, P1, D1, D2, P2},
         "a curved figure without a first vertex leaves its first control alone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ScriptedPath path(c.elements);
        ShapeOwner s(pathToShape(&path));
        ASSERT_TRUE(s.s);
        // Asserted before the contour is read, because the checks below index contour 0.
        ASSERT_EQ(shapeHeader(s.s)->contourCount, 1);
        EXPECT_EQ(isBezierContour(contourAt(*s.s, 0)), c.bezier);
        EXPECT_EQ(contourPointList(s.s, 0), c.points);
    }
    // A path without elements gives null, not a shape without contours.
    ScriptedPath nothing({});
    EXPECT_EQ(pathToShape(&nothing), nullptr);
}

TEST(PathToShape, RoundTripsShapes) {
    // Covers a closed polygon, a closed curve and an open polygon in one shape, so the order and
    // the kind of the contours are tested too. Points are compared exactly; 52.25 is a whole
    // number of 1/65536 units and loses nothing on the way through doubles.
    ShapeOwner o(makeShape({{{pt(0, 0), pt(0, 10), pt(5, 15), pt(10, 5), pt(0, 0)}},
                            circleContour(100, 120, 30),
                            {{pt(50, 50), pt(60, 55), pt(70, 52.25)}}}));
    PathOwner path(shapeToRegion(&o.s));
    ShapeOwner back(pathToShape(path.p));
    ASSERT_EQ(shapeHeader(back.s)->contourCount, 3);
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(isBezierContour(contourAt(*back.s, c)), isBezierContour(contourAt(*o.s, c)));
        EXPECT_EQ(contourPointList(back.s, c), contourPointList(o.s, c));
    }
}

TEST(PolygonToPath, GoesThroughTheShapeOfThePolygon) {
    const std::vector<FixedPoint> square = rectPolygon(0, 0, 10, 10);
    Handle polygon = HandleNewClear(kFixedPolygonHeaderSize + 8 * static_cast<int32_t>(square.size()));
    // The size field counts the header as well as the points at 8 bytes each, and is only 16 bits
    // wide, so a polygon built this way must stay below 32768 bytes.
    HandleAs<FixedPolygonHeader>(polygon)->size = static_cast<int16_t>(HandleSize(polygon));
    memcpy(*polygon + kFixedPolygonHeaderSize, square.data(), 8 * square.size());
    // Moves by 5 horizontally and 0 vertically, so the corner at the origin arrives as x = 5, y =
    // 0.
    const FixedMatrix move{kMatrixTranslation, kFixedOne, 0, 0, kFixedOne, F(5), F(0)};
    PathOwner path(polygonToPath(&polygon, &move, false, false, 0));
    ASSERT_TRUE(path.p);
    EXPECT_EQ(kindsOf(path.p), (std::vector<int32_t>{3, 2, 2, 10}));
    EXPECT_EQ(elementsOf(path.p).front(), (El{3, 5, 0}));
    HandleDispose(polygon);
    PathOwner none(polygonToPath(nullptr, nullptr, false, false, 0));
    EXPECT_FALSE(none.p);
}

TEST(PathCoordinates, RoundHalfAwayFromZeroAndSaturate) {
    // Half a unit of 16.16 rounds outward on both sides, and 0.49 of a unit drops to zero. 1.25 is
    // 81920 units, or 0x14000. A value of 1e12 lies far outside the 16.16 range and stops at its
    // limit. NaN needs a rule of its own, because converting it to an integer is undefined in C++.
    const struct {
        double x;
        Fixed want;
    } cases[] = {{-0.5 / 65536, -1}, {0.5 / 65536, 1}, {0.49 / 65536, 0}, {-0.49 / 65536, 0}, {1.25, 0x14000},
                 {1e12, kFixedMax}, {-1e12, kFixedMin}, {std::nan(""), 0}};
    for (const auto& c : cases) EXPECT_EQ(pathCoordinateToFixed(c.x), c.want) << c.x;
}

// Builds the path by way of a shape. The caller owns the result and has to dispose of it.
PathObject* rectPath(double top, double left, double bottom, double right) {
    ShapeOwner o(makeShape({{rectPolygon(top, left, bottom, right)}}));
    return shapeToRegion(&o.s);
}

// The signed area depends on the direction of the contours, so its magnitude is taken. A path that
// converts to no shape counts as 0.
double pathArea(PathObject* path) {
    ShapeOwner s(pathToShape(path));
    return s.s ? std::abs(totalSignedArea(polygonOf(s.s))) : 0;
}

TEST(PathCombinations, RunTheShapeOperation) {
    PathOwner a(rectPath(0, 0, 10, 10)), b(rectPath(5, 5, 15, 15)), empty(PathObjectNew(1));
    struct Case {
        bool (*op)(PathObject*, PathObject*, PathObject**);
        double area;
        const char* why;
    };
    // Two squares of area 100 overlap in a 5 by 5 corner: the union is 100 + 100 - 25 = 175, the
    // difference 100 - 25 = 75 and the exclusive or 175 - 25 = 150.
    const Case cases[] = {
        {unionPaths, 175, "union"},
        {intersectPaths, 25, "intersection"},
        {subtractPaths, 75, "difference"},
        {xorPaths, 150, "exclusive or"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Starts with a path already in place, so the operation has to replace an existing
        // destination. A raw pointer is used because the operation changes it; a PathOwner would
        // still hold the old path.
        PathObject* dest = rectPath(0, 0, 1, 1);
        EXPECT_TRUE(c.op(a.p, b.p, &dest));
        EXPECT_NEAR(pathArea(dest), c.area, 1e-6);
        PathObject* kept = dest;
        EXPECT_FALSE(c.op(empty.p, empty.p, &dest));
        EXPECT_EQ(dest, kept) << "two empty operands leave the destination";
        ShapeDispose(dest);
    }
    // A null destination is accepted as well, and one empty operand is not a failure: the union is
    // then the other square.
    PathObject* dest = nullptr;
    EXPECT_TRUE(unionPaths(empty.p, b.p, &dest));
    EXPECT_NEAR(pathArea(dest), 100, 1e-6);
    // The destination may be an operand: it is released only after the result exists.
    EXPECT_TRUE(intersectPaths(dest, a.p, &dest));
    EXPECT_NEAR(pathArea(dest), 25, 1e-6);
    // The rectangle spans 6 to 20 in v and 6 to 8 in h. The square left from the step before spans
    // 5 to 10 both ways, so 4 by 2 remains, an area of 8.
    const FixedRect clip{F(6), F(6), F(20), F(8)};
    EXPECT_TRUE(intersectPathWithRect(&clip, dest, &dest));
    EXPECT_NEAR(pathArea(dest), 8, 1e-6);
    ShapeDispose(dest);
}

TEST(PathMeasures, BoundsAndRectangleTest) {
    PathOwner empty(PathObjectNew(1)), rect(rectPath(1, 2, 3, 4));
    // Filled with ones so that the zeros expected for an empty path show that the bounds were
    // written.
    FixedRect b{1, 1, 1, 1};
    pathBounds(empty.p, &b);
    EXPECT_TRUE(RectEqual(b, (FixedRect{0, 0, 0, 0})));
    pathBounds(rect.p, &b);
    EXPECT_TRUE(RectEqual(b, (FixedRect{F(1), F(2), F(3), F(4)})));
    ShapeOwner circle(makeShape({circleContour(50, 50, 10)}));
    PathOwner round(shapeToRegion(&circle.s));
    pathBounds(round.p, &b);
    FixedRect exact;
    shapeBounds(circle.s, &exact);
    // A curved path gets bounds 16 units, 1/4096 of a point, wider than those of its shape, while
    // the rectangle above is measured exactly.
    EXPECT_EQ(b.left, exact.left - 16);
    EXPECT_EQ(b.bottom, exact.bottom + 16);

    EXPECT_FALSE(pathIsRectangle(empty.p));
    EXPECT_TRUE(pathIsRectangle(rect.p));
    EXPECT_FALSE(pathIsRectangle(round.p));

    double x = 7, y = 7;
    EXPECT_TRUE(shapeBoundsCentreXY(&circle.s, &x, &y));
    EXPECT_DOUBLE_EQ(x, 50);
    EXPECT_DOUBLE_EQ(y, 50);
}

TEST(PathEntries, CheckArgumentsAndReportFailures) {
    std::vector<int32_t> reported;
    // The reporter holds a reference to the local vector, so it must be removed before the vector
    // goes away. Keep to EXPECT in this test: a failed ASSERT would return early and leave the
    // reporter installed.
    setApiErrorReporter([&](int32_t code, int32_t) { reported.push_back(code); });
    ShapeOwner o(makeShape({{rectPolygon(0, 0, 10, 10)}}));
    PathObject* path = nullptr;
    ShapeHandle shape = nullptr;
    EXPECT_EQ(shapeToPathChecked(nullptr, &path), 4);
    EXPECT_EQ(shapeToPathChecked(o.s, nullptr), 5);
    EXPECT_EQ(pathToShapeChecked(nullptr, &shape), 4);
    EXPECT_EQ(shapeToPathChecked(o.s, &path), 0);
    PathOwner owner(path);
    EXPECT_EQ(pathToShapeChecked(path, nullptr), 5);
    // One entry for each refused call, in call order. The successful conversion between the third
    // and the fourth adds nothing.
    EXPECT_EQ(reported, (std::vector<int32_t>{4, 5, 4, 5}));

    EXPECT_EQ(pathToShapeChecked(path, &shape), 0);
    ShapeOwner back(shape);
    EXPECT_TRUE(isShapeRectangle(shape));

    // A path that claims area but yields no elements converts to nothing: 12, unreported.
    struct NoElements : ScriptedPath {
        NoElements() : ScriptedPath({}) {}
        void isEmpty(uint8_t* out) override { *out = 0; }
    } broken;
    ShapeHandle none = nullptr;
    EXPECT_EQ(pathToShapeChecked(&broken, &none), 12);
    EXPECT_EQ(lastErrorCode(), 12);
    EXPECT_FALSE(none);
    PathOwner empty(PathObjectNew(1));
    // An empty path also yields a null shape but returns 0, so a caller has to tell failure from
    // emptiness by the code, not by the handle.
    EXPECT_EQ(pathToShapeChecked(empty.p, &none), 0);
    EXPECT_FALSE(none);
    // Still the four argument errors from above: the code 12 can be read through lastErrorCode but
    // did not reach the reporter.
    EXPECT_EQ(reported.size(), 4u);
    setApiErrorReporter(nullptr);
}

}  // namespace

namespace {

TEST(GrownShapeCopy, GrowsACopyOrAnswersNull) {
    ShapeHandle square = newRectShape({F(10), F(10), F(30), F(30)});
    const double one = 1.0, two = 2.0, minus = -1.0, tiny = 1.0 / 1000;
    ShapeHandle grown = grownShapeCopy(square, &one, &two);
    ASSERT_NE(grown, nullptr);
    FixedRect r;
    shapeBounds(grown, &r);
    // Each side moves out by 2, from 10..30 to 8..32.
    EXPECT_EQ(r, (FixedRect{F(8), F(8), F(32), F(32)}));
    shapeBounds(square, &r);
    EXPECT_EQ(r, (FixedRect{F(10), F(10), F(30), F(30)}));  // the original stays
    disposeHandleRef(&grown);
    EXPECT_EQ(grownShapeCopy(square, &one, &minus), nullptr);
    // A very small growth still returns a new handle, equal in content to the input, where a
    // negative one returns null. The caller disposes of the copy separately from the original.
    ShapeHandle same = grownShapeCopy(square, &one, &tiny);
    ASSERT_NE(same, nullptr);
    EXPECT_TRUE(shapesIdentical(same, square));
    disposeHandleRef(&same);
    ShapeHandle empty = newEmptyShape();
    EXPECT_EQ(grownShapeCopy(empty, &one, &two), nullptr);
    disposeHandleRef(&empty);
    disposeHandleRef(&square);
}

}  // namespace
