// Picture-box outlines: the runaround outline of each runaround type, its cache, the
// refusal of other items, the area the picture covers, and the runaround region users
// reaching the picture's path.
#include <gtest/gtest.h>

#include <algorithm>

#include "colour/colour_list.h"
#include "geometry/shape_boolean.h"
#include "geometry/shape_bounds.h"
#include "items/item_accessors.h"
#include "items/item_runaround.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "pictures/boxes/picture_outlines.h"
#include "pictures/boxes/picture_preview.h"
#include "pictures/picture_contours.h"
#include "toolbox/gdi_objects.h"
#include "toolbox/regions.h"
#include "geometry/tests/shape_test_support.h"
#include "pictures/boxes/picture_type_tests.h"

namespace {

// The tests build picture boxes in memory, set their runaround or clipping contour, and compare
// the outline, clip or rectangle that comes back with coordinates worked out by hand. The set-up
// helpers read a contour, change some fields and write it back, so a box can be built up in steps.
// Paths are handles whose reference sits in the contour's first auxiliary slot, while a box may
// also own its path through a separate field, and this decides who frees it. Results come as a
// region or a shape and are disposed after their bounds are read. Lengths are 16.16 fixed point.
constexpr Fixed kPoint = 0x10000;

// Stores only a reference to the path in the contour. The box does not become its owner here, so
// the test that made the path still has to dispose it.
void setRunaround(PictureBoxItem& box, uint8_t type, ShapeHandle path) {
    ContourSpec contour = itemRunaroundContour(box);
    contour.type = type;
    contour.auxData[0] = path.ref();
    setItemRunaroundContour(box, contour);
}

// The rectangle starts at zero, so a reference that yields no bounds compares as 0, 0, 0, 0 rather
// than as leftover memory.
IntRect boundsOf(const RegionRef& r) {
    IntRect b{};
    regionRefBounds(r.kind, r.region, &b);
    return b;
}

// Types 2, 3, 5, 8 and 9 must hand back the stored path, while 6 and 10 must hand back nothing
// even though the same path is stored for them.
TEST(PictureOutlines, RunaroundOutlineOfEachType) {
    struct Case {
        uint8_t type;
        bool outline;
        const char* why;
    };
    const Case cases[] = {
        {2, true, "a runaround path"}, {3, true, "a runaround path"}, {5, true, "a runaround path"},
        {8, true, "a runaround path"}, {9, true, "a runaround path"}, {6, false, "type 6 has none"},
        {10, false, "above 9 has none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        PictureBoxItem box;
        box.backgroundColour = kNoColour;
        // The outline is a fixed-point rectangle in the order top, left, bottom, right, followed
        // by a fifth value left at zero.
        const int32_t outline[5] = {0, 0, 100 * kPoint, 100 * kPoint, 0};
        std::copy_n(outline, 5, box.outline);
        box.shapeCode = 5;
        setPictureContent(&box, std::make_unique<PictureContent>(nullptr, 0), true);
        // A fixed rectangle lists top, left, bottom, right: 10 down and 20 across to 50 down and
        // 80 across. The four numbers differ so that swapped axes show up in the checks below.
        setRunaround(box, c.type, newRectShape(FixedRect{10 * kPoint, 20 * kPoint, 50 * kPoint, 80 * kPoint}));
        // The second argument asks for a rebuild of the outline. The refusal test below passes
        // false there to see the cache left untouched.
        RegionRef r = pictureBoxRunaroundOutline(&box, true, true, kRegionFlagSystem);
        EXPECT_EQ(r.kind, c.outline ? kRegionSystem : kRegionNone);
        if (c.outline) {
            const IntRect b = boundsOf(r);
            EXPECT_EQ(b.left, 20);
            EXPECT_EQ(b.top, 10);
            EXPECT_EQ(b.right, 80);
            EXPECT_EQ(b.bottom, 50);
            EXPECT_NE(box.runaroundRegionCache, 0u) << "the outline is cached";
            // The runaround users reach the picture's path.
            RunaroundRequest request;
            request.item = &box;
            // Goes through the general runaround call instead of the picture one. A right edge of
            // 80 shows it followed the path, since the box itself ends at 100.
            RegionRef used = itemRunaroundRegion(request);
            EXPECT_EQ(boundsOf(used).right, 80);
            disposeRegionRef(&used);
            // The call returns the item it was given and empties the cache field, so the next
            // request has to build the outline again.
            EXPECT_EQ(discardRunaroundCaches(&box), &box);
            EXPECT_EQ(box.runaroundRegionCache, 0u);
        }
        disposeRegionRef(&r);
        // The path was only lent to the box, so its handle is recovered from the reference in the
        // contour and freed here. This happens for the types without an outline as well, because
        // they were given a path too.
        ShapeHandle path = Handle::fromRef(itemRunaroundContour(box).auxData[0]);
        HandleDispose(path);
    }
}

TEST(PictureOutlines, RefusalsAndTheBackgroundOfTypeOne) {
    // A missing item yields the empty result instead of being read.
    ItemObject* none = nullptr;
    EXPECT_EQ(pictureBoxRunaroundOutline(none, false, false, kRegionFlagSystem).kind, kRegionNone);
    PictureBoxItem box;
    EXPECT_EQ(pictureBoxRunaroundOutline(&box, false, false, kRegionFlagSystem).kind, kRegionNone)
        << "a box without a picture";
    box.backgroundColour = 1;
    setRunaround(box, kRunaroundItem, ShapeHandle());
    // Seeds the cache with a region that no call here would produce, so that its survival after
    // the first call and its removal after the second can both be seen.
    box.runaroundRegionCache = CreateRectRgn(0, 0, 5, 5);
    EXPECT_EQ(pictureBoxRunaroundOutline(&box, false, true, kRegionFlagSystem).kind, kRegionNone);
    EXPECT_NE(box.runaroundRegionCache, 0u) << "the cache is left alone without rebuild";
    EXPECT_EQ(pictureBoxRunaroundOutline(&box, true, true, kRegionFlagSystem).kind, kRegionNone);
    EXPECT_EQ(box.runaroundRegionCache, 0u) << "a rebuild drops it";
    // The empty result holds nothing: disposing it is harmless.
    RegionRef empty = kNoPictureOutline;
    disposeRegionRef(&empty);
    EXPECT_EQ(kNoPictureOutline.kind, kRegionNone);
}

// The picture is 100 across and 50 down; at half scale and a view of 2.0 this comes to 100 x 0.5 x
// 2 = 100 and 50 x 0.5 x 2 = 50 pixels. The checks use differences of edges, so the 4-point offset
// plays no part in them.
TEST(PictureOutlines, PictureAreaAtTheViewScale) {
    PictureBoxItem box;
    auto content = std::make_unique<PictureContent>(nullptr, 0);
    content->scaleAcross = content->scaleDown = 0x8000;
    content->offsetAcross = 4 * kPoint;
    content->data = HandleNewClear(200);  // a picture whose extent the box keeps
    setPictureContent(&box, std::move(content), true);
    box.pictureRect = PictureRect{0, 0, 50, 100};
    RegionRef area = pictureAreaRegion(box, 0x20000, kRegionFlagSystem);
    ASSERT_EQ(area.kind, kRegionSystem);
    const IntRect b = boundsOf(area);
    EXPECT_EQ(b.right - b.left, 100) << "100 pixels at half scale, twice the view";
    EXPECT_EQ(b.bottom - b.top, 50);
    disposeRegionRef(&area);
}

// A 200-point square box showing a picture of 100 by 50 at half scale (50 by 25 points at
// the box's corner), with a clipping set-up of the type and, when given, a clipping path.
struct ClippedBox {
    PictureBoxItem box;
    // Without a path the picture block is left unset, which is how the cases for a path type
    // lacking its path are made. The angle turns the picture inside the box, not the box.
    ClippedBox(uint8_t type, bool withPath, Fixed angle = 0) {
        const int32_t outline[5] = {0, 0, 200 * kPoint, 200 * kPoint, 0};
        std::copy_n(outline, 5, box.outline);
        box.shapeCode = 5;
        auto content = std::make_unique<PictureContent>(nullptr, 0);
        content->scaleAcross = content->scaleDown = 0x8000;
        content->pictureAngle = angle;
        content->data = HandleNewClear(200);
        setPictureContent(&box, std::move(content), true);
        box.pictureRect = PictureRect{0, 0, 50, 100};
        // The clipping contour is changed by reading, setting the type and writing back, so its
        // other fields keep the values the box gave them.
        ContourSpec clip = pictureClippingContour(box);
        clip.type = type;
        setPictureClippingContour(box, clip);
        // In the picture's own points: 20 to 80 across, 10 to 40 down.
        if (withPath) pictureBoxParts(&box)->pictureBlock = newRectShape(FixedRect{10 * kPoint, 20 * kPoint, 40 * kPoint, 80 * kPoint});
    }
};

// Each case is asked for twice, once as a system region and once as a shape. The two forms must
// agree on whether there is a clip at all; the edges are compared on the system region.
TEST(PictureOutlines, ContentClipOfEachClippingGroup) {
    struct Case {
        uint8_t type;
        bool path;
        uint16_t kind;
        IntRect bounds;
        const char* why;
    };
    // The path runs from 20 to 80 across and 10 to 40 down in the picture's own points. At half
    // scale that is 10 to 40 and 5 to 20, hence {10, 5, 40, 20}. The picture itself is 100 by 50,
    // so its area is {0, 0, 50, 25}.
    const Case cases[] = {
        {1, false, kRegionSystem, {0, 0, 50, 25}, "the box cut to the picture's area"},
        {3, true, kRegionSystem, {10, 5, 40, 20}, "the clipping path at the picture's scale"},
        {2, true, kRegionSystem, {10, 5, 40, 20}, "type 2 clips by its path too"},
        {4, true, kRegionSystem, {10, 5, 40, 20}, "type 4 too"},
        {5, true, kRegionSystem, {10, 5, 40, 20}, "type 5 too"},
        {8, true, kRegionSystem, {10, 5, 40, 20}, "type 8 too"},
        {9, true, kRegionSystem, {10, 5, 40, 20}, "type 9 too"},
        {0, true, kRegionSystem, {0, 0, 50, 25}, "type 0 ignores the path: the box"},
        {10, true, kRegionNone, {}, "a type past 9 makes none"},
        {3, false, kRegionNone, {}, "a path type without a path: no outline, not the box"},
        {6, true, kRegionNone, {}, "type 6 makes none"},
        {7, true, kRegionNone, {}, "nor type 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ClippedBox clipped(c.type, c.path);
        RegionRef r = contentClipOfBox(&clipped.box, kRegionFlagSystem);
        EXPECT_EQ(r.kind, c.kind);
        // Cases that expect no clip leave their bounds empty, so there is nothing to compare for
        // them.
        if (c.kind == kRegionSystem) {
            const IntRect b = boundsOf(r);
            EXPECT_EQ(b.left, c.bounds.left);
            EXPECT_EQ(b.top, c.bounds.top);
            EXPECT_EQ(b.right, c.bounds.right);
            EXPECT_EQ(b.bottom, c.bounds.bottom);
        }
        disposeRegionRef(&r);
        RegionRef shape = contentClipOfBox(&clipped.box, kRegionFlagShape);
        EXPECT_EQ(shape.kind, c.kind == kRegionNone ? kRegionNone : kRegionShape);
        disposeRegionRef(&shape);
    }
    PictureBoxItem empty;
    EXPECT_EQ(contentClipOfBox(&empty, kRegionFlagSystem).kind, kRegionNone) << "a box without a picture";
    EXPECT_EQ(contentClipOfBox(nullptr, kRegionFlagSystem).kind, kRegionNone);
}

// For an upright picture the screen rectangle must match the pixel rectangle; for a turned one it
// must enclose the picture as turned.
TEST(PictureOutlines, ScreenRectOfUprightAndTurnedPictures) {
    ClippedBox upright(1, false);
    IntRect r{}, pixels{};
    pictureScreenRect(upright.box, &r, 0x20000);
    picturePixelRect(upright.box, &pixels, 0x20000);
    EXPECT_EQ(r.left, pixels.left);
    EXPECT_EQ(r.right, pixels.right);
    EXPECT_EQ(r.bottom, pixels.bottom) << "upright: the pixel rectangle";
    // Turned a quarter about its centre (25, 12.5): 25 across, 50 down, at twice the view.
    ClippedBox turned(1, false, 90 * kPoint);
    pictureScreenRect(turned.box, &r, 0x20000);
    // The upright picture covers 50 by 25 points. A quarter turn swaps the sides to 25 by 50, and
    // the view of 2.0 makes that 50 by 100 pixels. One pixel of slack allows for rounding of the
    // turned corners.
    EXPECT_NEAR(r.right - r.left, 50, 1);
    EXPECT_NEAR(r.bottom - r.top, 100, 1);
    // The centre (25, 12.5) in points lands at (50, 25) in pixels. Turning about a corner instead
    // would give the right size in the wrong place.
    EXPECT_NEAR((r.left + r.right) / 2, 50, 1) << "about the same centre";
    EXPECT_NEAR((r.top + r.bottom) / 2, 25, 1);
}

TEST(PictureOutlines, RenderClipPathIsMovedInByAHairThatShrinksWithResolution) {
    ClippedBox clipped(3, true);
    // Measures the clip path's width in points at one resolution and frees the result before
    // returning, so the two measurements share nothing.
    const auto width = [&](Fixed resolution) {
        RegionRef r = renderClipPath(&clipped.box, kRegionFlagShape, resolution);
        EXPECT_EQ(r.kind, kRegionShape);
        FixedRect b{};
        shapeBounds(regionRefShape(r), &b);
        disposeRegionRef(&r);
        // The first edge is widened to double before the subtraction, so the difference is neither
        // cut to whole units nor able to overflow.
        return (double(b.right) - b.left) / kPoint;
    };
    // The path is 60 points wide, 30 at half scale. At 36 dpi a device pixel is 2 points; a
    // quarter of it is 0.5, divided by the scale of 0.5 gives 1 point a side, so 28 remain.
    const double coarse = width(36 * kPoint), fine = width(2400 * kPoint);
    // A quarter of a device pixel at the resolution and the picture's half scale, each side.
    EXPECT_NEAR(coarse, 28.0, 0.01) << "at 36 dpi the hair is a point";
    // At 2400 dpi the same sum gives 0.25 / (33.33 x 0.5) = 0.015 points a side, so about 29.97
    // remain. The tolerance is tight enough to tell this from an unmoved 30.
    EXPECT_NEAR(fine, 30.0 - 2 * 0.25 / (2400.0 / 72 * 0.5), 0.002);
    ClippedBox boxGroup(1, true);
    EXPECT_EQ(renderClipPath(&boxGroup.box, kRegionFlagShape, 300 * kPoint).kind, kRegionNone) << "only the path group";
}

// Leaves the first auxiliary slot alone, so a path stored earlier by setRunaround survives this
// call. Calling the two the other way round would keep the flags and number as well.
void setRunaroundSpec(PictureBoxItem& box, uint8_t type, uint16_t flags, uint32_t pathNumber) {
    ContourSpec contour = itemRunaroundContour(box);
    contour.type = type;
    contour.flags = flags;
    contour.auxData[1] = pathNumber;
    setItemRunaroundContour(box, contour);
}

// Adds up the points of all contours, since a shape may consist of several. A shape without
// contours counts as 0.
int64_t pointsOf(ShapeHandle s) {
    int64_t n = 0;
    for (int c = 0; c < contourCount(s); ++c) n += contourPointCount(shapeContour(s, c));
    return n;
}

// A closed polygon of n points spread along the sides of the rectangle 30 to 70 across and
// 15 to 35 down, in the picture's points, as a tracer leaves one.
ShapeHandle rectanglePathOfPoints(int n) {
    ContourData contour;
    // Each row is one side as start down, start across, end down, end across, and each side starts
    // where the one before it ended.
    const double sides[4][4] = {{15, 30, 15, 70}, {15, 70, 35, 70}, {35, 70, 35, 30}, {35, 30, 15, 30}};
    for (int i = 0; i < n; ++i) {
        // Spreads i over the range 0 up to but not including 4; the whole part picks the side and
        // the fraction the place along it. With n = 200, point 25 gives 0.5, halfway along the
        // first side at 15 down and 50 across, and point 50 starts the second side.
        const double t = 4.0 * i / n;
        const int side = int(t);
        const double f = t - side;
        const double* s = sides[side];
        // The fraction stays below 1, so a corner is written as the start of the next side and not
        // also as the end of the last. With 201 points the later corners fall between two points,
        // but every side still carries some, so the bounds hold.
        contour.points.push_back(pt(s[0] + (s[2] - s[0]) * f, s[1] + (s[3] - s[1]) * f));
    }
    return makeShape({contour});
}

TEST(PictureOutlines, TypeSevenMakesItsPathOfTheClippingPathWhereThePictureIsDrawn) {
    ClippedBox clipped(3, true);
    clipped.box.backgroundColour = kNoColour;
    // The number 55 is there to be forgotten: once the path has been made from the clipping path,
    // the check below expects 0 in its place.
    setRunaroundSpec(clipped.box, 7, 0, 55);
    RegionRef r = pictureBoxRunaroundOutline(&clipped.box, true, false, kRegionFlagSystem);
    ASSERT_EQ(r.kind, kRegionSystem);
    const IntRect b = boundsOf(r);
    // The clipping path (20 to 80 across, 10 to 40 down) at the picture's half scale.
    EXPECT_EQ(b.left, 10);
    EXPECT_EQ(b.top, 5);
    EXPECT_EQ(b.right, 40);
    EXPECT_EQ(b.bottom, 20);
    disposeRegionRef(&r);
    const Handle path = runaroundPathOfItem(&clipped.box);
    ASSERT_TRUE(path);
    EXPECT_EQ(path.ref(), clipped.box.ownedRunaroundPath.ref()) << "the box owns the path it made";
    EXPECT_EQ(itemRunaroundContour(clipped.box).auxData[1], 0u) << "the stored number is forgotten";
    // Asked again, the path is not made anew.
    r = pictureBoxRunaroundOutline(&clipped.box, true, false, kRegionFlagShape);
    EXPECT_EQ(r.kind, kRegionShape);
    disposeRegionRef(&r);
    // The same reference as before shows that the second request reused the path the box already
    // owned.
    EXPECT_EQ(runaroundPathOfItem(&clipped.box).ref(), path.ref());
    HandleDisposeClear(&clipped.box.ownedRunaroundPath);

    // A picture clipped by its box: type 7 follows the box's outline and makes no path.
    ClippedBox byBox(1, false);
    byBox.box.backgroundColour = kNoColour;
    setRunaroundSpec(byBox.box, 7, 0, 0);
    r = pictureBoxRunaroundOutline(&byBox.box, true, false, kRegionFlagSystem);
    ASSERT_EQ(r.kind, kRegionSystem);
    // The right edge is the box's 200 and not the picture's 50, so the outline comes from the box
    // and not from the area the picture covers.
    EXPECT_EQ(boundsOf(r).right, 200);
    EXPECT_EQ(boundsOf(r).bottom, 200);
    disposeRegionRef(&r);
    EXPECT_FALSE(runaroundPathOfItem(&byBox.box));
}

TEST(PictureOutlines, TheLargestOutsetsOfATypeSevenPathMoveItTheSameWay) {
    // The most negative outset a document can store moves the path as the next one up
    // does, not the other way round.
    std::vector<uint8_t> paths[2];
    // The lowest 32-bit value has no positive counterpart, so changing its sign directly cannot
    // work; the next one up turns into the largest positive value. Both must still end in the same
    // path.
    const Fixed outsets[2] = {INT32_MIN, INT32_MIN + 1};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(outsets[i]);
        ClippedBox clipped(3, true);
        clipped.box.backgroundColour = kNoColour;
        setRunaroundSpec(clipped.box, 7, 0, 0);
        ContourSpec contour = itemRunaroundContour(clipped.box);
        contour.values[0] = outsets[i];
        setItemRunaroundContour(clipped.box, contour);
        RegionRef r = pictureBoxRunaroundOutline(&clipped.box, true, false, kRegionFlagShape);
        disposeRegionRef(&r);
        const Handle path = runaroundPathOfItem(&clipped.box);
        ASSERT_TRUE(path);
        // The bytes are copied out because the handle is freed at the end of the turn. Comparing
        // whole blocks catches a difference in any point, not just in the bounds.
        paths[i].assign(*path, *path + HandleSize(path));
        HandleDisposeClear(&clipped.box.ownedRunaroundPath);
    }
    EXPECT_EQ(paths[0], paths[1]);
}

TEST(PictureOutlines, AClippingPathOfMoreThan200PointsIsReducedForTheRunaround) {
    // The counts stand on both sides of the limit: 200 points are still copied one for one, 201
    // are already reduced, and 1000 is far beyond it.
    for (const int n : {200, 201, 1000}) {
        SCOPED_TRACE(n);
        ClippedBox clipped(3, false);
        clipped.box.backgroundColour = kNoColour;
        // The path is placed straight into the picture block, so its point count is known exactly
        // before the runaround path is made from it.
        pictureBoxParts(&clipped.box)->pictureBlock = rectanglePathOfPoints(n);
        setRunaroundSpec(clipped.box, 7, 0, 0);
        RegionRef r = pictureBoxRunaroundOutline(&clipped.box, true, false, kRegionFlagShape);
        ASSERT_EQ(r.kind, kRegionShape);
        disposeRegionRef(&r);
        const Handle path = runaroundPathOfItem(&clipped.box);
        ASSERT_TRUE(path);
        if (n == 200) EXPECT_EQ(pointsOf(path), 200) << "copied with all its points";
        else EXPECT_LT(pointsOf(path), n) << "simplified first";
        FixedRect bounds{};
        shapeBounds(path, &bounds);
        // Still the rectangle at half scale: 15 to 35 across, 7.5 to 17.5 down.
        EXPECT_NEAR(bounds.left / double(kPoint), 15, 0.6);
        EXPECT_NEAR(bounds.right / double(kPoint), 35, 0.6);
        EXPECT_NEAR(bounds.top / double(kPoint), 7.5, 0.6);
        EXPECT_NEAR(bounds.bottom / double(kPoint), 17.5, 0.6);
        HandleDisposeClear(&clipped.box.ownedRunaroundPath);
    }
}

TEST(PictureOutlines, AnUneditedPathIsCutToTheBoxGrownByItsOutsetAndAnEditedOneIsNot) {
    // The box is 0 to 200 each way; the path reaches past it to the right and down.
    struct Case {
        uint8_t type;
        bool edited;
        Fixed outsets[4];
        int16_t right, bottom;
    };
    // The path ends at 300 across and 260 down. A cut leaves 200 plus the outset, so 12 gives 212
    // and 30 gives 230, while an edited path keeps its own 300 and 260.
    const Case cases[] = {
        {3, false, {}, 200, 200},
        // The picture's bounds take four offsets: the largest holds on every side.
        {2, false, {0, 0, 0, 12 * kPoint}, 212, 212},
        // Any other path has one outset, the first value; the others are left from another
        // type and move nothing.
        {3, false, {0, 0, 0, 12 * kPoint}, 200, 200},
        {5, false, {0, 40 * kPoint, 0, 12 * kPoint}, 200, 200},
        {3, false, {30 * kPoint, -5 * kPoint, 0, 0}, 230, 230},
        {3, false, {-8 * kPoint, 0, 0, 0}, 200, 200},  // an inward outset never shrinks the box
        {3, true, {}, 300, 260},
        {3, true, {0, 0, 0, 12 * kPoint}, 300, 260},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.type) << " " << c.edited << " " << c.outsets[0] / kPoint << ","
                                        << c.outsets[3] / kPoint);
        ClippedBox clipped(1, false);
        clipped.box.backgroundColour = kNoColour;
        ShapeHandle path = newRectShape(FixedRect{150 * kPoint, 150 * kPoint, 260 * kPoint, 300 * kPoint});
        setRunaround(clipped.box, c.type, path);
        // Flag 0x4 marks the path as edited. This call has to keep the path reference set just
        // before it, which it does by writing only the second auxiliary slot.
        setRunaroundSpec(clipped.box, c.type, c.edited ? 0x4 : 0, 0);
        ContourSpec contour = itemRunaroundContour(clipped.box);
        std::copy_n(c.outsets, 4, contour.values);
        setItemRunaroundContour(clipped.box, contour);
        RegionRef r = pictureBoxRunaroundOutline(&clipped.box, true, false, kRegionFlagSystem);
        ASSERT_EQ(r.kind, kRegionSystem);
        // Left and top stay at 150 in every case, even with an outset of 30: the outset enlarges
        // the box that does the cutting and does not move the path itself.
        EXPECT_EQ(boundsOf(r).left, 150);
        EXPECT_EQ(boundsOf(r).top, 150);
        EXPECT_EQ(boundsOf(r).right, c.right);
        EXPECT_EQ(boundsOf(r).bottom, c.bottom);
        disposeRegionRef(&r);
        // Asked again as a shape, the same edges must come out exactly in fixed point, so the cut
        // is made on the shape form too.
        r = pictureBoxRunaroundOutline(&clipped.box, true, false, kRegionFlagShape);
        ASSERT_EQ(r.kind, kRegionShape);
        FixedRect b{};
        shapeBounds(regionRefShape(r), &b);
        EXPECT_EQ(b.right, c.right * kPoint);
        EXPECT_EQ(b.bottom, c.bottom * kPoint);
        disposeRegionRef(&r);
        HandleDispose(path);
    }
}

