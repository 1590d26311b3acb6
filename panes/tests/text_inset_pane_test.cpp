// The text inset and column pane in a palette layout, driven as a user would: it shows the
// current text box (or a group's boxes, mixed values blank) and applies what was typed or
// clicked to every box as one undo step, refusing values beyond a field's limits.
#include "panes/text_inset_pane.h"

#include <algorithm>

#include "items/text_box_item.h"
#include "items/item_property_tables.h"
#include "panes/geometry_values.h"
#include "panes/item_pane.h"
#include "panes/palette_layouts.h"
#include "panes/ruler_coordinates.h"
#include "panes/tests/pane_test_support.h"
#include "toolbox/alerts.h"
#include "undo/undo_stack.h"

namespace {

class TextInsetPaneTest : public PaneLayoutTest {
protected:
    void SetUp() override {
        PaneLayoutTest::SetUp();
        makeSpreadsOf(1, 1);
        shown_.open();
        AlertLogClear();
    }
    void TearDown() override {
        shown_.close();
        PaneLayoutTest::TearDown();
    }
    // A rectangular text box 200 points wide and 100 high.
    TextBoxItem* textBox(int32_t id, Fixed gutter = 12 * kPt) {
        auto* b = static_cast<TextBoxItem*>(put(0, kItemTextBox, id));
        b->rotation = 0;
        const Fixed outline[5] = {101 * kPt, 101 * kPt, 201 * kPt, 301 * kPt, 0};
        std::copy_n(outline, 5, b->outline);
        b->gutterWidth = gutter;
        b->columnCount = 1;
        return b;
    }
    void show() { shown_.layout->refresh(kRefreshCurrentItem + kRefreshForced, 1); }
    std::string text(int16_t item) { return paneText(shown_.pane, item); }
    void type(int16_t item, const std::string& t) {
        DlgPaneScope scope(shown_.pane);
        DlgSetItemText(item, t);
    }
    void commit() { shown_.layout->commit(); }
    PaneInLayout<TextInsetPane> shown_;
};

TEST_F(TextInsetPaneTest, ShowsTheBoxAndAppliesTypedValuesAsOneStep) {
    TextBoxItem* b = textBox(10);
    b->textInsets = {{kPt, kPt, kPt, kPt}};
    storeCurrentItem(b);
    show();
    EXPECT_EQ(text(kInsetGutter), "12");
    EXPECT_EQ(text(kInsetColumns), "1");
    EXPECT_EQ(text(kInsetFirst), "1");
    EXPECT_EQ(paneState(shown_.pane, kInsetAlignMax), kItemDisabled) << "the maximum is for the fourth alignment";

    const std::string before = serialise();
    type(kInsetColumns, "3");
    type(kInsetGutter, "6");
    type(kInsetTextAngle, "360");
    type(kInsetSlant, "10");
    type(kInsetFirst, "4");
    type(kInsetBaselineOffset, "0");
    commit();
    EXPECT_EQ(b->columnCount, 3);
    EXPECT_EQ(b->gutterWidth, 6 * kPt);
    EXPECT_EQ(b->textAngle, 0) << "a whole turn is stored as none";
    EXPECT_EQ(b->field24Value, 10 * kPt);
    EXPECT_EQ(b->textInsets, (TextInsets{{4 * kPt, 4 * kPt, 4 * kPt, 4 * kPt}})) << "one inset serves every side";
    EXPECT_EQ(b->field27Value, 0);
    expectUndoRedoCycles(before, 2);
}

// Each value beyond its field's limits (the edges and one past them) is refused
// with the range alert and changes nothing; the edges themselves are taken.
TEST_F(TextInsetPaneTest, ValuesBeyondTheFieldLimitsAreRefused) {
    TextBoxItem* b = textBox(10);
    storeCurrentItem(b);
    struct Case {
        int16_t item;
        const char* text;
        bool refused;
    };
    const Case cases[] = {
        {kInsetGutter, "288.01", true}, {kInsetGutter, "0.1", true}, {kInsetGutter, "288", false},
        {kInsetSlant, "76", true},     {kInsetSlant, "-75", false}, {kInsetTextAngle, "-361", true},
        {kInsetFirst, "289", true},    {kInsetFirst, "0", false},   {kInsetBaselineOffset, "3457", true},
        {kInsetColumns, "31", true},   {kInsetColumns, "300", true}, {kInsetFirst, "99999999", true},
        {kInsetColumns, "0", true},    {kInsetColumns, "-1", true},  {kInsetGutter, "-1", true},
        {kInsetSlant, "-75.01", true}, {kInsetTextAngle, "360", false}
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        AlertLogClear();
        show();
        const std::string before = serialise();
        type(c.item, c.text);
        commit();
        EXPECT_EQ(AlertLog().size(), c.refused ? 1u : 0u);
        if (c.refused) {
            EXPECT_EQ(AlertLog().back().message, kFieldOutOfRangeMessage);
            EXPECT_EQ(serialise(), before);
        }
    }
    EXPECT_EQ(b->gutterWidth, 288 * kPt);
    EXPECT_EQ(b->field24Value, -75 * kPt);
}

TEST_F(TextInsetPaneTest, ABoxTooNarrowForTheColumnsKeepsItsValues) {
    TextBoxItem* b = textBox(10, 100 * kPt);
    storeCurrentItem(b);
    show();
    const std::string before = serialise();
    // The box was narrowed after the pane showed it: its limit is that of the wider box.
    shown_.pane->shown.columnLimit = 30;
    type(kInsetColumns, "3");
    type(kInsetFirst, "5");
    commit();
    ASSERT_EQ(AlertLog().size(), 1u);
    EXPECT_EQ(AlertLog().back().message, kBoxTooSmallForColumns);
    EXPECT_EQ(AlertLog().back().help, kInsetColumns) << "the alert names the columns";
    EXPECT_EQ(serialise(), before);
}

// A group of two boxes with different gutters shows the gutter blank; a typed value sets
// both, and a blank one keeps each box's own.
TEST_F(TextInsetPaneTest, AGroupShowsMixedValuesBlankAndSetsEveryBox) {
    TextBoxItem* a = textBox(10, 6 * kPt);
    TextBoxItem* c = textBox(11, 9 * kPt);
    a->textAngle = c->textAngle = 5 * kPt;
    a->flipHorizontal = 1;
    ASSERT_NE(selectionOf(0, 20, {10, 11}), nullptr);
    show();
    EXPECT_EQ(text(kInsetGutter), "");
    EXPECT_EQ(text(kInsetTextAngle), "5");
    EXPECT_EQ(paneValue(shown_.pane, kInsetFlipHorizontal), 2) << "mixed flips";
    TextBoxSummary s;
    ASSERT_TRUE(readTextBoxSummary(currentItem(), &s));
    EXPECT_EQ(s.gutter, kBlankField);
    EXPECT_EQ(s.flipHorizontal, 255);

    type(kInsetTextAngle, "30");
    commit();
    EXPECT_EQ(a->gutterWidth, 6 * kPt);
    EXPECT_EQ(c->gutterWidth, 9 * kPt);
    EXPECT_EQ(a->textAngle, 30 * kPt);
    EXPECT_EQ(c->textAngle, 30 * kPt);
    show();
    type(kInsetGutter, "8");
    commit();
    EXPECT_EQ(a->gutterWidth, 8 * kPt);
    EXPECT_EQ(c->gutterWidth, 8 * kPt);
}

TEST_F(TextInsetPaneTest, OptionsApplyOnClickAndTheFourthAlignmentEnablesItsMaximum) {
    TextBoxItem* b = textBox(10);
    storeCurrentItem(b);
    show();
    const std::string before = serialise();
    hitPaneItem(shown_.pane, kInsetAlignRadio4);
    EXPECT_EQ(b->field25Value, 3);
    EXPECT_EQ(paneState(shown_.pane, kInsetAlignMax), kItemEnabled);
    expectUndoRedoCycles(before, 1);
    b = asTextBox(item(10));  // undo brings back the box as it was
    storeCurrentItem(b);
    show();
    hitPaneItem(shown_.pane, 2);
    EXPECT_EQ(b->field25Value, 1);
    EXPECT_EQ(paneState(shown_.pane, kInsetAlignMax), kItemDisabled);

    hitPaneItem(shown_.pane, kInsetFlipVertical);
    EXPECT_EQ(b->flipVertical, 1);
    hitPaneItem(shown_.pane, kInsetWrapCheck);
    EXPECT_EQ(b->field28Value, 1);
    {
        DlgPaneScope scope(shown_.pane);
        DlgListSelectRow(kInsetBaselineMode, 2);
    }
    b->field31Flag = 1;
    hitPaneItem(shown_.pane, kInsetBaselineMode, kHitRowChosen);
    EXPECT_EQ(firstBaselineModePair(b), 0) << "row 2 is (0, 0)";
    EXPECT_EQ(setFirstBaselineModePair(b, 4), 5) << "two bits only";
    EXPECT_EQ(setFirstBaselineModePair(b, 3), 0);
    EXPECT_EQ(b->field31Flag + b->field32Flag, 2);

    // Several insets: the check shows four fields, and what was typed goes in.
    b->textInsets = {{kPt, 2 * kPt, 3 * kPt, 4 * kPt}};
    show();
    EXPECT_EQ(text(kInsetSecond), "1") << "one inset shows in every field";
    type(kInsetFourth, "7");
    hitPaneItem(shown_.pane, kInsetSeveralCheck);
    EXPECT_EQ(b->individualInsets, 1);
    EXPECT_EQ(paneState(shown_.pane, kInsetSeveralLabel), kItemEnabled);
    EXPECT_EQ(text(kInsetSecond), "2");
}

TEST_F(TextInsetPaneTest, ANonRectangularBoxShowsFourInsetsWithoutTheCheck) {
    TextBoxItem* b = textBox(10);
    b->shapeCode = 6;
    b->textInsets = {{kPt, 2 * kPt, 3 * kPt, 4 * kPt}};
    storeCurrentItem(b);
    show();
    EXPECT_EQ(paneState(shown_.pane, kInsetSeveralCheck), kItemDisabled);
    EXPECT_EQ(text(kInsetSecond), "2");
    EXPECT_EQ(text(kInsetFourth), "4");
    EXPECT_EQ(paneState(shown_.pane, kInsetAlignRadio1), kItemDisabled) << "alignment needs a rectangle";
}

TEST_F(TextInsetPaneTest, TheInsetTabOfThePaletteHostsThePane) {
    ItemPropertyPane* layout = makePaletteLayout(kLayoutInsetTab);
    DialogRecord* d = DlgOpenModeless(layout);
    ASSERT_NE(d, nullptr);
    TextBoxItem* b = textBox(10);
    storeCurrentItem(b);
    layout->refresh(kRefreshCurrentItem + kRefreshForced, 1);
    DialogPane* pane = nullptr;
    {
        DlgPaneScope scope(layout);
        pane = DlgGetPaneAt(3, 0);
    }
    ASSERT_NE(dynamic_cast<TextInsetPane*>(pane), nullptr);
    EXPECT_EQ(paneText(pane, kInsetGutter), "12");
    {
        DlgPaneScope scope(pane);
        DlgSetItemText(kInsetGutter, "20");
    }
    layout->commit();
    EXPECT_EQ(b->gutterWidth, 20 * kPt);
    DlgClose(d);
}

}  // namespace

