// The paragraph pane and the leading services over a real text box: what the pane shows
// of the selection's paragraphs, each change it makes undone and redone as one step, and
// values beyond a field's limits (the column width, 1080 points, the drop cap counts)
// refused with the range message before anything changes.
#include "panes/paragraph_pane.h"

#include <algorithm>

#include "fonts/text_commands.h"
#include "items/item_property_tables.h"
#include "panes/item_pane.h"
#include "panes/leading_field.h"
#include "panes/palette_layouts.h"
#include "panes/tests/story_pane_fixture.h"
#include "panes/text_attribute_pane.h"
#include "text/stories/box_stories.h"
#include "text/stories/text_buffer_registry.h"
#include "toolbox/alerts.h"

namespace {

// These are property kinds, read back with value(), while names such as kParagraphLeftIndent are
// item numbers on the pane. The two number spaces are separate: kFirst is the base plus 27, but a
// bare 27 passed to hitPaneItem is an alignment radio.
constexpr int16_t kLeft = kParagraphKindBase + 26, kFirst = kParagraphKindBase + 27, kRight = kParagraphKindBase + 28,
                  kBefore = kParagraphKindBase + 30, kAfter = kParagraphKindBase + 31,
                  kCapLines = kParagraphKindBase + 19, kCapChars = kParagraphKindBase + 20;

using ParagraphPaneTest = ColumnBoxPaneTest<ParagraphPane, 1>;

TEST_F(ParagraphPaneTest, IndentsAndSpacesTypedApplyAsOneStep) {
    EXPECT_EQ(textColumnWidth(box_), 180 * kPt);
    EXPECT_EQ(text(kParagraphLeftIndent), "0");
    {
        // Three fields are filled with no event sent, so nothing is entered yet. The entry in the
        // right indent that follows has to carry all four values in together.
        DlgPaneScope scope(shown_.pane);
        DlgSetItemText(kParagraphLeftIndent, "12");
        DlgSetItemText(kParagraphFirstIndent, "-6");
        DlgSetItemText(kParagraphSpaceAfter, "4.5");
    }
    type(kParagraphRightIndent, "180");
    EXPECT_EQ(value(kLeft), 12 * kPt);
    EXPECT_EQ(value(kFirst), -6 * kPt);
    // Left 12 and right 180 add up to more than the 180-point column, so each indent is held to
    // the width by itself and not as a sum.
    EXPECT_EQ(value(kRight), 180 * kPt) << "the column width itself is taken";
    EXPECT_EQ(value(kAfter), 4 * kPt + kPt / 2);
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    // Had each field been recorded as a step of its own, a single undo would leave some of them
    // set.
    EXPECT_EQ(value(kLeft), 0) << "one step takes all four back";
    EXPECT_EQ(value(kAfter), 0);
    ASSERT_TRUE(history(a_).redoSteps(1));
    EXPECT_EQ(value(kRight), 180 * kPt);
    show();
    EXPECT_EQ(text(kParagraphLeftIndent), "12");
}

TEST_F(ParagraphPaneTest, ValuesBeyondTheirLimitsAreRefusedBeforeAnythingChanges) {
    struct Case {
        int16_t item;
        const char* text;
    };
    // The column is 180 points wide, so 181 and -181 are each one point too far. A first indent
    // may be negative, as -6 was above, but a left indent may not, so -1 is enough there. 99999999
    // is also far more than a 16.16 number can hold, which ends just under 32768.
    for (const Case& c : {Case{kParagraphLeftIndent, "181"}, Case{kParagraphLeftIndent, "-1"}, Case{kParagraphFirstIndent, "-181"},
                          Case{kParagraphSpaceBefore, "1081"}, Case{kParagraphSpaceAfter, "99999999"}}) {
        SCOPED_TRACE(c.text);
        // Cleared in each round, so that the count of one below belongs to this case alone.
        AlertLogClear();
        show();
        {
            DlgPaneScope scope(shown_.pane);
            // 5 is a good value. It is left waiting beside the bad one to show that one refused
            // field holds back the whole set.
            DlgSetItemText(kParagraphRightIndent, "5");
        }
        type(c.item, c.text);
        ASSERT_EQ(AlertLog().size(), 1u);
        EXPECT_EQ(AlertLog().back().message, 26);
        EXPECT_EQ(value(kRight), 0) << "the other fields wait too";
        EXPECT_EQ(value(kLeft), 0);
    }
    show();
    // The limit itself is accepted, one point below the 1081 refused above.
    type(kParagraphSpaceBefore, "1080");
    EXPECT_EQ(value(kBefore), 1080 * kPt);
}

// Leading: +2 is relative, the automatic word sets 0, an out-of-range value gives
// message 26 at the field, and the step buttons act five times a second at most.
TEST_F(ParagraphPaneTest, LeadingIsTypedCheckedAndStepped) {
    EXPECT_EQ(text(kParagraphLeading), "Auto");
    type(kParagraphLeading, "+2");
    EXPECT_EQ(value(kTextFieldValue), 2 * kPt);
    // The sign kind marks relative leading and the value keeps the amount: "+2" is stored as 2
    // points with 1, "14" as 14 points with 0. A minus stays in the value, so "-3" is -3 points,
    // also with 1.
    EXPECT_EQ(value(kTextFieldSign), 1);
    EXPECT_EQ(text(kParagraphLeading), "+2");
    expectOneStep(kTextFieldValue, 0, 2 * kPt);
    type(kParagraphLeading, "14");
    EXPECT_EQ(value(kTextFieldValue), 14 * kPt);
    EXPECT_EQ(value(kTextFieldSign), 0);
    type(kParagraphLeading, "-3");
    EXPECT_EQ(value(kTextFieldValue), -3 * kPt) << "a minus sign is relative too";
    EXPECT_EQ(value(kTextFieldSign), 1);
    type(kParagraphLeading, "Auto");
    EXPECT_EQ(value(kTextFieldValue), 0);
    EXPECT_EQ(value(kTextFieldSign), 0);
    // Either word for automatic leading is taken, not only the one the field shows.
    type(kParagraphLeading, "14");
    // The 14 entered just before gives the word something to clear; from automatic leading a 0
    // would prove nothing.
    type(kParagraphLeading, kFieldSpecialWords[1]);
    EXPECT_EQ(AlertLog().size(), 0u);
    EXPECT_EQ(value(kTextFieldValue), 0);

    // 1080.01 shows that the fraction counts and is not cut off before the check. The signed pair
    // tests the same limit for relative leading, and the last two are not plain numbers.
    for (const char* bad : {"1081", "1080.01", "+1081", "-1081", "ten", "12 px"}) {
        SCOPED_TRACE(bad);
        AlertLogClear();
        {
            DlgPaneScope scope(shown_.pane);
            DlgSetItemText(kParagraphLeading, bad);
        }
        // Detail 2 reaches the check by an item hit. The same text is then entered, so both routes
        // must leave the value at 0.
        hitPaneItem(shown_.pane, kParagraphLeading, 2);
        ASSERT_EQ(AlertLog().size(), 1u);
        EXPECT_EQ(AlertLog().back().message, kLeadingRangeMessage);
        EXPECT_EQ(AlertLog().back().help, kParagraphLeading);
        type(kParagraphLeading, bad);
        EXPECT_EQ(value(kTextFieldValue), 0) << "nothing applied";
    }
    {
        DlgPaneScope scope(shown_.pane);
        DlgSetItemText(kParagraphLeading, "-1080");
        EXPECT_EQ(checkLeadingField(kParagraphPaneDialogId, kParagraphLeading), 1) << "the relative edge";
    }

    // A second of virtual time puts the first press well clear of the 12-tick limit, whatever was
    // pressed before.
    ClockSetVirtual(true);
    ClockAdvanceMillis(1000);
    show();
    hitPaneItem(shown_.pane, kParagraphLeadingUp);
    // 120 % of 12 points is 14.4, or 943718 in 16.16 with the fraction dropped. One point more
    // gives 1009254, about 15.4.
    EXPECT_EQ(value(kTextFieldValue), Fixed(int64_t(12 * kPt) * 6 / 5) + kPt) << "automatic steps from 120 % of 12 pt";
    const int32_t once = value(kTextFieldValue);
    hitPaneItem(shown_.pane, kParagraphLeadingUp);
    EXPECT_EQ(value(kTextFieldValue), once) << "a second press within 12 ticks does nothing";
    // 200 ms is 12 ticks of 1/60 s, just enough for the next press to count.
    ClockAdvanceMillis(200);
    hitPaneItem(shown_.pane, kParagraphLeadingDown);
    // Stepping back down gives 14.4 points as a stored value, not automatic leading again.
    EXPECT_EQ(value(kTextFieldValue), once - kPt);
    EXPECT_EQ(text(kParagraphLeading), leadingText(once - kPt, 0));
}

TEST_F(ParagraphPaneTest, DropCapsAlignmentAndTheFlag) {
    hitPaneItem(shown_.pane, kParagraphDropCaps);
    EXPECT_EQ(value(kCapChars), 1);
    EXPECT_EQ(value(kCapLines), 3);
    type(kParagraphDropCapLines, "16");
    EXPECT_EQ(value(kCapLines), 16);
    AlertLogClear();
    type(kParagraphDropCapChars, "128");
    EXPECT_EQ(AlertLog().size(), 1u) << "127 characters at most";
    EXPECT_EQ(value(kCapChars), 1);
    type(kParagraphDropCapLines, "1");
    // The refused 1 leaves the 16 entered earlier, and the undo check further down starts from
    // that 16.
    EXPECT_EQ(value(kCapLines), 16) << "two lines at least";
    show();
    hitPaneItem(shown_.pane, kParagraphDropCaps);
    EXPECT_EQ(value(kCapChars), 0) << "unticking sets both to 0";
    expectOneStep(kCapLines, 16, 0);

    hitPaneItem(shown_.pane, 27);
    // The stored choice counts from radio 25, so 27 gives 27 - 25 = 2.
    EXPECT_EQ(value(kTextParagraphChoice), 2) << "radio 27 is the third alignment";
    EXPECT_EQ(paneValue(shown_.pane, 27), 1);
    EXPECT_EQ(paneValue(shown_.pane, 25), 0);
    expectOneStep(kTextParagraphChoice, 0, 2);

    hitPaneItem(shown_.pane, kParagraphFlag);
    EXPECT_EQ(value(kParagraphKindBase + 2), 1);
    expectOneStep(kParagraphKindBase + 2, 0, 1);
}

TEST_F(ParagraphPaneTest, TheParagraphTabOfThePaletteHostsThePane) {
    ItemPropertyPane* layout = makePaletteLayout(kLayoutParagraphTab);
    DialogRecord* d = DlgOpenModeless(layout);
    ASSERT_NE(d, nullptr);
    layout->refresh(kRefreshCurrentItem + kRefreshForced, 1);
    DialogPane* pane = nullptr;
    {
        DlgPaneScope scope(layout);
        // Holder numbers are looked up in the current pane, so the layout must be current for this
        // call.
        pane = DlgGetPaneAt(1, 0);
    }
    // The cast also gives null for a null pane, so this one check covers both an empty holder and
    // a pane of another type.
    ASSERT_NE(dynamic_cast<ParagraphPane*>(pane), nullptr);
    typeIntoPane(pane, kParagraphSpaceBefore, "6");
    EXPECT_EQ(value(kBefore), 6 * kPt);
    DlgClose(d);
}

}  // namespace

