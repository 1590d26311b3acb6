// Hover size, leave tracking, frame-control glyphs and edges.
#include "toolbox/ui/window_controls.h"

#include <algorithm>
#include <cstdlib>

#include "toolbox/device_context.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/gdi_objects.h"
#include "toolbox/solid_fills.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/windows.h"

namespace {
// One record shared by the whole layer: the mouse settings and the single window being tracked.
struct Tracking {
    uint32_t hoverWidth = 4, hoverHeight = 4;
    uint32_t wheelLines = kDefaultWheelScrollLines;
    HWND leaveWindow = 0;
    uint32_t hoverMillis = 0;
};
Tracking& tracking() {
    static Tracking t;
    return t;
}

}  // namespace

bool SystemParametersInfoA(uint32_t action, uint32_t param, void* data, uint32_t /*flags*/) {
    Tracking& t = tracking();
    switch (action) {
    case SPI_GETMOUSEHOVERWIDTH:
    case SPI_GETMOUSEHOVERHEIGHT:
        if (!data) return false;
        *static_cast<uint32_t*>(data) = action == SPI_GETMOUSEHOVERWIDTH ? t.hoverWidth : t.hoverHeight;
        return true;
    case SPI_SETMOUSEHOVERWIDTH: t.hoverWidth = param; return true;
    case SPI_SETMOUSEHOVERHEIGHT: t.hoverHeight = param; return true;
    case SPI_GETWHEELSCROLLLINES:
        if (!data) return false;
        *static_cast<uint32_t*>(data) = t.wheelLines;
        return true;
    case SPI_SETWHEELSCROLLLINES: t.wheelLines = param; return true;
    default: return false;
    }
}

bool TrackMouseEvent(const TrackMouseInfo* info) {
    if (!info) return false;
    Tracking& t = tracking();
    // Handled before the IsWindow check, so tracking can be cancelled for a window that is already
    // gone. Window 0 cancels whatever is tracked; another window's request leaves the tracking
    // alone.
    if (info->flags & TME_CANCEL) {
        if (!info->window || info->window == t.leaveWindow) t.leaveWindow = 0;
        return true;
    }
    if (!IsWindow(info->window)) return false;
    // Either flag starts leave tracking, and the hover time is merely stored.
    if (info->flags & (TME_LEAVE | TME_HOVER)) {
        t.leaveWindow = info->window;
        t.hoverMillis = info->hoverMillis;
    }
    return true;
}

HWND MouseTrackedWindow() {
    HWND w = tracking().leaveWindow;
    // A tracked window that has been destroyed is forgotten here, so callers do not post to a dead
    // handle.
    if (w && !IsWindow(w)) tracking().leaveWindow = w = 0;
    return w;
}

void MouseTrackingMovedOver(HWND w) {
    HWND tracked = MouseTrackedWindow();
    if (!tracked || tracked == w) return;
    // Cleared before posting, so one request gives one WM_MOUSELEAVE; the window must call
    // TrackMouseEvent() again to hear the next.
    tracking().leaveWindow = 0;
    PostMessageA(tracked, WM_MOUSELEAVE, 0, 0);
}

namespace {
// A triangle pointing right: its height the rectangle's (odd, so that it has a tip row),
// as wide as half that, centred.
void drawMenuArrow(HDC dc, const SysRect& r, int32_t shift, ColorRef colour) {
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    // The limit of twice the width keeps the longest row, half + 1 pixels, inside the rectangle.
    // For 10 by 12 the height is 12, made odd as 11, and half is 5; the rows grow from 1 pixel to
    // 6 at the tip and shrink back to 1.
    int32_t height = std::min(h, 2 * w);
    if (height % 2 == 0) --height;
    if (height <= 0) return;
    const int32_t half = height / 2;
    const int32_t x0 = r.left + (w - (half + 1)) / 2 + shift, y0 = r.top + (h - height) / 2 + shift;
    for (int32_t i = 0; i < height; ++i) {
        const int32_t length = half + 1 - std::abs(i - half);
        FillRectWithColour(dc, {x0, y0 + i, x0 + length, y0 + i + 1}, colour);
    }
}
}  // namespace

