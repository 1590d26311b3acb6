#include <gtest/gtest.h>

#include "items/item_kinds.h"
#include "items/item_property_tables.h"
#include "items/text_box_columns.h"
#include "items/text_box_item.h"
#include "modules/hook_bus.h"

namespace {

constexpr Fixed kOne = 0x10000;
constexpr Fixed pt(int v) { return v * kOne; }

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
    box.outline[3] = pt(410);
    layout.textArea(&area);
    EXPECT_EQ(area.right, pt(305)) << "the cached area holds until setItem";
    EXPECT_EQ(layout.columnWidth(), pt(150));
    layout.setItem(&box);
    layout.textArea(&area);
    EXPECT_EQ(area.right, pt(405));
    EXPECT_EQ(layout.columnWidth(), pt(200));
}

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
        EXPECT_NE(area.right - area.left, pt(300));
    }
    // A quarter turn about the centre (150, 50) makes the 300 x 100 area 100 x 300.
    TextBoxItem box;
    makeRect(box, 0, 0, pt(100), pt(300));
    box.columnCount = 2;
    box.gutterWidth = pt(10);
    box.textAngle = pt(90);
    ColumnLayout layout(&box);
    FixedRect area;
    layout.textArea(&area);
    EXPECT_NEAR(area.left, pt(100), 4);
    EXPECT_NEAR(area.right, pt(200), 4);
    EXPECT_NEAR(area.top, -pt(100), 4);
    EXPECT_NEAR(area.bottom, pt(200), 4);
    EXPECT_NEAR(layout.columnWidth(), pt(45), 4);
}

}  // namespace
