/*
 * Wraps plain row pointers of an outline list in references and passes them to the control's own
 * calls. The functions write into a reference the caller supplies and answer that same reference,
 * so calls can be nested. A null pointer stands for no row throughout, and the references own
 * nothing.
 */
#include "output/ui/outline_rows.h"

// One shared reference, made at the first call and kept until the program ends.
const ItemHandleList& noOutlineRow() {
    static const ItemHandleList none(static_cast<OutlineRow*>(nullptr));
    return none;
}

ItemHandleList& makeItemHandleList(OutlineListControl& control, ItemHandleList& out) {
    out.row = &control.root;
    return out;
}

ItemHandleList& itemHandleListAtIndex(const OutlineListControl& control, ItemHandleList& out, int32_t index) {
    // The conversion lets one comparison catch both ends: -1 becomes 4294967295, which is not
    // below the row count.
    const auto i = static_cast<uint32_t>(index);
    out.row = i < control.displayRows.size() ? control.displayRows[i] : noOutlineRow().row;
    return out;
}

ItemHandleList& nextOutlineSibling(ItemHandleList& reference, ItemHandleList& out) {
    // Out must take the row before the reference moves on, so a loop gets the current row while
    // the reference already holds the next. Past the last row both stay null.
    out.row = reference.row;
    reference.row = reference.row ? reference.row->nextSibling : nullptr;
    return out;
}

ItemHandleList& firstChildReference(ItemHandleList& out, const OutlineRow* row) {
    out.row = row ? row->firstChild : nullptr;
    return out;
}

ItemHandleList& firstChildOfReference(const ItemHandleList& reference, ItemHandleList& out) {
    return firstChildReference(out, reference.row);
}

ItemHandleList& OutlineListAddTopRows(OutlineListControl& control, ItemHandleList& out, const ItemHandleList& parent,
                                      const ItemHandleList& after, int32_t count) {
    // Top rows are added as expandable.
    out.row = OutlineListAddRows(control, parent.row, after.row, count, true);
    return out;
}

ItemHandleList& OutlineListAddChildRows(OutlineListControl& control, ItemHandleList& out, const ItemHandleList& parent,
                                        const ItemHandleList& after, int32_t count, bool expandable) {
    out.row = OutlineListAddRows(control, parent.row, after.row, count, expandable);
    return out;
}
