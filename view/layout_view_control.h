// The controls that divide a layout window: each has a rectangle in the window, edge
// bindings that tie its edges to other controls, and virtual operations through which the
// window's messages reach it, each inside scopes that make the control the target of
// drawing (port, origin, clips, render device) and give it the mouse point in its own
// coordinates. Groups own and route to their children; the close box is a child window
// of its own that tells its listeners of a click. Window thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "document/view_control.h"
#include "toolbox/platform_types.h"
#include "toolbox/types.h"

class LayoutView;
class PictureDevice;
struct DrawingPort;

// The mouse position of the event being handled, in local coordinates of the current port.
extern IntPoint currentMousePoint;

class LayoutViewControl;
// The control on whose behalf the layout view draws or tracks now.
LayoutViewControl* currentViewControl();
LayoutViewControl* setCurrentViewControl(LayoutViewControl* control);

// Edge codes, in the order of a Mac rectangle.
enum : int32_t { kEdgeTop = 0, kEdgeLeft = 1, kEdgeBottom = 2, kEdgeRight = 3 };

struct EdgeBinding {
    int32_t ownEdge;
    int32_t otherEdge;
    LayoutViewControl* otherControl;  // not owned
    int32_t offset;                   // its low 16 bits are added
};

// The window's event record as the controls see it: the message, the point of the event
// (client coordinates) and the handled byte that key routing stores.
struct ControlEvent {
    uint32_t message = 0;
    SysPoint point{0, 0};
    uint8_t handled = 0;
};

class LayoutViewControl {
public:
    LayoutViewControl(LayoutViewControl* control, DrawingPort* window);
    virtual ~LayoutViewControl();
    LayoutViewControl(const LayoutViewControl&) = delete;
    LayoutViewControl& operator=(const LayoutViewControl&) = delete;

    virtual void preferredSize(IntRect* out);
    virtual void refresh() {}
    virtual bool contains(const LayoutViewControl* control) const { return control == this; }
    virtual void setActiveChild(LayoutViewControl*, bool) {}
    virtual void beginPaint() {}
    virtual void endPaint() {}
    virtual void draw(WPARAM wParam, LPARAM lParam);
    virtual void mouseDown(ControlEvent* event, WPARAM wParam, LayoutViewControl* extra);
    virtual void mouseMoved(ControlEvent* event, WPARAM wParam, LPARAM lParam);
    virtual void contextMenu(ControlEvent*, WPARAM, LayoutViewControl* /*extra*/, bool /*fromKeyboard*/) {}
    virtual void pointEvent(ControlEvent* event);
    virtual void privateEvent(LPARAM) {}
    virtual bool keyEvent(ControlEvent*, uint32_t /*message*/, WPARAM, LPARAM) { return false; }
    virtual void timer(WPARAM, LPARAM) {}
    virtual void focusGained() {}
    virtual void pointerEvent(int32_t, int32_t) {}
    virtual void settingsChanged(WPARAM, LPARAM) {}
    virtual void mouseWheel(WPARAM, LPARAM) {}
    virtual void nonClientActivate(WPARAM, LPARAM, bool /*active*/) {}
    virtual void notify(int32_t) {}
    virtual void rectChanged(const IntRect& /*oldRect*/) {}
    virtual bool isActive() const { return false; }
    virtual bool yieldActivation(intptr_t, intptr_t) { return true; }
    virtual bool takeActivation(LayoutViewControl* /*from*/, LayoutViewControl* /*target*/) { return false; }
    virtual void activate(bool) {}
    virtual void updateSecondStep(LayoutView*) {}
    virtual void updateFirstStep() {}
    virtual void boundsGrew() {}
    virtual void layout() {}

    // The view a deferred update is given (null for a control without one).
    virtual LayoutView* controlView() const { return nullptr; }
    // The system window that shows the control, 0 when it draws into its window's own.
    virtual HWND controlWindowHandle() const { return 0; }

    DrawingPort* window() const { return window_; }
    HWND parentWindow() const { return parentWindow_; }
    const IntRect& rect() const { return rect_; }
    const std::vector<EdgeBinding>& bindings() const { return bindings_; }
    PictureDevice* renderDevice() const { return device_.get(); }

