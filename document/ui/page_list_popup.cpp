/*
 * Runs a strip of page cells as a modal popup and turns the cell picked into the page its view
 * shows. runPageListPopup fills gState, creates the windows and pumps messages; the two window
 * procedures share that state, and hiding the popup is what ends the loop. Rows count from 0,
 * master pages first and document pages after them. The state must be filled before the popup
 * window is created, because WM_CREATE already reads it.
 */
#include "document/ui/page_list_popup.h"

#include <algorithm>

#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/rulers.h"
#include "document/layout_view.h"
#include "document/view_pages.h"
#include "toolbox/drawing_port.h"
#include "toolbox/interface_requests.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/window_messages.h"
#include "toolbox/ui/windows.h"

// Doubles as the guard against a second popup: it is set from creation until the loop has ended
// and the window is destroyed.
HWND pageListPopupWindow = 0;

namespace {

// The view shows master page m (0: the document pages); a view of a document switches
// through its page-set switch, which keeps the document-page place for the way back.
void showPageSet(LayoutView& view, int32_t m) {
    if (view.document()) showMasterPage(view, m, true);
    else view.setShowsMasterPages(m != 0);
}

constexpr uint32_t kBorderStyle = 0x00800000;
// Tested against flags0 | flags1 << 8, so this is bit 0x04 of flags1.
constexpr uint16_t kNoMasterRowsBit = 0x0400;
constexpr const char* kPopupClass = "GalleyPageListPopup";
constexpr const char* kListClass = "GalleyPageList";
constexpr const char* kEllipsis = "~";

// The popup's state: the view and its document, the rows and the selected cell.
struct PopupState {
    LayoutView* view = nullptr;
    DocumentRecord* record = nullptr;
    // Master rows and document pages together, so document page 1 is row masterRows.
    int32_t rows = 0;
    int32_t masterRows = 0;
    int32_t selection = -1;
    int32_t choice = kNoPageChosen;
    HWND list = 0;
};
// Reset at the start of each run, not at its end, so the last selection can still be read after
// the popup has closed.
PopupState gState;

// Finds the document by the view's id in the document table. Null for a null view, a table not yet
// built or an id without a valid entry.
DocumentRecord* recordOfView(const LayoutView* view) {
    if (!view || !documentTableBuilt()) return nullptr;
    const DocumentIndex index = documentTable().documentIndexOfId(view->documentId());
    return index >= 0 && documentTable().isValidDocumentIndex(index) ? documentTable().documentAtIndex(index) : nullptr;
}

// With cells 30 wide, x = 65 is row 2. Negative x is refused first, because -5 / 30 would truncate
// to row 0.
int32_t rowAt(int16_t x, int16_t y) {
    if (y < 0 || y >= kPageCellHeight || x < 0) return -1;
    const int32_t row = x / kPageCellWidth;
    return row < gState.rows ? row : -1;
}

// Only hides: the loop in runPageListPopup sees the window gone from view and destroys it there.
void hidePopup() {
    if (pageListPopupWindow) ShowWindow(pageListPopupWindow, SW_HIDE);
}

// The label of a row: the master page's number, or the document page's label with "*"
// for a page that starts a section.
std::string rowLabel(int32_t row) {
    if (!gState.record) return "";
    if (row < gState.masterRows) return "M" + std::to_string(row + 1);
    String label;
    pageLabelText(*gState.record, row - gState.masterRows + 1, label, false);
    return label.str();
}

// Each cell: a frame (inverted when selected) and its label, inset by 2 pixels.
void drawCells(HWND window) {
    DrawingPort* port = PortNewForWindow(window);
    if (!port) return;
    // The caller's port is made current again before the new one is disposed of, so the current
    // port is never a dead one.
    DrawingPort* previous = PortCurrent();
    PortSetCurrent(port);
    PortSetTextSize(9);
    for (int32_t row = 0; row < gState.rows; ++row) {
        const auto left = static_cast<int16_t>(row * kPageCellWidth);
        IntRect cell{left, 0, static_cast<int16_t>(left + kPageCellWidth), kPageCellHeight};
        // Set for each cell, because a selected cell leaves the colour white for its text.
        PortSetForeColor(ColorRefOf(0, 0, 0));
        if (row == gState.selection) PaintPenRect(&cell);
        else FramePenRect(&cell);
        if (row == gState.selection) PortSetForeColor(ColorRefOf(255, 255, 255));
        const std::vector<std::string> lines =
            fitPageLabel(rowLabel(row), kPageCellWidth - 4 - 4, textWidthInPort);
        // Centres the block of lines at 10 pixels a line: one line has its baseline at (36 - 10) /
        // 2 + 9 = 22, three lines have theirs at 12, 22 and 32.
        int16_t baseline = static_cast<int16_t>((kPageCellHeight - 10 * static_cast<int32_t>(lines.size())) / 2 + 9);
        for (const std::string& line : lines) {
            PenMoveTo(static_cast<int16_t>(left + std::max(1, (kPageCellWidth - textWidthInPort(line)) / 2)), baseline);
            PortDrawText(line.c_str(), static_cast<int16_t>(line.size()));
            baseline = static_cast<int16_t>(baseline + 10);
        }
    }
    PortSetCurrent(previous);
    PortDispose(port);
}

}  // namespace

