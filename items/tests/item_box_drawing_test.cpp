// The boxes of a spread's items drawn onto a device that records them, with the document
// model alone: the drawing of pages into pictures needs no window.
#include "items/item_box_drawing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "document/layout_view.h"
#include "document/tests/document_test_support.h"
#include "document/tests/layout_fixtures.h"
#include "document/ruler_guides.h"
#include "items/group_item.h"
#include "items/spread_guides_drawing.h"
#include "items/spread_page_drawing.h"
#include "items/item_object.h"
#include "items/line_frame_geometry.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "pictures/boxes/picture_import.h"
#include "toolbox/clipboard.h"

namespace {

// Keeps the images the drawing hands over.
class ImageRecorder final : public PictureDevice {
public:
    struct Image {
        Raster pixels;
        DoubleRect into;
    };
    void drawStyledRect(const DoubleRect&, const RectStyle&) override {}
    void setState(const DeviceState&) override {}
    void setTransform(const DeviceTransform&) override {}
    void drawPicture(const RecordedPicture&, const DoubleRect&) override {}
    void drawRaster(const Raster& image, const DoubleRect& into) override { images.push_back({image, into}); }
    bool visibleArea(DoubleRect* out) const override {
        if (visible) *out = *visible;
        return visible.has_value();
    }
    std::vector<Image> images;
    std::optional<DoubleRect> visible;
};

class ItemBoxDrawing : public DocumentTableTest {
protected:
    void SetUp() override {
        DocumentTableTest::SetUp();
        index = openDocument();
        giveSpreads(record(index), {}, {1});
    }
    SpreadRecord& spread() { return *spreadRecordAt(record(index), 1); }
    // A box with its outline in points: left, top, right, bottom.
    void addBox(uint8_t kind, int left, int top, int right, int bottom) {
        auto* item = new ItemObject(kind, record(index).documentId);
        item->shapeCode = 5;
        item->outline[0] = top << 16, item->outline[1] = left << 16;
        item->outline[2] = bottom << 16, item->outline[3] = right << 16;
        spread().appendItem(item);
    }
    DocumentIndex index = kNoDocument;
};

TEST_F(ItemBoxDrawing, ItemsAreDrawnThroughARenderDeviceAtTheViewsScale) {
    // Off screen: the items alone, without the pages and their marks.
    const DrawingTargetScope offscreen(kDrawOffscreen);
    addBox(kItemTextBox, 10, 20, 90, 60);
    addBox(kItemPictureBox, 70, 40, 150, 100);
    addBox(kItemTextBox, 30, 30, 30, 80);  // no width: no bounds
    ItemObject* framed = spread().firstItem;
    FrameFields f = frameFieldsOf(*framed);
    f.frameWidth = 4 << 16;
    f.frameShade = 0x10000;
    f.frameValue = 0x10000;
    putFrameFields(framed->geometry, f);
    framed->backgroundOpacity = 0;  // a clear box: its frame alone shows
    LayoutView view(record(index).documentId);
    view.setViewScale(kFixedOne / 2);
    ImageRecorder device;
    drawSpreadItems(spread(), view, device);
    ASSERT_EQ(device.images.size(), 1u);
    const ImageRecorder::Image& image = device.images[0];
    // The bounds at half size (5..75 by 10..50), the framed box grown by its frame, and a
    // pixel more.
    EXPECT_DOUBLE_EQ(image.into.left, 2);
    EXPECT_DOUBLE_EQ(image.into.top, 7);
    EXPECT_DOUBLE_EQ(image.into.right, 76);
    EXPECT_DOUBLE_EQ(image.into.bottom, 51);
    ASSERT_EQ(image.pixels.width(), 74);
    // The frame's band (4 points inward, 2 pixels here) is dark; inside it the clear box
    // shows the paper.
    EXPECT_LT(image.pixels.rgb(5 - 2 + 1, 20 - 7) & 0xFF, 0x40u) << "frame";
    EXPECT_EQ(image.pixels.rgb(20 - 2, 20 - 7), 0xFFFFFFu) << "inside the clear box";
    EXPECT_EQ(image.pixels.rgb(73, 2), 0xFFFFFFu) << "outside every item";

    view.setViewScale(kFixedOne);
    device.images.clear();
    drawSpreadItems(spread(), view, device);
    ASSERT_EQ(device.images.size(), 1u);
    EXPECT_DOUBLE_EQ(device.images[0].into.right, 151) << "full size";
}

// While the view shows guides, a page's ruler guides run across the page, here in front of
// its items: not the hidden ones, and one made at 200 % only from 200 % up.
TEST_F(ItemBoxDrawing, RulerGuidesShowAcrossTheirPageAtTheirScale) {
    record(index).settings.layoutFlags |= kGuidesInFrontFlag;
    addBox(kItemTextBox, 10, 20, 90, 60);
    FixedRect page;
    ASSERT_TRUE(spreadPageRect(record(index), spread(), 0, &page));
    auto add = [&](int16_t kind, int points, uint16_t flags, Fixed scale) {
        GuideRecord g;
        g.position = points << 16;
        g.flags = flags;
        g.viewScale = scale;
        int32_t at = -1;
        ASSERT_EQ(insertGuide(record(index), kind, spread(), 0, g, &at), 0);
    };
    add(kGuideVertical, 50, kGuideNew, 0);
    add(kGuideVertical, 70, kGuideNew | kGuideHidden, 0);
    add(kGuideHorizontal, 40, kGuideNew, 2 * kFixedOne);
    LayoutView view(record(index).documentId);
    ImageRecorder device;
    auto pixel = [&](double x, double y) {
        const ImageRecorder::Image& image = device.images.at(0);
        return image.pixels.rgb(int(x - image.into.left), int(y - image.into.top));
    };
    const GuideColour colour;
    const uint32_t guide = uint32_t(colour.red) << 16 | uint32_t(colour.green) << 8 | uint32_t(colour.blue);
    for (const Fixed scale : {kFixedOne, 2 * kFixedOne}) {
        SCOPED_TRACE(scale / 65536.0);
        const double s = scale / 65536.0;
        const double left = page.left / 65536.0 * s, top = page.top / 65536.0 * s;
        view.setViewScale(scale);
        for (const bool shown : {false, true}) {
            view.viewFlags = shown ? view.viewFlags | kViewGuidesShown : view.viewFlags & ~kViewGuidesShown;
            device.images.clear();
            drawSpreadItems(spread(), view, device);
            ASSERT_EQ(device.images.size(), 1u);
            const DoubleRect into = device.images[0].into;
            EXPECT_TRUE(into.right > left + 50 * s && into.bottom > top + 300 * s) << "the image covers the page";
            if (!shown) {
                EXPECT_NE(pixel(left + 50 * s, top + 300 * s), guide) << "no guides while they are hidden";
                continue;
            }
            EXPECT_EQ(pixel(left + 50 * s, top + 300 * s), guide) << "the vertical guide down the page";
            EXPECT_EQ(pixel(left + 50 * s, top + 40 * s), guide) << "over the box";
            EXPECT_EQ(pixel(left + 70 * s, top + 300 * s), 0xFFFFFFu) << "hidden";
            EXPECT_EQ(pixel(left + 200 * s, top + 40 * s), scale >= 2 * kFixedOne ? guide : 0xFFFFFFu)
                << "the horizontal guide from its scale up";
        }
    }
}

TEST_F(ItemBoxDrawing, OnlyWhatTheDeviceCanShowIsDrawn) {
    // Off screen: the items alone, without the pages and their marks.
    const DrawingTargetScope offscreen(kDrawOffscreen);
    addBox(kItemTextBox, 10, 20, 90, 60);
    LayoutView view(record(index).documentId);
    view.setViewScale(8 * kFixedOne);  // 640 by 320 pixels of items
    ImageRecorder device;
    device.visible = DoubleRect{100, 200, 150, 230};
    drawSpreadItems(spread(), view, device);
    ASSERT_EQ(device.images.size(), 1u);
    EXPECT_EQ(device.images[0].into, (DoubleRect{99, 199, 151, 231}));
    EXPECT_EQ(device.images[0].pixels.width(), 52);
    device.images.clear();
    device.visible = DoubleRect{0, 0, 10, 10};  // beside the items
    drawSpreadItems(spread(), view, device);
    EXPECT_TRUE(device.images.empty());
}

TEST_F(ItemBoxDrawing, LinesTurnedItemsAndGroupMembersAreInsideTheImage) {
    // Off screen: the items alone, without the pages and their marks.
    const DrawingTargetScope offscreen(kDrawOffscreen);
    addBox(kItemTextBox, 10, 20, 90, 60);
    // A level line of no height below the box, 2 points wide.
    auto* line = new ItemObject(kItemLine, record(index).documentId);
    line->shapeCode = 1;
    line->outline[0] = 200 << 16, line->outline[1] = 10 << 16, line->outline[2] = 200 << 16, line->outline[3] = 90 << 16;
    FrameFields f = frameFieldsOf(*line);
    f.frameWidth = 2 << 16;
    putFrameFields(line->geometry, f);
    spread().appendItem(line);
    // A group (whose own bounds were never set) of a box turned 90 degrees about its centre.
    auto* group = new GroupItem;
    group->documentId = record(index).documentId;
    auto* member = new ItemObject(kItemPictureBox, record(index).documentId);
    member->shapeCode = 5;
    member->outline[0] = 20 << 16, member->outline[1] = 300 << 16, member->outline[2] = 40 << 16,
    member->outline[3] = 400 << 16;
    member->rotation = 90 << 16;
    member->parent = group;
    group->members.push_back(member);
    spread().appendItem(group);
    LayoutView view(record(index).documentId);
    view.setViewScale(kFixedOne);
    ImageRecorder device;
    drawSpreadItems(spread(), view, device);
    ASSERT_EQ(device.images.size(), 1u);
    const DoubleRect& into = device.images[0].into;
    EXPECT_DOUBLE_EQ(into.left, 7) << "the line grown by its width";
    EXPECT_DOUBLE_EQ(into.top, -21) << "the turned member stands 100 points tall about its centre";
    EXPECT_DOUBLE_EQ(into.right, 361);
    EXPECT_DOUBLE_EQ(into.bottom, 203) << "the line and its width";
}

TEST_F(ItemBoxDrawing, APictureBoxShowsItsPictureCutToTheBox) {
    auto* box = new PictureBoxItem();
    box->shapeCode = 5;
    box->outline[0] = 10 << 16, box->outline[1] = 20 << 16, box->outline[2] = 30 << 16, box->outline[3] = 28 << 16;
    spread().appendItem(box);
    // A 16 x 16 red picture at 72 dpi: the box (20..28 by 10..30 points) shows its left
    // 8 points, and below the picture's 16 points the box's own clear background.
    std::vector<uint8_t> dib(40, 0);
    dib[0] = 40, dib[4] = 16, dib[8] = 16, dib[12] = 1, dib[14] = 24;
    for (int i = 0; i < 16 * 16; ++i) dib.insert(dib.end(), {0, 0, 255});
    Handle data = HandleNew(int32_t(dib.size()));
    std::memcpy(*data, dib.data(), dib.size());
    ASSERT_EQ(pastePictureIntoBox(box, kClipDib, data, false, true), kPastePictureDone);
    HandleDispose(data);
    LayoutView view(record(index).documentId);
    view.setViewScale(kFixedOne * 2);
    ImageRecorder device;
    drawSpreadItems(spread(), view, device);
    ASSERT_EQ(device.images.size(), 1u);
    const ImageRecorder::Image& image = device.images[0];
    auto at = [&](double x, double y) {
        return image.pixels.rgb(int32_t(x - image.into.left), int32_t(y - image.into.top));
    };
    // At twice the size: the picture covers 40..56 by 20..52 pixels.
    EXPECT_EQ(at(48, 30), 0xFF0000u) << "the picture";
    EXPECT_EQ(at(42, 50), 0xFF0000u) << "near its lower left corner";
    EXPECT_EQ(at(48, 57), 0xFFFFFFu) << "the box below the picture";
    auto* content = dynamic_cast<PictureContent*>(box->content());
    ASSERT_TRUE(content);
    EXPECT_TRUE(content->shownImage) << "the image of its data, kept for the next drawing";
}

TEST_F(ItemBoxDrawing, ASpreadWithoutItemsDrawsNothingOffScreen) {
    // Off screen: the items alone, without the pages and their marks.
    const DrawingTargetScope offscreen(kDrawOffscreen);
    LayoutView view(record(index).documentId);
    ImageRecorder device;
    drawSpreadItems(spread(), view, device);
    EXPECT_TRUE(device.images.empty());
}

}  // namespace
