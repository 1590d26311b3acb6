#include "toolbox/ui/scroll_bars.h"

#include <algorithm>
#include <map>
#include <utility>

#include "toolbox/ui/windows.h"

namespace {
std::map<std::pair<HWND, int>, ScrollInfo>& bars() {
    static std::map<std::pair<HWND, int>, ScrollInfo> b;
    return b;
}

void clampPosition(ScrollInfo& s) {
    int64_t top = int64_t{s.max} - (s.page ? int64_t{s.page} - 1 : 0);
    s.pos = static_cast<int32_t>(std::clamp<int64_t>(s.pos, s.min, std::max<int64_t>(top, s.min)));
}

bool known(HWND w, int bar) { return IsWindow(w) && bar >= SB_HORZ && bar <= SB_CTL; }

LRESULT scrollBarProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }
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
