// The frame pane on a group of boxes: mixed frame colours, a colour and a width chosen
// for every member in one undo step, a width the boxes cannot hold refused with its alert
// and nothing applied, the shade field's state for none.
#include "panes/frame_pane.h"

#include <algorithm>
#include <optional>
#include <string>

#include "colour/colour_objects.h"
#include "colour/colour_table_queries.h"
#include "colour/item_colour_targets.h"
#include "colour/ui/colour_popup_lists.h"
#include "document/document_listener.h"
#include "document/item_notification.h"
#include "items/item_structure.h"
#include "items/item_utilities.h"
#include "items/line_frame_geometry.h"
#include "items/prototype_items.h"
#include "panes/item_pane.h"
#include "panes/tests/pane_test_support.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "toolbox/alerts.h"

namespace {

// Drives the frame pane through its own controls on a selected group of two boxes, then checks the
// boxes' stored frame values, the pane's fields, the alert log and the undo history. SetUp gives
// the two frames the same width and shade but different colours and opens the pane only
// afterwards, so it first shows that mixed state. The helpers read the boxes through group_, so
// what they return is the model's value and not what the pane displays. Tests that undo count on
// one user action being one step.
class FramePaneTest : public PaneLayoutTest {
protected:
    void SetUp() override {
        PaneLayoutTest::SetUp();
        makeSpreadsOf(1, 1);
        for (const char* name : {"Red", "Green"}) {
            OrdinaryColour c;
            c.setName(name);
            // The start value is negative, so the checks for ids above 0 below also fail if no id
            // was handed back.
            int16_t id = -4;
            colourListOf(currentColourTable())->addColourDefinition(c, &id);
            ids_.push_back(id);
        }
        ASSERT_GT(ids_[0], 0);
        ASSERT_GT(ids_[1], 0);
        const Fixed t = kPasteboard, l = pageLeft(0);
        // Edges run top, left, bottom, right: two boxes 40 pt square, one above the other with a
        // 10 pt gap.
        group_ = selection(0, 10, {{t, l, t + 40 * kPt, l + 40 * kPt}, {t + 50 * kPt, l, t + 90 * kPt, l + 40 * kPt}});
        for (int i = 0; i < 2; ++i) {
            FrameFields f = frameFieldsOf(*group_->members[i]);
            f.frameWidth = kPt;
            putFrameFields(group_->members[i]->geometry, f);
            // The set is read, altered and written back, so its other fields keep their values.
            // Only the colour differs between the boxes, Red on member 0 and Green on member 1.
            FrameColourSet set = frameColourSet(group_->members[i]->geometry, false);
            set.none = false, set.colour = ids_[i], set.shade = 0x10000;
            setFrameColourSet(group_->members[i]->geometry, false, set);
        }
        // Tests count alerts from zero, so whatever the preparation logged is dropped here.
        AlertLogClear();
        shown_.emplace();
        shown_->open();
        pane_ = shown_->pane;
    }
    void TearDown() override {
        // The pane has to go before the base class tears down what it was opened on; pane_ must
        // not be used after this.
        shown_.reset();
        AlertLogClear();
        PaneLayoutTest::TearDown();
    }
    ItemObject* member(int i) { return group_->members[size_t(i)]; }
    int16_t frameColourOf(int i) { return frameColourSet(member(i)->geometry, false).colour; }
    Fixed widthOf(int i) { return frameFieldsOf(*member(i)).frameWidth; }
    // Gives the colour id of the first selected row, or -99 when no row is selected. The scope
    // makes pane_ the pane that the list calls work on.
    int16_t chosen(int16_t list) {
        DlgPaneScope scope(pane_);
        const std::vector<int32_t> rows = DlgListSelectedRows(list);
        return rows.empty() ? int16_t(-99) : listRowColourId(list, rows.front());
    }
    // A failed assertion here only leaves this helper; the test that called it carries on.
    void choose(int16_t list, int16_t colour) { ASSERT_TRUE(choosePaneColour(pane_, list, colour)); }

