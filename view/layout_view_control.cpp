// Layout window controls: bindings, relayout, scopes, event routing, the close box and
// the grow box.
#include "view/layout_view_control.h"

#include <algorithm>

#include "document/layout_view.h"
#include "document/rulers.h"
#include "document/view_control.h"
#include "fileformat/picture_device.h"
#include "fileformat/view_scopes.h"
#include "toolbox/device_context.h"
#include "toolbox/drawing_port.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/interface_requests.h"
#include "toolbox/raster.h"
#include "toolbox/regions.h"
#include "toolbox/bitmaps.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/window_controls.h"
#include "toolbox/ui/windows.h"

// The point that hit tests read. routeControlMessage sets it for mouse messages; the focus scopes
// convert it to the coordinates of their port and put the old value back when they end.
IntPoint currentMousePoint{};

namespace {
LayoutViewControl* gCurrentViewControl = nullptr;
// Only refers to a device; the control that made it owns it, and releaseControlDevice clears the
// record before the device goes.
CurrentDeviceRecord gCurrentDevice;

// Local coordinates of a port to screen coordinates, and back.
void localToGlobal(const DrawingPort* port, IntPoint& p) {
    // Taking off the port's origin gives client coordinates: with portRect.left at -40, port
    // position 10 is client position 50. IntPoint is filled with the vertical value first, unlike
    // SysPoint.
    SysPoint s{p.h - port->portRect.left, p.v - port->portRect.top};
    if (port->window) ClientToScreen(port->window, &s);
    p = {static_cast<int16_t>(s.y), static_cast<int16_t>(s.x)};
}
void globalToLocal(const DrawingPort* port, IntPoint& p) {
    SysPoint s{p.h, p.v};
    if (port->window) ScreenToClient(port->window, &s);
    p = {static_cast<int16_t>(s.y + port->portRect.top), static_cast<int16_t>(s.x + port->portRect.left)};
}

HRGN copyRegion(HRGN from) {
    if (!from) return 0;
    // CombineRgn needs an existing region to write into, hence the empty one. The caller owns the
    // copy; a null region gives 0.
    HRGN copy = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(copy, from, 0, kCombineCopy);
    return copy;
}

HRGN rectRegion(const IntRect& r) { return CreateRectRgn(r.left, r.top, r.right, r.bottom); }

// Right and bottom lie outside, so two controls that share an edge never both claim a point on it.
bool pointIn(const IntRect& r, IntPoint p) { return p.h >= r.left && p.h < r.right && p.v >= r.top && p.v < r.bottom; }

// Answers a reference, so that applyBindings can write the edge as well as read it. Only the two
// low bits of the code count.
int16_t& edgeOf(IntRect& r, int32_t code) {
    switch (code & 3) {
    case kEdgeTop: return r.top;
    case kEdgeLeft: return r.left;
    case kEdgeBottom: return r.bottom;
    default: return r.right;
    }
}

bool sameRect(const IntRect& a, const IntRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Erases the control's rect in port coordinates and answers it.
IntRect eraseRectInPort(const LayoutViewControl& c) {
    IntRect r;
    c.rectInPort(&r);
    HRGN rgn = rectRegion(r);
    RegionErase(rgn);
    DeleteObject(rgn);
    return r;
}

// Runs one operation of a control inside its focus and device scopes.
template <typename F>
auto inScopes(LayoutViewControl* c, F&& f) {
    // The focus scope must come first: the device scope works on the port and origin that it sets
    // up. They end in the opposite order, after the handler's result has been taken. The control
    // must not be null.
    ControlFocusScope focus(c->window(), *c, true);
    ControlDeviceScope device(*c);
    return f();
}
}  // namespace

LayoutViewControl* currentViewControl() { return gCurrentViewControl; }
LayoutViewControl* setCurrentViewControl(LayoutViewControl* control) {
    gCurrentViewControl = control;
    return control;
}
const CurrentDeviceRecord& currentControlDevice() { return gCurrentDevice; }

int32_t GetUiMetric(int32_t index) {
    // The ruler thickness is the program's own metric.
    if (index == kRulerThicknessMetric) return kRulerThickness;
    return GetSystemMetrics(index);
}

// ---- LayoutViewControl

LayoutViewControl::LayoutViewControl(LayoutViewControl* /*control*/, DrawingPort* window) : window_(window) {
    if (window_) {
        parentWindow_ = window_->window;
        const IntRect& p = window_->portRect;
        // A new control covers the whole port, measured from 0: a port from -40 to 360 gives 0 to
        // 400.
        rect_ = {0, 0, static_cast<int16_t>(p.right - p.left), static_cast<int16_t>(p.bottom - p.top)};
    }
}

LayoutViewControl::~LayoutViewControl() {
    // Otherwise the global would go on pointing to a deleted control.
    if (gCurrentViewControl == this) gCurrentViewControl = nullptr;
    if (device_) releaseControlDevice();
}

void LayoutViewControl::preferredSize(IntRect* out) {
    const auto r = static_cast<int16_t>(GetUiMetric(15));
    *out = {0, 0, r, r};
}

void LayoutViewControl::draw(WPARAM, LPARAM) {
    IntRect r = eraseRectInPort(*this);
    PenNormal();
    FramePenRect(&r);
    // Two more frames, each 2 further in: from 0 to 100 the edges go to 2 and 98, then to 4 and
    // 96.
    for (int i = 0; i < 2; ++i) {
        r = {static_cast<int16_t>(r.left + 2), static_cast<int16_t>(r.top + 2), static_cast<int16_t>(r.right - 2),
             static_cast<int16_t>(r.bottom - 2)};
        FramePenRect(&r);
    }
    rectInPort(&r);
    r = {static_cast<int16_t>(r.left - 1), static_cast<int16_t>(r.top - 1), static_cast<int16_t>(r.right + 1),
         static_cast<int16_t>(r.bottom + 1)};
    FramePenRect(&r);
}

void LayoutViewControl::mouseDown(ControlEvent*, WPARAM, LayoutViewControl*) {}
void LayoutViewControl::mouseMoved(ControlEvent*, WPARAM, LPARAM) { SetCursorById(0); }
void LayoutViewControl::pointEvent(ControlEvent*) { SetCursorById(0); }

void LayoutViewControl::addBinding(int32_t ownEdge, LayoutViewControl* otherControl, int32_t otherEdge,
                                   int32_t offset) {
    // Bindings are applied in the order added, so the later of two on one edge wins. The other
    // control is kept by pointer and must outlive the binding.
    bindings_.push_back({ownEdge, otherEdge, otherControl, offset});
}

void LayoutViewControl::applyBindings() {
    for (const EdgeBinding& b : bindings_) {
        if (!b.otherControl) continue;
        // A copy, because edgeOf needs a rect it could change. Only rect_ is written here; calling
        // rectChanged is left to the caller, who must keep the old rect to compare.
        IntRect other = b.otherControl->rect();
        // The sum is cut to 16 bits, which makes negative offsets work: edge 100 with offset -16
        // is 100 + 65520 = 65620, which is stored as 84.
        edgeOf(rect_, b.ownEdge) = static_cast<int16_t>(static_cast<uint16_t>(edgeOf(other, b.otherEdge)) +
                                                        static_cast<uint16_t>(b.offset));
    }
}

void LayoutViewControl::setRect(const IntRect& rect) {
    const IntRect old = rect_;
    rect_ = rect;
    // Bound edges override those passed in. The comparison comes after this, so a rect that the
    // bindings bring back to its old value causes no rectChanged.
    applyBindings();
    if (!sameRect(old, rect_)) rectChanged(old);
}

void LayoutViewControl::rectInPort(IntRect* out) const {
    // rect_ counts from the window's client corner, while port coordinates start at the port's
    // origin; without a port the two are taken as equal.
    const int16_t h = window_ ? window_->portRect.left : 0, v = window_ ? window_->portRect.top : 0;
    *out = {static_cast<int16_t>(rect_.left + h), static_cast<int16_t>(rect_.top + v),
            static_cast<int16_t>(rect_.right + h), static_cast<int16_t>(rect_.bottom + v)};
}

void LayoutViewControl::moveControl(const IntRect& oldRect) {
    if (!window_) return;
    const int16_t h = window_->portRect.left, v = window_->portRect.top;
    IntRect oldInPort{static_cast<int16_t>(oldRect.left + h), static_cast<int16_t>(oldRect.top + v),
                      static_cast<int16_t>(oldRect.right + h), static_cast<int16_t>(oldRect.bottom + v)};
    IntRect newInPort;
    rectInPort(&newInPort);
    HRGN oldRgn = rectRegion(oldInPort), newRgn = rectRegion(newInPort);
    HRGN uncovered = CreateRectRgn(0, 0, 0, 0);
    // What the old rect covered and the new one does not: narrowing from 100 to 80 leaves the
    // strip from 80 to 100.
    CombineRgn(uncovered, oldRgn, newRgn, kCombineDiff);
    if (!RegionIsEmpty(uncovered) && window_->window) {
        // Port coordinates to the window's client area.
        OffsetRgn(uncovered, -h, -v);
        InvalidateRgn(window_->window, uncovered, false);
    }
    // A change of size alone needs just the uncovered part. When the corner moves, the contents
    // move too, so both whole rects are marked, unless the new corner is negative.
    if ((oldRect.left != rect_.left || oldRect.top != rect_.top) && rect_.left >= 0 && rect_.top >= 0 &&
        window_->window) {
        SysRect a{oldRect.left, oldRect.top, oldRect.right, oldRect.bottom};
        SysRect b{rect_.left, rect_.top, rect_.right, rect_.bottom};
        InvalidateRect(window_->window, &a, false);
        InvalidateRect(window_->window, &b, false);
    }
    DeleteObject(uncovered);
    DeleteObject(oldRgn);
    DeleteObject(newRgn);
}

void LayoutViewControl::flushUpdate() {
    if (!updatePending_) return;
    updateFirstStep();
    updateSecondStep(controlView());
    // Cleared last, so both steps still see the update as pending.
    updatePending_ = 0;
}

void LayoutViewControl::makeControlDevice(
    const std::function<std::unique_ptr<PictureDevice>(DrawingPort*)>& callback) {
    // The old device goes before the new one is made, so the control never holds two. An empty
    // callback leaves it without a device, and the global record then says so.
    if (device_) releaseControlDevice();
    if (callback) device_ = callback(window_);
    gCurrentDevice = {device_.get(), device_ != nullptr};
}

void LayoutViewControl::releaseControlDevice() {
    // Another control's device may have become current since; the record is then left alone. The
    // comparison needs the pointer, so it comes before the reset.
    if (gCurrentDevice.device == device_.get()) gCurrentDevice = {};
    device_.reset();
}

// ---- Scopes

PortFocusScope::PortFocusScope(DrawingPort* window)
    : savedMouse_(currentMousePoint), savedPort_(PortCurrent()), window_(window) {
    if (!window_) return;
    if (savedPort_) {
        // The point goes to screen coordinates through the old port; finish brings it into the new
        // one. Without an old port it stays as it is.
        localToGlobal(savedPort_, currentMousePoint);
        converted_ = true;
    }
    PortSetCurrent(window_);
    savedPortRect_ = window_->portRect;
    savedClip_ = copyRegion(window_->clipRegion);
    // ClipGet fills an existing region, so an empty one is made first.
    savedDeviceClip_ = CreateRectRgn(0, 0, 0, 0);
    ClipGet(savedDeviceClip_);
}

void PortFocusScope::finish() {
    // Derived scopes call this last, because the conversion uses the port's origin and
    // ControlFocusScope may still move that.
    if (window_ && converted_) globalToLocal(window_, currentMousePoint);
}

PortFocusScope::~PortFocusScope() {
    if (window_) {
        // The handler may have left another port current, and the origin and clip calls below act
        // on the current one.
        PortSetCurrent(window_);
        PortSetOrigin(savedPortRect_.left, savedPortRect_.top);
        // A port that had a clip region gets its old shape back in the same region; one that had
        // none loses the region the scope made for it.
        if (savedClip_) {
            CombineRgn(window_->clipRegion, savedClip_, 0, kCombineCopy);
            DeleteObject(savedClip_);
        } else if (window_->clipRegion) {
            DeleteObject(window_->clipRegion);
            window_->clipRegion = 0;
        }
        // Comes after the origin is back, since this clip was read under the old origin.
        ClipSet(savedDeviceClip_);
        DeleteObject(savedDeviceClip_);
        PortSetCurrent(savedPort_);
    }
    // Any change that a handler made to the mouse point inside the scope ends here.
    currentMousePoint = savedMouse_;
}

ControlFocusScope::ControlFocusScope(DrawingPort* window, const LayoutViewControl& control, bool intersect)
    : PortFocusScope(window) {
    if (!window_) return;
    // Tells a scope nested in the same port from one entered from elsewhere.
    const bool wasCurrent = savedPort_ == window_;
    IntRect r;
    control.rectInPort(&r);
    HRGN clip = rectRegion(r);
    // Inside an outer scope of the same port the clip can only shrink, so a child cannot draw
    // beyond its parent.
    if (intersect && wasCurrent && window_->clipRegion) CombineRgn(clip, clip, window_->clipRegion, kCombineAnd);
    if (!window_->clipRegion) window_->clipRegion = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(window_->clipRegion, clip, 0, kCombineCopy);
    if (intersect) {
        SysRect box;
        // The device clip is narrowed by the bounding box of the region only; the port's own clip
        // region keeps the exact shape.
        GetRgnBox(clip, &box);
        HRGN device = copyRegion(savedDeviceClip_);
        HRGN boxRgn = CreateRectRgnIndirect(&box);
        CombineRgn(device, device, boxRgn, kCombineAnd);
        ClipSet(device);
        DeleteObject(boxRgn);
        DeleteObject(device);
    } else {
        // Without intersect the earlier clips are ignored and the control's whole rect is open.
        ClipSet(clip);
    }
    DeleteObject(clip);
    if (control.rect().left != 0 || control.rect().top != 0) {
        // The control draws in its own coordinates; the clips move with the origin.
        const int16_t dh = static_cast<int16_t>(-control.rect().left - window_->portRect.left);
        const int16_t dv = static_cast<int16_t>(-control.rect().top - window_->portRect.top);
        HRGN device = CreateRectRgn(0, 0, 0, 0);
        // Read before the origin moves, then shifted and set again, so that the clip stays on the
        // same pixels.
        ClipGet(device);
        PortSetOrigin(static_cast<int16_t>(-control.rect().left), static_cast<int16_t>(-control.rect().top));
        OffsetRgn(device, dh, dv);
        ClipSet(device);
        OffsetRgn(window_->clipRegion, dh, dv);
        DeleteObject(device);
    }
    finish();
}

WindowFocusScope::WindowFocusScope(DrawingPort* window) : PortFocusScope(window) {
    if (!window_) return;
    // The whole port is opened and the origin stays, so the conversion of the mouse point can
    // follow at once.
    ClipRect(&window_->portRect);
    finish();
}

// Exists only while a device is in use; an empty open_ tells the destructor that there is nothing
// to undo.
struct ControlDeviceScope::Open {
    DrawingPort* savedPort;
    std::unique_ptr<ClipRegionSaver> clip;
};

ControlDeviceScope::ControlDeviceScope(const LayoutViewControl& control) {
    PictureDevice* device = control.renderDevice();
    if (!device || !control.window()) return;
    open_ = std::make_unique<Open>();
    // Saved before the control's port becomes current, so that the destructor can put the caller's
    // port back.
    open_->savedPort = PortCurrent();
    PortSetCurrent(control.window());
    device->start();
    open_->clip = std::make_unique<ClipRegionSaver>(control.window(), false);
    IntRect r;
    control.rectInPort(&r);
    HRGN device_clip = CreateRectRgn(0, 0, 0, 0);
    ClipGet(device_clip);
    HRGN rr = rectRegion(r);
    // The control's rect only narrows the clip in force, so what outer scopes or an update region
    // exclude stays excluded.
    CombineRgn(device_clip, device_clip, rr, kCombineAnd);
    ClipSet(device_clip);
    DeleteObject(rr);
    DeleteObject(device_clip);
    DeviceTransform t = kIdentityTransform;
    // The shift is the control's place in the window: for a control at 30, 20 it is 30 and 20.
    t.tx = control.rect().left;
    t.ty = control.rect().top;
    device->setTransform(t);
}

ControlDeviceScope::~ControlDeviceScope() {
    if (!open_) return;
    // The clip goes back first, while the control's port is still current.
    open_->clip.reset();
    PortSetCurrent(open_->savedPort);
}

// ---- Delivery

void deliverNonClientActivate(LayoutViewControl* c, WPARAM w, LPARAM l, bool active) {
    // Handlers are to be called through these deliver functions: inside, the control's port is
    // current, drawing is clipped to the control and the mouse point is in its coordinates. A
    // group's handlers deliver again to the children, which nests the scopes.
    inScopes(c, [&] { c->nonClientActivate(w, l, active); });
}
void deliverBeginPaint(LayoutViewControl* c) { inScopes(c, [&] { c->beginPaint(); }); }
void deliverEndPaint(LayoutViewControl* c) { inScopes(c, [&] { c->endPaint(); }); }
void deliverDraw(LayoutViewControl* c, WPARAM w, LPARAM l) { inScopes(c, [&] { c->draw(w, l); }); }
void deliverMouseDown(LayoutViewControl* c, ControlEvent* e, WPARAM w, LayoutViewControl* extra) {
    inScopes(c, [&] { c->mouseDown(e, w, extra); });
}
void deliverMouseMoved(LayoutViewControl* c, ControlEvent* e, WPARAM w, LPARAM l) {
    inScopes(c, [&] { c->mouseMoved(e, w, l); });
}
void deliverPointEvent(LayoutViewControl* c, ControlEvent* e) { inScopes(c, [&] { c->pointEvent(e); }); }
void deliverPrivateEvent(LayoutViewControl* c, LPARAM l) { inScopes(c, [&] { c->privateEvent(l); }); }
void deliverContextMenu(LayoutViewControl* c, ControlEvent* e, WPARAM w, LayoutViewControl* extra, bool k) {
    inScopes(c, [&] { c->contextMenu(e, w, extra, k); });
}
bool deliverKeyEvent(LayoutViewControl* c, ControlEvent* e, uint32_t m, WPARAM w, LPARAM l) {
    // The handler's answer passes through, since the caller must know whether the key was used.
    return inScopes(c, [&] { return c->keyEvent(e, m, w, l); });
}
void deliverTimer(LayoutViewControl* c, WPARAM w, LPARAM l) { inScopes(c, [&] { c->timer(w, l); }); }
void deliverFocusGained(LayoutViewControl* c) { inScopes(c, [&] { c->focusGained(); }); }
void deliverPointerEvent(LayoutViewControl* c, int32_t a, int32_t b) { inScopes(c, [&] { c->pointerEvent(a, b); }); }
void deliverSettingsChanged(LayoutViewControl* c, WPARAM w, LPARAM l) {
    inScopes(c, [&] { c->settingsChanged(w, l); });
}
void deliverMouseWheel(LayoutViewControl* c, WPARAM w, LPARAM l) { inScopes(c, [&] { c->mouseWheel(w, l); }); }
void deliverNotify(LayoutViewControl* c, int32_t v) { inScopes(c, [&] { c->notify(v); }); }

void invalidateControl(LayoutViewControl* c) {
    inScopes(c, [&] {
        if (!c->window() || !c->window()->window) return;
        // The scope moved the origin to the control; the update area is in client coordinates.
        SysRect client{c->rect().left, c->rect().top, c->rect().right, c->rect().bottom};
        InvalidateRect(c->window()->window, &client, false);
    });
}

// ---- ActivatableControl

bool ActivatableControl::yieldActivation(intptr_t, intptr_t) {
    // Gives up without conditions; a control that may refuse overrides this and answers false.
    active_ = 0;
    return true;
}

bool ActivatableControl::takeActivation(LayoutViewControl* from, LayoutViewControl* target) {
    if (target != this) return false;
    // The former holder must agree first. If it refuses, this control stays as it was and the
    // caller gets false.
    if (from && from != this && !from->yieldActivation(static_cast<intptr_t>(from->controlWindowHandle()),
                                                       static_cast<intptr_t>(controlWindowHandle())))
        return false;
    active_ = 1;
    return true;
}

// ---- ControlGroup

ControlGroup::~ControlGroup() {
    // The group owns its children. A control must be added only once, since each entry in the list
    // is deleted.
    for (LayoutViewControl* child : children_) delete child;
}

bool ControlGroup::acceptsActivation(LayoutViewControl*) { return true; }

void ControlGroup::addChild(LayoutViewControl* control) { children_.push_back(control); }

void ControlGroup::removeChild(LayoutViewControl* control) {
    auto it = std::find(children_.begin(), children_.end(), control);
    // Ownership goes back to the caller; the control is not deleted.
    if (it != children_.end()) children_.erase(it);
}

void ControlGroup::removeAndDestroyChild(LayoutViewControl* control) { removeChildMaybeDestroy(control, true); }

void ControlGroup::removeChildMaybeDestroy(LayoutViewControl* control, bool destroy) {
    auto it = std::find(children_.begin(), children_.end(), control);
    if (it == children_.end()) return;
    // Taken out before the deletion, so the group no longer lists a child whose destructor is
    // running. A control that is not a child is neither removed nor deleted.
    children_.erase(it);
    if (destroy) delete control;
}

bool ControlGroup::childContains(const LayoutViewControl* child, IntPoint point) const {
    IntRect r;
    // Both rect and point must be in port coordinates under the same origin.
    child->rectInPort(&r);
    return pointIn(r, point);
}

LayoutViewControl* ControlGroup::childAtMouse() const {
    // Where children overlap, the one added first gets the mouse.
    for (LayoutViewControl* child : children_)
        if (childContains(child, currentMousePoint)) return child;
    return nullptr;
}

LayoutViewControl* ControlGroup::activeChild() const {
    for (LayoutViewControl* child : children_)
        if (child->isActive()) return child;
    return nullptr;
}

bool ControlGroup::contains(const LayoutViewControl* control) const {
    if (control == this) return true;
    for (const LayoutViewControl* child : children_)
        if (child->contains(control)) return true;
    return false;
}

void ControlGroup::setActiveChild(LayoutViewControl* child, bool active) {
    if (!child || !contains(child)) return;
    // The null first argument means that no one is asked to yield, so the caller must already have
    // dealt with the former active control.
    if (active) child->takeActivation(nullptr, child);
    else if (child->isActive()) child->yieldActivation(0, 0);
}

void ControlGroup::refresh() {
    // Called directly, without the scopes that the paint and event handlers get.
    for (LayoutViewControl* child : children_) child->refresh();
}
void ControlGroup::beginPaint() {
    // These loops run over the live list, so a handler must not remove a child of the group that
    // is calling it.
    for (LayoutViewControl* child : children_) deliverBeginPaint(child);
}
void ControlGroup::endPaint() {
    for (LayoutViewControl* child : children_) deliverEndPaint(child);
}
void ControlGroup::draw(WPARAM w, LPARAM l) {
    for (LayoutViewControl* child : children_) deliverDraw(child, w, l);
}
void ControlGroup::privateEvent(LPARAM l) {
    for (LayoutViewControl* child : children_) deliverPrivateEvent(child, l);
}
void ControlGroup::timer(WPARAM w, LPARAM l) {
    for (LayoutViewControl* child : children_) deliverTimer(child, w, l);
}
void ControlGroup::focusGained() {
    for (LayoutViewControl* child : children_) deliverFocusGained(child);
}
void ControlGroup::settingsChanged(WPARAM w, LPARAM l) {
    for (LayoutViewControl* child : children_) deliverSettingsChanged(child, w, l);
}
void ControlGroup::mouseWheel(WPARAM w, LPARAM l) {
    // The wheel goes to every child wherever the mouse is; each decides for itself.
    for (LayoutViewControl* child : children_) deliverMouseWheel(child, w, l);
}
void ControlGroup::nonClientActivate(WPARAM w, LPARAM l, bool active) {
    for (LayoutViewControl* child : children_) deliverNonClientActivate(child, w, l, active);
}
void ControlGroup::notify(int32_t value) {
    for (LayoutViewControl* child : children_) deliverNotify(child, value);
}

void ControlGroup::mouseMoved(ControlEvent* event, WPARAM w, LPARAM l) {
    // The test uses the group's coordinates. Delivery converts the mouse point for the child and
    // restores it afterwards, so the next test is right again.
    for (LayoutViewControl* child : children_)
        if (childContains(child, currentMousePoint)) deliverMouseMoved(child, event, w, l);
}

void ControlGroup::pointEvent(ControlEvent* event) {
    // Without an event the point is 0, 0; without a window the event's numbers are used as they
    // are.
    IntPoint p{static_cast<int16_t>(event ? event->point.y : 0), static_cast<int16_t>(event ? event->point.x : 0)};
    if (event && window() && window()->window) {
        // The event's point is on the screen; made local to the group.
        SysPoint s = event->point;
        ScreenToClient(window()->window, &s);
        p = {static_cast<int16_t>(s.y + window()->portRect.top), static_cast<int16_t>(s.x + window()->portRect.left)};
    }
    for (LayoutViewControl* child : children_)
        if (childContains(child, p)) deliverPointEvent(child, event);
}

void ControlGroup::pointerEvent(int32_t a, int32_t b) {
    SysPoint s;
    // The two arguments are not read as a position, so the cursor itself is asked and converted
    // from the screen.
    GetCursorPos(&s);
    IntPoint p{static_cast<int16_t>(s.y), static_cast<int16_t>(s.x)};
    if (window()) globalToLocal(window(), p);
    for (LayoutViewControl* child : children_)
        if (childContains(child, p)) deliverPointerEvent(child, a, b);
}

void ControlGroup::rectChanged(const IntRect&) {
    // layout may set the bindings anew, so it comes before they are applied. A child bound to a
    // sibling takes the sibling's rect as it is at that moment, which makes the order of the
    // children count.
    layout();
    for (LayoutViewControl* child : children_) {
        const IntRect old = child->rect();
        child->applyBindings();
        if (!sameRect(old, child->rect())) child->rectChanged(old);
    }
}

bool ControlGroup::yieldActivation(intptr_t a, intptr_t b) {
    LayoutViewControl* active = activeChild();
    // A group with no active child has nothing to give up and agrees.
    return active ? active->yieldActivation(a, b) : true;
}

bool ControlGroup::takeActivation(LayoutViewControl* from, LayoutViewControl* target) {
    for (LayoutViewControl* child : children_)
        if (child->takeActivation(from, target)) return true;
    return false;
}

ControlGroup::ClickTarget ControlGroup::clickTarget(LayoutViewControl* extra) {
    ClickTarget t;
    t.target = childAtMouse();
    if (!t.target) return t;
    LayoutViewControl* active = activeChild();
    // The active child must yield before the click is delivered. If it refuses, target becomes
    // null and the click is dropped.
    if (t.target != active && active &&
        !active->yieldActivation(static_cast<intptr_t>(t.target->controlWindowHandle()),
                                 reinterpret_cast<intptr_t>(extra))) {
        t.target = nullptr;
        return t;
    }
    t.wants = acceptsActivation(t.target);
    // True when the former active child and the target are both in this group or both in extra, or
    // when nothing was active and extra holds the target. makeClickedActive then changes nothing.
    t.inChain = (contains(active) && contains(t.target)) ||
                (extra && ((extra->contains(active) && extra->contains(t.target)) ||
                           (!active && extra->contains(t.target))));
    return t;
}

void ControlGroup::makeClickedActive(const ClickTarget& t, LayoutViewControl* extra) {
    if (!t.wants || t.inChain || !contains(t.target)) return;
    // The other group lets go of the target before this one makes it active.
    if (extra) extra->setActiveChild(t.target, false);
    setActiveChild(t.target, true);
}

void ControlGroup::mouseDown(ControlEvent* event, WPARAM w, LayoutViewControl* extra) {
    // Asks the active child to yield, so it must run before the handler, and just once per click.
    const ClickTarget t = clickTarget(extra);
    if (!t.target) return;
    deliverMouseDown(t.target, event, w, extra);
    // The handler may have made the target active itself. If not, the group is activated, provided
    // that the target wants it; otherwise the click ends here.
    if (!t.target->isActive() && contains(t.target)) {
        if (!t.wants) return;
        activate(true);
    }
    makeClickedActive(t, extra);
}

void ControlGroup::contextMenu(ControlEvent* event, WPARAM w, LayoutViewControl* extra, bool fromKeyboard) {
    // A menu asked for by key has no mouse position, so it goes to the active child and not to the
    // one under the mouse.
    if (fromKeyboard) {
        for (LayoutViewControl* child : children_) {
            if (!child->isActive()) continue;
            deliverContextMenu(child, event, w, extra, true);
            activate(true);
        }
        return;
    }
    const ClickTarget t = clickTarget(extra);
    if (!t.target) return;
    deliverContextMenu(t.target, event, w, extra, false);
    // Here the child is made active before the group is; mouseDown does it the other way round.
    makeClickedActive(t, extra);
    if (!t.target->isActive() && contains(t.target) && t.wants) activate(true);
}

bool ControlGroup::keyEvent(ControlEvent* event, uint32_t message, WPARAM w, LPARAM l) {
    bool handled = false;
    LayoutViewControl* active = activeChild();
    if (active) {
        handled = deliverKeyEvent(active, event, message, w, l);
        // The handler may have cost the child its activation; the group then takes it back.
        if (!active->isActive()) activate(true);
    }
    if (!handled) {
        for (LayoutViewControl* child : children_) {
            // The active child has already declined the key. The others are tried in order until
            // one takes it.
            if (child == active) continue;
            if (!deliverKeyEvent(child, event, message, w, l)) continue;
            handled = true;
            // When another child took the key and became active, the old one yields, so that two
            // are not active at once.
            if (active && child->isActive() && active->isActive())
                active->yieldActivation(static_cast<intptr_t>(w), static_cast<intptr_t>(l));
            break;
        }
    }
    // The answer is stored in the event as well as returned.
    if (event) event->handled = handled ? 1 : 0;
    return handled;
}

// ---- CloseBoxControl

namespace {
constexpr const char* kCloseBoxClass = "GalleyCloseBox";
}

CloseBoxControl::CloseBoxControl(LayoutViewControl* control, DrawingPort* window)
    : LayoutViewControl(control, window) {
    RegisterSystemClass(kCloseBoxClass, DefWindowProcA);
    // The place does not matter yet; rectChanged moves the box and shows it.
    box_ = CreateWindowExA(0, kCloseBoxClass, nullptr, 0x4000000B, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, parentWindow(), 0, 0, nullptr);
    if (box_) {
        previousProc_ = reinterpret_cast<WindowProc>(
            SetWindowLongPtrA(box_, GWL_WNDPROC, reinterpret_cast<intptr_t>(&layoutControlWindowProc)));
        // Messages that arrive before this find no control, and layoutControlWindowProc gives them
        // to the default procedure.
        SetWindowLongPtrA(box_, GWL_USERDATA, reinterpret_cast<intptr_t>(this));
    }
}

CloseBoxControl::~CloseBoxControl() {
    // The box's window may be gone with its parent already, and its handle reused: only
    // a window that still names this control is destroyed.
    if (box_ && IsWindow(box_) && GetWindowLongPtrA(box_, GWL_USERDATA) == reinterpret_cast<intptr_t>(this)) {
        SetWindowLongPtrA(box_, GWL_USERDATA, 0);
        DestroyWindow(box_);
    }
}

void CloseBoxControl::setEnabled(bool enabled) {
    if (box_) EnableWindow(box_, enabled);
}

void CloseBoxControl::rectChanged(const IntRect& oldRect) {
    ControlFocusScope focus(window(), *this, false);
    if (window() && window()->window) {
        // The area left behind belongs to the parent window, which has to repaint it; the box
        // repaints itself.
        SysRect old{oldRect.left, oldRect.top, oldRect.right, oldRect.bottom};
        InvalidateRect(window()->window, &old, false);
    }
    if (!box_) return;
    MoveWindow(box_, rect_.left, rect_.top, rect_.right - rect_.left, rect_.bottom - rect_.top, true);
    InvalidateRect(box_, nullptr, false);
    ShowWindow(box_, SW_SHOW);
}

void CloseBoxControl::invalidateBox() {
    // In the box's own client coordinates, so it starts at 0 and not at the control's place.
    SysRect r{0, 0, rect_.right - rect_.left, rect_.bottom - rect_.top};
    InvalidateRect(box_, &r, false);
}

bool CloseBoxControl::pointInBox(LPARAM lParam) const {
    // The words are read with their sign. While the mouse is captured it can be left of or above
    // the box, and -3 read without a sign would be 65533.
    const int32_t x = LowWordSigned(lParam), y = HighWordSigned(lParam);
    return x >= 0 && y >= 0 && x < rect_.right - rect_.left && y < rect_.bottom - rect_.top;
}

void CloseBoxControl::paintBox(HDC dc) {
    SysRect r{0, 0, rect_.right - rect_.left, rect_.bottom - rect_.top};
    uint32_t state = DFCS_CAPTIONCLOSE | DFCS_FLAT;
    if (hot_) state |= DFCS_HOT;
    // Drawn pushed only while the pointer is over it, so dragging off shows that a release would
    // do nothing.
    if (hot_ && pressed_) state |= DFCS_PUSHED;
    DrawFrameControl(dc, &r, DFC_CAPTION, state);
    if (hot_ && !pressed_) {
        SysRect edge{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
        DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT | BF_SOFT);
    }
}

LRESULT layoutControlWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    auto* box = reinterpret_cast<CloseBoxControl*>(GetWindowLongPtrA(window, GWL_USERDATA));
    if (!box) return DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
    case WM_PAINT: {
        PaintInfo paint{};
        HDC dc = BeginPaint(window, &paint);
        box->paintBox(dc);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_NCHITTEST: {
        const HWND capture = GetCapture();
        // Already hot, or another window holds the mouse: no new tracking is started and the look
        // stays.
        if (box->hot_ || (capture && capture != window)) return HTCLIENT;
        SysRect r;
        GetClientRect(window, &r);
        SystemParametersInfoA(SPI_SETMOUSEHOVERWIDTH, static_cast<uint32_t>(r.right), nullptr, 0);
        SystemParametersInfoA(SPI_SETMOUSEHOVERHEIGHT, static_cast<uint32_t>(r.bottom), nullptr, 0);
        // The first hit test serves as the entry of the mouse. The leave request made here brings
        // the WM_MOUSELEAVE that ends the hot state.
        TrackMouseInfo track{TME_HOVER | TME_LEAVE, window, HOVER_DEFAULT};
        TrackMouseEvent(&track);
        box->hot_ = 1;
        box->invalidateBox();
        return HTCLIENT;
    }
    case WM_MOUSEMOVE:
        // While the button is held, the capture still brings moves from outside the box, and the
        // hot look is dropped there.
        if (GetCapture() == window && !box->pointInBox(lParam)) {
            box->hot_ = 0;
            box->invalidateBox();
        }
        break;
    case WM_LBUTTONDOWN:
        // With the capture the release arrives here even when it happens outside the box.
        SetCapture(window);
        box->pressed_ = 1;
        box->hot_ = 0;
        box->invalidateBox();
        return 0;
    case WM_MOUSELEAVE:
        box->hot_ = 0;
        box->invalidateBox();
        return 0;
    case WM_LBUTTONUP: {
        ReleaseCapture();
        box->pressed_ = 0;
        box->invalidateBox();
        // Only a release inside the box counts as a click.
        if (box->pointInBox(lParam)) {
            // A copy: a listener may remove itself (or another) while it is told.
            const std::set<ControlClickListener*> listeners = box->listeners_;
            // The box is used again after the loop, so a listener must not delete it.
            for (ControlClickListener* listener : listeners) listener->controlClicked(box);
        }
        break;
    }
    default:
        break;
    }
    return box->previousProc_ ? CallWindowProcA(box->previousProc_, window, message, wParam, lParam)
                              : DefWindowProcA(window, message, wParam, lParam);
}

