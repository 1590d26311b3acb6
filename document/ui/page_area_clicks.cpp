#include "document/ui/page_area_clicks.h"

#include <algorithm>
#include <vector>

#include "document/current_document.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/layout_view.h"
#include "document/ui/page_selection.h"
#include "document/ui/pages_palette.h"
#include "document/view_pages.h"
#include "items/item_object.h"
#include "document/ui/page_commands.h"
#include "modules/app_preferences.h"
#include "shell/commands/run_command.h"
#include "toolbox/ui/input_timeline.h"
#include "undo/master_spread_operations.h"
#include "undo/page_moves.h"
#include "undo/page_spread_changes.h"
#include "undo/page_undo_records.h"

int16_t insertedPageCount = 0;
int16_t draggedCellCount = 0;
int16_t pageSelectionAnchor = -1;
InsertPagesPrefill insertPagesPrefill;

namespace {

bool editable(const DocumentRecord& layout) { return !layout.readOnly && !layoutListenersBusy(layout); }

// Follows the mouse while the button stays down; answers the last point and whether it
// moved from the start. A point above or below the area scrolls it a row a step (left
// or right a column) while there is more to show.
bool followDrag(PageArea& area, SysPoint start, SysPoint* last) {
    *last = start;
    bool moved = false;
    while (MouseStillDown()) {
        SysPoint at{};
        MouseLocation(&at);
        moved |= at.x != start.x || at.y != start.y;
        *last = at;
        autoScrollPageArea(area, at);
    }
    return moved;
}

}  // namespace

bool autoScrollPageArea(PageArea& area, SysPoint point) {
    const IntRect& r = area.rect();
    const PageArea::ScrollValues v = area.updatePageScrollBars();
    if (point.y >= r.bottom && v.rowValue + v.rowPage < v.rowMax) area.scrollRows(v.rowValue + 1);
    else if (point.y < r.top && v.rowValue > 0) area.scrollRows(v.rowValue - 1);
    else if (point.x >= r.right && area.scrollColumnsValue() + v.columnPage < v.columnMax) area.scrollColumns(area.scrollColumnsValue() + 1);
    else if (point.x < r.left && area.scrollColumnsValue() > 0) area.scrollColumns(area.scrollColumnsValue() - 1);
    else return false;
    return true;
}

void clearPageSelection(PageArea&) {
    if (pageSelection) pageSelection->clearAll();
}

void selectPageRange(PageArea&, int32_t page) {
    if (!pageSelection) return;
    const int32_t anchor = pageSelectionAnchor < 0 ? page : pageSelectionAnchor;
    pageSelection->clearAll();
    pageSelection->setRange(std::min(anchor, page), std::max(anchor, page), true);
}

int32_t clickPageArea(PageArea& area, SysPoint point, uint8_t modifiers, bool doubleClick) {
    DocumentRecord* layout = currentDocument();
    if (!layout || !pageSelection) return 0;
    int32_t page = -1;
    const int32_t hit = area.hitTestPage(point, &page);
    if (hit == 2) {
        // A label shows its page in the layout view.
        SysPoint last{};
        followDrag(area, point, &last);
        int32_t released = -1;
        if (area.hitTestPage(last, &released) == 2 && released == page && layout->layoutView) {
            if (layout->layoutView->showsMasterPages()) showMasterPage(*layout->layoutView, 0, true);
            layout->layoutView->setScrollPage(page + 1);
        }
    } else if (hit == 1) {
        const bool haveSelection = pageSelection->count() > 0 && editable(*layout);
        uint8_t extend = kModifierExtend, toggle = kModifierToggle;
        if (appPreferenceByte(kPrefSwapModifiersByte) & kPrefSwapModifiersBit) std::swap(extend, toggle);
        if (haveSelection && (modifiers & extend)) {
            selectPageRange(area, page);
        } else if (haveSelection && (modifiers & toggle)) {
            pageSelection->isSelected(page) ? pageSelection->deselectPage(page) : pageSelection->selectPage(page);
            pageSelectionAnchor = static_cast<int16_t>(page);
        } else if (!pageSelection->isSelected(page)) {
            pageSelection->clearAll();
            pageSelection->selectPage(page);
            pageSelectionAnchor = static_cast<int16_t>(page);
        }
        if (doubleClick && layout->layoutView) {
            if (layout->layoutView->showsMasterPages()) showMasterPage(*layout->layoutView, 0, true);
            layout->layoutView->setScrollPage(page + 1);
        } else if (editable(*layout) && pageSelection->isSelected(page)) {
            draggedCellCount = pageSelection->count();
            SysPoint last{};
            if (followDrag(area, point, &last)) {
                PageDrag drag;
                drag.pages = true;
                drag.grabbedPage = static_cast<int16_t>(page);
                PageDrop drop;
                if (area.resolvePageDrop(last, drag, &drop)) dropPages(area, drop);
            }
            draggedCellCount = 0;
        }
    } else {
        clearPageSelection(area);
    }
    notifyPagesPalette(PaneNotice{kNoticePageAreaClick, static_cast<int16_t>((modifiers >> 5) & 1), 0, 0});
    return 0;
}

