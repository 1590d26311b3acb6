// The spacing pane in a layout of the palette: typed spaces and offsets with their limits
// and formats, the radios of what to align to, the buttons' states for the selection, the
// runs of its buttons, and the recent values of each field.
#include "panes/spacing_pane.h"

#include "panes/item_pane.h"
#include "panes/tests/pane_test_support.h"

namespace {

// Works on the program-wide settings and recent values, which outlive a test, so SetUp resets
// both. A test chooses the current item first and then calls open(). The helpers go through pane_,
// so they must not be used before open(), nor between shown_.close() and the next open(), as
// closing leaves the old pointer in place.
class SpacingPaneTest : public PaneLayoutTest {
protected:
    void SetUp() override {
        PaneLayoutTest::SetUp();
        // One spread with one page: the state test counts on the spread radio being disabled for
        // it.
        makeSpreadsOf(1, 1);
        *spaceAlignSettings() = SpaceAlignSettings{};
        spacingRecentValues() = SpacingRecentValues{};
        // -1 is the value of a cleared space, so the space list opens with the none text alone.
        // The offset slots can stay zero, as the fixed 0 row stands for that value already.
        spacingRecentValues().space[0] = spacingRecentValues().space[1] = -1;
    }
    void TearDown() override {
        // The pane closes while the layout still exists. Some tests have closed it themselves by
        // now, so this can be a second close.
        shown_.close();
        PaneLayoutTest::TearDown();
    }
    // Opens the pane once the current item is chosen, as the palette shows it.
    void open() {
        shown_.open();
        pane_ = shown_.pane;
    }
    // The lefts lie 100, 200 and 400 points from the page's left edge, which gives unequal
    // distances of 100 and 200 points for a percentage to scale. The group has a fixed id, so make
    // it once per test.
    GroupItem* threeMembers() {
        const Fixed t = kPasteboard, l = pageLeft(0);
        return selection(0, 10, {{t + 100 * kPt, l + 100 * kPt, t + 130 * kPt, l + 160 * kPt},
                                 {t + 150 * kPt, l + 200 * kPt, t + 170 * kPt, l + 240 * kPt},
                                 {t + 120 * kPt, l + 400 * kPt, t + 200 * kPt, l + 420 * kPt}});
    }
    GroupItem* twoMembers() {
        const Fixed t = kPasteboard, l = pageLeft(0);
        return selection(0, 10, {{t + 100 * kPt, l + 100 * kPt, t + 130 * kPt, l + 160 * kPt},
                                 {t + 150 * kPt, l + 200 * kPt, t + 170 * kPt, l + 240 * kPt}});
    }
    // Ends the edit along with the typing, so the value has been read and limited when the call
    // returns.
    void type(int16_t item, const std::string& text) { typeIntoPane(pane_, item, text, kHitEditingEnded); }
    void click(int16_t item) { hitPaneItem(pane_, item); }
    std::string text(int16_t item) { return paneText(pane_, item); }
    int32_t value(int16_t item) { return paneValue(pane_, item); }
    int32_t state(int16_t item) { return paneState(pane_, item); }
    std::vector<std::string> rows(int16_t item) {
        // The list calls name an item but no pane; the scope picks the pane and has to last for
        // the whole loop.
        DlgPaneScope scope(pane_);
        std::vector<std::string> out;
        for (int32_t r = 0; r < DlgListRowCount(item); ++r) out.push_back(DlgListGetRowText(item, r));
        return out;
    }
    SpaceAlignSettings& settings() { return *spaceAlignSettings(); }