// ---- GrowBoxControl

void GrowBoxControl::draw(WPARAM, LPARAM) {
    IntRect r = eraseRectInPort(*this);
    DrawingPort* port = window();
    if (!port || !port->dc) return;
    // The port's local coordinates on its device context.
    SysRect box{r.left, r.top, r.right, r.bottom};
    // BF_MIDDLE fills the inside too, so one call draws the whole box.
    DrawEdge(port->dc, &box, EDGE_SUNKEN, BF_RECT | BF_MIDDLE);
}

// ---- Views

void registerViewControl(LayoutView* view, ViewControl* control) {
    // Either pointer may be null, so the callers below need not test for a first or a last view.
    if (view && control) view->registerControl(control);
}
void unregisterViewControl(LayoutView* view, ViewControl* control) {
    if (view && control) view->unregisterControl(control);
}

uint32_t ControlViewInterface::windowHandle() { return static_cast<uint32_t>(control_.parentWindow()); }
void* ControlViewInterface::macWindow() { return control_.window(); }

ViewKeepingControl::ViewKeepingControl(LayoutViewControl* control, DrawingPort* window)
    : LayoutViewControl(control, window), interface_(std::make_unique<ControlViewInterface>(*this)) {}

// Runs before the members are destroyed, so the view drops the interface while it still exists.
ViewKeepingControl::~ViewKeepingControl() { unregisterViewControl(view_, interface_.get()); }