namespace {

// Pages dropped beside a page go into that page's spread, before it (kDropBefore) or
// after it, and stay selected in their new places.
int32_t dropPagesIntoSpread(PageArea& area, DocumentRecord& layout, const PageDrop& drop, const std::vector<int16_t>& pages) {
    PageCellInfo info{};
    if (!area.pageInfo(drop.target + 1, &info)) return -50;
    // The selection's page numbers are 1-based.
    const auto selected = [&](int32_t page) { return std::binary_search(pages.begin(), pages.end(), static_cast<int16_t>(page)); };
    // The place counts the spread's pages that stay.
    const int32_t end = drop.cursor == kDropBefore ? info.position : info.position + 1;
    int32_t position = 0;
    for (int32_t p = 0; p < end; ++p) position += selected(info.firstPage + p) ? 0 : 1;
    int32_t staying = 0;
    for (int32_t page = 1; page < info.firstPage; ++page) staying += selected(page) ? 0 : 1;
    const std::vector<int32_t> moved(pages.begin(), pages.end());
    const int32_t err = movePagesIntoSpread(layout, moved, info.spread, position);
    if (err == 0) {
        pageSelection->clearAll();
        const int32_t first = staying + position;  // 0-based
        pageSelection->setRange(first, first + static_cast<int32_t>(pages.size()) - 1, true);
    }
    return err;
}

}  // namespace

int32_t dropPages(PageArea& area, const PageDrop& drop) {
    DocumentRecord* layout = currentDocument();
    if (!layout || !pageSelection) return -50;
    const bool intoSpread = drop.cursor == kDropBefore || drop.cursor == kDropAfter;
    if (drop.cursor != kDropNewSpread && !intoSpread) return -50;
    std::vector<int16_t> pages;
    bool contiguous = false;
    pageSelection->collect(&pages, &contiguous);
    if (pages.empty()) return -50;
    if (intoSpread) {
        if (LayoutView* view = layout->layoutView; view && view->showsMasterPages())
            if (showMasterPage(*view, 0, true) != 0) return 1;
        std::sort(pages.begin(), pages.end());
        const int32_t err = dropPagesIntoSpread(area, *layout, drop, pages);
        if (layout->layoutView) layout->layoutView->documentRefresh();
        refreshPalettePane3();
        return err == 1 ? 0 : err;
    }
    // Each run of selected pages makes whole spreads; the runs move together, in their
    // order, as one step (the selection stays with the pages).
    std::vector<std::pair<int32_t, int32_t>> runs;
    for (int16_t page : pages) {
        if (!runs.empty() && runs.back().second + 1 == page) runs.back().second = page;
        else runs.emplace_back(page, page);
    }
    if (LayoutView* view = layout->layoutView; view && view->showsMasterPages())
        if (showMasterPage(*view, 0, true) != 0) return 1;
    const int32_t err = movePageRuns(*layout, runs, drop.target);
    if (layout->layoutView) layout->layoutView->documentRefresh();
    refreshPalettePane3();
    return err == 1 ? 0 : err;
}

int32_t dropMaster(PageArea& area, const PageDrop& drop, int16_t master, bool dialogDrop) {
    DocumentRecord* layout = currentDocument();
    if (!layout || drop.cursor == kDropNone || drop.cursor == kDropSpreadFull) return -50;
    if (LayoutView* view = layout->layoutView; view && view->showsMasterPages())
        if (showMasterPage(*view, 0, true) != 0) return 1;
    int32_t err = 0;
    // A master dropped beside pages or between spreads becomes the layout's current one.
    if (!drop.applies) layout->pageInsertion.masterPageToInsert = master;
    if (dialogDrop && !drop.applies) {
        // The dialog inserts the pages: it starts from the drop and the master.
        const bool first = (dropModeFlags & kDropModeBeforeFirst) != 0;
        insertPagesPrefill.target = static_cast<int16_t>(drop.target + (first ? 1 : 0));
        insertPagesPrefill.modeFlags = first ? static_cast<uint16_t>(kDropModeCheckB | kDropModeBeforeFirst)
                                             : static_cast<uint16_t>(dropModeFlags | kDropModeCheckB);
        insertPagesPrefill.master = master;
        insertPagesPrefill.cursor = drop.cursor;
        chooseCommand(kCommandInsertPages);
        refreshPalettePane3();
        return 0;
    }
    if (drop.applies) {
        err = applyMasterToPages(*layout, {drop.target + 1}, master);
    } else if (drop.cursor == kDropNewSpread) {
        // A new page at the spread boundary, with the master.
        int32_t after = 0;
        for (int32_t s = 1; s <= drop.target; ++s)
            if (const SpreadRecord* spread = documentSpreadAt(*layout, s)) after += spreadPageCount(*spread);
        err = insertPagesWithUndo(after, 1, kDropModeCheckB);
        if (err == 0) {
            err = applyMasterToPages(*layout, {after + 1}, master);
            ++insertedPageCount;
        }
    } else {
        // Beside a page: a page with the master goes into that page's spread.
        PageCellInfo info{};
        if (!area.pageInfo(drop.target + 1, &info)) return -50;
        const int32_t position = drop.cursor == kDropBefore ? info.position : info.position + 1;
        err = insertPagesIntoSpread(*layout, info.spread, position, 1, master);
        if (err == 0) ++insertedPageCount;
    }
    if (layout->layoutView) layout->layoutView->documentRefresh();
    refreshPalettePane3();
    return err;
}

int32_t trackMasterDrop(PageArea& area, int16_t master) {
    SysPoint start{}, last{};
    MouseLocation(&start);
    followDrag(area, start, &last);
    PageDrag drag;
    drag.master = master;
    drag.ontoPages = (appPreferenceByte(kPrefDropOntoPagesByte) & kPrefDropOntoPagesBit) != 0;
    PageDrop drop;
    if (!area.resolvePageDrop(last, drag, &drop)) return -50;
    return dropMaster(area, drop, master, (EventModifierByte() & kModifierDialogDrop) != 0);
}
