// Check cells of dialog lists: a cell that shows one of three check states through a
// one-entry menu of a string id, used by the printer description dialog and the print
// panes. Window thread only.
#pragma once

#include <cstdint>

// The states and the string ids that show them.
enum : int32_t { kCheckCellOn = 0, kCheckCellOff = 1, kCheckCellMixed = 2 };
constexpr int32_t kCheckCellOnString = 4101, kCheckCellOffString = 4100, kCheckCellMixedString = 4102;

// Nothing for row or column -1 or a row past the list's rows; otherwise the cell's menu is
// replaced by one of the state.
void setListCheckCell(int16_t item, int32_t row, int32_t column, int32_t state);
// The cell's state: mixed for an empty cell, a bad row or column, or a cell of another kind.
int32_t getListCheckCell(int16_t item, int32_t row, int32_t column);
// Selects no row, then deletes every row.
void clearListRows(int16_t item);
