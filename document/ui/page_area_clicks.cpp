/*
 * Carries out mouse gestures in the page grid: selecting, showing a page, and dragging pages or
 * masters with live outlines. clickPageArea and trackMasterDrop loop until the button goes up and
 * feed a tracker, which outlines the place resolvePageDrop finds; they then resolve the last point
 * again and hand the result to dropPages or dropMaster. Outlines are inverted pixels on the
 * palette window, so they must be inverted back before anything repaints beneath them. In both
 * loops the tracker is therefore destroyed, and its traces removed, before the drop changes the
 * document.
 */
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
#include "toolbox/device_context.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/interface_requests.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/modal_windows.h"
#include "toolbox/ui/windows.h"
#include "undo/master_spread_operations.h"
#include "undo/page_moves.h"
#include "undo/page_spread_changes.h"
#include "undo/page_undo_records.h"

// Grows by one for each page dropMaster inserts itself; pages inserted through the dialog are not
// counted here.
int16_t insertedPageCount = 0;
// Pages taken along by the drag that clickPageArea is running, 0 when that drag is over.
int16_t draggedCellCount = 0;
// The 0-based page that range selection turns on. While it is negative, selectPageRange uses the
// clicked page in its place.
int16_t pageSelectionAnchor = -1;
InsertPagesPrefill insertPagesPrefill;

namespace {

// Gates modifier clicks and page drags. When it is false a plain click can still select a page and
// a double click still shows it.
bool editable(const DocumentRecord& layout) { return !layout.readOnly && !layoutListenersBusy(layout); }

// Follows the mouse while the button stays down; answers the last point and whether it
// moved from the start. A point above or below the area scrolls it a row a step (left
// or right a column) while there is more to show.
bool followDrag(PageArea& area, SysPoint start, SysPoint* last) {
    *last = start;
    // Stays set once the pointer has left the start, even if it comes back.
    bool moved = false;
    while (MouseStillDown()) {
        const SysPoint at = pagesPaletteMouse();
        moved |= at.x != start.x || at.y != start.y;
        *last = at;
        autoScrollPageArea(area, at);
    }
    return moved;
}

}  // namespace

