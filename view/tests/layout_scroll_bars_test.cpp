// The scroll bars of a layout window frame: the positions each scroll code gives, what the
// listeners hear of a change and of a gesture's end, and the wheel turned into messages
// that come back through the bar's parent window.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "toolbox/drawing_port.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/scroll_bars.h"
#include "toolbox/ui/window_controls.h"
#include "toolbox/ui/window_messages.h"
#include "toolbox/ui/windows.h"
#include "view/layout_scroll_bars.h"

namespace {

// The parent sends a bar's messages on to the bar, as the layout window does.
LRESULT parentProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    // A bar's own messages carry its window handle in lParam. With lParam zero there is no bar to
    // send to, so the message falls through to the default procedure.
    if ((m == WM_VSCROLL || m == WM_HSCROLL) && lp) return SendMessageA(static_cast<HWND>(lp), m, wp, lp);
    return DefWindowProcA(w, m, wp, lp);
}

struct Heard {
    bool ended;
    int32_t from, to;
    int16_t code;
    // Lets a test compare a whole recording, order included, with one EXPECT_EQ.
    bool operator==(const Heard&) const = default;
};

class Recorder : public ControlValueListener {
public:
    void scrollValueChanged(int32_t previous, int32_t value, LayoutViewControl*) override {
        // The scroll code is not an argument of the callback, so it is read from scrollCode while
        // the change is being told.
        heard.push_back({false, previous, value, scrollCode});
    }
    void scrollTrackingEnded(int32_t start, int32_t final, LayoutViewControl*) override {
        heard.push_back({true, start, final, 0});
    }
    std::vector<Heard> heard;
};

class Partner : public ActivatableControl {
public:
    using ActivatableControl::ActivatableControl;
};

class ScrollBars : public ::testing::Test {
protected:
    void SetUp() override {
        WindowClass c;
        c.proc = parentProc;
        c.className = "BarHost";
        RegisterClassA(&c);
        host = CreateWindowExA(0, "BarHost", "bars", WS_VISIBLE, 0, 0, 300, 200, 0, 0, 0, nullptr);
        port = PortNewForWindow(host);
        // The bar is handed this raw pointer below, so the partner is made first and TearDown
        // destroys it last.
        partner = std::make_unique<Partner>(nullptr, port);
        bar = std::make_unique<VerticalScrollBar>(port, partner.get());
        bar->setRect({284, 0, 300, 184});
        // The recorder listens while the range is still being set. The gesture test never clears
        // it, so it also relies on setters staying silent.
        bar->addListener(&recorder);
        // With the page of 100 set next, the last position is 1099 - 100 + 1 = 1000.
        bar->setMaximum(1099);
        bar->setPageSize(100);
        // This state outlives the bar. It is set here and again in TearDown so that a gesture left
        // open, as by the scroll code test, does not run on into the next test.
        scrollStartPending = 1;
    }
    void TearDown() override {
        bar.reset();
        partner.reset();
        // The port must not stay current once it is disposed of.
        PortSetCurrent(nullptr);
        PortDispose(port);
        // The wheel test changes this system-wide setting, so the default is put back for later
        // tests.
        SystemParametersInfoA(SPI_SETWHEELSCROLLLINES, kDefaultWheelScrollLines, nullptr, 0);
        WindowsReset();
        MessageQueueReset();
        scrollStartPending = 1;
    }
    // Read from the scroll bar window rather than the control, so the tests see what was really
    // written to the bar.
    int32_t position() { return GetScrollPos(bar->scrollWindow(), SB_CTL); }
    void send(int16_t code) {
        // Sent to the host, not the bar, so that it takes the way through parentProc. The cast to
        // 16 unsigned bits keeps a negative code from filling the high word.
        SendMessageA(host, WM_VSCROLL, static_cast<WPARAM>(static_cast<uint16_t>(code)),
                     static_cast<LPARAM>(bar->scrollWindow()));
    }

    HWND host = 0;
    DrawingPort* port = nullptr;
    std::unique_ptr<Partner> partner;
    std::unique_ptr<VerticalScrollBar> bar;
    Recorder recorder;
};

