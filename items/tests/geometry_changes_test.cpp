/*
 * Runs the records that change an item's size, position, outline, corner radius or line end
 * points, and checks the item after applying and again after reverting. A record is built with the
 * wanted value and swaps it with the item's: after apply its stored field holds the old value,
 * after revert the wanted one again. Apply and revert therefore alternate on one record. The later
 * tests cover who hears of a change, what happens to the shape handle in stored records, and which
 * points lie inside the interior shape built from an outline.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "geometry/shape_boolean.h"
#include "geometry/point_in_shape.h"
#include "geometry/shape_bounds.h"
#include "items/geometry_changes.h"
#include "items/item_geometry.h"
#include "items/item_listeners.h"
#include "items/item_object.h"
#include "items/item_record_forms.h"
#include "items/item_structure.h"

namespace {

constexpr Fixed kPt = 0x10000;

// Shape code 5 is a plain rectangle, its words being top, left, bottom, right. The fifth word, the
// corner size, is left as the item was made.
std::unique_ptr<ItemObject> box(Fixed top, Fixed left, Fixed bottom, Fixed right) {
    auto item = std::make_unique<ItemObject>(kItemPictureBox, -1);
    item->shapeCode = 5;
    item->outline[0] = top, item->outline[1] = left, item->outline[2] = bottom, item->outline[3] = right;
    return item;
}

std::unique_ptr<ItemObject> line(Fixed v1, Fixed h1, Fixed v2, Fixed h2) {
    auto item = std::make_unique<ItemObject>(kItemLine, -1);
    item->shapeCode = 1;
    item->outline[0] = v1, item->outline[1] = h1, item->outline[2] = v2, item->outline[3] = h2;
    return item;
}

// Counts the calls and ignores what they carry, which is enough to tell whether a change was
// announced once, twice or not at all.
struct Counter : ItemListener {
    int calls = 0;
    void itemFieldChanged(ItemChangeGroup*, ItemObject*, const void*) override { ++calls; }
};

TEST(GeometryChanges, SizeOfABoxAppliesAndRevertsThroughTheSameRecord) {
    auto item = box(10 * kPt, 20 * kPt, 40 * kPt, 70 * kPt);
    // The wanted size is 100 by 200 and the item measures 40 - 10 = 30 by 70 - 20 = 50, so these
    // two pairs change places with each apply or revert.
    SizeRecord record(*item, {100 * kPt, 200 * kPt});
    ASSERT_TRUE(record.apply());
    EXPECT_EQ(itemSize(*item), (ItemSize{100 * kPt, 200 * kPt}));
    EXPECT_EQ(itemOrigin(*item), (FixedPoint{10 * kPt, 20 * kPt})) << "resized at its origin";
    EXPECT_EQ(record.stored, (ItemSize{30 * kPt, 50 * kPt}));
    // A second apply without a revert between would swap the old size back in, so the record
    // refuses it.
    EXPECT_FALSE(record.apply()) << "applied once";
    ASSERT_TRUE(record.revert());
    EXPECT_EQ(itemSize(*item), (ItemSize{30 * kPt, 50 * kPt}));
    EXPECT_EQ(record.stored, (ItemSize{100 * kPt, 200 * kPt}));
}

TEST(GeometryChanges, SizeOfALineMovesItsSecondEndPointAlongTheLine) {
    struct Case {
        const char* why;
        Fixed v1, h1, v2, h2;
        ItemSize wanted;  // the vector whose length the line takes
        Fixed wantV2, wantH2;
    };
    // For a line just the length of the wanted vector counts; the direction stays the line's own.
    // Vertical, up: from v 100 towards 0 with length 50, the second point stops at 100 - 50 = 50.
    // Diagonal: a length of 50 becomes 100, which doubles both legs. In the last case the new
    // length differs by 16 units, which is treated as no change, and the tolerance of 2 below
    // would show a move.
    const Case cases[] = {
        {"vertical, down", 0, 5 * kPt, 100 * kPt, 5 * kPt, {50 * kPt, 0}, 50 * kPt, 5 * kPt},
        {"vertical, up", 100 * kPt, 5 * kPt, 0, 5 * kPt, {50 * kPt, 0}, 50 * kPt, 5 * kPt},
        {"horizontal, leftward", 0, 80 * kPt, 0, 0, {0, 20 * kPt}, 0, 60 * kPt},
        {"diagonal 3-4-5 to 10", 0, 0, 30 * kPt, 40 * kPt, {60 * kPt, 80 * kPt}, 60 * kPt, 80 * kPt},
        {"within 16 units", 0, 0, 100 * kPt, 0, {100 * kPt + 16, 0}, 100 * kPt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto item = line(c.v1, c.h1, c.v2, c.h2);
        SizeRecord record(*item, c.wanted);
        ASSERT_TRUE(record.apply());
        EXPECT_EQ(item->outline[0], c.v1);
        EXPECT_EQ(item->outline[1], c.h1);
        // The second point is scaled along the line and may be off by rounding, so it gets 2 units
        // of room. The first point is the fixed end and must match exactly.
        EXPECT_NEAR(item->outline[2], c.wantV2, 2);
        EXPECT_NEAR(item->outline[3], c.wantH2, 2);
        ASSERT_TRUE(record.revert());
        EXPECT_NEAR(item->outline[2], c.v2, 2);
        EXPECT_NEAR(item->outline[3], c.h2, 2);
    }
}

TEST(GeometryChanges, PositionMovesBoxesAndLinesWhole) {
    auto item = line(10 * kPt, 30 * kPt, 50 * kPt, 20 * kPt);
    // The line's bounds start at v 10, h 20, taken from different end points. Moving that corner
    // to (0, 0) shifts both points by (-10, -20) and gives (0, 10) to (40, 0).
    PositionRecord record(*item, {0, 0});
    ASSERT_TRUE(record.apply());
    EXPECT_EQ(item->outline[0], 10 * kPt - 10 * kPt);
    EXPECT_EQ(item->outline[1], 10 * kPt) << "the origin is the bounds' top-left";
    EXPECT_EQ(item->outline[3], 0);
    EXPECT_EQ(record.stored, (FixedPoint{10 * kPt, 20 * kPt}));
    ASSERT_TRUE(record.revert());
    EXPECT_EQ(item->outline[1], 30 * kPt);

    auto rect = box(0, 0, 10 * kPt, 10 * kPt);
    PositionRecord moved(*rect, {5 * kPt, 6 * kPt});
    ASSERT_TRUE(moved.apply());
    EXPECT_EQ(itemOrigin(*rect), (FixedPoint{5 * kPt, 6 * kPt}));
    EXPECT_EQ(itemSize(*rect), (ItemSize{10 * kPt, 10 * kPt}));

    ItemObject none(kItemPictureBox, -1);
    // With no geometry there is nothing to move, but apply still reports success, so a caller
    // cannot read true as proof of a change.
    PositionRecord nothing(none, {5 * kPt, 6 * kPt});
    ASSERT_TRUE(nothing.apply());
    EXPECT_EQ(none.outline[0], 0) << "shape code 0 has no geometry";
}

TEST(GeometryChanges, ARectangleTakesAShapeAndKeepsItsOrigin) {
    auto item = box(10 * kPt, 20 * kPt, 30 * kPt, 50 * kPt);
    ShapeHandle shape = newRectShape({100 * kPt, 100 * kPt, 150 * kPt, 130 * kPt});
    // Code 10 marks an outline kept as a shape, and the first word then carries the handle's
    // reference in place of a coordinate.
    ItemShapeBlock block{{static_cast<int32_t>(shape.ref()), 0, 0, 0, 0}, 10};
    {
        ShapeBlockRecord record(*item, block);
        disposeHandleRef(&shape);  // the record took a copy
        ASSERT_TRUE(record.apply());
        EXPECT_EQ(item->shapeCode, 10);
        // The shape was made at (100, 100) but is moved to the rectangle's origin, so its bounds
        // become 10, 20 to 60, 50: new size, old place.
        FixedRect bounds;
        itemBounds(*item, &bounds);
        EXPECT_EQ(bounds.top, 10 * kPt);
        EXPECT_EQ(bounds.left, 20 * kPt);
        EXPECT_EQ(bounds.bottom - bounds.top, 50 * kPt) << "the shape keeps its size";
        EXPECT_EQ(record.stored.shapeCode, 5);
        ASSERT_TRUE(record.revert());
        EXPECT_EQ(item->shapeCode, 5);
        EXPECT_EQ(itemOrigin(*item), (FixedPoint{10 * kPt, 20 * kPt}));
        // Applied once more so that the item holds the shape when the record goes out of scope.
        // The record's destructor must then leave the item's handle alone, which the check after
        // the block confirms.
        ASSERT_TRUE(record.apply());
    }
    ASSERT_TRUE(itemShapeHandle(*item)) << "the item owns the shape the record gave it";
    disposeItemShapeHandle(*item);
}

TEST(GeometryChanges, ShapeCodeZeroLeavesTheItemAlone) {
    auto item = box(0, 0, 10 * kPt, 10 * kPt);
    // The words are deliberately not a usable outline: code 0 means that no shape is given, so
    // they must not reach the item.
    ShapeBlockRecord record(*item, ItemShapeBlock{{1, 2, 3, 4, 5}, 0});
    ASSERT_TRUE(record.apply());
    EXPECT_EQ(item->shapeCode, 5);
    EXPECT_EQ(item->outline[2], 10 * kPt);
}

// An item without an outline (a new picture box) has no position: the shape it is given
// lies where its words say, not at the corner of the empty bounds.
TEST(GeometryChanges, AnItemWithoutOutlineTakesItsFirstShapeWhereItsWordsSay) {
    ItemObject item(kItemPictureBox, -1);
    ASSERT_EQ(item.shapeCode, 0);
    ShapeBlockRecord record(item, ItemShapeBlock{{10 * kPt, 20 * kPt, 40 * kPt, 70 * kPt, 0}, 5});
    ASSERT_TRUE(record.apply());
    EXPECT_EQ(item.shapeCode, 5);
    EXPECT_EQ(itemOrigin(item), (FixedPoint{10 * kPt, 20 * kPt}));
    EXPECT_EQ(itemSize(item), (ItemSize{30 * kPt, 50 * kPt}));
}

TEST(GeometryChanges, AnOutlineWithoutBoundsHasNoSizeOrPlaceToChange) {
    // A shape-handle code whose shape is missing, and a code past the known ones.
    for (uint16_t code : {3, 11, 13}) {
        SCOPED_TRACE(code);
        auto item = box(0, 0, 10 * kPt, 10 * kPt);
        item->shapeCode = code;
        item->outline[0] = 0;
        SizeRecord size(*item, {4 * kPt, 4 * kPt});
        EXPECT_TRUE(size.apply());
        // stored still holds the wanted 4 points. An outline without bounds has no old size to
        // swap in, and apply returns true all the same.
        EXPECT_EQ(size.stored.v, 4 * kPt) << "nothing was measured";
        PositionRecord position(*item, {kPt, kPt});
        EXPECT_TRUE(position.apply());
        EXPECT_EQ(position.stored.v, kPt);
    }
    // A size that would carry the outline past the plane's edge stops there.
    auto far = box(0x7FFF0000, 0, 0x7FFF8000, 10 * kPt);
    SizeRecord size(*far, {20 * kPt, 20 * kPt});
    EXPECT_TRUE(size.apply());
    EXPECT_EQ(far->outline[2], kFixedMax);
}

TEST(GeometryChanges, ASameCodeLineOutlineSetsTheEndPointsAndTheAngle) {
    auto item = line(0, 0, 0, 10 * kPt);
    // Vertical coordinates grow down the page, so an end point at v -10 lies above the start. The
    // rotation is derived from the new end points and has to go back to 0 along with them.
    ShapeBlockRecord record(*item, ItemShapeBlock{{0, 0, -10 * kPt, 0, 0}, 1});
    ASSERT_TRUE(record.apply());
    EXPECT_EQ(item->outline[2], -10 * kPt);
    EXPECT_EQ(item->rotation, 90 * kPt) << "a line pointing up the page";
    ASSERT_TRUE(record.revert());
    EXPECT_EQ(item->outline[3], 10 * kPt);
    EXPECT_EQ(item->rotation, 0);
}

TEST(GeometryChanges, CornerRadiusChangesTheShapeCodeBothWays) {
    auto item = box(0, 0, 10 * kPt, 10 * kPt);
    // The given value goes into the fifth outline word unscaled, and a plain rectangle turns into
    // code 6 at the same time. Reverting has to undo both, or a code 6 item with no radius would
    // be left behind.
    CornerRadiusRecord record(*item, 2 * kPt);
    ASSERT_TRUE(record.apply());
    EXPECT_EQ(item->shapeCode, 6);
    EXPECT_EQ(item->outline[4], 2 * kPt);
    ASSERT_TRUE(record.revert());
    EXPECT_EQ(item->shapeCode, 5);
    EXPECT_EQ(item->outline[4], 0);
}

TEST(GeometryChanges, LineEndPointsOffsetInModeZeroAndSetLengthInModeOne) {
    auto item = line(0, 0, 0, 10 * kPt);
    // The last word is the mode. In mode 0 the other four are added to the end points, so h2 goes
    // from 10 to 10 + 2 = 12, and reverting subtracts them again.
    LineEndPointsRecord offsets(*item, {kPt, 2 * kPt, kPt, 2 * kPt, 0});
    ASSERT_TRUE(offsets.apply());
    EXPECT_EQ(item->outline[0], kPt);
    EXPECT_EQ(item->outline[3], 12 * kPt);
    ASSERT_TRUE(offsets.revert());
    EXPECT_EQ(item->outline[0], 0);
    EXPECT_EQ(item->outline[3], 10 * kPt) << "reverting takes the offsets back";

    // In mode 1 the third word is a length: the line keeps its start and direction and grows from
    // 10 to 20 points. Scaling brings rounding, hence the tolerance here and none above.
    LineEndPointsRecord length(*item, {0, 0, 20 * kPt, 0, 1});
    ASSERT_TRUE(length.apply());
    EXPECT_EQ(item->outline[1], 0);
    EXPECT_NEAR(item->outline[3], 20 * kPt, 2);
    ASSERT_TRUE(length.revert());
    EXPECT_NEAR(item->outline[3], 10 * kPt, 2);
}

TEST(GeometryChanges, ListenersHearOfASizeChangeOnceThroughItsOwnField) {
    auto item = box(0, 0, 10 * kPt, 10 * kPt);
    Counter size, outline;
    addItemListener(*item, kFieldSize, &size);
    addItemListener(*item, kFieldShapeBlock, &outline);
    const ItemSize wanted{20 * kPt, 20 * kPt};
    // The setter takes a pointer to the value and returns 0 on success. It changes the outline
    // words too, but announces the change to the listeners of the size field alone.
    ASSERT_EQ(item->setItemField6(&wanted, nullptr), 0);
    EXPECT_EQ(itemSize(*item), wanted);
    EXPECT_EQ(size.calls, 1);
    EXPECT_EQ(outline.calls, 0) << "the swap silences the outline's listeners";
    const Fixed radius = kPt;
    ASSERT_EQ(item->setItemField7(&radius, nullptr), 0);
    EXPECT_EQ(item->shapeCode, 6);
    EXPECT_EQ(outline.calls, 0);
    // The counters live on the stack and are destroyed before the item, so they are taken off its
    // list while both still exist.
    removeItemListener(*item, kFieldSize, &size);
    removeItemListener(*item, kFieldShapeBlock, &outline);
}

TEST(GeometryChanges, StoredFormsNeverCarryTheOutlinesShapeHandle) {
    ItemObject item(kItemPictureBox, -1);
    item.shapeCode = 10;
    ShapeHandle shape = newRectShape({0, 0, kPt, kPt});
    // A live handle's reference means something just in this process. The writer must put 0 in its
    // place, while the second word shows that the other words are stored unchanged.
    item.outline[0] = static_cast<int32_t>(shape.ref());
    item.outline[1] = 5;
    StoredItemRecord record{};
    writeFullItemRecord(item, record);
    int32_t stored[5];
    std::memcpy(stored, record.outline, sizeof stored);  // packed: compared by value
    EXPECT_EQ(stored[0], 0);
    EXPECT_EQ(stored[1], 5);
    stored[0] = static_cast<int32_t>(shape.ref());  // a file that holds a live handle's value
    std::memcpy(record.outline, stored, sizeof stored);
    ItemObject read(kItemPictureBox, -1);
    // The reader clears the word by itself, whatever the record holds. If it kept the value, two
    // items would own one shape and both would dispose of it.
    readFullItemRecord(read, record, false);
    EXPECT_EQ(read.outline[0], 0) << "never taken, so never disposed twice";
    EXPECT_EQ(read.outline[1], 5);
    disposeItemShapeHandle(item);
}

}  // namespace

// Both conditions are needed: a plain item, and a code from 5 to 9. Codes 4 and 10 check the two
// ends of the range. 0x0107 counts because its low byte is 7; the upper byte does not matter.
TEST(GeometryChanges, OnlyPlainItemsOfRectangleLikeShapesCountAsBoxShapes) {
    struct Case {
        uint8_t kind;
        uint16_t shapeCode;
        bool want;
    } cases[] = {
        {kItemPlain, 5, true},       {kItemPlain, 9, true},        {kItemPlain, 0x0107, true},
        {kItemPlain, 4, false},      {kItemPlain, 10, false},      {kItemPlain, 0, false},
        {kItemTextBox, 5, false},    {kItemPictureBox, 6, false},  {kItemGroup, 8, false},
    };
    for (const Case& c : cases) {
        // The kind is an 8-bit value, which a stream would print as a character, so it is cast to
        // int.
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << " code " << c.shapeCode);
        ItemObject item(c.kind);
        item.shapeCode = c.shapeCode;
        EXPECT_EQ(hasShapeCode5To9(&item), c.want);
    }
    EXPECT_FALSE(hasShapeCode5To9(nullptr));
}

namespace {

// Whether (v, h) in points lies inside the item's interior shape.
bool interiorHolds(const ItemObject& item, double v, double h) {
    // The shape is made for this call and belongs to the caller, so it is disposed of here each
    // time. An item that yields no shape holds no point.
    ShapeHandle s = itemOutlineShape(item);
    const bool in = s && pointInShape(Fixed(v * kPt), Fixed(h * kPt), s, nullptr, nullptr, false);
    disposeHandleRef(&s);
    return in;
}

}  // namespace

TEST(ItemOutlineShape, FollowsTheCornersAndTheOvalOfRectangleLikeShapes) {
    // A 100 x 60 box at (0, 0); corners of 20 pt. Points near the top left corner and on
    // the sides' middles tell the shapes apart.
    struct Case { uint16_t code; double radius; double v, h; bool inside; const char* why; };
    // The points sit close to each curve. Rounded, radius 20, centre (20, 20): (2, 2) is 25.5 away
    // and out, (7, 7) is 18.4 away and in. Concave, centred on the corner itself: (12, 12) is 17
    // away, so radius 20 removes it and radius 10 does not. Bevel: 9 + 9 = 18 falls short of 20,
    // 11 + 11 = 22 passes it. Oval: (5, 10) gives 0.69 + 0.64, more than 1, so it is out. Radius
    // 500 is held at 30, half of the height.
    const Case cases[] = {
        {5, 20, 1, 1, true, "a plain rectangle keeps its corner"},
        {6, 0, 1, 1, true, "rounded corners of no radius are square"},
        {6, 20, 2, 2, false, "a rounded corner cuts the corner off"},
        {6, 20, 7, 7, true, "inside the quarter circle"},
        {7, 20, 12, 12, false, "a concave corner takes a quarter disc out"},
        {7, 20, 18, 18, true, "beyond the concave quarter disc"},
        {8, 20, 9, 9, false, "below the bevel's diagonal"},
        {8, 20, 11, 11, true, "above the bevel's diagonal"},
        {6, 500, 30, 2, true, "a radius past half the shorter side is held at it: the left middle is in"},
        {6, 500, 3, 3, false, "... and the corner is round"},
        {6, 30, 30, 1, true, "a radius of half the shorter side meets itself at the left middle"},
        {6, 30, 5, 5, false, "... with the corner off"},
        {6, -20, 1, 1, true, "a negative radius is a square corner"},
        {7, 10, 12, 12, true, "a concave corner of half the size leaves that point in"},
        {8, -5, 1, 1, true, "a negative bevel is a square corner"},
        {9, 0, 30, 1, true, "an oval touches its box at the sides' middles"},
        {9, 0, 5, 10, false, "an oval leaves the corners free"},
        {9, 0, 30, 50, true, "its centre"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto item = box(0, 0, 60 * kPt, 100 * kPt);
        item->shapeCode = c.code;
        item->outline[4] = Fixed(2 * c.radius * kPt);  // the corner size: twice the radius
        EXPECT_EQ(interiorHolds(*item, c.v, c.h), c.inside);
        // Every shape stays within its box.
        EXPECT_FALSE(interiorHolds(*item, 30, 100.5));
    }
    // A box with no extent has the outline's (empty) answer, not a degenerate polygon.
    auto flat = box(0, 0, 0, 100 * kPt);
    // Top and bottom are both 0, so an oval here would have a vertical radius of 0. The point
    // tested lies on that flat line and must still count as outside.
    flat->shapeCode = 9;
    EXPECT_FALSE(interiorHolds(*flat, 0, 50));
}
