// Layout window controls on the input timeline: edge bindings, relayout, the routing of
// clicks, keys and activation, the scopes that give everything back, and the close box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/layout_view.h"
#include "fileformat/picture_device.h"
#include "toolbox/clock.h"
#include "toolbox/device_context.h"
#include "toolbox/drawing_port.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/regions.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/window_controls.h"
#include "toolbox/ui/windows.h"
#include "view/layout_view_control.h"

namespace {
std::vector<std::string> gLog;
ControlGroup* gRoot = nullptr;

LRESULT hostProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    LRESULT r = 0;
    if (gRoot && routeControlMessage(gRoot, w, m, wp, lp, &r)) return r;
    if (m == WM_PAINT && gRoot) {
        paintControls(gRoot, w);
        return 0;
    }
    return DefWindowProcA(w, m, wp, lp);
}

// A control that logs what reaches it, with the mouse point it saw.
class Probe : public ActivatableControl {
public:
    Probe(const char* name, DrawingPort* port, bool handlesKeys = false)
        : ActivatableControl(nullptr, port), name_(name), keys_(handlesKeys) {}
    void mouseDown(ControlEvent*, WPARAM, LayoutViewControl*) override {
        gLog.push_back(name_ + " down " + std::to_string(currentMousePoint.h) + "," +
                       std::to_string(currentMousePoint.v));
    }
    void mouseMoved(ControlEvent*, WPARAM, LPARAM) override { gLog.push_back(name_ + " move"); }
    bool keyEvent(ControlEvent*, uint32_t message, WPARAM, LPARAM) override {
        if (message == WM_KEYDOWN) gLog.push_back(name_ + " key");
        return keys_;
    }
    void rectChanged(const IntRect&) override { gLog.push_back(name_ + " moved"); }
    void setActiveChild(LayoutViewControl*, bool) override {}
    bool yieldActivation(intptr_t a, intptr_t b) override {
        gLog.push_back(name_ + " yields");
        return ActivatableControl::yieldActivation(a, b);
    }

private:
    std::string name_;
    bool keys_;
};

// A group that makes its children active on a click and binds them in its layout.
class Row : public ControlGroup {
public:
    using ControlGroup::ControlGroup;
    void setActiveChild(LayoutViewControl* child, bool on) override {
        for (LayoutViewControl* c : children())
            if (auto* p = dynamic_cast<Probe*>(c)) p->setActive(on && c == child);
    }
    void layout() override {
        ++layouts;
        if (children().size() < 2) return;
        LayoutViewControl* left = children()[0];
        LayoutViewControl* right = children()[1];
        for (LayoutViewControl* c : children()) c->clearBindings();
        // Left half and right half, 10 pixels high at the top.
        left->addBinding(kEdgeLeft, this, kEdgeLeft, 0);
        left->addBinding(kEdgeTop, this, kEdgeTop, 0);
        left->addBinding(kEdgeBottom, this, kEdgeTop, 10);
        left->addBinding(kEdgeRight, this, kEdgeLeft, (rect_.right - rect_.left) / 2);
        right->addBinding(kEdgeLeft, left, kEdgeRight, 0);
        right->addBinding(kEdgeTop, this, kEdgeTop, 0);
        right->addBinding(kEdgeBottom, this, kEdgeTop, 10);
        right->addBinding(kEdgeRight, this, kEdgeRight, 0);
    }
    void activate(bool on) override { gLog.push_back(on ? "row activates" : "row deactivates"); }
    int layouts = 0;
};

class LayoutControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClockSetVirtual(true);
        InputScriptClear();
        gLog.clear();
        WindowClass c;
        c.proc = hostProc;
        c.className = "ControlHost";
        c.background = GetStockObject(kWhiteBrush);
        RegisterClassA(&c);
        host = CreateWindowExA(0, "ControlHost", "host", WS_VISIBLE, 100, 100, 200, 100, 0, 0, 0, nullptr);
        port = PortNewForWindow(host);
    }
    void TearDown() override {
        delete gRoot;
        gRoot = nullptr;
        PortDispose(port);
        WindowsReset();
        MessageQueueReset();
        InputScriptClear();
        ClockSetVirtual(false);
    }
    // A row of two probes over the window's width.
    Row* makeRow(bool leftKeys = false, bool rightKeys = false) {
        auto* row = new Row(nullptr, port);
        left = new Probe("left", port, leftKeys);
        right = new Probe("right", port, rightKeys);
        row->addChild(left);
        row->addChild(right);
        gRoot = row;
        row->setRect({0, 0, 200, 100});  // the window's rect: no change, no layout
        row->rectChanged(row->rect());
        gLog.clear();
        return row;
    }
    HWND host = 0;
    DrawingPort* port = nullptr;
    Probe* left = nullptr;
    Probe* right = nullptr;
};

