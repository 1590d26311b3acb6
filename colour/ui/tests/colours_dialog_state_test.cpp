/*
 * Checks the session behind the Colours dialog and the functions that fill its list, without
 * running the dialog itself. The fixture fills a scratch table, begins a session over it and then
 * makes a bare modeless dialog current, because the list functions find their items by number in
 * the current dialog. The tests call those functions directly and read the rows, cells and
 * selection back, comparing them with what the table's own queries say. The session's shared
 * record is read as a copy and has to be written back through its handle for a change to count. At
 * the end the dialog goes first and the session after it.
 */
#include "colour/ui/colours_dialog_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "colour/colour_list.h"
#include "colour/ui/colour_popup_lists.h"
#include "colour/colour_table.h"
#include "colour/colour_table_queries.h"
#include "colour/colour_usage.h"
#include "colour/tests/colour_test_support.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "toolbox/ui/popup_menus.h"
#include "toolbox/object_refs.h"

namespace {

enum : int16_t { kGold = 20, kTeal = 21, kMix = 22 };

// Stands in for the dialog's own pane: it defines the items by number and handles nothing else, so
// whatever a test sees in them was put there by the functions under test.
struct ListPane : DialogPane {
    ListPane() : DialogPane(2004) {}
    int32_t handleEvent(DialogEvent& e) override {
        if (e.code != kDlgEventDefineItems) return 0;
        for (int16_t button : std::initializer_list<int16_t>{kColoursSaveButton, kColoursNewButton, kColoursEditButton, kColoursDuplicateButton,
                               kColoursDeleteButton, kColoursAppendButton, kColoursTrappingButton})
            DlgDefineItem(button, DlgItemKind::button);
        DlgDefineItem(kColoursDescriptionItem, DlgItemKind::label);
        DlgDefineItem(kColoursList, DlgItemKind::list);
        // With multiple selection on, a fill could leave several rows selected; the tests
        // therefore compare the whole list of selected rows.
        DlgListSetMultiple(kColoursList, true);
        return 0;
    }
};

// A session over the built-in colours with a spot colour Gold, a process colour Teal and a
// multi-ink colour Mix, and a dialog with the Colours dialog's list.
class ColoursDialogStateTest : public ColourTest {
protected:
    void SetUp() override {
        ColourTest::SetUp();
        ColourTable* table = newScratchColourTable();
        ASSERT_TRUE(addBuiltInColours(*table->ownedList));
        OrdinaryColour gold = modelColour("Gold", kCmykModel, {0, 0x4000, 0xFFFF, 0});
        // setProperty takes both the property number and the value by pointer, hence the named
        // constants. The flag is set for Gold and cleared for Teal outright, so the spot and
        // process filters each have a colour they must show.
        const uint32_t spot = 1;
        const int32_t on = 1;
        gold.setProperty(&spot, &on);
        add(table, kGold, gold);
        OrdinaryColour teal = modelColour("Teal", kCmykModel, {0xFFFF, 0, 0x6000, 0});
        const int32_t off = 0;
        teal.setProperty(&spot, &off);
        add(table, kTeal, teal);
        MultiInkColour mix;
        mix.setName("Mix");
        add(table, kMix, mix);
        // The table is complete before the session begins; from here on the tests reach it through
        // coloursDialogWorkingTable.
        beginColoursDialogSession(table);
        dialog = DlgOpenModeless(new ListPane);
        previous = DlgSetCurrent(dialog);
    }
    void TearDown() override {
        // The former dialog is made current before this one is closed, so the current dialog is
        // not left pointing at a closed record. The session ends last, and ending it must also
        // work when a test has already ended it.
        DlgSetCurrent(previous);
        DlgClose(dialog);
        endColoursDialogSession();
        ColourTest::TearDown();
    }
    // A failed ASSERT leaves only this helper and not the test that called it, so the test goes on
    // and fails at its own checks as well.
    static void add(ColourTable* table, int16_t id, const ColourDefinition& colour) {
        int32_t out = 0;
        ASSERT_EQ(table->ownedList->addColourDefinition(colour, id, &out), kResourceDone);
    }
    static std::vector<int16_t> rows() {
        std::vector<int16_t> ids;
        for (int32_t row = 0; row < DlgListRowCount(kColoursList); ++row) ids.push_back(listRowColourId(kColoursList, row));
        return ids;
    }
    // Walks the table with its own first and next calls until kNoColour, which gives an expected
    // order that does not depend on the list being tested.
    static std::vector<int16_t> tableOrder(ColourTable* table) {
        std::vector<int16_t> ids;
        for (int16_t id = firstColourId(table, 0); id != kNoColour; id = nextColourId(table, 0, id))
            ids.push_back(id);
        return ids;
    }
    static std::vector<int16_t> without(std::vector<int16_t> ids, std::vector<int16_t> gone) {
        std::erase_if(ids, [&](int16_t id) { return std::find(gone.begin(), gone.end(), id) != gone.end(); });
        return ids;
    }

