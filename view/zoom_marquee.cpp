/*
 * Runs a rubber-band rectangle over a layout view and turns the result into a zoom. Starting takes
 * the press point from eventRecord, tracking loops until the button comes up and leaves the final
 * rectangle in the ZoomMarquee, and finishing picks the zoom from that rectangle's size.
 * zoomToolTrack runs start and track itself and then applies its own zoom, so finishZoomMarquee
 * isn't part of that path. The caller sets the view first; tracking and finishing return at once
 * without a view or an anchor.
 */
#include "view/zoom_marquee.h"

#include <algorithm>
#include <cmath>

#include "document/layout_view.h"
#include "document/view_control.h"
#include "toolbox/alerts.h"
#include "toolbox/device_context.h"
#include "toolbox/drawing_port.h"
#include "toolbox/interface_requests.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/windows.h"
#include "view/layout_content_control.h"
#include "view/layout_view_control.h"
#include "view/layout_view_geometry.h"
#include "view/layout_window_proc.h"
#include "view/view_click_tests.h"
#include "view/view_cursor.h"
#include "view/view_scrolling.h"
#include "view/view_zoom.h"

// Shared by every marquee: starting a second one overwrites the anchor of the first.
double zoomMarqueeAnchor[2]{};

namespace {

constexpr uint16_t kAltBit = 0x20;

// The mouse in the view's local pixels.
void mouseInView(const LayoutView& view, double* out) {
    SysPoint p{0, 0};
    MouseLocation(&p);
    // Without a port or window the point stays as MouseLocation gave it.
    if (DrawingPort* port = viewPort(&view); port && port->window) ScreenToClient(port->window, &p);
    const IntRect r = viewContentRect(view);
    out[0] = double(p.x) - r.left;
    out[1] = double(p.y) - r.top;
}

// Orders two opposite corners given in any order: (50, 10) and (20, 40) become left 20, top 10,
// right 50, bottom 40.
void normalise(const double* a, const double* b, double* rect) {
    rect[0] = std::min(a[0], b[0]), rect[1] = std::min(a[1], b[1]);
    rect[2] = std::max(a[0], b[0]), rect[3] = std::max(a[1], b[1]);
}

// The marquee's four edges inverted on the view's port: a second drawing removes them.
void invertMarquee(const LayoutView& view, const double* rect) {
    DrawingPort* port = viewPort(&view);
    if (!port || !port->dc) return;
    const IntRect r = viewContentRect(view);
    // Clamped before rounding so that a corner scrolled far away still fits the 32-bit cast.
    const auto px = [](double v, int32_t by) { return static_cast<int32_t>(std::lround(std::clamp(v, -30000.0, 30000.0))) + by; };
    const int32_t left = px(rect[0], r.left), top = px(rect[1], r.top);
    const int32_t right = std::max(px(rect[2], r.left), left + 1), bottom = std::max(px(rect[3], r.top), top + 1);
    // The side edges leave out the top and bottom rows, otherwise the corner pixels would be
    // inverted twice and vanish. A 10 by 5 marquee has rows 0 and 4 as its top and bottom, and
    // sides on rows 1 to 3.
    const SysRect edges[4] = {{left, top, right, top + 1}, {left, bottom - 1, right, bottom},
                              {left, top + 1, left + 1, bottom - 1}, {right - 1, top + 1, right, bottom - 1}};
    for (const SysRect& e : edges)
        if (e.right > e.left && e.bottom > e.top) InvertRect(port->dc, &e);
}

}  // namespace

// With double-click metrics of 4 by 4, 30 by 1 is a line (0), 30 by 20 is a zoom (1), and 30 by 3
// or a plain click of 0 by 0 is a step (2).
int32_t zoomMarqueeAction(double width, double height) {
    const double dw = GetUiMetric(kDoubleClickWidthMetric), dh = GetUiMetric(kDoubleClickHeightMetric);
    if ((height <= 1.0 && width >= dw) || (width <= 1.0 && height >= dh)) return 0;
    if (width >= dw && height >= dh) return 1;
    return 2;
}

void startZoomMarquee(ZoomMarquee& marquee) {
    marquee.anchor = zoomMarqueeAnchor;
    marquee.anchor[0] = eventRecord.x;
    marquee.anchor[1] = eventRecord.y;
    marquee.corner[0] = marquee.previousCorner[0] = marquee.anchor[0];
    marquee.corner[1] = marquee.previousCorner[1] = marquee.anchor[1];
    normalise(marquee.anchor, marquee.corner, marquee.rectangle);
}

