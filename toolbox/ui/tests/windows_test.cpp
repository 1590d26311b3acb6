// Windows, messages, timers, input timelines and the MDI client.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "toolbox/clock.h"
#include "toolbox/device_context.h"
#include "toolbox/drawing_port.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/mdi_windows.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/regions.h"
#include "toolbox/script_exhausted.h"
#include "toolbox/ui/scroll_bars.h"
#include "toolbox/ui/window_controls.h"
#include "toolbox/ui/windows.h"
#include "toolbox/ui/tests/test_window.h"

namespace {
// What the test windows heard, in order.
std::vector<std::string> gHeard;
int gDepth = 0;  // state that a nested send changes and restores

// Messages without a name here give an empty string, which recordingProc leaves out. The expected
// lists therefore hold only the messages a test is about, not those that creating, showing or
// moving a window also sends.
std::string name(uint32_t m) {
    switch (m) {
    case WM_PAINT: return "paint";
    case WM_TIMER: return "timer";
    case WM_LBUTTONDOWN: return "down";
    case WM_LBUTTONUP: return "up";
    case WM_LBUTTONDBLCLK: return "double";
    case WM_MOUSEMOVE: return "move";
    case WM_MDIACTIVATE: return "mdiactivate";
    case WM_USER: return "user";
    case WM_USER + 1: return "user+1";
    case WM_KEYDOWN: return "keydown";
    case WM_KEYUP: return "keyup";
    case WM_SYSKEYDOWN: return "syskeydown";
    case WM_CHAR: return "char";
    default: return "";
    }
}

// Records what a TestWindow hears. WM_USER and WM_PAINT are answered here; everything else is
// noted if it has a name and then goes on to DefWindowProcA, which some tests rely on to pass
// requests up to the parent.
LRESULT recordingProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    std::string n = name(m);
    if (m == WM_USER) {
        // Each level raises the depth, sends itself one level deeper, and puts it back.
        int saved = gDepth;
        gDepth = static_cast<int>(wp);
        gHeard.push_back("user " + std::to_string(gDepth));
        // A send runs the procedure again before it returns, so a start at 1 nests to 2 and 3 and
        // stops there. The "back" entry reads gDepth afterwards, and would show the deeper number
        // if the inner level had not put it back.
        if (wp < 3) SendMessageA(w, WM_USER, wp + 1, 0);
        gHeard.push_back("back " + std::to_string(gDepth));
        gDepth = saved;
        return static_cast<LRESULT>(wp * 10);
    }
    if (m == WM_PAINT) {
        PaintInfo ps;
        // BeginPaint takes the update region and limits the drawing to it. Without this pair the
        // region would stay invalid and the window would be asked to paint again.
        HDC dc = BeginPaint(w, &ps);
        gHeard.push_back("paint " + std::to_string(ps.paint.left) + "," + std::to_string(ps.paint.top) + "," +
                         std::to_string(ps.paint.right) + "," + std::to_string(ps.paint.bottom));
        SysRect all;
        GetClientRect(w, &all);
        FillRect(dc, &all, GetStockObject(kBlackBrush));  // limited to the update region
        EndPaint(w, &ps);
        return 0;
    }
    // The position is packed into two signed 16-bit halves. They are read as signed because a
    // window with the capture also hears about points left of or above its client area.
    if (m == WM_LBUTTONDOWN || m == WM_LBUTTONUP || m == WM_MOUSEMOVE || m == WM_LBUTTONDBLCLK)
        n += " " + std::to_string(LowWordSigned(lp)) + "," + std::to_string(HighWordSigned(lp));
    if (m == WM_TIMER) n += " " + std::to_string(wp) + "@" + std::to_string(TickCountMillis());
    if (m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN) n += " " + std::to_string(wp);
    if (m == WM_CHAR) n += std::string(" ") + static_cast<char>(wp);
    if (!n.empty()) gHeard.push_back(n);
    return DefWindowProcA(w, m, wp, lp);
}

// Gives each test a clock that runs only as the test pumps, polls or advances it, an empty input
// script and the class "TestWindow". Windows, queue, script and clock are shared by the whole
// process, so TearDown has to clear them for the next test.
class WindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Turning the virtual clock on also sets it to 0, so the times in scripts and in expected
        // timer entries count from here.
        ClockSetVirtual(true);
        InputScriptClear();
        gHeard.clear();
        WindowClass c;
        c.proc = recordingProc;
        c.className = "TestWindow";
        // Eight bytes hold two 32-bit values, at offsets 0 and 4; the test of window data uses the
        // second and then tries to read past the end.
        c.windowExtra = 8;
        c.background = GetStockObject(kWhiteBrush);
        RegisterClassA(&c);
    }
    void TearDown() override {
        WindowsReset();
        MessageQueueReset();
        InputScriptClear();
        ClockSetVirtual(false);
    }
    // A visible top-level window of a class of its own, handled by the procedure.
    static HWND makeOfClass(WindowProc proc, const char* className, int w, int h) {
        WindowClass c;
        c.proc = proc;
        c.className = className;
        RegisterClassA(&c);
        return CreateWindowExA(0, className, "", WS_VISIBLE, 0, 0, w, h, 0, 0, 0, nullptr);
    }
    // Any parent given here makes the window a child, clipped and placed inside that parent. A
    // top-level window with an owner has to be created with CreateWindowExA directly.
    HWND make(int x, int y, int w, int h, HWND parent = 0, uint32_t style = WS_VISIBLE) {
        return CreateWindowExA(0, "TestWindow", "test", style | (parent ? uint32_t{WS_CHILD} : 0u), x, y, w, h, parent, 0, 0,
                               nullptr);
    }
};
}  // namespace

TEST_F(WindowsTest, NestedSendChangesAndRestoresState) {
    HWND w = make(0, 0, 50, 50);
    gDepth = 0;
    // The answer comes from the outermost level, 1 * 10, not from the nested ones.
    EXPECT_EQ(SendMessageA(w, WM_USER, 1, 0), 10);
    EXPECT_EQ(gDepth, 0);
    EXPECT_EQ(gHeard, (std::vector<std::string>{"user 1", "user 2", "user 3", "back 3", "back 2", "back 1"}));
}

