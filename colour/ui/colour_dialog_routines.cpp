/*
 * Serves the colour list dialog: sets its buttons for the selected colour, compares two colours,
 * and replaces colours that are being deleted. The list routines work on the table from
 * coloursDialogTable, while the replacement dialog keeps the table it was given.
 * askReplacementColour runs that dialog and returns one colour for a group of deleted ones.
 * applyColourReplacements then writes such choices into the styles and finally removes the marked
 * colours.
 */
#include "colour/ui/colour_dialog_routines.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "colour/ui/colour_dialog_state.h"
#include "colour/colour_list.h"
#include "colour/colour_lookup.h"
#include "colour/ui/colour_popup_lists.h"
#include "colour/colour_replacement.h"
#include "colour/colour_table_queries.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "resources/listener_registry.h"
#include "toolbox/alerts.h"
#include "toolbox/interface_texts.h"
#include "toolbox/object_refs.h"
#include "toolbox/ui/popup_menus.h"
#include "toolbox/resources.h"

namespace {

// Any answer other than 1 counts as not having the property.
bool has(ColourTable* table, int16_t id, uint32_t property) { return colourHasProperty(table, id, property) == 1; }

// Without a dialog state nothing is read-only; the handle is tested first because the state is
// reached through it.
bool readOnlyDialog() { return colourListDialogStateHandle() && colourListDialogState().readOnly != 0; }

// Whether the colour may be edited: editable, and not protected while the dialog is
// read-only.
bool editable(ColourTable* table, int16_t id) {
    return has(table, id, kColourEditable) && !(readOnlyDialog() && has(table, id, kColourProtectedWhenReadOnly));
}

int32_t stateOf(bool enabled) { return enabled ? kItemEnabled : kItemDisabled; }

// The colour of the only selected row, or -4 when not exactly one row is selected.
int16_t onlySelectedColour(int16_t list) {
    const std::vector<int32_t> rows = DlgListSelectedRows(list);
    // Several selected rows count as none, so the callers treat both cases alike.
    return rows.size() == 1 ? listRowColourId(list, rows.front()) : kNoColour;
}

std::string descriptionOf(ColourTable* table, int16_t id) {
    Handle text;
    const int32_t length = colourDescription(table, id, &text);
    std::string out;
    // The copy is limited by the handle as well as by the reported length: 40 reported bytes in a
    // handle of 32 give 32.
    if (text && length > 0) out.assign(reinterpret_cast<const char*>(*text), size_t(std::min(length, HandleSize(text))));
    // The text handle belongs to this function once the call returns, so it is disposed of even
    // when the length was 0.
    if (text) HandleDispose(text);
    return out;
}

std::string nameOf(ColourTable* table, int16_t id) {
    // Zeroed first, so the name is empty if the call writes nothing.
    char name[256] = {};
    getColourInfo(table, id, 0, sizeof name, name);
    return name;
}

// The text item of a row's colour cell.
std::string cellText(int16_t list, int32_t row) {
    const HMENU cell = DlgListGetCell(list, row, 0);
    std::string text;
    // A cell is a menu whose items count from 1; the first one with text gives the name. A missing
    // cell gives an empty string.
    for (int32_t item = 1; cell && item <= MenuCount(cell); ++item)
        if (MenuGetItemText(cell, item, &text) && !text.empty()) return text;
    return {};
}

}  // namespace

ColourTable* coloursDialogTable() {
    if (colourListDialogStateHandle())
        if (auto* table = ObjectFromRefAs<ColourTable>(colourListDialogState().workingTable)) return table;
    return currentColourTable();
}

int32_t updateColourButtons(int16_t list) {
    ColourTable* table = coloursDialogTable();
    const int16_t id = onlySelectedColour(list);
    if (id != kNoColour) {
        // The properties are asked one by one, as they are independent: a colour may be open to
        // duplicating yet closed to editing.
        DlgSetItemState(kColoursEditButton, stateOf(editable(table, id)));
        DlgSetItemState(kColoursDeleteButton, stateOf(has(table, id, kColourDeletable)));
        DlgSetItemState(kColoursDuplicateButton, stateOf(has(table, id, kColourDuplicable)));
        DlgSetItemState(kColoursTrappingButton, stateOf(has(table, id, kColourTrappable)));
        DlgSetItemText(kColoursDescriptionItem, descriptionOf(table, id));
    } else {
        // Without a single selected colour just the trapping button and the description change;
        // the edit, delete and duplicate buttons keep their state.
        DlgSetItemState(kColoursTrappingButton, kItemDisabled);
        DlgSetItemText(kColoursDescriptionItem, "");
    }
    return 1;
}