namespace {

// Word 2 of the box's property record locks single controls; the edit lock all of them.
TEST_F(TextInsetPaneTest, LockBitsAndTheEditLockDisableTheirControls) {
    initTextBoxPropertyTable();
    TextBoxPropertyRecord record{};
    record.words[2] = 1u << 1 | 1u << 3 | 1u << 10 | 1u << 16;
    const int32_t index = appendTextBoxPropertyRecord(&record);
    ASSERT_GT(index, 0);
    TextBoxItem* b = textBox(10);
    b->textBoxPropertyIndex = int16_t(index);
    storeCurrentItem(b);
    show();
    struct Case {
        int16_t item;
        int32_t state;
        const char* why;
    };
    for (const Case& c : {Case{kInsetGutter, kItemDisabled, "bit 1"}, Case{kInsetTextAngle, kItemDisabled, "bit 3"},
                          Case{kInsetFlipHorizontal, kItemDisabled, "bit 10"}, Case{kInsetAlignRadio1, kItemDisabled, "bit 16"},
                          Case{kInsetFlipVertical, kItemEnabled, "bit 11 is clear"}, Case{2, kItemEnabled, "bit 18 is clear"},
                          Case{kInsetColumns, kItemEnabled, "bit 0 is clear"}}) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(paneState(shown_.pane, c.item), c.state);
    }
    b->editLock.registry.lockedFlag = 1;
    show();
    for (int16_t item : {kInsetColumns, kInsetFirst, kInsetWrapCheck, kInsetFlipVertical})
        EXPECT_EQ(paneState(shown_.pane, item), kItemDisabled) << item;
    freeTextBoxPropertyTable();
}

}  // namespace

