// The boxes of a spread's items drawn onto a device that records them, with the document
// model alone: the drawing of pages into pictures needs no window.
#include "items/item_box_drawing.h"

#include <gtest/gtest.h>

#include <vector>

#include "document/layout_view.h"
#include "document/tests/document_test_support.h"
#include "document/tests/layout_fixtures.h"
#include "items/item_object.h"

namespace {

class BoxRecorder final : public PictureDevice {
public:
    struct Box {
        DoubleRect rect;
        RectStyle style;
    };
    void drawStyledRect(const DoubleRect& rect, const RectStyle& style) override { boxes.push_back({rect, style}); }
    void setState(const DeviceState&) override {}
    void setTransform(const DeviceTransform&) override {}
    void drawPicture(const RecordedPicture&, const DoubleRect&) override {}
    std::vector<Box> boxes;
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

TEST_F(ItemBoxDrawing, EachItemsBoxIsDrawnAtTheViewsScaleAndItsKindsStyle) {
    addBox(kItemTextBox, 10, 20, 90, 60);
    addBox(kItemPictureBox, 70, 40, 150, 100);
    addBox(kItemTextBox, 30, 30, 30, 80);   // no width: nothing drawn
    addBox(kItemTextBox, 30, 50, 40, 50);   // no height: nothing drawn
    LayoutView view(record(index).documentId);
    view.setViewScale(kFixedOne / 2);
    BoxRecorder device;
    drawSpreadItems(spread(), view, device);
    ASSERT_EQ(device.boxes.size(), 2u);
    const BoxRecorder::Box& text = device.boxes[0];
    EXPECT_DOUBLE_EQ(text.rect.left, 5);
    EXPECT_DOUBLE_EQ(text.rect.top, 10);
    EXPECT_DOUBLE_EQ(text.rect.right, 45);
    EXPECT_DOUBLE_EQ(text.rect.bottom, 30);
    EXPECT_EQ(text.style.fillInk, kItemBoxStyle.fillInk) << "paper white";
    const BoxRecorder::Box& picture = device.boxes[1];
    EXPECT_DOUBLE_EQ(picture.rect.left, 35);
    EXPECT_DOUBLE_EQ(picture.rect.bottom, 50);
    EXPECT_EQ(picture.style.fillInk, kPictureBoxStyle.fillInk) << "a picture box in grey";

    view.setViewScale(kFixedOne);
    device.boxes.clear();
    drawSpreadItems(spread(), view, device);
    ASSERT_EQ(device.boxes.size(), 2u);
    EXPECT_DOUBLE_EQ(device.boxes[1].rect.right, 150) << "full size";
}

TEST_F(ItemBoxDrawing, ASpreadWithoutItemsDrawsNothing) {
    LayoutView view(record(index).documentId);
    BoxRecorder device;
    drawSpreadItems(spread(), view, device);
    EXPECT_TRUE(device.boxes.empty());
}

}  // namespace