TEST_F(WindowsTest, PumpPaintsTheInvalidatedRegion) {
    HWND w = make(10, 10, 40, 30);
    PumpUntilIdle();  // the first paint of a shown window
    SysRect all{0, 0, 40, 30};
    // Whitens the window by drawing straight into it, so that each black pixel found later must
    // come from the paint handler.
    FillRect(GetDC(w), &all, GetStockObject(kWhiteBrush));
    gHeard.clear();
    HRGN a = CreateRectRgn(2, 3, 8, 9);
    HRGN b = CreateRectRgn(20, 20, 25, 22);
    CombineRgn(a, a, b, kCombineOr);
    InvalidateRgn(w, a, false);
    EXPECT_TRUE(gHeard.empty());  // nothing is painted before the pump
    PumpUntilIdle();
    // BeginPaint reports the box around the whole region: 2,3 to 8,9 and 20,20 to 25,22 together
    // span 2,3 to 25,22. The gap between the two lies in that box, yet must stay white, as the
    // loop below checks pixel by pixel.
    EXPECT_EQ(gHeard, (std::vector<std::string>{"paint 2,3,25,22"}));
    // Only the invalidated pixels were painted.
    Raster* r = WindowRaster(w);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(r->rgb(x, y) == 0, PtInRegion(a, x, y)) << x << "," << y;
    // EndPaint has left nothing invalid, so a second pump finds no work.
    EXPECT_EQ(PumpUntilIdle(), 0);
    DeleteObject(a);
    DeleteObject(b);
}

TEST_F(WindowsTest, WindowPortsDrawAfterTheWindowGrows) {
    HWND w = make(0, 0, 20, 10);
    DrawingPort* port = PortNewForWindow(w);
    EXPECT_EQ(PortOfWindow(w), port);
    MoveWindow(w, 0, 0, 60, 40, true);
    // The port was made for a window of 20 by 10. It has to be synced after the move before its
    // portRect covers the new size; the rectangle drawn next lies wholly outside the old one.
    PortSyncToWindow(port);
    PortSetCurrent(port);
    IntRect r{50, 30, 55, 35};
    PaintPenRect(&r);
    EXPECT_EQ(WindowRaster(w)->rgb(52, 32), 0u);
    EXPECT_EQ(port->portRect, (IntRect{0, 0, 60, 40}));
    // Disposing of a port also unhooks it from its window and from being the current port, so
    // neither lookup returns a dangling pointer.
    PortDispose(port);
    EXPECT_EQ(PortOfWindow(w), nullptr);
    EXPECT_EQ(PortCurrent(), nullptr);
}

TEST_F(WindowsTest, TimersFireOnTheVirtualClock) {
    HWND w = make(0, 0, 10, 10);
    PumpUntilIdle();
    gHeard.clear();
    SetTimer(w, 7, 100, nullptr);
    // Static because the timer procedure is a plain function pointer: only a lambda without
    // captures converts to one. It is cleared in case the test runs more than once in a process.
    static std::vector<uint32_t> procTimes;
    procTimes.clear();
    // Without a window the requested id does not count; the returned one names the timer, and
    // KillTimer needs it below.
    uintptr_t id = SetTimer(0, 0, 250, [](HWND, uint32_t, uintptr_t, uint32_t t) { procTimes.push_back(t); });
    EXPECT_NE(id, 0u);
    // PumpUntilIdle handles what is due but does not move the virtual clock, so no timer can fire
    // here. PumpFor does move it: in 520 ms the 100 ms timer comes due five times and the 250 ms
    // one twice.
    PumpUntilIdle();
    EXPECT_TRUE(gHeard.empty());  // no time has passed
    PumpFor(520);
    EXPECT_EQ(gHeard, (std::vector<std::string>{"timer 7@100", "timer 7@200", "timer 7@300", "timer 7@400",
                                                "timer 7@500"}));
    EXPECT_EQ(procTimes, (std::vector<uint32_t>{250, 500}));
    KillTimer(w, 7);
    KillTimer(0, id);
    uintptr_t zero = SetTimer(w, 0, 50, nullptr);
    EXPECT_TRUE(KillTimer(w, zero));  // the answer names the timer
    gHeard.clear();
    PumpFor(1000);
    EXPECT_TRUE(gHeard.empty());
    // A destroyed window's timers go with it.
    SetTimer(w, 1, 10, nullptr);
    DestroyWindow(w);
    EXPECT_FALSE(KillTimer(w, 1));
}

TEST_F(WindowsTest, DragTimelineIsSeenAlikeByMessagesAndPolls) {
    // With the window at 100,50 a screen point such as 110,60 is 10,10 in client coordinates.
    // Scripts and polls use screen coordinates, mouse messages client ones.
    make(100, 50, 200, 200);
    PumpUntilIdle();
    gHeard.clear();
    // Each step gives a time, a screen position, the buttons, the modifiers and the keys held. It
    // describes a state that lasts until the next step, so a button is released by a step without
    // it.
    InputScriptSet({
        {100, {110, 60}, kButtonLeft, 0, {}},
        {200, {130, 70}, kButtonLeft, 0, {}},
        {300, {150, 90}, kButtonLeft, 0, {}},
        {400, {150, 90}, 0, 0, {}},
    });
    // A polling loop, as tracking code runs it without pumping.
    std::vector<SysPoint> polled;
    // An empty loop ends because each poll lets some virtual time pass, which brings the script to
    // its next step.
    while (!MouseButtonDown()) {}
    EXPECT_GE(TickCountMillis(), 100u);
    SysPoint p;
    while (MouseStillDown()) {
        GetCursorPos(&p);
        // Many polls fall into one 100 ms step, so a position is kept only when it differs from
        // the last.
        if (polled.empty() || !(polled.back() == p)) polled.push_back(p);
    }
    EXPECT_EQ(polled, (std::vector<SysPoint>{{110, 60}, {130, 70}, {150, 90}}));
    EXPECT_GE(TickCountMillis(), 400u);
    // The messages of the same timeline, in client coordinates; the moves that went
    // by while nobody pumped are one.
    PumpUntilIdle();
    // The step at 130,70 would be "move 30,20". It is missing because only the latest position
    // counts when moves pile up, while the press and the release each stay messages of their own.
    EXPECT_EQ(gHeard, (std::vector<std::string>{"move 10,10", "down 10,10", "move 50,40", "up 50,40"}));

    // A tracking loop may take the pending button release itself.
    InputScriptSet({{TickCountMillis() + 10, {120, 60}, kButtonLeft, 0, {}},
                    {TickCountMillis() + 20, {120, 60}, 0, 0, {}}});
    while (!MouseButtonDown()) {}
    while (MouseStillDown()) {}
    // EventAvailable only looks, so the release is still there for EventTake. Taking it removes it
    // from the queue, and the pump below delivers just the move and the press.
    EXPECT_TRUE(EventAvailable(kEventMouseUp));
    QueuedMessage up;
    ASSERT_TRUE(EventTake(kEventMouseUp, &up));
    EXPECT_EQ(up.message, WM_LBUTTONUP);
    EXPECT_FALSE(EventAvailable(kEventMouseUp));
    gHeard.clear();
    PumpUntilIdle();
    EXPECT_EQ(gHeard, (std::vector<std::string>{"move 20,10", "down 20,10"}));

    // Replayed with the pump: every step is a message.
    ClockSetVirtual(true);
    InputScriptSet({
        {100, {110, 60}, kButtonLeft, 0, {}},
        {200, {130, 70}, kButtonLeft, 0, {}},
        {300, {150, 90}, 0, 0, {}},
    });
    gHeard.clear();
    PumpFor(400);
    EXPECT_EQ(gHeard, (std::vector<std::string>{"move 10,10", "down 10,10", "move 30,20", "move 50,40", "up 50,40"}));
}