    DialogRecord* dialog = nullptr;
    DialogRecord* previous = nullptr;
};

TEST_F(ColoursDialogStateTest, TheSessionSetsUpTheSharedRecordForItsWorkingTable) {
    ColourTable* table = coloursDialogWorkingTable();
    ASSERT_NE(table, nullptr);
    ASSERT_NE(colourListDialogStateHandle(), nullptr);
    // This is a copy, so it stays readable after the session ends below, but it does not follow
    // later changes of the shared record.
    const ColourListDialogState s = colourListDialogState();
    EXPECT_EQ(ObjectFromRef(s.workingTable), table);
    EXPECT_EQ(s.ready, 1);
    EXPECT_EQ(s.newColourKind, 1);
    EXPECT_EQ(s.newColourModel, kCmykModel);
    EXPECT_EQ(coloursDialogTable(), table);
    endColoursDialogSession();
    EXPECT_EQ(coloursDialogSession(), nullptr);
    EXPECT_EQ(colourListDialogStateHandle(), nullptr);
    EXPECT_EQ(coloursDialogWorkingTable(), nullptr);
}

TEST_F(ColoursDialogStateTest, EachFilterListsItsColoursInTableOrder) {
    ColourTable* table = coloursDialogWorkingTable();
    // Gold alone is in use: the usage table is the record's and goes with the session.
    ColourUsageTable usage = newColourUsageTable();
    ASSERT_EQ(markColourUsage(usage, kGold, 0x4), 0);
    // Read, change, write back: without writeRecord the usage table would be set in the copy alone
    // and the two usage filters would not see Gold's mark.
    ColourListDialogState s = colourListDialogState();
    s.usageTable = usage.ref();
    writeRecord(s, *colourListDialogStateHandle(), false);
    const std::vector<int16_t> all = tableOrder(table);
    // Three colours come from SetUp, so the other six are the built-in ones.
    ASSERT_EQ(all.size(), 9u);

    // The expected rows are worked out from the table's queries instead of being written down, so
    // they follow the table's order. The three asserts after the loop make sure that the lists
    // hold the known colours and are not empty by mistake.
    std::vector<int16_t> spot, process;
    for (int16_t id : all) {
        if (colourHasProperty(table, id, 1) == 1) spot.push_back(id);
        if (colourHasProperty(table, id, 2) == 1 && colourKind(table, id) == 1) process.push_back(id);
    }
    ASSERT_NE(std::find(spot.begin(), spot.end(), kGold), spot.end());
    ASSERT_NE(std::find(process.begin(), process.end(), kTeal), process.end());
    ASSERT_EQ(std::find(process.begin(), process.end(), kGold), process.end());

    // The colour in select is also the one that kShowAllButOne leaves out, so in that case no row
    // can be selected. Filter 7 matches no kind of listing and must give an empty list.
    struct Case {
        int32_t filter;
        int16_t select;
        std::vector<int16_t> shown;
    } const cases[] = {
        {kShowAllColours, kTeal, all},
        {kShowSpotColours, kGold, spot},
        {kShowProcessColours, kTeal, process},
        {kShowMultiInkColours, kMix, {kMix}},
        {kShowColoursInUse, kGold, {kGold}},
        {kShowColoursNotUsed, kTeal, without(all, {kGold})},
        {kShowAllButOne, kTeal, without(all, {kTeal})},
        {7, kTeal, {}},
        {kShowAllColours, kNoColour, all},
    };
    for (const Case& c : cases) {
        fillColourList(kColoursList, c.select, c.filter, 0);
        EXPECT_EQ(rows(), c.shown) << "filter " << c.filter;
        std::vector<int32_t> selected;
        // The selected row is the place of the colour in the expected list: kMix alone gives row
        // 0, and a colour that is filtered out, or kNoColour, gives no row.
        for (size_t i = 0; i < c.shown.size(); ++i)
            if (c.shown[i] == c.select) selected.push_back(int32_t(i));
        EXPECT_EQ(DlgListSelectedRows(kColoursList), selected) << "filter " << c.filter;
        for (int32_t row = 0; row < DlgListRowCount(kColoursList); ++row) {
            int64_t data = 0;
            ASSERT_TRUE(DlgListGetRowData(kColoursList, row, &data));
            EXPECT_EQ(data, c.shown[size_t(row)]);
        }
    }
}

TEST_F(ColoursDialogStateTest, ARefillRewritesOnlyTheRowsThatChanged) {
    ColourTable* table = coloursDialogWorkingTable();
    fillColourList(kColoursList, kGold, kShowAllColours, 0);
    const int32_t count = DlgListRowCount(kColoursList);
    std::vector<HMENU> before;
    // The menu handles are kept to tell a cell refreshed in place, which has the same handle, from
    // one that was thrown away and made again.
    for (int32_t row = 0; row < count; ++row) before.push_back(DlgListGetCell(kColoursList, row, 0));

    ASSERT_EQ(setColourName(table, kTeal, 0, "Sea"), 1);
    fillColourList(kColoursList, kGold, kShowAllColours, 0);
    ASSERT_EQ(DlgListRowCount(kColoursList), count);
    int32_t tealRow = -1;
    for (int32_t row = 0; row < count; ++row) {
        if (listRowColourId(kColoursList, row) == kTeal) tealRow = row;
        EXPECT_EQ(DlgListGetCell(kColoursList, row, 0), before[size_t(row)]) << "a cell is refreshed in place";
    }
    ASSERT_GE(tealRow, 0);
    std::string name;
    // Item 2 of a cell holds the name; item 1 holds the swatch data.
    ASSERT_TRUE(MenuGetItemText(DlgListGetCell(kColoursList, tealRow, 0), 2, &name));
    EXPECT_EQ(name, "Sea");

    // Fewer colours: the rows beyond them go.
    fillColourList(kColoursList, kGold, kShowSpotColours, 0);
    EXPECT_LT(DlgListRowCount(kColoursList), count);
    // The session keeps data for its rows, which has to shrink along with the list.
    EXPECT_EQ(coloursDialogSession()->rowData.size(), size_t(DlgListRowCount(kColoursList)));
}

TEST_F(ColoursDialogStateTest, RowsUseTenSwatchSlotsInTurn) {
    ColourTable* table = coloursDialogWorkingTable();
    // Six more colours make 15 rows, enough to pass the tenth slot: row 9 has slot 9, row 10
    // starts again at slot 0 and row 14 has slot 4.
    for (int16_t id = 30; id < 36; ++id) add(table, id, modelColour(("C" + std::to_string(id)).c_str(), kRgbModel, {0, 0, 0}));
    fillColourList(kColoursList, kNoColour, kShowAllColours, 0);
    ASSERT_GT(DlgListRowCount(kColoursList), 10);
    for (int32_t row = 0; row < DlgListRowCount(kColoursList); ++row) {
        uint32_t type = 0;
        ColourCellData data{};
        ASSERT_GE(MenuGetDataItem(DlgListGetCell(kColoursList, row, 0), 1, &type, &data, sizeof data), 0);
        ASSERT_EQ(type, kColourCellType);
        EXPECT_EQ(data.paletteSlot, row % 10);
    }
}

TEST_F(ColoursDialogStateTest, DeletionsGatherUnderTheirReplacement) {
    ColourListEditor& editor = *coloursDialogSession()->editor;
    // Recording the same colour twice does no harm, and dropping the pending deletions leaves no
    // trace among the replacements.
    editor.recordDeletion(kGold);
    editor.recordDeletion(kGold);
    editor.dropPendingDeletions();
    EXPECT_TRUE(editor.replacements().empty());

    editor.recordDeletion(kGold);
    editor.commitDeletions(kTeal);
    editor.recordDeletion(kMix);
    editor.commitDeletions(kNoColour);
    ASSERT_EQ(editor.replacements().size(), 2u);
    EXPECT_EQ(editor.replacements()[0].replacement, kTeal);
    EXPECT_EQ(editor.replacements()[0].deleted, std::set<int16_t>{kGold});
    // The replacement of Gold goes later: Gold follows Teal to Teal's replacement.
    editor.recordDeletion(kTeal);
    editor.commitDeletions(1);
    // Before this step the entries were Teal for Gold and kNoColour for Mix. Deleting Teal in
    // favour of 1 dissolves the first entry and adds a new one at the end, so Mix's entry moves to
    // the front and 1 now stands for both Gold and Teal.
    ASSERT_EQ(editor.replacements().size(), 2u);
    EXPECT_EQ(editor.replacements()[0].replacement, kNoColour);
    EXPECT_EQ(editor.replacements()[1].replacement, 1);
    EXPECT_EQ(editor.replacements()[1].deleted, (std::set<int16_t>{kGold, kTeal}));
    EXPECT_TRUE(editor.wasDeleted(kGold));
    EXPECT_FALSE(editor.wasDeleted(1));
}

TEST_F(ColoursDialogStateTest, ShowingAChangedColourSelectsItAndEnablesSave) {
    // Save is disabled first, so that finding it enabled below proves that the call did it. The
    // list has not been filled either, so the call must do that too.
    DlgSetItemState(kColoursSaveButton, kItemDisabled);
    showColourInColoursDialog(kTeal);
    const std::vector<int32_t> selected = DlgListSelectedRows(kColoursList);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(listRowColourId(kColoursList, selected.front()), kTeal);
    EXPECT_EQ(firstSelectedColour(), kTeal);
    EXPECT_EQ(DlgGetItemState(kColoursSaveButton), kItemEnabled);
    EXPECT_EQ(DlgGetItemState(kColoursEditButton), kItemEnabled);
    EXPECT_FALSE(DlgGetItemText(kColoursDescriptionItem).empty());
}

}  // namespace
