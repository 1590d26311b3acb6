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

namespace {

constexpr Fixed kPoint = 0x10000;

void setRunaround(PictureBoxItem& box, uint8_t type, ShapeHandle path) {
    ContourSpec contour = itemRunaroundContour(box);
    contour.type = type;
    contour.auxData[0] = path.ref();
    setItemRunaroundContour(box, contour);
}

IntRect boundsOf(const RegionRef& r) {
    IntRect b{};
    regionRefBounds(r.kind, r.region, &b);
    return b;
}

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
        setPictureContent(&box, std::make_unique<PictureContent>(nullptr, 0), true);
        setRunaround(box, c.type, newRectShape(FixedRect{10 * kPoint, 20 * kPoint, 50 * kPoint, 80 * kPoint}));
        RegionRef r = pictureBoxRunaroundOutline(&box, true, true, kRegionFlagSystem);
        EXPECT_EQ(r.kind, c.outline ? kRegionSystem : kRegionNone);
        if (c.outline) {
            const IntRect b = boundsOf(r);
            EXPECT_EQ(b.left, 20);
            EXPECT_EQ(b.top, 10);
            EXPECT_EQ(b.right, 80);
            EXPECT_EQ(b.bottom, 50);
            EXPECT_NE(box.runaroundRegion, 0u) << "the outline is cached";
            // The runaround users reach the picture's path.
            RunaroundRequest request;
            request.item = &box;
            RegionRef used = itemRunaroundRegion(request);
            EXPECT_EQ(boundsOf(used).right, 80);
            disposeRegionRef(&used);
            EXPECT_EQ(discardRunaroundCaches(&box), &box);
            EXPECT_EQ(box.runaroundRegion, 0u);
        }
        disposeRegionRef(&r);
        ShapeHandle path = Handle::fromRef(itemRunaroundContour(box).auxData[0]);
        HandleDispose(path);
    }
}

TEST(PictureOutlines, RefusalsAndTheBackgroundOfTypeOne) {
    ItemObject* none = nullptr;
    EXPECT_EQ(pictureBoxRunaroundOutline(none, false, false, kRegionFlagSystem).kind, kRegionNone);
    PictureBoxItem box;
    EXPECT_EQ(pictureBoxRunaroundOutline(&box, false, false, kRegionFlagSystem).kind, kRegionNone)
        << "a box without a picture";
    box.backgroundColour = 1;
    setRunaround(box, kRunaroundItem, ShapeHandle());
    box.runaroundRegion = CreateRectRgn(0, 0, 5, 5);
    EXPECT_EQ(pictureBoxRunaroundOutline(&box, false, true, kRegionFlagSystem).kind, kRegionNone);
    EXPECT_NE(box.runaroundRegion, 0u) << "the cache is left alone without rebuild";
    EXPECT_EQ(pictureBoxRunaroundOutline(&box, true, true, kRegionFlagSystem).kind, kRegionNone);
    EXPECT_EQ(box.runaroundRegion, 0u) << "a rebuild drops it";
    // The empty result holds nothing: disposing it is harmless.
    RegionRef empty = kNoPictureOutline;
    disposeRegionRef(&empty);
    EXPECT_EQ(kNoPictureOutline.kind, kRegionNone);
}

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
        ContourSpec clip = pictureClippingContour(box);
        clip.type = type;
        setPictureClippingContour(box, clip);
        // In the picture's own points: 20 to 80 across, 10 to 40 down.
        if (withPath) pictureBoxParts(&box)->pictureBlock = newRectShape(FixedRect{10 * kPoint, 20 * kPoint, 40 * kPoint, 80 * kPoint});
    }
};

TEST(PictureOutlines, ContentClipOfEachClippingGroup) {
    struct Case {
        uint8_t type;
        bool path;
        uint16_t kind;
        IntRect bounds;
        const char* why;
    };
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
    EXPECT_NEAR(r.right - r.left, 50, 1);
    EXPECT_NEAR(r.bottom - r.top, 100, 1);
    EXPECT_NEAR((r.left + r.right) / 2, 50, 1) << "about the same centre";
    EXPECT_NEAR((r.top + r.bottom) / 2, 25, 1);
}

TEST(PictureOutlines, RenderClipPathIsMovedInByAHairThatShrinksWithResolution) {
    ClippedBox clipped(3, true);
    const auto width = [&](Fixed resolution) {
        RegionRef r = renderClipPath(&clipped.box, kRegionFlagShape, resolution);
        EXPECT_EQ(r.kind, kRegionShape);
        FixedRect b{};
        shapeBounds(regionRefShape(r), &b);
        disposeRegionRef(&r);
        return (double(b.right) - b.left) / kPoint;
    };
    const double coarse = width(36 * kPoint), fine = width(2400 * kPoint);
    // A quarter of a device pixel at the resolution and the picture's half scale, each side.
    EXPECT_NEAR(coarse, 28.0, 0.01) << "at 36 dpi the hair is a point";
    EXPECT_NEAR(fine, 30.0 - 2 * 0.25 / (2400.0 / 72 * 0.5), 0.002);
    ClippedBox boxGroup(1, true);
    EXPECT_EQ(renderClipPath(&boxGroup.box, kRegionFlagShape, 300 * kPoint).kind, kRegionNone) << "only the path group";
}

}  // namespace
