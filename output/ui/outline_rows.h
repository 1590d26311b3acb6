// References to the rows of an outline list control (toolbox/ui/outline_list.h) as the
// print dialog's panes hold them: an ItemHandleList over a row, and the control calls
// that take references.
#pragma once

#include <cstdint>
#include <string>

#include "items/item_handle_list.h"
#include "toolbox/ui/outline_list.h"

// The reference to no row: as an insert-after position it means after the last child.
const ItemHandleList& noOutlineRow();

// Out refers to the control's root row, the parent of the top rows; answers out.
ItemHandleList& makeItemHandleList(OutlineListControl& control, ItemHandleList& out);
// Out refers to the row at the display index, or to no row for -1 and every index not
// below the count (compared unsigned); answers out.
ItemHandleList& itemHandleListAtIndex(const OutlineListControl& control, ItemHandleList& out, int32_t index);
// Out becomes a copy of the reference, which then moves to its row's next sibling (no
// row after the last); answers out.
ItemHandleList& nextOutlineSibling(ItemHandleList& reference, ItemHandleList& out);
ItemHandleList& firstChildReference(ItemHandleList& out, const OutlineRow* row);
ItemHandleList& firstChildOfReference(const ItemHandleList& reference, ItemHandleList& out);

// The control calls over references.
ItemHandleList& OutlineListAddTopRows(OutlineListControl& control, ItemHandleList& out, const ItemHandleList& parent,
                                      const ItemHandleList& after, int32_t count);
ItemHandleList& OutlineListAddChildRows(OutlineListControl& control, ItemHandleList& out, const ItemHandleList& parent,
                                        const ItemHandleList& after, int32_t count, bool expandable);
