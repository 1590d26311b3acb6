/*
 * Runs the mouse tracking loop against scripted input and checks which hooks it calls, in what
 * order and with what answer. Each test scripts timed points and button states, runs a tracker to
 * its end condition and compares the strings its hooks wrote down. Recorder replaces the step
 * itself and so shows the bare loop, while ViewFollower keeps the default step and shows the view
 * and window hooks which that step calls. Windows, message queue, input script and clock are
 * shared by the whole process, so the fixture sets them up and puts them back around each test.
 */
#include "colour/ui/mouse_tracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "document/layout_view.h"
#include "toolbox/clock.h"
#include "toolbox/gdi_objects.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/windows.h"

namespace {

LRESULT plainProc(HWND w, uint32_t message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(w, message, wParam, lParam);
}

// Two windows side by side, A left of B, on a virtual clock.
class MouseTrackerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The times in the scripts are milliseconds on this clock, so a script that lasts 300 ms
        // does not depend on how fast the test runs.
        ClockSetVirtual(true);
        InputScriptClear();
        WindowClass c;
        c.proc = plainProc;
        c.className = "TrackerTestWindow";
        RegisterClassA(&c);
        // A covers 0 to 99 on both axes and B the next 100 pixels to the right, so a point such as
        // 50,150 is in neither. As A starts at 0,0, its local points equal the scripted ones.
        a = CreateWindowExA(0, "TrackerTestWindow", "A", WS_VISIBLE, 0, 0, 100, 100, 0, 0, 0, nullptr);
        b = CreateWindowExA(0, "TrackerTestWindow", "B", WS_VISIBLE, 100, 0, 100, 100, 0, 0, 0, nullptr);
    }
    void TearDown() override {
        WindowsReset();
        MessageQueueReset();
        InputScriptClear();
        ClockSetVirtual(false);
    }
    HWND a = 0, b = 0;
};

// Writes down what the loop calls.
struct Recorder : MouseTracker {
    Recorder(HWND window, int16_t end, int16_t threshold, bool begins = true)
        : MouseTracker(nullptr, window, end, threshold), begins(begins) {}
    bool begin() override {
        calls.push_back("begin");
        return begins;
    }
    // The 7 in the high half must come back in the loop's answer. The 1 in the low half must not:
    // a refused begin is expected to answer 0 there.
    int32_t end() override {
        calls.push_back("end");
        captureAtEnd = GetCapture();
        return 0x00070001;
    }
    // Overriding the step takes the default view handling out, so the calls show just what the
    // loop decides. The capture is noted here because it is held only while the loop runs.
    void step() override {
        calls.push_back("moved " + std::to_string(passPoint.h) + "," + std::to_string(passPoint.v));
        captured = GetCapture();
    }
    void enterWindow() override { calls.push_back("enter"); }
    void leaveWindow() override { calls.push_back("leave"); }
    bool begins;
    HWND captured = 0, captureAtEnd = 0;
    std::vector<std::string> calls;
};

// Drops neighbouring repeats only: x, x, y, x becomes x, y, x. The number of steps between two
// scripted events is not what the callers check, but the order of the changes is.
std::vector<std::string> withoutRepeats(const std::vector<std::string>& calls) {
    std::vector<std::string> out;
    for (const std::string& c : calls)
        if (out.empty() || out.back() != c) out.push_back(c);
    return out;
}

TEST_F(MouseTrackerTest, AStepCountsAsAMoveFromTheThresholdOn) {
    // After 19,10 the mouse rests for 100 ms, yet the exact comparison below allows one move only,
    // so a resting mouse adds no calls when there is a threshold.
    InputScriptSet({{0, {10, 10}, kButtonLeft, 0, {}},
                    {100, {14, 14}, kButtonLeft, 0, {}},
                    {200, {19, 10}, kButtonLeft, 0, {}},
                    {300, {19, 10}, 0, 0, {}}});
    Recorder r(a, kEndWhenButtonUp, 5);
    const int32_t answer = trackMouse(r);
    EXPECT_EQ(answer, 0x00070000 | kEndWhenButtonUp) << "the high half comes from end";
    EXPECT_EQ(r.calls, (std::vector<std::string>{"begin", "moved 19,10", "end"}))
        << "4 pixels on both axes are no move; 5 on one is";
    EXPECT_EQ(r.startPoint, (TrackerPoint{10, 10}));
    EXPECT_EQ(r.captured, a);
    EXPECT_EQ(r.captureAtEnd, 0) << "the capture is released before end";
}

