// Degenerate and short contours through every reading and rewriting operation: each
// answers safely, and the sanitizer builds see any read past a contour.
#include <gtest/gtest.h>

#include "geometry/curve_flattening.h"
#include "geometry/point_in_shape.h"
#include "geometry/shape_bounds.h"
#include "geometry/tests/shape_test_support.h"
#include "geometry/vertex_kinds.h"

namespace {

// Each malformed shape goes through two kinds of test. Operations that read are run under two
// header values, and many of them have their answers discarded because finishing without a bad
// access is the point. Operations that rewrite each start from a newly made shape, after which the
// recorded sizes are compared with the size of the handle. The text beside each shape labels a
// failure.
struct Malformed {
    std::vector<ContourData> contours;
    const char* why;
};

std::vector<Malformed> malformedShapes() {
    return {
        {{}, "no contours"},
        {{{{}}}, "one contour of no points"},
        {{{{pt(1, 1)}}}, "one one-point polygon"},
        {{{{pt(1, 1)}, 0, {1}}}, "one-point polygon with a kind"},
        {{{asTriples({pt(1, 1)}), kContourBezier}}, "one Bezier vertex"},
        {{{{pt(1, 1)}, kContourBezier}}, "one-point Bezier"},
        {{{{pt(1, 1), pt(2, 2)}, kContourBezier}}, "two-point Bezier"},
        {{{{pt(1, 1), pt(2, 2), pt(3, 3), pt(4, 4)}, kContourBezier}}, "Bezier count not a multiple of 3"},
        {{{{}, kContourBezier}, {{pt(1, 1)}}, {rectPolygon(10, 10, 12, 12)}}, "empty contours beside a real one"},
    };
}

TEST(MalformedShapes, ReadingOperationsAnswerSafely) {
    for (const Malformed& m : malformedShapes()) {
        // The bitwise or promotes to int, so the cast is needed to give both elements of the
        // braced list the same type.
        for (uint16_t header : {kBuildingShapeFlags, static_cast<uint16_t>(kBuildingShapeFlags | kShapeStoredClosed)}) {
            SCOPED_TRACE(m.why);
            ShapeOwner o(makeShape(m.contours, header));
            FixedRect r;
            shapeBounds(o.s, &r);
            shapeBoundsWithControls(o.s, &r);
            shapeFlags(o.s);
            allContoursClosed(o.s);
            // The last shape does hold a rectangle, but beside two other contours, so it must be
            // refused as well.
            EXPECT_FALSE(isShapeRectangle(o.s));
            // Coordinates go in vertical first. The point (1, 1) is itself a vertex of several of
            // these shapes and must still count as outside.
            EXPECT_FALSE(pointInShape(pt(1, 1).v, pt(1, 1).h, o.s, nullptr, nullptr, false));
            EXPECT_FALSE(pointInShape(pt(1, 1).v, pt(1, 1).h, o.s, nullptr, nullptr, true));
            countLineCrossings(o.s, pt(1, 1).v);
            estimateRegionBytes(o.s);
            for (int c = 0; c < static_cast<int>(m.contours.size()); ++c) {
                int16_t ci = static_cast<int16_t>(c);
                // Four stored points, as in the Bezier contour with a wrong count, still fall
                // under the limit and must give no orientation.
                if (m.contours[c].points.size() < 5) { EXPECT_EQ(contourOrientation(shapeContour(o.s, c)), 0); }
                contourFlags(o.s, ci);
                // For a contour of one vertex, -1 and 1 lie just outside its range; for an empty
                // contour all three do.
                for (int16_t k : {-1, 0, 1}) {
                    shapeVertexPoint(o.s, ci, k);
                    shapeVertexKind(o.s, ci, k);
                    bezierSegmentPoints(o.s, ci, k);
                    vertexAngleBefore(o.s, ci, k);
                    vertexAngleAfter(o.s, ci, k);
                    tangentIntoVertex(o.s, ci, k);
                    tangentOutOfVertex(o.s, ci, k);
                }
                // Even an empty contour must give a real polygon handle, which the caller
                // disposes.
                Handle polygon = contourToFixedPolygon(shapeContour(o.s, c));
                EXPECT_TRUE(polygon);
                HandleDispose(polygon);
            }
        }
    }
}

TEST(MalformedShapes, RewritingOperationsKeepTheLayoutSound) {
    for (const Malformed& m : malformedShapes()) {
        SCOPED_TRACE(m.why);
        using Rewrite = void (*)(ShapeHandle);
        const Rewrite rewrites[] = {
            [](ShapeHandle s) { flattenShapeCurves(s); },
            [](ShapeHandle s) { EXPECT_EQ(convertToBezierContours(s, 1), noErr); },
            [](ShapeHandle s) { assignVertexKinds(s, 1); },
            [](ShapeHandle s) { flattenShapeToVertexCount(s, 3); },
            [](ShapeHandle s) {
                // The count is read again on each pass, so the loop follows the shape if a
                // deletion changes it.
                for (int16_t c = 0; c < shapeHeader(s)->contourCount; ++c) {
                    deleteContourVertex(s, c, 0);
                    // Index 0 is used again after the deletion, so a contour that had one vertex
                    // is asked about a vertex it may no longer have.
                    adjustControlBefore(s, c, 0);
                    adjustControlAfter(s, c, 0);
                }
            },
        };
        for (Rewrite rewrite : rewrites) {
            // A new shape for each rewrite keeps the result of one from becoming the input of the
            // next.
            ShapeOwner o(makeShape(m.contours));
            rewrite(o.s);
            // The handle may be larger than the data in use, but the data must not reach past its
            // end.
            EXPECT_LE(shapeDataSize(o.s), HandleSize(o.s));
            for (int c = 0; c < shapeHeader(o.s)->contourCount; ++c)
                EXPECT_LE(contourEndOffset(o.s, c), HandleSize(o.s)) << c;
        }
    }
}

}  // namespace
