/*
 * Stores a check state in a list cell as a one-entry menu and reads it back by comparing that
 * entry's id with the three state strings. Both directions share one table, so a state written
 * here reads back as the same state.
 */
#include "output/ui/list_check_cells.h"

#include "toolbox/ui/dialog_manager.h"
#include "toolbox/ui/popup_menus.h"

namespace {

// Indexed by state, so the order must follow the state numbers: state 1 (off) writes string 4100,
// and reading 4100 finds index 1 again.
constexpr int32_t kStateStrings[3] = {kCheckCellOnString, kCheckCellOffString, kCheckCellMixedString};

bool cellInList(int16_t item, int32_t row, int32_t column) {
    return row >= 0 && row < DlgListRowCount(item) && column >= 0 && column < DlgListColumnCount(item);
}

}  // namespace

void setListCheckCell(int16_t item, int32_t row, int32_t column, int32_t state) {
    if (!cellInList(item, row, column) || state < kCheckCellOn || state > kCheckCellMixed) return;
    HMENU cell = MenuNew();
    MenuAppendStringId(cell, kStateStrings[state]);
    DlgListSetCell(item, row, column, cell);
}

int32_t getListCheckCell(int16_t item, int32_t row, int32_t column) {
    if (!cellInList(item, row, column)) return kCheckCellMixed;
    const HMENU cell = DlgListGetCell(item, row, column);
    int64_t id = 0;
    if (!cell || MenuCount(cell) != 1 || !MenuGetItemData(cell, 1, &id)) return kCheckCellMixed;
    for (int32_t state = kCheckCellOn; state <= kCheckCellMixed; ++state)
        if (id == kStateStrings[state]) return state;
    return kCheckCellMixed;
}

void clearListRows(int16_t item) {
    DlgListSelectRow(item, -1);
    // The count is taken once and row 0 is deleted that many times, as the rows below move up
    // after each deletion.
    for (int32_t n = DlgListRowCount(item); n > 0; --n) DlgListDeleteRow(item, 0);
}
