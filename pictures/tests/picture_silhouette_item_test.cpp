// The silhouette of a picture box on its page: what its picture draws, drawn offscreen
// at 72 per inch and traced row by row, in place of the box's own outline, also through
// the geometry code's picture outline.
#include <gtest/gtest.h>

#include "geometry/point_in_shape.h"
#include "geometry/region_ref.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_system_region.h"
#include "geometry/shape_builder.h"
#include "items/item_geometry_services.h"
#include "items/item_hit_testing.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "items/tracker_geometry.h"
#include "items/tests/tracking_fixture.h"
#include "pictures/boxes/item_offscreen.h"
#include "pictures/picture_silhouette.h"
#include "pictures/tests/picture_box_fixtures.h"
#include "pictures/trace_progress.h"

namespace {

void expectRect(const IntRect& r, int16_t left, int16_t top, int16_t right, int16_t bottom) {
    EXPECT_EQ(r.left, left);
    EXPECT_EQ(r.top, top);
    EXPECT_EQ(r.right, right);
    EXPECT_EQ(r.bottom, bottom);
}

class PictureSilhouetteOfBox : public TrackingTest {
protected:
    PictureBoxItem* pictureBox(const FixedRect& r, uint8_t shapeCode) {
        auto* item = new PictureBoxItem();
        item->documentId = record().documentId;
        item->shapeCode = shapeCode;
        setOutline(*item, r);
        place(item, true);
        return item;
    }
    static FixedRect boundsOf(const RegionRef& r) {
        FixedRect b{};
        shapeBounds(regionRefShape(r), &b);
        return b;
    }
    // The silhouette's bounds, in points.
    static void expectBounds(const RegionRef& r, double top, double left, double bottom, double right) {
        const FixedRect b = boundsOf(r);
        EXPECT_EQ(b.top, pts(top));
        EXPECT_EQ(b.left, pts(left));
        EXPECT_EQ(b.bottom, pts(bottom));
        EXPECT_EQ(b.right, pts(right));
    }
    static bool inside(const RegionRef& r, double v, double h) {
        const FixedPoint p{pts(v), pts(h)};
        return regionRefContainsPoint(&p, &r);
    }
};

TEST_F(PictureSilhouetteOfBox, APictureSmallerThanItsBoxGivesThePictureRectangle) {
    PictureBoxItem* box = pictureBox(rectPts(100, 100, 200, 300), 5);
    PictureContent* c = pasteWhitePicture(box, 40, 30);
    ASSERT_NE(c, nullptr);
    c->offsetAcross = pts(10), c->offsetDown = pts(20);
    RegionRef r = pictureSilhouette(box, kSilhouetteClipToOutline);
    ASSERT_EQ(r.kind, kRegionShape);
    const FixedRect b = boundsOf(r);
    EXPECT_EQ(b.left, pts(110));
    EXPECT_EQ(b.top, pts(120));
    EXPECT_EQ(b.right, pts(150));
    EXPECT_EQ(b.bottom, pts(150));
    EXPECT_TRUE(inside(r, 135, 130));
    EXPECT_FALSE(inside(r, 110, 200)) << "the box's empty part is not in the silhouette";
    EXPECT_EQ(pictureOperationError(), 0);
    disposeRegionRef(&r);

    // The geometry code's picture outline is the same shape.
    ShapeHandle shape = pictureOutlineShape(box);
    ASSERT_NE(shape, nullptr);
    FixedRect g{};
    shapeBounds(shape, &g);
    EXPECT_EQ(g.left, pts(110));
    EXPECT_EQ(g.bottom, pts(150));
    disposeShapeRef(&shape);
}

TEST_F(PictureSilhouetteOfBox, ABoxWithoutAPictureOrWhosePictureIsOutOfSightKeepsItsOwnOutline) {
    PictureBoxItem* empty = pictureBox(rectPts(100, 100, 200, 300), 5);
    RegionRef r = pictureSilhouette(empty, kSilhouetteClipToOutline);
    ASSERT_EQ(r.kind, kRegionShape);
    FixedRect b = boundsOf(r);
    EXPECT_EQ(b.left, pts(100));
    EXPECT_EQ(b.right, pts(300));
    disposeRegionRef(&r);

    PictureBoxItem* away = pictureBox(rectPts(300, 100, 400, 300), 5);
    PictureContent* c = pasteWhitePicture(away, 20, 20);
    ASSERT_NE(c, nullptr);
    c->offsetAcross = pts(500);  // drawn wholly beyond the box, so cut away
    r = pictureSilhouette(away, kSilhouetteClipToOutline);
    b = boundsOf(r);
    EXPECT_EQ(b.top, pts(300));
    EXPECT_EQ(b.right, pts(300)) << "nothing drawn: the box's own outline";
    disposeRegionRef(&r);
}

TEST_F(PictureSilhouetteOfBox, ADiamondBoxFullOfPictureGivesTheDiamondRowByRow) {
    PictureBoxItem* box = pictureBox(rectPts(100, 100, 260, 300), 4);  // a polygon box
    const FixedPoint corners[] = {{pts(100), pts(200)}, {pts(180), pts(300)}, {pts(260), pts(200)},
                                  {pts(180), pts(100)}, {pts(100), pts(200)}};
    ShapeHandle diamond = newEmptyShape();
    addShapeContour(diamond, corners, 5, 5, 0, 0);
    recomputeShapeBounds(diamond);
    ASSERT_EQ(setItemShapeHandle(box, diamond), 0);
    ASSERT_NE(pasteWhitePicture(box, 400, 400), nullptr);
    RegionRef r = pictureSilhouette(box, kSilhouetteClipToOutline);
    ASSERT_EQ(r.kind, kRegionShape);
    const FixedRect bounds = boundsOf(r);
    EXPECT_NEAR(bounds.left / 65536.0, 100, 1.5);
    EXPECT_NEAR(bounds.right / 65536.0, 300, 1.5);
    EXPECT_NEAR(bounds.top / 65536.0, 100, 1.5);
    EXPECT_NEAR(bounds.bottom / 65536.0, 260, 1.5);
    EXPECT_TRUE(inside(r, 180, 200));
    EXPECT_TRUE(inside(r, 180, 104)) << "the diamond's widest row";
    for (auto [v, h] : {std::pair{110.0, 110.0}, {110.0, 290.0}, {250.0, 110.0}, {250.0, 290.0}})
        EXPECT_FALSE(inside(r, v, h)) << "corner " << v << "," << h << " lies outside the diamond";
    EXPECT_GT(contourCount(regionRefShape(r)), 0);
    disposeRegionRef(&r);
}

TEST_F(PictureSilhouetteOfBox, TheOffscreenBitmapHoldsThePixelsTheContentsCover) {
    PictureBoxItem* box = pictureBox(rectPts(10.5, 20.25, 40, 60), 5);
    PictureContent* c = pasteWhitePicture(box, 8, 4);
    ASSERT_NE(c, nullptr);
    c->offsetAcross = pts(2), c->offsetDown = pts(3);
    OffscreenBitmap bitmap = renderItemOffscreen(box, 0x1481, kFixedOne, 72, 0, 4, nullptr, 2);
    ASSERT_NE(bitmap, nullptr);
    OffscreenBitmapRecord* rec = lockOffscreenBitmap(bitmap);
    const IntRect bounds = offscreenBounds(rec);
    expectRect(bounds, 20, 10, 60, 40);
    EXPECT_EQ(rec->depth, 1);
    const int32_t rowBytes = rec->rowBytes & 0x7FFF, height = bounds.bottom - bounds.top;
    // Drawn pixels are the palette's black; the bitmap's layout puts black first.
    const bool black = offscreenFirstColourIsBlack(rec);
    EXPECT_TRUE(black);
    auto drawn = [&](int32_t h, int32_t v) {
        const uint8_t* row = offscreenBits(rec) + int64_t(height - 1 - (v - bounds.top)) * rowBytes;
        const int32_t x = h - bounds.left;
        return (row[x >> 3] >> (7 - (x & 7)) & 1) != (black ? 1 : 0);
    };
    // The picture covers h 22.25 to 30.25 and v 13.5 to 17.5: whole pixels 23..29, 14..16.
    EXPECT_TRUE(drawn(23, 14));
    EXPECT_TRUE(drawn(29, 16));
    EXPECT_FALSE(drawn(21, 14));
    EXPECT_FALSE(drawn(31, 15));
    EXPECT_FALSE(drawn(25, 12));
    EXPECT_FALSE(drawn(25, 18));
    unlockOffscreenBitmap(bitmap);
    disposeOffscreenBitmap(bitmap);

    // Beyond the bitmap's 16-bit coordinates, or at no resolution: no bitmap.
    PictureBoxItem* far = pictureBox(rectPts(100, 32000, 200, 32900), 5);
    ASSERT_NE(pasteWhitePicture(far, 10, 10), nullptr);
    EXPECT_EQ(renderItemOffscreen(far, 0x1481, kFixedOne, 72, 0, 4, nullptr, 2), nullptr);
    EXPECT_EQ(renderItemOffscreen(box, 0x1481, kFixedOne, 0, 0, 4, nullptr, 2), nullptr);
    EXPECT_EQ(renderItemOffscreen(box, 0x1481, 0, 72, 0, 4, nullptr, 2), nullptr);
}

// Twice the resolution, by scale or by dots per inch, gives the same bitmap of twice the
// pixels: the box at h 20.25..60, v 10.5..40, its picture at h 22.25..30.25, v 13.5..17.5.
TEST_F(PictureSilhouetteOfBox, TheOffscreenBitmapAtTwiceTheResolution) {
    PictureBoxItem* box = pictureBox(rectPts(10.5, 20.25, 40, 60), 5);
    PictureContent* c = pasteWhitePicture(box, 8, 4);
    ASSERT_NE(c, nullptr);
    c->offsetAcross = pts(2), c->offsetDown = pts(3);
    struct Case {
        Fixed scale;
        int32_t dotsPerInch;
    } cases[] = {{2 * kFixedOne, 72}, {kFixedOne, 144}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.scale) + " " + std::to_string(k.dotsPerInch));
        OffscreenBitmap bitmap = renderItemOffscreen(box, 0x1481, k.scale, k.dotsPerInch, 0, 4, nullptr, 2);
        ASSERT_NE(bitmap, nullptr);
        expectRect(offscreenBounds(lockOffscreenBitmap(bitmap)), 40, 21, 120, 80);
        unlockOffscreenBitmap(bitmap);
        RowSpanList spans = rowSpansOfBitmap(nullptr, bitmap, true, false);
        ASSERT_NE(spans, nullptr);
        RowSpanListHeader header;
        memcpy(&header, *spans, sizeof header);
        const IntRect drawn = header.bounds;
        // The picture covers pixels 44.5..60.5 across and 27..35 down.
        EXPECT_NEAR(drawn.left, 45, 1);
        EXPECT_NEAR(drawn.right, 60, 1);
        EXPECT_EQ(drawn.top, 27);
        EXPECT_EQ(drawn.bottom, 35);
        HandleDispose(spans);
        disposeOffscreenBitmap(bitmap);
    }
}