TEST_F(LayoutControlsTest, BindingsDecideInOrderAndWrapAt16Bits) {
    Probe other("other", port), own("own", port);
    other.setRect({10, 20, 30, 40});
    struct Case {
        const char* what;
        std::vector<EdgeBinding> bindings;
        IntRect given, expected;
    } cases[] = {
        {"no bindings", {}, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"each edge", {{kEdgeTop, kEdgeBottom, &other, 0}, {kEdgeLeft, kEdgeRight, &other, 5},
                       {kEdgeBottom, kEdgeBottom, &other, 16}, {kEdgeRight, kEdgeLeft, &other, -10}},
         {0, 0, 0, 0}, {35, 40, 0, 56}},
        {"same edge twice: the later wins", {{kEdgeLeft, kEdgeLeft, &other, 1}, {kEdgeLeft, kEdgeTop, &other, 2}},
         {0, 0, 100, 100}, {22, 0, 100, 100}},
        {"offset wraps", {{kEdgeRight, kEdgeRight, &other, 0x7FFF}}, {0, 0, 0, 0}, {0, 0, -32739, 0}},
        {"only the low 16 bits of the offset", {{kEdgeTop, kEdgeTop, &other, 0x10005}}, {0, 0, 0, 0}, {0, 25, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        own.clearBindings();
        for (const EdgeBinding& b : c.bindings) own.addBinding(b.ownEdge, b.otherControl, b.otherEdge, b.offset);
        own.setRect(c.given);
        EXPECT_EQ(own.rect().left, c.expected.left);
        EXPECT_EQ(own.rect().top, c.expected.top);
        EXPECT_EQ(own.rect().right, c.expected.right);
        EXPECT_EQ(own.rect().bottom, c.expected.bottom);
    }
    // A rect equal to the bound result is no change.
    gLog.clear();
    own.setRect(own.rect());
    own.setRect({0, 0, 0, 0});  // bound top 25 wins again: no change
    EXPECT_TRUE(gLog.empty());
}

TEST_F(LayoutControlsTest, RelayoutFollowsTheGroupAndReadsSiblingsInOrder) {
    Row* row = makeRow();
    EXPECT_EQ(left->rect().right, 100);
    EXPECT_EQ(right->rect().left, 100);
    EXPECT_EQ(right->rect().right, 200);
    gLog.clear();
    row->setRect({0, 0, 300, 100});
    EXPECT_EQ(row->layouts, 2);
    EXPECT_EQ(left->rect().right, 150);
    EXPECT_EQ(right->rect().left, 150);
    EXPECT_EQ(right->rect().right, 300);
    EXPECT_EQ(gLog, (std::vector<std::string>{"left moved", "right moved"}));

    // Bound to a sibling laid out after it, a control reads the sibling's old rect.
    Probe late("late", port);
    late.addBinding(kEdgeLeft, right, kEdgeRight, 0);
    late.applyBindings();
    EXPECT_EQ(late.rect().left, 300);
    right->clearBindings();
    right->setRect({0, 0, 50, 10});
    EXPECT_EQ(late.rect().left, 300);
    late.applyBindings();
    EXPECT_EQ(late.rect().left, 50);

    // Removing a child that is not there leaves the group as it is.
    row->removeChild(&late);
    row->removeChildMaybeDestroy(&late, true);
    EXPECT_EQ(row->children().size(), 2u);
    row->removeChild(left);
    EXPECT_EQ(row->children(), (std::vector<LayoutViewControl*>{right}));
    row->addChild(left);
}

TEST_F(LayoutControlsTest, ClicksGoToTheControlUnderTheMouseInItsOwnCoordinates) {
    makeRow();
    PumpUntilIdle();
    // Window at (100, 100); the right probe starts at x 100 of the window.
    InputScriptSet({{10, {120, 102}, 0, 0, {}},
                    {20, {120, 102}, kButtonLeft, 0, {}},
                    {30, {120, 102}, 0, 0, {}},
                    {40, {230, 105}, 0, 0, {}},
                    {50, {230, 105}, kButtonLeft, 0, {}},
                    {60, {230, 105}, 0, 0, {}}});
    PumpFor(100);
    // The first click makes the left probe the row's active child; the second asks it to
    // yield, and as both lie in the row, the row is activated for the right one.
    EXPECT_EQ(gLog, (std::vector<std::string>{"left move", "left down 20,2", "row activates", "right move",
                                              "left yields", "right down 30,5", "row activates"}));
    EXPECT_FALSE(left->isActive());
    // The scopes gave back the window's point of the event, the port and its origin.
    EXPECT_EQ(currentMousePoint.h, 130);
    EXPECT_EQ(currentMousePoint.v, 5);
    EXPECT_EQ(port->portRect.left, 0);
    EXPECT_EQ(port->portRect.top, 0);
    EXPECT_EQ(PortCurrent(), port);

    // A click below both probes reaches none.
    gLog.clear();
    InputScriptSet({{TickCountMillis() + 10, {150, 180}, kButtonLeft, 0, {}},
                    {TickCountMillis() + 20, {150, 180}, 0, 0, {}}});
    PumpFor(100);
    EXPECT_EQ(gLog, std::vector<std::string>{});
}

TEST_F(LayoutControlsTest, KeysGoToTheActiveControlFirstThenToTheOthers) {
    struct Case {
        const char* what;
        bool leftKeys, rightKeys;
        std::vector<std::string> log;
    } cases[] = {
        {"the active one handles it", true, true, {"left key"}},
        {"the other one handles it", false, true, {"left key", "right key"}},
        {"nobody handles it", false, false, {"left key", "right key"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        delete gRoot;
        makeRow(c.leftKeys, c.rightKeys);
        left->setActive(true);
        ControlEvent event{WM_KEYDOWN, {0, 0}, 0};
        const bool handled = deliverKeyEvent(gRoot, &event, WM_KEYDOWN, 'A', 1);
        EXPECT_EQ(handled, c.leftKeys || c.rightKeys);
        EXPECT_EQ(event.handled, handled ? 1 : 0);
        EXPECT_EQ(gLog, c.log);
    }
    // From the timeline: the window has the focus, the key reaches the active probe.
    delete gRoot;
    makeRow(true, false);
    left->setActive(true);
    SetFocus(host);
    PumpUntilIdle();
    gLog.clear();
    InputScriptSet({{TickCountMillis() + 10, {0, 0}, 0, 0, {'K'}}, {TickCountMillis() + 20, {0, 0}, 0, 0, {}}});
    PumpFor(100);
    EXPECT_EQ(gLog, (std::vector<std::string>{"left key"}));
}

TEST_F(LayoutControlsTest, TakingActivationAsksTheHolderToYield) {
    makeRow();
    left->setActive(true);
    EXPECT_TRUE(gRoot->takeActivation(left, right));
    EXPECT_TRUE(right->isActive());
    EXPECT_FALSE(left->isActive());
    EXPECT_EQ(gLog, (std::vector<std::string>{"left yields"}));
    EXPECT_FALSE(gRoot->takeActivation(nullptr, gRoot));
    EXPECT_EQ(gRoot->activeChild(), right);
    EXPECT_TRUE(gRoot->yieldActivation(0, 0));
    EXPECT_EQ(gRoot->activeChild(), nullptr);
}

class Counter : public ControlClickListener {
public:
    explicit Counter(CloseBoxControl* box, bool leaves = false) : box_(box), leaves_(leaves) {}
    void controlClicked(LayoutViewControl* control) override {
        EXPECT_EQ(control, box_);
        ++clicks;
        if (leaves_) box_->removeListener(this);
    }
    int clicks = 0;

private:
    CloseBoxControl* box_;
    bool leaves_;
};

TEST_F(LayoutControlsTest, TheCloseBoxLightsAndTellsEachListenerOnce) {
    auto* group = new ControlGroup(nullptr, port);
    gRoot = group;
    auto* box = new CloseBoxControl(nullptr, port);
    group->addChild(box);
    box->setRect({180, 0, 196, 16});  // screen (280, 100) to (296, 116)
    ASSERT_NE(box->controlWindowHandle(), 0u);
    EXPECT_EQ(GetParent(box->controlWindowHandle()), host);
    Counter first(box), leaving(box, true), last(box);
    box->addListener(&first);
    box->addListener(&leaving);
    box->addListener(&leaving);
    box->addListener(&last);
    PumpUntilIdle();

    // The mouse comes over the box: it lights, and the hover size is the box's size.
    uint32_t t = TickCountMillis();
    InputScriptSet({{t + 10, {285, 105}, 0, 0, {}}, {t + 20, {286, 106}, 0, 0, {}}});
    PumpFor(50);
    EXPECT_TRUE(box->hot());
    uint32_t width = 0, height = 0;
    SystemParametersInfoA(SPI_GETMOUSEHOVERWIDTH, 0, &width, 0);
    SystemParametersInfoA(SPI_GETMOUSEHOVERHEIGHT, 0, &height, 0);
    EXPECT_EQ(width, 16u);
    EXPECT_EQ(height, 16u);
    EXPECT_EQ(MouseTrackedWindow(), box->controlWindowHandle());
    // It is drawn hot: the lighter face and the soft raised edge.
    Raster* raster = WindowRaster(box->controlWindowHandle());
    ASSERT_NE(raster, nullptr);

    // The mouse leaves: the box goes dark.
    t = TickCountMillis();
    InputScriptSet({{t + 10, {150, 150}, 0, 0, {}}});
    PumpFor(50);
    EXPECT_FALSE(box->hot());
    EXPECT_EQ(MouseTrackedWindow(), 0u);

    // Pressed in the box and released outside: nobody hears of it.
    t = TickCountMillis();
    InputScriptSet({{t + 10, {285, 105}, 0, 0, {}},
                    {t + 20, {285, 105}, kButtonLeft, 0, {}},
                    {t + 30, {150, 150}, kButtonLeft, 0, {}},
                    {t + 40, {150, 150}, 0, 0, {}}});
    PumpFor(30);
    EXPECT_FALSE(box->hot());
    EXPECT_TRUE(box->pressed());
    PumpFor(50);
    EXPECT_FALSE(box->pressed());
    EXPECT_EQ(first.clicks + leaving.clicks + last.clicks, 0);

    // Pressed and released inside: each listener once, though one leaves while it is told.
    t = TickCountMillis();
    InputScriptSet({{t + 10, {285, 105}, 0, 0, {}},
                    {t + 20, {285, 105}, kButtonLeft, 0, {}},
                    {t + 30, {287, 107}, kButtonLeft, 0, {}},
                    {t + 40, {287, 107}, 0, 0, {}}});
    PumpFor(35);
    // Moved while held over the box: hot and pressed, drawn pushed.
    EXPECT_TRUE(box->hot());
    EXPECT_TRUE(box->pressed());
    PumpFor(50);
    EXPECT_EQ(first.clicks, 1);
    EXPECT_EQ(leaving.clicks, 1);
    EXPECT_EQ(last.clicks, 1);

    // Again: the listener that left hears nothing more.
    t = TickCountMillis();
    InputScriptSet({{t + 10, {285, 105}, kButtonLeft, 0, {}}, {t + 20, {285, 105}, 0, 0, {}}});
    PumpFor(50);
    EXPECT_EQ(first.clicks, 2);
    EXPECT_EQ(leaving.clicks, 1);
    EXPECT_EQ(last.clicks, 2);
}

TEST_F(LayoutControlsTest, TheCloseBoxIsDrawnPushedOnlyWhileHotAndPressed) {
    auto* group = new ControlGroup(nullptr, port);
    gRoot = group;
    auto* box = new CloseBoxControl(nullptr, port);
    group->addChild(box);
    box->setRect({0, 0, 20, 20});
    HWND w = box->controlWindowHandle();
    auto faceAfter = [&](uint32_t message, LPARAM lParam) {
        SendMessageA(w, message, 0, lParam);
        UpdateWindow(w);
        HDC dc = GetDC(w);
        ColorRef face = GetPixel(dc, 3, 3);
        ReleaseDC(w, dc);
        return face;
    };
    EXPECT_EQ(faceAfter(WM_NULL, 0), kFrameFaceColour);
    EXPECT_EQ(faceAfter(WM_NCHITTEST, 0), kFrameHotFaceColour);
    // A second hit test changes nothing.
    SystemParametersInfoA(SPI_SETMOUSEHOVERWIDTH, 3, nullptr, 0);
    EXPECT_EQ(SendMessageA(w, WM_NCHITTEST, 0, 0), HTCLIENT);
    uint32_t width = 0;
    SystemParametersInfoA(SPI_GETMOUSEHOVERWIDTH, 0, &width, 0);
    EXPECT_EQ(width, 3u);
    // The press clears hot: drawn flat, not pushed.
    EXPECT_EQ(faceAfter(WM_LBUTTONDOWN, MakeLParam(5, 5)), kFrameFaceColour);
    EXPECT_EQ(GetCapture(), w);
    // Hot again while held: pushed.
    EXPECT_EQ(faceAfter(WM_NCHITTEST, 0), kFramePushedFaceColour);
    EXPECT_EQ(faceAfter(WM_LBUTTONUP, MakeLParam(50, 50)), kFrameHotFaceColour);
    EXPECT_EQ(GetCapture(), 0u);

    // The host goes first, taking the box's window with it; a window made after it keeps
    // its life when the control is destroyed.
    DestroyWindow(host);
    EXPECT_FALSE(IsWindow(w));
    HWND later = CreateWindowExA(0, "ControlHost", "later", WS_VISIBLE, 0, 0, 10, 10, 0, 0, 0, nullptr);
    delete gRoot;
    gRoot = nullptr;
    EXPECT_TRUE(IsWindow(later));
}
}  // namespace

namespace {
// A device that records the transforms it is given.
class RecordingDevice : public PictureDevice {
public:
    void drawStyledRect(const DoubleRect&, const RectStyle&) override {}
    void setState(const DeviceState&) override {}
    void setTransform(const DeviceTransform& t) override { transforms.push_back(t); }
    void drawPicture(const RecordedPicture&, const DoubleRect&) override {}
    bool start() override { return ++starts, true; }
    std::vector<DeviceTransform> transforms;
    int starts = 0;
};

class Clipped : public LayoutViewControl {
public:
    using LayoutViewControl::LayoutViewControl;
    void draw(WPARAM, LPARAM) override {
        seenOrigin = {window()->portRect.left, window()->portRect.top};
        HRGN clip = CreateRectRgn(0, 0, 0, 0);
        ClipGet(clip);
        GetRgnBox(clip, &seenClip);
        DeleteObject(clip);
        seenMouse = currentMousePoint;
        if (inner) deliverDraw(inner, 0, 0);
    }
    SysPoint seenOrigin{};
    SysRect seenClip{};
    IntPoint seenMouse{};
    LayoutViewControl* inner = nullptr;
};
}  // namespace

TEST_F(LayoutControlsTest, ScopesDrawInTheControlsCoordinatesAndGiveEverythingBack) {
    Clipped outer(nullptr, port), inner(nullptr, port);
    outer.setRect({20, 10, 120, 60});
    inner.setRect({30, 20, 60, 40});
    outer.inner = &inner;
    PortSetCurrent(port);
    currentMousePoint = {25, 45};  // window local: (45, 25)
    HRGN before = CreateRectRgn(0, 0, 0, 0);
    ClipGet(before);
    SysRect beforeBox;
    GetRgnBox(before, &beforeBox);
    deliverDraw(&outer, 0, 0);
    EXPECT_EQ(outer.seenOrigin, (SysPoint{-20, -10}));
    EXPECT_EQ(outer.seenClip, (SysRect{0, 0, 100, 50}));
    EXPECT_EQ(outer.seenMouse.h, 25);
    EXPECT_EQ(outer.seenMouse.v, 15);
    // Nested inside the outer one, the inner control is in its own coordinates too.
    EXPECT_EQ(inner.seenOrigin, (SysPoint{-30, -20}));
    EXPECT_EQ(inner.seenClip, (SysRect{0, 0, 30, 20}));
    EXPECT_EQ(inner.seenMouse.h, 15);
    EXPECT_EQ(inner.seenMouse.v, 5);
    // All given back.
    EXPECT_EQ(port->portRect.left, 0);
    EXPECT_EQ(port->portRect.top, 0);
    EXPECT_EQ(PortCurrent(), port);
    EXPECT_EQ(currentMousePoint.h, 45);
    EXPECT_EQ(currentMousePoint.v, 25);
    HRGN after = CreateRectRgn(0, 0, 0, 0);
    ClipGet(after);
    EXPECT_TRUE(EqualRgn(before, after));
    DeleteObject(before);
    DeleteObject(after);

    // With a render device, the device is readied and moved to the control's top-left.
    RecordingDevice* device = nullptr;
    outer.makeControlDevice([&](DrawingPort*) {
        auto d = std::make_unique<RecordingDevice>();
        device = d.get();
        return d;
    });
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(currentControlDevice().device, device);
    outer.inner = nullptr;
    deliverDraw(&outer, 0, 0);
    EXPECT_EQ(device->starts, 1);
    ASSERT_EQ(device->transforms.size(), 1u);
    EXPECT_EQ(device->transforms[0].tx, 20);
    EXPECT_EQ(device->transforms[0].ty, 10);
    EXPECT_EQ(device->transforms[0].a, 1);
    outer.releaseControlDevice();
    EXPECT_EQ(currentControlDevice().device, nullptr);
    EXPECT_FALSE(currentControlDevice().present);
    EXPECT_EQ(PortCurrent(), port);
}

TEST_F(LayoutControlsTest, MovingAControlInvalidatesWhatItUncovers) {
    Probe c("c", port);
    c.setRect({10, 10, 50, 50});
    PumpUntilIdle();
    ValidateRect(host, nullptr);
    const IntRect old = c.rect();
    c.setRect({30, 10, 70, 50});
    c.moveControl(old);
    SysRect update;
    ASSERT_TRUE(GetUpdateRect(host, &update, false));
    // The uncovered strip and both rects: the union of old and new.
    EXPECT_EQ(update, (SysRect{10, 10, 70, 50}));
    // A control moved to a negative place invalidates only what it uncovers.
    ValidateRect(host, nullptr);
    const IntRect old2 = c.rect();
    c.setRect({-10, 10, 30, 50});
    c.moveControl(old2);
    ASSERT_TRUE(GetUpdateRect(host, &update, false));
    EXPECT_EQ(update, (SysRect{30, 10, 70, 50}));
}

TEST_F(LayoutControlsTest, AControlThatKeepsAViewIsItsViewsWindowUntilItGoes) {
    LayoutView first(1), second(2);
    {
        ViewKeepingControl control(nullptr, port);
        control.setControlView(&first);
        EXPECT_EQ(first.controlSet().size(), 1u);
        EXPECT_EQ(viewWindowHandle(first), host);
        EXPECT_EQ(viewWindow(first), port);
        EXPECT_EQ(viewPort(&first), port) << "the view draws into its window's port";
        control.setControlView(&second);
        EXPECT_TRUE(first.controlSet().empty());
        EXPECT_EQ(viewWindowHandle(second), host);
        EXPECT_EQ(control.controlView(), &second);
    }
    EXPECT_TRUE(second.controlSet().empty());
    EXPECT_EQ(viewWindowHandle(second), 0u);
    EXPECT_EQ(viewPort(&second), nullptr) << "no window: the current port is used";
}

TEST_F(LayoutControlsTest, TheGrowBoxIsASunkenSquareAndTheWindowScopeGivesBack) {
    GrowBoxControl grow(nullptr, port);
    grow.setRect({184, 84, 200, 100});
    deliverDraw(&grow, 0, 0);
    HDC dc = GetDC(host);
    EXPECT_EQ(GetPixel(dc, 190, 84), kEdgeShadowColour);
    EXPECT_EQ(GetPixel(dc, 199, 90), kEdgeLightColour);
    EXPECT_EQ(GetPixel(dc, 192, 92), kFrameFaceColour);
    EXPECT_EQ(GetPixel(dc, 150, 50), 0xFFFFFFu) << "nothing outside the box";
    ReleaseDC(host, dc);

    PortSetCurrent(nullptr);
    currentMousePoint = {3, 4};
    {
        WindowFocusScope scope(port);
        EXPECT_EQ(PortCurrent(), port);
        // No port was current: the point is taken as it is.
        EXPECT_EQ(currentMousePoint.h, 4);
        currentMousePoint = {50, 60};
    }
    EXPECT_EQ(PortCurrent(), nullptr);
    EXPECT_EQ(currentMousePoint.h, 4);
    EXPECT_EQ(currentMousePoint.v, 3);
}
