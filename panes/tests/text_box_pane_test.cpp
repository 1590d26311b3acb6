// The text box pane over a real text box: the leading typed, refused and stepped, the
// alignment radios and the two flips, each change one undo step; the lock bits of the
// box's record and a line-shaped box's missing vertical flip; and layout 2 of the palette,
// which shows the pane for the text tool and the empty or line style pane otherwise.
#include "panes/text_box_pane.h"

#include "fonts/text_commands.h"
#include "items/item_property_tables.h"
#include "panes/geometry_pane.h"
#include "panes/item_pane.h"
#include "panes/line_point_pane.h"
#include "panes/line_style_pane.h"
#include "panes/leading_field.h"
#include "panes/palette_layouts.h"
#include "panes/tests/story_pane_fixture.h"
#include "text/stories/box_stories.h"
#include "text/stories/text_buffer_registry.h"
#include "toolbox/alerts.h"
#include "toolbox/clock.h"

namespace {

using TextBoxPaneTest = ColumnBoxPaneTest<TextBoxPane, 3>;

// The three parts share one story: the relative value of 2 pt left by the first is what the
// refused entry must leave standing, and Auto is put back before stepping.
TEST_F(TextBoxPaneTest, LeadingIsTypedRefusedAndStepped) {
    EXPECT_EQ(text(kTextBoxLeading), "Auto");
    type(kTextBoxLeading, "+2");
    EXPECT_EQ(value(kTextFieldValue), 2 * kPt);
    EXPECT_EQ(value(kTextFieldSign), 1);
    EXPECT_EQ(text(kTextBoxLeading), "+2");
    expectOneStep(kTextFieldValue, 0, 2 * kPt);

    // An empty log lets the size of 1 below prove that the single hit raised the alert.
    AlertLogClear();
    {
        // The text is only placed in the field here, so the alert comes from the hit with code 2
        // and not from entering the value.
        DlgPaneScope scope(shown_.pane);
        DlgSetItemText(kTextBoxLeading, "1081");
    }
    hitPaneItem(shown_.pane, kTextBoxLeading, 2);
    ASSERT_EQ(AlertLog().size(), 1u);
    EXPECT_EQ(AlertLog().back().message, kLeadingRangeMessage);
    type(kTextBoxLeading, "1081");
    EXPECT_EQ(value(kTextFieldValue), 2 * kPt) << "nothing applied";

    type(kTextBoxLeading, "Auto");
    // A virtual clock makes the step timing exact. It is moved on by a second first, so that a
    // step taken earlier cannot hold back the first click.
    ClockSetVirtual(true);
    ClockAdvanceMillis(1000);
    show();
    hitPaneItem(shown_.pane, kTextBoxLeadingUp);
    // Automatic leading of 12 pt text is 14.4 pt, so one step up gives a fixed 15.4 pt.
    const int32_t once = value(kTextFieldValue);
    EXPECT_EQ(once, Fixed(int64_t(12 * kPt) * 6 / 5) + kPt) << "automatic steps from 120 % of 12 pt";
    hitPaneItem(shown_.pane, kTextBoxLeadingDown);
    EXPECT_EQ(value(kTextFieldValue), once) << "within 12 ticks of the last step";
    // 200 ms are 12 ticks of a sixtieth of a second, just enough for the next step to count. It
    // leads to 14.4 pt as a fixed value, not back to Auto.
    ClockAdvanceMillis(200);
    hitPaneItem(shown_.pane, kTextBoxLeadingDown);
    EXPECT_EQ(value(kTextFieldValue), once - kPt);
    EXPECT_EQ(text(kTextBoxLeading), leadingText(once - kPt, 0));
}

// Radios are numbered in the order of the stored choice, so item 35 storing 2 puts the first radio
// at 33. Undo and redo are checked on the box's own fields, not on what the pane shows.
TEST_F(TextBoxPaneTest, TheAlignmentRadiosAndTheFlipsAreOneStepEach) {
    EXPECT_EQ(paneValue(shown_.pane, kTextBoxAlignFirst), 1);
    hitPaneItem(shown_.pane, 35);
    EXPECT_EQ(value(kTextParagraphChoice), 2) << "radio 35 is the third alignment";
    EXPECT_EQ(paneValue(shown_.pane, 35), 1);
    EXPECT_EQ(paneValue(shown_.pane, kTextBoxAlignFirst), 0);
    expectOneStep(kTextParagraphChoice, 0, 2);
    hitPaneItem(shown_.pane, kTextBoxAlignLast);
    EXPECT_EQ(value(kTextParagraphChoice), 4);

    hitPaneItem(shown_.pane, kTextBoxFlipHorizontal);
    EXPECT_EQ(box_->flipHorizontal, 1);
    EXPECT_EQ(box_->flipVertical, 0);
    EXPECT_EQ(paneValue(shown_.pane, kTextBoxFlipHorizontal), 1);
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(box_->flipHorizontal, 0) << "undo";
    ASSERT_TRUE(history(a_).redoSteps(1));
    EXPECT_EQ(box_->flipHorizontal, 1) << "redo";
    hitPaneItem(shown_.pane, kTextBoxFlipVertical);
    EXPECT_EQ(box_->flipVertical, 1);
    // The refresh makes the pane read the flip from the box again, so the value checked next is
    // not just what the click left in the control.
    show();
    EXPECT_EQ(paneValue(shown_.pane, kTextBoxFlipVertical), 1);
}

// Word 2 locks the flips (bits 10 and 11), word 7 the alignments and the leading; a
// line-shaped box shows no vertical flip.
TEST_F(TextBoxPaneTest, LockBitsDisableTheirControlsAndALineShapedBoxHasNoVerticalFlip) {
    // The first argument is word 2, the second word 7. Bit 11 locks the vertical flip alone; in
    // word 7 bit 7 locks the second alignment, radio 34, and bit 16 the leading with its arrows.
    // The first radio and the horizontal flip must stay enabled.
    showWithLocks(1u << 11, 1u << 16 | 1u << 7);
    struct Case {
        int16_t item;
        int32_t state;
    };
    for (const Case& c : {Case{kTextBoxFlipHorizontal, kItemEnabled}, Case{kTextBoxFlipVertical, kItemDisabled},
                          Case{kTextBoxLeading, kItemDisabled}, Case{kTextBoxLeadingUp, kItemDisabled},
                          Case{kTextBoxAlignFirst, kItemEnabled}, Case{34, kItemDisabled}}) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(paneState(shown_.pane, c.item), c.state);
    }
    // The locks go before the shape is tested, with the box's index back at 0, so that a hidden
    // flip can come only from the shape.
    freeTextBoxPropertyTable();
    box_->textBoxPropertyIndex = 0;
    box_->shapeCode = 1;
    show();
    EXPECT_TRUE(paneState(shown_.pane, kTextBoxFlipVertical) & kItemHidden);
    box_->shapeCode = 0;
    show();
    EXPECT_FALSE(paneState(shown_.pane, kTextBoxFlipVertical) & kItemHidden);
}

