// Native windows without a display: the picture of a top-level window, the backend seam's
// opening, putting and closing, the native message loop, and X events turned into input.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <string>
#include <vector>

#include "toolbox/clock.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/native_windows.h"
#include "toolbox/ui/windows.h"
#include "toolbox/ui/x11_windows.h"

namespace {
// The log that window procedures and message filters here append to, one string a message, so a
// test can compare order as well as content. SetUp clears it, because it outlives each test.
std::vector<std::string> gHeard;

// Turns the messages the tests care about into text and ends them there. The rest go to
// DefWindowProcA unrecorded, so a button release leaves no entry in gHeard.
LRESULT heardProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    switch (m) {
    case WM_KEYDOWN: gHeard.push_back("keydown " + std::to_string(wp)); return 0;
    case WM_KEYUP: gHeard.push_back("keyup " + std::to_string(wp)); return 0;
    case WM_CHAR: gHeard.push_back("char " + std::to_string(wp)); return 0;
    case WM_LBUTTONDOWN:
        // The low half of lp is x and the high half y, each cut to 16 signed bits so a negative
        // coordinate stays negative. A press at screen (110, 55) on a window at (100, 50) is
        // logged as "down 10,5".
        gHeard.push_back("down " + std::to_string(static_cast<int16_t>(lp & 0xFFFF)) + "," +
                         std::to_string(static_cast<int16_t>(lp >> 16)));
        return 0;
    // The wheel's turn is the high half of wp. Without the signed cast a turn of -120 would be
    // logged as 65416.
    case WM_MOUSEWHEEL: gHeard.push_back("wheel " + std::to_string(static_cast<int16_t>(wp >> 16))); return 0;
    // The close is answered with a quit and not passed on to DefWindowProcA. The 7 is what the
    // tests expect NativeMessageLoop to return, which shows that the quit's own code came through.
    case WM_CLOSE: PostQuitMessage(7); return 0;
    default: return DefWindowProcA(w, m, wp, lp);
    }
}

// A backend that records what it was asked and hands out the input a test gives it.
struct FakeBackend : NativeWindowBackend {
    // Opens, closes, placings and retitlings in the order they came. Puts go to dirty instead, so
    // a test can check the size of calls without counting pictures.
    std::vector<std::string> calls;
    // One box for each put, in the window's own coordinates. The size of this list is the number
    // of puts so far.
    std::vector<SysRect> dirty;
    // Each inner list is what one read hands out. An empty inner list is a read that brings no
    // input, which is different from having no batches left.
    std::vector<std::vector<InputEvent>> batches;
    bool open(HWND w, const SysRect& r, const char* title) override {
        calls.push_back("open " + std::to_string(w) + " " + std::to_string(r.right - r.left) + "x" +
                        std::to_string(r.bottom - r.top) + " " + title);
        return true;
    }
    void close(HWND w) override { calls.push_back("close " + std::to_string(w)); }
    void place(HWND w, const SysRect& r) override {
        calls.push_back("place " + std::to_string(w) + " " + std::to_string(r.left) + "," + std::to_string(r.top) +
                        " " + std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top));
    }
    void retitle(HWND w, const char* title) override { calls.push_back("retitle " + std::to_string(w) + " " + title); }
    // The picture itself is dropped: these tests check when a window is put and which box, while
    // ComposeWindowPicture is tested on its own.
    void present(HWND, const Raster&, const SysRect& d) override { dirty.push_back(d); }
    // Ignores the wait it is given and returns at once. One call hands out at most one batch, so a
    // test decides which input arrives together.
    void readEvents(int32_t) override {
        if (batches.empty()) return;
        // The events are appended before the batch is erased, since e refers into the batch
        // itself.
        for (InputEvent& e : batches.front()) InputAppendNow(e);
        batches.erase(batches.begin());
    }
};

// A backend that hands out one batch a read, then the window manager's close of a window.
struct ClosingBackend : FakeBackend {
    // The window to close once the batches have run out, or 0 when there is none or its close has
    // been posted.
    HWND closing = 0;
    void readEvents(int32_t wait) override {
        // The test comes before the base class takes a batch, so the close is posted one read
        // after the last batch was handed out. With four batches, reads one to four give input and
        // the fifth posts the close.
        if (batches.empty() && closing) {
            PostMessageA(closing, WM_CLOSE, 0, 0);
            // Cleared so that later reads do not post the close again.
            closing = 0;
        }
        FakeBackend::readEvents(wait);
    }
};

// Installs a backend for the life of a test's local one.
struct Installed {
    // Declare this after the backend it installs. Locals are destroyed in reverse order, so the
    // pointer is then taken back before the backend goes, and TearDown, which runs after the test
    // body, works with no backend installed.
    explicit Installed(NativeWindowBackend* b) { SetNativeWindowBackend(b); }
    ~Installed() { SetNativeWindowBackend(nullptr); }
};