namespace {

bool insideRect(const IntRect& r, SysPoint p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

bool sameRect(const IntRect& a, const IntRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool sameFrames(const std::vector<IntRect>& a, const std::vector<IntRect>& b) {
    // With both ends given, std::equal compares the lengths too, so lists of different size are
    // unequal and neither is read past its end.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameRect);
}

IntRect cellAt(SysPoint topLeft, int32_t width, int32_t height) {
    return IntRect{static_cast<int16_t>(topLeft.x), static_cast<int16_t>(topLeft.y), static_cast<int16_t>(topLeft.x + width),
                   static_cast<int16_t>(topLeft.y + height)};
}

// 0 while the palette has no dialog; the drawing functions below then do nothing.
HWND paletteWindow() { return pagesPaletteDialog ? DialogWindowOf(pagesPaletteDialog) : 0; }

}  // namespace

// Inversion undoes itself: a second call with the same frames and clip restores the pixels, and
// hideFeedback erases that way. If the window is repainted between the two calls, the second one
// draws outlines instead of removing them. Overlapping frames cancel where they cross, but still
// vanish on the second call.
void invertPaletteFrames(const std::vector<IntRect>& frames, const IntRect& clip) {
    HWND window = paletteWindow();
    if (!window || frames.empty()) return;
    HDC dc = GetDC(window);
    if (!dc) return;
    const auto invert = [&](int32_t left, int32_t top, int32_t right, int32_t bottom) {
        // Each band is clipped by itself, so a frame partly outside stays open on that side;
        // clipping the whole frame first would draw a false edge along the border.
        const SysRect band{std::max<int32_t>(left, clip.left), std::max<int32_t>(top, clip.top),
                           std::min<int32_t>(right, clip.right), std::min<int32_t>(bottom, clip.bottom)};
        if (band.left < band.right && band.top < band.bottom) InvertRect(dc, &band);
    };
    for (const IntRect& r : frames) {
        if (r.right <= r.left || r.bottom <= r.top) continue;
        // Four edges that do not overlap, so each pixel of the frame is inverted once.
        invert(r.left, r.top, r.right, r.top + 1);
        // In a frame one pixel high the top edge is also the bottom one, and inverting it again
        // would erase it. The width test below does the same for the right edge.
        if (r.bottom - r.top > 1) invert(r.left, r.bottom - 1, r.right, r.bottom);
        // The sides leave out the corner rows: a 26 by 32 frame inverts 26 + 26 + 30 + 30 = 112
        // pixels, each of them once.
        invert(r.left, r.top + 1, r.left + 1, r.bottom - 1);
        if (r.right - r.left > 1) invert(r.right - 1, r.top + 1, r.right, r.bottom - 1);
    }
    ReleaseDC(window, dc);
}

// CursorSave comes before the early return because the destructor restores the cursor in either
// case. A master drag returns early with no cells, and MasterDropTracker then sets its own.
PageMoveTracker::PageMoveTracker(PageArea& area, const PageDrag& drag, SysPoint start) : area_(area), drag_(drag) {
    CursorSave();
    if (!drag.pages || drag.grabbedPage < 0) return;
    IntRect grabbed{};
    area.pageCellRects(drag.grabbedPage + 1, &grabbed, nullptr, nullptr);
    // Where in the icon the pointer took hold. A press at 105, 60 on an icon at 100, 50 gives 5,
    // 10, and the outline keeps that distance from the pointer.
    grabOffset_ = SysPoint{start.x - grabbed.left, start.y - grabbed.top};
    // Every selected page in view is outlined at its place from the grabbed one.
    int32_t first = 0, last = 0;
    area.visiblePageRange(&first, &last);
    for (int32_t p = first; pageSelection && p <= last; ++p) {
        if (!pageSelection->isSelected(p - 1)) continue;
        IntRect icon{};
        area.pageCellRects(p, &icon, nullptr, nullptr);
        // Stored relative to the grabbed icon, so the group keeps its shape as it moves: a
        // selected page one column to the right is 24, 0.
        cellOffsets_.push_back(SysPoint{icon.left - grabbed.left, icon.top - grabbed.top});
    }
    // With no selected page in view, a single outline still follows the pointer.
    if (cellOffsets_.empty()) cellOffsets_.push_back(SysPoint{0, 0});
}

PageMoveTracker::~PageMoveTracker() {
    hideFeedback();
    CursorRestore();
}

bool PageMoveTracker::resolve(SysPoint point, PageDrop* drop) { return area_.resolvePageDrop(point, drag_, drop); }

int16_t PageMoveTracker::shownCursor(const PageDrop& drop) const { return drop.cursor; }

void PageMoveTracker::setCursorKind(int16_t kind) {
    // trackPageDrag comes here for each point of a drag, so an unchanged kind does not set the
    // cursor again.
    if (kind == cursorKind_) return;
    cursorKind_ = kind;
    SetCursorById(pageDropCursor(kind));
}

// Inverts the stored frames once more and forgets them, so a repeated call does nothing. The
// area's present rectangle is the clip; it must not change while outlines are showing, or they
// would not be erased completely.
void PageMoveTracker::hideFeedback() {
    invertPaletteFrames(shown_, area_.rect());
    shown_.clear();
}

void redrawPageArea(const PageArea& area) {
    HWND window = paletteWindow();
    HDC dc = window ? GetDC(window) : 0;
    if (!dc) return;
    const IntRect& r = area.rect();
    // drawPageArea sets no clip of its own; without this one, icons in partly visible rows would
    // run over the rest of the palette.
    IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
    area.drawPageArea(dc);
    ReleaseDC(window, dc);
}

// Repaints the whole area, because the page that loses its bold label has to change as well.
// drawPageArea takes the current page from the layout view, so callers set it there first.
void markCurrentPage(PageArea& area, int32_t) {
    if (pagesPaletteShown()) redrawPageArea(area);
}

void PageMoveTracker::redrawArea() {
    // Outlines come off before the paint. The other way round, the inversion would hit freshly
    // painted pixels and leave stray frames behind.
    hideFeedback();
    redrawPageArea(area_);
}

// A page drag highlights nothing: the outlines go, and the master list follows the point.
void PageMoveTracker::leftArea() {}

// leftArea is the virtual step: MasterDropTracker gives its highlighted page back there.
void PageMoveTracker::leaveArea() {
    leftArea();
    hideFeedback();
}

// One step of a drag. The answer tells whether letting go at this point would drop something.
bool PageMoveTracker::trackPageDrag(SysPoint point) {
    if (!insideRect(area_.rect(), point)) {
        // Outside: nothing is outlined, and the area scrolls towards the point.
        leaveArea();
        drop_ = PageDrop{};
        setCursorKind(kDropNone);
        // Scrolls a step for each call, so the caller's loop sets the pace. The outlines are
        // already gone here and the repaint cannot disturb them.
        if (autoScrollPageArea(area_, point)) redrawArea();
        return false;
    }
    PageDrop drop;
    // Has to run before the comparison with shown_: when a master's highlight changes, resolving
    // redraws the area and empties shown_, and the frames must then be drawn again.
    const bool ok = resolve(point, &drop);
    // A full spread is refused as well, but keeps its own cursor so the user can see the reason.
    setCursorKind(ok || drop.cursor == kDropSpreadFull ? shownCursor(drop) : static_cast<int16_t>(kDropNone));
    std::vector<IntRect> frames;
    const SysPoint grabbed{point.x - grabOffset_.x, point.y - grabOffset_.y};
    for (SysPoint offset : cellOffsets_)
        frames.push_back(cellAt(SysPoint{grabbed.x + offset.x, grabbed.y + offset.y}, cellWidth_, kPageIconHeight));
    // A place that a cell's outline already frames is framed once (twice would erase it).
    if (ok && std::none_of(frames.begin(), frames.end(), [&](const IntRect& f) { return sameRect(f, drop.outline); }))
        frames.push_back(drop.outline);
    // Unchanged frames are left standing, which avoids flicker while the pointer rests.
    if (!sameFrames(frames, shown_)) {
        hideFeedback();
        invertPaletteFrames(frames, area_.rect());
        shown_ = std::move(frames);
    }
    // A refused place may have filled in part of drop, so the default is stored instead.
    drop_ = ok ? drop : PageDrop{};
    return ok;
}

MasterDropTracker::MasterDropTracker(PageArea& area, int16_t master, bool ontoPages)
    : PageMoveTracker(area, PageDrag{false, -1, master, ontoPages}, SysPoint{0, 0}) {
    const DocumentRecord* layout = currentDocument();
    const SpreadRecord* spread = layout ? masterSpreadAt(*layout, master) : nullptr;
    // At least one page, so a master that cannot be found still gets a one-page outline.
    const int32_t pages = spread ? std::max<int32_t>(spreadPageCount(*spread), 1) : 1;
    picture_ = pages >= 2 ? kPictureTwoMaster : kPictureOneMaster;
    // Spans the icons of the master's spread: 26 pixels for one page, 26 + 24 = 50 for two, 74 for
    // three.
    cellWidth_ = static_cast<int16_t>(kPageIconWidth + (pages - 1) * kPageColumnStep);
    // The cell is centred on the pointer.
    grabOffset_ = SysPoint{cellWidth_ / 2, kPageIconHeight / 2};
    cellOffsets_ = {SysPoint{0, 0}};
}

// The highlight sits in the shared pageSelection, so without this the page under the pointer would
// stay selected after the drag.
MasterDropTracker::~MasterDropTracker() {
    hideFeedback();
    highlight(-1);
}

// Marks the target by selecting it for the moment, as selected pages are drawn dark; -1 means no
// page. wasSelected_ protects the user's own selection: moving from page 3 to page 4, with only 4
// selected beforehand, deselects 3 again but will leave 4 selected.
void MasterDropTracker::highlight(int16_t page) {
    if (page == highlighted_ || !pageSelection) return;
    // The old page is given back before wasSelected_ is overwritten for the new one.
    if (highlighted_ >= 0 && !wasSelected_) pageSelection->deselectPage(highlighted_);
    highlighted_ = page;
    wasSelected_ = page >= 0 && pageSelection->isSelected(page);
    if (page >= 0) pageSelection->selectPage(page);
    redrawArea();
}

void MasterDropTracker::leftArea() { highlight(-1); }

bool MasterDropTracker::resolve(SysPoint point, PageDrop* drop) {
    const bool ok = PageMoveTracker::resolve(point, drop);
    if (drag_.ontoPages) {
        int32_t page = -1;
        // Just a drop onto the page itself is highlighted. An icon's edge bands and the places
        // between rows pass -1, which also removes an earlier highlight.
        highlight(static_cast<int16_t>(ok && drop->applies && area_.hitTestPage(point, &page) == 1 ? page : -1));
    }
    return ok;
}

// Changes the pointer's look alone; drop.cursor keeps the kind that dropMaster acts on. Beside a
// page, a one-page master turns kDropBefore into kDropOnePage, and with the dialog modifier down
// that becomes kDropLeftHalf. A two-page master goes from kDropBefore to kDropRightHalf instead.
int16_t MasterDropTracker::shownCursor(const PageDrop& drop) const {
    int16_t kind = drop.cursor;
    if (picture_ == kPictureOneMaster && (kind == kDropBefore || kind == kDropAfter)) kind = kDropOnePage;
    if (EventModifierByte() & kModifierDialogDrop) {
        if (kind == kDropOnePage) kind = kDropLeftHalf;
        else if (kind == kDropBefore || kind == kDropAfter) kind = kDropRightHalf;
    }
    return kind;
}

// Shows feedback for the first point at once. The caller owns the tracker and goes on with
// trackPageDrag; destroying it removes outline, highlight and drag cursor. Drops onto pages are on
// here, whatever the preference that trackMasterDrop reads.
std::unique_ptr<MasterDropTracker> enterPageArea(PageArea& area, int16_t master, SysPoint point) {
    auto tracker = std::make_unique<MasterDropTracker>(area, master, true);
    tracker->trackPageDrag(point);
    return tracker;
}

// Moves one row or column a call. Vertical is tried first, and a direction with nothing left
// passes on to the next test, so a point beyond a corner can still scroll sideways. With 10
// spreads and 4 rows in view, scrolling down ends at value 6, as 6 + 4 is no longer below 10.
// Repainting is left to the caller.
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

// The anchor keeps its value. With nothing selected, the next modifier click counts as a plain one
// and sets it anew.
void clearPageSelection(PageArea&) {
    if (pageSelection) pageSelection->clearAll();
}

void selectPageRange(PageArea&, int32_t page) {
    if (!pageSelection) return;
    // The anchor itself does not move, so repeated range clicks turn on the same page: with anchor
    // 4, a click on 2 selects 2 to 4, and a following click on 6 selects 4 to 6.
    const int32_t anchor = pageSelectionAnchor < 0 ? page : pageSelectionAnchor;
    pageSelection->clearAll();
    pageSelection->setRange(std::min(anchor, page), std::max(anchor, page), true);
}

// modifiers are those of the press. During a page drag, outside gets the points with false and,
// once the tracker is gone, the last one with true.
int32_t clickPageArea(PageArea& area, SysPoint point, uint8_t modifiers, bool doubleClick, const DragOutside& outside) {
    DocumentRecord* layout = currentDocument();
    if (!layout || !pageSelection) return 0;
    int32_t page = -1;
    const int32_t hit = area.hitTestPage(point, &page);
    if (hit == 2) {
        // A label shows its page in the layout view.
        SysPoint last{};
        followDrag(area, point, &last);
        int32_t released = -1;
        // Works like a button: the release must be on the label where the press was. The test
        // comes after any scrolling, so it uses the label's present place.
        if (area.hitTestPage(last, &released) == 2 && released == page && layout->layoutView) {
            if (layout->layoutView->showsMasterPages()) showMasterPage(*layout->layoutView, 0, true);
            layout->layoutView->setScrollPage(page + 1);
            markCurrentPage(area, page);
        }
    } else if (hit == 1) {
        // Without a selection there is nothing to extend or toggle, so such a click falls through
        // to the plain case.
        const bool haveSelection = pageSelection->count() > 0 && editable(*layout);
        uint8_t extend = kModifierExtend, toggle = kModifierToggle;
        // Swapping the local masks trades the roles of the two keys and leaves the tests below as
        // they are.
        if (appPreferenceByte(kPrefSwapModifiersByte) & kPrefSwapModifiersBit) std::swap(extend, toggle);
        if (haveSelection && (modifiers & extend)) {
            selectPageRange(area, page);
        } else if (haveSelection && (modifiers & toggle)) {
            pageSelection->isSelected(page) ? pageSelection->deselectPage(page) : pageSelection->selectPage(page);
            // The anchor moves here even when the click took the page out of the selection.
            pageSelectionAnchor = static_cast<int16_t>(page);
        } else if (!pageSelection->isSelected(page)) {
            // Reached for an unselected page alone. A plain press on a selected one keeps the
            // whole selection, so that several pages can be dragged together.
            pageSelection->clearAll();
            pageSelection->selectPage(page);
            pageSelectionAnchor = static_cast<int16_t>(page);
        }
        if (doubleClick && layout->layoutView) {
            if (layout->layoutView->showsMasterPages()) showMasterPage(*layout->layoutView, 0, true);
            layout->layoutView->setScrollPage(page + 1);
            markCurrentPage(area, page);
        } else if (editable(*layout) && pageSelection->isSelected(page)) {
            // The condition above asks for the selection again because a toggle click may just
            // have removed this page, which leaves nothing to drag.
            draggedCellCount = pageSelection->count();
            PageDrag drag;
            drag.pages = true;
            drag.grabbedPage = static_cast<int16_t>(page);
            SysPoint last = point;
            bool moved = false;
            {
                // Kept in a block of its own so that the outlines are erased and the cursor
                // restored before the pages move.
                PageMoveTracker tracker(area, drag, point);
                while (MouseStillDown()) {
                    last = pagesPaletteMouse();
                    moved |= !(last == point);
                    // Nothing is tracked until the pointer leaves the start point, so a simple
                    // click neither flashes outlines nor moves pages.
                    if (!moved) continue;
                    tracker.trackPageDrag(last);
                    if (outside) outside(last, false);
                }
            }
            if (moved && outside) outside(last, true);
            PageDrop drop;
            if (moved && area.resolvePageDrop(last, drag, &drop)) dropPages(area, drop);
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
    // Read before the move, which can change the numbers and positions info describes.
    if (!area.pageInfo(drop.target + 1, &info)) return -50;
    // The selection's page numbers are 1-based.
    const auto selected = [&](int32_t page) { return std::binary_search(pages.begin(), pages.end(), static_cast<int16_t>(page)); };
    // The place counts the spread's pages that stay.
    const int32_t end = drop.cursor == kDropBefore ? info.position : info.position + 1;
    // In a spread of pages 4, 5 and 6, dropping page 4 after page 6 gives end 3; pages 5 and 6
    // stay, so position is 2 and not 3.
    int32_t position = 0;
    for (int32_t p = 0; p < end; ++p) position += selected(info.firstPage + p) ? 0 : 1;
    // Counts the pages before this spread that do not move. In the example pages 1 to 3 stay, so
    // the moved page is selected at 3 + 2 = 5 counted from 0, which is page 6.
    int32_t staying = 0;
    for (int32_t page = 1; page < info.firstPage; ++page) staying += selected(page) ? 0 : 1;
    const std::vector<int32_t> moved(pages.begin(), pages.end());
    const int32_t err = movePagesIntoSpread(layout, moved, info.spread, position);
    // Any other answer leaves the selection as it was.
    if (err == 0) {
        pageSelection->clearAll();
        const int32_t first = staying + position;  // 0-based
        pageSelection->setRange(first, first + static_cast<int32_t>(pages.size()) - 1, true);
    }
    return err;
}

}  // namespace

// The pages to move come from the selection and not from drop, so it must still be the selection
// the drag began with.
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
        // dropPagesIntoSpread looks pages up by binary search, which needs them in ascending
        // order.
        std::sort(pages.begin(), pages.end());
        const int32_t err = dropPagesIntoSpread(area, *layout, drop, pages);
        if (layout->layoutView) layout->layoutView->documentRefresh();
        refreshPalettePane3();
        // An answer of 1 from the move is passed on as 0. The view and the palette have been
        // refreshed by now, whatever the move answered.
        return err == 1 ? 0 : err;
    }
    // Each run of selected pages makes whole spreads; the runs move together, in their
    // order, as one step (the selection stays with the pages).
    std::vector<std::pair<int32_t, int32_t>> runs;
    for (int16_t page : pages) {
        // A page that follows directly extends the last run: 2, 3, 5 becomes (2, 3) and (5, 5).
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

// With dialogDrop set this also reads dropModeFlags, so the resolvePageDrop call that filled drop
// has to be the latest one.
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
        // Before the first spread, boundary 0 becomes target 1 and the flags are just 0x80 | 0x2 =
        // 0x82. Elsewhere the target is kept and the resolved flags stay in: a drop beside a row's
        // last page gives 0x8 | 0x40 | 0x80 = 0xC8.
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
        // Page numbers count from 1 here, while the target counts from 0.
        err = applyMasterToPages(*layout, {drop.target + 1}, master);
    } else if (drop.cursor == kDropNewSpread) {
        // A new page at the spread boundary, with the master.
        int32_t after = 0;
        // Turns the boundary into a page count: boundary 2 behind spreads of 1 and 2 pages gives
        // 3, and the new page becomes number 4, after + 1.
        for (int32_t s = 1; s <= drop.target; ++s)
            if (const SpreadRecord* spread = documentSpreadAt(*layout, s)) after += spreadPageCount(*spread);
        err = insertPagesWithUndo(after, 1, kDropModeCheckB);
        if (err == 0) {
            // Waits for a successful insertion, because until then after + 1 names a different
            // page or none.
            err = applyMasterToPages(*layout, {after + 1}, master);
            ++insertedPageCount;
        }
    } else {
        // Beside a page: a page with the master goes into that page's spread.
        PageCellInfo info{};
        if (!area.pageInfo(drop.target + 1, &info)) return -50;
        // No page leaves the spread, so the position needs no correction as in
        // dropPagesIntoSpread: before position 1 is 1, after it is 2.
        const int32_t position = drop.cursor == kDropBefore ? info.position : info.position + 1;
        err = insertPagesIntoSpread(*layout, info.spread, position, 1, master);
        if (err == 0) ++insertedPageCount;
    }
    if (layout->layoutView) layout->layoutView->documentRefresh();
    refreshPalettePane3();
    return err;
}

// Answers -50 when the last point offers no drop, else what dropMaster answers. released is filled
// in both cases, so the caller can act on a release elsewhere.
int32_t trackMasterDrop(PageArea& area, int16_t master, SysPoint* released, const DragOutside& outside) {
    PageDrag drag;
    drag.master = master;
    // The tracker and the final resolve share this setting; if they differed, the feedback could
    // promise another drop than the one carried out.
    drag.ontoPages = (appPreferenceByte(kPrefDropOntoPagesByte) & kPrefDropOntoPagesBit) != 0;
    // Read before the loop, so last is a real point even when the button is already up.
    SysPoint last = pagesPaletteMouse();
    {
        MasterDropTracker tracker(area, master, drag.ontoPages);
        while (MouseStillDown()) {
            last = pagesPaletteMouse();
            tracker.trackPageDrag(last);
            if (outside) outside(last, false);
        }
        // The tracker goes first: its outline is erased and a highlighted page given back.
    }
    if (outside) outside(last, true);
    if (released) *released = last;
    PageDrop drop;
    if (!area.resolvePageDrop(last, drag, &drop)) return -50;
    // The modifier is read after the release, so the user can still choose the dialog during the
    // drag.
    return dropMaster(area, drop, master, (EventModifierByte() & kModifierDialogDrop) != 0);
}