// A point past what 16 bits hold stands at the nearest edge, not wrapped to the other side.
TEST_F(MouseTrackerTest, APointFarOutsideTheWindowStaysOnItsSide) {
    // The scripted 10,10 lies 10 + 40000 = 40010 to the right of and below this window's corner.
    // That is past 32767, and cut to 16 bits it would read -25526, on the wrong side.
    HWND far = CreateWindowExA(0, "TrackerTestWindow", "F", WS_VISIBLE, -40000, -40000, 100, 100, 0, 0, 0, nullptr);
    InputScriptSet({{0, {10, 10}, kButtonLeft, 0, {}}, {100, {10, 10}, 0, 0, {}}});
    Recorder r(far, kEndWhenButtonUp, 5);
    trackMouse(r);
    EXPECT_EQ(r.startPoint.h, INT16_MAX);
    EXPECT_EQ(r.startPoint.v, INT16_MAX);
}

TEST_F(MouseTrackerTest, WithoutAThresholdEveryStepMoves) {
    InputScriptSet({{0, {10, 10}, kButtonLeft, 0, {}}, {200, {10, 10}, 0, 0, {}}});
    Recorder r(a, kEndWhenButtonUp, kEveryStepMoves);
    trackMouse(r);
    // A lower bound is enough, since the exact count depends on how often the loop steps in the
    // 200 ms.
    const size_t moves = std::count(r.calls.begin(), r.calls.end(), "moved 10,10");
    EXPECT_GE(moves, 3u) << "the mouse stood still and every step still moved";
}

TEST_F(MouseTrackerTest, TargetsAreLeftBeforeTheNextIsEntered) {
    // From outside both windows into A, then into B.
    InputScriptSet({{0, {50, 150}, kButtonLeft, 0, {}},
                    {100, {50, 50}, kButtonLeft, 0, {}},
                    {200, {150, 50}, kButtonLeft, 0, {}},
                    {300, {150, 50}, 0, 0, {}}});
    // The tracker belongs to A but is also told about B, so entering and leaving is not limited to
    // its own window. Each move is logged before the window change it causes, and the end brings
    // no last leave.
    Recorder r(a, kEndWhenButtonUp, 1);
    trackMouse(r);
    EXPECT_EQ(withoutRepeats(r.calls),
              (std::vector<std::string>{"begin", "moved 50,50", "enter", "moved 150,50", "leave", "enter", "end"}));
    EXPECT_EQ(r.currentWindow, b);
}

TEST_F(MouseTrackerTest, ABeginThatRefusesNeverCaptures) {
    InputScriptSet({{0, {10, 10}, kButtonLeft, 0, {}}, {100, {10, 10}, 0, 0, {}}});
    Recorder r(a, kEndWhenButtonUp, 1, false);
    // The end hook runs even after a refusal, so a tracker must be able to end without having
    // begun.
    EXPECT_EQ(trackMouse(r) & 0xFFFF, 0);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"begin", "end"}));
    EXPECT_EQ(GetCapture(), 0);
}

TEST_F(MouseTrackerTest, TrackingToTheNextPressGoesOnWhileTheButtonIsUp) {
    InputScriptSet({{0, {10, 10}, 0, 0, {}}, {100, {30, 10}, 0, 0, {}}, {200, {30, 10}, kButtonLeft, 0, {}}});
    Recorder r(a, kEndWhenButtonDown, 5);
    EXPECT_EQ(trackMouse(r) & 0xFFFF, kEndWhenButtonDown);
    // The button is already up at the start, so a loop that mistook that state for its end would
    // stop well before the press at 200 ms.
    EXPECT_GE(TickCountMillis(), 200u);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"begin", "moved 30,10", "end"}));
}

