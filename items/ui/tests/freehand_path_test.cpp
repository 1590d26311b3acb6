#include "items/ui/item_create_tracker.h"

#include <gtest/gtest.h>

#include <vector>

#include "geometry/shape_bounds.h"
#include "geometry/shape_builder.h"
#include "geometry/shape_handle.h"
#include "toolbox/memory.h"

namespace {

constexpr Fixed pts(double points) { return Fixed(points * 65536); }

// An open stroke of straight Bezier segments along v = 50 through the anchors at h.
ShapeHandle straightStroke(const std::vector<double>& h) {
    std::vector<FixedPoint> p;
    for (double x : h) {
        const FixedPoint a{pts(50), pts(x)};
        p.insert(p.end(), {a, a, a});
    }
    ShapeHandle s = newEmptyShape();
    addShapeContour(s, p.data(), int32_t(p.size()), int32_t(p.size()), 0, kContourBezier);
    return s;
}

}  // namespace

// A freehand line that leaves the spread's area is cut back to the area: whole segments up
// to the one that leaves, and of that one what eight halvings of its parameter find inside.
TEST(FreehandPath, AStrokeLeavingItsAreaIsCutBackToWhereItLeaves) {
    struct Case {
        const char* what;
        FixedRect area;
        int vertices;   // of the result; 0 for nothing left
        Fixed endH;     // where the result ends
    };
    const Case cases[] = {
        {"wholly inside", {0, 0, pts(100), pts(400)}, 4, pts(300)},
        {"leaving by one unit", {0, 0, pts(100), pts(300) - 1}, 4, pts(300) - 1},
        {"leaving far", {0, 0, pts(100), pts(150)}, 3, pts(150)},
        {"starting outside", {0, pts(10), pts(100), pts(400)}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShapeHandle stroke = straightStroke({0, 100, 200, 300});
        int trials = 0;
        ShapeHandle kept = FreehandPath::cutBackToFit(stroke, [&](ShapeHandle trial) {
            ++trials;
            FixedRect b{};
            shapeBounds(trial, &b);
            return b.left >= c.area.left && b.right <= c.area.right && b.top >= c.area.top &&
                   b.bottom <= c.area.bottom;
        });
        ASSERT_NE(kept, nullptr);
        if (c.vertices == 0) {
            EXPECT_TRUE(isEmptyShape(kept));
        } else {
            ASSERT_FALSE(isEmptyShape(kept));
            const ShapeContour* contour = shapeContour(kept, 0);
            EXPECT_TRUE(isBezierContour(contour));
            EXPECT_EQ(contourVertexCount(contour), c.vertices);
            FixedRect b{};
            shapeBounds(kept, &b);
            EXPECT_LE(b.right, c.area.right) << "inside the area";
            // Eight halvings of a segment of 100 points leave at most a point short.
            EXPECT_GE(b.right, c.endH - pts(1)) << "as far as it stays inside";
            EXPECT_EQ(b.left, pts(0));
        }
        if (c.vertices != 4 || c.endH != pts(300)) {
            EXPECT_GE(trials, FreehandPath::kCutHalvings) << "the leaving segment is halved";
        }
        HandleDispose(kept);
        HandleDispose(stroke);
    }
}

// A freehand box (closed on its first point) beyond its area keeps what lies inside the
// area less the margin.
TEST(FreehandPath, AClosedStrokeIsKeptToItsArea) {
    std::vector<FixedPoint> p;
    for (const FixedPoint a : {FixedPoint{pts(10), pts(10)}, FixedPoint{pts(10), pts(300)},
                               FixedPoint{pts(90), pts(300)}, FixedPoint{pts(90), pts(10)},
                               FixedPoint{pts(10), pts(10)}})
        p.insert(p.end(), {a, a, a});
    ShapeHandle box = newEmptyShape();
    addShapeContour(box, p.data(), int32_t(p.size()), int32_t(p.size()), 0, kContourBezier);
    const FixedRect area{0, 0, pts(100), pts(200)};
    ShapeHandle kept = FreehandPath::clipToArea(box, area);
    ASSERT_NE(kept, nullptr);
    ASSERT_FALSE(isEmptyShape(kept));
    FixedRect b{};
    shapeBounds(kept, &b);
    EXPECT_LE(b.right, area.right - FreehandPath::kAreaMargin + 1);
    EXPECT_GE(b.right, area.right - FreehandPath::kAreaMargin - 1);
    EXPECT_EQ(b.left, pts(10));
    HandleDispose(kept);
    HandleDispose(box);
}