namespace {

// A box of a chain is edited alone: its chain partner keeps its settings.
TEST_F(TextInsetPaneTest, AChainedBoxIsEditedAlone) {
    TextBoxItem* a = textBox(10);
    TextBoxItem* c = textBox(11);
    link(a, c);
    storeCurrentItem(c);
    show();
    EXPECT_EQ(text(kInsetGutter), "12");
    type(kInsetGutter, "20");
    type(kInsetColumns, "2");
    commit();
    EXPECT_EQ(c->gutterWidth, 20 * kPt);
    EXPECT_EQ(c->columnCount, 2);
    EXPECT_EQ(a->gutterWidth, 12 * kPt);
    EXPECT_EQ(a->columnCount, 1);
}

}  // namespace

namespace {

// A group's commit and a click on a mixed flip are each one step over both boxes: undo
// gives every stored field of each box back and redo puts them again.
TEST_F(TextInsetPaneTest, AGroupCommitAndAFlipClickAreOneStepEach) {
    TextBoxItem* a = textBox(10, 6 * kPt);
    TextBoxItem* c = textBox(11, 9 * kPt);
    a->flipHorizontal = 1;
    a->textInsets = {{kPt, kPt, kPt, kPt}};
    ASSERT_NE(selectionOf(0, 20, {10, 11}), nullptr);
    show();
    std::string before = serialise();
    type(kInsetGutter, "0.125");
    type(kInsetSlant, "75");
    type(kInsetTextAngle, "-360");
    type(kInsetFirst, "288");
    type(kInsetBaselineOffset, "3456");
    commit();
    for (TextBoxItem* b : {a, c}) {
        EXPECT_EQ(b->gutterWidth, 0x2000);
        EXPECT_EQ(b->field24Value, 75 * kPt);
        EXPECT_EQ(b->textAngle, 0);
        EXPECT_EQ(b->textInsets, (TextInsets{{288 * kPt, 288 * kPt, 288 * kPt, 288 * kPt}}));
        EXPECT_EQ(b->field27Value, 3456 * kPt);
    }
    expectUndoRedoCycles(before, 2);

    // Undo brings back the boxes as they were: the group is chosen again.
    ASSERT_NE(selectionOf(0, 20, {10, 11}), nullptr);
    show();
    before = serialise();
    EXPECT_EQ(paneValue(shown_.pane, kInsetFlipHorizontal), 2) << "mixed flips";
    hitPaneItem(shown_.pane, kInsetFlipHorizontal);
    EXPECT_EQ(asTextBox(item(10))->flipHorizontal, 1);
    EXPECT_EQ(asTextBox(item(11))->flipHorizontal, 1) << "a mixed toggle turns on";
    expectUndoRedoCycles(before, 2);
}

}  // namespace

namespace {

// The columns field goes up to what fits the box: more is refused with the range message
// before the box is asked, and the limit itself is taken.
TEST_F(TextInsetPaneTest, TheColumnsAreBoundedByWhatFitsTheBox) {
    TextBoxItem* b = textBox(10, 100 * kPt);
    storeCurrentItem(b);
    show();
    const int32_t limit = maxColumnsForWidth(b);
    ASSERT_LT(limit, 30);
    const std::string before = serialise();
    type(kInsetColumns, std::to_string(limit + 1));
    commit();
    ASSERT_EQ(AlertLog().size(), 1u);
    EXPECT_EQ(AlertLog().back().message, kFieldOutOfRangeMessage);
    EXPECT_EQ(serialise(), before);
    AlertLogClear();
    show();
    type(kInsetColumns, std::to_string(limit));
    commit();
    EXPECT_EQ(AlertLog().size(), 0u);
    EXPECT_EQ(b->columnCount, limit);
}

}  // namespace
