/*
 * Moves, scales, mirrors and turns items through applyMatrixToItem and rotateItemAroundPoint, then
 * compares bounds, angles and centres with values known in advance. Coordinates are 16.16 fixed
 * point with v before h, and v grows down the page. For turns, the tests read the centres first,
 * turn the items in place, and check the new centres against plain floating-point trigonometry, so
 * the expected positions do not depend on the code under test. Exact comparisons stand where no
 * rounding may show, and small tolerances where sines and cosines take part.
 */
#include "items/item_transforms.h"

#include <gtest/gtest.h>

#include <cmath>

#include "geometry/shape_bounds.h"
#include "geometry/tests/shape_test_support.h"
#include "items/item_accessors.h"
#include "items/item_edit_state.h"
#include "items/item_geometry_services.h"
#include "items/tests/tracking_fixture.h"
#include "items/tracker_geometry.h"
#include "geometry/shape_boolean.h"
#include "toolbox/api_error.h"

namespace {

// One unit is 65536, so 0x18000 comes out as 1.5.
double asDouble(Fixed f) { return f / 65536.0; }

// The centre of the item's untransformed bounds.
FixedPoint centreOf(const ItemObject* item) {
    const FixedRect r = trackedBounds(item);
    return {fixedMidpoint(r.top, r.bottom), fixedMidpoint(r.left, r.right)};
}

// Where p goes when turned by `degrees` (counter-clockwise on the page) about c, in points.
std::pair<double, double> turned(FixedPoint p, FixedPoint c, double degrees) {
    // Since v grows downward, the sine of dh is subtracted from v. A point 100 to the right of c
    // turned by 90 degrees lands at c.v - 100, straight above c. The pair is returned as (v, h).
    const double a = degrees * M_PI / 180.0;
    const double dv = asDouble(p.v - c.v), dh = asDouble(p.h - c.h);
    return {asDouble(c.v) - std::sin(a) * dh + std::cos(a) * dv, asDouble(c.h) + std::cos(a) * dh + std::sin(a) * dv};
}

TEST_F(TrackingTest, AMirroringMatrixTurnsABoxOverWithoutANegativeSize) {
    ItemObject* item = box(rectPts(100, 100, 200, 300));
    FixedMatrix mirror{};
    mirror.kind = kMatrixMirrorH;
    mirror.a = -kFixedOne;
    mirror.d = kFixedOne;
    // h becomes 400 - h, so the edges 100 and 300 land on each other's places. Without the
    // conversion to an angle, left and right would come out swapped.
    mirror.tx = pts(400);
    ASSERT_EQ(applyMatrixToItem(item, &mirror, 0, nullptr, 0), 0);
    // A half turn may be stored as 180 or as -180, hence the absolute value.
    EXPECT_NEAR(std::fabs(asDouble(item->rotation)), 180.0, 0.01);
    EXPECT_GE(item->skew, pts(-75));
    EXPECT_LE(item->skew, pts(75));
    // The outline holds top, left, bottom, right. Both differences must stay positive, because the
    // mirroring goes into the rotation and the skew and not into the size.
    EXPECT_GT(item->outline[2], item->outline[0]);
    EXPECT_GT(item->outline[3], item->outline[1]);
    const FixedPoint c = centreOf(item);
    EXPECT_NEAR(asDouble(c.h), 200.0, 0.01) << "the centre goes where the matrix takes it";
    EXPECT_NEAR(asDouble(c.v), 150.0, 0.01);
    EXPECT_NEAR(asDouble(item->outline[3] - item->outline[1]), 200.0, 0.01) << "the width stays";
}

TEST_F(TrackingTest, AScalingMatrixResizesBoxesLinesAndFlatOutlines) {
    ItemObject* plain = box(rectPts(100, 100, 200, 300));
    ItemObject* across = line({pts(400), pts(100)}, {pts(400), pts(300)});
    // Two points at v 500 make an outline of zero height, which a resize by ratio of heights could
    // not handle without dividing by zero.
    ShapeHandle flat = makeShape({{{pt(500, 100), pt(500, 300)}, 0, {}}});
    ItemObject* outline = outlineItem(flat);
    FixedMatrix twice;
    scalingMatrix(2 * kFixedOne, kFixedOne, &twice);  // twice as wide, about h = 0
    // The scaling is about h = 0, so it also moves: edges 100 and 300 become 200 and 600, while v
    // stays.
    for (ItemObject* item : {plain, across, outline}) ASSERT_EQ(applyMatrixToItem(item, &twice, 0, nullptr, 0), 0);
    EXPECT_EQ(trackedBounds(plain), rectPts(100, 200, 200, 600));
    EXPECT_EQ(plain->rotation, 0);
    EXPECT_EQ(trackedBounds(across), rectPts(400, 200, 400, 600));
    FixedRect r;
    // The transform changes the points behind the same handle, so the bounds are dropped first and
    // shapeBounds has to measure again.
    invalidateShapeBounds(flat, -1);
    shapeBounds(flat, &r);
    EXPECT_EQ(r, rectPts(500, 200, 500, 600)) << "an outline without height keeps none";

    FixedMatrix quarter;
    rotationMatrix(pts(90), &quarter);
    // The line was 400 wide after the doubling. The quarter turn goes into its rotation alone, so
    // the anchor points still share one v and stay 400 apart.
    ASSERT_EQ(applyMatrixToItem(across, &quarter, 0, nullptr, 0), 0);
    EXPECT_NEAR(asDouble(across->rotation), 90.0, 0.01) << "a line is kept horizontal with its angle";
    FixedPoint a, b;
    ItemGetAnchorPoints(across, &a, &b);
    EXPECT_EQ(a.v, b.v);
    EXPECT_NEAR(asDouble(b.h - a.h), 400.0, 0.01);
}

TEST_F(TrackingTest, LockedItemsAndEmptyGroupsAreRefused) {
    ItemObject* item = box(rectPts(100, 100, 200, 300));
    // The lock is set before the call. The refusal has to come back both as the result and through
    // lastErrorCode, with the bounds untouched.
    item->moveLock.setState(1, 0);
    FixedMatrix m;
    translationMatrix(pts(10), 0, &m);
    EXPECT_EQ(applyMatrixToItem(item, &m, 0, nullptr, 0), kApiLocked);
    EXPECT_EQ(lastErrorCode(), kApiLocked);
    EXPECT_EQ(trackedBounds(item), rectPts(100, 100, 200, 300));
    GroupItem* empty = group({});
    EXPECT_EQ(applyMatrixToItem(empty, &m, 0, nullptr, 0), kApiNoObject);
}

TEST_F(TrackingTest, AGroupTurnsAboutAPointWithEveryMember) {
    ItemObject* first = box(rectPts(100, 100, 200, 200), kItemPictureBox, false);
    ItemObject* second = box(rectPts(300, 250, 340, 330), kItemPictureBox, false);
    second->rotation = pts(10);
    ItemObject* stroke = line({pts(150), pts(300)}, {pts(150), pts(400)}, false);
    GroupItem* g = group({first, second, stroke});
    const FixedPoint pivot{pts(250), pts(250)};
    // The turn changes the members in place, so their centres have to be read before it.
    const FixedPoint before[] = {centreOf(first), centreOf(second), centreOf(stroke)};
    ItemObject* item = g;
    const uint8_t noRestore = 0;
    rotateItemAroundPoint({&item, pts(30), &pivot, &noRestore, false});
    // The depth counter must be back at zero once the turn of the group and its members has
    // returned.
    EXPECT_EQ(rotationDepth, 0);
    ItemObject* members[] = {first, second, stroke};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // A member both travels around the pivot and turns by the same angle about its own centre.
        // The centre alone therefore gives its new place, and the rotation is checked separately
        // below.
        const auto [v, h] = turned(before[i], pivot, 30);
        const FixedPoint now = centreOf(members[i]);
        EXPECT_NEAR(asDouble(now.v), v, 0.01);
        EXPECT_NEAR(asDouble(now.h), h, 0.01);
    }
    EXPECT_NEAR(asDouble(first->rotation), 30.0, 0.001);
    EXPECT_NEAR(asDouble(second->rotation), 40.0, 0.001) << "10 degrees and 30 more";
    EXPECT_EQ(trackedBounds(second).right - trackedBounds(second).left, pts(80)) << "sizes stay";
}