// Follows views with the default step: window A shows view 1, window B view 2, and the
// desktop none.
struct ViewFollower : MouseTracker {
    ViewFollower(HWND window, HWND a, HWND b, LayoutView* one, LayoutView* two)
        : MouseTracker(one, window, kEndWhenButtonUp, 1), a(a), b(b), one(one), two(two) {}
    // The view is derived from currentWindow, so the loop must bring the window up to date before
    // it asks for the view.
    LayoutView* viewUnderMouse() const override {
        return currentWindow == a ? one : currentWindow == b ? two : nullptr;
    }
    std::string name(const LayoutView* v) const { return v == one ? "1" : v == two ? "2" : "none"; }
    // It is also asked about null when the mouse gets to the desktop, which is logged as "accept
    // none".
    bool acceptView(LayoutView* v) override {
        calls.push_back("accept " + name(v));
        return !(refuseTwo && v == two);
    }
    void enterView() override { calls.push_back("enter " + name(currentView)); }
    // The view being left is read from previousView, while enterView reads currentView, so both
    // have to be set before these hooks run.
    void leaveView() override { calls.push_back("leave " + name(previousView)); }
    void moveInView() override { calls.push_back("move in " + name(currentView)); }
    void enterWindow() override { calls.push_back("enter window"); }
    void leaveWindow() override { calls.push_back("leave window"); }
    HWND a, b;
    LayoutView *one, *two;
    bool refuseTwo = false;
    std::vector<std::string> calls;
};

TEST_F(MouseTrackerTest, TheDefaultStepFollowsTheViewUnderTheMouse) {
    LayoutView one(-1), two(-1);
    // In A, on into B, out to the desktop (below both windows) and on there.
    const auto path = [] {
        // The second run starts with the clock already advanced, so the times are counted from now
        // rather than from zero.
        const uint32_t t = TickCountMillis();
        return std::vector<InputEvent>{{t, {50, 50}, kButtonLeft, 0, {}},
                                       {t + 100, {60, 50}, kButtonLeft, 0, {}},
                                       {t + 200, {150, 50}, kButtonLeft, 0, {}},
                                       {t + 300, {150, 150}, kButtonLeft, 0, {}},
                                       {t + 400, {160, 150}, kButtonLeft, 0, {}},
                                       {t + 500, {160, 150}, 0, 0, {}}};
    };
    InputScriptSet(path());
    // View 1 is handed over as the starting view, which is why the first entry is a move in it and
    // not an accept or enter.
    ViewFollower f(a, a, b, &one, &two);
    trackMouse(f);
    EXPECT_EQ(withoutRepeats(f.calls),
              (std::vector<std::string>{"move in 1", "leave window", "enter window", "accept 2", "leave 1", "enter 2",
                                        "leave window", "accept none", "leave 2"}))
        << "the desktop is left once, and no view or window is entered for none";
    EXPECT_EQ(f.currentView, nullptr);

    // A view that acceptView refuses stays out: the tracker keeps view 1.
    InputScriptSet(path());
    ViewFollower g(a, a, b, &one, &two);
    g.refuseTwo = true;
    trackMouse(g);
    EXPECT_EQ(std::count(g.calls.begin(), g.calls.end(), "enter 2"), 0);
    EXPECT_EQ(std::count(g.calls.begin(), g.calls.end(), "leave 1"), 1) << "left only for the desktop";
}

TEST_F(MouseTrackerTest, TrackRunsTheLoopAndAnswersTheEndCode) {
    InputScriptSet({{0, {10, 10}, kButtonLeft, 0, {}}, {100, {30, 10}, 0, 0, {}}});
    Recorder r(a, kEndWhenButtonUp, 5);
    EXPECT_EQ(r.track(), kEndWhenButtonUp) << "the low half only";
}

}  // namespace
