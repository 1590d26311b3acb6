#include "view/split_boxes.h"

#include <algorithm>
#include <optional>

#include "document/document_record.h"
#include "document/interface_context.h"
#include "document/project_object.h"
#include "toolbox/drawing_port.h"
#include "toolbox/interface_requests.h"
#include "toolbox/regions.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/tooltips.h"
#include "toolbox/ui/window_controls.h"
#include "toolbox/ui/windows.h"
#include "view/layout_tab_bar.h"
#include "view/project_pane.h"

namespace {

constexpr int32_t kSplitBoxMetric = 15;
constexpr int16_t kSplitBoxLength = 8;
constexpr int32_t kCursorArrow = 0, kCursorSplitSideBySide = 7, kCursorSplitStacked = 8;
constexpr int16_t kItemPaneMeasurements = 11;
constexpr int16_t kGripLength = 20;

int32_t splitCursor(uint8_t orientation) {
    return orientation == kSideBySide ? kCursorSplitSideBySide : kCursorSplitStacked;
}

// Erases the control's rect in port coordinates and answers it.
IntRect eraseControl(const LayoutViewControl& c) {
    IntRect r;
    c.rectInPort(&r);
    HRGN rgn = CreateRectRgn(r.left, r.top, r.right, r.bottom);
    RegionErase(rgn);
    DeleteObject(rgn);
    return r;
}

// The line drawn in XOR grey, so that drawing it again takes it away.
void xorSplitLine(uint8_t type, IntPoint position, const IntRect& bounds) {
    PenNormal();
    PenSetPattern(&kPatternGray);
    PenSetMode(kModePatXor);
    drawSplitLine(type, position, bounds);
}

// The mouse in the window's client coordinates, taken as the port's local ones.
IntPoint mouseInWindow(HWND window) {
    SysPoint p{0, 0};
    GetCursorPos(&p);
    if (window) ScreenToClient(window, &p);
    IntPoint local;
    local.h = static_cast<int16_t>(std::clamp<int32_t>(p.x, INT16_MIN, INT16_MAX));
    local.v = static_cast<int16_t>(std::clamp<int32_t>(p.y, INT16_MIN, INT16_MAX));
    return local;
}

int16_t clampShort(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

}  // namespace

void drawSplitLine(uint8_t type, IntPoint position, const IntRect& bounds) {
    if (type == kSideBySide) {
        PenMoveTo(position.h, bounds.top);
        PenLineTo(position.h, bounds.bottom);
    } else {
        PenMoveTo(bounds.left, position.v);
        PenLineTo(bounds.right, position.v);
    }
}

void trackSplitLine(DrawingPort* port, HWND window, const IntRect& bounds, uint8_t type, SplitTrack* track) {
    if (!track) return;
    // The whole window is drawn in, in its own coordinates, whatever control called.
    std::optional<WindowDrawingScope> scope;
    if (port) scope.emplace(port, 0, 0);
    PenState pen;
    PenStateSave(&pen);
    // The line stays inside the bounds: they clip the drawing while the loop runs.
    HRGN savedClip = CreateRectRgn(0, 0, 0, 0);
    HRGN clip = CreateRectRgn(bounds.left, bounds.top, bounds.right, bounds.bottom);
    ClipGet(savedClip);
    ClipSet(clip);
    xorSplitLine(type, track->position, bounds);
    if (window) SetCapture(window);
    auto inside = [&](IntPoint m) {
        if (type == kSideBySide) return track->minimum.h < m.h && m.h < track->maximum.h;
        return track->minimum.v < m.v && m.v < track->maximum.v;
    };
    IntPoint last = mouseInWindow(window);
    IntPoint drawn = track->position;
    bool first = true;
    for (;;) {
        const IntPoint mouse = mouseInWindow(window);
        if (first || mouse.h != last.h || mouse.v != last.v) {
            // Inside the limits the line follows the mouse; outside it stays, and the
            // position still follows so that the end can clamp it to the nearer limit.
            if (inside(mouse)) {
                xorSplitLine(type, drawn, bounds);
                drawn = mouse;
                xorSplitLine(type, drawn, bounds);
            }
            // A press that has not moved yet leaves the start where it is.
            if (inside(mouse) || !track->clampAtEnd || !first) track->position = mouse;
            last = mouse;
            first = false;
        }
        QueuedMessage up{};
        if (EventAvailable(kEventMouseUp) && EventTake(kEventMouseUp, &up)) break;
        if (!MouseStillDown() && !EventAvailable(kEventMouseUp)) break;
    }
    // The line drawn last is taken away before the split redraws the window.
    xorSplitLine(type, drawn, bounds);
    if (window) ReleaseCapture();
    ClipSet(savedClip);
    DeleteObject(clip);
    DeleteObject(savedClip);
    PenStateRestore(&pen);
    scope.reset();
    if (track->clampAtEnd) {
        const bool side = type == kSideBySide;
        const int16_t p = side ? track->position.h : track->position.v;
        if (p < (side ? track->minimum.h : track->minimum.v)) track->position = track->minimum;
        else if (p > (side ? track->maximum.h : track->maximum.v)) track->position = track->maximum;
    }
}

WindowDrawingScope::WindowDrawingScope(DrawingPort* window, int16_t h, int16_t v) : PortFocusScope(window) {
    if (!window_) return;
    PortSetOrigin(h, v);
    ClipRect(&window_->portRect);
    HRGN all = CreateRectRgn(window_->portRect.left, window_->portRect.top, window_->portRect.right,
                             window_->portRect.bottom);
    ClipSet(all);
    DeleteObject(all);
    finish();
}

// ---- The own-view bytes

DocumentFlagSaver::DocumentFlagSaver(ProjectObject* project, const std::function<uint8_t(DocumentRecord*)>& value) {
    if (!project) return;
    for (DocumentRecord* r : project->layoutRecords()) {
        saved_[r] = r->layoutFlag;
        r->layoutFlag = value(r);
    }
}

void DocumentFlagSaver::restore() {
    for (auto& [record, flag] : saved_) record->layoutFlag = flag;
    saved_.clear();
}

DocumentFlagSaver paneFlagSaver(ProjectPane* pane) {
    return DocumentFlagSaver(pane ? pane->project() : nullptr,
                             [pane](DocumentRecord* r) -> uint8_t { return pane->layoutQuestion(r) ? 0 : 1; });
}

// ---- Split boxes

SplitBoxControl::SplitBoxControl(DrawingPort* window, ProjectPane* owner, uint8_t orientation)
    : LayoutViewControl(nullptr, window), owner_(owner), orientation_(orientation) {}

SplitBoxControl::~SplitBoxControl() { TooltipRemove(parentWindow(), this); }

void SplitBoxControl::rectChanged(const IntRect& oldRect) {
    moveControl(oldRect);
    // The tip over the box tells whether the owner can split now (647) or not (648).
    const IntRect& r = rect();
    if (r.right > r.left && r.bottom > r.top)
        TooltipSet(parentWindow(), this, SysRect{r.left, r.top, r.right, r.bottom},
                   [this](HWND) { return tooltipText(); });
    else
        TooltipRemove(parentWindow(), this);
}

void SplitBoxControl::preferredSize(IntRect* out) {
    const auto t = static_cast<int16_t>(GetUiMetric(kSplitBoxMetric));
    if (orientation_ == kStacked) *out = {0, 0, t, kSplitBoxLength};
    else *out = {0, 0, kSplitBoxLength, t};
}

void SplitBoxControl::setEnabled(bool enabled) {
    enabled_ = enabled ? 1 : 0;
    invalidateControl(this);
}

bool SplitBoxControl::canSplitNow() const { return owner_ && owner_->canSplit(orientation_); }

void SplitBoxControl::draw(WPARAM, LPARAM) {
    IntRect r = eraseControl(*this);
    DrawingPort* port = window();
    if (!port || !port->dc) return;
    SysRect box{r.left, r.top, r.right, r.bottom};
    // Raised while a split can be made, flat otherwise.
    DrawEdge(port->dc, &box, canSplitNow() ? EDGE_RAISED : EDGE_SUNKEN, BF_RECT | BF_MIDDLE);
}

void SplitBoxControl::mouseMoved(ControlEvent*, WPARAM, LPARAM) { SetCursorById(kCursorArrow); }

void SplitBoxControl::mouseDown(ControlEvent*, WPARAM, LayoutViewControl* previous) {
    if (owner_) owner_->takeActivation(previous, owner_);
    splitFromBox();
}

void SplitBoxControl::splitFromBox() {
    if (!canSplitNow()) return;
    // The owner's own part, in the window's coordinates as the mouse's are read: its child
    // panes lie beyond it and keep their places.
    const IntRect& whole = owner_->rect();
    IntRect own;
    owner_->currentSize(&own);
    const IntRect bounds{whole.left, whole.top, clampShort(whole.left + own.right), clampShort(whole.top + own.bottom)};
    IntRect least;
    owner_->minimumSize(&least);
    const bool side = orientation_ == kSideBySide;
    const int32_t m = side ? least.right - least.left : least.bottom - least.top;
    SetCursorById(splitCursor(orientation_));
    SplitTrack track;
    if (side) {
        track.minimum.h = clampShort(bounds.left + m);
        track.maximum.h = clampShort(bounds.right - m);
        track.position.h = clampShort((track.minimum.h + track.maximum.h) / 2);
        track.minimum.v = track.maximum.v = track.position.v = bounds.top;
    } else {
        track.minimum.v = clampShort(bounds.top + m);
        track.maximum.v = clampShort(bounds.bottom - m);
        track.position.v = clampShort((track.minimum.v + track.maximum.v) / 2);
        track.minimum.h = track.maximum.h = track.position.h = bounds.left;
    }
    track.clampAtEnd = 1;
    trackSplitLine(window(), parentWindow(), bounds, orientation_, &track);
    {
        WindowDrawingScope scope(window(), 0, 0);
        DocumentFlagSaver saver = paneFlagSaver(owner_);
        // The new pane keeps its least extent with its own separator.
        const bool barAlong = owner_->separator() && owner_->orientation() == orientation_;
        const int32_t newLeast = m + (barAlong ? 0 : kPaneSeparatorThickness);
        const int32_t extent = side ? own.right : own.bottom;
        const int32_t at = side ? track.position.h - bounds.left : track.position.v - bounds.top;
        owner_->splitPaneAt(orientation_, std::max<int32_t>(std::min(at, extent - newLeast), 0));
    }
    SetCursorById(kCursorArrow);
}

// ---- The bar between two panes

PaneSeparator::PaneSeparator(DrawingPort* window, ProjectPane* owner, uint8_t orientation)
    : LayoutViewControl(nullptr, window), owner_(owner), orientation_(orientation) {}

void PaneSeparator::preferredSize(IntRect* out) {
    const int32_t w = rect_.right - rect_.left, h = rect_.bottom - rect_.top;
    if (w == kPaneSeparatorThickness) *out = {0, 0, kPaneSeparatorThickness, 0};
    else if (h == kPaneSeparatorThickness) *out = {0, 0, 0, kPaneSeparatorThickness};
    else *out = {0, 0, 0, 0};
}

void PaneSeparator::rectChanged(const IntRect& oldRect) {
    if (HWND w = parentWindow()) {
        const SysRect old{oldRect.left, oldRect.top, oldRect.right, oldRect.bottom};
        InvalidateRect(w, &old, true);
    }
    invalidateControl(this);
}

void PaneSeparator::mouseMoved(ControlEvent*, WPARAM, LPARAM) { SetCursorById(splitCursor(orientation_)); }

void PaneSeparator::draw(WPARAM, LPARAM) {
    IntRect r = eraseControl(*this);
    DrawingPort* port = window();
    if (!port || !port->dc) return;
    SysRect box{r.left, r.top, r.right, r.bottom};
    const bool side = orientation_ == kSideBySide;
    DrawEdge(port->dc, &box, 6, side ? (BF_LEFT | BF_RIGHT | BF_MIDDLE) : (BF_TOP | BF_BOTTOM | BF_MIDDLE));
    PenNormal();
    // Two grip lines across the bar's middle.
    if (side) {
        const auto y0 = static_cast<int16_t>((r.top + r.bottom - kGripLength) / 2);
        for (int16_t x : {static_cast<int16_t>(r.left + 3), static_cast<int16_t>(r.left + 6)}) {
            PenMoveTo(x, y0);
            PenLineTo(x, static_cast<int16_t>(y0 + kGripLength));
        }
    } else {
        const auto x0 = static_cast<int16_t>((r.left + r.right - kGripLength) / 2);
        for (int16_t y : {static_cast<int16_t>(r.top + 3), static_cast<int16_t>(r.top + 6)}) {
            PenMoveTo(x0, y);
            PenLineTo(static_cast<int16_t>(x0 + kGripLength), y);
        }
    }
}

void PaneSeparator::mouseDown(ControlEvent*, WPARAM, LayoutViewControl* previous) { dragSeparator(previous); }

void PaneSeparator::dragSeparator(LayoutViewControl* previous) {
    ProjectPane* pane = owner_;
    ProjectPane* parent = pane ? pane->parentPane() : nullptr;
    if (!parent) return;
    pane->takeActivation(previous, pane);
    const bool side = orientation_ == kSideBySide;
    // The window's coordinates, as the mouse's are read.
    const IntRect own = pane->rect(), area = parent->rect();
    // The bar lies at the pane's near edge; the parent keeps its least extent before it
    // (counting the panes placed nearer than this one) and the pane its own after it.
    const int32_t near = side ? own.left : own.top, far = side ? own.right : own.bottom;
    const int32_t areaNear = side ? area.left : area.top;
    IntRect parentLeast, least;
    parent->minimumExtent(&parentLeast, pane);
    pane->preferredSize(&least);
    const int32_t lo = areaNear + (side ? parentLeast.right - parentLeast.left : parentLeast.bottom - parentLeast.top);
    const int32_t hi = far - (side ? least.right - least.left : least.bottom - least.top);
    SplitTrack track;
    if (side) {
        track.minimum.h = clampShort(lo);
        track.maximum.h = clampShort(hi);
        track.minimum.v = track.maximum.v = own.top;
    } else {
        track.minimum.v = clampShort(lo);
        track.maximum.v = clampShort(hi);
        track.minimum.h = track.maximum.h = own.left;
    }
    track.position.h = track.position.v = 0;
    track.clampAtEnd = 0;
    const IntRect bounds = side ? IntRect{clampShort(areaNear), own.top, own.right, own.bottom}
                                : IntRect{own.left, clampShort(areaNear), own.right, own.bottom};
    // Where the bar was taken hold of, so that it moves by as much as the mouse did.
    const IntPoint pressed = mouseInWindow(parentWindow());
    const int32_t grip = std::clamp<int32_t>((side ? pressed.h : pressed.v) - near, 0, kPaneSeparatorThickness);
    trackSplitLine(window(), parentWindow(), bounds, orientation_, &track);
    const int32_t released = side ? track.position.h : track.position.v;
    if (released >= far) {
        // Past the pane's far edge: the pane goes.
        pane->requestClosePane();
    } else if (released <= areaNear) {
        // Before the parent's near edge: the panes before the bar go, this one takes their room.
        parent->requestClosePane();
    } else {
        const int32_t p = hi < lo ? near : std::clamp(released - grip, lo, hi);
        if (const int32_t delta = p - near; delta != 0) {
            invalidateControl(this);
            pane->setSplitPositionAndRelayout(pane->splitPosition() + delta);
        }
    }
    if (InterfaceContext* context = installedInterfaceContext()) context->refreshItemPane(kItemPaneMeasurements, 0);
    SetCursorById(kCursorArrow);
}