    void addBinding(int32_t ownEdge, LayoutViewControl* otherControl, int32_t otherEdge, int32_t offset);
    void clearBindings() { bindings_.clear(); }
    void applyBindings();
    void setRect(const IntRect& rect);
    void rectInPort(IntRect* out) const;
    void moveControl(const IntRect& oldRect);

    void markUpdatePending() { updatePending_ = 1; }
    bool updatePending() const { return updatePending_ != 0; }
    // Runs the deferred update when one is pending.
    void flushUpdate();

    // The control's render device for its window's port, made by the callback.
    void makeControlDevice(const std::function<std::unique_ptr<PictureDevice>(DrawingPort*)>& callback);
    void releaseControlDevice();

protected:
    IntRect rect_{};

private:
    DrawingPort* window_;
    std::unique_ptr<PictureDevice> device_;
    HWND parentWindow_ = 0;
    std::vector<EdgeBinding> bindings_;
    uint8_t updatePending_ = 0;
};

// The device in use for drawing now: {device, present}.
struct CurrentDeviceRecord {
    PictureDevice* device = nullptr;
    bool present = false;
};
const CurrentDeviceRecord& currentControlDevice();

// What a focus scope saves (the mouse point, the current port, the window's origin and
// clips) and puts back when it ends, in reverse order.
class PortFocusScope {
public:
    PortFocusScope(const PortFocusScope&) = delete;
    PortFocusScope& operator=(const PortFocusScope&) = delete;

protected:
    // Saves, converts the mouse point to global coordinates and makes the window's port current.
    explicit PortFocusScope(DrawingPort* window);
    ~PortFocusScope();
    // Makes the mouse point local to the window's port as it is now.
    void finish();

    IntPoint savedMouse_;
    DrawingPort* savedPort_;
    DrawingPort* window_;
    IntRect savedPortRect_{};
    HRGN savedClip_ = 0;
    HRGN savedDeviceClip_ = 0;
    bool converted_ = false;
};

// Makes the window's port current with the control's rect as clip and its top-left as
// origin, and the mouse point local to it.
class ControlFocusScope : public PortFocusScope {
public:
    ControlFocusScope(DrawingPort* window, const LayoutViewControl& control, bool intersect);
};

// The same for a whole window: its port rectangle is the clip.
class WindowFocusScope : public PortFocusScope {
public:
    explicit WindowFocusScope(DrawingPort* window);
};

// Readies the control's render device (none: nothing) with the identity transform moved to
// the control's top-left and the device clip limited to the control.
class ControlDeviceScope {
public:
    explicit ControlDeviceScope(const LayoutViewControl& control);
    ~ControlDeviceScope();
    ControlDeviceScope(const ControlDeviceScope&) = delete;
    ControlDeviceScope& operator=(const ControlDeviceScope&) = delete;

private:
    struct Open;
    std::unique_ptr<Open> open_;
};

// Event delivery: each opens the control's scopes, calls one operation and closes them.
void deliverNonClientActivate(LayoutViewControl* c, WPARAM wParam, LPARAM lParam, bool active);
void deliverBeginPaint(LayoutViewControl* c);
void deliverEndPaint(LayoutViewControl* c);
void deliverDraw(LayoutViewControl* c, WPARAM wParam, LPARAM lParam);
void deliverMouseDown(LayoutViewControl* c, ControlEvent* event, WPARAM wParam, LayoutViewControl* extra);
void deliverMouseMoved(LayoutViewControl* c, ControlEvent* event, WPARAM wParam, LPARAM lParam);
void deliverPointEvent(LayoutViewControl* c, ControlEvent* event);
void deliverPrivateEvent(LayoutViewControl* c, LPARAM lParam);
void deliverContextMenu(LayoutViewControl* c, ControlEvent* event, WPARAM wParam, LayoutViewControl* extra,
                        bool fromKeyboard);