// Sets up the virtual clock and the "NativeTest" class for each test. Windows, queue, input and
// clock are state shared by the whole process, so TearDown resets them all, or one test's
// leftovers would reach the next.
class NativeWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClockSetVirtual(true);
        WindowClass c;
        c.proc = heardProc;
        c.className = "NativeTest";
        RegisterClassA(&c);
        gHeard.clear();
    }
    void TearDown() override {
        WindowsReset();
        MessageQueueReset();
        InputScriptClear();
        ClockSetVirtual(false);
    }
    // Makes a window of one flat colour, so that a pixel of a composed picture tells which window
    // it came from. A parent of 0 makes a top-level window; with a parent, x and y count from that
    // parent's corner.
    HWND make(HWND parent, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour, bool shown = true) {
        const uint32_t style = (parent ? uint32_t{WS_CHILD} : 0u) | (shown ? uint32_t{WS_VISIBLE} : 0u);
        HWND win = CreateWindowExA(0, "NativeTest", "Galley", style, x,
                                   y, w, h, parent, 0, 0, nullptr);
        // Hidden windows are filled too, so if one were drawn by mistake its colour would show.
        WindowRaster(win)->fillRaw(colour);
        return win;
    }
};

TEST_F(NativeWindowsTest, ThePictureDrawsShownChildrenBackToFrontCutToTheirParents) {
    HWND top = make(0, 100, 50, 20, 10, 0x111111);
    // Covers columns 2 to 7 and rows 2 to 5 of the top window. The front child made next starts at
    // column 6, so the two overlap in columns 6 and 7.
    HWND back = make(top, 2, 2, 6, 4, 0x222222);
    make(top, 6, 2, 6, 4, 0x333333);          // made last: in front, over the back child
    make(back, 4, 1, 10, 10, 0x444444);       // cut to its parent (columns 6..7, rows 3..5)
    make(top, 0, 0, 20, 10, 0x555555, false); // hidden: not drawn
    make(top, 15, 7, 10, 10, 0x666666);       // cut to the window's edge
    Raster picture;
    // The grandchild starts at (2+4, 2+1) = (6, 3), and the part left after cutting lies wholly
    // under the front child. Its colour must therefore appear nowhere in this picture, which is
    // why no case below expects 0x444444.
    ComposeWindowPicture(top, &picture);
    ASSERT_EQ(picture.width(), 20);
    ASSERT_EQ(picture.height(), 10);
    // The points sit on either side of edges: (11, 5) is the front child's last pixel and (12, 2)
    // the first column past it; (15, 7) is the corner child's first pixel and (14, 7) the column
    // before it.
    struct Case { int32_t x, y; uint32_t rgb; } cases[] = {
        {0, 0, 0x111111}, {2, 2, 0x222222}, {5, 5, 0x222222}, {6, 3, 0x333333}, {11, 5, 0x333333},
        {12, 2, 0x111111}, {19, 9, 0x666666}, {15, 7, 0x666666}, {14, 7, 0x111111}, {19, 0, 0x111111},
    };
    for (const Case& c : cases) EXPECT_EQ(picture.rgb(c.x, c.y), c.rgb) << c.x << "," << c.y;
    // The grandchild shows only where its parent is in front: behind the front child here.
    HWND alone = make(0, 0, 0, 20, 10, 0x111111);
    // The same parent and grandchild, now without a sibling in front. The visible part is columns
    // 6 to 7 and rows 3 to 5, so (6, 3) and (7, 5) are its opposite corners, while (8, 3) and (6,
    // 6) lie just outside.
    HWND parent = make(alone, 2, 2, 6, 4, 0x222222);
    make(parent, 4, 1, 10, 10, 0x444444);
    // The raster of the first picture is used again, so anything left over from it would show up
    // in the checks below.
    ComposeWindowPicture(alone, &picture);
    EXPECT_EQ(picture.rgb(6, 3), 0x444444u);
    EXPECT_EQ(picture.rgb(7, 5), 0x444444u);
    EXPECT_EQ(picture.rgb(8, 3), 0x111111u) << "cut to the parent's right edge";
    EXPECT_EQ(picture.rgb(6, 6), 0x111111u) << "cut to the parent's bottom edge";
}

