/*
 * Runs a dialog over a list whose rows carry object pointers, leaving the work on the objects to
 * virtual methods of a subclass. Defining the items first asks the subclass for kinds, new entries
 * and commands, since these decide which items are popups or hidden; set-up then fills the list. A
 * hit reads the selected objects, calls the matching virtual method and, after a change, enables
 * Save and recomputes the buttons. Rows are found again by pointer, because row numbers may shift
 * when the list is refilled.
 */
#include "output/ui/list_edit_dialog.h"

#include <algorithm>

void ListEditDelegate::prepare() {
    DlgDefineItem(listItem(), DlgItemKind::list);
    DlgListSetMultiple(listItem(), true);
}

// The pointer travels as the row's 64-bit number and objectOfRow() turns it back. The row does not
// own the object, which must live as long as a row refers to it.
void ListEditDelegate::storeObject(int32_t row, void* object) {
    DlgListSetRowData(listItem(), row, static_cast<int64_t>(reinterpret_cast<intptr_t>(object)));
}

void* ListEditDelegate::objectOfRow(int32_t row) const {
    int64_t data = 0;
    if (!DlgListGetRowData(listItem(), row, &data)) return nullptr;
    return reinterpret_cast<void*>(static_cast<intptr_t>(data));
}

ListEditDialog::ListEditDialog(int16_t paneId, uint32_t hiddenButtons, std::unique_ptr<ListEditDelegate> delegate)
    : DialogPane(paneId), hiddenButtons_(hiddenButtons), delegate_(std::move(delegate)) {}

ListEditDialog::~ListEditDialog() = default;

// The row is appended and its number comes back in row, which the text and the object then use.
void ListEditDialog::addRow(const std::string& text, void* object) {
    int32_t row = 0;
    DlgListAddRow(delegate_->listItem(), kDlgRowEnd, &row);
    DlgListSetRowText(delegate_->listItem(), row, text);
    delegate_->storeObject(row, object);
}

// Compares addresses, not contents, and answers the first match. A null object matches the first
// row that has no data.
int32_t ListEditDialog::rowOfObject(const void* object) const {
    const int32_t rows = DlgListRowCount(delegate_->listItem());
    for (int32_t row = 0; row < rows; ++row)
        if (delegate_->objectOfRow(row) == object) return row;
    return -1;
}

std::vector<void*> ListEditDialog::selectedObjects() const {
    std::vector<void*> objects;
    for (int32_t row : DlgListSelectedRows(delegate_->listItem())) objects.push_back(delegate_->objectOfRow(row));
    return objects;
}

// Answers -1 when there are no kinds, and otherwise the popup's row, which is what fillList()
// expects as its choice.
int32_t ListEditDialog::filterChoice() const { return kindNames_.empty() ? -1 : DlgGetItemInt(kFilter); }

void ListEditDialog::refillKeepingSelection() {
    const int16_t list = delegate_->listItem();
    // Taken before the list is cleared, since the pointers are read from the rows. fillList() must
    // store the same pointers again for the selection to return; an object the new filter leaves
    // out just loses its selection.
    const std::vector<void*> selected = selectedObjects();
    DlgListClear(list);
    fillList(filterChoice());
    DlgListSelectRow(list, -1);
    for (void* object : selected)
        if (const int32_t row = rowOfObject(object); row >= 0) DlgListSetRowSelected(list, row, true);
    updateButtons();
}

