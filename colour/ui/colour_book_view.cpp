/*
 * Runs the colour-book view: a row of page columns, each a stack of colour cells, with a scroll
 * bar below. createColourBookView installs the BookViewRecord in the view item and must come
 * first, since the event handler finds its state there. Mouse events become a page and position
 * through cellAt, while keys and scroll requests go to colourBookViewKey. Dragging and keys work
 * on a copy of view.now and hand it to setColourBookView at the end.
 */
#include "colour/ui/colour_book_view.h"

#include <algorithm>
#include <cstring>

#include "colour/colour_model.h"
#include "colour/colour_model_calls.h"
#include "colour/ui/colour_picker_controls.h"
#include "toolbox/api_error.h"
#include "toolbox/clock.h"
#include "toolbox/ui/dialog_manager.h"

namespace {

// areaOf leaves this strip out of the cells and createColourBookView puts the scroll bar into it,
// so both must use the same height.
constexpr int32_t kScrollBarHeight = 15;
// Typing pauses longer than this (in ticks) start a new name.
constexpr uint32_t kTypingPauseTicks = 120;

BookViewRecord* recordOf(int16_t item) { return reinterpret_cast<BookViewRecord*>(DlgUserItemData(item)); }

bool cellEmpty(const BookViewState& s, int32_t page, int32_t position) {
    // The text itself is not used; a nonzero answer of the call is what marks the cell as empty.
    char value[kColourValueTextBytes] = {};
    return callColourModel504(s.model, page, position, value) != 0;
}

// Steps the position back while the cell there is empty.
void stepBack(const BookViewState& s, int32_t page, int32_t& position) {
    while (position > 0 && cellEmpty(s, page, position)) --position;
}

int32_t fail(int32_t status) {
    setLastError(status);
    reportApiError();
    return status;
}

// The page and position under a point of the view.
struct Cell {
    int32_t page, position;
};
// The position is limited to the page but the page is not, so callers must check it against the
// page count. With 7 cells in a height of 215 a cell is 30 high: a point 95 down is in position 3,
// and one 212 down would give 7 and is held at 6.
Cell cellAt(int16_t item, const BookViewState& s, SysPoint p, const SysRect& area) {
    const int32_t width = std::max(1, area.right - area.left);
    const int32_t cellHeight = s.perPage > 0 ? std::max(1, (area.bottom - area.top) / s.perPage) : 1;
    const int32_t page = s.firstPage + (p.x - area.left) * kBookViewColumns / width;
    // Multiplying before dividing keeps columns even when the width is no multiple of their
    // number.
    const int32_t position = std::clamp((p.y - area.top) / cellHeight, 0, std::max(0, s.perPage - 1));
    (void)item;
    return {page, position};
}

SysRect areaOf(int16_t item) {
    IntRect r{};
    DlgGetItemRect(item, &r);
    return SysRect{r.left, r.top, r.right, r.bottom - kScrollBarHeight};
}

// A drag past either side scrolls by the distance in 8-pixel steps and selects the page
// that comes in at the mouse's position.
void dragPast(int16_t item, BookViewRecord& view, SysPoint p, const SysRect& area) {
    BookViewState s = view.now;
    const int32_t old = s.firstPage;
    if (p.x > area.right) {
        // A point 20 pixels outside scrolls by 2 pages, one 5 pixels outside still by 1. The limit
        // keeps the last columns filled, and is 0 for a short book.
        s.firstPage = std::min(std::max(0, s.pageCount - kBookViewColumns), s.firstPage + std::max(1, (p.x - area.right) / 8));
    } else {
        s.firstPage = std::max(0, s.firstPage - std::max(1, (area.left - p.x) / 8));
    }
    // At either end of the book nothing moves, so the selection stays too.
    if (s.firstPage == old) return;
    view.tracked = 1;
    const int32_t page = p.x > area.right ? std::min(s.firstPage + 2, s.pageCount - 1) : s.firstPage;
    // The point lies beside the area, so the page from cellAt would be wrong; its position still
    // holds.
    const int32_t position = cellAt(item, s, p, area).position;
    // Over an empty cell the view scrolls but keeps its selection.
    if (!cellEmpty(s, page, position)) {
        s.selectedPage = page;
        s.selectedPosition = position;
    }
    setColourBookView(item, s, true);
}

void clickAt(int16_t item, BookViewRecord& view, SysPoint p, const SysRect& area) {
    if (p.y < area.top || p.y >= area.bottom || p.x < area.left || p.x >= area.right) return;
    view.tracked = 1;
    const Cell c = cellAt(item, view.now, p, area);
    // In a short book the point may lie in a column without a page; the page count is tested first
    // so that the model is not asked about it.
    if (c.page < view.now.pageCount && !cellEmpty(view.now, c.page, c.position))
        selectBookColour(item, c.page, c.position, false);
}

// Scroll requests as keys.
int32_t keyOfScrollRequest(int32_t code) {
    // The codes are numbered like the Windows virtual keys. 0 means no key, and the caller then
    // does nothing.
    switch (code) {
    case 33: return kBookKeyPageUp;
    case 34: return kBookKeyPageDown;
    case 35: return kBookKeyEnd;
    case 36: return kBookKeyHome;
    case 37: return kBookKeyLeft;
    case 38: return kBookKeyUp;
    case 39: return kBookKeyRight;
    case 40: return kBookKeyDown;
    default: return 0;
    }
}

}  // namespace