TEST_F(NativeWindowsTest, SyncOpensShownWindowsPutsWhatChangedAndClosesWhatWent) {
    FakeBackend fake;
    Installed installed(&fake);
    HWND a = make(0, 0, 0, 30, 20, 0xFFFFFF);
    make(0, 0, 0, 10, 10, 0, false);  // hidden: no native window
    // A child gets no native window of its own: its pixels reach the screen as part of the picture
    // of a, so the sync below counts one window.
    HWND child = make(a, 0, 0, 5, 5, 0xFFFFFF);
    EXPECT_EQ(NativeWindowsSync(), 1);
    EXPECT_EQ(fake.calls, std::vector<std::string>{"open " + std::to_string(a) + " 30x20 Galley"});
    ASSERT_EQ(fake.dirty.size(), 1u);
    EXPECT_EQ(fake.dirty[0], (SysRect{0, 0, 30, 20})) << "the first picture is put whole";
    NativeWindowsSync();
    EXPECT_EQ(fake.dirty.size(), 1u) << "nothing changed, nothing put";
    // The child lies at (0, 0) of a, so its pixel (3, 4) is also the window's (3, 4). With a's
    // pixel (20, 10) the box runs from 3,4 to 21,11, because right and bottom are one past the
    // last changed pixel.
    WindowRaster(child)->setRaw(3, 4, 0x00FF00);
    WindowRaster(a)->setRaw(20, 10, 0x0000FF);
    NativeWindowsSync();
    ASSERT_EQ(fake.dirty.size(), 2u);
    EXPECT_EQ(fake.dirty[1], (SysRect{3, 4, 21, 11})) << "the box of the changed pixels";
    // No pixel has changed since the last put, so comparing pictures would find nothing to do; the
    // exposure alone must force the whole put.
    NativeWindowExposed(a);
    NativeWindowsSync();
    ASSERT_EQ(fake.dirty.size(), 3u);
    EXPECT_EQ(fake.dirty[2], (SysRect{0, 0, 30, 20})) << "an exposed window is put whole";
    // The size arrives from the window system's side here. The toolbox window must take it on, but
    // no "place" may follow, or the two sides could go on answering each other.
    NativeWindowConfigured(a, SysRect{0, 0, 40, 25});
    SysRect r;
    GetClientRect(a, &r);
    EXPECT_EQ(r, (SysRect{0, 0, 40, 25}));
    NativeWindowsSync();
    EXPECT_EQ(fake.dirty.back(), (SysRect{0, 0, 40, 25})) << "a new size is put whole";
    EXPECT_EQ(fake.calls.size(), 1u) << "a size the window system gave is not given back to it";
    // Moved and sized by the program: the native window follows, once.
    SetWindowPos(a, 0, 7, 9, 50, 30, SWP_NOZORDER | SWP_NOACTIVATE);
    NativeWindowsSync();
    // The second sync must add nothing: the full list compared next holds a single "place".
    NativeWindowsSync();
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"open " + std::to_string(a) + " 30x20 Galley",
                                                    "place " + std::to_string(a) + " 7,9 50x30"}));
    EXPECT_EQ(fake.dirty.back(), (SysRect{0, 0, 50, 30}));
    // Named again by the program: the native window is named so, once.
    SetWindowTextA(a, "Galley - Leaflet");
    NativeWindowsSync();
    NativeWindowsSync();
    EXPECT_EQ(fake.calls.back(), "retitle " + std::to_string(a) + " Galley - Leaflet");
    // Open, place and retitle. The repeated syncs added no further call.
    EXPECT_EQ(fake.calls.size(), 3u);
    // Hiding closes the native window but keeps the toolbox window, so showing it again opens a
    // new one. Destroying it must end with the native window gone as well.
    ShowWindow(a, SW_HIDE);
    EXPECT_EQ(NativeWindowsSync(), 0);
    EXPECT_EQ(fake.calls.back(), "close " + std::to_string(a));
    ShowWindow(a, SW_SHOW);
    EXPECT_EQ(NativeWindowsSync(), 1);
    DestroyWindow(a);
    EXPECT_EQ(NativeWindowsSync(), 0);
    EXPECT_FALSE(NativeWindowOpen(a));
}

// However many top-level windows are open, a broadcast reaches each once and every shown
// one gets a native window.
TEST_F(NativeWindowsTest, BroadcastsAndSyncReachEveryWindowOfSixHundred) {
    FakeBackend fake;
    Installed installed(&fake);
    constexpr int32_t kCount = 600;
    constexpr uint32_t kHeardMessage = WM_USER + 5;
    // Static so that the lambda below can reach it without a capture; a lambda that captures could
    // not become a plain function pointer.
    static std::vector<HWND> heard;
    // A static keeps its contents if the test is run again in the same process.
    heard.clear();
    WindowClass c;
    c.proc = [](HWND h, uint32_t m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == kHeardMessage) heard.push_back(h);
        return DefWindowProcA(h, m, wp, lp);
    };
    c.className = "NativeHeard";
    RegisterClassA(&c);
    std::vector<HWND> windows;
    for (int32_t i = 0; i < kCount; ++i)
        windows.push_back(CreateWindowExA(0, "NativeHeard", "Galley", WS_VISIBLE, 0, 0, 4, 4, 0, 0, 0, nullptr));
    EXPECT_EQ(NativeWindowsSync(), kCount);
    // One call a window: each was opened once and nothing was placed or retitled.
    EXPECT_EQ(fake.calls.size(), size_t(kCount));
    for (HWND w : {windows.front(), windows.back()})
        EXPECT_TRUE(NativeWindowOpen(w)) << "the first and the last made";
    EXPECT_TRUE(PostMessageA(HWND_BROADCAST, kHeardMessage, 0, 0));
    // The broadcast is only posted above, so the queue has to be run before heard is read.
    PumpUntilIdle();
    // The order of delivery is not part of the check, so both lists are sorted. Comparing them
    // still catches a window that was missed as well as one that heard the message twice.
    std::sort(heard.begin(), heard.end());
    std::vector<HWND> want = windows;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(heard, want);
}