void updateColourEditorControls() {
    ColourTable* table = coloursDialogTable();
    const int16_t id = onlySelectedColour(kColoursList);
    if (id == kNoColour) return;
    // Buttons are only switched off here, never on, so a state set to disabled elsewhere is kept.
    if (!editable(table, id)) DlgSetItemState(kColoursEditButton, kItemDisabled);
    if (!has(table, id, kColourDuplicable)) DlgSetItemState(kColoursDuplicateButton, kItemDisabled);
}

bool colourRowLocked(int32_t row, bool& notDeletable) {
    // For no row notDeletable is left untouched, so the caller must give it a value beforehand.
    if (row == -1) return false;
    ColourTable* table = coloursDialogTable();
    // Set before the list is looked up, so it is valid even when the table has no colour list. It
    // is separate from the result: a colour can be undeletable without being locked.
    notDeletable = !has(table, listRowColourId(kColoursList, row), kColourDeletable);
    ColourListExchange* list = colourListOf(table);
    if (!list) return false;
    // The entry is found by the name shown in the row. A name the list does not know counts as not
    // locked.
    const int16_t id = list->findColourIdByName(cellText(kColoursList, row), 0);
    ColourResource* entry = id == kNoColour ? nullptr : list->colourById(id);
    return entry && !registryPermits(entry->registry(), 2);
}

bool compareTwoColours(ColourComparison* out) {
    const std::vector<int32_t> rows = DlgListSelectedRows(kColoursList);
    // With any other number of rows nothing is shown and out is not written.
    if (rows.size() != 2) return false;
    ColourTable* table = coloursDialogTable();
    const std::string compare = InterfaceStringText(kTextCompareColours);
    // The item is written only when its text differs, which spares a needless change.
    if (DlgGetItemText(kColoursCompareItem) != compare) DlgSetItemText(kColoursCompareItem, compare);
    ColourComparison c;
    c.namesLabel = InterfaceStringText(kTextComparisonNames);
    c.valuesLabel = InterfaceStringText(kTextComparisonValues);
    for (int i = 0; i < 2; ++i) {
        const int16_t id = listRowColourId(kColoursList, rows[size_t(i)]);
        c.names[i] = nameOf(table, id);
        c.descriptions[i] = descriptionOf(table, id);
    }
    // Two lines of tab-separated columns: the names label with both names, then the values label
    // with both descriptions.
    const std::string text = c.namesLabel + "\t" + c.names[0] + "\t" + c.names[1] + "\r\n" + c.valuesLabel + "\t" +
                             c.descriptions[0] + "\t" + c.descriptions[1];
    ShowMessageBox(512, 0, text.c_str(), 0);
    // out may be null when the caller wants just the message.
    if (out) *out = c;
    return true;
}

// ---------------------------------------------------------------------------------------
// The replacement dialog.

ColourReplacementDialog::ColourReplacementDialog(ColourTable* table, std::vector<int16_t> deleted,
                                                 ColourUsageTable usage)
    : DialogPane(kReplacementDialog), table_(table), deleted_(std::move(deleted)), usage_(usage) {}

int16_t ColourReplacementDialog::selectedColour() const {
    const std::vector<int32_t> rows = DlgListSelectedRows(kReplacementList);
    // With several rows selected the first one counts.
    return rows.empty() ? kNoColour : listRowColourId(kReplacementList, rows.front());
}