TEST_F(TextBoxPaneTest, LayoutTwoShowsThePaneForTheTextTool) {
    ItemPropertyPane* layout = makePaletteLayout(kLayoutTextBox);
    DialogRecord* d = DlgOpenModeless(layout);
    ASSERT_NE(d, nullptr);
    // The pending tool is a global that outlives this test, so its value is kept here and put back
    // at the end.
    const int16_t savedTool = pendingTool;
    const auto refresh = [&] {
        DlgPaneScope scope(layout);
        layout->refresh(kRefreshCurrentItem, 1);
    };
    // Looks the pane up afresh on each call, because a refresh can put another one in the holder.
    // A negative index means that the holder shows none.
    const auto shown = [&](int16_t holder) {
        DlgPaneScope scope(layout);
        const int32_t index = DlgGetPane(holder);
        return index < 0 ? nullptr : DlgGetPaneAt(holder, index);
    };
    {
        // Holder 3 takes the room of holder 4 as well: it reaches to the same right edge, and
        // holder 4 is hidden.
        DlgPaneScope scope(layout);
        IntRect wide{}, last{};
        ASSERT_TRUE(DlgGetItemRect(3, &wide));
        ASSERT_TRUE(DlgGetItemRect(4, &last));
        EXPECT_EQ(wide.right, last.right);
        EXPECT_TRUE(DlgGetItemState(4) & kItemHidden);
    }
    pendingTool = 1;
    refresh();
    auto* pane = dynamic_cast<TextBoxPane*>(shown(3));
    ASSERT_NE(pane, nullptr);
    EXPECT_NE(dynamic_cast<GeometryPane*>(shown(1)), nullptr);
    // Typing through the hosted pane must reach the story, which shows that the pane is connected
    // to the box and not merely displayed.
    typeIntoPane(pane, kTextBoxLeading, "14");
    EXPECT_EQ(value(kTextFieldValue), 14 * kPt);
    pendingTool = 0;
    refresh();
    EXPECT_EQ(dynamic_cast<TextBoxPane*>(shown(3)), nullptr) << "the empty pane for another tool";
    // A text box on a straight line: the line point pane and the line style pane.
    box_->shapeCode = 1;
    refresh();
    EXPECT_NE(dynamic_cast<LinePointPane*>(shown(1)), nullptr);
    EXPECT_NE(dynamic_cast<LineStylePane*>(shown(3)), nullptr);
    box_->shapeCode = 0;
    pendingTool = savedTool;
    DlgClose(d);
}

}  // namespace