TEST_F(NativeWindowsTest, TheLoopDispatchesLiveInputAndEndsWithTheQuit) {
    HWND w = make(0, 100, 50, 30, 20, 0xFFFFFF);
    // Key messages go to the window with the focus, so without this the procedure would not hear
    // them.
    SetFocus(w);
    InputEvent press;
    // An InputEvent is the whole state of mouse and keys, not a change. Messages come from the
    // difference between one state and the next, so press followed by up makes a button-down and a
    // button-up.
    press.point = {110, 55};
    press.buttons = kButtonLeft;
    InputEvent up = press;
    up.buttons = 0;
    InputEvent key = up;
    key.keys = {'A'};
    key.modifiers = kModShift;
    key.typed = 'A';
    InputEvent euro = up;
    euro.keys = {'E'};
    euro.typed = 0x20AC;  // types the code page's 0x80
    InputEvent none = up;
    // Two keys go down in one state, so two key-downs are expected, then two key-ups in the same
    // order. No char entry stands between them, as the typed character has no code in the code
    // page.
    none.keys = {'E', 'Q'};
    none.typed = 0x4E00;  // outside the code page: a key-down alone
    InputEvent wheel = up;
    wheel.wheel = -120;
    ClosingBackend scripted;
    // The up after each key state lets the keys go. Without it, the E of none would already be
    // held from euro and would give no new key-down.
    scripted.batches = {{press, up}, {key, up}, {euro, up, none, up}, {wheel}};
    scripted.closing = w;
    Installed installed(&scripted);
    EXPECT_EQ(NativeMessageLoop(), 7);
    const std::vector<std::string> expected = {
        "down 10,5", "keydown 65", "char 65", "keyup 65", "keydown 69", "char 128", "keyup 69",
        "keydown 69", "keydown 81", "keyup 69", "keyup 81", "wheel -120"};
    EXPECT_EQ(gHeard, expected);
}

TEST_F(NativeWindowsTest, TheMainLoopsFilterKeepsWhatItTakesFromTheWindows) {
    HWND w = make(0, 100, 50, 30, 20, 0xFFFFFF);
    SetFocus(w);
    InputEvent up;
    up.point = {110, 55};
    InputEvent a = up, b = up;
    // No typed character is given, so it is worked out from the key and the modifiers: A without
    // Shift gives "char 97", a small a.
    a.keys = {'A'};
    b.keys = {'B'};
    ClosingBackend scripted;
    scripted.batches = {{a, up}, {b, up}};
    scripted.closing = w;
    Installed installed(&scripted);
    // The filter takes the key-down of B (and so no character comes of it).
    SetNativeMessageFilter([](const QueuedMessage& m) {
        // Logged before the decision, so messages the filter takes are recorded as seen too.
        gHeard.push_back("seen " + std::to_string(m.message));
        // True keeps the message from being translated and dispatched. Only the key-down is taken,
        // so the key-up of B still arrives as "keyup 66".
        return m.message == WM_KEYDOWN && m.wParam == 'B';
    });
    EXPECT_EQ(NativeMessageLoop(), 7);
    // The filter is global and would otherwise go on filtering the tests that follow.
    SetNativeMessageFilter(nullptr);
    std::vector<std::string> heard;
    // rfind with position 0 matches only at the start of the string, so this drops the filter's
    // own entries and keeps the window's.
    for (const std::string& h : gHeard)
        if (h.rfind("seen", 0) != 0) heard.push_back(h);
    EXPECT_EQ(heard, (std::vector<std::string>{"keydown 65", "char 97", "keyup 65", "keyup 66"}));
    EXPECT_NE(std::find(gHeard.begin(), gHeard.end(), "seen " + std::to_string(WM_CLOSE)), gHeard.end())
        << "every message is shown to the filter";
}