    std::vector<int16_t> ids_;
    GroupItem* group_ = nullptr;
    std::optional<PaneInLayout<FramePane>> shown_;
    FramePane* pane_ = nullptr;
};

TEST_F(FramePaneTest, MixedMembersTakeOneColourInOneStep) {
    EXPECT_EQ(chosen(kFrameColourList), kTargetColourMixed);
    // Both shades are 0x10000, so the field has one value to show although the colours are mixed.
    EXPECT_EQ(paneText(pane_, kFrameShadeField), "100%");
    choose(kFrameColourList, ids_[1]);
    EXPECT_EQ(frameColourOf(0), ids_[1]);
    EXPECT_EQ(frameColourOf(1), ids_[1]);
    choose(kFrameColourList, kTargetColourNone);
    EXPECT_EQ(paneState(pane_, kFrameShadeField), kItemDisabled) << "no shade for none";
    EXPECT_TRUE(frameColourSet(member(0)->geometry, false).none);
    EXPECT_TRUE(frameColourSet(member(1)->geometry, false).none);
    // Takes back only the choice of none: both frames are Green again, and the next undo restores
    // Red and Green.
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_FALSE(frameColourSet(member(1)->geometry, false).none);
    EXPECT_EQ(frameColourOf(0), ids_[1]);
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(frameColourOf(0), ids_[0]) << "one step puts both back";
    EXPECT_EQ(frameColourOf(1), ids_[1]);
    EXPECT_EQ(paneState(pane_, kGapColourList), kItemDisabled) << "a solid frame has no gaps";
}

TEST_F(FramePaneTest, AWidthTheBoxesCannotHoldIsRefusedWithItsAlert) {
    // A 4 pt frame takes 8 of a box's 40 pt across; 30 pt would take 60, more than the box has.
    typeIntoPane(pane_, kFrameWidthField, "4");
    EXPECT_EQ(widthOf(0), 4 * kPt);
    EXPECT_EQ(widthOf(1), 4 * kPt) << "every member";
    EXPECT_TRUE(AlertLog().empty());
    typeIntoPane(pane_, kFrameWidthField, "30");
    ASSERT_EQ(AlertLog().size(), 1u);
    EXPECT_EQ(AlertLog().back().message, kFrameTooWideAlert);
    EXPECT_EQ(widthOf(0), 4 * kPt) << "nothing applied";
    EXPECT_EQ(widthOf(1), 4 * kPt);
    EXPECT_EQ(paneText(pane_, kFrameWidthField), "4") << "the field shows the width again";
    // A single undo leads from 4 pt back to 1 pt, which shows that the refused 30 left no step of
    // its own in the history.
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(widthOf(0), kPt);
    EXPECT_EQ(widthOf(1), kPt);
}

// A frozen box keeps its outer edge: its outline takes the frame's growth inside; a free
// box keeps its outline. One undo puts back the widths and the outline.
TEST_F(FramePaneTest, AFrozenBoxTakesTheWiderFrameInsideItsOutline) {
    member(0)->frozen = 1;
    int32_t frozenBefore[5], freeBefore[5];
    std::copy_n(member(0)->outline, 5, frozenBefore);
    std::copy_n(member(1)->outline, 5, freeBefore);
    // The frozen box's document hears of it while it still has its old frame.
    struct Heard : DocumentListener {
        // The width is read while the event is being delivered, so each entry records the frame as
        // it stood at that moment.
        std::vector<std::pair<ItemObject*, Fixed>> changes;
        void itemChanged(ItemObject* item, int32_t event, int32_t) override {
            if (event == kItemChangedEvent) changes.emplace_back(item, frameFieldsOf(*item).frameWidth);
        }
    } heard;
    DocumentRecord* document = documentOfItem(member(0));
    ASSERT_NE(document, nullptr);
    addDocumentListener(*document, &heard);
    typeIntoPane(pane_, kFrameWidthField, "4");
    // The listener is a local object, so it is taken off before the test ends; the undo below is
    // therefore not recorded either.
    removeDocumentListener(*document, &heard);
    ASSERT_FALSE(heard.changes.empty());
    EXPECT_EQ(heard.changes.front().first, member(0));
    EXPECT_EQ(heard.changes.front().second, kPt) << "heard before the frame changes";
    EXPECT_EQ(widthOf(0), 4 * kPt);
    EXPECT_EQ(widthOf(1), 4 * kPt);
    for (int w = 0; w < 4; ++w) {
        // The frame grows from 1 to 4 pt, so top and left move in by 3 pt and bottom and right
        // move back by 3, leaving an outline 34 pt square. The outer top edge stays put: 1 pt
        // above the old outline is 4 pt above the new one.
        const Fixed inset = w < 2 ? 3 * kPt : -3 * kPt;
        EXPECT_EQ(member(0)->outline[w], frozenBefore[w] + inset) << "word " << w;
        EXPECT_EQ(member(1)->outline[w], freeBefore[w]) << "word " << w;
    }
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(widthOf(0), kPt);
    EXPECT_EQ(widthOf(1), kPt);
    EXPECT_TRUE(std::equal(frozenBefore, frozenBefore + 4, member(0)->outline)) << "the outline is back";
}

TEST_F(FramePaneTest, ATypedShadeGoesToEveryMember) {
    typeIntoPane(pane_, kFrameShadeField, "25%");
    // Shades are fractions of 0x10000, so 25 % is 0x10000 / 4 = 0x4000.
    EXPECT_EQ(frameColourSet(member(0)->geometry, false).shade, 0x4000);
    EXPECT_EQ(frameColourSet(member(1)->geometry, false).shade, 0x4000);
    typeIntoPane(pane_, kFrameShadeField, "250%");
    EXPECT_EQ(frameColourSet(member(0)->geometry, false).shade, 0x4000) << "beyond 100 % changes nothing";
}

}  // namespace