void ControlViewInterface::viewDestroyed(LayoutView* view) {
    // The keeper drops its pointer, so that it does not later unregister from a view that is gone.
    // Controls of other kinds keep no view and are passed over.
    if (auto* keeper = dynamic_cast<ViewKeepingControl*>(&control_)) keeper->forgetView(view);
}

void ViewKeepingControl::setControlView(LayoutView* view) {
    // The same view again changes nothing, which prevents a second registration.
    if (view == view_) return;
    unregisterViewControl(view_, interface_.get());
    view_ = view;
    registerViewControl(view_, interface_.get());
}

void ViewKeepingControl::setViewInterface(std::unique_ptr<ControlViewInterface> interface) {
    // A null interface is refused, so there is one to register at all times.
    if (!interface) return;
    // Must come before the assignment, which destroys the old interface.
    unregisterViewControl(view_, interface_.get());
    interface_ = std::move(interface);
    registerViewControl(view_, interface_.get());
}

// ---- Drawing at once

HRGN scrollControlPixels(HWND window, HDC dc, const IntRect& r, int32_t dh, int32_t dv) {
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    HRGN exposed = CreateRectRgn(r.left, r.top, r.right, r.bottom);
    // An empty rect, or a shift as large as the rect, keeps no pixels; the whole rect is then to
    // be drawn. The caller owns the region answered in either case.
    if (w <= 0 || h <= 0 || std::abs(dh) >= w || std::abs(dv) >= h) return exposed;
    // The window's own pixels move in place; a device of another kind copies through a bitmap.
    Raster* pixels = window ? WindowRaster(window) : nullptr;
    if (!pixels || !RasterMoveRect(*pixels, r.left, r.top, r.right, r.bottom, dh, dv)) {
        HDC copy = CreateCompatibleDC(dc);
        HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
        HGDIOBJ previous = SelectObject(copy, bitmap);
        BitBlt(copy, 0, 0, w, h, dc, r.left, r.top, kSrcCopy);
        // Where the kept pixels land. For a rect from 0 to 100 and dh = 10 this is 10 to 100,
        // copied from 0 in the bitmap; for dh = -10 it is 0 to 90, copied from 10.
        const int32_t l = std::max<int32_t>(r.left, r.left + dh), t = std::max<int32_t>(r.top, r.top + dv);
        const int32_t rr = std::min<int32_t>(r.right, r.right + dh), b = std::min<int32_t>(r.bottom, r.bottom + dv);
        BitBlt(dc, l, t, rr - l, b - t, copy, l - r.left - dh, t - r.top - dv, kSrcCopy);
        // A bitmap still selected into a device context cannot be deleted, so the old one goes
        // back first.
        SelectObject(copy, previous);
        DeleteObject(bitmap);
        DeleteDC(copy);
    }
    const int32_t left = std::max<int32_t>(r.left, r.left + dh), top = std::max<int32_t>(r.top, r.top + dv);
    const int32_t right = std::min<int32_t>(r.right, r.right + dh), bottom = std::min<int32_t>(r.bottom, r.bottom + dv);
    HRGN kept = CreateRectRgn(left, top, right, bottom);
    // What remains is the strip that the move laid open: 0 to 10 for dh = 10.
    CombineRgn(exposed, exposed, kept, kCombineDiff);
    DeleteObject(kept);
    return exposed;
}


