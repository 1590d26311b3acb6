/*
 * Keeps the range, page and position of scroll bars in one map keyed by window and bar, and paints
 * and runs the bar control windows from it. Painting and clicking compute the same layout from the
 * stored values, so a click hits what is drawn. A click never changes the position itself: it
 * sends scroll messages to the parent and leaves setting the position to others, through
 * SetScrollInfo. During a drag the bar stores just the track position.
 */
#include "toolbox/ui/scroll_bars.h"

#include <algorithm>
#include <map>
#include <utility>

#include "toolbox/device_context.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/gdi_objects.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/window_controls.h"
#include "toolbox/ui/window_messages.h"
#include "toolbox/ui/windows.h"

namespace {
constexpr ColorRef kScrollTrackColour = 0xE0E0E0, kScrollThumbColour = 0xA0A0A0;
constexpr uint32_t kScrollBarVerticalStyle = 0x01;
constexpr int64_t kScrollThumbMinimum = 8;
// The scroll codes a bar sends.
enum : int32_t {
    kBarLineUp = 0, kBarLineDown = 1, kBarPageUp = 2, kBarPageDown = 3, kBarThumbPosition = 4, kBarThumbTrack = 5,
    kBarEndScroll = 8,
};
// Callers index this map with [], so a bar that was never set gets a default entry on first use.
std::map<std::pair<HWND, int>, ScrollInfo>& bars() {
    static std::map<std::pair<HWND, int>, ScrollInfo> b;
    return b;
}

void clampPosition(ScrollInfo& s) {
    // The last position still shows a full page: range 0 to 99 with page 10 ends at 90, and with
    // page 0 at 99. The sum is done in 64 bits because the range may span all of int32_t.
    int64_t top = int64_t{s.max} - (s.page ? int64_t{s.page} - 1 : 0);
    // A range shrunk without a new page can put top below min; raising it to min keeps the bounds
    // of std::clamp in order.
    s.pos = static_cast<int32_t>(std::clamp<int64_t>(s.pos, s.min, std::max<int64_t>(top, s.min)));
}

bool known(HWND w, int bar) { return IsWindow(w) && bar >= SB_HORZ && bar <= SB_CTL; }

// Where the parts of a bar control lie along its axis: the two arrow boxes at its ends and,
// while it has something to scroll, its thumb between them. The style's low bit says the
// bar is vertical.
struct BarLayout {
    bool vertical = false;
    int64_t length = 0, arrow = 0;
    bool hasThumb = false;
    int64_t thumbStart = 0, thumbSize = 0;  // from the bar's start
};

BarLayout layoutOf(HWND w, const ScrollInfo& s) {
    BarLayout b;
    SysRect r{};
    GetClientRect(w, &r);
    b.vertical = (GetWindowLongA(w, GWL_STYLE) & kScrollBarVerticalStyle) != 0;
    b.length = b.vertical ? r.bottom - r.top : r.right - r.left;
    const int64_t across = b.vertical ? r.right - r.left : r.bottom - r.top;
    // Arrow boxes are square until the bar gets too short, then each takes half: a bar 200 long
    // and 16 wide has arrows of 16 and a track of 168, one 20 long has arrows of 10 and no track.
    b.arrow = std::min<int64_t>(across, b.length / 2);
    const int64_t span = int64_t{s.max} - s.min + 1;
    const int64_t trackLength = b.length - 2 * b.arrow;
    // No thumb for a disabled bar, a page of 0, a page that covers the whole range, or a track too
    // short for the smallest thumb.
    if (IsWindowEnabled(w) && span > 0 && s.page > 0 && s.page < span && trackLength > kScrollThumbMinimum) {
        b.hasThumb = true;
        // With range 0 to 99, page 10 and a track of 168 the thumb is 168 * 10 / 100 = 16 long. At
        // position 45 it starts at 16 + 152 * 45 / 90 = 92, halfway along its free way.
        b.thumbSize = std::max<int64_t>(trackLength * s.page / span, kScrollThumbMinimum);
        b.thumbStart =
            b.arrow + (trackLength - b.thumbSize) * (int64_t{s.pos} - s.min) / std::max<int64_t>(span - s.page, 1);
    }
    return b;
}

SysRect partRect(const SysRect& r, const BarLayout& b, int64_t from, int64_t size) {
    SysRect t = r;
    // Only the edges along the bar's axis change; across it the part fills the whole bar.
    if (b.vertical) t.top = static_cast<int32_t>(r.top + from), t.bottom = static_cast<int32_t>(r.top + from + size);
    else t.left = static_cast<int32_t>(r.left + from), t.right = static_cast<int32_t>(r.left + from + size);
    return t;
}

void paintBar(HWND w) {
    PaintInfo paint{};
    HDC dc = BeginPaint(w, &paint);
    if (!dc) return;
    SysRect r{};
    GetClientRect(w, &r);
    const BarLayout b = layoutOf(w, bars()[{w, SB_CTL}]);
    HBRUSH track = CreateSolidBrush(kScrollTrackColour), thumb = CreateSolidBrush(kScrollThumbColour);
    FillRect(dc, &r, track);
    for (int64_t at : {int64_t{0}, b.length - b.arrow}) {
        SysRect box = partRect(r, b, at, b.arrow);
        DrawEdge(dc, &box, EDGE_RAISED, BF_RECT | BF_MIDDLE);
    }
    if (b.hasThumb) {
        SysRect t = partRect(r, b, b.thumbStart, b.thumbSize);
        FillRect(dc, &t, thumb);
    }
    DeleteObject(track);
    DeleteObject(thumb);
    EndPaint(w, &paint);
}

// The bar tells its parent, as the system's bars do: the scroll message of its axis with
// the code, the bar itself in lParam.
void tellParent(HWND w, bool vertical, int32_t code) {
    if (HWND parent = GetParent(w))
        SendMessageA(parent, vertical ? WM_VSCROLL : WM_HSCROLL, static_cast<WPARAM>(code), static_cast<LPARAM>(w));
}

int64_t along(HWND w, bool vertical, SysPoint screen) {
    ScreenToClient(w, &screen);
    return vertical ? screen.y : screen.x;
}

// A click: an arrow scrolls a line, the track beside the thumb a page, the thumb follows
// the mouse until the button is released; every gesture ends with the end of scroll.
void clickBar(HWND w, LPARAM lp) {
    if (!IsWindowEnabled(w)) return;
    const BarLayout b = layoutOf(w, bars()[{w, SB_CTL}]);
    // The low half of lParam is x and the high half y, both signed 16-bit values, so the casts
    // keep negative coordinates negative.
    const int64_t at = b.vertical ? static_cast<int16_t>((lp >> 16) & 0xFFFF) : static_cast<int16_t>(lp & 0xFFFF);
    if (at < b.arrow) {
        tellParent(w, b.vertical, kBarLineUp);
    } else if (at >= b.length - b.arrow) {
        tellParent(w, b.vertical, kBarLineDown);
    } else if (!b.hasThumb) {
        // Nothing can scroll here, so the parent hears nothing, not even the end of scroll.
        return;
    } else if (at < b.thumbStart) {
        tellParent(w, b.vertical, kBarPageUp);
    } else if (at >= b.thumbStart + b.thumbSize) {
        tellParent(w, b.vertical, kBarPageDown);
    } else {
        // How far into the thumb the press was; taking it off again below keeps the thumb from
        // jumping to the mouse.
        const int64_t grab = at - b.thumbStart;
        // The pixels the thumb can travel, at least 1 because the track position is divided by it.
        const int64_t room = std::max<int64_t>(b.length - 2 * b.arrow - b.thumbSize, 1);
        SetCapture(w);
        // The drag takes its own input: the parent reads the keys held as the thumb moves
        // (Alt switches live scrolling), not those of the press.
        LiveKeyState liveKeys;
        while (MouseStillDown()) {
            SysPoint p{0, 0};
            GetCursorPos(&p);
            // Looked up again in each pass, since the parent may change or drop the entry while it
            // handles a message. The layout stays that of the press.
            ScrollInfo& s = bars()[{w, SB_CTL}];
            const int64_t span = int64_t{s.max} - s.min + 1 - s.page;
            const int64_t moved = std::clamp<int64_t>(along(w, b.vertical, p) - grab - b.arrow, 0, room);
            // The reverse of the thumb placement in layoutOf: 76 of 152 pixels with 90 steps gives
            // position 45.
            const auto track = static_cast<int32_t>(s.min + moved * span / room);
            if (track != s.trackPos) {
                // Stored before the message goes out, so the parent can read it with SIF_TRACKPOS.
                // An unchanged value sends nothing.
                s.trackPos = track;
                tellParent(w, b.vertical, kBarThumbTrack);
            }
        }
        // A handler may have moved the capture to another window, which must then keep it.
        if (GetCapture() == w) ReleaseCapture();
        tellParent(w, b.vertical, kBarThumbPosition);
    }
    tellParent(w, b.vertical, kBarEndScroll);
}

LRESULT scrollBarProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    if (m == WM_PAINT) {
        paintBar(w);
        return 0;
    }
    if (m == WM_LBUTTONDOWN) {
        clickBar(w, lp);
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
        // A maximum below the minimum is raised to it, so the range always holds at least one
        // value.
        s.max = std::max(info->min, info->max);
    }
    if (info->mask & SIF_PAGE) {
        int64_t span = int64_t{s.max} - s.min + 1;
        // Needs the new range, so it comes after it: page 50 on a range of 0 to 9 is cut to 10,
        // which leaves 0 as the only position.
        s.page = static_cast<uint32_t>(std::min<int64_t>(info->page, span));
    }
    if (info->mask & SIF_POS) s.pos = info->pos;
    if (info->mask & SIF_TRACKPOS) s.trackPos = info->trackPos;
    // Runs on every call, because a new range or page can also push the old position out of
    // bounds.
    clampPosition(s);
    if (redraw && bar == SB_CTL) InvalidateRect(w, nullptr, true);
    return s.pos;
}

bool GetScrollInfo(HWND w, int bar, ScrollInfo* info) {
    if (!known(w, bar) || !info) return false;
    const ScrollInfo& s = bars()[{w, bar}];
    // Fills just the fields the mask asks for; the others keep the caller's values.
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
    // Read before the change, as the answer is the previous position, or 0 for an unknown window
    // or bar.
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
    // If the handle is used again, a new window would otherwise inherit the old values. Erasing a
    // missing entry does nothing.
    for (int bar = SB_HORZ; bar <= SB_CTL; ++bar) bars().erase({w, bar});
}