int32_t ColourReplacementDialog::handleEvent(DialogEvent& event) {
    switch (event.code) {
    case kDlgEventTitle:
        if (dialog()) dialog()->title = InterfaceStringText(kTextReplacementTitle);
        event.result = 1;
        return 1;
    case kDlgEventDefineItems:
        DlgDefineItem(1, DlgItemKind::button);
        DlgDefineItem(2, DlgItemKind::button);
        DlgDefineItem(kReplacementPromptItem, DlgItemKind::label);
        DlgDefineItem(kReplacementList, DlgItemKind::list);
        return 1;
    case kDlgEventSetUp: {
        // Done before the first row is added, since the rows are colour cells.
        registerColourCellDrawer();
        int32_t chosen = 0;
        for (int16_t id = firstColourId(table_, 0); id != kNoColour; id = nextColourId(table_, 0, id)) {
            const bool deleted = std::find(deleted_.begin(), deleted_.end(), id) != deleted_.end();
            // A colour about to go is no replacement either.
            if (deleted || has(table_, id, kColourMarkedForRemoval)) continue;
            // The row count before adding is the index this colour's row will get: with 3 rows
            // present it is 3. If colour 1 is left out, row 0 stays chosen.
            if (id == 1) chosen = DlgListRowCount(kReplacementList);
            setColourListRow(kReplacementList, kDlgRowEnd, table_, id, 0, nullptr);
        }
        if (DlgListRowCount(kReplacementList) > 0) DlgListSelectRow(kReplacementList, chosen);
        deletedUsage_ = 0;
        // Joins the usage of all deleted colours, since the one replacement takes the place of
        // each of them.
        for (int16_t id : deleted_) deletedUsage_ |= handleTableEntry(usage_, id);
        // Several deleted colours need the plural prompt; for one the item keeps its own text.
        if (deleted_.size() > 1) {
            char text[256] = {};
            LoadIndexedCString(text, kMultiInkTexts, kSeveralColoursDeletedEntry);
            DlgSetItemText(kReplacementPromptItem, text);
        }
        return 1;
    }
    case kDlgEventItemHit:
        if (event.item == kReplacementList && event.detail == kHitRowChosen && usage_) {
            const int16_t id = selectedColour();
            // The chosen colour will stand wherever the deleted ones did, so it takes on their
            // joined usage.
            if (id != kNoColour) markColourUsage(usage_, id, deletedUsage_);
        }
        return 1;
    case kDlgEventOk: {
        // The chosen row names its colour; the table is asked for it by that name.
        const std::vector<int32_t> rows = DlgListSelectedRows(kReplacementList);
        ColourListExchange* list = colourListOf(table_);
        // Without a selected row or a colour list the replacement keeps its earlier value, though
        // the dialog still counts as accepted.
        if (!rows.empty() && list) replacement_ = list->findColourIdByName(cellText(kReplacementList, rows.front()), 0);
        accepted_ = 1;
        return 1;
    }
    default: return 0;
    }
}

int16_t askReplacementColour(ColourTable* table, const std::vector<int16_t>& deleted, ColourUsageTable usage) {
    ColourReplacementDialog dialog(table, deleted, usage);
    // Both the modal result and the accepted flag must agree; a cancelled dialog gives kNoColour.
    if (DlgRunModal(&dialog) != 1 || !dialog.accepted()) return kNoColour;
    return dialog.replacement();
}

// Returns the number of replaced colours, or -1 when the id lists cannot be made. On -1 neither
// the styles nor the marked colours have been touched.
int32_t applyColourReplacements(ResourceList* paragraphStyles, ResourceList* characterStyles,
                                const std::vector<ColourReplacementSet>& sets) {
    ColourTable* table = coloursDialogTable();
    int64_t count = 0;
    // Summed in 64 bits so that the test below sees the true count before it is narrowed to a
    // handle size.
    for (const ColourReplacementSet& set : sets) count += int64_t(set.deleted.size());
    if (count > 0) {
        if (count > INT32_MAX / int64_t(sizeof(int16_t))) return -1;
        const int32_t bytes = int32_t(count * int64_t(sizeof(int16_t)));
        Handle oldIds = HandleNew(bytes), newIds = HandleNew(bytes);
        if (!oldIds || !newIds) {
            // One of the two may have been made, and must not be left behind.
            if (oldIds) HandleDispose(oldIds);
            if (newIds) HandleDispose(newIds);
            return -1;
        }
        int32_t at = 0;
        for (const ColourReplacementSet& set : sets)
            for (int16_t id : set.deleted) {
                // The two handles run in step, old id against new id: sets {5, 9} to 1 and {12} to
                // 3 give 5, 9, 12 and 1, 1, 3.
                std::memcpy(*oldIds + at, &id, sizeof id);
                std::memcpy(*newIds + at, &set.replacement, sizeof set.replacement);
                at += int32_t(sizeof id);
            }
        // The deleted colours have left the table: its highest id may lie below theirs.
        int16_t highest = highestColourId(table);
        for (const ColourReplacementSet& set : sets)
            if (!set.deleted.empty()) highest = std::max(highest, *set.deleted.rbegin());
        replaceColoursInStyles(paragraphStyles, characterStyles, oldIds, newIds, highest, 1);
        // The id lists stay this function's own and are no longer needed once the styles are
        // changed.
        HandleDispose(oldIds);
        HandleDispose(newIds);
    }
    // Runs even when there was nothing to replace, and after the styles, which by then no longer
    // need the deleted ids.
    removeMarkedColours(table);
    return int32_t(count);
}