bool deliverKeyEvent(LayoutViewControl* c, ControlEvent* event, uint32_t message, WPARAM wParam, LPARAM lParam);
void deliverTimer(LayoutViewControl* c, WPARAM wParam, LPARAM lParam);
void deliverFocusGained(LayoutViewControl* c);
void deliverPointerEvent(LayoutViewControl* c, int32_t a, int32_t b);
void deliverSettingsChanged(LayoutViewControl* c, WPARAM wParam, LPARAM lParam);
void deliverMouseWheel(LayoutViewControl* c, WPARAM wParam, LPARAM lParam);
void deliverNotify(LayoutViewControl* c, int32_t value);
void invalidateControl(LayoutViewControl* c);
// The window's pixels of the rectangle (port coordinates) moved by (dh, dv), through a
// copy so that the two areas may overlap; answers the part of the rectangle that the move
// uncovered (the caller deletes it).
HRGN scrollControlPixels(HWND window, HDC dc, const IntRect& r, int32_t dh, int32_t dv);
// Replaces the procedure of a control's system window, keeping the control in the window's
// user data; answers the previous procedure (null without a window).
using ControlWindowProc = LRESULT (*)(HWND, uint32_t, WPARAM, LPARAM);
ControlWindowProc subclassControlWindow(HWND window, ControlWindowProc proc, const void* control);
// For a control whose system windows lie in another window (host): invalidates the
// control's old rect in its own window and answers where the host's client origin lies in
// that window ((0, 0) for the window itself).
SysPoint moveHostedControl(const LayoutViewControl& control, HWND host, const IntRect& oldRect);
// Draws the control at once within the region (port coordinates): begin paint, draw and
// end paint with the region as clip; the region is then marked drawn.
void drawControlWithin(LayoutViewControl& control, HRGN region);

// A control that keeps an active byte and answers the activation questions with it.
class ActivatableControl : public LayoutViewControl {
public:
    using LayoutViewControl::LayoutViewControl;
    bool isActive() const override { return active_ != 0; }
    bool yieldActivation(intptr_t, intptr_t) override;
    bool takeActivation(LayoutViewControl* from, LayoutViewControl* target) override;
    void setActive(bool active) { active_ = active ? 1 : 0; }

private:
    uint8_t active_ = 0;
};

class ControlGroup : public LayoutViewControl {
public:
    using LayoutViewControl::LayoutViewControl;
    ~ControlGroup() override;

    // Whether a click on the child makes it the group's active child.
    virtual bool acceptsActivation(LayoutViewControl* child);

    void addChild(LayoutViewControl* control);
    void removeChild(LayoutViewControl* control);
    void removeAndDestroyChild(LayoutViewControl* control);
    void removeChildMaybeDestroy(LayoutViewControl* control, bool destroy);
    const std::vector<LayoutViewControl*>& children() const { return children_; }

    LayoutViewControl* childAtMouse() const;
    LayoutViewControl* activeChild() const;

    bool contains(const LayoutViewControl* control) const override;
    // Makes the child active (asking it to take the activation) or asks it to yield.
    void setActiveChild(LayoutViewControl* child, bool active) override;
    void refresh() override;
    void beginPaint() override;
    void endPaint() override;
    void draw(WPARAM wParam, LPARAM lParam) override;
    void mouseDown(ControlEvent* event, WPARAM wParam, LayoutViewControl* extra) override;
    void mouseMoved(ControlEvent* event, WPARAM wParam, LPARAM lParam) override;
    void contextMenu(ControlEvent* event, WPARAM wParam, LayoutViewControl* extra, bool fromKeyboard) override;
    void pointEvent(ControlEvent* event) override;
    void privateEvent(LPARAM lParam) override;
    bool keyEvent(ControlEvent* event, uint32_t message, WPARAM wParam, LPARAM lParam) override;
    void timer(WPARAM wParam, LPARAM lParam) override;
    void focusGained() override;
    void pointerEvent(int32_t a, int32_t b) override;
    void settingsChanged(WPARAM wParam, LPARAM lParam) override;
    void mouseWheel(WPARAM wParam, LPARAM lParam) override;
    void nonClientActivate(WPARAM wParam, LPARAM lParam, bool active) override;
    void notify(int32_t value) override;
    void rectChanged(const IntRect& oldRect) override;
    bool isActive() const override { return activeChild() != nullptr; }
    bool yieldActivation(intptr_t a, intptr_t b) override;
    bool takeActivation(LayoutViewControl* from, LayoutViewControl* target) override;

private:
    // The child a click goes to (null: none, or the active child would not yield), whether
    // it takes activation and whether the group already holds the activation chain.
    struct ClickTarget {
        LayoutViewControl* target = nullptr;
        bool wants = false, inChain = false;
    };
    ClickTarget clickTarget(LayoutViewControl* extra);
    void makeClickedActive(const ClickTarget& t, LayoutViewControl* extra);
    bool childContains(const LayoutViewControl* child, IntPoint point) const;
    std::vector<LayoutViewControl*> children_;  // owned
};

