/*
 * Checks how a list row is marked as multi-ink and what that does to the selection. The fixture
 * fills a table with a model colour and a multi-ink colour and opens a three-row list. The single
 * test then runs through combinations of colour and selection, comparing all row texts and the
 * selected rows after each call.
 */
#include "colour/ui/colour_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "colour/colour_table.h"
#include "colour/tests/colour_test_support.h"
#include "colour/ui/tests/scratch_dialog_test.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "toolbox/ui/dialog_manager.h"

namespace {

enum : int16_t { kGold = 20, kMix = 21 };
constexpr int16_t kList = 9;
constexpr int16_t kMultiInkEntry = 19;

struct ListPane : DialogPane {
    ListPane() : DialogPane(2003) {}
    int32_t handleEvent(DialogEvent& e) override {
        if (e.code != kDlgEventDefineItems) return 0;
        DlgDefineItem(kList, DlgItemKind::list);
        // Several rows must be selectable at once, or the cases that start with rows 1 and 2
        // selected could not be set up.
        DlgListSetMultiple(kList, true);
        return 0;
    }
};

// A list of three rows over a table with a model colour and a multi-ink colour.
class ColourRowsTest : public ScratchDialogTest {
protected:
    void SetUp() override {
        ScratchDialogTest::SetUp();
        makeTable(false);
        int32_t out = 0;
        ASSERT_EQ(table->ownedList->addColourDefinition(modelColour("Gold", kCmykModel, {0, 0x4000, 0xFFFF, 0}), kGold,
                                                        &out),
                  kResourceDone);
        MultiInkColour mix;
        mix.setName("Mix");
        ASSERT_EQ(table->ownedList->addColourDefinition(mix, kMix, &out), kResourceDone);
        openDialog(new ListPane);
        for (const char* text : {"first", "second", "third"}) {
            int32_t row = 0;
            ASSERT_TRUE(DlgListAddRow(kList, kDlgRowEnd, &row));
            DlgListSetRowText(kList, row, text);
        }
    }
    void select(const std::vector<int32_t>& rows) {
        // Row -1 clears the selection, so no row of the previous case stays selected.
        DlgListSelectRow(kList, -1);
        for (int32_t row : rows) DlgListSetRowSelected(kList, row, true);
    }
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (int32_t row = 0; row < DlgListRowCount(kList); ++row) out.push_back(DlgListGetRowText(kList, row));
        return out;
    }

};

TEST_F(ColourRowsTest, TheFirstSelectedRowTakesTheTextAndAMultiInkColourNarrowsTheSelection) {
    // The text goes to the first selected row whatever the colour is, even for the unknown id 77.
    // Only Mix also cuts the selection down, from {1, 2} to {1}. With nothing selected, nothing
    // changes.
    struct Case {
        int16_t colour;
        std::vector<int32_t> selected;
        std::vector<std::string> texts;
        std::vector<int32_t> selectedAfter;
    } const cases[] = {
        {kMix, {1, 2}, {"first", "Multi-Ink", "third"}, {1}},
        {kGold, {1, 2}, {"first", "Multi-Ink", "third"}, {1, 2}},
        {77, {0}, {"Multi-Ink", "second", "third"}, {0}},  // no such colour
        {kMix, {}, {"first", "second", "third"}, {}},
    };
    for (const Case& c : cases) {
        const char* reset[] = {"first", "second", "third"};
        // The call overwrites a row's text, so the three texts are put back before each case.
        for (int32_t row = 0; row < 3; ++row) DlgListSetRowText(kList, row, reset[row]);
        select(c.selected);
        markMultiInkRow(kList, table, c.colour, kMultiInkEntry);
        EXPECT_EQ(texts(), c.texts) << c.colour;
        EXPECT_EQ(DlgListSelectedRows(kList), c.selectedAfter) << c.colour;
    }
}

}  // namespace