TEST_F(TrackingTest, RotatingFromTheEditStateDoesNotAccumulate) {
    ItemObject* stepped = box(rectPts(100, 100, 160, 190));
    ItemObject* direct = box(rectPts(100, 100, 160, 190));
    const FixedPoint pivot{pts(300), pts(280)};
    // The saved state must exist before the first call that restores from it.
    ASSERT_TRUE(buildItemEditState(stepped, true));
    const uint8_t restore = 1;
    // Each step passes the whole angle, not an increment, and starts again from the saved state.
    // The last call therefore leaves 77 degrees; adding the steps up would give 1 + 2 + ... + 77 =
    // 3003. The results must equal the direct turn bit for bit, so no rounding may pile up either.
    for (int degrees = 1; degrees <= 77; ++degrees) rotateItemAroundPoint({&stepped, pts(degrees), &pivot, &restore, true});
    clearItemEditState();
    const uint8_t noRestore = 0;
    rotateItemAroundPoint({&direct, pts(77), &pivot, &noRestore, true});
    EXPECT_EQ(stepped->rotation, direct->rotation);
    EXPECT_EQ(trackedBounds(stepped), trackedBounds(direct));
    // (130, 145) is the centre of the box from (100, 100) to (160, 190).
    const auto [v, h] = turned({pts(130), pts(145)}, pivot, 77);
    EXPECT_NEAR(asDouble(centreOf(direct).v), v, 0.01);
    EXPECT_NEAR(asDouble(centreOf(direct).h), h, 0.01);
}

}  // namespace

