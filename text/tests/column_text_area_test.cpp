/*
 * Tests how the room left for text in a column follows from its rectangle and a runaround region,
 * and the check that tells whether a contour is an upright rectangle. Contours are built in plain
 * memory, so points, Bezier flag and corner kinds can be varied one at a time. columnTextArea
 * answers twice: in the ColumnArea it returns and by rewriting the column rectangle it is given. A
 * test that calls it again must therefore restore the column first.
 */
#include "text/composition/column_text_area.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "text/tests/line_test_values.h"

namespace {

using line_test::pt;

// A contour record in plain memory: the head, the points, then (with kinds) a kind byte
// per vertex.
class ContourBytes {
public:
    // The bezier argument only sets the flag and converts no points. A caller wanting a
    // well-formed Bezier contour passes the points through asBezier first.
    ContourBytes(const std::vector<FixedPoint>& points, bool bezier, const std::vector<uint8_t>* kinds = nullptr) {
        ShapeContour head{};
        head.flags = uint16_t((bezier ? kContourBezier : 0) | (kinds ? kContourHasKinds : 0));
        head.pointCount = int16_t(points.size());
        // Each point takes 8 bytes, so five points need 40 after the head. resize clears the
        // buffer, so any part of the kind area beyond the copied kinds stays zero.
        bytes_.resize(kContourHeadSize + 8 * points.size() + (kinds ? kindAreaSize(int(kinds->size())) : 0));
        std::memcpy(bytes_.data(), &head, sizeof head);
        std::memcpy(bytes_.data() + kContourHeadSize, points.data(), 8 * points.size());
        if (kinds) std::memcpy(bytes_.data() + kContourHeadSize + 8 * points.size(), kinds->data(), kinds->size());
    }
    // Points into bytes_, so it is valid only while this object lives.
    const ShapeContour* contour() const { return reinterpret_cast<const ShapeContour*>(bytes_.data()); }

private:
    std::vector<uint8_t> bytes_;
};

FixedPoint at(Fixed v, Fixed h) { return FixedPoint{v, h}; }

// The corners of a rectangle from (top, left) to (bottom, right), starting at a given
// corner and going clockwise on the page, closed.
std::vector<FixedPoint> rectangle(Fixed top, Fixed left, Fixed bottom, Fixed right, int start = 0) {
    const FixedPoint c[4] = {at(top, left), at(top, right), at(bottom, right), at(bottom, left)};
    std::vector<FixedPoint> out;
    // Five steps over four corners repeat the first one and so close the contour: start 2 gives
    // corners 2, 3, 0, 1, 2.
    for (int k = 0; k <= 4; ++k) out.push_back(c[(start + k) % 4]);
    return out;
}

// Each anchor is written three times, so the control points lie on it and the sides stay straight.
// Five anchors become 15 points.
std::vector<FixedPoint> asBezier(const std::vector<FixedPoint>& anchors) {
    std::vector<FixedPoint> out;
    for (const FixedPoint& p : anchors) out.insert(out.end(), {p, p, p});
    return out;
}

TEST(AxisAlignedRectangle, AcceptsRectanglesWithinTheTolerance) {
    struct Case {
        std::vector<FixedPoint> points;
        bool bezier, expected;
        const char* why;
    };
    std::vector<FixedPoint> skewed = rectangle(0, 0, pt(50), pt(80));
    skewed[1].v += 16;  // one corner 16 units off: still a rectangle
    std::vector<FixedPoint> tooSkewed = rectangle(0, 0, pt(50), pt(80));
    // One unit more than the accepted case, which pins the limit from both sides. A point has
    // 65536 units, so 16 of them are 1/4096 of a point.
    tooSkewed[1].v += 17;
    std::vector<FixedPoint> fourPoints = rectangle(0, 0, pt(5), pt(5));
    fourPoints.pop_back();
    std::vector<FixedPoint> open = rectangle(0, 0, pt(50), pt(80));
    // The last point still lies on the left side but one point below the first, so only the
    // closing fails.
    open[4] = at(pt(1), 0);
    const Case cases[] = {
        {rectangle(0, 0, pt(50), pt(80)), false, true, "polygon"},
        {skewed, false, true, "16 units off"},
        {tooSkewed, false, false, "17 units off"},
        {{at(0, pt(10)), at(pt(10), pt(20)), at(pt(20), pt(10)), at(pt(10), 0), at(0, pt(10))}, false, false,
         "a diamond"},
        {fourPoints, false, false, "four points only"},
        {open, false, false, "not closed"},
        {asBezier(rectangle(0, 0, pt(50), pt(80))), true, true, "Bezier anchors"},
        {asBezier(tooSkewed), true, false, "Bezier anchors off"},
        {rectangle(0, 0, pt(50), pt(80)), true, false, "5 points read as a Bezier contour"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ContourBytes bytes(c.points, c.bezier);
        FixedPoint corners[4];
        EXPECT_EQ(isAxisAlignedRectangle(bytes.contour(), corners), c.expected);
    }
    FixedPoint corners[4];
    // A null contour is answered with false, not read.
    EXPECT_FALSE(isAxisAlignedRectangle(nullptr, corners));
}

TEST(AxisAlignedRectangle, CornerKindsMustAllHaveBitZero) {
    // The 3 in the good list passes because its bit zero is set; other bits don't matter. The
    // trailing 0 belongs to the closing point, which repeats the first corner and isn't checked.
    // In the bad list the 0 at the second corner is enough to refuse the contour.
    const std::vector<uint8_t> good = {1, 1, 1, 3, 0}, bad = {1, 0, 1, 1, 1};
    ContourBytes withGood(rectangle(0, 0, pt(5), pt(5)), false, &good);
    ContourBytes withBad(rectangle(0, 0, pt(5), pt(5)), false, &bad);
    FixedPoint corners[4];
    EXPECT_TRUE(isAxisAlignedRectangle(withGood.contour(), corners));
    EXPECT_FALSE(isAxisAlignedRectangle(withBad.contour(), corners));
}

TEST(AxisAlignedRectangle, CornersStartAtTheTopLeftWhereverTheContourStarts) {
    // With start 2 the contour begins at (50, 80), yet corners[0] must still be (10, 20).
    for (int start = 0; start < 4; ++start) {
        SCOPED_TRACE(start);
        ContourBytes bytes(rectangle(pt(10), pt(20), pt(50), pt(80), start), false);
        FixedPoint corners[4];
        ASSERT_TRUE(isAxisAlignedRectangle(bytes.contour(), corners));
        EXPECT_EQ(corners[0].v, pt(10));
        EXPECT_EQ(corners[0].h, pt(20));
        EXPECT_EQ(corners[1].h, pt(80));  // then around the contour
        EXPECT_EQ(corners[2].v, pt(50));
        EXPECT_EQ(corners[3].h, pt(20));
    }
}

class ColumnTextArea : public testing::Test {
protected:
    // The fixture owns the region, so a test need not release the last one it made.
    void TearDown() override { disposeRegionRef(&runaround); }
    // Overwrites the member without releasing what it held. A test that calls this twice disposes
    // of the first region in between.
    void runaroundRect(Fixed top, Fixed left, Fixed bottom, Fixed right) {
        const FixedRect r{top, left, bottom, right};
        runaround = newRectRegionRef(&r, kRegionFlagShape);
    }
    RegionRef runaround;
    // In the order top, left, bottom, right: 200 points high and 100 wide.
    FixedRect column{0, 0, pt(200), pt(100)};
};

TEST_F(ColumnTextArea, NoRunaroundLeavesTheWholeColumn) {
    const ColumnArea a = columnTextArea(runaround, &column, 13);
    // Empty is also reported when a runaround covers the whole column. The column rectangle tells
    // the two apart: here its right edge stays at 100 points, there it becomes 0.
    EXPECT_TRUE(a.empty);
    EXPECT_TRUE(a.simple);
    EXPECT_EQ(a.inset, 0);
    EXPECT_EQ(column.right, pt(100));
}

TEST_F(ColumnTextArea, RunaroundCoveringTheColumnEmptiesIt) {
    runaroundRect(-pt(10), -pt(10), pt(300), pt(300));
    const ColumnArea a = columnTextArea(runaround, &column, 13);
    EXPECT_TRUE(a.empty);
    EXPECT_EQ(column.bottom, 0);
    EXPECT_EQ(column.right, 0);
}

TEST_F(ColumnTextArea, ARectangularRestIsSimpleFromVersionElevenOn) {
    struct Case {
        int16_t version;
        bool simple;
        Fixed inset;
    };
    // The inset is the width taken away, 100 - 60 = 40 points. Version 10 reports 0 although its
    // column shrinks just the same.
    const Case cases[] = {{10, false, 0}, {11, true, pt(40)}, {13, true, pt(40)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        disposeRegionRef(&runaround);
        runaroundRect(-pt(10), pt(60), pt(300), pt(300));  // takes the right 40 points
        // The previous pass cut the column to 60 points. Left like that, it would end where the
        // runaround begins, and nothing would be taken from it.
        column = FixedRect{0, 0, pt(200), pt(100)};
        const ColumnArea a = columnTextArea(runaround, &column, c.version);
        EXPECT_FALSE(a.empty);
        EXPECT_EQ(a.simple, c.simple);
        EXPECT_EQ(a.inset, c.inset);
        // Either way the column shrinks to what is left.
        EXPECT_EQ(column.left, 0);
        EXPECT_EQ(column.right, pt(60));
        EXPECT_EQ(column.bottom, pt(200));
    }
}

TEST_F(ColumnTextArea, ANotchedRestIsNotSimpleAndKeepsItsBounds) {
    // Only the band from 50 to 80 points loses its right 40 points. The text area above and below
    // still reaches 100, so the bounds of what is left equal the whole column.
    runaroundRect(pt(50), pt(60), pt(80), pt(300));  // a notch out of the right edge
    const ColumnArea a = columnTextArea(runaround, &column, 13);
    EXPECT_FALSE(a.empty);
    EXPECT_FALSE(a.simple);
    EXPECT_EQ(a.inset, 0);
    EXPECT_EQ(column.right, pt(100));
    EXPECT_EQ(column.bottom, pt(200));
}

}  // namespace