    PaneInLayout<SpacingPane> shown_;
    SpacingPane* pane_ = nullptr;
};

TEST_F(SpacingPaneTest, APercentageSpaceDistributesByThatShareOfTheDistances) {
    GroupItem* g = threeMembers();
    open();
    // Starting from the page shows that typing a space switches the radio back to the items.
    click(kRelativePageRadio);
    EXPECT_EQ(text(kSpaceField), pane_->noneText) << "choosing the page clears the space";
    EXPECT_EQ(value(kRelativePageRadio), 1);
    type(kSpaceField, "50%");
    EXPECT_EQ(value(kRelativeItemsRadio), 1) << "a typed space is relative to the items";
    EXPECT_EQ(settings().relativeTo, kRelativeToItems);
    // Percentages are held as fractions of 0x10000, so 50 % is half of that.
    EXPECT_EQ(settings().spaceValue, 0x8000);
    EXPECT_EQ(settings().spaceFormat, kPercentFormat);
    EXPECT_EQ(text(kSpaceField), "50%");
    click(11);  // distribute lefts
    // The distances of 100 and 200 points shrink to 50 and 100: the second member goes to 100 + 50
    // = 150, the third to 150 + 100 = 250.
    EXPECT_EQ(spaceAlignRectOf(g->members[1]).left, pageLeft(0) + 150 * kPt);
    EXPECT_EQ(spaceAlignRectOf(g->members[2]).left, pageLeft(0) + 250 * kPt);
    EXPECT_EQ(settings().appliedSpace, 0x8000);
    EXPECT_EQ(settings().lastType, kSpaceLefts);
    // The repeat runs with the space last applied, which the field shows again.
    type(kSpaceField, "10");
    EXPECT_TRUE(pane_->spacingPaneCommand(kRepeatSpaceAlignCommand));
    EXPECT_EQ(text(kSpaceField), "50%");
    EXPECT_EQ(settings().spaceFormat, kPercentFormat);
    // The typed 10 has left the list: with the format back at percent it holds just the repeated
    // value.
    EXPECT_EQ(rows(kSpaceField), (std::vector<std::string>{pane_->noneText, "50%"}));
}

TEST_F(SpacingPaneTest, TypedValuesAreHeldToTheirLimits) {
    threeMembers();
    open();
    struct Case {
        int16_t field;
        const char* typed;
        Fixed expected;
        int16_t format;
        bool clamped;
    };
    FixedRect r{};
    spaceAlignReferenceRect(settings(), currentItem(), &r, true);
    // One space field serves both directions, so a measure is limited by the longer side.
    const Fixed larger = std::max(r.right - r.left, r.bottom - r.top);
    // The rows run in order in one pane. 2000% is cut to 1000% and sets the clamped flag, whereas
    // 100 is cut to 36 points and -80% to -50% with the flag still false. A negative space counts
    // as none (-1), not as a limited value.
    const Case cases[] = {
        {kSpaceField, "2000%", 10 * kPt, kPercentFormat, true},
        {kSpaceField, "20000", larger, kMeasureFormat, true},
        {kSpaceField, "12", 12 * kPt, kMeasureFormat, false},
        {kSpaceField, "-5", -1, kMeasureFormat, false},
        {kOffsetField, "100", 36 * kPt, kMeasureFormat, false},
        {kOffsetField, "-80%", -(kPt / 2), kPercentFormat, false},
        {kOffsetField, "-10%", -(kPt / 10), kPercentFormat, false},
        {kOffsetField, "-2000", 0, kMeasureFormat, true},  // the least is checked below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        type(c.field, c.typed);
        if (c.field == kSpaceField) {
            EXPECT_EQ(settings().spaceValue, c.expected);
            if (c.expected >= 0) {
                EXPECT_EQ(settings().spaceFormat, c.format);
            }
            EXPECT_EQ(pane_->spaceClamped, c.clamped);
        } else {
            // An expected 0 marks the row whose limit depends on the layout's size.
            if (c.expected != 0) {
                // -10% is not a whole number in fixed point (6553.6 of 65536), so one unit either
                // way is accepted.
                EXPECT_NEAR(settings().offsetValue, c.expected, 1);
            }
            EXPECT_EQ(settings().offsetFormat, c.format);
            EXPECT_EQ(pane_->offsetClamped, c.clamped);
        }
    }
    FixedRect page{};
    spaceAlignReferenceRect(settings(), currentItem(), &page, false);
    // Checks what the last row, -2000, left behind, so that row has to stay last.
    EXPECT_EQ(settings().offsetValue, -std::max(page.right - page.left, page.bottom - page.top) / 2);
    EXPECT_EQ(text(kOffsetField), spacingValueText(settings().offsetValue, kMeasureFormat));
}

TEST_F(SpacingPaneTest, StatesFollowTheSelectionAndTheSpace) {
    twoMembers();
    open();
    for (int16_t b = 7; b <= 14; ++b) EXPECT_EQ(state(b), kItemDisabled) << "two members spread evenly is no change";
    EXPECT_EQ(state(kOffsetField), kItemDisabled);
    EXPECT_EQ(state(kRelativeSpreadRadio), kItemDisabled) << "a spread of one page";
    // With a set space the second member can move, so distributing two members now makes a
    // difference.
    type(kSpaceField, "10");
    for (int16_t b = 7; b <= 14; ++b) EXPECT_EQ(state(b), kItemEnabled) << b;
    click(kRelativePageRadio);
    EXPECT_EQ(state(kOffsetField), kItemEnabled);
    // A single item: only the page and the align buttons that use it.
    shown_.close();
    storeCurrentItem(box(0, 30, kPasteboard + 10 * kPt, pageLeft(0) + 10 * kPt, kPasteboard + 20 * kPt, pageLeft(0) + 20 * kPt));
    open();
    EXPECT_EQ(state(kRelativeItemsRadio), kItemDisabled);
    EXPECT_EQ(state(kSpaceField), kItemDisabled);
    EXPECT_EQ(state(4), kItemEnabled) << "relative to the page";
    EXPECT_EQ(state(7), kItemDisabled);
    currentItem()->moveLock.registry.lockedFlag = 1;
    {
        DlgPaneScope scope(pane_);
        // The lock was set straight on the item, so the pane has to be told to read it again.
        pane_->refresh(kRefreshCurrentItem, 1);
    }
    for (int16_t at : {1, 3, 4, 17, 19, 22}) EXPECT_EQ(state(at), kItemDisabled) << at;
}

TEST_F(SpacingPaneTest, EachFieldKeepsTheTwoValuesUsedLast) {
    threeMembers();
    open();
    EXPECT_EQ(rows(kSpaceField), std::vector<std::string>{pane_->noneText});
    EXPECT_EQ(rows(kOffsetField), std::vector<std::string>{"0"});
    type(kSpaceField, "10");
    type(kSpaceField, "20");
    // Typing the same value again must not use up the second slot, or 10 would be pushed out here.
    type(kSpaceField, "20");
    EXPECT_EQ(rows(kSpaceField), (std::vector<std::string>{pane_->noneText, "10", "20"}));
    type(kSpaceField, "30");
    EXPECT_EQ(rows(kSpaceField), (std::vector<std::string>{pane_->noneText, "20", "30"})) << "the oldest goes";
    // A percentage starts the list again.
    type(kSpaceField, "25%");
    EXPECT_EQ(rows(kSpaceField), (std::vector<std::string>{pane_->noneText, "25%"}));
    // This also clears the space, which is why -1 is expected after closing.
    click(kRelativePageRadio);
    type(kOffsetField, "5");
    type(kOffsetField, "0");
    EXPECT_EQ(rows(kOffsetField), (std::vector<std::string>{"0", "5"})) << "the fixed 0 is not kept twice";
    // The values outlive the pane and the settings get the working ones when it closes.
    shown_.close();
    EXPECT_EQ(settings().offsetValue, 0);
    EXPECT_EQ(settings().spaceValue, -1) << "the page cleared the space";
    open();
    EXPECT_EQ(rows(kOffsetField), (std::vector<std::string>{"0", "5"}));
}


// The menu's repeat of the last run puts the value last applied, with its format, back
// into the open pane's field.
TEST_F(SpacingPaneTest, TheRepeatCommandShowsTheValueLastAppliedInItsFormat) {
    threeMembers();
    open();
    type(kSpaceField, "25%");
    click(11);
    EXPECT_EQ(settings().appliedSpaceFormat, kPercentFormat);
    type(kSpaceField, "10");
    EXPECT_EQ(settings().spaceFormat, kMeasureFormat);
    // Runs through the program-wide settings, not through pane_, so the open pane has to pick up
    // the change.
    EXPECT_TRUE(runSpaceAlignCommandOfSettings(kRepeatSpaceAlignCommand));
    EXPECT_EQ(text(kSpaceField), "25%");
    EXPECT_EQ(settings().spaceValue, kFixedOne / 4);
    EXPECT_EQ(settings().spaceFormat, kPercentFormat);
    EXPECT_EQ(pane_->spaceFormat, kPercentFormat);
    // With the pane closed the value comes back and the formats stay.
    shown_.close();
    // Made to differ from the applied percent format, so that a repeat which copied the format
    // would show up.
    settings().spaceFormat = kMeasureFormat;
    EXPECT_TRUE(runSpaceAlignCommandOfSettings(kRepeatSpaceAlignCommand));
    EXPECT_EQ(settings().spaceFormat, kMeasureFormat);
}

}  // namespace
