/*
 * Checks the rules that decide which palette items are usable and where they stand. A
 * ColourDialogState maps item numbers to states: the rule functions read a source item's entry and
 * a colour, write target entries, and applyStates then carries the map over to the current dialog.
 * The fixture opens a scratch dialog with items at fixed rectangles, so the layout can be compared
 * in exact coordinates, while the rule tables without a popup need no dialog. The last test works
 * on a usage table instead, listing the ids whose marks share a bit with a mask.
 */
#include "colour/ui/colours_palette_items.h"

#include <gtest/gtest.h>

#include <vector>

#include "colour/ui/colour_dialog_support.h"
#include "colour/colour_list.h"
#include "colour/ui/colour_popup_lists.h"
#include "colour/colour_table.h"
#include "colour/tests/colour_test_support.h"
#include "colour/ui/tests/scratch_dialog_test.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_table_access.h"
#include "toolbox/api_error.h"
#include "toolbox/ui/dialog_manager.h"

namespace {

// A palette's items as buttons with rectangles, and a popup of colours (item 12) and a
// list of colours (item 14).
struct StatePalettePane : DialogPane {
    StatePalettePane() : DialogPane(2003) {}
    int32_t handleEvent(DialogEvent& e) override {
        if (e.code != kDlgEventDefineItems) return 0;
        const struct {
            int16_t item;
            IntRect r;
        } items[] = {
            {10, {0, 0, 50, 20}},   {13, {130, 10, 160, 30}}, {15, {10, 30, 40, 50}}, {16, {40, 30, 70, 50}},
            {17, {70, 30, 100, 50}}, {18, {0, 0, 10, 10}},    {21, {60, 0, 110, 20}}, {23, {100, 0, 110, 8}},
            {24, {120, 0, 130, 12}},
        };
        for (const auto& i : items) {
            DlgDefineItem(i.item, DlgItemKind::button);
            DlgSetItemRect(i.item, i.r);
        }
        // The popup gets no rectangle, since the tests here use its rows and selection and not its
        // place.
        DlgDefineItem(12, DlgItemKind::popup);
        DlgDefineItem(14, DlgItemKind::list);
        DlgSetItemRect(14, {0, 60, 200, 300});
        return 0;
    }
};

class PaletteStateTest : public ScratchDialogTest {
protected:
    // The base fixture comes up first, and the table that the popup test takes its colour from is
    // made before the dialog opens.
    void SetUp() override {
        ScratchDialogTest::SetUp();
        makeTable(true);
        openDialog(new StatePalettePane);
    }
    // Gives left, top, right and bottom as one vector, so a single comparison checks both place
    // and size.
    static std::vector<int16_t> edges(int16_t item) {
        IntRect r{};
        DlgGetItemRect(item, &r);
        return {r.left, r.top, r.right, r.bottom};
    }
};

TEST(ColourDialogStateObject, StartsWithThePaletteItemsUsableAndCountsThePaletteEntries) {
    // Three whole entries with 10 bytes to spare give 4, and a state without a handle gives 1
    // further down: whole entries plus one in both cases.
    Handle entries = HandleNewClear(3 * kPaletteEntryBytes + 10);
    ColourDialogState state(entries);
    EXPECT_EQ(state.paletteEntryCount, 4);
    std::vector<int32_t> keys;
    for (const auto& [key, value] : state.states().entries()) {
        keys.push_back(key);
        EXPECT_EQ(value, kItemEnabled) << key;
    }
    // Other items get an entry when a rule first looks them up, as item 40 does in the rules test.
    EXPECT_EQ(keys, (std::vector<int32_t>{10, 12, 13, 14, 15, 16, 17, 18, 21}));
    EXPECT_EQ(state.colourId, 0);
    EXPECT_EQ(state.moveCounter, 0);
    EXPECT_EQ(state.savedRect.bottom, 0);
    EXPECT_EQ(ColourDialogState().paletteEntryCount, 1);
    HandleDispose(entries);
}

TEST_F(PaletteStateTest, StacksTheShadesBelowTheBlendAngleOrAtItsTopWhenItDoesNotApply) {
    ColourDialogState state;
    // The angle item, 13, ends at y = 30, so the shades go to 30 + 2 = 32 and keep their height of
    // 20. The list begins 2 below them, at 54, and keeps its bottom at 300, so it shrinks and does
    // not move as a whole.
    EXPECT_TRUE(stackItemsBelowBlendAngle(state));
    EXPECT_EQ(edges(10), (std::vector<int16_t>{0, 32, 50, 52}));
    EXPECT_EQ(edges(21), (std::vector<int16_t>{60, 32, 110, 52}));
    EXPECT_EQ(edges(23), (std::vector<int16_t>{100, 34, 110, 42})) << "label height 8: top at y + 2";
    EXPECT_EQ(edges(24), (std::vector<int16_t>{120, 35, 130, 47})) << "label height 12: top at y + 3";
    EXPECT_EQ(edges(14), (std::vector<int16_t>{0, 54, 200, 300}));

    state.state(kPaletteBlendAngleItem) = kItemHidden;
    // This starts from the rectangles the first call moved. Item 10 still goes from 32 to 10 + 2 =
    // 12, because places are worked out from the angle item's top and not added to the old ones.
    stackItemsBelowBlendAngle(state);
    EXPECT_EQ(edges(10), (std::vector<int16_t>{0, 12, 50, 32}));
    EXPECT_EQ(edges(21), (std::vector<int16_t>{60, 12, 110, 32}));
    EXPECT_EQ(edges(14), (std::vector<int16_t>{0, 34, 200, 300}));
}

// The two rules differ where the second colour is 0: the strict one disables the target, the loose
// one leaves it enabled. A hidden source hides the target whatever the colours are.
TEST(PaletteStateRules, TargetsFollowTheSourceAndTheColours) {
    struct Case {
        int32_t source;  // 0: never entered
        int16_t colour, second;
        int32_t strict, loose;
    } const cases[] = {
        {kItemEnabled, 3, 5, kItemEnabled, kItemEnabled},
        {0, 3, 5, kItemEnabled, kItemEnabled},
        {kItemEnabled, 3, kRuleMixedColours, kItemDisabled, kItemDisabled},
        {kItemEnabled, 3, 0, kItemDisabled, kItemEnabled},
        {kItemEnabled, kRuleNoColour, 5, kItemDisabled, kItemDisabled},
        {kItemDisabled, 3, 5, kItemDisabled, kItemDisabled},
        {kItemHidden, 3, 5, kItemHidden, kItemHidden},
        {kItemHidden, kRuleNoColour, 0, kItemHidden, kItemHidden},
    };
    for (const Case& c : cases) {
        ColourDialogState state;
        // Left out for 0, so the rule makes the entry itself; the enabled result shows that a new
        // entry starts enabled.
        if (c.source) state.state(40) = c.source;
        // An old error is planted so that the 0 expected next cannot be a leftover.
        setLastError(9);
        EXPECT_EQ(stateFromColour(40, 41, c.colour, c.second, state), 0);
        stateFromColourLoose(40, 42, c.colour, c.second, state);
        EXPECT_EQ(state.state(41), c.strict) << c.source << " " << c.colour << " " << c.second;
        EXPECT_EQ(state.state(42), c.loose) << c.source << " " << c.colour << " " << c.second;
        EXPECT_EQ(state.states().entries().count(40), 1u) << "the source is entered when looked up";
    }
}

TEST_F(PaletteStateTest, PopupRuleTakesTheSelectedRowsColour) {
    ASSERT_EQ(setColourListRow(12, kDlgRowEnd, table, 3, 0, nullptr), 0);
    int32_t plain = 0;
    DlgListAddRow(12, kDlgRowEnd, &plain);  // a row without a colour: counts as 0
    ColourDialogState state;
    // With the flag set, a disabled or hidden source passes its state on, and an enabled one still
    // needs a row with a colour. With the flag off, the rows here give enabled, even for a
    // disabled source or no selected row.
    struct Case {
        int32_t row;
        bool flag;
        int32_t sourceState, want;
    } const cases[] = {
        {0, false, kItemEnabled, kItemEnabled},  {0, true, kItemEnabled, kItemEnabled},
        {0, true, kItemDisabled, kItemDisabled}, {0, false, kItemDisabled, kItemEnabled},
        {plain, false, kItemEnabled, kItemEnabled}, {plain, true, kItemEnabled, kItemDisabled},
        {-1, true, kItemEnabled, kItemDisabled}, {-1, false, kItemEnabled, kItemEnabled},
        {0, true, kItemHidden, kItemHidden},
    };
    for (const Case& c : cases) {
        DlgListSelectRow(12, c.row);
        state.state(12) = c.sourceState;
        // 99 is planted so that a rule that left the third item alone would show up.
        state.state(21) = 99;
        int32_t& last = stateFromPopup({12, 10, c.flag, &state, 21});
        EXPECT_EQ(state.state(10), c.want) << c.row << " " << c.flag << " " << c.sourceState;
        EXPECT_EQ(state.state(21), c.want);
        EXPECT_EQ(&last, &state.state(21)) << "the third item was set last";
    }
    // A source that is no item of the dialog keeps its state.
    state.state(77) = kItemDisabled;
    // With no third item given, the result is item 10's entry. The same call on popup 12, also
    // disabled and with the flag off, gives enabled in the table above.
    EXPECT_EQ(stateFromPopup({77, 10, false, &state}), kItemDisabled);
}

TEST_F(PaletteStateTest, ItemStatesComeIntoLineWithAFreshlyComputedState) {
    // The dialog's items as a previous selection left them.
    for (int16_t item : {10, 21, 13}) DlgSetItemState(item, kItemDisabled);
    DlgSetItemState(16, kItemHidden);

    // A selection of a framed box in colour 3 at a shade: the state computed afresh.
    ColourDialogState fresh;
    fresh.state(kPaletteContentsTarget) = kItemEnabled;
    stateFromColour(kPaletteFrameTarget, kPaletteShadeItem, 3, 5, fresh);
    // A second colour of 0 passes the loose rule, so item 21 ends up enabled; the strict rule
    // would disable it.
    stateFromColourLoose(kPaletteFrameTarget, kPaletteSecondShadeItem, 3, 0, fresh);
    fresh.state(kPaletteBlendAngleItem) = kItemHidden;
    fresh.applyStates();

    EXPECT_EQ(DlgGetItemState(10), kItemEnabled);
    EXPECT_EQ(DlgGetItemState(21), kItemEnabled);
    EXPECT_TRUE(DlgGetItemState(13) & kItemHidden);
    // A later state that applies again shows the item.
    fresh.state(kPaletteBlendAngleItem) = kItemDisabled;
    // Applying must clear the hidden bit as well as set the new state, since the first apply left
    // item 13 hidden.
    fresh.applyStates();
    EXPECT_EQ(DlgGetItemState(13), kItemDisabled);
    EXPECT_EQ(DlgGetItemState(16), kItemEnabled);
    EXPECT_EQ(DlgGetItemState(12), kItemEnabled);
}

TEST(ColoursWithUsageMarks, ListsTheIdsWithABitOfTheMask) {
    ColourUsageTable usage = newColourUsageTable();
    ASSERT_NE(usage, nullptr);
    markColourUsage(usage, 2, 0x1);
    markColourUsage(usage, 5, 0x8);
    markColourUsage(usage, 70, 0x9);  // grows the table past 64 ids
    markColourUsage(usage, 9, 0x2);
    // 0x9 is 0x8 with 0x1, and one shared bit is enough: id 2 matches by 0x1, id 5 by 0x8, and id
    // 9, marked 0x2, shares none.
    EXPECT_EQ(coloursWithUsage(usage, 0x9).ids, (std::vector<int16_t>{2, 5, 70}));
    EXPECT_EQ(coloursWithUsage(usage, 0x2).ids, (std::vector<int16_t>{9}));
    EXPECT_TRUE(coloursWithUsage(usage, 0).ids.empty());
    const ColourUsageFilter filter = coloursWithUsage(usage, 0x8);
    // The filter holds the handle itself, so its table is gone once the handle is disposed of
    // below.
    EXPECT_EQ(filter.table, usage);
    EXPECT_EQ(filter.mask, 0x8);

    // A head that claims more ids than the block holds is read no further.
    ColourUsageHead head = readRecord<ColourUsageHead>(*usage, false);
    head.capacity = 0xFFFFFFF0u;
    writeRecord(head, *usage, false);
    // The whole table is passed over: ids 2 and 5 were listed before the head was changed and are
    // now missing too.
    EXPECT_TRUE(coloursWithUsage(usage, 0x9).ids.empty());
    EXPECT_TRUE(coloursWithUsage(nullptr, 0x9).ids.empty());
    HandleDispose(usage);
}

}  // namespace