// Types 3 and 5 fall back to type 1, the item's own outline. Type 7 keeps its type, since its path
// is made from the clipping path on request, and types 0 and 1 had no path to lose.
TEST(PictureOutlines, DroppingTheRunaroundPathLeavesTheItemsOutline) {
    struct Case {
        uint8_t type, after;
        bool owned;
    };
    for (const Case& c : {Case{3, 1, true}, Case{5, 1, false}, Case{7, 7, true}, Case{1, 1, false}, Case{0, 0, false}}) {
        SCOPED_TRACE(int(c.type));
        ClippedBox clipped(1, false);
        ShapeHandle path = c.type > 1 ? newRectShape(FixedRect{0, 0, 10 * kPoint, 10 * kPoint}) : ShapeHandle();
        setRunaround(clipped.box, c.type, path);
        setRunaroundSpec(clipped.box, c.type, 0, c.type > 1 ? 77 : 0);
        // The owned field and the contour slot hold the same handle here. Dropping the path
        // releases it through the owned field, which is why the test frees the path itself only
        // when it was not owned.
        if (c.owned) clipped.box.ownedRunaroundPath = path;
        clipped.box.runaroundRegionCache = CreateRectRgn(0, 0, 5, 5);
        dropRunaroundPath(&clipped.box);
        const ContourSpec after = itemRunaroundContour(clipped.box);
        EXPECT_EQ(after.type, c.after);
        EXPECT_EQ(after.auxData[0], 0u) << "the slot is cleared";
        EXPECT_EQ(after.auxData[1], 0u) << "the number is forgotten";
        EXPECT_FALSE(clipped.box.ownedRunaroundPath) << "an owned path is released";
        EXPECT_EQ(clipped.box.runaroundRegionCache, 0u);
        if (!c.owned) HandleDispose(path);
    }
    dropRunaroundPath(nullptr);
    // Discarding the outline forgets a stored number too, and leaves the path.
    ClippedBox numbered(1, false);
    ShapeHandle path = newRectShape(FixedRect{0, 0, 10 * kPoint, 10 * kPoint});
    setRunaround(numbered.box, 3, path);
    setRunaroundSpec(numbered.box, 3, 0, 12);
    // Unlike dropping, discarding keeps the path reference in its slot, so the path is still alive
    // afterwards and is freed by the test.
    discardRunaroundOutline(&numbered.box);
    EXPECT_EQ(itemRunaroundContour(numbered.box).auxData[1], 0u);
    EXPECT_EQ(itemRunaroundContour(numbered.box).auxData[0], path.ref());
    HandleDispose(path);
}

}  // namespace
