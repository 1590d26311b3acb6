// The text box options layout over real text boxes: the flow choice over fields 33 and 34
// and the options over field 9 and fields 35 and 36, shown mixed for a group whose members
// differ and applied to every member as one undo step; a box linked into a chain keeps
// fields 35 and 36.
#include "panes/box_option_panes.h"

#include "items/text_box_item.h"
#include "panes/item_pane.h"
#include "panes/palette_layouts.h"
#include "panes/tests/story_pane_fixture.h"

namespace {

class BoxOptionPanesTest : public StoryPaneTest {
protected:
    TextBoxItem* textBox(int32_t id) { return static_cast<TextBoxItem*>(put(0, kItemTextBox, id)); }
    template <class Pane>
    void show(PaneInLayout<Pane>& p) {
        DlgPaneScope scope(p.pane);
        p.pane->refresh(kRefreshCurrentItem, 1);
    }
};

TEST_F(BoxOptionPanesTest, TheFlowChoiceShowsAndSetsFields33And34OnEveryMember) {
    TextBoxItem* a = textBox(10);
    TextBoxItem* b = textBox(11);
    a->field33Value = 1, a->field34Value = 1;
    b->field33Value = 0, b->field34Value = 1;
    selectionOf(0, 20, {10, 11});
    PaneInLayout<BoxFlowPane> flow;
    flow.open(1);
    show(flow);
    for (int16_t r = kBoxFlowFirstRadio; r <= kBoxFlowLastRadio; ++r)
        EXPECT_EQ(paneValue(flow.pane, r), 0) << "mixed: no choice";
    clearUndoAndHistory();
    {
        DlgPaneScope scope(flow.pane);
        DlgClickItem(3);  // field 33 on, field 34 off
    }
    for (TextBoxItem* box : {a, b}) {
        EXPECT_EQ(box->field33Value, 1);
        EXPECT_EQ(box->field34Value, 0);
    }
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(b->field33Value, 0) << "one step undoes both members";
    EXPECT_EQ(a->field34Value, 1);
    storeCurrentItem(a);
    show(flow);
    EXPECT_EQ(paneValue(flow.pane, 1), 1);
}

TEST_F(BoxOptionPanesTest, TheOptionsSetField9AndThePopupsExceptOnAChainedBox) {
    TextBoxItem* a = textBox(10);
    TextBoxItem* b = textBox(11);
    a->flipHorizontal = 1;
    selectionOf(0, 20, {10, 11});
    PaneInLayout<TextBoxOptionsPane> options;
    options.open(3);
    show(options);
    EXPECT_EQ(paneValue(options.pane, kBoxOptionsCheck), 2) << "members differ";
    {
        DlgPaneScope scope(options.pane);
        DlgSetItemValue(kBoxOptionsCheck, 0);
        DlgClickItem(kBoxOptionsCheck);
        DlgChooseRow(kBoxOptionsSecondPopup, 2);
    }
    for (TextBoxItem* box : {a, b}) {
        EXPECT_EQ(box->flipHorizontal, 1);
        EXPECT_EQ(box->field36Value, 2);
    }
    // Chained: fields 35 and 36 stay whatever the popups show.
    a->nextBox = b;
    b->previousBox = a;
    storeCurrentItem(b);
    show(options);
    EXPECT_EQ(paneValue(options.pane, kBoxOptionsFlowPopup), 2);
    EXPECT_EQ(paneState(options.pane, kBoxOptionsFlowPopup), kItemDisabled);
    {
        DlgPaneScope scope(options.pane);
        DlgChooseRow(kBoxOptionsSecondPopup, 1);
    }
    EXPECT_EQ(b->field36Value, 2);
    EXPECT_EQ(b->field35Value, 0);
    a->nextBox = nullptr;
    b->previousBox = nullptr;
}

// The measure field: the first geometry word of every member, empty while they differ,
// from 0 to 864 points; a value beyond or unreadable changes nothing; one undo step.
TEST_F(BoxOptionPanesTest, TheMeasureFieldSetsTheFirstGeometryWordOfEveryMember) {
    TextBoxItem* a = textBox(10);
    TextBoxItem* b = textBox(11);
    a->geometry.words[0] = 2 << 16;
    selectionOf(0, 20, {10, 11});
    PaneInLayout<TextBoxOptionsPane> options;
    options.open(3);
    show(options);
    EXPECT_EQ(paneText(options.pane, kBoxOptionsMeasure), "") << "members differ";
    EXPECT_EQ(paneState(options.pane, kBoxOptionsMeasure), kItemEnabled);
    clearUndoAndHistory();
    struct Case {
        const char* text;
        Fixed want;
    };
    for (const Case& c : {Case{"864", kBoxOptionsMeasureLimit}, Case{"865", kBoxOptionsMeasureLimit}, Case{"0", 0},
                          Case{"-1", 0}, Case{"abc", 0}, Case{"", 0}, Case{"4294967297", 0}, Case{"3", 3 << 16}}) {
        SCOPED_TRACE(c.text);
        typeIntoPane(options.pane, kBoxOptionsMeasure, c.text);
        for (TextBoxItem* box : {a, b}) EXPECT_EQ(box->geometry.words[0], c.want);
    }
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(b->geometry.words[0], 0) << "one step undoes both members";
    EXPECT_EQ(a->geometry.words[0], 0);
    // A row chosen in the field applies at once.
    {
        DlgPaneScope scope(options.pane);
        DlgSetItemText(kBoxOptionsMeasure, "12");
    }
    hitPaneItem(options.pane, kBoxOptionsMeasure, kHitRowChosen);
    EXPECT_EQ(a->geometry.words[0], 12 << 16);
    storeCurrentItem(a);
    show(options);
    EXPECT_EQ(paneText(options.pane, kBoxOptionsMeasure), "12");
}

TEST_F(BoxOptionPanesTest, PaletteIndex12HoldsBothPanes) {
    textBox(10);
    storeCurrentItem(item(10));
    ItemPropertyPane* layout = makePaletteLayout(kLayoutTextBoxOptionsTab);
    DialogRecord* dialog = DlgOpenModeless(layout);
    {
        DlgPaneScope scope(layout);
        EXPECT_NE(dynamic_cast<BoxFlowPane*>(DlgGetPaneAt(1, 0)), nullptr);
        EXPECT_NE(dynamic_cast<TextBoxOptionsPane*>(DlgGetPaneAt(3, 0)), nullptr);
    }
    DlgClose(dialog);
}

}  // namespace