// A layout with 5 master spreads gives 3 rows; counts of 2 or less give none. Without merged
// settings the flag word is 0, so the rows are shown.
int32_t pageListMasterRows(DocumentRecord& record) {
    const LayoutTypeSettings* merged = mergeDocumentChangeFlags(record);
    const uint16_t word = merged ? static_cast<uint16_t>(merged->flags0 | merged->flags1 << 8) : 0;
    if (word & kNoMasterRowsBit) return 0;
    return std::max(0, static_cast<int32_t>(record.settings.masterSpreadCount) - 2);
}

int32_t pageListRowCount(DocumentRecord& record) { return pageListMasterRows(record) + documentPageCount(record); }

// All four edges count as inside, unlike in rowAt, where the right edge of a cell already belongs
// to the next.
bool pointInShortRect(const IntRect& r, int16_t x, int16_t y) {
    return r.left <= x && x <= r.right && r.top <= y && y <= r.bottom;
}

// Measures through widthOf, so the result depends on the font the caller measures with. At one
// unit a character and width 3, "abcdefghijkl" is cut to "abcd~ijkl" and broken into "abc", "d~i"
// and "jkl".
std::vector<std::string> fitPageLabel(const std::string& label, int32_t width,
                                      const std::function<int32_t(const std::string&)>& widthOf) {
    if (widthOf(label) <= width) return {label};
    std::string text = label;
    if (widthOf(text) > 3 * width) {
        // Characters go alternately left and right of the middle until three widths hold it.
        std::string left = text.substr(0, text.size() / 2), right = text.substr(text.size() / 2);
        bool fromLeft = true;
        // Each pass removes one character, from the other half when the one whose turn it is has
        // run out, so the loop ends even if the width is never reached.
        while (!left.empty() || !right.empty()) {
            if (fromLeft && !left.empty()) left.pop_back();
            else if (!right.empty()) right.erase(0, 1);
            else left.pop_back();
            fromLeft = !fromLeft;
            text = left + kEllipsis + right;
            if (widthOf(text) <= 3 * width) break;
        }
    }
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        // A line takes at least one character, so one wider than the cell gets a line of its own
        // instead of an empty line before it.
        if (!line.empty() && widthOf(line + c) > width) {
            lines.push_back(line);
            line.clear();
        }
        line += c;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

int32_t pageListSelection() { return gState.selection; }

LRESULT pageListHotTrackProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    // The casts to 16 signed bits keep positions left of or above the window negative, which rowAt
    // relies on.
    const auto x = static_cast<int16_t>(lParam & 0xFFFF);
    const auto y = static_cast<int16_t>((lParam >> 16) & 0xFFFF);
    switch (message) {
    case WM_MOUSEMOVE: {
        const int32_t row = rowAt(x, y);
        // Moving off the cells leaves the last highlight standing.
        if (row >= 0 && row != gState.selection) {
            gState.selection = row;
            InvalidateRect(window, nullptr, false);
        }
        return 0;
    }
    case WM_LBUTTONUP:
        // Takes the highlighted cell, not the point of release: a click without a move picks the
        // cell selected at the start.
        gState.choice = gState.selection >= 0 ? gState.selection : kNoPageChosen;
        hidePopup();
        return 0;
    case WM_PAINT: {
        PaintInfo paint{};
        // BeginPaint and EndPaint mark the window as painted, without which WM_PAINT would keep
        // coming; the drawing itself goes through the port of drawCells.
        BeginPaint(window, &paint);
        drawCells(window);
        EndPaint(window, &paint);
        return 0;
    }
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

LRESULT pageListWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        SysRect client{};
        GetClientRect(window, &client);
        gState.list = CreateWindowExA(0, kListClass, "", WS_CHILD | WS_VISIBLE, 0, 0, client.right, client.bottom, window,
                                      static_cast<HMENU>(kPageListId), 0, nullptr);
        if (gState.record && gState.view) {
            // Master page 1 is scroll page 3, hence row 0. With 2 master rows, document page 4 is
            // row 2 + 4 - 1 = 5.
            const int32_t row = gState.view->showsMasterPages() ? gState.view->scrollPage() - 3
                                                                : gState.masterRows + gState.view->scrollPage() - 1;
            gState.selection = row >= 0 && row < gState.rows ? row : -1;
        }
        gState.choice = kNoPageChosen;
        return 0;
    }
    case WM_ACTIVATE:
        // A low word of 0 means the window is losing activation, so a click elsewhere closes the
        // popup with no choice made.
        if ((wParam & 0xFFFF) == 0) hidePopup();
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

int16_t runPageListPopup(HWND area, HWND button, LayoutView* view) {
    // Reached when the button is pressed while the loop of an earlier call still runs. It only
    // hides the window; that earlier call then leaves its loop and cleans up.
    if (pageListPopupWindow) {
        hidePopup();
        return kNoPageChosen;
    }
    gState = PopupState{};
    gState.view = view;
    gState.record = recordOfView(view);
    // Also catches a null view, so the code below can use view freely.
    if (!gState.record) return 0;
    gState.masterRows = pageListMasterRows(*gState.record);
    gState.rows = pageListRowCount(*gState.record);

    SysRect buttonRect{}, areaRect{};
    GetWindowRect(button, &buttonRect);
    GetWindowRect(area, &areaRect);
    // As many whole cells as fit between the button and the right edge of the area: 200 pixels
    // hold 6. The inner max keeps the upper bound from falling below 1, which std::clamp requires.
    const int32_t cells = std::clamp<int32_t>((areaRect.right - buttonRect.right) / kPageCellWidth, 1, std::max(1, gState.rows));
    int32_t top = buttonRect.bottom - kPageCellHeight;
    // When some rows do not fit, the window grows upward by the height of a horizontal scroll bar;
    // its bottom stays level with the button's.
    if (cells < gState.rows) top -= GetSystemMetrics(SM_CYHSCROLL);

    WindowClass popup;
    popup.proc = pageListWindowProc;
    popup.className = kPopupClass;
    RegisterClassA(&popup);
    WindowClass list;
    list.proc = pageListHotTrackProc;
    list.className = kListClass;
    // Must be registered before the popup is created, since its WM_CREATE makes the list window.
    RegisterClassA(&list);
    pageListPopupWindow = CreateWindowExA(0, kPopupClass, "", WS_POPUP | kBorderStyle, buttonRect.right, top,
                                          cells * kPageCellWidth, buttonRect.bottom - top, button, 0, 0, nullptr);
    ShowWindow(pageListPopupWindow, SW_SHOW);

    QueuedMessage m{};
    // Visibility is tested again after each dispatched message; WM_QUIT ends the loop too, with no
    // choice made.
    while (IsWindowVisible(pageListPopupWindow) && GetMessageA(&m, 0, 0, 0)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    const int32_t choice = gState.choice;
    DestroyWindow(pageListPopupWindow);
    pageListPopupWindow = 0;
    // A class can be unregistered only once its windows are destroyed, so this follows
    // DestroyWindow.
    UnregisterClassA(kPopupClass, 0);
    UnregisterClassA(kListClass, 0);
    const int32_t m1 = choice + 1;
    if (choice == kNoPageChosen || m1 > gState.rows) return 0;

    SetCursorById(-1);
    int16_t page;
    // With 2 master rows, choice 4 is document page 3, and choice 1 is master page 2 at scroll
    // page 4. The page set is switched before the scroll page is set, as the same number means
    // another page in the other set.
    if (choice >= gState.masterRows) {
        page = static_cast<int16_t>(choice - gState.masterRows + 1);
        if (view->showsMasterPages()) showPageSet(*view, 0);
        if (view->scrollPage() != page) view->setScrollPage(page);
    } else {
        page = static_cast<int16_t>(m1);
        if (!view->showsMasterPages() || view->scrollPage() != m1 + 2) {
            showPageSet(*view, m1);
            view->setScrollPage(m1 + 2);
        }
    }
    SetCursorById(0);
    // The number alone does not tell a master page from a document page; the view's page set does.
    return page;
}