TEST_F(ScrollBars, EachScrollCodeGivesItsPositionWithinTheRange) {
    struct Case {
        int32_t from;
        int16_t code, step;
        int32_t track, want;
        const char* why;
    };
    const Case cases[] = {
        {2, kScrollLineUp, 5, 0, 0, "a line up at 2 stops at 0"},
        {20, kScrollLineUp, 5, 0, 15, "a line up"},
        {20, kScrollLineDown, 7, 0, 27, "a line down by the frame's step"},
        {998, kScrollLineDown, 5, 0, 1000, "a line down stops at maximum - page + 1"},
        {150, kScrollPageUp, 5, 0, 50, "a page up"},
        {60, kScrollPageUp, 5, 0, 0, "a page up stops at 0"},
        {950, kScrollPageDown, 5, 0, 1000, "a page down near the end stops at maximum - page + 1"},
        {10, kScrollThumbDragged, 5, 640, 640, "the thumb takes the track position"},
        {10, kScrollThumbReleased, 5, 300, 300, "and when it is released"},
        {10, 6, 5, 0, 10, "another code keeps the position"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        bar->setPosition(c.from);
        bar->setLineStep(c.step);
        ScrollInfo track;
        // Only the track position is written; the range, page and position set before stay as they
        // are.
        track.mask = SIF_TRACKPOS;
        track.trackPos = c.track;
        SetScrollInfo(bar->scrollWindow(), SB_CTL, &track, false);
        send(c.code);
        EXPECT_EQ(position(), c.want);
    }
}

TEST_F(ScrollBars, ListenersHearEachChangeAndTheWholeGestureAtItsEnd) {
    bar->setPosition(500);
    send(kScrollLineDown);
    send(kScrollLineDown);
    send(kScrollThumbDragged);  // the track position is 0
    // The end reports where the gesture began, 500, and not the 510 before the last change.
    send(kScrollGestureEnd);
    send(kScrollLineUp);        // at 0: no change, nothing heard
    // The end above closed the first gesture, so this one starts at 0. Were the old start of 500
    // kept, a second end from 500 to 0 would be heard.
    send(kScrollGestureEnd);    // started and ended at 0: nothing heard
    const std::vector<Heard> want{{false, 500, 505, kScrollLineDown}, {false, 505, 510, kScrollLineDown},
                                  {false, 510, 0, kScrollThumbDragged}, {true, 500, 0, 0}};
    EXPECT_EQ(recorder.heard, want);
}

TEST_F(ScrollBars, TheWheelPostsLinesOrAPageAndAnEnd) {
    struct Case {
        uint32_t setting;
        int16_t delta;
        WPARAM keys;
        int32_t want;
        // Counts each change plus the end: three lines of the default step 5 go from 500 to 515
        // and give 3 + 1 = 4.
        size_t heard;
        const char* why;
    };
    const Case cases[] = {
        {3, -120, 0, 515, 4, "three lines down, then the end of the gesture"},
        {3, 120, 0, 485, 4, "three lines up"},
        {3, -600, 0, 515, 4, "one message scrolls its lines whatever its delta"},
        {0xFFFFFFFF, -120, 0, 600, 2, "the page setting: one page and the end"},
        {0, -120, 0, 500, 0, "no lines: only the end, which has nothing to tell"},
        {3, -120, 0x08, 500, 0, "the control key: nothing"},
        {3, 0, 0, 500, 0, "no delta: nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        SystemParametersInfoA(SPI_SETWHEELSCROLLLINES, c.setting, nullptr, 0);
        bar->setPosition(500);
        recorder.heard.clear();
        // The delta goes in the high word and the keys in the low one. Without the unsigned cast,
        // -120 would be sign-extended past its 16 bits.
        bar->mouseWheel((static_cast<WPARAM>(static_cast<uint16_t>(c.delta)) << 16) | c.keys, 0);
        // The wheel only posts messages, so the position moves once they are pumped through the
        // parent.
        PumpUntilIdle();
        EXPECT_EQ(position(), c.want);
        EXPECT_EQ(recorder.heard.size(), c.heard);
        // Three cases expect nothing heard, and back() on an empty vector is undefined.
        if (c.heard) {
            EXPECT_TRUE(recorder.heard.back().ended);
        }
    }
}

TEST_F(ScrollBars, SettingsAreWrittenOnlyWhenTheyDifferAndDisablingLeavesNothingToScroll) {
    bar->setPosition(300);
    EXPECT_EQ(position(), 300);
    // The last position becomes 199 - 100 + 1 = 100, which pulls 300 back.
    bar->setMaximum(199);
    EXPECT_EQ(position(), 100) << "the position stays within the new range";
    bar->disable();
    ScrollInfo s;
    s.mask = SIF_ALL;
    GetScrollInfo(bar->scrollWindow(), SB_CTL, &s);
    // A page of maximum + 1 covers the whole range: 199 - 200 + 1 = 0 is the only position left.
    EXPECT_EQ(s.page, 200u);
    EXPECT_EQ(s.pos, 0);
    // A click in the bar activates its partner.
    EXPECT_FALSE(partner->isActive());
    // The bar is still disabled here, and the click reaches the partner all the same.
    bar->mouseDown(nullptr, 0, nullptr);
    EXPECT_TRUE(partner->isActive());
    IntRect preferred;
    bar->preferredSize(&preferred);
    EXPECT_EQ(preferred.right, GetSystemMetrics(3));
    EXPECT_EQ(preferred.bottom, 3 * GetSystemMetrics(2));
}

}  // namespace
