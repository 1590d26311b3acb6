// The list editor's control states for the selections of a list: none, one, several,
// locked rows, a full list and a read-only list, with a dialog's own state kept.
#include "resources/ui/resource_list_editor.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "toolbox/ui/dialog_manager.h"

namespace {

constexpr int16_t kList = 10;
constexpr int16_t kControls[6] = {11, 12, 13, 14, 15, 16};  // new, edit, duplicate, delete, two more
constexpr int16_t kOwnItem = 20;

// Answers the editor's questions from plain fields, so that a case sets up a list by filling them
// in. The 4 handed to the base is the number of rows at which the list counts as full: with rows
// at 4 duplicate is disabled, with 3 it is not.
class TestEditor : public ResourceListEditor {
public:
    TestEditor() : ResourceListEditor(kList, kControls, 4) {}
    int32_t count() override { return rows; }
    bool isReadOnly() override { return readOnly; }
    // Gives two separate answers: the return value says whether the row is locked, cannotDelete
    // whether it must stay. The row is noted in asked first, so a test can see which rows the
    // editor came to and in what order.
    bool rowLocked(int32_t row, uint8_t& cannotDelete) override {
        asked.push_back(row);
        cannotDelete = undeletable.count(row) ? 1 : 0;
        return locked.count(row) != 0;
    }
    bool rowEditable(int32_t row) override { return !uneditable.count(row); }

    // What count() reports. It is independent of the rows in the dialog's list, which has five in
    // every case.
    int32_t rows = 3;
    bool readOnly = false;
    std::set<int32_t> locked, undeletable, uneditable;
    std::vector<int32_t> asked;
};

class ListDialog : public DialogPane {
public:
    ListDialog() : DialogPane(600) {}
    int32_t handleEvent(DialogEvent& e) override {
        if (e.code != kDlgEventDefineItems) return 0;
        DlgDefineItem(kList, DlgItemKind::list);
        DlgListSetMultiple(kList, true);
        // Five rows, so that row 3 can be selected in the second test although the editor there
        // reports three.
        for (int32_t i = 0; i < 5; ++i) DlgListAddRow(kList, kDlgRowEnd, nullptr);
        for (int16_t item : kControls) DlgDefineItem(item, DlgItemKind::button);
        DlgDefineItem(kOwnItem, DlgItemKind::button);
        return 1;
    }
};

struct Case {
    const char* why;
    std::vector<int32_t> selected;
    int32_t rows;
    bool readOnly;
    std::set<int32_t> locked, undeletable, uneditable;
    int32_t edit, duplicate, remove, others;  // others: controls 1, 5 and 6
};

constexpr int32_t E = kItemEnabled, D = kItemDisabled;

TEST(ResourceListEditorTest, ControlStatesFollowTheSelection) {
    // The states of two selected rows follow from both rows together. With rows 0 and 2 selected
    // and 0 undeletable, delete stays enabled for the sake of row 2; with row 2 locked it is
    // disabled, though row 0 could go.
    const Case cases[] = {
        {"no row", {}, 3, false, {}, {}, {}, D, D, D, E},
        {"one row", {1}, 3, false, {}, {}, {}, E, E, E, E},
        {"one row that may not go", {1}, 3, false, {}, {1}, {}, E, E, D, E},
        {"one row that cannot be edited", {1}, 3, false, {}, {}, {1}, D, E, E, E},
        {"one locked row", {0}, 3, false, {0}, {}, {}, E, E, D, E},
        {"one row of a full list", {2}, 4, false, {}, {}, {}, E, D, E, E},
        {"two rows, one may go", {0, 2}, 3, false, {}, {0}, {}, D, D, E, E},
        {"two rows, neither may go", {0, 2}, 3, false, {}, {0, 2}, {}, D, D, D, E},
        {"two rows, one locked", {0, 2}, 3, false, {2}, {}, {}, D, D, D, E},
        {"read-only list keeps edit", {1}, 3, true, {}, {}, {}, E, D, D, D},
        {"read-only list without selection", {}, 3, true, {}, {}, {}, D, D, D, D},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A new dialog for each case, so that no selection or item state carries over from the
        // case before.
        DialogRecord* dialog = DlgOpenModeless(new ListDialog);
        // The item calls below take an item number and no dialog, so the dialog has to be current
        // before rows are selected or states read.
        DlgSetCurrent(dialog);
        for (int32_t row : c.selected) DlgListSetRowSelected(kList, row, true);
        TestEditor editor;
        editor.rows = c.rows;
        editor.readOnly = c.readOnly;
        editor.locked = c.locked;
        editor.undeletable = c.undeletable;
        editor.uneditable = c.uneditable;
        // The editor works out edit, duplicate and delete itself, while these three get their
        // state from here. The read-only cases expect them disabled although they are set to
        // enabled.
        editor.setControlState(kControls[0], E);
        editor.setControlState(kControls[4], E);
        editor.setControlState(kControls[5], E);
        editor.updateControlStates();
        EXPECT_EQ(DlgGetItemState(kControls[1]), c.edit);
        EXPECT_EQ(DlgGetItemState(kControls[2]), c.duplicate);
        EXPECT_EQ(DlgGetItemState(kControls[3]), c.remove);
        for (int16_t item : {kControls[0], kControls[4], kControls[5]}) EXPECT_EQ(DlgGetItemState(item), c.others);
        DlgClose(dialog);
    }
}

TEST(ResourceListEditorTest, RowsAfterALockedOneAreNotAskedAndOwnStatesStayApplied) {
    DialogRecord* dialog = DlgOpenModeless(new ListDialog);
    DlgSetCurrent(dialog);
    for (int32_t row : {0, 1, 3}) DlgListSetRowSelected(kList, row, true);
    TestEditor editor;
    // Rows 0, 1 and 3 are selected. Row 1 is locked, which settles the answer, so row 3 must not
    // show up in asked.
    editor.locked = {1};
    editor.setControlState(kOwnItem, D);
    editor.updateControlStates();
    EXPECT_EQ(editor.asked, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(DlgGetItemState(kOwnItem), D);
    // The dialog's own item is set again at the next update, whatever happened between.
    DlgSetItemState(kOwnItem, E);
    DlgListSelectRow(kList, -1);
    editor.updateControlStates();
    EXPECT_EQ(DlgGetItemState(kOwnItem), D);
    DlgClose(dialog);
}

}  // namespace