TEST_F(WindowsTest, KeysGoToTheFocusAsMessagesAndPolls) {
    HWND a = make(0, 0, 50, 50);
    HWND b = make(0, 0, 20, 20, a);
    // Keys go to the window with the focus, not to the one under the mouse, so the child b hears
    // them.
    SetFocus(b);
    PumpUntilIdle();
    gHeard.clear();
    InputScriptSet({
        {10, {0, 0}, 0, 0, {'A'}},
        {20, {0, 0}, 0, kModShift, {'A', VK_SHIFT}},
        {30, {0, 0}, 0, kModShift, {VK_SHIFT, 'B'}},
        {40, {0, 0}, 0, kModAlt, {'C'}},
        {50, {0, 0}, 0, 0, {}},
    });
    PumpFor(32);
    // Each poll reads the state and then lets 10 ms pass: 32, 42, 52.
    EXPECT_TRUE(GetKeyState(VK_SHIFT) & 0x8000);
    // C is held only from 40 to 50. This poll reads at 42 and finds it down; the next reads at 52
    // and finds it up.
    EXPECT_TRUE(GetAsyncKeyState('C') & 0x8000);
    EXPECT_FALSE(GetAsyncKeyState('C') & 0x8000);
    PumpFor(30);
    // A is held over two steps but gives one keydown, and Shift turns b into B. With Alt down, C
    // comes as a system key without a char. The releases of Shift and B at 40 also fall under Alt,
    // as WM_SYSKEYUP, which name() leaves out.
    EXPECT_EQ(gHeard, (std::vector<std::string>{"keydown 65", "char a", "keydown 16", "keydown 66", "char B",
                                                "keyup 65", "syskeydown 67", "keyup 67"}));
}

TEST_F(WindowsTest, PollingPastTheTimelineFailsInsteadOfHanging) {
    // The only step holds the button down for good, so a loop waiting for the release could not
    // end. The exception turns such a hang into a failure; GetMessageA, with no message and no
    // script left to wait for, gives the same.
    InputScriptSet({{0, {5, 5}, kButtonLeft, 0, {}}});
    EXPECT_THROW({ while (MouseStillDown()) {} }, ScriptExhausted);
    QueuedMessage m;
    InputScriptClear();
    EXPECT_THROW(GetMessageA(&m, 0, 0, 0), ScriptExhausted);
}

TEST_F(WindowsTest, CaptureRoutesTheMouseAndDataAndSubclassingWork) {
    HWND a = make(0, 0, 50, 50);
    HWND b = make(100, 0, 50, 50);
    PumpUntilIdle();
    gHeard.clear();
    // The point 120,20 lies over b, so without the capture b would hear these messages.
    SetCapture(a);
    InputScriptSet({{10, {120, 20}, kButtonLeft, 0, {}}, {20, {120, 20}, 0, 0, {}}});
    PumpFor(30);
    // Outside a, but captured: a hears it in its own coordinates.
    EXPECT_EQ(gHeard, (std::vector<std::string>{"move 120,20", "down 120,20", "up 120,20"}));
    ReleaseCapture();
    // WindowFromPoint goes by position alone, whatever window had the capture.
    EXPECT_EQ(WindowFromPoint({120, 20}), b);

    SetWindowLongA(a, GWL_USERDATA, 0x12345678);
    SetWindowLongA(a, 4, -7);
    EXPECT_EQ(GetWindowLongA(a, GWL_USERDATA), 0x12345678);
    EXPECT_EQ(GetWindowLongA(a, 4), -7);
    EXPECT_EQ(GetWindowLongA(a, 6), 0);  // would read past the 8 extra bytes
    // Static so that the lambda can use it without a capture, which it needs to be a plain
    // WindowProc.
    static WindowProc previous;
    previous = reinterpret_cast<WindowProc>(SetWindowLongPtrA(a, GWL_WNDPROC, reinterpret_cast<intptr_t>(
        +[](HWND w, uint32_t m, WPARAM wp, LPARAM lp) -> LRESULT {
            if (m == WM_USER + 1) return 99;
            return CallWindowProcA(previous, w, m, wp, lp);
        })));
    EXPECT_EQ(previous, &recordingProc);
    EXPECT_EQ(SendMessageA(a, WM_USER + 1, 0, 0), 99);
    // A start at 3 does not nest any further, so the answer is 3 * 10, from the procedure that was
    // replaced.
    EXPECT_EQ(SendMessageA(a, WM_USER, 3, 0), 30);  // passed on to the class procedure
    DestroyWindow(a);
    EXPECT_FALSE(IsWindow(a));
    // A handle outlives its window. Sending to it answers 0 and posting is refused, with no
    // procedure called.
    EXPECT_EQ(SendMessageA(a, WM_USER, 3, 0), 0);
    EXPECT_FALSE(PostMessageA(a, WM_USER, 0, 0));
}

namespace {
std::vector<std::string> gMdi;
LRESULT childProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    // Both the child losing activation and the one gaining it hear this message. Here lp holds the
    // window being activated, so comparing it with w tells the two cases apart.
    if (m == WM_MDIACTIVATE) gMdi.push_back((static_cast<HWND>(lp) == w ? "on " : "off ") + std::to_string(w));
    if (m == WM_MOUSEACTIVATE) {
        // A click on an inactive child is swallowed without activating it.
        HWND client = GetParent(w);
        if (static_cast<HWND>(SendMessageA(client, WM_MDIGETACTIVE, 0, 0)) != w) return MA_NOACTIVATEANDEAT;
    }
    if (m == WM_LBUTTONDOWN) gMdi.push_back("click " + std::to_string(w));
    // MDI children must end in DefMDIChildProcA rather than DefWindowProcA, because it does the
    // children's share of activating, maximising and restoring.
    return DefMDIChildProcA(w, m, wp, lp);
}
}  // namespace

