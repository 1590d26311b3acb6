// The boxes of a spread's items drawn onto a device that records them, with the document
// model alone: the drawing of pages into pictures needs no window.
#include "items/item_box_drawing.h"

#include <gtest/gtest.h>

#include <vector>

#include "document/layout_view.h"
#include "document/tests/document_test_support.h"
#include "document/tests/layout_fixtures.h"
#include "items/item_object.h"
#include "items/picture_box_item.h"
#include "pictures/boxes/picture_import.h"
#include "toolbox/clipboard.h"
#include "toolbox/metafile.h"

namespace {

class BoxRecorder final : public RenderDevice {
public:
    struct Box {
        DoubleRect rect;
        RectStyle style;
    };
    void drawStyledRect(const DoubleRect& rect, const RectStyle& style) override { boxes.push_back({rect, style}); }
    void setState(const DeviceState&) override {}
    void setTransform(const DeviceTransform&) override {}
    void drawPicture(const RecordedPicture& picture, const DoubleRect& into) override {
        pictures.push_back({picture, into});
    }
    std::vector<Box> boxes;
    std::vector<std::pair<RecordedPicture, DoubleRect>> pictures;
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

TEST_F(ItemBoxDrawing, APictureBoxShowsItsScreenPreviewCutToTheBox) {
    auto* box = new PictureBoxItem();
    box->shapeCode = 5;
    box->outline[0] = 10 << 16, box->outline[1] = 20 << 16, box->outline[2] = 30 << 16, box->outline[3] = 28 << 16;
    spread().appendItem(box);
    // A 16 x 16 red picture at 72 dpi: the box shows its top-left 8 x 20 points.
    std::vector<uint8_t> dib(40, 0);
    dib[0] = 40, dib[4] = 16, dib[8] = 16, dib[12] = 1, dib[14] = 24;
    for (int i = 0; i < 16 * 16; ++i) dib.insert(dib.end(), {0, 0, 255});
    Handle data = HandleNew(int32_t(dib.size()));
    std::memcpy(*data, dib.data(), dib.size());
    ASSERT_EQ(pastePictureIntoBox(box, kClipDib, data, false, true), kPastePictureDone);
    HandleDispose(data);
    LayoutView view(record(index).documentId);
    view.setViewScale(kFixedOne * 2);
    BoxRecorder device;
    drawSpreadItems(spread(), view, device);
    ASSERT_EQ(device.pictures.size(), 1u);
    const auto& [picture, into] = device.pictures[0];
    EXPECT_DOUBLE_EQ(into.left, 40);
    EXPECT_DOUBLE_EQ(into.top, 20);
    EXPECT_DOUBLE_EQ(into.right, 56) << "the box ends before the picture";
    EXPECT_DOUBLE_EQ(into.bottom, 52) << "the picture ends before the box";
    int stretched = 0;
    EXPECT_EQ(MetafileWalk(picture.metafile.data(), picture.metafile.size(), nullptr, [&](const MetafileRecord& r) {
                  if (r.function != kMetaDibStretchBlt) return true;
                  ++stretched;
                  EXPECT_EQ(r.word(3), 16) << "8 points at twice the size";
                  EXPECT_EQ(r.word(2), 32);
                  EXPECT_EQ(r.params[20 + 40 + 2], 255) << "red";
                  return true;
              }),
              0);
    EXPECT_EQ(stretched, 1);
    EXPECT_TRUE(box->screenPreview) << "kept for the next drawing";
}

TEST_F(ItemBoxDrawing, ASpreadWithoutItemsDrawsNothing) {
    LayoutView view(record(index).documentId);
    BoxRecorder device;
    drawSpreadItems(spread(), view, device);
    EXPECT_TRUE(device.boxes.empty());
}

}  // namespace
