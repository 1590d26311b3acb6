/*
 * Checks the order, clipping and early stop of drawAnchoredItems by reading back the calls it
 * makes on a view. The recording view appends each callback to one string, so a single comparison
 * covers both which calls came and in what order. The fixture supplies the packed list of object
 * references that the function walks and owns the items behind them. Globals set by a test are put
 * back before it ends, since later tests in the same process share them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "geometry/shape_bounds.h"
#include "items/anchored_drawing.h"
#include "items/item_property_tables.h"
#include "items/text_box_item.h"
#include "toolbox/object_refs.h"

namespace {

struct RecordingView : AnchoredItemView {
    std::string log;
    uint16_t options = 0;
    void prepareItem(ItemObject* item) override { log += "prepare " + std::to_string(item->itemId) + ";"; }
    void drawItem(ItemObject* item, ShapeHandle clip) override {
        log += "draw " + std::to_string(item->itemId);
        // A draw without a clip logs no range, so a plain "draw 3;" also asserts that no clip was
        // passed.
        if (clip) {
            FixedRect r;
            shapeBounds(clip, &r);
            log += " clip " + std::to_string(r.left >> 16) + "-" + std::to_string(r.right >> 16);
        }
        log += ";";
    }
    uint16_t drawingOptions() const override { return options; }
    void beginPathScope(Fixed middle) override { log += "scope " + std::to_string(middle >> 16) + ";"; }
    void endPathScope() override { log += "end;"; }
};

struct Anchored {
    std::vector<std::unique_ptr<ItemObject>> items;
    Handle refs;
    explicit Anchored(int n) {
        refs = HandleNewClear(4 * n);
        for (int i = 0; i < n; ++i) {
            auto item = std::make_unique<ItemObject>(kItemPictureBox, -1);
            item->itemId = i + 1;
            item->shapeCode = 5;
            // Neighbours overlap by half: item 1 spans 0 to 20 across, item 2 spans 10 to 30.
            item->outline[1] = (10 * i) << 16;
            item->outline[2] = 10 << 16;
            item->outline[3] = (10 * i + 20) << 16;
            const uint32_t ref = ObjectRefOf(item.get());
            std::memcpy(*refs + 4 * i, &ref, 4);
            items.push_back(std::move(item));
        }
    }
    ~Anchored() { HandleDisposeClear(&refs); }
};

TEST(AnchoredDrawing, ItemsAreDrawnLastToFirstAndOutputStopsAtAKeptItem) {
    TextBoxItem box;
    RecordingView view;
    Anchored anchored(3);
    drawAnchoredItems(&box, view, anchored.refs, true);
    EXPECT_EQ(view.log, "prepare 1;draw 3;draw 2;draw 1;");

    view.log.clear();
    // The walk starts at item 3 and ends at flagged item 2, so item 1 is not reached either.
    anchored.items[1]->field8Flag = 1;
    outputInProgress = 1;
    drawAnchoredItems(&box, view, anchored.refs, false);
    EXPECT_EQ(view.log, "draw 3;");
    outputInProgress = 0;

    view.log.clear();
    // Three bytes hold no whole 4-byte reference, so the list counts as empty and even the prepare
    // call is absent.
    Handle none = HandleNewClear(3);
    drawAnchoredItems(&box, view, none, true);
    EXPECT_EQ(view.log, "");
    HandleDisposeClear(&none);
}

TEST(AnchoredDrawing, TheItemBehindIsClippedToBothOutlinesAndPathTextGetsAScope) {
    TextBoxItem box;
    box.shapeCode = 2;
    RecordingView view;
    Anchored anchored(1);
    ItemObject behind(kItemPictureBox, -1);
    behind.itemId = 9;
    behind.shapeCode = 5;
    behind.outline[1] = 10 << 16;
    behind.outline[2] = 10 << 16;
    behind.outline[3] = 40 << 16;
    anchored.items[0]->next = &behind;
    std::vector<ItemPropertyRecord> table(1);
    table[0].flagByte = 0x80;
    itemPropertyTable = &table;
    behind.propertyIndex = 0;
    view.options = 2;
    drawAnchoredItems(&box, view, anchored.refs, false);
    // Item 9 spans 10 to 40 and item 1 spans 0 to 20, which leaves 10 to 20 in common. The scope's
    // 10 is the middle of 0 to 20, and it opens only after the item behind is drawn.
    EXPECT_EQ(view.log, "draw 9 clip 10-20;scope 10;draw 1;end;");
    itemPropertyTable = nullptr;
    // The fixture's item outlives the local it points to, so the link is cut first.
    anchored.items[0]->next = nullptr;
}

}  // namespace