TEST_F(WindowsTest, MdiChildrenActivateRestoreAndClose) {
    WindowClass c;
    c.proc = childProc;
    c.className = "TestChild";
    c.windowExtra = 4;
    RegisterClassA(&c);
    HWND frame = make(0, 0, 600, 400);
    MdiClientCreateInfo ci{0, 100};
    HWND client = CreateWindowExA(0, kMdiClientClassName, "", WS_CHILD | WS_VISIBLE, 0, 0, 600, 400, frame, 0, 0, &ci);
    ASSERT_NE(client, 0u);
    gMdi.clear();
    auto create = [&](int x, uint32_t style) {
        // A pointer to this local is enough: SendMessageA returns only after the client has
        // created the child.
        MdiCreateInfo mc{"TestChild", "doc", 0, x, 0, 200, 150, style, 0};
        return static_cast<HWND>(SendMessageA(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mc)));
    };
    HWND one = create(0, 0);
    HWND two = create(250, 0);
    // Starts as true so that the false found afterwards shows that the client wrote the answer.
    bool maximized = true;
    EXPECT_EQ(static_cast<HWND>(SendMessageA(client, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&maximized))), two);
    EXPECT_FALSE(maximized);
    // Creating a child activates it, and the previous one is told first: one goes off before two
    // comes on.
    EXPECT_EQ(gMdi, (std::vector<std::string>{"on " + std::to_string(one), "off " + std::to_string(one),
                                              "on " + std::to_string(two)}));
    EXPECT_EQ(GetFocus(), two);

    // A click on the inactive child is eaten; activating it by message works.
    gMdi.clear();
    // 50,50 lies on the first child, which reaches from 0 to 200, while the second starts at 250
    // and is active. childProc refuses the activation and eats the click, so neither "on" nor
    // "click" is recorded.
    InputScriptSet({{10, {50, 50}, kButtonLeft, 0, {}}, {20, {50, 50}, 0, 0, {}}});
    PumpFor(30);
    EXPECT_EQ(gMdi, std::vector<std::string>{});
    SendMessageA(client, WM_MDIACTIVATE, one, 0);
    EXPECT_EQ(static_cast<HWND>(SendMessageA(client, WM_MDIGETACTIVE, 0, 0)), one);
    EXPECT_EQ(GetWindow(client, GW_CHILD), one);  // brought to the front

    // Maximise, restore; a hidden child does not take over when the active one closes.
    SendMessageA(client, WM_MDIMAXIMIZE, one, 0);
    SysRect r;
    GetClientRect(one, &r);
    EXPECT_EQ(r, (SysRect{0, 0, 600, 400}));
    SendMessageA(client, WM_MDIRESTORE, one, 0);
    GetWindowRect(one, &r);
    EXPECT_EQ(r, (SysRect{0, 0, 200, 150}));
    // Created without WS_VISIBLE. It stays a child of the client throughout, but closing one must
    // pass activation to two, and closing two must leave no child active rather than pick this
    // one.
    HWND hidden = CreateWindowExA(0, "TestChild", "Hidden", WS_CHILD, 100, 100, 200, 200, client, 0, 0, nullptr);
    SendMessageA(one, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(one));
    EXPECT_EQ(static_cast<HWND>(SendMessageA(client, WM_MDIGETACTIVE, 0, 0)), two);
    SendMessageA(two, WM_CLOSE, 0, 0);
    EXPECT_EQ(SendMessageA(client, WM_MDIGETACTIVE, 0, 0), 0);
    EXPECT_TRUE(IsWindow(hidden));
    EXPECT_FALSE(IsWindowVisible(hidden));
}

namespace {
std::vector<std::string> gAsked;
// Notes the requests that reach a parent and lets DefWindowProcA answer them. The menu position is
// in screen coordinates and the wheel amount is the signed high half of wp. For WM_GETMINMAXINFO
// it limits the maximised size to 300 by 200.
LRESULT askingProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    if (m == WM_CONTEXTMENU)
        gAsked.push_back("menu " + std::to_string(LowWordSigned(lp)) + "," + std::to_string(HighWordSigned(lp)));
    if (m == WM_SETCURSOR) gAsked.push_back("cursor");
    if (m == WM_MOUSEWHEEL) gAsked.push_back("wheel " + std::to_string(HighWordSigned(static_cast<intptr_t>(wp))));
    if (m == WM_GETMINMAXINFO) reinterpret_cast<MinMaxInfo*>(lp)->maxSize = {300, 200};
    return DefWindowProcA(w, m, wp, lp);
}
}  // namespace

TEST_F(WindowsTest, MdiChildrenTileCascadeAndLineUpTheirIcons) {
    HWND frame = make(0, 0, 600, 400);
    MdiClientCreateInfo ci{0, 100};
    HWND client = CreateWindowExA(0, kMdiClientClassName, "", WS_CHILD | WS_VISIBLE, 0, 0, 600, 400, frame, 0, 0, &ci);
    ASSERT_NE(client, 0u);
    auto create = [&](uint32_t style) {
        MdiCreateInfo mc{"TestWindow", "doc", 0, 10, 10, 200, 150, style, 0};
        return static_cast<HWND>(SendMessageA(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mc)));
    };
    // Created in order: the last one stands in front.
    HWND back = create(0), middle = create(0), front = create(WS_MAXIMIZE);
    HWND icon = create(0);
    ShowWindow(icon, SW_MINIMIZE);
    // Gives left, top, width and height measured from the client's corner, the form the table
    // below uses.
    auto place = [&](HWND w) {
        SysRect r, origin;
        GetWindowRect(w, &r);
        GetWindowRect(client, &origin);
        return std::vector<int32_t>{r.left - origin.left, r.top - origin.top, r.right - r.left, r.bottom - r.top};
    };
    struct Case {
        uint32_t message;
        WPARAM wParam;
        std::vector<int32_t> front, middle, back;
    };
    // The icon takes no share, so three children divide 600 by 400. Tiled in rows, each gets 400 /
    // 3 = 133 and the last the odd pixel, 134; in columns, each gets 200. The cascade starts with
    // the rearmost child and steps 24 pixels, each window three quarters of the client: 450 by
    // 300.
    const Case cases[] = {
        {WM_MDITILE, MDITILE_HORIZONTAL, {0, 0, 600, 133}, {0, 133, 600, 133}, {0, 266, 600, 134}},
        {WM_MDITILE, MDITILE_VERTICAL, {0, 0, 200, 400}, {200, 0, 200, 400}, {400, 0, 200, 400}},
        {WM_MDICASCADE, 0, {48, 48, 450, 300}, {24, 24, 450, 300}, {0, 0, 450, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(SendMessageA(client, c.message, c.wParam, 0), 1);
        EXPECT_FALSE(IsZoomed(front)) << "a maximised child is restored first";
        EXPECT_EQ(place(front), c.front);
        EXPECT_EQ(place(middle), c.middle);
        EXPECT_EQ(place(back), c.back);
        EXPECT_TRUE(IsIconic(icon)) << "a minimised child keeps its place";
    }
    EXPECT_EQ(SendMessageA(client, WM_MDIICONARRANGE, 0, 0), 1);
    // Icons line up from the bottom left corner of the client, so the top is its height less one
    // icon.
    EXPECT_EQ(place(icon), (std::vector<int32_t>{0, 400 - kMdiIconHeight, kMdiIconWidth, kMdiIconHeight}));
    ShowWindow(icon, SW_RESTORE);
    EXPECT_EQ(SendMessageA(client, WM_MDIICONARRANGE, 0, 0), 0) << "no minimised child";
}

TEST_F(WindowsTest, RightClicksWheelsCursorsAndMaximumSizes) {
    HWND w = makeTestWindow("Asking", 40, 30, 100, 100, askingProc);
    // On screen the child covers 50,40 to 70,60, so the script's point 55,45 is over it. Its own
    // procedure hands the requests to DefWindowProcA, which sends them up to w.
    HWND child = make(10, 10, 20, 20, w);  // unhandled requests of the child go to w
    PumpUntilIdle();
    gAsked.clear();
    InputScriptSet({{10, {55, 45}, kButtonRight, 0, {}}, {20, {55, 45}, 0, 0, {}, -120}});
    PumpFor(30);
    // The cursor is asked for on the move. The second step both turns the wheel and releases the
    // right button; the wheel comes first, and the menu request follows the release.
    EXPECT_EQ(gAsked, (std::vector<std::string>{"cursor", "wheel -120", "menu 55,45"}));
    ShowWindow(w, SW_MAXIMIZE);
    SysRect r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r, (SysRect{0, 0, 300, 200}));
    char name[16];
    // The count is the length of the name without its terminating zero.
    EXPECT_EQ(GetClassNameA(child, name, sizeof name), 10);
    EXPECT_STREQ(name, "TestWindow");
}

