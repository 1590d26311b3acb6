/*
 * Implements the list box window class: one procedure answers the list messages from a map of
 * rows, scroll position and font kept per window. Messages that change rows, selection or
 * scrolling only alter that state and invalidate the window; WM_PAINT later draws from it. The
 * state appears with a window's first message and is erased at WM_NCDESTROY.
 */
#include "toolbox/ui/list_box.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "toolbox/device_context.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/gdi_objects.h"
#include "toolbox/ui/text_controls.h"
#include "toolbox/ui/window_controls.h"
#include "toolbox/ui/window_messages.h"
#include "toolbox/ui/windows.h"

namespace {

struct Row {
    std::string text;
    bool selected = false;
};
struct ListState {
    std::vector<Row> rows;
    int32_t top = 0;
    uint32_t font = 0;
};
std::map<HWND, ListState>& lists() {
    static std::map<HWND, ListState> s;
    return s;
}

constexpr LRESULT kListError = -1;

LRESULT listBoxProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    // Looking the window up creates an empty state when there is none, so no creation message is
    // needed.
    ListState& s = lists()[w];
    const auto count = static_cast<int32_t>(s.rows.size());
    const auto index = static_cast<int32_t>(wp);
    switch (m) {
    case LB_ADDSTRING:
        s.rows.push_back({lp ? reinterpret_cast<const char*>(lp) : ""});
        InvalidateRect(w, nullptr, false);
        // The count was taken before the row was added, so it is the new row's index: the third
        // row answers 2.
        return count;
    case LB_GETCOUNT: return count;
    case LB_GETTEXT: {
        const auto row = static_cast<int32_t>(wp);
        if (row < 0 || row >= count || !lp) return kListError;
        // Copies the ending zero too, so the caller's buffer needs one byte more than the length
        // answered.
        std::memcpy(reinterpret_cast<char*>(lp), s.rows[size_t(row)].text.c_str(), s.rows[size_t(row)].text.size() + 1);
        return static_cast<LRESULT>(s.rows[size_t(row)].text.size());
    }
    case LB_SETSEL: {
        // wParam selects or deselects; lParam the row, -1 for every row.
        const auto row = static_cast<int32_t>(lp);
        if (row < -1 || row >= count) return kListError;
        for (int32_t i = 0; i < count; ++i)
            if (row == -1 || i == row) s.rows[size_t(i)].selected = wp != 0;
        InvalidateRect(w, nullptr, false);
        return 0;
    }
    case LB_GETSEL: return index >= 0 && index < count ? LRESULT(s.rows[size_t(index)].selected) : kListError;
    case LB_GETTOPINDEX: return s.top;
    case LB_SETTOPINDEX: {
        // An empty list still accepts index 0.
        if (index < 0 || index >= std::max(count, 1)) return kListError;
        // The list scrolls no further than its last row at the bottom.
        SysRect r{};
        GetClientRect(w, &r);
        // At least 1, even for a window lower than one row.
        const int32_t visible = std::max<int32_t>((r.bottom - r.top) / kListBoxRowHeight, 1);
        // With 10 rows and 4 visible the top stops at 6, so asking for 8 gives 6; when all rows
        // fit it is 0.
        s.top = std::min(index, std::max(count - visible, 0));
        InvalidateRect(w, nullptr, false);
        return 0;
    }
    case LB_GETITEMHEIGHT: return kListBoxRowHeight;
    case LB_ITEMFROMPOINT: {
        // The row in the low word; the high word 1 when the point lies below the rows.
        const auto y = static_cast<int16_t>((lp >> 16) & 0xFFFF);
        // With top 3, a point two and a half row heights down lies in row 5.
        const int32_t row = s.top + std::max<int32_t>(y, 0) / kListBoxRowHeight;
        if (count == 0) return 0x10000;
        // Below the last of 5 rows this answers 0x10004: the flag and the nearest row, 4.
        if (row >= count) return LRESULT(0x10000 | (count - 1));
        return row;
    }
    case WM_SETFONT: s.font = static_cast<uint32_t>(wp); return 0;
    case WM_GETFONT: return s.font;
    case WM_PAINT: {
        PaintInfo paint{};
        HDC dc = BeginPaint(w, &paint);
        // Returns before the brushes exist, so there is nothing to delete on this path.
        if (!dc) return 0;
        SysRect r{};
        GetClientRect(w, &r);
        HBRUSH field = CreateSolidBrush(0xFFFFFF), mark = CreateSolidBrush(0xC08040);
        FillRect(dc, &r, field);
        SetBkMode(dc, kBkTransparent);
        // Starts at the top row and stops at the window's lower edge; the last row drawn may be
        // cut off there.
        for (int32_t i = s.top, y = 0; i < count && y < r.bottom; ++i, y += kListBoxRowHeight) {
            SysRect row{r.left, y, r.right, y + kListBoxRowHeight};
            if (s.rows[size_t(i)].selected) FillRect(dc, &row, mark);
            TextOutA(dc, 2, y + 1, s.rows[size_t(i)].text.c_str(), int32_t(s.rows[size_t(i)].text.size()));
        }
        // The brushes are made anew for each paint, so leaving them would leak two each time.
        DeleteObject(field);
        DeleteObject(mark);
        EndPaint(w, &paint);
        return 0;
    }
    // The reference s dangles after this erase; only the default procedure may follow.
    case WM_NCDESTROY: lists().erase(w); break;
    default: break;
    }
    return DefWindowProcA(w, m, wp, lp);
}

}  // namespace

// Has to run before a window of this class can be created.
void ListBoxRegisterClass() { RegisterSystemClass(kListBoxClassName, listBoxProc); }