// A press that tracks the mouse until the release, drawing where it goes, as a drag does.
FakeBackend* gTracked = nullptr;
// The number of puts at the last pass of the tracking loop. It is taken inside the loop because a
// count read after the release could include puts made once the drag was over.
size_t gPutWhileTracking = 0;
LRESULT trackingProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    if (m != WM_LBUTTONDOWN) return DefWindowProcA(w, m, wp, lp);
    // The loop never asks for a sync itself. New input and the putting of its drawing both have to
    // come from the toolbox calls made here.
    while (MouseStillDown()) {
        const SysPoint p = MouseInWindow(w);
        // The mouse may be outside the window during a drag, so x is held to the raster's 30
        // columns, 0 to 29.
        WindowRaster(w)->setRaw(std::clamp(p.x, 0, 29), 0, 0xFF0000);
        gPutWhileTracking = gTracked->dirty.size();
    }
    gHeard.push_back("released");
    return 0;
}

TEST_F(NativeWindowsTest, ATrackingLoopSeesLiveInputAndItsDrawingIsPut) {
    FakeBackend fake;
    Installed installed(&fake);
    // trackingProc reads through this pointer, so it must be set before the press is dispatched.
    gTracked = &fake;
    WindowClass c;
    c.proc = trackingProc;
    c.className = "NativeTracking";
    RegisterClassA(&c);
    HWND w = CreateWindowExA(0, "NativeTracking", "", WS_VISIBLE, 0, 0, 30, 20, 0, 0, 0, nullptr);
    // Opens the native window and makes the first whole put. More than 2 puts at the end therefore
    // means at least two came from the drag.
    NativeWindowsSync();
    InputEvent e;
    e.point = {2, 2};
    e.buttons = kButtonLeft;
    fake.batches.push_back({e});
    // Six moves, to x = 4, 8, 12, 16, 20 and 24, each followed by a read that brings nothing. The
    // release comes at 24 too, where the last pixel is looked for.
    for (int32_t x = 4; x < 28; x += 4) {
        e.point.x = x;
        fake.batches.push_back({e});
        fake.batches.push_back({});
    }
    e.buttons = 0;
    fake.batches.push_back({e});
    QueuedMessage m;
    while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    EXPECT_EQ(gHeard, std::vector<std::string>{"released"});
    EXPECT_GT(gPutWhileTracking, 2u) << "the drag's drawing reached the screen while it went on";
    EXPECT_EQ(WindowRaster(w)->rgb(24, 0), 0xFF0000u);
}

TEST_F(NativeWindowsTest, OnTheRealClockAMessageLoopWaitsForTheWindowSystem) {
    ClockSetVirtual(false);
    // The message comes at the third read once the loop waits.
    struct Slow : FakeBackend {
        // Below zero means not counting yet: reads made while the queue is being emptied must not
        // use up the three.
        int reads = -1;
        HWND target = 0;
        void readEvents(int32_t) override {
            // The count equals 3 only once, so a single message is posted however many reads
            // follow.
            if (reads >= 0 && ++reads == 3) PostMessageA(target, WM_USER, 0, 0);
        }
    } slow;
    slow.target = make(0, 0, 0, 10, 10, 0);
    Installed installed(&slow);
    QueuedMessage m;
    while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    // Counting starts only now, with the queue empty, so the message can come only from reads made
    // inside GetMessageA.
    slow.reads = 0;
    ASSERT_TRUE(GetMessageA(&m, 0, WM_USER, WM_USER));
    EXPECT_EQ(m.message, uint32_t{WM_USER});
    EXPECT_GE(slow.reads, 3);
}

TEST_F(NativeWindowsTest, LiveInputKeepsAShortTimeline) {
    for (int i = 0; i < 1000; ++i) {
        InputEvent e;
        e.point = {i, 0};
        InputAppendNow(e);
        // Taking the entry at once makes it past, so the timeline is free to drop it. The checks
        // below make sure that dropping old entries does not lose the latest state.
        InputTakeDue();
    }
    InputEvent last;
    last.point = {5, 5};
    InputAppendNow(last);
    std::vector<InputChange> due = InputTakeDue();
    // Only the new entry is due. Its earlier state must be the last of the thousand, x = 999,
    // although that one was taken long before.
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].before.point, (SysPoint{999, 0})) << "the state before the new entry is kept";
    EXPECT_EQ(InputStateNow().point, (SysPoint{5, 5}));
}

// X events by hand, as the server would send them for a window placed at (100, 50).
XEvent buttonEvent(int type, unsigned button, int x, int y, unsigned state) {
    // Zeroed first, as XEvent is a union and the translator may read fields that are not set here.
    XEvent e{};
    e.type = type;
    e.xbutton.button = button;
    e.xbutton.x = x;
    e.xbutton.y = y;
    // X reports the buttons and modifiers as they were just before the event, so a press does not
    // include its own button in state and a release still does.
    e.xbutton.state = state;
    return e;
}

// Carries no key code: the test passes the keysyms to translate beside the event.
XEvent keyEvent(int type, unsigned state) {
    XEvent e{};
    e.type = type;
    e.xkey.state = state;
    return e;
}

