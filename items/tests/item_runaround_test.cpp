/*
 * Builds items by hand, gives them outlines, frames and runaround contours, and checks the bounds,
 * transforms, keep-free regions and text areas worked out from them. A runaround test sets the
 * outline, stores a contour, drops the cached region if the item was asked before, and then
 * requests a region that an Owned disposes at the end of its scope. The cache lives in the item
 * itself, so a test that changes an item between requests gets the old answer unless it discards
 * the cache. Group tests put local items into a group and empty its member list before those items
 * go away.
 */
#include <gtest/gtest.h>
#include <cstring>

#include "geometry/fixed_matrix.h"
#include "geometry/region_ref.h"
#include "geometry/shape_boolean.h"
#include "geometry/shape_bounds.h"
#include "items/group_item.h"
#include "items/item_accessors.h"
#include "items/item_geometry_services.h"
#include "items/item_kinds.h"
#include "items/item_runaround.h"
#include "items/text_box_item.h"
#include "items/tracker_geometry.h"

namespace {

constexpr Fixed kOne = 0x10000;
// Scales whole points to 16.16, so pt(10) is 0xA0000. Multiplying instead of shifting also holds
// for a negative v; from 32768 up the result no longer fits 32 bits.
constexpr Fixed pt(int v) { return v * kOne; }

// A rectangle item (shape code 5) from (top, left) to (bottom, right) in points.
void makeRect(ItemObject& item, int top, int left, int bottom, int right) {
    // The outline words go top, left, bottom, right, while IntRect and the contour insets go left,
    // top, right, bottom. Expected values have to be worked out with that swap in mind.
    item.shapeCode = 5;
    item.outline[0] = pt(top);
    item.outline[1] = pt(left);
    item.outline[2] = pt(bottom);
    item.outline[3] = pt(right);
}

// Fills a value-initialised contour with the type and the insets for left, top, right and bottom,
// then stores it in the item. Tests that have already asked the item for a region also call
// discardRunaroundCache after this.
void setRunaround(ItemObject& item, uint8_t type, Fixed a, Fixed b, Fixed c, Fixed d) {
    ContourSpec contour{};
    contour.type = type;
    setContourSpecRect(&contour, a, b, c, d);
    setItemRunaroundContour(item, contour);
}

// The whole-point bounds of a region; false for one without.
bool boundsOf(const RegionRef& r, IntRect* out) { return regionRefBounds(r.kind, r.region, out); }

// Disposes its region at the end of the scope, also when an ASSERT leaves the test early. Give
// each region to one Owned, because two holders would dispose it twice.
struct Owned {
    RegionRef r;
    explicit Owned(RegionRef region) : r(region) {}
    ~Owned() { disposeRegionRef(&r); }
};

TEST(ItemGeometryServices, BoundsWidenByTheFrame) {
    PlainItem box, line;
    makeRect(box, 10, 20, 110, 220);
    // The first geometry word is the frame width. A 2-point frame moves the top from 10 to 8 and
    // the right side from 220 to 222.
    box.geometry.words[0] = pt(2);
    FixedRect r;
    ItemGetBounds(&box, &r);
    EXPECT_EQ(r.top, pt(8));
    EXPECT_EQ(r.right, pt(222));
    line.shapeCode = 1;
    line.outline[0] = pt(50);
    line.outline[1] = pt(0);
    line.outline[2] = pt(50);
    line.outline[3] = pt(100);
    // For a line the width counts twice on each side: 50 - 2 * 3 = 44 above and 50 + 2 * 3 = 56
    // below.
    line.geometry.words[0] = pt(3);
    ItemGetBounds(&line, &r);
    EXPECT_EQ(r.top, pt(44)) << "a line by twice its width";
    EXPECT_EQ(r.bottom, pt(56));
    // An item left as it was constructed answers the empty rectangle, and r still holds the line's
    // bounds before the call, so a call that wrote nothing would fail here.
    PlainItem none;
    ItemGetBounds(&none, &r);
    EXPECT_EQ(r.top, kEmptyFixedRect.top);
}

TEST(ItemGeometryServices, GroupsCoverTheirMembersOnThePage) {
    GroupItem group;
    PlainItem a, b;
    makeRect(a, 0, 0, 10, 10);
    makeRect(b, 100, 100, 120, 140);
    b.rotation = pt(90);  // turned about its centre (110, 120): 40 tall, 20 wide
    ASSERT_EQ(addMember(group, &a, false), 0);
    ASSERT_EQ(addMember(group, &b, false), 0);
    FixedRect r;
    ItemGetBounds(&group, &r);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.left, 0);
    // Turned, b covers 110 ± 20 down and 120 ± 10 across, so both far sides lie at 130. Without
    // the rotation they would be 120 and 140. The tolerance of 2 is in 1/65536 point and allows
    // for rounding in the turn.
    EXPECT_NEAR(r.bottom, pt(130), 2);
    EXPECT_NEAR(r.right, pt(130), 2);
    // The members are locals declared after the group and so are destroyed before it. Emptying the
    // list keeps the group from holding pointers to dead items when its own turn comes.
    group.members.clear();
}