namespace {

// The text box pane as the item palette shows it: its own refresh shows the pane for the
// content tool and the selection's leading, and the leading field takes values up to its
// limits and refuses what lies beyond or cannot be read, applying nothing.
class TextBoxInPaletteTest : public StoryPaneTest {
protected:
    // The order matters: the box and its selection must exist before the palette is created, and
    // the refresh comes last so that the palette picks its layout and pane from them.
    void SetUp() override {
        StoryPaneTest::SetUp();
        prefs_.emplace();
        box_ = putColumnBox(10, u"Hello world");
        Story* s = storyOf(storyRefOfTextBox(box_));
        // The selection covers "Hello", positions 0 to 5, so the pane works on a range rather than
        // an insertion point.
        s->textStore()->setSelection(s->buffer(), 0, 5, false);
        ASSERT_EQ(createItemPalette(), 0);
        refreshItemPane(kRefreshCurrentItem, 0);
    }
    void TearDown() override {
        closeItemPalette();
        prefs_.reset();
        StoryPaneTest::TearDown();
    }
    // Goes down two levels, from the palette dialog to its layout and from there to holder 3. The
    // former current dialog is restored before the early return, so a failed lookup leaves it
    // unchanged too. A pane of another class also answers null.
    TextBoxPane* shownPane() {
        DialogRecord* previous = DlgSetCurrent(itemPaletteDialog);
        auto* layout = dynamic_cast<ItemPropertyPane*>(DlgGetPaneAt(kPaletteLayoutHolder, DlgGetPane(kPaletteLayoutHolder)));
        DlgRestoreCurrent(previous);
        if (!layout) return nullptr;
        DlgPaneScope scope(layout);
        const int32_t index = DlgGetPane(3);
        return index < 0 ? nullptr : dynamic_cast<TextBoxPane*>(DlgGetPaneAt(3, index));
    }
    int32_t value(int16_t kind) { return storyOfTextBox(box_)->currentValue(kind); }

    std::optional<TestPreferences> prefs_;
    TextBoxItem* box_ = nullptr;
};

TEST_F(TextBoxInPaletteTest, TheLeadingFieldTakesValuesToItsLimitsAndRefusesTheRest) {
    ASSERT_EQ(shownPaletteLayout(), kLayoutTextBox);
    TextBoxPane* pane = shownPane();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(paneText(pane, kTextBoxLeading), "Auto");
    struct Case {
        const char* text;
        Fixed leading;
        int32_t sign;
        bool refused;
    };
    // Each row starts from what the row before left.
    const Case cases[] = {
        {"14", 14 * kPt, 0, false},           {"0", 0, 0, false},
        {"1080", 1080 * kPt, 0, false},       {"1080.5", 1080 * kPt, 0, true},
        {"-1080", -1080 * kPt, 1, false},     {"-1081", -1080 * kPt, 1, true},
        {"Auto", 0, 0, false},                {"+2", 2 * kPt, 1, false},
        {"abc", 2 * kPt, 1, true},            {"", 2 * kPt, 1, false},
        {"1e999", 2 * kPt, 1, true},          {"nan", 2 * kPt, 1, true},
        {"4294967298", 2 * kPt, 1, true},
    };
    // After "+2" the story holds 2 pt with sign 1, and the five rows that follow must all leave
    // that standing. The blank one does so without an alert. The last number is 2 to the power 32
    // plus 2, which would pass for a plain 2 if it were cut to 32 bits; the sign and the alert
    // would tell.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        AlertLogClear();
        // Each text goes in twice, with hit code 2 and with the default one, so an alert from
        // either counts as a refusal.
        typeIntoPane(pane, kTextBoxLeading, c.text, 2);
        typeIntoPane(pane, kTextBoxLeading, c.text);
        EXPECT_EQ(value(kTextFieldValue), c.leading);
        EXPECT_EQ(value(kTextFieldSign), c.sign);
        EXPECT_EQ(!AlertLog().empty(), c.refused);
        if (c.refused) {
            EXPECT_EQ(AlertLog().back().message, kLeadingRangeMessage);
        }
        EXPECT_EQ(paneText(pane, kTextBoxLeading), leadingText(c.leading, c.sign)) << "the field shows what applies";
    }
    // The palette's refresh after an undo shows the alignment put back.
    clearUndoAndHistory();
    // The history was just emptied, so the one step undone below must be this click.
    hitPaneItem(pane, 34);
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    refreshItemPane(kRefreshCurrentItem, 0);
    EXPECT_EQ(paneValue(pane, 34), 0);
    EXPECT_EQ(paneValue(pane, kTextBoxAlignFirst), 1);
    pendingTool = 0;
    refreshItemPane(kRefreshCurrentItem, 0);
    EXPECT_EQ(shownPane(), nullptr) << "the item tool shows the empty pane";
}

}  // namespace