TEST_F(WindowsTest, ScrollBarsKeepTheirPositionInRange) {
    HWND w = make(0, 0, 100, 100);
    HWND bar = CreateWindowExA(0, kScrollBarClassName, "", WS_CHILD | WS_VISIBLE, 0, 84, 100, 16, w, 0, 0, nullptr);
    ASSERT_NE(bar, 0u);
    ScrollInfo si;
    si.mask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.min = 0;
    si.max = 99;
    si.page = 10;
    si.pos = 500;
    // The range 0 to 99 holds 100 units, and a page of 10 must fit into it, so 500 is cut to 99 -
    // 10 + 1 = 90.
    EXPECT_EQ(SetScrollInfo(bar, SB_CTL, &si, true), 90);  // the last page starts at 90
    // The answer is the position before the change; the new one, -4, is raised to the minimum 0.
    EXPECT_EQ(SetScrollPos(bar, SB_CTL, -4, false), 90);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 0);
    ScrollInfo page;
    page.mask = SIF_PAGE;
    page.page = 1000;  // no larger than the range
    // This sets the window's own vertical bar, not a bar control. A range from 0 to 0 holds one
    // unit, so the page of 1000 is cut to 1.
    SetScrollInfo(w, SB_VERT, &page, false);
    ScrollInfo back;
    GetScrollInfo(w, SB_VERT, &back);
    EXPECT_EQ(back.page, 1u);  // the range of a fresh bar is 0 to 0
    DestroyWindow(bar);
    EXPECT_FALSE(GetScrollInfo(bar, SB_CTL, &back));
}

TEST_F(WindowsTest, SecondPressesComeAsDoubleClicksOnlyWhereTheClassAsks) {
    WindowClass c;
    c.proc = recordingProc;
    c.className = "Clicky";
    c.style = CS_DBLCLKS;
    RegisterClassA(&c);
    ASSERT_NE(CreateWindowExA(0, "Clicky", "", WS_VISIBLE, 0, 0, 50, 50, 0, 0, 0, nullptr), 0u);
    make(100, 0, 50, 50);
    PumpUntilIdle();
    // One click as two steps: a press at the given time and a release 50 ms later at the same
    // place.
    auto click = [](uint32_t at, int x) {
        return std::vector<InputEvent>{{at, {x, 5}, kButtonLeft, 0, {}}, {at + 50, {x, 5}, 0, 0, {}}};
    };
    std::vector<InputEvent> script;
    // The second press follows the first by 200 ms and 2 pixels, near enough in time and place for
    // a double click. The fourth comes a full second after the third. The last two land on the
    // other window, where 105 is 5 in client coordinates.
    for (auto [at, x] : {std::pair{100u, 5}, {300u, 7}, {500u, 7}, {1500u, 7}, {2000u, 105}, {2200u, 105}}) {
        auto one = click(at, x);
        script.insert(script.end(), one.begin(), one.end());
    }
    InputScriptSet(script);
    gHeard.clear();
    PumpFor(2500);
    std::vector<std::string> presses;
    for (const std::string& h : gHeard)
        if (h.rfind("down", 0) == 0 || h.rfind("double", 0) == 0) presses.push_back(h);
    // The third press starts afresh after a double click; the fourth comes too late; b
    // does not ask for double clicks.
    EXPECT_EQ(presses, (std::vector<std::string>{"down 5,5", "double 7,5", "down 7,5", "down 7,5", "down 5,5",
                                                 "down 5,5"}));
}

TEST_F(WindowsTest, SetParentMovesAWindowUnderAnotherParent) {
    HWND first = make(0, 0, 300, 200);
    HWND second = make(400, 0, 300, 200);
    HWND child = make(10, 20, 50, 40, first);
    HWND grandchild = make(1, 1, 5, 5, child);

    // SetParent answers the parent the window had before. The position relative to the parent is
    // kept, so 10,20 in a parent at 400,0 becomes 410,20 on screen.
    EXPECT_EQ(SetParent(child, second), first);
    EXPECT_EQ(GetParent(child), second);
    EXPECT_EQ(GetWindow(first, GW_CHILD), 0u);
    EXPECT_EQ(GetWindow(second, GW_CHILD), child);
    EXPECT_TRUE(IsChild(second, grandchild)) << "its children come along";
    SysRect r;
    GetWindowRect(child, &r);
    EXPECT_EQ(r, (SysRect{410, 20, 460, 60})) << "the same numbers in the new parent";

    // Refused without a change: a loop, a missing window or parent.
    EXPECT_EQ(SetParent(second, grandchild), 0u);
    EXPECT_EQ(SetParent(child, child), 0u);
    EXPECT_EQ(SetParent(child, 9999), 0u);
    EXPECT_EQ(SetParent(9999, second), 0u);
    EXPECT_EQ(GetParent(second), 0u);
    EXPECT_EQ(GetParent(child), second);

    // The old parent goes without it; to the top level and back.
    DestroyWindow(first);
    EXPECT_TRUE(IsWindow(child));
    // A window that goes to the top level is put in front of the others there.
    EXPECT_EQ(SetParent(child, 0), second);
    EXPECT_EQ(GetTopWindow(0), child);
    // The 0 here is not a refusal: the window came from the top level and had no parent to report.
    // Only the new parent, checked next, tells the two apart.
    EXPECT_EQ(SetParent(child, second), 0u);
    EXPECT_EQ(GetParent(child), second);
    DestroyWindow(second);
    EXPECT_FALSE(IsWindow(child));
}