// A line's runaround path lies on the page: turning the line about a point carries the
// path with it, by as far as the line's centre moves.
TEST_F(TrackingTest, TurningALineAboutAPointCarriesItsRunaroundPath) {
    ItemObject* stroke = line({pts(100), pts(100)}, {pts(100), pts(200)});
    ShapeHandle path = newRectShape(rectPts(90, 90, 110, 210));
    ContourSpec runaround = itemRunaroundContour(*stroke);
    runaround.type = 2;
    // The contour refers to the path by its reference, so the handle held here shows what the turn
    // did to the path.
    runaround.auxData[0] = path.ref();
    setItemRunaroundContour(*stroke, runaround);
    const FixedPoint pivot{pts(100), pts(300)};
    const FixedPoint before = centreOf(stroke);
    ItemObject* item = stroke;
    const uint8_t noRestore = 0;
    rotateItemAroundPoint({&item, pts(90), &pivot, &noRestore, false});
    const FixedPoint after = centreOf(stroke);
    FixedRect r;
    invalidateShapeBounds(path, -1);
    shapeBounds(path, &r);
    // The path is shifted, not turned. The line's centre goes from (100, 150) to (250, 300), so
    // the path's left and top both go from 90 to 240. Turning the path itself would put its top at
    // 190 and its left at 290.
    EXPECT_NEAR(asDouble(r.left - pts(90)), asDouble(after.h - before.h), 0.01);
    EXPECT_NEAR(asDouble(r.top - pts(90)), asDouble(after.v - before.v), 0.01);
    EXPECT_NEAR(asDouble(after.v - before.v), 150.0, 0.01) << "a quarter turn about a point 150 points off";
    // The reference is taken out of the item before the path is disposed, so the line is not left
    // pointing at a freed handle.
    runaround.auxData[0] = 0;
    setItemRunaroundContour(*stroke, runaround);
    HandleDispose(path);
}