namespace {

// Undoing and redoing a change to the members of the selection group leaves the same
// selection current, holding the same members.
TEST_F(FramePaneTest, UndoAndRedoKeepTheSelectionGroupAndItsMembers) {
    // Members are compared by item id and not by pointer, so the check does not depend on undo
    // keeping the same objects.
    const int32_t ids[2] = {member(0)->itemId, member(1)->itemId};
    // Assertions that fail in the lambda end only the lambda; the trace tells which of the three
    // calls failed.
    auto expectSelection = [&](const char* when) {
        SCOPED_TRACE(when);
        ItemObject* current = currentItem();
        ASSERT_NE(current, nullptr);
        ASSERT_TRUE(isFlaggedGroup(current));
        GroupItem* g = asGroupItem(current);
        ASSERT_NE(g, nullptr);
        ASSERT_EQ(g->members.size(), 2u);
        EXPECT_EQ(g->members[0]->itemId, ids[0]);
        EXPECT_EQ(g->members[1]->itemId, ids[1]);
    };
    choose(kFrameColourList, ids_[1]);
    expectSelection("after the change");
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    expectSelection("after undo");
    // member() reads through group_, so it is pointed at the group that is current after the undo
    // before any colour is read.
    group_ = asGroupItem(currentItem());
    EXPECT_EQ(frameColourOf(0), ids_[0]);
    EXPECT_EQ(frameColourOf(1), ids_[1]);
    ASSERT_TRUE(history(a_).redoSteps(1));
    expectSelection("after redo");
    group_ = asGroupItem(currentItem());
    EXPECT_EQ(frameColourOf(0), ids_[1]);
    EXPECT_EQ(frameColourOf(1), ids_[1]);
}

}  // namespace

// The style list is filled again when the kind of item framed changes, not on every refresh.
TEST_F(FramePaneTest, TheStyleListIsRefilledWhenTheItemClassChanges) {
    DlgPaneScope scope(pane_);
    // An extra row serves as a marker: it survives as long as the list is left alone and
    // disappears when the list is filled again.
    int32_t marker = -1;
    ASSERT_TRUE(DlgListAddRow(kFrameStyleList, kDlgRowEnd, &marker));
    const int32_t rows = DlgListRowCount(kFrameStyleList);
    // Even a forced refresh must leave the marker in place while the class is unchanged.
    pane_->refresh(kRefreshCurrentItem, 1);
    EXPECT_EQ(DlgListRowCount(kFrameStyleList), rows) << "the same document and class";
    ASSERT_EQ(frameItemClass(group_), 5);
    // Setting this bit on one member is enough to turn the whole group's class from 5 to 1.
    member(0)->firstFlags = static_cast<uint16_t>(member(0)->firstFlags | (1u << kTwoBitStateShift));
    ASSERT_EQ(frameItemClass(group_), 1);
    pane_->refresh(kRefreshCurrentItem, 1);
    // One row fewer means that just the marker went, which relies on both classes listing the same
    // number of styles.
    EXPECT_EQ(DlgListRowCount(kFrameStyleList), rows - 1) << "refilled for the new class";
}