TEST_F(WindowsTest, AnMdiChildMovedAwayHandsActivationOn) {
    HWND frame = make(0, 0, 600, 400);
    MdiClientCreateInfo ci{0, 100};
    HWND client = CreateWindowExA(0, kMdiClientClassName, "", WS_CHILD | WS_VISIBLE, 0, 0, 600, 400, frame, 0, 0, &ci);
    auto create = [&](int x) {
        MdiCreateInfo mc{"TestWindow", "doc", 0, x, 0, 200, 150, WS_VISIBLE, 0};
        return static_cast<HWND>(SendMessageA(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mc)));
    };
    HWND one = create(0);
    HWND two = create(250);
    ASSERT_EQ(static_cast<HWND>(SendMessageA(client, WM_MDIGETACTIVE, 0, 0)), two);
    // Once two lies under one it is no longer a child of the client, so it cannot stay the active
    // one and the remaining child takes over. Destroying one then takes two with it and leaves
    // none active.
    SetParent(two, one);
    EXPECT_EQ(static_cast<HWND>(SendMessageA(client, WM_MDIGETACTIVE, 0, 0)), one);
    DestroyWindow(one);
    EXPECT_FALSE(IsWindow(two));
    EXPECT_EQ(SendMessageA(client, WM_MDIGETACTIVE, 0, 0), 0);
}

TEST_F(WindowsTest, ATrackedWindowHearsOnceThatTheMouseLeftIt) {
    // Static because the window procedure below is a lambda without captures.
    static std::vector<std::string> heard;
    heard.clear();
    WindowClass c;
    c.proc = [](HWND w, uint32_t m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_NCHITTEST) heard.push_back("hit");
        if (m == WM_MOUSELEAVE) heard.push_back("leave");
        return DefWindowProcA(w, m, wp, lp);
    };
    c.className = "Tracked";
    RegisterClassA(&c);
    HWND a = CreateWindowExA(0, "Tracked", "", WS_VISIBLE, 0, 0, 50, 50, 0, 0, 0, nullptr);
    HWND b = make(100, 0, 50, 50);
    (void)b;
    PumpUntilIdle();
    // A request lasts for one leave only. The mouse goes to the other window at 30, which ends the
    // tracking, so the further move at 40 brings no second "leave".
    TrackMouseInfo info{TME_LEAVE, a, HOVER_DEFAULT};
    EXPECT_TRUE(TrackMouseEvent(&info));
    EXPECT_EQ(MouseTrackedWindow(), a);
    InputScriptSet({{10, {10, 10}, 0, 0, {}}, {20, {20, 10}, 0, 0, {}}, {30, {110, 10}, 0, 0, {}},
                    {40, {120, 10}, 0, 0, {}}});
    PumpFor(100);
    // Hit tests while over it, one leave when the mouse went to the other window.
    EXPECT_EQ(heard, (std::vector<std::string>{"hit", "hit", "leave"}));
    EXPECT_EQ(MouseTrackedWindow(), 0u);
    // Cancelled, or for a window that is gone, nothing is tracked.
    EXPECT_TRUE(TrackMouseEvent(&info));
    TrackMouseInfo cancel{TME_CANCEL | TME_LEAVE, a, 0};
    EXPECT_TRUE(TrackMouseEvent(&cancel));
    EXPECT_EQ(MouseTrackedWindow(), 0u);
    TrackMouseEvent(&info);
    DestroyWindow(a);
    EXPECT_EQ(MouseTrackedWindow(), 0u);
    // The structure still names the destroyed window, so the request is refused.
    EXPECT_FALSE(TrackMouseEvent(&info));
    // The hover size is kept until set again; unknown actions are refused.
    EXPECT_TRUE(SystemParametersInfoA(SPI_SETMOUSEHOVERWIDTH, 7, nullptr, 0));
    uint32_t width = 0;
    EXPECT_TRUE(SystemParametersInfoA(SPI_GETMOUSEHOVERWIDTH, 0, &width, 0));
    EXPECT_EQ(width, 7u);
    EXPECT_FALSE(SystemParametersInfoA(SPI_GETMOUSEHOVERWIDTH, 0, nullptr, 0));
    EXPECT_FALSE(SystemParametersInfoA(12345, 0, &width, 0));
    // Leaves 4 instead of 7 for the tests that follow.
    SystemParametersInfoA(SPI_SETMOUSEHOVERWIDTH, 4, nullptr, 0);
}

