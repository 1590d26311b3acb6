#include "toolbox/ui/scroll_bars.h"

#include <algorithm>
#include <map>
#include <utility>

#include "toolbox/device_context.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/gdi_objects.h"
#include "toolbox/ui/window_messages.h"
#include "toolbox/ui/windows.h"

namespace {
constexpr ColorRef kScrollTrackColour = 0xE0E0E0, kScrollThumbColour = 0xA0A0A0;
constexpr uint32_t kScrollBarVerticalStyle = 0x01;
constexpr int64_t kScrollThumbMinimum = 8;
std::map<std::pair<HWND, int>, ScrollInfo>& bars() {
    static std::map<std::pair<HWND, int>, ScrollInfo> b;
    return b;
}

void clampPosition(ScrollInfo& s) {
    int64_t top = int64_t{s.max} - (s.page ? int64_t{s.page} - 1 : 0);
    s.pos = static_cast<int32_t>(std::clamp<int64_t>(s.pos, s.min, std::max<int64_t>(top, s.min)));
}

bool known(HWND w, int bar) { return IsWindow(w) && bar >= SB_HORZ && bar <= SB_CTL; }

// A bar control draws its track and, while it has something to scroll, its thumb; the
// style's low bit says it is vertical.
void paintBar(HWND w) {
    PaintInfo paint{};
    HDC dc = BeginPaint(w, &paint);
    if (!dc) return;
    SysRect r{};
    GetClientRect(w, &r);
    const ScrollInfo& s = bars()[{w, SB_CTL}];
    HBRUSH track = CreateSolidBrush(kScrollTrackColour), thumb = CreateSolidBrush(kScrollThumbColour);
    FillRect(dc, &r, track);
    const bool vertical = (GetWindowLongA(w, GWL_STYLE) & kScrollBarVerticalStyle) != 0;
    const int64_t span = int64_t{s.max} - s.min + 1;
    if (IsWindowEnabled(w) && span > 0 && s.page > 0 && s.page < span) {
        const int64_t length = vertical ? r.bottom - r.top : r.right - r.left;
        const int64_t size = std::max<int64_t>(length * s.page / span, kScrollThumbMinimum);
        const int64_t start = (length - size) * (int64_t{s.pos} - s.min) / std::max<int64_t>(span - s.page, 1);
        SysRect t = r;
        if (vertical) t.top = static_cast<int32_t>(r.top + start), t.bottom = static_cast<int32_t>(t.top + size);
        else t.left = static_cast<int32_t>(r.left + start), t.right = static_cast<int32_t>(t.left + size);
        FillRect(dc, &t, thumb);
    }
    DeleteObject(track);
    DeleteObject(thumb);
    EndPaint(w, &paint);
}

LRESULT scrollBarProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    if (m == WM_PAINT) {
        paintBar(w);
        return 0;
    }
    return DefWindowProcA(w, m, wp, lp);
}
}  // namespace

int32_t SetScrollInfo(HWND w, int bar, const ScrollInfo* info, bool redraw) {
    if (!known(w, bar) || !info) return 0;
    ScrollInfo& s = bars()[{w, bar}];
    if (info->mask & SIF_RANGE) {
        s.min = info->min;
        s.max = std::max(info->min, info->max);
    }
    if (info->mask & SIF_PAGE) {
        int64_t span = int64_t{s.max} - s.min + 1;
        s.page = static_cast<uint32_t>(std::min<int64_t>(info->page, span));
    }
    if (info->mask & SIF_POS) s.pos = info->pos;
    if (info->mask & SIF_TRACKPOS) s.trackPos = info->trackPos;
    clampPosition(s);
    if (redraw && bar == SB_CTL) InvalidateRect(w, nullptr, true);
    return s.pos;
}

bool GetScrollInfo(HWND w, int bar, ScrollInfo* info) {
    if (!known(w, bar) || !info) return false;
    const ScrollInfo& s = bars()[{w, bar}];
    if (info->mask & SIF_RANGE) {
        info->min = s.min;
        info->max = s.max;
    }
    if (info->mask & SIF_PAGE) info->page = s.page;
    if (info->mask & SIF_POS) info->pos = s.pos;
    if (info->mask & SIF_TRACKPOS) info->trackPos = s.trackPos;
    return true;
}

int32_t SetScrollPos(HWND w, int bar, int32_t pos, bool redraw) {
    int32_t old = GetScrollPos(w, bar);
    ScrollInfo info;
    info.mask = SIF_POS;
    info.pos = pos;
    SetScrollInfo(w, bar, &info, redraw);
    return old;
}

int32_t GetScrollPos(HWND w, int bar) {
    ScrollInfo info;
    info.mask = SIF_POS;
    return GetScrollInfo(w, bar, &info) ? info.pos : 0;
}

void ScrollBarRegisterClass() { RegisterSystemClass(kScrollBarClassName, scrollBarProc); }

void ScrollBarsForgetWindow(HWND w) {
    for (int bar = SB_HORZ; bar <= SB_CTL; ++bar) bars().erase({w, bar});
}