ControlWindowProc subclassControlWindow(HWND window, ControlWindowProc proc, const void* control) {
    if (!window) return nullptr;
    // The new procedure is in place before the user data names the control, so it must cope with a
    // null control. It needs the answered procedure to pass messages on.
    auto previous = reinterpret_cast<ControlWindowProc>(SetWindowLongPtrA(window, GWL_WNDPROC, reinterpret_cast<intptr_t>(proc)));
    SetWindowLongPtrA(window, GWL_USERDATA, reinterpret_cast<intptr_t>(control));
    return previous;
}

SysPoint moveHostedControl(const LayoutViewControl& control, HWND host, const IntRect& oldRect) {
    const HWND own = control.window() ? control.window()->window : 0;
    SysPoint origin{0, 0};
    if (!own) return origin;
    SysRect old{oldRect.left, oldRect.top, oldRect.right, oldRect.bottom};
    // Marks the area the control leaves; moving the host's contents is up to the caller.
    InvalidateRect(own, &old, false);
    if (host && host != own) {
        // Through the screen, this gives the host's client corner in the coordinates of the
        // control's window. It stays 0, 0 when there is no host or both are the same window.
        ClientToScreen(host, &origin);
        ScreenToClient(own, &origin);
    }
    return origin;
}

void drawControlWithin(LayoutViewControl& control, HRGN region) {
    DrawingPort* port = control.window();
    if (!port) return;
    DrawingPort* savedPort = PortCurrent();
    PortSetCurrent(port);
    HRGN savedClip = CreateRectRgn(0, 0, 0, 0);
    ClipGet(savedClip);
    // The control's focus scope intersects with the clip it finds, so this limits all the drawing
    // below to the region.
    ClipSet(region);
    deliverBeginPaint(&control);
    deliverDraw(&control, 0, 0);
    deliverEndPaint(&control);
    // The handlers may have left another port current, and the clip must go back to this one.
    PortSetCurrent(port);
    ClipSet(savedClip);
    // The region has just been drawn, so it is taken out of the pending update and not painted
    // twice.
    if (port->window) ValidateRgn(port->window, region);
    PortSetCurrent(savedPort);
    DeleteObject(savedClip);
}