void ListEditDialog::updateButtons() {
    const std::vector<void*> selected = selectedObjects();
    auto set = [this](int16_t item, uint32_t hiddenBit, bool enabled) {
        // Hidden buttons are skipped, because setting them enabled or disabled would replace the
        // hidden state given in defineItems().
        if (!(hiddenButtons_ & hiddenBit)) DlgSetItemState(item, enabled ? kItemEnabled : kItemDisabled);
    };
    if (selected.size() == 1) {
        set(kEdit, 4, canEdit(selected[0]));
        set(kDelete, 16, canDelete(selected[0]));
        set(kDuplicate, 8, true);
        std::string description;
        describeObject(selected[0], description);
        DlgSetItemText(kDescription, description);
    } else {
        set(kEdit, 4, false);
        set(kDuplicate, 8, false);
        // The test for an empty selection is needed because all_of answers true for no elements,
        // which would enable Delete with nothing selected. With three objects of which one may not
        // be deleted, Delete is disabled.
        const bool all = !selected.empty() &&
                         std::all_of(selected.begin(), selected.end(), [this](void* o) { return canDelete(o); });
        set(kDelete, 16, all);
        DlgSetItemText(kDescription, std::string());
    }
    // Runs last for every selection, so states a subclass sets here stand over the ones above.
    furtherSelectionState(selected);
}

void ListEditDialog::defineItems() {
    delegate_->prepare();
    for (int16_t button : {kSave, kCancel, kEdit, kDuplicate, kDelete, kFirstCommand, kSecondCommand})
        DlgDefineItem(button, DlgItemKind::button);
    // New is a popup of the new entries when there are any.
    DlgDefineItem(kNew, newIsPopup_ ? DlgItemKind::popup : DlgItemKind::button);
    DlgDefineItem(kNoKindsLabel, DlgItemKind::label);
    DlgDefineItem(kFilterCaption, DlgItemKind::label);
    DlgDefineItem(kFilter, DlgItemKind::popup);
    DlgSetItemFlags(kFilter, 0x80000000);
    DlgDefineItem(kDescription, DlgItemKind::text);
    DlgSetTextLimit(kDescription, 1000);
    const std::pair<int16_t, uint32_t> hidden[] = {{kNew, 2}, {kEdit, 4}, {kDuplicate, 8}, {kDelete, 16}};
    for (const auto& [item, bit] : hidden)
        if (hiddenButtons_ & bit) DlgSetItemState(item, kItemHidden);
    for (int16_t item : {kFirstCommand, kSecondCommand})
        if (!commands_.count(item)) DlgSetItemState(item, kItemHidden);
    // The label and the filter exclude each other: without kinds the label is shown, with kinds
    // the caption and popup are.
    if (kindNames_.empty()) {
        DlgSetItemState(kFilterCaption, kItemHidden);
        DlgSetItemState(kFilter, kItemHidden);
    } else {
        DlgSetItemState(kNoKindsLabel, kItemHidden);
    }
}

void ListEditDialog::setUp() {
    if (kindNames_.empty()) {
        DlgSetItemText(kNoKindsLabel, noKindsLabel());
    } else {
        for (const std::string& name : kindNames_) {
            int32_t row = 0;
            DlgListAddRow(kFilter, kDlgRowEnd, &row);
            DlgListSetRowText(kFilter, row, name);
        }
        DlgListSelectRow(kFilter, 0);
    }
    if (newIsPopup_) {
        for (const auto& [name, number] : newEntries_) {
            // Entries with a number of 0 or more get no row, so the popup's row counts the
            // negative ones alone. For the numbers -1, 5, -2 the rows are 0 and 1, and row 1 is
            // the third entry.
            if (number >= 0) continue;
            int32_t row = 0;
            DlgListAddRow(kNew, kDlgRowEnd, &row);
            DlgListSetRowText(kNew, row, name);
        }
    }
    // The same choice filterChoice() would give: -1 without kinds, otherwise 0 for the row just
    // selected.
    fillList(kindNames_.empty() ? -1 : 0);
    updateButtons();
    // Nothing has changed yet; Save is enabled by the first creation, edit or deletion that
    // succeeds.
    DlgSetItemState(kSave, kItemDisabled);
}

void ListEditDialog::created(void* object) {
    // The subclass's create() must have added the row already. If the object has none, perhaps
    // because the filter leaves it out, the selection stays, but Save is still enabled.
    if (const int32_t row = rowOfObject(object); row >= 0) DlgListSelectRow(delegate_->listItem(), row);
    enableSave();
    updateButtons();
}