int32_t createColourBookView(int16_t viewItem, int16_t scrollItem, DialogRecord* dialog) {
    // The item calls below work on the current dialog, so the given one is made current for their
    // time and the previous one restored on success and failure alike.
    DialogRecord* previous = dialog ? DlgSetCurrent(dialog) : nullptr;
    int32_t status = 0;
    IntRect r{};
    if (!DlgGetItemRect(viewItem, &r) || !DlgInstallUserItem(viewItem, colourBookViewEvent, int32_t(sizeof(BookViewRecord)))) {
        status = fail(kStatusNoViewWindow);
    } else {
        BookViewRecord* view = recordOf(viewItem);
        *view = BookViewRecord{};
        view->scrollItem = scrollItem;
        view->viewItem = viewItem;
        // The scroll bar lies over the bottom of the view: values 1 to 100, step 2.
        DlgDefineNumericItem(scrollItem, 1, 100, 2);
        // With a bottom of 200 the bar covers 185 to 200.
        DlgSetItemRect(scrollItem, IntRect{r.left, int16_t(r.bottom - kScrollBarHeight), r.right, r.bottom});
    }
    if (dialog) DlgSetCurrent(previous);
    return status;
}

int32_t colourBookViewEvent(int16_t item, const DialogEvent& event) {
    BookViewRecord* view = recordOf(item);
    if (!view) return fail(kStatusNoBookView);
    const SysRect area = areaOf(item);
    const SysPoint p = DlgValuePoint(event.value);
    switch (event.code) {
    case kUserItemScrolled:
        selectBookPage(item, DlgGetItemValue(view->scrollItem), false);
        return 0;
    case kUserItemFocus:
        DlgSetFocusItem(item);
        return 0;
    case kUserItemKey:
        colourBookViewKey(*view, event.detail, item);
        return 0;
    case kUserItemScrollRequest:
        // Scroll requests take the same path as the keyboard, so both move the selection by the
        // same rules.
        if (const int32_t key = keyOfScrollRequest(event.detail)) colourBookViewKey(*view, key, item);
        return 0;
    case kUserItemDraw:
        drawColourBookView(item, true);
        return 0;
    case kUserItemDrag:
        if (p.x > area.right || p.x < area.left) {
            dragPast(item, *view, p, area);
            return 0;
        }
        // A drag that stays between the sides selects like a click.
        [[fallthrough]];
    case kUserItemTrack:
        clickAt(item, *view, p, area);
        return 0;
    case kUserItemMouseDown:
        // The press just starts tracking; the colour is picked when the track or drag event
        // arrives.
        DlgTrackUserItem(item, true);
        return 0;
    default: return 0;
    }
}