// ---- The project window's messages

bool routeControlMessage(LayoutViewControl* root, HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                         LRESULT* result) {
    // True means that the message is finished and *result holds the answer. False also comes after
    // a delivery, with *result untouched, so most messages can still get further handling.
    if (!root) return false;
    ControlEvent event{message, {LowWordSigned(lParam), HighWordSigned(lParam)}, 0};
    // The mouse point of the event (client coordinates of the window), made local to the
    // current port; with none current, the root's port becomes current.
    auto setMouse = [&](SysPoint client) {
        // A current port is kept even when it is not the root's: the focus scopes convert the
        // point from whichever port is current.
        if (!PortCurrent()) PortSetCurrent(root->window());
        DrawingPort* port = PortCurrent();
        if (!port) {
            // Without any port there is no origin to apply, so the client coordinates stand.
            currentMousePoint = {static_cast<int16_t>(client.y), static_cast<int16_t>(client.x)};
            return;
        }
        if (window) ClientToScreen(window, &client);
        IntPoint p{static_cast<int16_t>(client.y), static_cast<int16_t>(client.x)};
        globalToLocal(port, p);
        currentMousePoint = p;
    };
    auto mouseFromLParam = [&] { setMouse({LowWordSigned(lParam), HighWordSigned(lParam)}); };
    auto mouseNow = [&] {
        SysPoint s;
        // For messages that carry no position, such as the timer's.
        GetCursorPos(&s);
        if (window) ScreenToClient(window, &s);
        setMouse(s);
    };
    switch (message) {
    case WM_SETFOCUS:
        if (root->isActive()) root->activate(true);
        else deliverFocusGained(root);
        return false;
    case WM_KILLFOCUS:
        // The answer is ignored, because the focus has already gone.
        root->yieldActivation(static_cast<intptr_t>(wParam), static_cast<intptr_t>(lParam));
        return false;
    case WM_SETTINGCHANGE:
        deliverSettingsChanged(root, wParam, lParam);
        return false;
    case WM_GETMINMAXINFO:
        if (auto* info = reinterpret_cast<MinMaxInfo*>(lParam)) {
            IntRect size{};
            root->preferredSize(&size);
            // Only ever raises the limits: a width of 112 with a preferred 300 becomes 300, and a
            // larger one stays.
            info->minTrackSize = SysPoint{std::max<int32_t>(info->minTrackSize.x, size.right - size.left),
                                          std::max<int32_t>(info->minTrackSize.y, size.bottom - size.top)};
        }
        return false;
    case WM_WINDOWPOSCHANGED: {
        SysRect client;
        GetClientRect(window, &client);
        // The port must match the window's new size before setRect runs, since the controls work
        // out their port coordinates from it.
        if (root->window()) PortSyncToWindow(root->window());
        root->setRect({0, 0, static_cast<int16_t>(client.right), static_cast<int16_t>(client.bottom)});
        root->refresh();
        return false;
    }
    case WM_CONTEXTMENU: {
        SysPoint s{LowWordSigned(lParam), HighWordSigned(lParam)};
        // An lParam of -1 marks a menu asked for by key; it holds no position, so the mouse point
        // is left alone.
        const bool fromKeyboard = lParam == static_cast<LPARAM>(-1);
        if (!fromKeyboard) {
            // This message carries screen coordinates, unlike the button and move messages, so
            // they are first made local to the window.
            if (window) ScreenToClient(window, &s);
            setMouse(s);
        }
        deliverContextMenu(root, &event, wParam, nullptr, fromKeyboard);
        return false;
    }
    case WM_NCACTIVATE:
        deliverNonClientActivate(root, wParam, lParam, wParam != 0);
        return false;
    case WM_KEYDOWN:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
        // Only a key that a control used stops here; others go on to the caller.
        if (deliverKeyEvent(root, &event, message, wParam, lParam)) {
            *result = 0;
            return true;
        }
        return false;
    case WM_TIMER:
        mouseNow();
        deliverTimer(root, wParam, lParam);
        return false;
    case WM_MOUSEMOVE:
        mouseFromLParam();
        deliverMouseMoved(root, &event, wParam, lParam);
        return false;
    case WM_LBUTTONDOWN:
        mouseFromLParam();
        deliverMouseDown(root, &event, wParam, nullptr);
        return false;
    case WM_MOUSEWHEEL:
        // With Shift held the wheel is not given to the controls.
        if (!(static_cast<uint32_t>(wParam) & MK_SHIFT)) deliverMouseWheel(root, wParam, lParam);
        return false;
    case kControlPointMessage:
        // The point stays in screen coordinates, which ControlGroup::pointEvent expects.
        event.point = {LowWordSigned(lParam), HighWordSigned(lParam)};
        deliverPointEvent(root, &event);
        *result = 0;
        return true;
    case kControlPrivateMessage:
        deliverPrivateEvent(root, lParam);
        *result = 0;
        return true;
    default:
        return false;
    }
}

void paintControls(LayoutViewControl* root, HWND window) {
    // Sent before BeginPaint takes the update region, so an area that a control marks now is still
    // painted in this pass.
    deliverBeginPaint(root);
    PaintInfo paint{};
    BeginPaint(window, &paint);
    deliverDraw(root, 0, 0);
    // Sent before EndPaint, while the window's painting is still open.
    deliverEndPaint(root);
    EndPaint(window, &paint);
}