int32_t ListEditDialog::itemHit(const DialogEvent& event) {
    const std::vector<void*> selected = selectedObjects();
    switch (event.item) {
    case kSave:
        if (event.detail != kHitClick) return 0;
        commit();
        DlgEndRunAsItem(kSave);
        return 1;
    case kCancel:
        if (event.detail != kHitClick) return 0;
        revert();
        DlgEndRunAsItem(kCancel);
        return 1;
    case kNew: {
        const bool chosen = newIsPopup_ ? event.detail == kHitRowChosen : event.detail == kHitClick;
        if (!chosen) return 0;
        void* object = nullptr;
        if (create(&object, nullptr, newIsPopup_ ? DlgGetItemInt(kNew) : 0)) created(object);
        return 1;
    }
    case kEdit:
        if (event.detail != kHitClick) return 0;
        if (!selected.empty() && edit(selected[0])) {
            enableSave();
            updateButtons();
        }
        return 1;
    case kDuplicate: {
        if (event.detail != kHitClick) return 0;
        void* object = nullptr;
        if (!selected.empty() && create(&object, selected[0], 0)) created(object);
        return 1;
    }
    case kDelete: {
        if (event.detail != kHitClick || selected.empty()) return 0;
        // The row numbers are read before remove(), which takes the rows out of the list and with
        // them the selection.
        const std::vector<int32_t> rows = DlgListSelectedRows(delegate_->listItem());
        if (remove(selected)) {
            // The row that took the first deleted row's place, or the new last row.
            const int32_t count = DlgListRowCount(delegate_->listItem());
            // With five rows and the last (4) deleted, count is 4 and min(4, 3) selects row 3.
            // When the list is left empty, count - 1 is -1, which selects nothing.
            const int32_t row = rows.empty() ? -1 : std::min(rows.front(), count - 1);
            DlgListSelectRow(delegate_->listItem(), row);
            enableSave();
            updateButtons();
        }
        return 0;
    }
    case kFilter:
        refillKeepingSelection();
        return 0;
    default:
        if (event.item == delegate_->listItem()) {
            if (event.detail == kHitRowChosen) updateButtons();
            if (event.detail == kHitRowDoubleClicked && !selected.empty() && canEdit(selected[0]) &&
                edit(selected[0])) {
                // The row is looked up again by object, since the edit may have moved it or
                // refilled the list.
                DlgListSelectRow(delegate_->listItem(), rowOfObject(selected[0]));
                enableSave();
                updateButtons();
            }
            return 1;
        }
        if (const auto it = commands_.find(event.item); it != commands_.end()) {
            const int32_t changed = it->second->run(selected, event);
            // A result of 1 refreshes the buttons but does not enable Save; a command that needs
            // Save calls enableSave() itself.
            if (changed == 1) updateButtons();
            return changed;
        }
        return 0;
    }
}

int32_t ListEditDialog::handleEvent(DialogEvent& event) {
    event.result = 0;
    switch (event.code) {
    case kDlgEventTitle: return describe(event, title(), true);
    case kDlgEventBeforeSetUp: return 1;
    case kDlgEventDefineItems:
        // What the items' forms depend on comes first: the kinds, the new entries, the commands.
        kindNames_.clear();
        kindNames(kindNames_);
        newEntries_.clear();
        newEntries(newEntries_);
        // One entry with a negative number is enough to make New a popup; otherwise it stays a
        // plain button and the entries have no effect.
        newIsPopup_ = std::any_of(newEntries_.begin(), newEntries_.end(), [](const auto& e) { return e.second < 0; });
        commands_.clear();
        commands(commands_);
        defineItems();
        return 1;
    case kDlgEventSetUp: setUp(); return 1;
    case kDlgEventItemHit: event.result = itemHit(event); return event.result;
    // The default button ends the run as Save does (a second commit changes nothing).
    case kDlgEventOk: commit(); return 1;
    case kDlgEventClose: closing(); return 0;
    default: return 0;
    }
}
