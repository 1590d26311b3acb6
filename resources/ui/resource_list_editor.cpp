/*
 * Turns the selection of a resource list into states for the controls beside it.
 * updateControlStates records its rules in states, lets adjustStates change them, and only then
 * hands the whole map to the current dialog.
 */
#include "resources/ui/resource_list_editor.h"

#include <vector>

#include "toolbox/ui/dialog_manager.h"

ResourceListEditor::ResourceListEditor(int16_t list, const int16_t (&controls)[6], int32_t maximum)
    : listItem(list),
      control1(controls[0]),
      editItem(controls[1]),
      duplicateItem(controls[2]),
      deleteItem(controls[3]),
      control5(controls[4]),
      control6(controls[5]),
      maxCount(maximum) {}

void ResourceListEditor::setControlState(int16_t item, int32_t state) { states[item] = static_cast<uint32_t>(state); }

void ResourceListEditor::updateControlStates() {
    const std::vector<int32_t> selected = DlgListSelectedRows(listItem);
    bool anyLocked = false;
    if (selected.empty()) {
        setControlState(editItem, kItemDisabled);
        setControlState(deleteItem, kItemDisabled);
        setControlState(duplicateItem, kItemDisabled);
    } else {
        bool anyDeletable = false;
        uint8_t firstCannotDelete = 0;
        for (size_t i = 0; i < selected.size(); ++i) {
            // Starts at 0 for each row, so rows not asked after a locked one count as deletable;
            // the anyLocked test below disables delete regardless.
            uint8_t cannotDelete = 0;
            // Once a row is locked the others are no longer asked.
            if (!anyLocked && rowLocked(selected[i], cannotDelete)) anyLocked = true;
            if (i == 0) firstCannotDelete = cannotDelete;
            if (!anyDeletable && cannotDelete == 0) anyDeletable = true;
        }
        if (selected.size() > 1) {
            setControlState(editItem, kItemDisabled);
            setControlState(duplicateItem, kItemDisabled);
            setControlState(deleteItem, anyDeletable ? kItemEnabled : kItemDisabled);
        } else {
            const int32_t row = selected.front();
            setControlState(editItem, rowEditable(row) ? kItemEnabled : kItemDisabled);
            setControlState(deleteItem, firstCannotDelete ? kItemDisabled : kItemEnabled);
            setControlState(duplicateItem, count() < maxCount ? kItemEnabled : kItemDisabled);
        }
    }
    if (anyLocked) setControlState(deleteItem, kItemDisabled);
    // Edit is not in this set, so a single row that rowEditable accepts keeps its edit button in a
    // read-only list.
    if (isReadOnly())
        for (int16_t item : {control1, duplicateItem, deleteItem, control5, control6}) setControlState(item, kItemDisabled);
    adjustStates();
    // The map keeps its entries between updates, so a state once recorded for an item is set again
    // each time until it is overwritten.
    for (const auto& [item, state] : states) DlgSetItemState(static_cast<int16_t>(item), static_cast<int32_t>(state));
}