void trackZoomMarquee(ZoomMarquee& marquee) {
    LayoutView* view = marquee.view;
    if (!view || !marquee.anchor) return;
    DrawingPort* port = viewPort(view);
    const HWND window = port ? port->window : 0;
    if (window) SetCapture(window);
    resetArrowSteps();
    bool drawn = false;
    while (MouseStillDown()) {
        if (marquee.cursorFollowsAlt) {
            const int32_t cursor = liveModifiers() & kModifierOption ? kCursorZoomOut : kCursorZoomIn;
            if (cursor != marquee.cursorState) SetCursorById(marquee.cursorState = cursor);
        }
        double point[2];
        mouseInView(*view, point);
        const IntRect r = viewContentRect(*view);
        const double w = r.right - r.left, h = r.bottom - r.top;
        // Vertical comes first in IntPoint. The point isn't clamped yet, since autoscrolling has
        // to see how far outside the mouse is.
        const IntPoint at{clampToShort(std::llround(point[1])), clampToShort(std::llround(point[0]))};
        const int32_t beforeH = view->horizontalScroll, beforeV = view->verticalScroll;
        // Beyond the visible area the view scrolls (kind 6) before the marquee is drawn.
        if (drawn && (at.h < 0 || at.v < 0 || at.h >= w || at.v >= h)) {
            // Erased before the scroll: inverting afterwards would hit content that had shifted
            // and leave traces behind.
            invertMarquee(*view, marquee.rectangle);
            drawn = false;
        }
        const bool scrolls = autoscrollViewChanged(*view, 6, at);
        // Old minus new offset: scrolling from 100 to 116 gives -16, and the anchor moves 16
        // pixels left with the content.
        const int64_t dh = int64_t{beforeH} - view->horizontalScroll, dv = int64_t{beforeV} - view->verticalScroll;
        const bool moved = point[0] != marquee.previousCorner[0] || point[1] != marquee.previousCorner[1];
        if (scrolls || moved) {
            point[0] = std::clamp(point[0], 0.0, std::max(w - 1, 0.0));
            point[1] = std::clamp(point[1], 0.0, std::max(h - 1, 0.0));
            double next[4];
            normalise(marquee.anchor, point, next);
            const bool changed = !std::equal(next, next + 4, marquee.rectangle);
            if (drawn && (changed || scrolls)) {
                invertMarquee(*view, marquee.rectangle);
                drawn = false;
            }
            if (scrolls) {
                // The fixed corner stays over the same part of the document.
                marquee.anchor[0] += double(dh);
                marquee.anchor[1] += double(dv);
                // Normalised again because the anchor has just moved. The anchor itself isn't
                // clamped, so the marquee may reach beyond the visible area.
                normalise(marquee.anchor, point, next);
            }
            std::copy(next, next + 4, marquee.rectangle);
            marquee.corner[0] = point[0], marquee.corner[1] = point[1];
            if (!drawn) {
                invertMarquee(*view, marquee.rectangle);
                drawn = true;
            }
        }
        // After a redraw step this is the clamped point. A mouse resting outside the view
        // therefore still counts as moved on the next pass, which redraws the marquee erased at
        // the top of the loop.
        marquee.previousCorner[0] = point[0];
        marquee.previousCorner[1] = point[1];
    }
    // Drawing and erasing must pair up, so the last marquee is removed before any zoom repaints
    // the view.
    if (drawn) invertMarquee(*view, marquee.rectangle);
    // Released only if this window still holds the capture, as another may have taken it
    // meanwhile.
    if (window && GetCapture() == window) ReleaseCapture();
}

void zoomToolTrack(LayoutView& view) {
    ZoomMarquee marquee{};
    marquee.view = &view;
    marquee.cursorFollowsAlt = true;
    startZoomMarquee(marquee);
    trackZoomMarquee(marquee);
    const double* r = marquee.rectangle;
    const auto px = [](double v) { return clampToShort(std::llround(v)); };
    // Alt as the button went up: the cursor followed it through the drag.
    const bool alt = (liveModifiers() & kModifierOption) != 0;
    int32_t action = zoomMarqueeAction(r[2] - r[0], r[3] - r[1]);
    // A thin line without Alt is a click: one step in. With Alt it would go back to an
    // earlier relative scale, which no view keeps, so it does nothing.
    if (action == 0 && !alt) action = 2;
    switch (action) {
    case 0:
        break;
    case 1: {
        const IntRect to{px(r[0]), px(r[1]), px(r[2]), px(r[3])};
        scrollViewToRect(view, 0, kAnchorCentre, &to);
        break;
    }
    default:
        // Vertical first again. The anchor has followed any scrolling, so it still marks the
        // content that was pressed.
        if (!zoomAtPoint(view, IntPoint{px(marquee.anchor[1]), px(marquee.anchor[0])}, alt, kAnchorPoint))
            AlertBeep();
        break;
    }
}

// Unlike zoomToolTrack, this takes Alt from eventRecord rather than the live keys, gives the zoom
// the unrounded rectangle, and does nothing for a thin line whether or not Alt is held.
void finishZoomMarquee(ZoomMarquee& marquee) {
    LayoutView* view = marquee.view;
    if (!view || !marquee.anchor) return;
    viewControlsQueryAll(*view);
    const double* r = marquee.rectangle;
    switch (zoomMarqueeAction(r[2] - r[0], r[3] - r[1])) {
    case 0:
        break;
    case 1:
        scrollAndZoomViewReal(*view, kZoomToFit, kAnchorCentre, r);
        break;
    default: {
        // An empty rectangle with both corners on the anchor, so the step is centred on the press
        // point and the small marquee's extent is ignored.
        const IntRect at{clampToShort(std::llround(marquee.anchor[0])), clampToShort(std::llround(marquee.anchor[1])),
                         clampToShort(std::llround(marquee.anchor[0])), clampToShort(std::llround(marquee.anchor[1]))};
        if (!zoomAroundRect(*view, at, (eventRecord.modifiers & kAltBit) != 0, kAnchorPoint)) AlertBeep();
        break;
    }
    }
}
