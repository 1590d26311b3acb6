/*
 * Keeps one strip of tabs per window in a map and serves the tab control's messages from it.
 * Inserting or changing a tab measures its label once and stores the width; painting and hit
 * testing both add up those widths from the left, so a click lands on the tab that was drawn
 * there. A message sets the selection silently, while a click wraps the change in two
 * notifications. The strip appears with a window's first message and goes with WM_NCDESTROY.
 */
#include "toolbox/ui/tab_controls.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "toolbox/device_context.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/gdi_objects.h"
#include "toolbox/ui/window_controls.h"
#include "toolbox/ui/window_messages.h"
#include "toolbox/ui/windows.h"

namespace {

constexpr int32_t kTabPadding = 12;

struct Tab {
    std::string label;
    int32_t image = -1;
    int32_t width = kTabPadding;  // the label's width in the control's font, with padding
};
struct Strip {
    std::vector<Tab> tabs;
    int32_t selected = -1;
};
// A function static, made on first use. A std::map keeps references to its entries valid while
// others are added, so tabProc can hold one strip while other windows gain theirs.
std::map<HWND, Strip>& strips() {
    static std::map<HWND, Strip> s;
    return s;
}

int32_t tabWidth(const Tab& t) { return t.width; }

// Must run after each label change, since painting and hit testing read the stored width. Without
// a device context the size stays 0 and the tab gets the bare padding, 12.
void measure(HWND w, Tab& t) {
    HDC dc = GetDC(w);
    SysSize size{0, 0};
    if (dc) {
        GetTextExtentPoint32A(dc, t.label.c_str(), static_cast<int32_t>(t.label.size()), &size);
        ReleaseDC(w, dc);
    }
    t.width = size.cx + kTabPadding;
}

// Tabs are half-open ranges: widths 40 and 30 give 0 to 39 and 40 to 69, so x = 40 is the second
// tab. Past the last tab the answer is -1.
int32_t hitTest(const Strip& s, SysPoint p) {
    int32_t x = 0;
    for (size_t i = 0; i < s.tabs.size(); ++i) {
        const int32_t w = tabWidth(s.tabs[i]);
        if (p.x >= x && p.x < x + w && p.y >= 0) return static_cast<int32_t>(i);
        x += w;
    }
    return -1;
}

void notifySelf(HWND w, int32_t code) {
    NotifyHeader header{w, static_cast<uintptr_t>(GetWindowLongA(w, GWL_ID)), code};
    SendMessageA(w, WM_NOTIFY, header.id, reinterpret_cast<LPARAM>(&header));
}

void paint(HWND w, const Strip& s) {
    PaintInfo info{};
    HDC dc = BeginPaint(w, &info);
    if (!dc) return;
    SysRect r{};
    GetClientRect(w, &r);
    HBRUSH face = CreateSolidBrush(kFrameFaceColour), selected = CreateSolidBrush(0xFFFFFF);
    FillRect(dc, &r, face);
    SetBkMode(dc, kBkTransparent);
    int32_t x = 0;
    for (size_t i = 0; i < s.tabs.size(); ++i) {
        SysRect t{x, r.top, x + tabWidth(s.tabs[i]), r.bottom - 2};
        if (static_cast<int32_t>(i) == s.selected) FillRect(dc, &t, selected);
        DrawEdge(dc, &t, EDGE_RAISED, BF_LEFT | BF_RIGHT | BF_BOTTOM);
        // Half the padding, 6, goes before the text and the other half remains after it.
        TextOutA(dc, x + kTabPadding / 2, r.top + 4, s.tabs[i].label.c_str(), static_cast<int32_t>(s.tabs[i].label.size()));
        x = t.right;
    }
    DeleteObject(face);
    DeleteObject(selected);
    EndPaint(w, &info);
}

LRESULT tabProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    Strip& s = strips()[w];
    const auto count = static_cast<int32_t>(s.tabs.size());
    switch (m) {
    case TCM_GETITEMCOUNT: return count;
    case TCM_GETCURSEL: return s.selected;
    // Answers the previous selection, or -1 for an index out of range, which changes nothing. No
    // notification is sent.
    case TCM_SETCURSEL: {
        const int32_t old = s.selected;
        const auto at = static_cast<int32_t>(wp);
        if (at < 0 || at >= count) return -1;
        s.selected = at;
        InvalidateRect(w, nullptr, false);
        return old;
    }
    case TCM_INSERTITEMW: {
        const auto* item = reinterpret_cast<const TabItem*>(lp);
        if (!item) return -1;
        const auto at = static_cast<int32_t>(std::clamp<WPARAM>(wp, 0, static_cast<WPARAM>(count)));
        Tab t;
        if ((item->mask & TCIF_TEXT) && item->text) t.label = item->text;
        if (item->mask & TCIF_IMAGE) t.image = item->image;
        measure(w, t);
        // The selection follows its tab: with tab 1 selected, an insertion at 0 makes it 2. With
        // nothing selected, tab 0 becomes the selection.
        s.tabs.insert(s.tabs.begin() + at, t);
        if (s.selected < 0) s.selected = 0;
        else if (at <= s.selected && count > 0) ++s.selected;
        InvalidateRect(w, nullptr, false);
        return at;
    }
    case TCM_SETITEMW: {
        const auto* item = reinterpret_cast<const TabItem*>(lp);
        const auto at = static_cast<int32_t>(wp);
        if (!item || at < 0 || at >= count) return 0;
        if ((item->mask & TCIF_TEXT) && item->text) s.tabs[at].label = item->text;
        if (item->mask & TCIF_IMAGE) s.tabs[at].image = item->image;
        measure(w, s.tabs[at]);
        InvalidateRect(w, nullptr, false);
        return 1;
    }
    case TCM_DELETEITEM: {
        const auto at = static_cast<int32_t>(wp);
        if (at < 0 || at >= count) return 0;
        s.tabs.erase(s.tabs.begin() + at);
        // Deleting the selected tab leaves none selected; deleting one before it moves the index
        // down by one.
        if (s.selected == at) s.selected = -1;
        else if (s.selected > at) --s.selected;
        InvalidateRect(w, nullptr, false);
        return 1;
    }
    case TCM_HITTEST: {
        auto* hit = reinterpret_cast<TabHitTest*>(lp);
        return hit ? hitTest(s, hit->point) : -1;
    }
    case TCM_SETIMAGELIST: return 0;
    case WM_LBUTTONDOWN: {
        // The halves are signed 16-bit coordinates: 0xFFFF is -1, not 65535.
        const int32_t at = hitTest(s, {static_cast<int16_t>(lp & 0xFFFF), static_cast<int16_t>((lp >> 16) & 0xFFFF)});
        if (at >= 0 && at != s.selected) {
            notifySelf(w, TCN_SELCHANGING);
            // Looked up afresh, because the notification ran other code that may have changed the
            // map.
            strips()[w].selected = at;
            InvalidateRect(w, nullptr, false);
            notifySelf(w, TCN_SELCHANGE);
        }
        return 0;
    }
    case WM_PAINT: paint(w, s); return 0;
    case WM_NCDESTROY: strips().erase(w); break;
    default: break;
    }
    return DefWindowProcA(w, m, wp, lp);
}

}  // namespace

void TabControlRegisterClass() { RegisterSystemClass(kTabControlClassName, tabProc); }

// Uses find, so asking about an unknown window adds no strip. The pointer lasts until that label
// is changed or its tab moves or goes.
const char* TabControlLabel(HWND tabs, int32_t index) {
    auto it = strips().find(tabs);
    if (it == strips().end() || index < 0 || index >= static_cast<int32_t>(it->second.tabs.size())) return "";
    return it->second.tabs[index].label.c_str();
}
