/*
 * Keeps two kinds of selection: pages, as a flag bit in the page entries of the current layout,
 * and rows, as one byte each in a resizable handle. The page methods hold no list of their own;
 * they look the entry up afresh through entryOf, so they follow whichever layout is current. They
 * take page indexes from 0, while nextRun and collect answer page numbers from 1. Deleting turns
 * the flags into runs first and then removes the pages.
 */
#include "document/ui/page_selection.h"

#include <cstring>

#include "document/current_document.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/layout_view.h"
#include "document/view_pages.h"
#include "items/item_object.h"
#include "toolbox/alerts.h"
#include "undo/page_undo_records.h"
#include "undo/undo_stack.h"

PageSelection* pageSelection = nullptr;

namespace {

// The page entry of a 0-based page index of the current layout; null outside it.
PageEntry* entryOf(int32_t page) {
    DocumentRecord* layout = currentDocument();
    if (!layout || page < 0) return nullptr;
    SpreadRecord* spread = spreadOfPage(*layout, page + 1);
    if (!spread) return nullptr;
    // Place within the spread: index 5 is page 6, which in a spread starting at page 4 is position
    // 2.
    const int32_t position = page + 1 - spread->firstPageNumber;
    return position >= 0 && position < spreadPageCount(*spread) ? spreadPageEntry(*spread, static_cast<int16_t>(position)) : nullptr;
}

// 0 without a layout, which makes the loops over pages run no times.
int32_t pageTotal() {
    DocumentRecord* layout = currentDocument();
    return layout ? documentPageCount(*layout) : 0;
}

}  // namespace

void PageSelection::clearAll() { setRange(0, pageTotal() - 1, false); }

void PageSelection::selectPage(int32_t page) {
    if (PageEntry* e = entryOf(page)) e->flags |= kPagePaletteSelected;
}

// Clears just the selection bit; the other flags of the entry stay. An index outside the layout is
// ignored.
void PageSelection::deselectPage(int32_t page) {
    if (PageEntry* e = entryOf(page)) e->flags &= static_cast<uint8_t>(~kPagePaletteSelected);
}

bool PageSelection::isSelected(int32_t page) const {
    const PageEntry* e = entryOf(page);
    return e && (e->flags & kPagePaletteSelected);
}

int16_t PageSelection::count() const {
    int16_t n = 0;
    for (int32_t p = 0; p < pageTotal(); ++p) n = static_cast<int16_t>(n + isSelected(p));
    return n;
}

// Finds the highest run, scanning down from the last page. With indexes 2, 3 and 7 selected it
// answers 8 to 8, and with clear set the next call answers 4 to 3 as high and low. Without clear,
// each call finds the same run again. When nothing is selected, high and low are left untouched.
bool PageSelection::nextRun(DocumentRecord*, int32_t* high, int32_t* low, bool clear) {
    int32_t p = pageTotal() - 1;
    while (p >= 0 && !isSelected(p)) --p;
    if (p < 0) return false;
    *high = p + 1;
    while (p >= 0 && isSelected(p)) {
        if (clear) deselectPage(p);
        --p;
    }
    *low = p + 2;
    return true;
}

int16_t PageSelection::firstSelected() const {
    for (int32_t p = 0; p < pageTotal(); ++p)
        if (isSelected(p)) return static_cast<int16_t>(p);
    return -1;
}

int16_t PageSelection::lastSelected() const {
    for (int32_t p = pageTotal() - 1; p >= 0; --p)
        if (isSelected(p)) return static_cast<int16_t>(p);
    return -1;
}

// Both ends are included; a range with from above to, such as 0 to -1 in an empty layout, does
// nothing.
void PageSelection::setRange(int32_t from, int32_t to, bool on) {
    for (int32_t p = from; p <= to; ++p) on ? selectPage(p) : deselectPage(p);
}

// An empty selection is not contiguous, a single page is. Pages 2, 3 and 5 are not, because 5 is
// above 3 + 1.
void PageSelection::collect(std::vector<int16_t>* out, bool* contiguous) const {
    out->clear();
    bool together = true;
    for (int32_t p = 0; p < pageTotal(); ++p) {
        if (!isSelected(p)) continue;
        if (!out->empty() && p + 1 > out->back() + 1) together = false;
        out->push_back(static_cast<int16_t>(p + 1));
    }
    *contiguous = !out->empty() && together;
}

