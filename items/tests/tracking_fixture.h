// The fixture of the tracker tests: one open document with one spread whose outline is
// its page area (612 by 792 points), and makers of boxes, lines, free outlines and
// groups on it. The spread owns its chain; groups own their members.
#pragma once

#include <memory>
#include <vector>

#include "document/layout_view.h"
#include "geometry/shape_boolean.h"
#include "items/group_item.h"
#include "items/item_object.h"
#include "items/text_box_item.h"
#include "items/tests/one_open_document.h"
#include "items/item_geometry.h"
#include "geometry/tests/shape_test_support.h"

constexpr Fixed pts(double points) { return static_cast<Fixed>(points * 65536); }
constexpr FixedRect rectPts(double top, double left, double bottom, double right) {
    return {pts(top), pts(left), pts(bottom), pts(right)};
}

class TrackingTest : public OneOpenDocument {
protected:
    void SetUp() override {
        OneOpenDocument::SetUp();
        spread = std::make_unique<SpreadRecord>(record().documentId);
        spread->shapeCode = 5;
        setOutline(*spread, rectPts(0, 0, 792, 612));
    }
    void TearDown() override {
        spread.reset();
        OneOpenDocument::TearDown();
    }
    static void setOutline(ItemObject& item, const FixedRect& r) {
        item.outline[0] = r.top, item.outline[1] = r.left, item.outline[2] = r.bottom, item.outline[3] = r.right;
    }
    // A box (shape code 5) on the spread; with `onSpread` false the caller gives it to a
    // group, which then owns it.
    ItemObject* box(const FixedRect& r, uint8_t kind = kItemPictureBox, bool onSpread = true) {
        ItemObject* item = kind == kItemTextBox ? new TextBoxItem(record().documentId)
                                                : new ItemObject(kind, record().documentId);
        item->shapeCode = 5;
        setOutline(*item, r);
        place(item, onSpread);
        return item;
    }
    ItemObject* line(FixedPoint a, FixedPoint b, bool onSpread = true) {
        auto* item = new ItemObject(kItemPlain, record().documentId);
        item->shapeCode = 1;
        item->outline[0] = a.v, item->outline[1] = a.h, item->outline[2] = b.v, item->outline[3] = b.h;
        place(item, onSpread);
        return item;
    }
    // A free outline (shape code 10) that takes the shape over.
    ItemObject* outlineItem(ShapeHandle shape, bool onSpread = true) {
        auto* item = new ItemObject(kItemPictureBox, record().documentId);
        item->shapeCode = 10;
        item->outline[0] = static_cast<int32_t>(shape.ref());
        place(item, onSpread);
        return item;
    }
    GroupItem* group(const std::vector<ItemObject*>& members, bool onSpread = true) {
        auto* g = new GroupItem();
        g->documentId = record().documentId;
        for (ItemObject* m : members) addMember(*g, m, false);
        place(g, onSpread);
        return g;
    }
    void place(ItemObject* item, bool onSpread) {
        if (onSpread) spread->appendItem(item);
    }
    std::unique_ptr<SpreadRecord> spread;
};

// The fixture with an off-screen view of the document, for the drawing devices' viewRef.
class ViewTrackingTest : public TrackingTest {
protected:
    void SetUp() override {
        TrackingTest::SetUp();
        view = std::make_unique<LayoutView>(record().documentId);
        viewPointer = view.get();
    }
    void TearDown() override {
        view.reset();
        TrackingTest::TearDown();
    }
    std::unique_ptr<LayoutView> view;
    LayoutView* viewPointer = nullptr;
};

// Everything the edit state keeps of an item and its members, in one list.
inline void snapshotInto(const ItemObject* item, std::vector<int32_t>* out) {
    out->insert(out->end(), {item->rotation, item->skew, item->flipHorizontal, item->geometry.words[0]});
    if (ShapeHandle s = itemShapeHandle(*item); s && *s) {
        for (int c = 0; c < contourCount(s); ++c)
            for (FixedPoint p : contourPointList(s, c)) out->insert(out->end(), {p.v, p.h});
    } else {
        out->insert(out->end(), item->outline, item->outline + 4);
    }
    for (const ItemObject* member : item->members) snapshotInto(member, out);
}
inline std::vector<int32_t> snapshot(const ItemObject* item) {
    std::vector<int32_t> out;
    snapshotInto(item, &out);
    return out;
}