TEST_F(WindowsTest, EdgesAndTheCloseGlyphAreDrawnByTheLayer) {
    HWND w = make(0, 0, 40, 40);
    HDC dc = GetDC(w);
    SysRect r{0, 0, 20, 20};
    ASSERT_TRUE(DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_MIDDLE));
    // Sunken: shadow on top and left outside, light on the bottom and right, the face inside.
    EXPECT_EQ(GetPixel(dc, 5, 0), kEdgeShadowColour);
    EXPECT_EQ(GetPixel(dc, 0, 5), kEdgeShadowColour);
    EXPECT_EQ(GetPixel(dc, 5, 19), kEdgeLightColour);
    EXPECT_EQ(GetPixel(dc, 19, 5), kEdgeLightColour);
    EXPECT_EQ(GetPixel(dc, 5, 1), kEdgeDarkColour);
    EXPECT_EQ(GetPixel(dc, 10, 10), kFrameFaceColour);
    // Only the sides asked for.
    SysRect s{20, 20, 40, 40};
    FillRect(dc, &s, static_cast<HBRUSH>(GetStockObject(kWhiteBrush)));
    DrawEdge(dc, &s, EDGE_RAISED, BF_TOP);
    // The outer line of a raised edge has the face colour at the top. The left side was not asked
    // for, so the pixel at 20,30 keeps the white put there beforehand.
    EXPECT_EQ(GetPixel(dc, 30, 20), kFrameFaceColour);
    EXPECT_EQ(GetPixel(dc, 20, 30), 0xFFFFFFu);
    // The close glyph: a cross in the middle, moved a pixel when pushed.
    struct Case {
        uint32_t state;
        ColorRef face;
        SysPoint crossCorner;
    } cases[] = {
        {DFCS_CAPTIONCLOSE | DFCS_FLAT, kFrameFaceColour, {5, 5}},
        {DFCS_CAPTIONCLOSE | DFCS_FLAT | DFCS_HOT, kFrameHotFaceColour, {5, 5}},
        {DFCS_CAPTIONCLOSE | DFCS_FLAT | DFCS_HOT | DFCS_PUSHED, kFramePushedFaceColour, {6, 6}},
    };
    // The cross is 10 pixels wide in a box of 20, so it runs from 5 to 14, or from 6 to 15 when
    // pushed. The two corners checked are its upper ones; 2,2 lies clear of it and shows the face.
    for (const Case& c : cases) {
        SysRect box{0, 0, 20, 20};
        ASSERT_TRUE(DrawFrameControl(dc, &box, DFC_CAPTION, c.state));
        EXPECT_EQ(GetPixel(dc, 2, 2), c.face);
        EXPECT_EQ(GetPixel(dc, c.crossCorner.x, c.crossCorner.y), kFrameGlyphColour);
        EXPECT_EQ(GetPixel(dc, c.crossCorner.x + 9, c.crossCorner.y), kFrameGlyphColour);
    }
    // The menu arrow: a triangle pointing right over what lies beneath, its tip in the
    // middle row; inactive, grey over a white copy a pixel down and right.
    struct Arrow {
        uint32_t state;
        ColorRef glyph;
        ColorRef tipShadow;  // just right of the tip, one row down
    } arrows[] = {
        {DFCS_MENUARROW, kFrameGlyphColour, 0x0000FF},
        {DFCS_MENUARROW | DFCS_INACTIVE, kFrameInactiveGlyphColour, kFrameInactiveShadowColour},
    };
    // A ColorRef keeps red in its lowest byte, so this is pure red, which none of the glyph's
    // colours is. A pixel still red was not drawn on.
    HBRUSH ground = CreateSolidBrush(0x0000FF);
    for (const Arrow& a : arrows) {
        SysRect area{20, 20, 40, 40};
        FillRect(dc, &area, ground);
        // The box is 11 rows high, so the middle row is 25. The arrow's back stands in column 25
        // over rows 20 to 30, and each row towards the middle is one pixel longer, up to the tip
        // at 30,25. The shadow of the tip falls on 31,26.
        SysRect glyph{22, 20, 34, 31};
        ASSERT_TRUE(DrawFrameControl(dc, &glyph, DFC_MENU, a.state));
        EXPECT_EQ(GetPixel(dc, 25, 20), a.glyph) << "the top row is the arrow's back";
        EXPECT_EQ(GetPixel(dc, 26, 20), 0x0000FFu);
        EXPECT_EQ(GetPixel(dc, 30, 25), a.glyph) << "the tip";
        EXPECT_EQ(GetPixel(dc, 31, 25), 0x0000FFu);
        EXPECT_EQ(GetPixel(dc, 25, 30), a.glyph);
        EXPECT_EQ(GetPixel(dc, 24, 25), 0x0000FFu);
        EXPECT_EQ(GetPixel(dc, 31, 26), a.tipShadow);
    }
    DeleteObject(ground);
    SysRect tiny{0, 0, 0, 0};
    EXPECT_TRUE(DrawFrameControl(dc, &tiny, DFC_MENU, DFCS_MENUARROW)) << "an empty box draws nothing";
    SysRect box{0, 0, 20, 20};
    EXPECT_FALSE(DrawFrameControl(dc, &box, 7, 0));
    EXPECT_FALSE(DrawFrameControl(dc, &box, DFC_MENU, 5)) << "no other menu glyph";
    ReleaseDC(w, dc);
}

namespace {
// Each key message with the Control and Shift its handler reads, the byte of its event and
// Control held now; the handler polls, so the input clock runs on while it works.
LRESULT keyStateProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    auto bit = [](bool on, const char* s) { return on ? std::string(s) : std::string("-"); };
    // GetKeyState and EventModifierByte give the keys of the message being handled, while
    // GetAsyncKeyState gives those held at this moment. Bit 0x8000 means that the key is down.
    auto state = [&]() {
        return bit(GetKeyState(VK_CONTROL) & 0x8000, "C") + bit(GetKeyState(VK_SHIFT) & 0x8000, "S") + " byte " +
               std::to_string(EventModifierByte());
    };
    if (m == WM_KEYDOWN || m == WM_CHAR) {
        std::string n = (m == WM_CHAR ? std::string("char ") + static_cast<char>(wp) : "down " + std::to_string(wp)) +
                        " " + state();
        n += " now " + bit(GetAsyncKeyState(VK_CONTROL) & 0x8000, "C");
        gHeard.push_back(n);
        // A message made while this one is handled keeps its keys; one sent shares them.
        if (m == WM_KEYDOWN && wp == 'Y') {
            // The posted message is handled after the keys already queued, yet still reports
            // Control, taken from the Y during which it was posted. The sent one runs at once,
            // inside this handler, and so appears right after "down 89".
            PostMessageA(w, WM_USER + 1, 0, 0);
            SendMessageA(w, WM_USER + 2, 0, 0);
        }
        return 0;
    }
    if (m == WM_USER + 1) gHeard.push_back("posted " + state());
    if (m == WM_USER + 2) gHeard.push_back("sent " + state());
    return DefWindowProcA(w, m, wp, lp);
}
}  // namespace

