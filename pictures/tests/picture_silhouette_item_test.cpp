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
#include "items/tests/tracking_fixture.h"
#include "pictures/boxes/item_offscreen.h"
#include "pictures/picture_silhouette.h"
#include "pictures/tests/picture_box_fixtures.h"
#include "pictures/trace_progress.h"

namespace {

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
    EXPECT_EQ(bounds.left, 20);
    EXPECT_EQ(bounds.top, 10);
    EXPECT_EQ(bounds.right, 60);
    EXPECT_EQ(bounds.bottom, 40);
    EXPECT_EQ(rec->depth, 1);
    const int32_t rowBytes = rec->rowBytes & 0x7FFF, height = bounds.bottom - bounds.top;
    auto drawn = [&](int32_t h, int32_t v) {
        const uint8_t* row = offscreenBits(rec) + int64_t(height - 1 - (v - bounds.top)) * rowBytes;
        const int32_t x = h - bounds.left;
        return (row[x >> 3] >> (7 - (x & 7)) & 1) != 0;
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

}  // namespace
