// Off-screen pictures of items for the trackers: their bounds in view pixels, cut to the
// view; a recapture that covers the old place and the new; drawing at an offset.
#include "items/item_image_snapshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "document/layout_view.h"
#include "document/tests/content_area_control.h"
#include "document/tests/layout_fixtures.h"
#include "document/tests/scoped_test_document.h"
#include "document/view_control.h"
#include "geometry/shape_bounds.h"
#include "items/item_object.h"
#include "items/item_queries.h"
#include "items/render_devices.h"
#include "toolbox/raster.h"

namespace {

// Gives each test a document, a view of it at half size and a content area of 2000 by 2000 pixels.
// Tests shrink that area to cut off what the view can see.
class Snapshots : public ::testing::Test {
protected:
    void SetUp() override {
        document_ = std::make_unique<ScopedTestDocument>();
        giveSpreads(doc(), {}, {1});
        view_ = std::make_unique<LayoutView>(doc().documentId);
        // At half size 200 points cover 100 view pixels, so a mix-up of points and pixels shows in
        // the checks.
        view_->setViewScale(kFixedOne / 2);
        view_->registerControl(&area_);
    }
    void TearDown() override {
        // Taken apart in the reverse order of SetUp: the control leaves the view while the view
        // exists, and the view goes before the document it was built for.
        view_->unregisterControl(&area_);
        view_.reset();
        document_.reset();
    }
    DocumentRecord& doc() { return document_->record(); }
    // Takes left before top, while the outline words run top, left, bottom, right. The new item is
    // handed to spread 1 and the tests do not delete it.
    ItemObject* addBox(int left, int top, int right, int bottom) {
        auto* item = new ItemObject(kItemTextBox, doc().documentId);
        item->shapeCode = 5;
        item->outline[0] = top << 16, item->outline[1] = left << 16;
        item->outline[2] = bottom << 16, item->outline[3] = right << 16;
        spreadRecordAt(doc(), 1)->appendItem(item);
        return item;
    }
    // Where a point of the spread falls in the view at half size.
    double viewX(double points) {
        double x = 0, y = 0;
        itemSpreadOriginInView(*view_, spreadRecordAt(doc(), 1), &x, &y);
        return x + points / 2;
    }
    double viewY(double points) {
        double x = 0, y = 0;
        itemSpreadOriginInView(*view_, spreadRecordAt(doc(), 1), &x, &y);
        return y + points / 2;
    }
    std::unique_ptr<ScopedTestDocument> document_;
    std::unique_ptr<LayoutView> view_;
    ContentAreaControl area_{IntRect{0, 0, 2000, 2000}};
};

TEST_F(Snapshots, ARectangleIsTruncatedToWholePixelsAndHasNoRegion) {
    // 10.7 becomes 10 and 110.9 becomes 110, so the image is 100 pixels wide; 20 to 60 makes it 40
    // high.
    ItemImageSnapshot s(10.7, 20.2, 110.9, 60.5, view_.get());
    EXPECT_EQ(s.snapshotBounds.left, 10);
    EXPECT_EQ(s.snapshotBounds.top, 20);
    EXPECT_EQ(s.snapshotBounds.right, 110);
    EXPECT_EQ(s.snapshotBounds.bottom, 60);
    ASSERT_NE(s.snapshotSurface, nullptr);
    EXPECT_EQ(s.snapshotSurface->pixelWidth(), 100u);
    EXPECT_EQ(s.snapshotSurface->pixelHeight(), 40u);
    EXPECT_NE(s.snapshotDevice, nullptr);
    EXPECT_TRUE(s.snapshotDevice->deviceOptions & kImageStoryLines) << "text through the story drawing";
    EXPECT_EQ(s.snapshotRegion, nullptr);
    // Empty: no image to draw.
    ItemImageSnapshot none(5, 5, 5.9, 40, view_.get());
    // 5 and 5.9 both truncate to 5, which leaves a width of 0 although the height is 35.
    EXPECT_EQ(none.snapshotSurface, nullptr);
}

TEST_F(Snapshots, AnItemIsCapturedInViewPixelsCutToTheView) {
    ItemObject* box = addBox(100, 40, 300, 140);
    ItemImageSnapshot whole(box, view_.get());
    // The bounds of an item are rounded outward, floor at the left and top and ceil at the right
    // and bottom, so partly covered pixels are kept. A rectangle given directly is truncated
    // instead.
    EXPECT_EQ(whole.snapshotBounds.left, std::floor(viewX(100)));
    EXPECT_EQ(whole.snapshotBounds.top, std::floor(viewY(40)));
    EXPECT_EQ(whole.snapshotBounds.right, std::ceil(viewX(300)));
    EXPECT_EQ(whole.snapshotBounds.bottom, std::ceil(viewY(140)));
    ASSERT_NE(whole.snapshotRegion, nullptr);
    FixedRect kept{};
    shapeBounds(whole.snapshotRegion, &kept);
    // The region stays in points of the spread, unlike snapshotBounds, which are view pixels.
    EXPECT_EQ(kept.left, 100 << 16);
    EXPECT_EQ(kept.bottom, 140 << 16);

    // Half outside the view: only the visible part.
    const int16_t edge = int16_t(viewX(200));
    // The third number is the right edge here, not the bottom as in an outline. The view now ends
    // at the middle of the box, which spans 100 to 300 points.
    area_.rect = IntRect{0, 0, edge, 2000};
    ItemImageSnapshot half(box, view_.get());
    EXPECT_EQ(half.snapshotBounds.right, edge);
    ASSERT_NE(half.snapshotSurface, nullptr);
    EXPECT_EQ(half.snapshotSurface->pixelWidth(), uint32_t(edge - half.snapshotBounds.left));
    // Wholly outside: nothing to draw.
    area_.rect = IntRect{0, 0, int16_t(viewX(50)), 2000};
    // The view ends at 50 points and the box starts at 100, so nothing is left to capture.
    ItemImageSnapshot outside(box, view_.get());
    EXPECT_EQ(outside.snapshotSurface, nullptr);
}

TEST_F(Snapshots, ARecaptureCoversTheOldPlaceAndTheNewWithItsMargin) {
    ItemObject* box = addBox(100, 40, 300, 140);
    ItemImageSnapshot s(box, view_.get());
    // Moved 100 points right and 60 down.
    box->outline[1] = 200 << 16, box->outline[3] = 400 << 16;
    box->outline[0] = 100 << 16, box->outline[2] = 200 << 16;
    // The capture has to span both places: left and top come from the old box at 100 and 40, right
    // and bottom from the new one at 400 and 200.
    s.recaptureItem(box, view_.get());
    const double margin = 0.5 - kSnapshotMarginK;
    // The outward rounding comes first, then the margin is applied away from the middle, and the
    // sum is truncated last.
    EXPECT_EQ(s.snapshotBounds.left, std::trunc(std::floor(viewX(100)) - margin));
    EXPECT_EQ(s.snapshotBounds.top, std::trunc(std::floor(viewY(40)) - margin));
    EXPECT_EQ(s.snapshotBounds.right, std::trunc(std::ceil(viewX(400)) + margin));
    EXPECT_EQ(s.snapshotBounds.bottom, std::trunc(std::ceil(viewY(200)) + margin));
    FixedRect kept{};
    shapeBounds(s.snapshotRegion, &kept);
    EXPECT_EQ(kept.left, 200 << 16) << "the region holds the new bounds alone";
    EXPECT_EQ(kept.top, 100 << 16);
    // The next recapture, without a move, covers the new bounds alone.
    s.recaptureItem(box, view_.get());
    // Left now starts from 200 points. Had the wide bounds of the first recapture been carried
    // over, it would still start from 100.
    EXPECT_EQ(s.snapshotBounds.left, std::trunc(std::floor(viewX(200)) - margin));
}

TEST_F(Snapshots, DrawingAtAnOffsetMovesTheImageTheOtherWay) {
    ItemImageSnapshot s(20, 30, 60, 50, view_.get());
    ASSERT_NE(s.snapshotSurface, nullptr);
    // Clearing first gives the unpainted pixels a known colour, which the checks below compare
    // against.
    s.clearSnapshot();
    Raster& image = s.snapshotSurface->raster();
    EXPECT_EQ(image.rgb(0, 0), 0xFFFFFFu) << "cleared to the paper";
    image.setRaw(3, 4, image.rawOfRgb(0xFF0000));  // view pixel (23, 34)
    auto target = ImageSurface::create(100, 100);
    ASSERT_TRUE(target);
    LayoutView* viewPointer = view_.get();
    // The device draws into target and is declared after it, so it is destroyed first.
    std::unique_ptr<RenderDevice> device(newRenderDeviceForPort(target.get(), &viewPointer));
    ASSERT_TRUE(device);
    const CanvasMatrix before = device->deviceCanvas()->matrix();
    // The offset is subtracted: view pixel (23, 34) lands at (23 - 5, 34 + 3), which is (18, 37).
    s.drawSnapshot(*device, 5, -3, nullptr);
    EXPECT_EQ(target->raster().rgb(18, 37), 0xFF0000u) << "5 pixels left, 3 down";
    EXPECT_EQ(target->raster().rgb(23, 34), 0xFFFFFFu);
    EXPECT_EQ(device->deviceCanvas()->matrix(), before) << "the target's state is kept";
    // A clip keeps the image to it (in the target's moved frame).
    const CanvasRect clip{40, 0, 100, 100};
    // An offset of -10 would put the red pixel at x 33. In the moved frame it still sits at x 23,
    // left of the clip's edge at 40, so it is not drawn.
    s.drawSnapshot(*device, -10, 0, &clip);
    EXPECT_EQ(target->raster().rgb(33, 34), 0xFFFFFFu) << "clipped away";
}

}  // namespace