TEST(ItemGeometryServices, TheTransformTurnsAboutTheCentre) {
    PlainItem item;
    makeRect(item, 0, 0, 100, 200);
    FixedMatrix m;
    ItemGetTransform(&item, &m);
    EXPECT_EQ(classifyMatrix(m), classifyMatrix(*identityMatrix(&m))) << "no transform: identity";
    EXPECT_FALSE(ItemHasTransform(&item));
    item.rotation = pt(180);
    EXPECT_TRUE(ItemHasTransform(&item));
    ItemGetTransform(&item, &m);
    // Half a turn about the centre (50, 100) sends the corner (0, 0) to the opposite corner (100,
    // 200).
    const FixedPoint corner = transformPoint(0, 0, &m);
    EXPECT_NEAR(corner.v, pt(100), 2);
    EXPECT_NEAR(corner.h, pt(200), 2);
    // The centre is the fixed point of the turn. A rotation about the origin would move it to
    // (-50, -100).
    const FixedPoint centre = transformPoint(pt(50), pt(100), &m);
    EXPECT_NEAR(centre.v, pt(50), 2);
    EXPECT_NEAR(centre.h, pt(100), 2);
}

TEST(ItemRunaround, TypesWithoutAreaAndTypesAboveTheRange) {
    PlainItem item;
    makeRect(item, 0, 0, 50, 50);
    struct Case {
        uint8_t type;
        uint16_t wantKind;
        bool empty;
    };
    const Case cases[] = {
        {0, kRegionSystem, true},  // none
        {3, kRegionSystem, true},  // from a picture this item does not have
        {12, kRegionNone, true},   // above 9: no region at all
        {1, kRegionSystem, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        setRunaround(item, c.type, 0, 0, 0, 0);
        // The cases share one item, so the region cached for the previous type has to go before
        // the next request.
        discardRunaroundCache(item);
        Owned r(itemRunaroundRegion({&item, 0, 0, kRegionFlagSystem, kOne}));
        EXPECT_EQ(r.r.kind, c.wantKind);
        // Type 12 yields no region to test, so the emptiness column is read just for the kinds
        // that have one.
        if (c.wantKind != kRegionNone) {
            EXPECT_EQ(regionRefIsEmpty(&r.r), c.empty);
        }
    }
    // Bit 7 without bit 8: nothing kept free, whatever the type.
    setRunaround(item, 1, 0, 0, 0, 0);
    discardRunaroundCache(item);
    // 0x80 sets bit 7 and leaves bit 8 clear. Type 1 with zero insets gave a filled region in the
    // last case above, so the empty answer comes from the flag alone, and it still has the kind
    // that was asked for.
    item.firstFlags = 0x80;
    Owned hidden(itemRunaroundRegion({&item, 0, 0, kRegionFlagShape, kOne}));
    EXPECT_EQ(hidden.r.kind, kRegionShape);
    EXPECT_TRUE(regionRefIsEmpty(&hidden.r));
}

TEST(ItemRunaround, RectanglesWidenByOneInsetOrPerSide) {
    PlainItem item;
    makeRect(item, 100, 100, 200, 300);
    struct Case {
        Fixed insets[4];
        IntRect want;  // left, top, right, bottom
        const char* why;
    };
    // In the per-side case each side moves outward by its own inset: left 100 - 1, top 100 - 2,
    // right 300 + 3, bottom 200 + 4. Four different values would show up any two sides being
    // swapped.
    const Case cases[] = {
        {{pt(10), pt(10), pt(10), pt(10)}, {90, 90, 310, 210}, "equal insets: the outline moved outward"},
        {{pt(1), pt(2), pt(3), pt(4)}, {99, 98, 303, 204}, "per side: left, top, right, bottom"},
        {{0, 0, 0, 0}, {100, 100, 300, 200}, "no inset: the outline itself"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        setRunaround(item, 1, c.insets[0], c.insets[1], c.insets[2], c.insets[3]);
        discardRunaroundCache(item);
        Owned r(itemRunaroundRegion({&item, 0, 0, kRegionFlagSystem, kOne}));
        ASSERT_EQ(r.r.kind, kRegionSystem);
        IntRect b{};
        ASSERT_TRUE(boundsOf(r.r, &b));
        EXPECT_NEAR(b.left, c.want.left, 1);
        EXPECT_NEAR(b.top, c.want.top, 1);
        EXPECT_NEAR(b.right, c.want.right, 1);
        EXPECT_NEAR(b.bottom, c.want.bottom, 1);
    }
}

TEST(ItemRunaround, ADiagonalLineKeepsItsBandFreeNotItsBox) {
    PlainItem line;
    line.shapeCode = 1;
    line.outline[0] = pt(0);
    line.outline[1] = pt(0);
    line.outline[2] = pt(100);
    line.outline[3] = pt(100);
    line.geometry.words[0] = pt(2);
    setRunaround(line, 1, pt(3), pt(3), pt(3), pt(3));
    Owned r(itemRunaroundRegion({&line, 0, 0, kRegionFlagShape, kOne}));
    ASSERT_EQ(r.r.kind, kRegionShape);
    // The near point is 3 points across from the diagonal, about 2.1 measured squarely to it, so
    // it falls within the band. The corner point is about 57 points away though still inside the
    // 100-point box.
    const FixedPoint onLine{pt(50), pt(50)}, nearLine{pt(50), pt(53)}, corner{pt(90), pt(10)};
    EXPECT_TRUE(regionRefContainsPoint(&onLine, &r.r));
    EXPECT_TRUE(regionRefContainsPoint(&nearLine, &r.r)) << "within frame and inset of the line";
    EXPECT_FALSE(regionRefContainsPoint(&corner, &r.r)) << "inside the box, far from the line";
}

// A free contour of a ring (a 100-point square with a 40-point hole) and a 2-point speck
// beside it: the item's own shape keeps the ring free, never the speck, and the hole only
// while the runaround keeps all contours.
TEST(ItemRunaround, AFreeContoursHolesAndSpecksByThePruneFlag) {
    for (const uint8_t keepAll : {uint8_t(1), uint8_t(0)}) {
        SCOPED_TRACE(int(keepAll));
        ShapeHandle outer = newEmptyShape(), hole = newEmptyShape(), speck = newEmptyShape();
        ShapeHandle ring = newEmptyShape(), both = newEmptyShape();
        ASSERT_TRUE(outer && hole && speck && ring && both);
        setRectShapeFromCoords(outer, pt(0), pt(0), pt(100), pt(100));
        setRectShapeFromCoords(hole, pt(30), pt(30), pt(70), pt(70));
        // These coordinates run across first and then down, while the test points below are given
        // down first: the speck spans 110 to 112 by 5 to 7, and its point is {6, 111}.
        setRectShapeFromCoords(speck, pt(110), pt(5), pt(112), pt(7));
        ASSERT_TRUE(subtractShapes(outer, hole, ring));
        ASSERT_TRUE(unionShapes(ring, speck, both));
        // The results were written to shapes of their own, so the sources can go. The combined
        // shape is left out, because the item's outline refers to it from here on.
        for (ShapeHandle s : {outer, hole, speck, ring}) HandleDispose(s);
        PlainItem item;
        item.shapeCode = 11;
        // For shape code 11 the first outline word holds the reference of a shape handle, not a
        // coordinate.
        item.outline[0] = static_cast<int32_t>(both.ref());
        ContourSpec contour{};
        contour.type = 1;
        contour.pruneFlag = keepAll;
        setItemRunaroundContour(item, contour);
        Owned r(itemRunaroundRegion({&item, 0, 0, kRegionFlagShape, kOne}));
        ASSERT_EQ(r.r.kind, kRegionShape);
        const FixedPoint onRing{pt(10), pt(10)}, inHole{pt(50), pt(50)}, onSpeck{pt(6), pt(111)};
        EXPECT_TRUE(regionRefContainsPoint(&onRing, &r.r));
        EXPECT_FALSE(regionRefContainsPoint(&onSpeck, &r.r)) << "smaller than 4 points";
        // With the flag at 1 the hole stays a hole and its centre is outside the region. With 0
        // the inner contour is dropped, the ring is filled, and the centre counts as covered.
        EXPECT_EQ(regionRefContainsPoint(&inHole, &r.r), keepAll == 0) << "the hole is kept free with all contours";
    }
}

TEST(ItemRunaround, TheCacheServesUnscaledRequestsOnly) {
    PlainItem item;
    makeRect(item, 0, 0, 40, 40);
    setRunaround(item, 1, 0, 0, 0, 0);
    // The 1 after the item marks the request as scaled, with the scale as the last value. Neither
    // cache field may be filled from it.
    Owned scaled(itemRunaroundRegion({&item, 1, 0, kRegionFlagSystem, 2 * kOne}));
    EXPECT_EQ(item.runaroundRegionCache, 0u) << "a scaled request writes nothing";
    EXPECT_FALSE(item.runaroundShapeCache);

    Owned first(itemRunaroundRegion({&item, 0, 0, kRegionFlagSystem, kOne}));
    ASSERT_NE(item.runaroundRegionCache, 0u);
    // Owned disposes the region it was given. If that were the cached one, the item would be left
    // with a reference to a disposed region.
    EXPECT_NE(first.r.region, static_cast<uint64_t>(item.runaroundRegionCache)) << "the caller gets a copy";
    // The item moves without dropping its cache: the next request answers the cache.
    makeRect(item, 100, 100, 140, 140);
    Owned second(itemRunaroundRegion({&item, 0, 0, kRegionFlagSystem, kOne}));
    IntRect b{};
    ASSERT_TRUE(boundsOf(second.r, &b));
    EXPECT_EQ(b.top, 0);
    // The scale here is still one to one, so it is the 1 after the item, not the scale, that makes
    // the request pass the cache by.
    Owned scaledAgain(itemRunaroundRegion({&item, 1, 0, kRegionFlagSystem, kOne}));
    ASSERT_TRUE(boundsOf(scaledAgain.r, &b));
    EXPECT_EQ(b.top, 100) << "a scaled request never reads the cache";
    // After the discard the unscaled request follows the outline again. Code that moves an item
    // has to do the same for its runaround to keep up.
    discardRunaroundCache(item);
    Owned fresh(itemRunaroundRegion({&item, 0, 0, kRegionFlagSystem, kOne}));
    ASSERT_TRUE(boundsOf(fresh.r, &b));
    EXPECT_EQ(b.top, 100);
}

TEST(ItemRunaround, GroupsUniteTheirMembersAndSkipConstrainedOnes) {
    GroupItem group;
    PlainItem a, b;
    makeRect(a, 0, 0, 10, 10);
    makeRect(b, 50, 50, 60, 80);
    setRunaround(a, 1, 0, 0, 0, 0);
    setRunaround(b, 1, 0, 0, 0, 0);
    ASSERT_EQ(addMember(group, &a, false), 0);
    ASSERT_EQ(addMember(group, &b, false), 0);
    {
        Owned r(itemRunaroundRegion({&group, 0, 0, kRegionFlagShape, kOne}));
        IntRect bounds{};
        ASSERT_TRUE(boundsOf(r.r, &bounds));
        EXPECT_EQ(bounds.top, 0);
        EXPECT_EQ(bounds.right, 80);
    }
    // A constrained member other than the first drops out.
    b.constrained = 1;
    discardRunaroundCache(a);
    discardRunaroundCache(b);
    // The list is reordered directly so that b leads. Both members are now constrained: b counts
    // because it is first, and a is skipped, so the top is 50 where a union would give 0.
    group.members = {&b, &a};
    a.constrained = 1;
    Owned onlyFirst(itemRunaroundRegion({&group, 0, 0, kRegionFlagSystem, kOne}));
    IntRect bounds{};
    ASSERT_TRUE(boundsOf(onlyFirst.r, &bounds));
    EXPECT_EQ(bounds.top, 50) << "b is first now and stays";
    group.members.clear();
}

TEST(ItemRunaround, AGroupOfOnlySkippedMembersKeepsNothingFree) {
    GroupItem group;
    PlainItem lead, a, b;
    makeRect(a, 0, 0, 10, 10);
    makeRect(b, 20, 20, 30, 30);
    for (PlainItem* m : {&a, &b}) {
        setRunaround(*m, 1, 0, 0, 0, 0);
        m->constrained = 1;
    }
    setRunaround(lead, 0, 0, 0, 0, 0);  // the first member keeps nothing free itself
    // The lead has to be added first, since a constrained item in first place would still count.
    // Uniting nothing must give an empty region of the requested kind, not kRegionNone.
    for (PlainItem* m : {&lead, &a, &b}) ASSERT_EQ(addMember(group, m, false), 0);
    Owned r(itemRunaroundRegion({&group, 0, 0, kRegionFlagShape, kOne}));
    EXPECT_EQ(r.r.kind, kRegionShape);
    EXPECT_TRUE(regionRefIsEmpty(&r.r));
    group.members.clear();
}

TEST(ItemDrawing, ComplexDrawingForTransformsFlipsAndTextSettings) {
    PlainItem item;
    makeRect(item, 0, 0, 10, 10);
    EXPECT_FALSE(needsComplexDrawing(&item));
    item.skew = pt(10);
    EXPECT_TRUE(needsComplexDrawing(&item));
    // The skew is taken back so that the flip is tested alone.
    item.skew = 0;
    item.flipVertical = 1;
    EXPECT_TRUE(needsComplexDrawing(&item));
    TextBoxItem box;
    makeRect(box, 0, 0, 10, 10);
    EXPECT_FALSE(needsComplexDrawing(&box));
    // This text setting is enough to make an untransformed box complex.
    box.field24Value = pt(1);
    EXPECT_TRUE(needsComplexDrawing(&box));
    EXPECT_FALSE(needsComplexDrawing(nullptr));
}

}  // namespace

// A text box's area is its bounds less its insets; insets that carry a side past the 16.16
// range (a damaged box read from a file) give no area rather than a wrapped one.
TEST(TextAreaOfABox, InsetsPastTheRangeGiveNoArea) {
    // The insets go top, left, bottom, right, like the outline. In the failing cases subtracting
    // INT32_MIN from 100 or 200 points would give more than INT32_MAX, so the sum cannot be held
    // in a Fixed.
    struct Case {
        Fixed inset[4];
        bool area;
    } cases[] = {
        {{0x10000, 0x20000, 0x30000, 0x40000}, true},
        {{0, 0, 0, INT32_MIN}, false},
        {{0, 0, INT32_MIN, 0}, false},
    };
    for (const Case& c : cases) {
        TextBoxItem box;
        box.kind = kItemTextBox;
        box.shapeCode = 5;  // a rectangle
        ItemSetBounds(&box, FixedRect{0, 0, 100 << 16, 200 << 16});
        std::memcpy(box.textInsets.inset, c.inset, sizeof c.inset);
        FixedRect r;
        ItemGetTextArea(&box, &r);
        if (c.area) {
            EXPECT_EQ(r.top, 0x10000);
            EXPECT_EQ(r.left, 0x20000);
            EXPECT_EQ(r.bottom, (100 << 16) - 0x30000);
            EXPECT_EQ(r.right, (200 << 16) - 0x40000);
        } else {
            // The refusal has to write the empty rectangle, because r is not initialised before
            // the call.
            EXPECT_EQ(r.top, kEmptyFixedRect.top);
            EXPECT_EQ(r.bottom, kEmptyFixedRect.bottom);
        }
    }
}
