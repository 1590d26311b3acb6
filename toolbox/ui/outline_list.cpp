/*
 * Rows form a tree below the control's root, and displayRows is a flat list of pointers into it,
 * built by a walk that puts each parent before its children and enters open rows only. Adding
 * rows, setting an open state and handling an event change the tree and then rebuild that list, so
 * a display index holds only until the next such change. Lookup by id walks the tree instead, so
 * it also finds rows hidden under closed ones. Row pointers stay valid until the control is
 * cleared or destroyed.
 */
#include "toolbox/ui/outline_list.h"

#include <functional>

namespace {

void deleteChildren(OutlineRow* parent) {
    OutlineRow* row = parent->firstChild;
    while (row) {
        // The link is read before the delete, which takes the row and its links away.
        OutlineRow* next = row->nextSibling;
        deleteChildren(row);
        delete row;
        row = next;
    }
    // Without this the parent would keep a pointer to a freed row; a cleared root can take new
    // rows.
    parent->firstChild = nullptr;
}

void collect(const OutlineRow* parent, std::vector<OutlineRow*>& out) {
    for (OutlineRow* row = parent->firstChild; row; row = row->nextSibling) {
        out.push_back(row);
        // A closed row hides its whole subtree, even rows inside it that are open themselves.
        if (row->open) collect(row, out);
    }
}

void relist(OutlineListControl& list) {
    list.displayRows.clear();
    collect(&list.root, list.displayRows);
}

int32_t depthOf(const OutlineRow* row) {
    int32_t depth = 0;
    // The root is the one row without a parent and is not counted: a top row has depth 0, its
    // child depth 1.
    for (const OutlineRow* p = row->parent; p && p->parent; p = p->parent) ++depth;
    return depth;
}

// Searches depth first and does not test the parent itself, so the root is never an answer.
OutlineRow* find(const OutlineRow* parent, uint32_t id) {
    for (OutlineRow* row = parent->firstChild; row; row = row->nextSibling) {
        if (row->id == id) return row;
        if (OutlineRow* inner = find(row, id)) return inner;
    }
    return nullptr;
}

}  // namespace

OutlineListControl::~OutlineListControl() { deleteChildren(&root); }

OutlineRow* OutlineListAddRows(OutlineListControl& list, OutlineRow* parent, OutlineRow* after, int32_t count,
                               bool expandable) {
    if (count < 1) return nullptr;
    if (!parent) parent = &list.root;
    // The row after which the new ones go: the given one when it is a child of the
    // parent, else the last child.
    OutlineRow* previous = nullptr;
    for (OutlineRow* row = parent->firstChild; row; row = row->nextSibling) {
        previous = row;
        if (row == after) break;
    }
    OutlineRow* first = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        auto* row = new OutlineRow;
        row->id = list.nextId++;
        row->parent = parent;
        row->expandable = expandable && i == 0;
        if (previous) {
            row->nextSibling = previous->nextSibling;
            previous->nextSibling = row;
        } else {
            row->nextSibling = parent->firstChild;
            parent->firstChild = row;
        }
        // Each new row is the anchor for the next, so a batch keeps its order: two rows added
        // after A in A, B give A, new 1, new 2, B, with rising ids.
        previous = row;
        if (!first) first = row;
    }
    relist(list);
    return first;
}

void OutlineListSetRowText(OutlineListControl&, OutlineRow* row, const std::string& text) {
    if (row) row->text = text;
}
void OutlineListSetColumnText(OutlineListControl&, OutlineRow* row, const std::string& text) {
    if (row) row->columnText = text;
}
void OutlineListSetRowData(OutlineListControl&, OutlineRow* row, uint32_t value) {
    if (row) row->value = value;
}
uint32_t OutlineListGetRowData(const OutlineListControl&, const OutlineRow* row) { return row ? row->value : 0; }

void OutlineListSetRowState(OutlineListControl& list, int32_t kind, uint32_t rowId, int32_t state) {
    OutlineRow* row = find(&list.root, rowId);
    if (!row || kind != kOutlineOpenState) return;
    row->open = state != 0;
    relist(list);
}

int32_t OutlineListGetRowState(const OutlineListControl& list, int32_t kind, uint32_t rowId) {
    const OutlineRow* row = find(&list.root, rowId);
    return row && kind == kOutlineOpenState && row->open ? 1 : 0;
}

void OutlineListSetStyle(OutlineListControl& list, uint32_t style) { list.style = style; }

void OutlineListClear(OutlineListControl& list) {
    deleteChildren(&list.root);
    // The list would otherwise point at freed rows. nextId is left alone, so rows added later do
    // not repeat the ids of removed ones.
    list.displayRows.clear();
}

bool OutlineListHandleEvent(OutlineListControl& list, int32_t displayIndex) {
    if (displayIndex < 0 || static_cast<size_t>(displayIndex) >= list.displayRows.size()) return false;
    OutlineRow* row = list.displayRows[static_cast<size_t>(displayIndex)];
    // A row without children has nothing to fold, so its open flag stays as it is.
    if (!row->firstChild) return false;
    row->open = !row->open;
    relist(list);
    return true;
}

OutlineRow* OutlineListRowById(const OutlineListControl& list, uint32_t id) { return find(&list.root, id); }

std::vector<std::string> OutlineListDisplayTexts(const OutlineListControl& list) {
    std::vector<std::string> texts;
    for (const OutlineRow* row : list.displayRows) {
        // Two spaces for each level: a row at depth 2 starts with four.
        std::string t(static_cast<size_t>(2 * depthOf(row)), ' ');
        t += row->firstChild ? (row->open ? "- " : "+ ") : "";
        t += row->text;
        if (!row->columnText.empty()) t += "\t" + row->columnText;
        texts.push_back(t);
    }
    return texts;
}