void colourBookViewKey(BookViewRecord& view, int32_t key, int16_t viewItem) {
    BookViewState s = view.now;
    // Kept for the comparison at the end, because view.now may have changed by then.
    const BookViewState before = s;
    const int32_t pages = s.pageCount, perPage = s.perPage;
    auto typedSearch = [&] {
        if (!view.typed[0]) return;
        char value[kColourValueTextBytes] = {};
        int32_t page = -1, position = -1;
        // The typed name yields a value, and the value yields the page and position. If either
        // step fails the selection stays.
        if (callColourModel101(s.model, view.typed, 3, value) == 1 &&
            callColourModel501(s.model, value, &page, &position) == 0) {
            view.now = s;
            selectBookColour(viewItem, page, position, true);
            // selectBookColour works on the record, so the copy is taken again; otherwise the
            // store at the end would bring back the old selection.
            s = view.now;
        }
    };
    switch (key) {
    case kBookKeyHome: s.selectedPage = s.selectedPosition = s.firstPage = 0; break;
    case kBookKeyEnd:
        s.selectedPage = pages - 1;
        s.selectedPosition = perPage - 1;
        // Shows the last three pages: with 10 pages the first one shown is 7.
        if (pages > 3) s.firstPage = pages - 3;
        break;
    case kBookKeyBackspace: {
        const size_t n = strnlen(view.typed, sizeof view.typed);
        // The shortened name is searched at once; when no character is left the selection stays.
        // typedAt is not renewed.
        if (n > 0) view.typed[n - 1] = 0;
        typedSearch();
        break;
    }
    case kBookKeyPageUp:
        if (s.selectedPage >= 3) {
            s.selectedPage -= 3;
            s.firstPage -= 3;
            // The new page may hold fewer colours, so the position moves up to the nearest filled
            // cell.
            stepBack(s, s.selectedPage, s.selectedPosition);
            s.firstPage = std::max(0, s.firstPage);
        } else {
            s.selectedPage = s.selectedPosition = s.firstPage = 0;
        }
        break;
    case kBookKeyPageDown:
        if (s.selectedPage + 3 < pages) {
            s.selectedPage += 3;
            s.firstPage += 3;
            stepBack(s, s.selectedPage, s.selectedPosition);
            // With 10 pages, a first page of 5 goes to 8 and is held at 7.
            s.firstPage = std::min(s.firstPage, pages - 3);
        } else {
            s.selectedPage = pages - 1;
            s.selectedPosition = perPage - 1;
            stepBack(s, s.selectedPage, s.selectedPosition);
            s.firstPage = pages - 3;
        }
        break;
    case kBookKeyLeft:
        if (s.selectedPage > 0) {
            // The view scrolls only when the selection leaves its leftmost column; the right key
            // does the same at the third.
            if (s.firstPage == s.selectedPage) --s.firstPage;
            --s.selectedPage;
            stepBack(s, s.selectedPage, s.selectedPosition);
        }
        break;
    case kBookKeyRight:
        if (s.selectedPage < pages - 1) {
            if (s.firstPage + 2 == s.selectedPage) ++s.firstPage;
            ++s.selectedPage;
            stepBack(s, s.selectedPage, s.selectedPosition);
        }
        break;
    case kBookKeyUp:
        if (s.selectedPosition > 0) {
            --s.selectedPosition;
        } else if (s.selectedPage > 0) {
            --s.selectedPage;
            s.selectedPosition = perPage - 1;
            stepBack(s, s.selectedPage, s.selectedPosition);
            if (s.firstPage > s.selectedPage) --s.firstPage;
        }
        break;
    case kBookKeyDown:
        // An empty cell below ends the page just as its last position does, and the selection goes
        // on to the top of the next page.
        if (s.selectedPosition < perPage - 1 && !cellEmpty(s, s.selectedPage, s.selectedPosition + 1)) {
            ++s.selectedPosition;
        } else if (s.selectedPage < pages - 1) {
            ++s.selectedPage;
            s.selectedPosition = 0;
            if (s.firstPage + 3 == s.selectedPage) ++s.firstPage;
        }
        break;
    default: {
        const uint32_t now = TickCount();
        // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
        // is 32 ticks.
        if (now - view.typedAt > kTypingPauseTicks) view.typed[0] = 0;
        view.typedAt = now;
        const size_t n = strnlen(view.typed, sizeof view.typed);
        // Leaves room for the ending zero, at index 255 at the furthest; further characters are
        // dropped but the search still runs.
        if (n < 255) {
            view.typed[n] = char(key);
            view.typed[n + 1] = 0;
        }
        typedSearch();
        break;
    }
    }
    // The first page never goes below 0 (a book of fewer than three pages).
    s.firstPage = std::max(0, s.firstPage);
    setColourBookView(viewItem, s, true);
    // The dialog is told after the new values are stored, so its answer to the hit can read them.
    // A key that moved nothing sends no hit.
    if (s.selectedPage != before.selectedPage || s.selectedPosition != before.selectedPosition ||
        s.firstPage != before.firstPage)
        DlgCallItemHit(viewItem, kHitClick, 0);
}