bool DrawFrameControl(HDC dc, SysRect* rect, uint32_t type, uint32_t state) {
    if (!dc || !rect) return false;
    if (type == DFC_MENU) {
        if ((state & 0xFF) != DFCS_MENUARROW) return false;
        if (state & DFCS_INACTIVE) {
            // The shifted light copy comes first so that the grey arrow covers it where they
            // overlap.
            drawMenuArrow(dc, *rect, 1, kFrameInactiveShadowColour);
            drawMenuArrow(dc, *rect, 0, kFrameInactiveGlyphColour);
        } else {
            drawMenuArrow(dc, *rect, 0, kFrameGlyphColour);
        }
        return true;
    }
    if (type != DFC_CAPTION) return false;
    const SysRect r = *rect;
    const bool pushed = state & DFCS_PUSHED;
    // Pushed takes precedence over hot when both bits are set.
    FillRectWithColour(dc, r, pushed ? kFramePushedFaceColour : (state & DFCS_HOT) ? kFrameHotFaceColour : kFrameFaceColour);
    if (!(state & DFCS_FLAT)) {
        SysRect edge = r;
        DrawEdge(dc, &edge, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    }
    // The cross fills the middle half of the box, moved by a pixel while pushed.
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    // A box of 16 by 14 gives a cross of 7 pixels that starts 4 from the left and 3 from the top.
    // A box less than 2 pixels wide or high gets its face and edge but no cross, and still counts
    // as drawn.
    const int32_t size = std::min(w, h) / 2;
    if (size <= 0) return true;
    const int32_t shift = pushed ? 1 : 0;
    const int32_t x0 = r.left + (w - size) / 2 + shift, y0 = r.top + (h - size) / 2 + shift;
    // Each row sets one pixel of either diagonal: with size 7, row 0 sets columns 0 and 6, and
    // both meet in column 3 of row 3.
    for (int32_t i = 0; i < size; ++i) {
        FillRectWithColour(dc, {x0 + i, y0 + i, x0 + i + 1, y0 + i + 1}, kFrameGlyphColour);
        FillRectWithColour(dc, {x0 + size - 1 - i, y0 + i, x0 + size - i, y0 + i + 1}, kFrameGlyphColour);
    }
    return true;
}

bool DrawEdge(HDC dc, SysRect* rect, uint32_t edge, uint32_t flags) {
    if (!dc || !rect) return false;
    // Works on a copy that shrinks ring by ring; the caller's rectangle stays as it is.
    SysRect r = *rect;
    // One ring: the top-left colour on top and left, the bottom-right one on the others.
    auto ring = [&](ColorRef topLeft, ColorRef bottomRight) {
        if (flags & BF_TOP) FillRectWithColour(dc, {r.left, r.top, r.right, r.top + 1}, topLeft);
        if (flags & BF_LEFT) FillRectWithColour(dc, {r.left, r.top, r.left + 1, r.bottom}, topLeft);
        // Drawn after top and left, so the corners shared with them take the bottom-right colour.
        if (flags & BF_BOTTOM) FillRectWithColour(dc, {r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
        if (flags & BF_RIGHT) FillRectWithColour(dc, {r.right - 1, r.top, r.right, r.bottom}, bottomRight);
        // Only sides that were drawn move inward, so the next ring and the fill reach the border
        // on the sides left out.
        if (flags & BF_LEFT) ++r.left;
        if (flags & BF_TOP) ++r.top;
        if (flags & BF_RIGHT) --r.right;
        if (flags & BF_BOTTOM) --r.bottom;
    };
    const bool soft = flags & BF_SOFT;
    // The outer ring must come first because it moves the rectangle in for the inner one; without
    // an outer bit the inner ring lies on the border itself. If raised and sunken are both given,
    // raised wins. The soft flag swaps the light and face colours on the top and left of raised
    // rings.
    if (edge & BDR_RAISEDOUTER) ring(soft ? kEdgeLightColour : kFrameFaceColour, kEdgeDarkColour);
    else if (edge & BDR_SUNKENOUTER) ring(kEdgeShadowColour, kEdgeLightColour);
    if (edge & BDR_RAISEDINNER) ring(soft ? kFrameFaceColour : kEdgeLightColour, kEdgeShadowColour);
    else if (edge & BDR_SUNKENINNER) ring(kEdgeDarkColour, kFrameFaceColour);
    if (flags & BF_MIDDLE) FillRectWithColour(dc, r, kFrameFaceColour);
    return true;
}