class ControlClickListener {
public:
    virtual void controlClicked(LayoutViewControl* control) = 0;
    virtual ~ControlClickListener() = default;
};

class ControlValueListener {
public:
    virtual void scrollValueChanged(int32_t previous, int32_t value, LayoutViewControl* control) = 0;
    virtual void scrollTrackingEnded(int32_t start, int32_t final, LayoutViewControl* control) = 0;
    virtual ~ControlValueListener() = default;
    int16_t scrollCode = 0;
};

// The box that closes a split view: a child window of its own that lights while the mouse
// is over it and tells each listener once of a click released inside it.
class CloseBoxControl : public LayoutViewControl {
public:
    CloseBoxControl(LayoutViewControl* control, DrawingPort* window);
    ~CloseBoxControl() override;

    void addListener(ControlClickListener* listener) { listeners_.insert(listener); }
    void removeListener(ControlClickListener* listener) { listeners_.erase(listener); }
    void setEnabled(bool enabled);
    void rectChanged(const IntRect& oldRect) override;
    HWND controlWindowHandle() const override { return box_; }

    bool hot() const { return hot_ != 0; }
    bool pressed() const { return pressed_ != 0; }

private:
    friend LRESULT layoutControlWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
    void paintBox(HDC dc);
    void invalidateBox();
    bool pointInBox(LPARAM lParam) const;

    std::set<ControlClickListener*> listeners_;
    HWND box_ = 0;
    LRESULT (*previousProc_)(HWND, uint32_t, WPARAM, LPARAM) = nullptr;
    uint8_t hot_ = 0;
    uint8_t pressed_ = 0;
};
LRESULT layoutControlWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

class GrowBoxControl : public LayoutViewControl {
public:
    using LayoutViewControl::LayoutViewControl;
    void draw(WPARAM wParam, LPARAM lParam) override;
};

// The interface sub-object a control registers with the view it shows: it answers the
// view's questions for the control's window; controls that answer more derive from it.
class ControlViewInterface : public ViewControl {
public:
    explicit ControlViewInterface(LayoutViewControl& control) : control_(control) {}
    uint32_t windowHandle() override;
    void* macWindow() override;
    void viewDestroyed(LayoutView* view) override;

protected:
    LayoutViewControl& control_;
};

// A control that keeps a view: its interface is registered with the view it keeps, moved
// when the view changes and taken off when the control is destroyed.
class ViewKeepingControl : public LayoutViewControl {
public:
    ViewKeepingControl(LayoutViewControl* control, DrawingPort* window);
    ~ViewKeepingControl() override;
    void setControlView(LayoutView* view);
    LayoutView* controlView() const override { return view_; }
    ViewControl* viewInterface() const { return interface_.get(); }
    // The view went: the control shows none, without unregistering from it.
    void forgetView(LayoutView* view) {
        if (view == view_) view_ = nullptr;
    }

protected:
    // Gives the control an interface of its own (before it keeps a view).
    void setViewInterface(std::unique_ptr<ControlViewInterface> interface);

private:
    LayoutView* view_ = nullptr;
    std::unique_ptr<ControlViewInterface> interface_;
};

// The program's user-interface metrics: the ruler thickness (15), else the system's.
constexpr int32_t kRulerThicknessMetric = 15;
int32_t GetUiMetric(int32_t index);

// Attaches a control's view interface to a view, and takes it off.
void registerViewControl(LayoutView* view, ViewControl* control);
void unregisterViewControl(LayoutView* view, ViewControl* control);

// The program's private window messages that carry a point event and a private event.
enum : uint32_t { kControlPointMessage = 2047, kControlPrivateMessage = 2048 };

// The project window's routing of a window message to the root control of the window;
// answers whether the message was handled there (the window's own handling follows).
bool routeControlMessage(LayoutViewControl* root, HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                         LRESULT* result);
// A paint of the window through its root control: begin paint, then draw and end paint
// inside the window's paint.
void paintControls(LayoutViewControl* root, HWND window);