// A turned, skewed or flipped box, one whose picture reaches beyond it, an empty box and
// one near the 16-bit limit: the silhouette follows what is drawn, inside the box.
TEST_F(PictureSilhouetteOfBox, TurnedSkewedFlippedAndOverhangingPictures) {
    // Turned 30 degrees, full of picture: the turned box's corners, not the upright ones.
    PictureBoxItem* turned = pictureBox(rectPts(100, 100, 200, 300), 5);
    ASSERT_NE(pasteWhitePicture(turned, 600, 600), nullptr);
    ItemSetRotation(turned, pts(30));
    FixedMatrix m;
    ItemGetTransform(turned, &m);
    ShapeHandle own = ItemGetOutline(turned);
    FixedRect ownBounds{};
    shapeBounds(own, &ownBounds);
    RegionRef r = pictureSilhouette(turned, kSilhouetteClipToOutline);
    ASSERT_EQ(r.kind, kRegionShape);
    const FixedRect b = boundsOf(r);
    EXPECT_NEAR(b.left / 65536.0, ownBounds.left / 65536.0, 1.5);
    EXPECT_NEAR(b.right / 65536.0, ownBounds.right / 65536.0, 1.5);
    EXPECT_NEAR(b.top / 65536.0, ownBounds.top / 65536.0, 1.5);
    EXPECT_NEAR(b.bottom / 65536.0, ownBounds.bottom / 65536.0, 1.5);
    // Points well inside and outside the turned box agree with its own outline.
    for (double v = ownBounds.top / 65536.0 + 3; v < ownBounds.bottom / 65536.0 - 3; v += 7)
        for (double h = ownBounds.left / 65536.0 + 3; h < ownBounds.right / 65536.0 - 3; h += 7) {
            const FixedPoint near[] = {{pts(v - 2), pts(h - 2)}, {pts(v + 2), pts(h + 2)},
                                       {pts(v - 2), pts(h + 2)}, {pts(v + 2), pts(h - 2)}};
            bool allIn = true, allOut = true;
            for (const FixedPoint& p : near) {
                const bool in = pointInShape(p.v, p.h, own, nullptr, nullptr, false);
                allIn = allIn && in, allOut = allOut && !in;
            }
            if (allIn) {
                EXPECT_TRUE(inside(r, v, h)) << v << "," << h;
            }
            if (allOut) {
                EXPECT_FALSE(inside(r, v, h)) << v << "," << h;
            }
        }
    disposeRegionRef(&r);
    disposeShapeRef(&own);

    // Skewed: the box's skew slants the picture's sides, (300, 100) going to 263.6 and
    // (340, 140) to 318.2.
    PictureBoxItem* skewed = pictureBox(rectPts(300, 100, 400, 300), 5);
    PictureContent* c = pasteWhitePicture(skewed, 40, 40);
    ASSERT_NE(c, nullptr);
    skewed->skew = pts(20);
    r = pictureSilhouette(skewed, kSilhouetteClipToOutline);
    ASSERT_EQ(r.kind, kRegionShape);
    expectBounds(r, 264, 100, 318, 140);
    disposeRegionRef(&r);

    // Flipped across: the picture is mirrored where it lies.
    PictureBoxItem* flipped = pictureBox(rectPts(500, 100, 560, 300), 5);
    ASSERT_NE(pasteWhitePicture(flipped, 40, 60), nullptr);
    flipped->flipHorizontal = 1;
    r = pictureSilhouette(flipped, kSilhouetteClipToOutline);
    expectBounds(r, 500, 100, 560, 140);
    disposeRegionRef(&r);

    // A picture reaching beyond its box is cut to the box.
    PictureBoxItem* over = pictureBox(rectPts(600, 100, 650, 150), 5);
    PictureContent* o = pasteWhitePicture(over, 100, 100);
    ASSERT_NE(o, nullptr);
    o->offsetAcross = pts(-20), o->offsetDown = pts(10);
    r = pictureSilhouette(over, kSilhouetteClipToOutline);
    expectBounds(r, 610, 100, 650, 150);
    disposeRegionRef(&r);

    // A box of no size, and one whose bitmap would pass the 16-bit limit: own outline.
    for (const FixedRect& at : {rectPts(700, 100, 700, 100), rectPts(100, 32700, 200, 32900)}) {
        PictureBoxItem* box = pictureBox(at, 5);
        ASSERT_NE(pasteWhitePicture(box, 10, 10), nullptr);
        r = pictureSilhouette(box, kSilhouetteClipToOutline);
        ShapeHandle boxOutline = ItemGetOutline(box);
        FixedRect boxBounds{};
        shapeBounds(boxOutline, &boxBounds);
        const FixedRect kept = boundsOf(r);
        EXPECT_EQ(kept.left, boxBounds.left);
        EXPECT_EQ(kept.right, boxBounds.right);
        EXPECT_EQ(contourCount(regionRefShape(r)), contourCount(boxOutline));
        disposeShapeRef(&boxOutline);
        disposeRegionRef(&r);
    }
}

}  // namespace