namespace {

// Word 7 of the box's property record: each indent field is off with its bit or with
// the field before it; bits 16 and 17 the leading, bit 1 the drop caps.
TEST_F(ParagraphPaneTest, LockBitsOfTheBoxRecordDisableTheirControls) {
    showWithLocks(0, 1u << 15 | 1u << 16 | 1u << 1 | 1u << 7);
    struct Case {
        int16_t item;
        int32_t state;
    };
    // The enabled rows matter as much as the disabled ones: they show that a lock does not spread
    // over the whole pane. Radio 26 is off while 25 stays on, so the alignments are locked one by
    // one.
    for (const Case& c : {Case{kParagraphLeftIndent, kItemEnabled}, Case{kParagraphRightIndent, kItemDisabled},
                          Case{kParagraphFirstIndent, kItemDisabled}, Case{kParagraphSpaceAfter, kItemDisabled},
                          Case{kParagraphLeading, kItemDisabled}, Case{kParagraphLeadingUp, kItemDisabled},
                          Case{kParagraphDropCaps, kItemDisabled}, Case{26, kItemDisabled}, Case{25, kItemEnabled}}) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(paneState(shown_.pane, c.item), c.state);
    }
    // A failed EXPECT does not end the test, so this is reached even when a state above is wrong.
    freeTextBoxPropertyTable();
}

}  // namespace
