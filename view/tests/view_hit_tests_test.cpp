// The view's handle hit tests on a document of one spread at full size: the plain handles
// of a box and of a line by the view's edit bits, the spread of the snapped point, the end
// points of an open path, the add-on entry's checks, and the opacity and small tests.
#include "view/view_hit_tests.h"

#include <gtest/gtest.h>

#include "view/tests/view_test_items.h"

#include "document/layout_view.h"
#include "document/tests/document_test_support.h"
#include "document/tests/layout_fixtures.h"
#include "document/view_registry.h"
#include "geometry/shape_handle.h"
#include "items/item_geometry.h"
#include "items/item_hit_testing.h"
#include "items/item_kinds.h"
#include "items/item_object.h"
#include "items/picture_content.h"
#include "items/item_reference.h"
#include "items/tracker_geometry.h"
#include "toolbox/api_error.h"
#include "toolbox/fixed_math.h"
#include "toolbox/memory.h"
#include "toolbox/object_refs.h"
#include "undo/box_contents.h"
#include "view/layout_view_geometry.h"
#include "view/layout_window_proc.h"

namespace {

constexpr Fixed pts(int v) { return v << 16; }

class ViewHitTests : public DocumentTableTest {
protected:
    void SetUp() override {
        DocumentTableTest::SetUp();
        index = openDocument();
        giveSpreads(doc(), {1}, {1});
        view().setViewScale(kFixedOne);
        view().viewFlags |= kViewEditPlainHandles;
        box = add(kItemTextBox, 5, {pts(100), pts(100), pts(200), pts(300)});
        line = add(kItemLine, 1, {pts(300), pts(100), pts(340), pts(220)});
        eventRecord = LayoutEventRecord{};
    }
    void TearDown() override {
        if (path) {
            setItemShapeHandle(path, Handle{});
            HandleDispose(shape);
        }
        view().setCurrentItem(nullptr);
        eventRecord = LayoutEventRecord{};
        snapLocation = ViewSnapLocation{};
        DocumentTableTest::TearDown();
    }
    DocumentRecord& doc() { return record(index); }
    LayoutView& view() { return *doc().layoutView; }
    ItemObject* add(uint8_t kind, uint16_t shapeCode, FixedRect r) {
        return addSpreadItem(doc(), 2, kind, shapeCode, r, ++lastId);
    }
    // A press at a page point of the item's spread, the item current and the snap there.
    void pressAt(ItemObject* current, FixedPoint page, int dv = 0, int dh = 0) {
        view().setCurrentItem(current);
        const int16_t spread = itemPageNumberInView(view(), current);
        snapLocation.spread = spread;
        IntPoint origin{0, 0};
        pageOriginInView(view(), spread, &origin);
        eventRecord.x = static_cast<int16_t>(origin.h + (page.h >> 16) + dh);
        eventRecord.y = static_cast<int16_t>(origin.v + (page.v >> 16) + dv);
    }
    // The add-on entry's test of a point of a shape of the item, as a module asks it;
    // out starts at 7 so that an answer left unwritten shows.
    uint8_t entryHit(ItemObject* item, uint8_t part, ShapeHandle points, ItemHitRecord* record) {
        initItemHitRecord(record);
        record->item = ObjectRefOf(item);
        record->part = part;
        record->shape = points;
        uint8_t out = 7;
        EXPECT_EQ(apiHandleRecordHit(viewRegistry().handleOf(&view()), record, &out), 0);
        return out;
    }
    DocumentIndex index = kNoDocument;
    int32_t lastId = 0;
    ItemObject* box = nullptr;
    ItemObject* line = nullptr;
    ItemObject* path = nullptr;
    ShapeHandle shape;
};

TEST_F(ViewHitTests, APressOnAHandleNamesItAndBesideThemNothing) {
    const FixedRect bounds = trackedBounds(box);
    for (int16_t handle = 1; handle <= 8; ++handle) {
        SCOPED_TRACE(handle);
        const FixedPoint at = rectHandlePoint(bounds, handle);
        for (const int off : {0, 3, -3}) {
            pressAt(box, at, off, -off);
            ItemHitRecord record{};
            ASSERT_TRUE(itemHandleHit(&view(), box, &record, true)) << "within the point tolerance";
            EXPECT_EQ(record.vertex, handle);
            EXPECT_EQ(record.part, kHitPartHandles);
            EXPECT_EQ(record.contour, -1);
            EXPECT_EQ(ObjectFromRefAs<ItemObject>(record.item), box);
        }
    }
    // The pick square reaches the point tolerance (3) and two pixels more from the handle
    // pushed half a pixel outward, its right and bottom edges outside: the top-left handle
    // (100, 100) picks from 94 to 103, the bottom-right one (200, 300) from 195 to 204
    // down and 295 to 304 across, the top middle one (100, 200) 195 to 204 across.
    struct Edge {
        int v, h;
        int16_t vertex;  // 0: nothing
    } const edges[] = {
        {94, 94, 1},   {103, 103, 1}, {104, 100, 0}, {100, 104, 0}, {93, 100, 0},  {100, 93, 0},
        {195, 295, 8}, {204, 304, 8}, {205, 300, 0}, {200, 305, 0}, {194, 300, 0}, {94, 195, 2},
        {103, 204, 2}, {100, 205, 0},
    };
    for (const Edge& e : edges) {
        SCOPED_TRACE(testing::Message() << e.v << ", " << e.h);
        pressAt(box, {pts(e.v), pts(e.h)});
        ItemHitRecord record{};
        EXPECT_EQ(handleHitCore(&view(), box, &record, true), e.vertex != 0);
        EXPECT_EQ(record.vertex, e.vertex);
        if (e.vertex == 0) {
            EXPECT_EQ(record.handleValue, kNoHandleValue);
        }
    }
    // Twice the scale: the handles lie twice as far in pixels.
    view().setViewScale(2 * kFixedOne);
    pressAt(box, {pts(200), pts(300)}, 0, 0);
    ItemHitRecord record{};
    EXPECT_FALSE(handleHitCore(&view(), box, &record, true));
    pressAt(box, {pts(400), pts(600)}, 0, 0);
    EXPECT_TRUE(handleHitCore(&view(), box, &record, true));
    EXPECT_EQ(record.vertex, 8);
}

TEST_F(ViewHitTests, AStraightLineOffersItsTwoEnds) {
    FixedPoint first{}, second{};
    ItemGetAnchorPoints(line, &first, &second);
    struct Case {
        FixedPoint at;
        bool hit;
        int16_t vertex;
    } const cases[] = {{first, true, 1}, {second, true, 2}, {{(first.v + second.v) / 2, (first.h + second.h) / 2}, false, 0}};
    for (const Case& c : cases) {
        pressAt(line, c.at);
        ItemHitRecord record{};
        EXPECT_EQ(handleHitCore(&view(), line, &record, true), c.hit);
        if (c.hit) {
            EXPECT_EQ(record.vertex, c.vertex);
        }
    }
}

TEST_F(ViewHitTests, OnlyTheSpreadOfTheCurrentItemAndOnlyTheBitsOfTheView) {
    const FixedPoint corner{pts(100), pts(100)};
    pressAt(box, corner);
    snapLocation.spread = static_cast<int16_t>(snapLocation.spread + 1);
    ItemHitRecord record{};
    record.vertex = 7;
    EXPECT_FALSE(handleHitCore(&view(), box, &record, true)) << "the snapped point lies on another spread";
    EXPECT_EQ(record.item, 0u) << "the record is only cleared";
    EXPECT_EQ(record.vertex, 0);

    pressAt(box, corner);
    box->firstFlags |= kItemNoHandleHitsFlag;
    EXPECT_FALSE(handleHitCore(&view(), box, &record, true));
    box->firstFlags = 0;
    EXPECT_FALSE(handleHitCore(&view(), nullptr, &record, true));
    EXPECT_FALSE(handleHitCore(nullptr, box, &record, true));
}

TEST_F(ViewHitTests, TheEndsOfAnOpenPath) {
    shape = newOneContourShape(2);
    setShapeVertexPoint(shape, 0, 0, pts(400), pts(100));
    setShapeVertexPoint(shape, 0, 1, pts(400), pts(200));
    path = add(kItemLine, 3, {0, 0, 0, 0});
    setItemShapeHandle(path, shape);
    path->firstFlags |= kItemOpenPathFlag;
    view().viewFlags = (view().viewFlags & ~0xF000u) | kViewEditOwnPath;
    struct Case {
        FixedPoint at;
        uint8_t hit, mode;
        int16_t vertex;
        bool none;
        const char* why;
    } const cases[] = {
        {{pts(402), pts(198)}, 1, kHitModePoint, 1, false, "near the last point"},
        {{pts(400), pts(101)}, 1, kHitModePoint, 0, false, "near the first point"},
        {{pts(400), pts(150)}, 0, kHitModeSegment, 2, true, "far from both ends"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        pressAt(path, c.at);
        ItemHitRecord record{};
        EXPECT_EQ(entryHit(path, kHitPartOwnPath, shape, &record), c.hit);
        EXPECT_EQ(record.mode, c.mode);
        EXPECT_EQ(record.vertex, c.vertex);
        EXPECT_EQ(record.handleValue == kNoHandleValue, c.none);
    }
    // A record whose first contour has no points answers 0 and leaves out as it was.
    {
        pressAt(path, {pts(400), pts(150)});
        ShapeHandle none = newOneContourShape(0);
        ItemHitRecord record{};
        EXPECT_EQ(entryHit(path, kHitPartOwnPath, none, &record), 7) << "out is not written";
        HandleDispose(none);
    }
    // The same through the view's own test.
    pressAt(path, {pts(401), pts(199)});
    ItemHitRecord record{};
    EXPECT_TRUE(handleHitCore(&view(), path, &record, true));
    EXPECT_EQ(record.part, kHitPartOwnPath);
    EXPECT_EQ(record.vertex, 1);
    EXPECT_EQ(record.shape, itemShapeHandle(*path)) << "the record names the point of the item's own path";
    // With Control held the end points are not looked for: the nearest point within the
    // point tolerance is.
    eventRecord.modifiers = kEventControl;
    pressAt(path, {pts(400), pts(150)});
    EXPECT_FALSE(handleHitCore(&view(), path, &record, true));
    pressAt(path, {pts(401), pts(101)});
    EXPECT_TRUE(handleHitCore(&view(), path, &record, true));
    EXPECT_EQ(record.vertex, 0);
    EXPECT_EQ(record.mode, kHitModePoint);
    eventRecord.modifiers = 0;
}

// A path of the picture (its clipping or runaround path, a special part) lies in the
// picture's own space: the mouse is taken there through the picture's placement, and an
// enlarged picture widens the tolerance by its scale.
TEST_F(ViewHitTests, APicturesPathIsHitInThePicturesSpace) {
    ItemObject* picture = newItemOfKind(kItemPictureBox);
    picture->documentId = doc().documentId;
    picture->shapeCode = 5;
    picture->outline[0] = pts(100), picture->outline[1] = pts(400), picture->outline[2] = pts(200);
    picture->outline[3] = pts(500);
    spreadRecordAt(doc(), 2)->appendItem(picture);
    registerItemId(picture, doc().documentId, ++lastId);
    ASSERT_TRUE(setPictureContentFrom(picture, 1));
    PictureContent* content = pictureContentOf(picture);
    ASSERT_NE(content, nullptr);
    content->offsetAcross = pts(10), content->offsetDown = pts(20);
    content->scaleAcross = content->scaleDown = pts(2);
    // One point at (5, 5) of the picture: on the page at 20 + 10 down and 10 + 10 across
    // from the box's corner.
    ShapeHandle points = newOneContourShape(1);
    setShapeVertexPoint(points, 0, 0, pts(5), pts(5));
    struct Case {
        uint8_t part;
        FixedPoint at;
        uint8_t hit;
        const char* why;
    } const cases[] = {
        {kHitPartClippingPath, {pts(130), pts(420)}, 1, "on the point, through the picture's placement"},
        // The tolerance, 3 points, is taken in the picture's units and doubled: 6 units,
        // 12 points on the page.
        {kHitPartRunaroundPath, {pts(130), pts(431)}, 1, "11 points away: 5.5 units"},
        {kHitPartSpecial, {pts(130), pts(433)}, 0, "13 points away: 6.5 units"},
        {kHitPartHandles, {pts(130), pts(420)}, 0, "the box's own space: the point lies at its corner"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        pressAt(picture, c.at);
        ItemHitRecord record{};
        EXPECT_EQ(entryHit(picture, c.part, points, &record), c.hit);
    }
    HandleDispose(points);
}

TEST_F(ViewHitTests, TheAddOnEntriesCheckTheirArguments) {
    const ViewHandle handle = viewRegistry().handleOf(&view());
    ItemHitRecord record{};
    initItemHitRecord(&record);
    record.item = ObjectRefOf(box);
    record.vertex = 5;
    const ItemHitRecord before = record;
    uint8_t out = 0;
    EXPECT_EQ(apiHandleRecordHit(handle, &record, nullptr), 6);
    EXPECT_EQ(record, before) << "the record is left as it was";
    EXPECT_EQ(apiHandleRecordHit(handle, nullptr, &out), 5);
    ItemHitRecord empty{};
    EXPECT_EQ(apiHandleRecordHit(handle, &empty, &out), 5);
    EXPECT_EQ(apiHandleRecordHit(handle ^ 0x00FFFFFFu, &record, &out), kApiNoObject);
    EXPECT_EQ(lastErrorCode(), kApiNoObject);

    out = 9;
    EXPECT_EQ(apiItemIsOpaque(handle, box, nullptr), 6);
    EXPECT_EQ(apiItemIsOpaque(handle, nullptr, &out), 5);
    EXPECT_EQ(out, 0) << "cleared before the checks that follow";
    EXPECT_EQ(apiItemIsOpaque(handle ^ 0x00FFFFFFu, box, &out), kApiNoObject);
}

TEST_F(ViewHitTests, WhatHidesWhatLiesBehindIt) {
    const ViewHandle handle = viewRegistry().handleOf(&view());
    ItemObject* curve = add(kItemLine, 3, {pts(10), pts(10), pts(20), pts(20)});
    struct Case {
        ItemObject* item;
        uint8_t noFill;
        uint8_t opaque;
        const char* why;
    } const cases[] = {
        {box, 0, 1, "a filled box"},
        {box, 1, 0, "a box without fill"},
        {line, 0, 1, "a straight line with a plain frame"},
        {curve, 0, 0, "a curved line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        c.item->field18Flag = c.noFill;
        uint8_t out = 9;
        EXPECT_EQ(apiItemIsOpaque(handle, c.item, &out), 0);
        EXPECT_EQ(out, c.opaque);
    }
    // No window shows the document: the item's document has no view to ask.
    EXPECT_EQ(apiItemIsOpaqueInItsView(box), kApiNoObject << 8);
    EXPECT_EQ(apiItemIsOpaqueInItsView(nullptr), 5 << 8);
}

TEST_F(ViewHitTests, PairsAndTheViewFlag) {
    const int32_t a[2] = {1, 2}, b[2] = {1, 3}, c[2] = {1, 2}, d[2] = {0, 2};
    EXPECT_FALSE(pairEquals(a, b));
    EXPECT_TRUE(pairEquals(a, c));
    EXPECT_FALSE(pairEquals(a, d));
    view().viewFlags = 0x1000;
    setViewFlag1(view(), true);
    EXPECT_EQ(view().viewFlags, 0x1001u);
    setViewFlag1(view(), false);
    EXPECT_EQ(view().viewFlags, 0x1000u);
}

}  // namespace
