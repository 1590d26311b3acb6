// The list-editing dialog over a plain list of names: without kinds or commands its filter
// and command buttons hide and New is a plain button; Delete selects the row that took the
// deleted one's place, or the new last row; several rows selected disable Edit and
// Duplicate, and Delete only when every one may go.
#include "output/ui/list_edit_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <string>

namespace {

class NamesDialog : public ListEditDialog {
public:
    NamesDialog() : ListEditDialog(700, 0, std::make_unique<ListEditDelegate>()) {}
    std::list<std::string> names{"a", "b", "c", "keep"};
    int32_t filledWith = 99;

protected:
    std::string title() override { return "Names"; }
    void fillList(int32_t choice) override {
        filledWith = choice;
        for (std::string& name : names) addRow(name, &name);
    }
    bool create(void** out, void* source, int32_t) override {
        names.push_back(source ? *static_cast<std::string*>(source) + " copy" : "new");
        *out = &names.back();
        refillKeepingSelection();
        return true;
    }
    bool edit(void*) override { return true; }
    bool remove(const std::vector<void*>& objects) override {
        for (void* object : objects) {
            const int32_t row = rowOfObject(object);
            DlgListDeleteRow(delegate().listItem(), row);
            names.remove_if([object](const std::string& n) { return &n == object; });
        }
        return !objects.empty();
    }
    bool canDelete(void* object) override { return *static_cast<std::string*>(object) != "keep"; }
};

using L = ListEditDialog;

TEST(ListEditDialog, PlainListButtonsAndTheRowAfterADelete) {
    NamesDialog dialog;
    DialogScriptPush({700, [&] {
        EXPECT_EQ(dialog.filledWith, -1) << "no kinds: choice -1";
        EXPECT_EQ(DlgGetItemState(L::kFilter) & kItemHidden, kItemHidden);
        EXPECT_EQ(DlgGetItemState(L::kFilterCaption) & kItemHidden, kItemHidden);
        EXPECT_EQ(DlgGetItemText(L::kNoKindsLabel), "Names");
        for (int16_t command : {L::kFirstCommand, L::kSecondCommand})
            EXPECT_EQ(DlgGetItemState(command) & kItemHidden, kItemHidden);
        EXPECT_FALSE(DlgGetItemState(L::kSave) & kItemEnabled);
        DlgClickItem(L::kNew);  // a plain button
        EXPECT_EQ(DlgListRowCount(L::kList), 5);
        EXPECT_EQ(DlgListGetRowText(L::kList, DlgListSelectedRows(L::kList).at(0)), "new");
        EXPECT_TRUE(DlgGetItemState(L::kSave) & kItemEnabled);

        // Several selected: Edit and Duplicate off, Delete only when all may go.
        DlgListSelectRow(L::kList, 0);
        DlgListSetRowSelected(L::kList, 3, true);
        DlgCallItemHit(L::kList, kHitRowChosen, 0);
        EXPECT_FALSE(DlgGetItemState(L::kEdit) & kItemEnabled);
        EXPECT_FALSE(DlgGetItemState(L::kDuplicate) & kItemEnabled);
        EXPECT_FALSE(DlgGetItemState(L::kDelete) & kItemEnabled) << "keep may not go";
        DlgListSetRowSelected(L::kList, 3, false);
        DlgListSetRowSelected(L::kList, 1, true);
        DlgCallItemHit(L::kList, kHitRowChosen, 0);
        EXPECT_TRUE(DlgGetItemState(L::kDelete) & kItemEnabled);

        // A row in the middle: the next takes its place; the last row: the new last.
        DlgChooseRow(L::kList, 1);
        DlgClickItem(L::kDelete);
        EXPECT_EQ(DlgListGetRowText(L::kList, DlgListSelectedRows(L::kList).at(0)), "c");
        DlgChooseRow(L::kList, DlgListRowCount(L::kList) - 1);
        DlgClickItem(L::kDelete);
        const std::vector<int32_t> selected = DlgListSelectedRows(L::kList);
        ASSERT_EQ(selected.size(), 1u);
        EXPECT_EQ(selected[0], DlgListRowCount(L::kList) - 1);
        DlgClickItem(L::kDuplicate);
        EXPECT_EQ(DlgListGetRowText(L::kList, DlgListSelectedRows(L::kList).at(0)), "keep copy");
    }, 2});
    int32_t result = 0;
    DlgRunModal2(&dialog, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(dialog.names, (std::list<std::string>{"a", "c", "keep", "keep copy"}));
}

}  // namespace