// Answers 1 when refused or cancelled before any deletion, otherwise the result of the last run
// tried.
int32_t PageSelection::deleteSelected(uint16_t modifiers) {
    DocumentRecord* layout = currentDocument();
    const int32_t n = count();
    const int32_t pages = layout ? documentPageCount(*layout) : 0;
    // At least one page must remain, so selecting all pages is refused just like selecting none.
    if (!layout || n == pages || pages == 1 || n < 1) {
        ShowErrorMessage(kMessageCannotDeletePages);
        return 1;
    }
    if (!(modifiers & kModifierNoConfirm)) {
        AlertPrepareMessage(0, n < 2 ? kMessageDeletePage : kMessageDeletePages, n, 0);
        if (ShowAlert(kConfirmAlert) == 2) return 1;
    }
    // A view on master pages goes back to the document pages first; if that fails, no page is
    // deleted.
    if (LayoutView* view = layout->layoutView; view && view->showsMasterPages())
        if (showMasterPage(*view, 0, true) != 0) return 1;
    // The runs go highest first, so that the numbers of the runs still to come hold.
    int32_t high = 0, low = 0;
    // The runs are gathered before the first deletion, since the flags live in the entries being
    // deleted. Clearing them is what moves nextRun on and ends this loop.
    std::vector<std::pair<int32_t, int32_t>> runs;
    while (nextRun(layout, &high, &low, true)) runs.emplace_back(low, high);
    constexpr int16_t kMoreDeletionsFollow = 256;
    int32_t err = 0;
    // Each run but the last passes the flag that more follow: three runs pass 256, 256 and 0.
    for (size_t i = 0; i < runs.size() && err == 0; ++i)
        err = deletePagesWithUndo(runs[i].first, runs[i].second, i + 1 < runs.size() ? kMoreDeletionsFollow : 0);
    // Done after a refusal as well, because earlier runs may already be gone.
    if (layout->layoutView) layout->layoutView->documentRefresh();
    // A run the page code refuses (part of a spread) stops the deletion and is answered.
    return err;
}

// The handle holds one byte per row, so its size is the row count; it starts with none.
RowSelection::RowSelection() : rows_(HandleNewClear(0)) {}

RowSelection::~RowSelection() { HandleDisposeClear(&rows_); }

// A null handle counts as no rows, so the range checks in the other methods also keep them from
// dereferencing it.
int32_t RowSelection::rowCount() const { return rows_ ? HandleSize(rows_) : 0; }

bool RowSelection::isRowSelected(int32_t row) const { return row >= 0 && row < rowCount() && (*rows_)[row] != 0; }

void RowSelection::selectRow(int32_t row) {
    if (row >= 0 && row < rowCount()) (*rows_)[row] = 1;
}

void RowSelection::toggleRow(int32_t row) {
    if (row >= 0 && row < rowCount()) (*rows_)[row] = (*rows_)[row] ? 0 : 1;
}

void RowSelection::clearRows(int32_t row) {
    // -1 stands for all rows; any other row outside the range is ignored.
    if (row == -1) {
        if (rowCount() > 0) std::memset(*rows_, 0, static_cast<size_t>(rowCount()));
    } else if (row >= 0 && row < rowCount()) {
        (*rows_)[row] = 0;
    }
}

int32_t RowSelection::selectedCount() const {
    int32_t n = 0;
    for (int32_t r = rowCount() - 1; r >= 0; --r) n += isRowSelected(r);
    return n;
}

int32_t RowSelection::firstSelectedRow() const {
    for (int32_t r = 0; r < rowCount(); ++r)
        if (isRowSelected(r)) return r;
    return -1;
}

int32_t RowSelection::lastSelectedRow() const {
    for (int32_t r = rowCount() - 1; r >= 0; --r)
        if (isRowSelected(r)) return r;
    return -1;
}

// Gives new rows no value of its own; resetRows clears them right after.
void RowSelection::resize(int32_t rows) {
    if (rows_) HandleSetSizeChecked(rows_, rows);
}

void MasterSelection::resetRows() {
    DocumentRecord* layout = currentDocument();
    const int32_t masters = layout ? layout->settings.masterSpreadCount : 0;
    // The first two master spreads have no row: 5 spreads make 3 rows, fewer than 3 make none.
    resize(masters >= 3 ? masters - 2 : 0);
    clearRows(-1);
}

// Finds the nearest run from row onward in the given direction, skipping unselected rows before
// it. With rows 2 to 4 selected, forward from 0 gives first 2 and last 4; backward from 6 gives
// first 4 and last 2. Starting inside a run reports only the part from row on. Both are -1 when
// none is found.
bool MasterSelection::runAround(int32_t row, int32_t* first, int32_t* last, bool forward) const {
    *first = *last = -1;
    const int32_t end = rowCount();
    for (int32_t r = row; forward ? r < end : r >= 0; r += forward ? 1 : -1) {
        if (isRowSelected(r)) {
            if (*first < 0) *first = r;
            *last = r;
        } else if (*first >= 0) {
            break;
        }
    }
    return *first >= 0;
}