TEST(X11EventTranslation, EventsBecomeTheToolboxsInputState) {
    constexpr unsigned long kProtocols = 300, kDelete = 301;
    // One translator serves all the rows, and it remembers held keys and the last mouse point. The
    // order of the rows matters: a row added, moved or removed changes what later ones must
    // expect.
    X11EventTranslator t(kProtocols, kDelete);
    const SysRect screen{100, 50, 400, 250};
    struct Case {
        const char* what;
        XEvent event;
        // base names the key and typed the character. For a shifted a they are XK_a and XK_A; for
        // keypad 7 they are XK_KP_Home and XK_KP_7 with Num Lock on, which gives the numpad key
        // instead of Home.
        unsigned long base, typed;
        X11Outcome::Kind kind;
        SysPoint point;
        uint8_t buttons, modifiers;
        // The keys held after the event, in the order they went down. A repeat adds no second
        // entry, and keys not yet released stay listed in the rows that follow.
        std::vector<uint8_t> keys;
        int16_t wheel;
        uint32_t character;
    };
    XEvent motion{};
    motion.type = MotionNotify;
    motion.xmotion.x = 5;
    motion.xmotion.y = 6;
    motion.xmotion.state = ShiftMask;
    XEvent far = motion;
    far.xmotion.x = 2000000000;  // held to the range of a message's point
    far.xmotion.y = -2000000000;
    // far is a copy of motion, so its Shift has to be taken off again.
    far.xmotion.state = 0;
    // Buttons and modifiers are the state before the event with the event applied. The left
    // release reports both buttons and leaves the right one; Shift going down reports none and
    // gives kModShift. Key rows keep the point of the far motion, since their own events hold no
    // position that counts.
    const std::vector<Case> cases = {
        {"left press", buttonEvent(ButtonPress, Button1, 10, 20, 0), 0, 0, X11Outcome::kInput, {110, 70}, kButtonLeft, 0, {}, 0, 0},
        {"right press, left held", buttonEvent(ButtonPress, Button3, 11, 20, Button1Mask | ControlMask), 0, 0,
         X11Outcome::kInput, {111, 70}, kButtonLeft | kButtonRight, kModControl, {}, 0, 0},
        {"left release", buttonEvent(ButtonRelease, Button1, 11, 21, Button1Mask | Button3Mask), 0, 0,
         X11Outcome::kInput, {111, 71}, kButtonRight, 0, {}, 0, 0},
        {"middle press", buttonEvent(ButtonPress, Button2, 0, 0, 0), 0, 0, X11Outcome::kInput, {100, 50}, kButtonMiddle, 0, {}, 0, 0},
        {"wheel away", buttonEvent(ButtonPress, Button4, 1, 1, 0), 0, 0, X11Outcome::kInput, {101, 51}, 0, 0, {}, 120, 0},
        {"wheel release", buttonEvent(ButtonRelease, Button4, 1, 1, 0), 0, 0, X11Outcome::kNothing, {}, 0, 0, {}, 0, 0},
        {"wheel toward", buttonEvent(ButtonPress, Button5, 1, 1, Mod1Mask), 0, 0, X11Outcome::kInput, {101, 51}, 0, kModAlt, {}, -120, 0},
        {"sideways wheel", buttonEvent(ButtonPress, 6, 1, 1, 0), 0, 0, X11Outcome::kNothing, {}, 0, 0, {}, 0, 0},
        {"button 200", buttonEvent(ButtonPress, 200, 1, 1, 0), 0, 0, X11Outcome::kNothing, {}, 0, 0, {}, 0, 0},
        {"motion", motion, 0, 0, X11Outcome::kInput, {105, 56}, 0, kModShift, {}, 0, 0},
        {"far motion", far, 0, 0, X11Outcome::kInput, {32767, -32767}, 0, 0, {}, 0, 0},
        {"shift down", keyEvent(KeyPress, 0), XK_Shift_L, XK_Shift_L, X11Outcome::kInput, {32767, -32767}, 0, kModShift, {}, 0, 0},
        {"shifted a", keyEvent(KeyPress, ShiftMask), XK_a, XK_A, X11Outcome::kInput, {32767, -32767}, 0, kModShift, {'A'}, 0, 'A'},
        {"a again (repeat)", keyEvent(KeyPress, ShiftMask), XK_a, XK_A, X11Outcome::kInput, {32767, -32767}, 0, kModShift, {'A'}, 0, 'A'},
        {"left arrow", keyEvent(KeyPress, ShiftMask), XK_Left, XK_Left, X11Outcome::kInput, {32767, -32767}, 0, kModShift,
         {'A', VK_LEFT}, 0, 0},
        {"a up", keyEvent(KeyRelease, ShiftMask), XK_a, XK_A, X11Outcome::kInput, {32767, -32767}, 0, kModShift, {VK_LEFT}, 0, 0},
        {"shift up", keyEvent(KeyRelease, ShiftMask), XK_Shift_L, XK_Shift_L, X11Outcome::kInput, {32767, -32767}, 0, 0, {VK_LEFT}, 0, 0},
        {"e acute", keyEvent(KeyPress, 0), XK_e, XK_eacute, X11Outcome::kInput, {32767, -32767}, 0, 0, {VK_LEFT, 'E'}, 0, 0xE9},
        {"control c copies, typing no c", keyEvent(KeyPress, ControlMask), XK_c, XK_c, X11Outcome::kInput,
         {32767, -32767}, 0, kModControl, {VK_LEFT, 'E', 'C'}, 0, 0x03},
        {"control alt c", keyEvent(KeyPress, ControlMask | Mod1Mask), XK_c, XK_c, X11Outcome::kInput,
         {32767, -32767}, 0, kModControl | kModAlt, {VK_LEFT, 'E', 'C'}, 0, 'c'},
        {"control 1 types its digit", keyEvent(KeyPress, ControlMask), XK_1, XK_1, X11Outcome::kInput,
         {32767, -32767}, 0, kModControl, {VK_LEFT, 'E', 'C', '1'}, 0, '1'},
        {"keypad 7 with Num Lock", keyEvent(KeyPress, Mod2Mask), XK_KP_Home, XK_KP_7, X11Outcome::kInput,
         {32767, -32767}, 0, 0, {VK_LEFT, 'E', 'C', '1', VK_NUMPAD0 + 7}, 0, '7'},
        {"keypad 7 without Num Lock", keyEvent(KeyPress, 0), XK_KP_Home, XK_KP_Home, X11Outcome::kInput,
         {32767, -32767}, 0, 0, {VK_LEFT, 'E', 'C', '1', VK_NUMPAD0 + 7, VK_HOME}, 0, 0},
        {"keypad plus", keyEvent(KeyPress, 0), XK_KP_Add, XK_KP_Add, X11Outcome::kInput,
         {32767, -32767}, 0, 0, {VK_LEFT, 'E', 'C', '1', VK_NUMPAD0 + 7, VK_HOME, VK_ADD}, 0, '+'},
        {"a key the program has none for", keyEvent(KeyPress, 0), XK_Menu, XK_Menu, X11Outcome::kNothing, {}, 0, 0, {}, 0, 0},
        {"focus lost lets go of the keys", [] { XEvent e{}; e.type = FocusOut; return e; }(), 0, 0, X11Outcome::kInput,
         {32767, -32767}, 0, 0, {}, 0, 0},
    };
    for (const Case& c : cases) {
        const X11Outcome o = t.translate(c.event, screen, c.base, c.typed);
        EXPECT_EQ(o.kind, c.kind) << c.what;
        // Rows of another kind leave the remaining columns blank, so there is nothing to compare.
        if (o.kind != X11Outcome::kInput) continue;
        EXPECT_EQ(o.input.point, c.point) << c.what;
        EXPECT_EQ(o.input.buttons, c.buttons) << c.what;
        EXPECT_EQ(o.input.modifiers, c.modifiers) << c.what;
        EXPECT_EQ(o.input.keys, c.keys) << c.what;
        EXPECT_EQ(o.input.wheel, c.wheel) << c.what;
        EXPECT_EQ(o.input.typed, c.character) << c.what;
    }
}

