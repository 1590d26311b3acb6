/*
 * Checks how a ColumnLayout derives column count, width and pitch from a text box's fields, and
 * which rectangle it divides. That rectangle is the box less its insets, taken through the text
 * matrix when the text angle or skew turns it; a property record can exempt either one. The layout
 * caches the rectangle until setItem is called. Tests that use property records run in a fixture
 * that sets up the hook bus and the record table first.
 */
#include <gtest/gtest.h>

#include "geometry/fixed_matrix.h"
#include "items/item_geometry_services.h"
#include "items/item_kinds.h"
#include "items/item_property_tables.h"
#include "items/text_box_columns.h"
#include "items/text_box_item.h"
#include "modules/hook_bus.h"

namespace {

// One point in 16.16 fixed point, so pt(300) is 0x12C0000. Whole points above 32767 don't fit in
// 32 bits.
constexpr Fixed kOne = 0x10000;
constexpr Fixed pt(int v) { return v * kOne; }

// The outline runs top, left, bottom, right, so elements 1 and 3 bound the width. Tests that
// resize or reshape the box overwrite single fields afterwards.
void makeRect(ItemObject& item, Fixed top, Fixed left, Fixed bottom, Fixed right) {
    item.shapeCode = 5;
    item.outline[0] = top;
    item.outline[1] = left;
    item.outline[2] = bottom;
    item.outline[3] = right;
}

TEST(ColumnLayouts, CountWidthAndPitchFromTheBoxFields) {
    struct Case {
        Fixed width;  // of the text area (no insets)
        uint8_t columns;
        Fixed gutter;
        // The width is the area less the gutters between columns, divided by the count; the pitch
        // adds one gutter. For 300 points, 3 columns and a 12-point gutter: (300 - 24) / 3 = 92,
        // and 92 + 12 = 104. At 10 points the same sum is -14 / 3, so a width can be negative. In
        // the last case, width plus gutter would be 0xE6000000, beyond a signed 32-bit value, and
        // the pitch is held at INT32_MAX.
        Fixed wantWidth, wantPitch;
        const char* why;
    };
    const Case cases[] = {
        {pt(300), 3, pt(12), pt(92), pt(104), "three columns with a 12-point gutter"},
        {100, 3, 0, 33, 33, "100 units over 3 columns drop the remainder"},
        {pt(100), 1, pt(20), pt(100), pt(120), "one column has no gutter to take out"},
        {pt(10), 3, pt(12), -pt(14) / 3, -pt(14) / 3 + pt(12), "gutters wider than the area round toward zero"},
        {0x73000000, 1, 0x73000000, 0x73000000, INT32_MAX, "a damaged box's pitch stops at the end of the range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TextBoxItem box;
        makeRect(box, pt(10), pt(40), pt(200), pt(40) + c.width);
        box.columnCount = c.columns;
        box.gutterWidth = c.gutter;
        ColumnLayout layout(&box);
        EXPECT_EQ(layout.columnCount(), c.columns);
        EXPECT_EQ(layout.columnWidth(), c.wantWidth);
        EXPECT_EQ(layout.columnPitch(), c.wantPitch);
        EXPECT_EQ(layout.gutter(), c.gutter);
    }
}

TEST(ColumnLayouts, ABoxWithoutATextAreaHasNoColumnWidth) {
    TextBoxItem box;  // no geometry: its text area is empty
    box.columnCount = 2;
    box.gutterWidth = pt(12);
    ColumnLayout layout(&box);
    FixedRect area;
    layout.textArea(&area);
    // Left beyond right marks an area that doesn't exist. It gives a width of 0, unlike a real
    // area too narrow for its gutters, whose width goes negative; the pitch is then the gutter
    // alone.
    ASSERT_GT(area.left, area.right);
    EXPECT_EQ(layout.columnWidth(), 0);
    EXPECT_EQ(layout.columnPitch(), pt(12));
}

TEST(ColumnLayouts, ALineHasOneColumnAndAnUnturnedArea) {
    TextBoxItem line;
    line.shapeCode = 1;
    line.outline[0] = pt(10);
    line.outline[1] = pt(20);
    line.outline[2] = pt(10);
    line.outline[3] = pt(220);
    line.columnCount = 4;
    // An angle that would turn a box's area; the line's still runs from 20 to 220.
    line.textAngle = pt(30);
    ColumnLayout layout(&line);
    EXPECT_EQ(layout.columnCount(), 1) << "whatever the column field says";
    FixedRect area;
    layout.textArea(&area);
    EXPECT_EQ(area.left, pt(20));
    EXPECT_EQ(area.right, pt(220));
    EXPECT_EQ(layout.columnWidth(), area.right - area.left);
}

TEST(ColumnLayouts, TheAreaIsTheInsetRectangleCachedUntilSetItem) {
    TextBoxItem box;
    makeRect(box, 0, 0, pt(100), pt(310));
    box.textInsets.inset[1] = pt(5);
    box.textInsets.inset[3] = pt(5);
    box.columnCount = 2;
    ColumnLayout layout(&box);
    FixedRect area;
    layout.textArea(&area);
    EXPECT_EQ(area.left, pt(5));
    EXPECT_EQ(area.right, pt(305));
    // Widening the box behind the layout's back changes nothing yet: the area stays 5 to 305, and
    // each of the two columns (305 - 5) / 2 = 150 wide.
    box.outline[3] = pt(410);
    layout.textArea(&area);
    EXPECT_EQ(area.right, pt(305)) << "the cached area holds until setItem";
    EXPECT_EQ(layout.columnWidth(), pt(150));
    // Passing the same box again is enough to drop the cache, so code that alters a box's geometry
    // has to call this before it measures. The area now ends at 410 - 5 = 405 and a column is 200
    // wide.
    layout.setItem(&box);
    layout.textArea(&area);
    EXPECT_EQ(area.right, pt(405));
    EXPECT_EQ(layout.columnWidth(), pt(200));
}

// The bus starts before the property table is built and stops after it is freed. Freeing the table
// in TearDown keeps records appended by one test out of the next.
class TurnedTextAreas : public ::testing::Test {
protected:
    void SetUp() override {
        startHookBus();
        initTextBoxPropertyTable();
    }
    void TearDown() override {
        freeTextBoxPropertyTable();
        stopHookBus();
    }
};

TEST_F(TurnedTextAreas, TurnedTextIsMeasuredOnThePageUnlessTheRecordKeepsItStraight) {
    TextBoxPropertyRecord keepAngle{}, keepSkew{};
    keepAngle.words[3] = kTextBoxWord3Bit3;
    keepSkew.words[3] = kTextBoxWord3Bit4;
    // The append answers with the new record's index, negative on failure, which is why it is
    // asserted before a box refers to it.
    const int16_t angleIndex = static_cast<int16_t>(appendTextBoxPropertyRecord(&keepAngle));
    const int16_t skewIndex = static_cast<int16_t>(appendTextBoxPropertyRecord(&keepSkew));
    ASSERT_GE(angleIndex, 0);
    ASSERT_GE(skewIndex, 0);
    struct Case {
        Fixed angle, skew;
        int16_t index;
        bool turned;
        const char* why;
    };
    // The two exemptions are independent: bit 3 of word 3 holds back the angle, bit 4 the skew,
    // and whatever isn't held back still turns the area. Index 0 exempts neither.
    const Case cases[] = {
        {pt(90), 0, 0, true, "a turned text area"},
        {pt(90), 0, angleIndex, false, "the record keeps the angle from turning it"},
        {pt(90), 0, skewIndex, true, "the skew bit does not hold the angle"},
        {0, pt(20), skewIndex, false, "the record keeps the skew from turning it"},
        {pt(90), pt(20), angleIndex, true, "the skew still turns it"},
        {0, 0, 0, false, "nothing turns it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TextBoxItem box;
        makeRect(box, 0, 0, pt(100), pt(300));
        box.columnCount = 1;
        box.textAngle = c.angle;
        box.field24Value = c.skew;
        box.textBoxPropertyIndex = c.index;
        ColumnLayout layout(&box);
        FixedRect area;
        layout.textArea(&area);
        if (!c.turned) {
            EXPECT_EQ(area.left, 0);
            EXPECT_EQ(area.right, pt(300));
            continue;
        }
        // Enough to show that a turn took place; the exact edges are worked out in the
        // quarter-turn test.
        EXPECT_TRUE(area.right - area.left != pt(300) || area.bottom - area.top != pt(100));
    }
}

// The text matrix the drawing, the caret and the hit tests use is the one the column layout
// measures with: the record's exemptions leave out the angle or the skew, a text path's
// glyphs follow the path whatever fields 23 and 24 hold.
TEST_F(TurnedTextAreas, TheTextMatrixTurnsByWhatTurnsTheArea) {
    TextBoxPropertyRecord keepAngle{}, keepSkew{}, keepBoth{};
    keepAngle.words[3] = kTextBoxWord3Bit3;
    keepSkew.words[3] = kTextBoxWord3Bit4;
    keepBoth.words[3] = kTextBoxWord3Bit3 | kTextBoxWord3Bit4;
    const int16_t angleIndex = static_cast<int16_t>(appendTextBoxPropertyRecord(&keepAngle));
    const int16_t skewIndex = static_cast<int16_t>(appendTextBoxPropertyRecord(&keepSkew));
    const int16_t bothIndex = static_cast<int16_t>(appendTextBoxPropertyRecord(&keepBoth));
    ASSERT_GE(bothIndex, 0);
    struct Case {
        uint16_t shape;
        int16_t index;
        Fixed wantAngle, wantSkew;  // what turns the text of a box at 30 degrees, skewed 20
        const char* why;
    };
    const Case cases[] = {
        {5, 0, pt(30), pt(20), "both turn it"},
        {5, angleIndex, 0, pt(20), "the skew alone"},
        {5, skewIndex, pt(30), 0, "the angle alone"},
        {5, bothIndex, 0, 0, "neither"},
        {6, 0, pt(30), pt(20), "a box of another shape"},
        {1, 0, 0, 0, "a straight text path"},
        {2, 0, 0, 0, "a line's text path"},
        {3, 0, 0, 0, "a curved text path"},
        {4, 0, 0, 0, "a freehand text path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TextBoxItem box;
        makeRect(box, pt(10), pt(20), pt(110), pt(320));
        box.shapeCode = c.shape;
        box.columnCount = 1;
        box.textAngle = pt(30);
        box.field24Value = pt(20);
        // The box's own rotation must not leak into the text matrix: the comparison box below has
        // none, yet the matrices have to agree. It enters through the item transform, which the
        // page matrix applies second.
        box.rotation = pt(45);
        box.textBoxPropertyIndex = c.index;
        // Starts at a value no case expects, so a zero has to be written by the function and can't
        // be left over.
        Fixed angle = -1, skew = -1;
        EXPECT_EQ(textTurnOfBox(&box, &angle, &skew), c.wantAngle != 0 || c.wantSkew != 0);
        EXPECT_EQ(angle, c.wantAngle);
        EXPECT_EQ(skew, c.wantSkew);
        // The same box with only the turn it should have and no record.
        TextBoxItem plain;
        // This box is rectangular in each case, so a text path is compared with a plain box whose
        // text isn't turned.
        makeRect(plain, pt(10), pt(20), pt(110), pt(320));
        plain.textAngle = c.wantAngle;
        plain.field24Value = c.wantSkew;
        FixedMatrix got, want, onPage, transform, both;
        ItemGetTextMatrix(&box, &got);
        ItemGetTextMatrix(&plain, &want);
        EXPECT_EQ(got.a, want.a);
        EXPECT_EQ(got.b, want.b);
        EXPECT_EQ(got.c, want.c);
        EXPECT_EQ(got.d, want.d);
        EXPECT_EQ(got.tx, want.tx);
        EXPECT_EQ(got.ty, want.ty);
        textOnPageMatrix(&box, &onPage);
        ItemGetTransform(&box, &transform);
        concatMatrices(&got, &transform, &both);
        EXPECT_EQ(onPage.a, both.a);
        EXPECT_EQ(onPage.c, both.c);
        EXPECT_EQ(onPage.tx, both.tx);
        EXPECT_EQ(onPage.ty, both.ty);
        // Shape codes 1 to 4 are the text paths, whose area isn't the inner rectangle compared
        // below.
        if (c.shape >= 1 && c.shape <= 4) continue;
        // The column layout's area is the inner rectangle's bounds through that matrix.
        FixedRect area, inner, expected;
        ColumnLayout(&box).textArea(&area);
        ItemGetBounds2(&box, 1, &inner);
        expected = inner;
        // Without a turn, the inner rectangle is expected exactly as it is, with no matrix
        // arithmetic that could round it.
        if (c.wantAngle || c.wantSkew) transformRectBounds(&expected, inner, want);
        EXPECT_EQ(area.left, expected.left);
        EXPECT_EQ(area.top, expected.top);
        EXPECT_EQ(area.right, expected.right);
        EXPECT_EQ(area.bottom, expected.bottom);
    }
}

TEST_F(TurnedTextAreas, AQuarterTurnMakesTheAreaStandUpright) {
    // A quarter turn about the centre (150, 50) makes the 300 x 100 area 100 x 300.
    TextBoxItem box;
    makeRect(box, 0, 0, pt(100), pt(300));
    box.columnCount = 2;
    box.gutterWidth = pt(10);
    box.textAngle = pt(90);
    ColumnLayout layout(&box);
    FixedRect area;
    layout.textArea(&area);
    // The half extents 150 and 50 change places about the centre: 150 - 50 = 100 to 150 + 50 = 200
    // across, 50 - 150 = -100 to 50 + 150 = 200 down. The column width follows the turned area,
    // (100 - 10) / 2 = 45. The tolerance is 4 units of 1/65536 point.
    EXPECT_NEAR(area.left, pt(100), 4);
    EXPECT_NEAR(area.right, pt(200), 4);
    EXPECT_NEAR(area.top, -pt(100), 4);
    EXPECT_NEAR(area.bottom, pt(200), 4);
    EXPECT_NEAR(layout.columnWidth(), pt(45), 4);
}

}  // namespace