TEST_F(WindowsTest, KeysTypedAheadKeepTheModifiersOfTheirOwnStroke) {
    HWND w = makeOfClass(keyStateProc, "KeyStateWindow", 50, 50);
    SetFocus(w);
    PumpUntilIdle();
    gHeard.clear();
    // Control-Y, Shift-A and a plain B typed ahead: all due before the first is handled.
    const uint32_t t = TickCountMillis() + 10;
    InputScriptSet({
        {t, {0, 0}, 0, kModControl, {'Y'}},
        {t + 1, {0, 0}, 0, 0, {}},
        {t + 2, {0, 0}, 0, kModShift, {'A'}},
        {t + 3, {0, 0}, 0, 0, {}},
        {t + 4, {0, 0}, 0, 0, {'B'}},
        {t + 5, {0, 0}, 0, kModControl, {}},
    });
    // Moves the clock past all six steps before anything is pumped. The last step holds Control,
    // which is why every key entry ends in "now C" whatever its own modifiers were.
    ClockAdvanceMillis(20);
    PumpUntilIdle();
    EXPECT_EQ(gHeard, (std::vector<std::string>{
                          "down 89 C- byte 8 now C", "sent C- byte 8", "char y C- byte 8 now C",
                          "down 65 -S byte 4 now C", "char A -S byte 4 now C", "down 66 -- byte 0 now C",
                          "char b -- byte 0 now C", "posted C- byte 8"}));
    // Outside a message the keys are those held now; a message made by hand keeps them.
    EXPECT_TRUE(GetKeyState(VK_CONTROL) & 0x8000);
    EXPECT_EQ(EventModifierByte(), kEventControl);
    gHeard.clear();
    // Built without an input event, so it has no keys of its own to report and the handler sees
    // the Control held now.
    const QueuedMessage byHand{w, WM_KEYDOWN, 'Z', 1, TickCountMillis(), {0, 0}};
    DispatchMessageA(&byHand);
    EXPECT_EQ(gHeard, (std::vector<std::string>{"down 90 C- byte 8 now C"}));
}

namespace {
// The Alt key the parent reads at each step of a thumb drag.
LRESULT thumbParentProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    if (m == WM_HSCROLL && wp == 5) gHeard.push_back((GetKeyState(VK_MENU) & 0x8000) ? "track alt" : "track");
    return DefWindowProcA(w, m, wp, lp);
}

// Throws from its handler, as a handler that fails does.
LRESULT throwingProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    if (m == WM_USER) throw std::runtime_error("handler failed");
    return DefWindowProcA(w, m, wp, lp);
}
}  // namespace

TEST_F(WindowsTest, AThumbDragFollowsTheKeysHeldDuringTheDrag) {
    HWND w = makeOfClass(thumbParentProc, "ThumbParent", 100, 100);
    HWND bar = CreateWindowExA(0, kScrollBarClassName, "", WS_CHILD | WS_VISIBLE, 0, 84, 100, 16, w, 0, 0, nullptr);
    ScrollInfo si;
    si.mask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.min = 0, si.max = 99, si.page = 10, si.pos = 0;
    SetScrollInfo(bar, SB_CTL, &si, false);
    PumpUntilIdle();
    gHeard.clear();
    // Pressed on the thumb without Alt, Alt held from the first move on.
    SysPoint at{18, 8};
    ClientToScreen(bar, &at);
    const uint32_t t = TickCountMillis();
    InputScriptSet({{t, at, kButtonLeft, 0, {}},
                    {t + 30, {at.x + 30, at.y}, kButtonLeft, kModAlt, {}},
                    {t + 60, {at.x + 30, at.y}, 0, kModAlt, {}}});
    InputEvent press;
    press.modifiers = 0;
    // The press carries its own event with no modifiers, and its point is packed as x in the low
    // half and y in the high half. Had the parent been shown the keys of this press throughout the
    // drag, it would not see the Alt pressed later.
    const QueuedMessage down{bar, WM_LBUTTONDOWN, MK_LBUTTON, LPARAM(18 | (8 << 16)), t, at, press};
    // The whole drag runs inside this call: the bar follows the script until the release at t + 60
    // and sends the parent its scroll messages meanwhile.
    DispatchMessageA(&down);
    ASSERT_FALSE(gHeard.empty());
    // Only the last entry is compared, because earlier steps may come before Alt is down.
    EXPECT_EQ(gHeard.back(), "track alt");
}

TEST_F(WindowsTest, AHandlerThatThrowsGivesBackTheKeysAroundIt) {
    HWND w = makeOfClass(throwingProc, "Thrower", 10, 10);
    InputScriptSet({{0, {0, 0}, 0, kModControl, {}}});
    InputEvent shift;
    shift.modifiers = kModShift;
    // The message carries Shift while the script holds Control. During the dispatch Shift counts;
    // after the exception has left it, Control must be read again, or later code would go on
    // seeing the keys of a message that is over.
    const QueuedMessage m{w, WM_USER, 0, 0, TickCountMillis(), {0, 0}, shift};
    EXPECT_THROW(DispatchMessageA(&m), std::runtime_error);
    EXPECT_EQ(EventModifierByte(), kEventControl);
    InputScriptClear();
}

TEST_F(WindowsTest, AnOwnedWindowStaysInFrontOfItsOwnerWhenTheOwnerIsActivated) {
    // A frame and a palette it owns over part of it; a window of no owner beside them.
    HWND frame = make(0, 0, 400, 300);
    // Created directly, because make() would turn it into a child. For a popup the parent argument
    // names its owner instead: it stays a top-level window, placed in screen coordinates.
    HWND palette = CreateWindowExA(0, "TestWindow", "palette", WS_VISIBLE | WS_POPUP, 40, 60, 100, 80, frame, 0, 0, nullptr);
    HWND other = make(20, 20, 50, 50);
    ASSERT_TRUE(palette);
    EXPECT_EQ(GetWindow(palette, GW_OWNER), frame);
    EXPECT_EQ(GetWindow(frame, GW_OWNER), 0);
    // Activating the frame brings it forward, its palette still in front of it: a click on
    // the palette reaches the palette.
    SetActiveWindow(frame);
    EXPECT_EQ(GetActiveWindow(), frame);
    // 60,80 lies in both the palette and the frame, so the answer shows which is in front. 300,200
    // lies in the frame alone, and 30,30 in the frame and the other window but outside the
    // palette.
    EXPECT_EQ(WindowFromPoint({60, 80}), palette);
    EXPECT_EQ(WindowFromPoint({300, 200}), frame);
    EXPECT_EQ(WindowFromPoint({30, 30}), frame) << "the other window went behind the frame";
    SetActiveWindow(other);
    EXPECT_EQ(WindowFromPoint({30, 30}), other);
    SetActiveWindow(frame);
    EXPECT_EQ(WindowFromPoint({60, 80}), palette);
    // The palette given the keys and then taken down: they come back to the frame.
    SetFocus(palette);
    EXPECT_EQ(GetActiveWindow(), palette);
    // Both activation and focus pass to the owner, not to the other window, although that one is
    // also open.
    DestroyWindow(palette);
    EXPECT_EQ(GetActiveWindow(), frame);
    EXPECT_EQ(GetFocus(), frame);
    EXPECT_EQ(GetWindow(palette, GW_OWNER), 0);
    EXPECT_EQ(WindowFromPoint({60, 80}), frame);
}