TEST(X11EventTranslation, WindowEventsAndTheWindowManagersClose) {
    constexpr unsigned long kProtocols = 300, kDelete = 301;
    X11EventTranslator t(kProtocols, kDelete);
    const SysRect screen{100, 50, 400, 250};
    XEvent e{};
    e.type = ConfigureNotify;
    // The new size is added to the old corner: 100 + 500 gives a right edge of 600. The height is
    // held to 16384, so the bottom is 50 + 16384.
    e.xconfigure.width = 500;
    e.xconfigure.height = 100000;  // held to the largest raster side
    X11Outcome o = t.translate(e, screen);
    EXPECT_EQ(o.kind, X11Outcome::kResize);
    EXPECT_EQ(o.screen, (SysRect{100, 50, 600, 50 + 16384}));
    e.xconfigure.send_event = True;
    EXPECT_EQ(t.translate(e, screen).kind, X11Outcome::kNothing) << "a size another client sent is not taken";
    e.xconfigure.send_event = False;
    // 300 by 200 is the size screen already has (400 - 100 by 250 - 50), so the event brings no
    // resize.
    e.xconfigure.width = 300;
    e.xconfigure.height = 200;
    EXPECT_EQ(t.translate(e, screen).kind, X11Outcome::kNothing) << "a move alone keeps the size";
    // Sizes of zero or less are held to one pixel, giving 100 + 1 and 50 + 1.
    e.xconfigure.width = -5;
    e.xconfigure.height = 0;
    EXPECT_EQ(t.translate(e, screen).screen, (SysRect{100, 50, 101, 51}));
    XEvent x{};
    x.type = Expose;
    // count is the number of Expose events still to come in the same run. Only the last one, with
    // 0, acts, so a run leads to one whole put.
    x.xexpose.count = 2;
    EXPECT_EQ(t.translate(x, screen).kind, X11Outcome::kNothing) << "more exposures follow";
    x.xexpose.count = 0;
    EXPECT_EQ(t.translate(x, screen).kind, X11Outcome::kExpose);
    XEvent f{};
    f.type = FocusIn;
    EXPECT_EQ(t.translate(f, screen).kind, X11Outcome::kActivate);
    XEvent c{};
    c.type = ClientMessage;
    // Three things must all match for a close: the message type, the 32-bit format and the first
    // data item. Each check below spoils one of them and puts back the one before, so only that
    // one can be the cause.
    c.xclient.message_type = kProtocols;
    c.xclient.format = 32;
    c.xclient.data.l[0] = static_cast<long>(kDelete);
    EXPECT_EQ(t.translate(c, screen).kind, X11Outcome::kClose);
    c.xclient.format = 8;
    EXPECT_EQ(t.translate(c, screen).kind, X11Outcome::kNothing) << "a message of another format";
    c.xclient.format = 32;
    c.xclient.message_type = 999;
    EXPECT_EQ(t.translate(c, screen).kind, X11Outcome::kNothing) << "another message";
    c.xclient.message_type = kProtocols;
    c.xclient.data.l[0] = 302;
    EXPECT_EQ(t.translate(c, screen).kind, X11Outcome::kNothing) << "another protocol";
}

TEST(X11EventTranslation, KeysymsMapToVirtualKeysAndCharacters) {
    // A 0 means no virtual key or no character. Letters give the same key in either case, and keys
    // such as Delete or the arrows have no character. Unicode keysyms are 0x01000000 plus the code
    // point, so 0x10FFFF, the last code point, maps and 0x110000 gives 0.
    struct Case { unsigned long keysym; int vk; uint32_t character; } cases[] = {
        {XK_a, 'A', 'a'}, {XK_Z, 'Z', 'Z'}, {XK_0, '0', '0'}, {XK_9, '9', '9'}, {XK_space, VK_SPACE, ' '},
        {XK_Return, VK_RETURN, 0x0D}, {XK_KP_Enter, VK_RETURN, 0x0D}, {XK_BackSpace, VK_BACK, 0x08},
        {XK_Tab, VK_TAB, 0x09}, {XK_Escape, VK_ESCAPE, 0x1B}, {XK_Delete, VK_DELETE, 0}, {XK_Home, VK_HOME, 0},
        {XK_End, VK_END, 0}, {XK_Prior, VK_PRIOR, 0}, {XK_Next, VK_NEXT, 0}, {XK_Up, VK_UP, 0},
        {XK_F1, VK_F1, 0}, {XK_F12, VK_F1 + 11, 0}, {XK_KP_7, VK_NUMPAD0 + 7, '7'}, {XK_comma, VK_OEM_COMMA, ','},
        {XK_slash, VK_OEM_2, '/'}, {XK_bracketright, VK_OEM_6, ']'}, {XK_eacute, 0, 0xE9},
        {XK_EuroSign, 0, 0x20AC}, {0x01000000 + 0x10FFFF, 0, 0x10FFFF}, {0x01000000 + 0x110000, 0, 0},
        {XK_Shift_L, 0, 0}, {0xFFFFFFFFul, 0, 0}, {XK_KP_Up, VK_UP, 0}, {XK_KP_Delete, VK_DELETE, 0},
        {XK_KP_Decimal, VK_DECIMAL, '.'}, {XK_KP_Multiply, VK_MULTIPLY, '*'},
        // Symbols of the code page's characters beyond Latin-1, as keyboard maps give them.
        {XK_Scaron, 0, 0x0160}, {XK_zcaron, 0, 0x017E}, {XK_oe, 0, 0x0153}, {XK_Ydiaeresis, 0, 0x0178},
        {0x0AAA, 0, 0x2013}, {0x0AA9, 0, 0x2014}, {0x0AD3, 0, 0x201D}, {0x0AFE, 0, 0x201E}, {0x0AC9, 0, 0x2122},
        {0x0AD5, 0, 0x2030}, {0x0AF2, 0, 0x2021}, {0x08F6, 0, 0x0192},
    };
    // Both functions are checked on every row, so a keysym that gives only a key or only a
    // character must also give 0 from the other.
    for (const Case& c : cases) {
        EXPECT_EQ(VirtualKeyOfKeysym(c.keysym), c.vk) << std::hex << c.keysym;
        EXPECT_EQ(CharacterOfKeysym(c.keysym), c.character) << std::hex << c.keysym;
    }
}
}  // namespace
