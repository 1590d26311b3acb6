// Scrolling and zooming a layout view shown by a content control over a document of one
// master spread and three document spreads: the arrow steps doubling to their limit, page
// steps, the step deltas at the ends, centring at the limits, the zoom limits and fitting,
// the anchors, the Alt-click, the marquee, and the scroll of a master page shown.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/current_document.h"
#include "document/display_toggles.h"
#include "document/document_pages.h"
#include "document/layout_type_settings.h"
#include "document/layout_view.h"
#include "document/rulers.h"
#include "document/tests/document_test_support.h"
#include "document/tests/layout_fixtures.h"
#include "document/view_control.h"
#include "document/view_pages.h"
#include "document/view_registry.h"
#include "items/current_item.h"
#include "items/item_object.h"
#include "items/item_registry.h"
#include "modules/app_preferences.h"
#include "toolbox/alerts.h"
#include "toolbox/clock.h"
#include "toolbox/drawing_port.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/fixed_math.h"
#include "toolbox/interface_requests.h"
#include "toolbox/memory.h"
#include "toolbox/regions.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/window_messages.h"
#include "toolbox/ui/windows.h"
#include "undo/box_contents.h"
#include "view/layout_content_control.h"
#include "view/layout_scroll_bars.h"
#include "view/layout_view_geometry.h"
#include "view/layout_window_proc.h"
#include "view/view_click_tests.h"
#include "view/view_cursor.h"
#include "view/view_entries.h"
#include "view/view_scrolling.h"
#include "view/view_zoom.h"
#include "view/zoom_marquee.h"
#include "fileformat/view_scopes.h"
#include "view/tests/view_test_items.h"
#include "toolbox/api_error.h"

namespace {

// Nearly every expected position in the tests is worked out from these two: the visible centre is
// (200, 150), a page step is 385 across or 285 down, and a point at 305 down lies just below the
// view.
constexpr int kWidth = 400, kHeight = 300;

// Leaves all messages to the default handling. The tests hand their presses to the content control
// directly, so the window only has to supply coordinates, a port and an update region.
LRESULT paneProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

// Gives each test a new document, a 400 by 300 window and a content control over the document's
// view, at 100 % and scrolled to the top left. Much of what the scrolling code works with is
// global (current document, preferences, event record, pending tool, clock, input script), so
// SetUp puts it into a known state and TearDown clears it again for the next test.
class ViewScrolling : public DocumentTableTest {
protected:
    void SetUp() override {
        DocumentTableTest::SetUp();
        // A press is tracked against scripted input with times in milliseconds, so the clock must
        // be virtual too; with the real one the length of a drag, and so the number of autoscroll
        // steps, would vary from run to run.
        ClockSetVirtual(true);
        InputScriptClear();
        index = openDocument();
        // One master spread of two facing pages, then three document spreads of one page each.
        // Spread records count the master first: record 1 is the master, records 2 to 4 are the
        // document spreads.
        giveSpreads(doc(), {2}, {1, 1, 1});
        doc().statusFlags |= kStatusPageNumbers;
        switchToDocumentIndex(index);
        WindowClass c;
        c.proc = paneProc;
        c.className = "ScrollPane";
        c.background = GetStockObject(kWhiteBrush);
        RegisterClassA(&c);
        host = CreateWindowExA(0, "ScrollPane", "pane", WS_VISIBLE, 0, 0, kWidth, kHeight, 0, 0, 0, nullptr);
        port = PortNewForWindow(host);
        content = std::make_unique<LayoutContentControl>(&view(), port);
        content->setRect({0, 0, kWidth, kHeight});
        view().setViewScale(kFixedOne);
        view().horizontalScrollLimit = 800;
        // At this position the bottom of the window meets the end of the third spread's band. It
        // is worked out from the row height at the scale just set, so a test that changes the
        // scale and needs a matching limit has to set one itself.
        view().verticalScrollLimit = 3 * view().rowHeight - kHeight;
        view().horizontalScroll = view().verticalScroll = 0;
        // A block of zeros, so that no preference of the running program reaches the tests. A zero
        // step preference stands for the built-in value, which makes this the default setting
        // until setSteps writes to it.
        prefs = HandleNewClear(kAppPreferencesSize);
        savedPrefs = appPreferences();
        setAppPreferences(prefs);
        resetArrowSteps();
        // These are globals that outlive a view. Without the reset a position left by a zoom in
        // one test would still be there in the next.
        lastZoomScrollH = lastZoomScrollV = -1;
        installViewScrollSeams();
        AlertLogClear();
    }
    // Undoes SetUp from the users down to what they use: the preferences go back before their
    // block is disposed, and the content control goes before the port and the document whose view
    // it was given.
    void TearDown() override {
        setAppPreferences(savedPrefs);
        HandleDispose(prefs);
        content.reset();
        switchToDocumentIndex(kNoDocument);
        // The port must not stay current when it is disposed, or the global would point to freed
        // memory.
        PortSetCurrent(nullptr);
        PortDispose(port);
        WindowsReset();
        MessageQueueReset();
        storeCurrentItem(nullptr);
        pendingTool = 0;
        eventRecord = LayoutEventRecord{};
        fitByClickPending = 0;
        screenScaleFactor = kFixedOne;
        InputScriptClear();
        ClockSetVirtual(false);
        AlertLogClear();
        DocumentTableTest::TearDown();
    }
    DocumentRecord& doc() { return record(index); }
    LayoutView& view() { return *doc().layoutView; }
    // Writes the three step preferences: the first step, the number of steps before each doubling,
    // and the largest step. The reset at the end is needed because the running steps are kept
    // apart from the preferences and would otherwise go on from where the last scroll left them.
    void setSteps(int16_t start, int16_t doubling, int16_t largest) {
        setPreferenceWord(prefs, 150, static_cast<uint16_t>(start));
        setPreferenceWord(prefs, 152, static_cast<uint16_t>(doubling));
        setPreferenceWord(prefs, 154, static_cast<uint16_t>(largest));
        resetArrowSteps();
    }
    // The input script holds screen positions, while the tests think in positions within the
    // window.
    SysPoint screen(int32_t x, int32_t y) const {
        SysPoint p{x, y};
        ClientToScreen(host, &p);
        return p;
    }
    // A press of the tool (the zoom tool unless given) at the point, dragged to the other
    // point, released there.
    // The zoom tool's presses and their zooms, from 100 % at the top left.
    void zoomToolPresses(bool direct);
    // The whole script must be in place before the press is delivered, because the control tracks
    // the mouse to its release inside that one call. The first two entries hold the button down,
    // at the start and at the end point; the third, with no button, is the release.
    void zoomDrag(SysPoint from, SysPoint to, uint8_t modifiers = 0, int16_t tool = kZoomTool) {
        // The times start from the clock's present value, so several drags in one test follow each
        // other instead of lying in the past.
        const uint32_t t = TickCountMillis();
        InputScriptSet({{t, screen(from.x, from.y), kButtonLeft, modifiers, {}},
                        {t + 30, screen(to.x, to.y), kButtonLeft, modifiers, {}},
                        {t + 60, screen(to.x, to.y), 0, modifiers, {}}});
        // The tool is set only around the press, so that a later press in the same test does not
        // inherit it.
        pendingTool = tool;
        ControlEvent event;
        event.point = from;
        deliverMouseDown(content.get(), &event, MK_LBUTTON, nullptr);
        pendingTool = 0;
    }

    DocumentIndex index = 0;
    HWND host = 0;
    DrawingPort* port = nullptr;
    std::unique_ptr<LayoutContentControl> content;
    Handle prefs = nullptr, savedPrefs = nullptr;
};

TEST_F(ViewScrolling, HeldArrowsDoubleTheirStepAfterEachRunUpToTheLargest) {
    // Start at 10, double after every 2 steps, stop at 40. The run is therefore 10, 10, 20, 20,
    // 40, 40, and from there the step no longer grows.
    setSteps(10, 2, 40);
    const int32_t expected[] = {10, 10, 20, 20, 40, 40, 40, 40};
    for (int32_t d : expected) {
        const int32_t before = view().verticalScroll;
        // The difference is taken from the position before each step, so a wrong step shows up by
        // itself and does not carry over into the checks after it.
        scrollViewByArrow(view(), true, kScrollLineDown);
        EXPECT_EQ(view().verticalScroll - before, d);
    }
    EXPECT_EQ(arrowStepV, 40) << "never above the largest step";
    EXPECT_EQ(arrowStepH, 10) << "each axis has its own step";
    // The step is times the zoom: at a quarter, 10 is 2 pixels (toward zero).
    resetArrowSteps();
    view().setViewScale(kFixedOne / 4);
    view().verticalScroll = 100;
    scrollViewByArrow(view(), true, kScrollLineUp);
    EXPECT_EQ(view().verticalScroll, 98);
    // A step that the zoom would make 0 pixels is one pixel: the arrow always moves.
    setSteps(4, 2, 40);
    // At the smallest zoom, 10 %, a step of 4 comes to 0.4 pixels, which would be cut to 0 and
    // leave the arrow without effect.
    view().setViewScale(kSmallestRelativeScale);
    view().verticalScroll = 100;
    scrollViewByArrow(view(), true, kScrollLineUp);
    EXPECT_EQ(view().verticalScroll, 99);
    // Without preferences the program's own steps hold.
    setSteps(0, 0, 0);
    EXPECT_EQ(arrowStepPreferences().start, 16);
    EXPECT_EQ(arrowStepPreferences().doublingCount, 4);
    EXPECT_EQ(arrowStepPreferences().largest, 256);
}

TEST_F(ViewScrolling, PageStepsAreTheVisibleSizeLess15AndStopAtTheEnds) {
    view().verticalScroll = 0;
    // The 15 pixels held back stay visible from one page to the next: 300 - 15 = 285 down, 400 -
    // 15 = 385 across.
    scrollViewByArrow(view(), true, kScrollPageDown);
    EXPECT_EQ(view().verticalScroll, kHeight - 15);
    scrollViewByArrow(view(), false, kScrollPageDown);
    EXPECT_EQ(view().horizontalScroll, kWidth - 15);
    scrollViewByArrow(view(), false, kScrollPageDown);
    EXPECT_EQ(view().horizontalScroll, 2 * (kWidth - 15));
    // From 770 a whole page step would reach 1155, beyond the limit of 800, so this step is cut to
    // 30 pixels and the next one does nothing.
    scrollViewByArrow(view(), false, kScrollPageDown);
    EXPECT_EQ(view().horizontalScroll, 800) << "the last page step stops at the limit";
    scrollViewByArrow(view(), false, kScrollPageDown);
    EXPECT_EQ(view().horizontalScroll, 800);
    // The view stands at 285, exactly one page step down: the first step up reaches 0 and the
    // second finds no room.
    scrollViewByArrow(view(), true, kScrollPageUp);
    scrollViewByArrow(view(), true, kScrollPageUp);
    EXPECT_EQ(view().verticalScroll, 0) << "nor before the top";
    scrollViewByArrow(view(), true, 7);
    EXPECT_EQ(view().verticalScroll, view().verticalScrollLimit) << "code 7: the bottom";
    scrollViewByArrow(view(), true, 6);
    EXPECT_EQ(view().verticalScroll, 0) << "code 6: the top";
}

// The deltas say how the content moves, so they are subtracted from the scroll position: -20
// across takes it from 100 to 120.
TEST_F(ViewScrolling, TheAddOnScrollTakesAShortHorizontalDelta) {
    const uint32_t handle = viewHandle(&view());
    ASSERT_NE(handle, 0u);
    view().horizontalScroll = 100, view().verticalScroll = 100;
    uint8_t changed = 9;
    EXPECT_EQ(apiScrollView(handle, -20, -30, &changed), 0);
    EXPECT_EQ(view().horizontalScroll, 120);
    EXPECT_EQ(view().verticalScroll, 130);
    // Only the low 16 bits of the horizontal delta count, so 0x10014 is taken as 20 and the
    // position goes from 120 back to 100. Taken whole, it would have run to the start.
    EXPECT_EQ(apiScrollView(handle, 0x10000 + 20, 0, nullptr), 0);
    EXPECT_EQ(view().horizontalScroll, 100) << "dh is a 16-bit value";
    // A handle that names no view answers 4 and scrolls nothing; the position checked at the end
    // is still the 100 from before.
    EXPECT_EQ(apiScrollView(0, 5, 5, nullptr), 4);
    // Flipping the low 24 bits gives a value that is not zero and yet not this view's handle, so
    // the lookup itself is tested and not just a check for zero.
    EXPECT_EQ(apiScrollView(handle ^ 0x00FFFFFFu, 5, 5, nullptr), 4) << "an unknown view";
    EXPECT_EQ(view().horizontalScroll, 100);
}

TEST_F(ViewScrolling, AutoscrollStepsDoubleWithoutTheCapAndStopInside) {
    // The largest step, 15, lies between the start and its double. An autoscroll doubles while the
    // step is still below the largest, without cutting the result: 10 is below 15, so it becomes
    // 20 and not 15.
    setSteps(10, 2, 15);
    view().verticalScroll = 0;
    // IntPoint holds the vertical part first: this is 305 down and 100 across, five pixels below
    // the view and within its width.
    const IntPoint below{static_cast<int16_t>(kHeight + 5), 100};
    const int32_t expected[] = {10, 10, 20, 20};
    for (int32_t d : expected) {
        const int32_t before = view().verticalScroll;
        EXPECT_TRUE(autoscrollViewChanged(view(), 4, below));
        EXPECT_EQ(view().verticalScroll - before, d);
    }
    EXPECT_EQ(arrowStepV, 20) << "one doubling passes the largest step";
    EXPECT_EQ(view().horizontalScroll, 0) << "the point lies across the view";
    // Back inside, the steps start again; before the top and left edges it scrolls back.
    EXPECT_FALSE(autoscrollViewChanged(view(), 6, IntPoint{100, 100}));
    EXPECT_EQ(arrowStepV, 10);
    // Less than one step from the left edge: the step of 10 is cut to the 5 pixels there are.
    view().horizontalScroll = 5;
    // The four steps above add up to 60; a step started afresh takes 10 off again, which shows
    // that the doubling did not survive the return inside.
    const int32_t v = view().verticalScroll;
    EXPECT_TRUE(autoscrollViewChanged(view(), 5, IntPoint{-3, -3}));
    EXPECT_EQ(view().verticalScroll, v - 10);
    EXPECT_EQ(view().horizontalScroll, 0) << "not before the left";
    // Starts at a value that is neither answer, so the 0 checked below shows that a refused call
    // still writes its result.
    uint8_t changed = 7;
    EXPECT_EQ(autoscrollView(view(), 2, below, &changed), 5) << "kinds 2 and 3 are refused";
    EXPECT_EQ(autoscrollView(view(), 3, below, &changed), 5);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(autoscrollKind, 0) << "only while a step runs";
}

// What the controls are asked around an autoscroll step: a guide's or marquee's drag
// (kind 6) has their drawing state kept and put back after the move; a drag of the
// current item (kind 5) has them draw from the item's spread before and after it.
TEST_F(ViewScrolling, AnAutoscrollStepKeepsWhatTheControlsDrawFrom) {
    // Writes down in order what the view asks of its controls. Each method answers 0 and does
    // nothing else, so the list is the whole exchange.
    class Asked : public ViewControl {
    public:
        std::vector<std::string> heard;
        int32_t setPage(int32_t page) override {
            heard.push_back("page " + std::to_string(page));
            return 0;
        }
        int32_t getViewState(ViewOriginAndFlags* state) override {
            heard.push_back("get");
            // A marker: when setViewState later receives 17, it was handed the very state taken
            // here and not one built anew.
            state->originH = 17;
            state->scale = view->scale;
            return 0;
        }
        int32_t setViewState(const ViewOriginAndFlags* state) override {
            // Notes whether the view had already moved when the state came back, because putting
            // it back before the move would let the move change it again.
            heard.push_back("set " + std::to_string(state->originH) + (scrolled() ? " after" : " before"));
            return 0;
        }
        // Works only because each case starts from a vertical position of 0; any other position
        // then means that the step has been made.
        bool scrolled() const { return view->verticalScroll != 0; }
        LayoutView* view = nullptr;
    } asked;
    asked.view = &view();
    // The control is a local object, so it has to be unregistered before the test ends; otherwise
    // the view would keep a pointer to it after it is gone.
    view().registerControl(&asked);
    // The rectangle is in 16.16 fixed point, with top and left first. Record 3 is the second
    // document spread because record 1 is the master's.
    ItemObject* item = addSpreadItem(doc(), 3, kItemPlain, 5, {100 << 16, 100 << 16, 200 << 16, 200 << 16}, 77);
    const IntPoint below{static_cast<int16_t>(kHeight + 5), 100}, inside{100, 100};
    struct Case {
        int32_t kind;
        bool current;
        IntPoint point;
        std::vector<std::string> heard;
        const char* why;
    };
    // The item lies on the second document spread (the record after the master's).
    const std::string page = "page 2";
    const Case cases[] = {
        {6, false, below, {"get", "set 17 after"}, "a guide's drag: the state kept"},
        {5, true, below, {page, page}, "the current item's drag: its spread before and after"},
        {5, false, below, {}, "no current item: no page"},
        {4, true, below, {}, "another kind: nothing asked here"},
        {6, false, inside, {}, "no step: nothing asked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        view().verticalScroll = 0;
        // The steps grow from one case to the next unless they are started again.
        resetArrowSteps();
        view().setCurrentItem(c.current ? item : nullptr);
        // Cleared after the current item is set, so that anything the controls hear because of
        // that change does not count as part of the step.
        asked.heard.clear();
        autoscrollViewChanged(view(), c.kind, c.point);
        EXPECT_EQ(asked.heard, c.heard);
    }
    view().setCurrentItem(nullptr);
    view().unregisterControl(&asked);
    view().verticalScroll = 0;
}

// A module's autoscroll (slot 1043) with a clip: while the pixels move the port draws
// only within the region and the content area, and the clip comes back after; a drag of
// its own kind has the rulers' item marks taken away for the move and drawn again, a
// move (kind 4) and a guide's drag (kind 6) keep them; an unknown view answers 4.
TEST_F(ViewScrolling, AModulesAutoscrollClipsTheMoveAndTakesTheRulerMarksAway) {
    class Watch : public ViewControl {
    public:
        // Called while the pixels are being moved, the one moment at which the narrowed clip and
        // the missing ruler marks can be seen; both are back to normal once the autoscroll call
        // returns.
        void viewScrolled(int16_t, int32_t, int16_t, uint8_t*, int32_t) override {
            HRGN clip = CreateRectRgn(0, 0, 0, 0);
            ClipGet(clip);
            GetRgnBox(clip, &box);
            DeleteObject(clip);
            marksShown = view->itemMarksShown;
        }
        LayoutView* view = nullptr;
        SysRect box{};
        // Neither of the two real states, so a view that never calls viewScrolled cannot pass the
        // first case by chance.
        uint8_t marksShown = 9;
    } watch;
    watch.view = &view();
    view().registerControl(&watch);
    view().viewFlags |= kViewRulers;
    const uint32_t handle = viewHandle(&view());
    const IntPoint below{static_cast<int16_t>(kHeight + 5), 100};
    // Reaches far past the right edge of the view but lies within it on the other three sides. The
    // clip must therefore take its left, top and bottom from the region and its right from the
    // content area.
    HRGN region = CreateRectRgn(20, 30, 2000, 90);
    struct Case {
        int32_t kind;
        bool clip;
        uint8_t marksDuring;
        const char* why;
    } const cases[] = {
        {1, true, 0, "a module's drag: its region within the content, marks away"},
        {5, true, 0, "the current item's drag alike"},
        {4, true, 1, "a move keeps the marks"},
        {6, true, 1, "a guide's drag keeps them"},
        {1, false, 1, "no region: the port's clip within the content"},
    };
    const IntRect content = viewContentRect(view());
    // The region must start inside the content area on both axes. If the content began further in,
    // the clip's left and top would come from the content and the cases could not tell the two
    // apart.
    ASSERT_LT(content.left, 20);
    ASSERT_LT(content.top, 30);
    PortSetCurrent(port);
    HRGN before = CreateRectRgn(0, 0, 0, 0), after = CreateRectRgn(0, 0, 0, 0);
    // Taken before the first case and compared after each one, so a clip that is narrowed and not
    // put back is found in the case that did it.
    ClipGet(before);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        view().verticalScroll = 0;
        resetArrowSteps();
        // The marks are set afresh for each case and one is read again after the step, which shows
        // that they were only hidden for the move and not lost.
        view().itemMarks[0] = {40, 50};
        view().itemMarks[1] = {60, 70};
        view().itemMarksShown = 1;
        // Emptied so that the box of the case before cannot stand in for a call that did not come.
        watch.box = {};
        uint8_t changed = 0;
        EXPECT_EQ(apiAutoscrollView(handle, c.kind, below, c.clip ? region : HRGN{}, 0, 0, &changed), 0);
        EXPECT_EQ(changed, 1);
        EXPECT_GT(view().verticalScroll, 0);
        EXPECT_EQ(watch.box.left, c.clip ? 20 : content.left);
        EXPECT_EQ(watch.box.top, c.clip ? 30 : content.top);
        EXPECT_EQ(watch.box.right, content.right);
        EXPECT_EQ(watch.box.bottom, c.clip ? 90 : content.bottom);
        EXPECT_EQ(watch.marksShown, c.marksDuring);
        EXPECT_EQ(view().itemMarksShown, 1) << "drawn again after the move";
        EXPECT_EQ(view().itemMarks[1].h, 70);
        EXPECT_EQ(PortCurrent(), port);
        ClipGet(after);
        EXPECT_TRUE(EqualRgn(before, after)) << "the clip is put back";
    }
    uint8_t changed = 5;
    // An unknown view is answered with 4, and the result is still written: 5 becomes 0. Kind 2,
    // with a good handle, is refused with 5, the same answer that autoscrollView gives.
    EXPECT_EQ(apiAutoscrollView(handle ^ 0x00FFFFFFu, 1, below, region, 0, 0, &changed), 4);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(apiAutoscrollView(handle, 2, below, region, 0, 0, &changed), 5);
    DeleteObject(before);
    DeleteObject(after);
    DeleteObject(region);
    view().itemMarksShown = 0;
    view().viewFlags &= ~kViewRulers;
    view().unregisterControl(&watch);
    view().verticalScroll = 0;
}

// Shown one spread at a time, an autoscroll step counts within the spread's band; with
// the layout's scroll following its content (bit 0x40) it also stops at the band's end,
// where it would otherwise run on into the next spread.
TEST_F(ViewScrolling, AnAutoscrollStepOneSpreadAtATimeStopsAtTheBandsEnd) {
    // With a row height of p, the second band runs from p to 2p, and at p + (p - 300) the window's
    // bottom meets the band's end. The cases start there or 10 pixels short of it.
    const int32_t pitch = view().rowHeight;
    // Keeps every starting position well inside the second band; with a lower row, 10 pixels short
    // of the end could already lie in the band above.
    ASSERT_GT(pitch, kHeight + 40);
    const IntPoint below{static_cast<int16_t>(kHeight + 5), 100};
    struct Case {
        uint8_t flags;
        int32_t from, to;
        const char* why;
    } const cases[] = {
        {kOneSpreadAtATime | 0x40, pitch + (pitch - kHeight) - 10, pitch + (pitch - kHeight), "to the band's end"},
        {kOneSpreadAtATime | 0x40, pitch + (pitch - kHeight), pitch + (pitch - kHeight), "not past it"},
        {kOneSpreadAtATime, pitch + (pitch - kHeight) - 10, pitch + (pitch - kHeight) + 6, "on by a whole step"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        mergeDocumentChangeFlags(doc())->flags0 = c.flags;
        // Set within the loop so that each case begins with a step of 16. From 10 pixels short of
        // the end, the step is cut to 10 with bit 0x40 set and runs 6 pixels past the end without
        // it.
        setSteps(16, 4, 256);
        view().verticalScroll = c.from;
        autoscrollViewChanged(view(), 4, below);
        EXPECT_EQ(view().verticalScroll, c.to);
    }
    mergeDocumentChangeFlags(doc())->flags0 = 0;
    view().verticalScroll = 0;
}

// Calls the delta calculation without moving the view. A positive delta goes toward the start, as
// in the other scroll calls: at 490 with a limit of 500 an arrow toward the end gives -10, since
// 490 - (-10) = 500.
TEST_F(ViewScrolling, StepDeltasInBothForms) {
    struct Case { int32_t kind; int32_t position, limit; bool oneSpread; int32_t delta; const char* why; };
    // In the one-spread form the position is first reduced to the place within its band: pitch +
    // 100 counts as 100, so with a limit of 250 there are 150 left and the page step of 200 is cut
    // to -150.
    const int32_t pitch = view().rowHeight;
    const Case cases[] = {
        {0, 100, 500, false, 16, "an arrow toward the start"},
        {0, 5, 500, false, 5, "not before the start"},
        {1, 100, 500, false, -16, "an arrow toward the end"},
        {1, 490, 500, false, -10, "not past the limit"},
        {1, 520, 500, false, 20, "back to the limit from beyond it"},
        {2, 300, 500, false, 200, "a page toward the start"},
        {2, 50, 500, false, 50, "a page stops at the start"},
        {3, 100, 500, false, -200, "a page toward the end"},
        {3, 400, 500, false, -100, "a page stops at the limit"},
        {0, pitch + 5, 500, true, 5, "one spread at a time: within its band"},
        {3, pitch + 100, 250, true, -150, "the band's own position against the limit"},
        {4, 100, 500, false, 77, "another kind leaves the delta"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        mergeDocumentChangeFlags(doc())->flags0 = c.oneSpread ? kOneSpreadAtATime : 0;
        // The value that has to survive for a kind that is neither an arrow nor a page.
        int32_t out = 77;
        // The 16 and 200 are the arrow step and the page step; the position and limit are passed
        // in, so the view serves here for its document's settings and its row height.
        autoscrollDelta(c.kind, true, view(), c.position, c.limit, 16, 200, &out);
        EXPECT_EQ(out, c.delta);
    }
}

TEST_F(ViewScrolling, CentringARectangleStopsAtTheLimits) {
    struct Case { int32_t spread; FixedRect rect; int32_t h, v; const char* why; };
    const int32_t pitch = view().rowHeight;
    // FixedRect holds top, left, bottom, right. The first rectangle has its centre at 400 across
    // and 150 down on the second spread; less half the window, 200 and 150, that gives 200 across
    // and exactly one row down.
    const Case cases[] = {
        {2, FixedRect{100 << 16, 300 << 16, 200 << 16, 500 << 16}, 400 - 200, pitch + 150 - 150, "centred"},
        {1, FixedRect{0, 0, 10 << 16, 10 << 16}, 0, 0, "at the top-left"},
        {3, FixedRect{2000 << 16, 3000 << 16, 2100 << 16, 3100 << 16}, 800, 3 * pitch - kHeight, "at the limits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        centreViewOnRect(view(), c.spread, c.rect);
        EXPECT_EQ(view().horizontalScroll, c.h);
        EXPECT_EQ(view().verticalScroll, c.v);
    }
}

// Slot 1256: an axis on which the rectangle does not lie within the visible area is
// centred on it, within the limits; the other axis stays; the errors come first.
TEST_F(ViewScrolling, RevealingARectangleCentresOnlyTheAxesThatNeedIt) {
    // The item only tells on which spread the rectangle lies: its own outline is a small square in
    // the corner and plays no part in the expected positions.
    ItemObject* first = addSpreadItem(doc(), 2, kItemPictureBox, 5, {0, 0, 10 << 16, 10 << 16}, 1);
    ItemObject* second = addSpreadItem(doc(), 3, kItemPictureBox, 5, {0, 0, 10 << 16, 10 << 16}, 2);
    const ViewHandle handle = viewRegistry().handleOf(&view());
    const int32_t pitch = view().rowHeight;
    struct Case { ItemObject* item; FixedRect rect; int32_t h, v; const char* why; };
    // The order matters, since a case starts where the one before ended unless it is reset below.
    // In the second, the rectangle is already visible down the page, so only the horizontal axis
    // moves: its centre 650 less 200 is 450.
    const Case cases[] = {
        {first, FixedRect{10 << 16, 10 << 16, 50 << 16, 50 << 16}, 0, 0, "visible: nothing"},
        {first, FixedRect{10 << 16, 600 << 16, 50 << 16, 700 << 16}, 450, 0, "across only"},
        {second, FixedRect{100 << 16, 300 << 16, 200 << 16, 500 << 16}, 200, pitch, "both, on the second spread"},
        {second, FixedRect{2000 << 16, 3000 << 16, 2100 << 16, 3100 << 16}, 800, 3 * pitch - kHeight, "at the limits"},
        {first, FixedRect{50 << 16, 50 << 16, 10 << 16, 10 << 16}, 800, 3 * pitch - kHeight, "inverted: empty, nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Resets the view for the first case only. The inverted rectangle at the end belongs to
        // the same item but must run from the limits reached before it, because its expected
        // result is that nothing moves.
        if (c.item == first && c.h == 0) view().horizontalScroll = view().verticalScroll = 0;
        ASSERT_EQ(apiRevealRectInView(handle, &c.rect, c.item), 0);
        // One pixel of tolerance leaves room for rounding when a fixed-point centre becomes a
        // pixel position.
        EXPECT_NEAR(view().horizontalScroll, c.h, 1);
        EXPECT_NEAR(view().verticalScroll, c.v, 1);
    }
    const FixedRect r{0, 0, 1, 1};
    EXPECT_EQ(apiRevealRectInView(handle, nullptr, first), kApiOutOfRange);
    EXPECT_EQ(apiRevealRectInView(handle, &r, nullptr), kApiNoObject);
    EXPECT_EQ(apiRevealRectInView(handle + 1000, &r, first), kApiNoObject);
    // A module's pointer to an item no longer live is refused before it is read.
    ItemObject* gone = addSpreadItem(doc(), 2, kItemPictureBox, 6, {0, 0, 10 << 16, 10 << 16}, 3);
    // After this call the pointer no longer refers to a live item, so the entry has to recognise
    // it by its address alone and must not look inside.
    destroyItem(gone);
    EXPECT_EQ(apiRevealRectInView(handle, &r, gone), kApiNoObject);
}

TEST_F(ViewScrolling, ZoomLimitsFollowTheScreenAndTheDocument) {
    struct Case { Fixed screen; Fixed asked; Fixed got; const char* why; };
    // The upper limit is 692 % times the screen factor's share, and at most 800 %. At a factor of
    // 1 that would be 692 x 1.3333, about 923 %, so the 800 % applies; at 1.3333 (0x15555) it is
    // 692 % itself.
    const Case cases[] = {
        {kFixedOne, 20 * kFixedOne, 8 * kFixedOne, "800 %, not 923 %, at a screen factor of 1"},
        {0x15555, 20 * kFixedOne, static_cast<Fixed>(692 * 0x10000 / 100), "692 % at 1.3333"},
        {kFixedOne, 0x1000, kSmallestRelativeScale, "below 10 % is raised to it"},
        {kFixedOne, 3 * kFixedOne, 3 * kFixedOne, "within the limits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Has to come before the scales are set, because the document's factor follows the
        // screen's and both the request and the expected scale are multiplied by it.
        screenScaleFactor = c.screen;
        view().setViewScale(kFixedOne);
        // The cases give zooms relative to the document, but the call takes an absolute scale,
        // hence the multiplication. Afterwards the view's zoom holds the relative value and
        // viewScale the absolute one.
        EXPECT_EQ(scrollViewToRect(view(), FixedMultiply(c.asked, documentScaleFactor(&doc())), kAnchorTopLeft, nullptr), 0);
        // The document's factor follows the screen's.
        EXPECT_EQ(view().zoom, c.got);
        EXPECT_EQ(view().viewScale(), FixedMultiply(c.got, documentScaleFactor(&doc())));
    }
    // A view of no document is refused and left alone.
    LayoutView alone(-1);
    alone.setViewScale(kFixedOne);
    EXPECT_EQ(scrollViewToRect(alone, 2 * kFixedOne, kAnchorTopLeft, nullptr), 4);
    EXPECT_EQ(alone.viewScale(), kFixedOne);
}

TEST_F(ViewScrolling, FittingThePageLeavesItsMarginAndCentresIt) {
    // Ten pixels into the second band, so the page to be fitted is not the first and a fit that
    // ignored the scroll position would be noticed.
    view().verticalScroll = view().rowHeight + 10;  // the second spread's page
    ASSERT_EQ(scrollViewToRect(view(), kZoomToFit, kAnchorPage, nullptr), 0);
    // 612 by 792 points into 398 by 298 pixels less 23: the height decides.
    const Fixed expected = static_cast<Fixed>((int64_t{298 - 23} << 16) / 792);
    EXPECT_EQ(view().viewScale(), expected);
    EXPECT_TRUE(view().viewFlags & kViewFitMode);
    // The page height in pixels, rounded by adding half of 0x10000 before the shift: 275 here,
    // which leaves 25 pixels of the window for the margins.
    const int32_t pageHeight = static_cast<int32_t>((int64_t{792} * expected + 0x8000) >> 16);
    const int32_t margin = kHeight - pageHeight;
    EXPECT_GE(margin, 20) << "at least ten pixels above and below";
    EXPECT_LE(margin, 26);
    // Another scale clears the fit mode.
    scrollViewToRect(view(), kFixedOne, kAnchorTopLeft, nullptr);
    EXPECT_FALSE(view().viewFlags & kViewFitMode);
}

TEST_F(ViewScrolling, AnchorsKeepTheirPointWhereTheUserExpectsIt) {
    struct Case { int32_t mode; IntPoint zoomPoint; int32_t h, v; const char* why; };
    // From (100, 200) at 100 % to 200 %.
    const Case cases[] = {
        {kAnchorNone, {0, 0}, 100, 200, "the scale alone"},
        {kAnchorTopLeft, {0, 0}, 200, 400, "the top-left corner"},
        {kAnchorPoint, {50, 80}, 280, 450, "the zoom point stays in place"},
        {kAnchorPage, {0, 0}, 400, 550, "the visible centre stays in place"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        view().setViewScale(kFixedOne);
        // Limits far out of reach, so that no result is cut and each one shows the anchor's own
        // arithmetic.
        view().horizontalScrollLimit = 100000;
        view().verticalScrollLimit = 100000;
        view().horizontalScroll = 100, view().verticalScroll = 200;
        lastZoomPoint = c.zoomPoint;
        scrollViewToRect(view(), 2 * kFixedOne, c.mode, nullptr);
        EXPECT_EQ(view().horizontalScroll, c.h);
        EXPECT_EQ(view().verticalScroll, c.v);
    }
    // The centre mode brings a rectangle's centre to the visible centre.
    view().setViewScale(kFixedOne);
    view().horizontalScroll = 100, view().verticalScroll = 200;
    // Unlike FixedRect, IntRect begins with the left edge, so the centre is 100 across and 80 down
    // within the window. At 200 % the scroll becomes 400 - 200 = 200 across and 560 - 150 = 410
    // down.
    const IntRect rect{50, 60, 150, 100};  // centre (100, 80)
    scrollViewToRect(view(), 2 * kFixedOne, kAnchorCentre, &rect);
    EXPECT_EQ(view().horizontalScroll, 2 * (100 + 100) - kWidth / 2);
    EXPECT_EQ(view().verticalScroll, 2 * (200 + 80) - kHeight / 2);
}

TEST_F(ViewScrolling, ZoomsKeepTheCurrentItemInView) {
    auto* box = new ItemObject(kItemTextBox, doc().documentId);
    box->shapeCode = 5;
    // Top, left, bottom, right: the box spans 500 to 600 across and 600 to 700 down, wholly
    // outside the window at the start. Keeping its centre in place therefore does not depend on
    // its being visible.
    box->outline[0] = 600 << 16, box->outline[1] = 500 << 16, box->outline[2] = 700 << 16, box->outline[3] = 600 << 16;
    spreadRecordAt(doc(), 2)->appendItem(box);
    view().setCurrentItem(box);
    view().horizontalScrollLimit = view().verticalScrollLimit = 100000;
    // Control with keypad plus: the item's centre (550, 650) stays where it was.
    eventRecord.key = kKeypadPlusKey;
    ASSERT_TRUE(zoomByKey(eventRecord, view()));
    EXPECT_EQ(view().zoom, kFixedOne + 0x4000);
    // At 125 % the centre lies at 550 x 1.25 = 687.5, rounded to 688, and 650 x 1.25 = 812.5,
    // rounded to 813. The scroll takes up the whole difference, 138 and 163.
    EXPECT_EQ(view().horizontalScroll, 688 - 550);
    EXPECT_EQ(view().verticalScroll, 813 - 650);
    eventRecord.key = kKeypadMinusKey;
    ASSERT_TRUE(zoomByKey(eventRecord, view()));
    EXPECT_EQ(view().zoom, kFixedOne);
    EXPECT_EQ(view().horizontalScroll, 0) << "and back";
    // A zoom about the visible centre that leaves the item out of view centres it.
    ASSERT_EQ(scrollViewToRect(view(), 2 * kFixedOne, kAnchorPage, nullptr), 0);
    // Zooming about the visible centre alone would give 200 and 150, showing 200 to 600 across,
    // while the box now starts at 1000. So the view is centred on the box instead: 1100 - 200 =
    // 900 and 1300 - 150 = 1150.
    EXPECT_EQ(view().horizontalScroll, 2 * 500 + 100 - kWidth / 2);
    EXPECT_EQ(view().verticalScroll, 2 * 600 + 100 - kHeight / 2);
    view().setCurrentItem(nullptr);
}

TEST_F(ViewScrolling, AltClickFitsAt100AndReturnsTo100) {
    // Bit 0x20 is Alt; the tests below add 0x08 for Control and 0x04 for Shift. The calls build on
    // one another, because what a click does depends on the scale the one before has left.
    eventRecord.modifiers = 0x20;
    view().setViewScale(kFixedOne);
    ASSERT_TRUE(toggleZoomByClick(view()));
    EXPECT_TRUE(view().viewFlags & kViewFitMode) << "at 100 % the fitting scale";
    EXPECT_NE(view().viewScale(), kFixedOne);
    EXPECT_EQ(fitByClickPending, 0) << "the fit took the request";
    ASSERT_TRUE(toggleZoomByClick(view()));
    EXPECT_EQ(view().viewScale(), kFixedOne) << "a second Alt-click, at the fitted zoom, returns to 100 %";
    eventRecord.modifiers = 0x28;  // Control and Alt
    ASSERT_TRUE(toggleZoomByClick(view()));
    EXPECT_EQ(view().viewScale(), 2 * kFixedOne);
    ASSERT_TRUE(toggleZoomByClick(view()));
    EXPECT_EQ(view().viewScale(), kFixedOne) << "Control+Alt at 200 % returns to 100 %";
    eventRecord.modifiers = 0x24;  // Shift with Alt
    // False means that the click is not taken as a zoom switch: with Shift held, or without Alt,
    // the scale is left to other handling.
    EXPECT_FALSE(toggleZoomByClick(view()));
    eventRecord.modifiers = 0;
    EXPECT_FALSE(toggleZoomByClick(view()));
}

TEST_F(ViewScrolling, MarqueeSizesChooseTheZoom) {
    // The actions are 0 for nothing, 1 for zooming to the marquee and 2 for a single step. The
    // double-click size is read from the system and not assumed; a marquee of exactly that size
    // already counts as drawn on purpose, one pixel less is still a click.
    struct Case { double w, h; int32_t action; const char* why; };
    const int32_t dw = GetUiMetric(kDoubleClickWidthMetric), dh = GetUiMetric(kDoubleClickHeightMetric);
    const Case cases[] = {
        {0, 0, 2, "a click: one step"},
        {double(dw) - 1, double(dh) - 1, 2, "smaller than a double-click: one step"},
        {double(dw), double(dh), 1, "the double-click size: zoom to it"},
        {double(dw) + 50, 1, 0, "a horizontal line: nothing"},
        {1, double(dh) + 50, 0, "a vertical line: nothing"},
        {double(dw) + 50, 2, 2, "a thin marquee that is no line: one step"},
    };
    for (const Case& c : cases) EXPECT_EQ(zoomMarqueeAction(c.w, c.h), c.action) << c.why;
}

// The same on both drawing paths: the marquee of the devices' path (display toggle 0 on)
// and the direct zoom tool's track.
TEST_F(ViewScrolling, TheZoomToolsPressZoomsByItsMarquee) {
    // The toggle belongs to the whole program, so its state is kept and put back after both runs.
    const uint8_t toggle = displayToggle(0);
    for (const uint8_t road : {uint8_t{1}, uint8_t{0}}) {
        SCOPED_TRACE(road ? "through the devices" : "the direct track");
        DisplayToggles::instance().setState(0, road);
        // Both paths must start from the same scale and position, since the presses leave the view
        // zoomed and scrolled.
        view().setViewScale(kFixedOne);
        view().horizontalScroll = view().verticalScroll = 0;
        zoomToolPresses(road == 0);
    }
    DisplayToggles::instance().setState(0, toggle);
}

// Runs a chain of presses in which several start from the scale the previous one left, so the
// order cannot be changed freely. The parameter matters only for drags along a straight line, the
// one place where the two paths differ.
void ViewScrolling::zoomToolPresses(bool direct) {
    view().horizontalScrollLimit = 100000;
    view().verticalScrollLimit = 100000;
    // A click zooms in a step at the press point; with Alt out again.
    zoomDrag({100, 100}, {100, 100});
    EXPECT_EQ(view().zoom, kFixedOne + 0x4000) << "one step of 25 %";
    // The point 100 across lies at 125 after the step, so the view scrolls by 25 to bring it back
    // under the mouse.
    EXPECT_EQ(view().horizontalScroll, 25) << "the press point stays under the mouse";
    zoomDrag({100, 100}, {100, 100}, kModAlt);
    EXPECT_EQ(view().zoom, kFixedOne);
    // A horizontal or vertical line does nothing through the devices; the direct track
    // takes it as a click, one step in at its press point, and with Alt does nothing (no
    // earlier scale is kept to go back to).
    const Fixed lineStep = direct ? kFixedOne + 0x4000 : kFixedOne;
    struct Line {
        SysPoint to;
        uint8_t modifiers;
        Fixed zoom;
    } const lines[] = {{{250, 100}, 0, lineStep}, {{100, 250}, 0, lineStep},
                       {{250, 100}, kModAlt, kFixedOne}, {{100, 250}, kModAlt, kFixedOne}};
    for (const Line& line : lines) {
        SCOPED_TRACE(testing::Message() << line.to.x << "," << line.to.y << " " << int(line.modifiers));
        view().setViewScale(kFixedOne);
        view().horizontalScroll = view().verticalScroll = 0;
        zoomDrag({100, 100}, line.to, line.modifiers);
        EXPECT_EQ(view().zoom, line.zoom);
    }
    view().setViewScale(kFixedOne);
    // A marquee zooms so that it fills the window, its centre at the visible centre.
    view().horizontalScroll = view().verticalScroll = 0;
    // The marquee is 100 by 50, and the window holds its width 4 times and its height 6 times. The
    // width decides, so the zoom comes out below 400 %.
    zoomDrag({100, 100}, {200, 150});
    EXPECT_GT(view().zoom, 2 * kFixedOne);
    EXPECT_LT(view().zoom, 4 * kFixedOne);
    // Where the marquee's centre, 150 across at 100 %, now lies in the window: scaled, rounded and
    // less the scroll. It should be within two pixels of 200.
    const int64_t centreH = ((int64_t{150} * view().viewScale() + 0x8000) >> 16) - view().horizontalScroll;
    EXPECT_NEAR(centreH, kWidth / 2, 2);
    EXPECT_EQ(GetCapture(), 0u) << "the capture goes with the release";
    // A Control press with the item tool is a zoom press too: its drag is a marquee.
    view().setViewScale(kFixedOne);
    view().horizontalScroll = view().verticalScroll = 0;
    zoomDrag({100, 100}, {200, 150}, kModControl, kItemTool);
    EXPECT_GT(view().zoom, 2 * kFixedOne) << "a Control drag zooms to its marquee";
    EXPECT_LT(view().zoom, 4 * kFixedOne);
    view().setViewScale(kFixedOne);
    zoomDrag({100, 100}, {100, 100}, kModControl, kItemTool);
    EXPECT_EQ(view().zoom, kFixedOne + 0x4000) << "a Control click zooms one step";
    zoomDrag({100, 100}, {100, 100}, kModControl | kModAlt, kItemTool);
    EXPECT_EQ(view().zoom, kFixedOne) << "and with Alt one step out";
    // At the smallest zoom a step out beeps, at the largest a step in; the scale stays.
    struct Limit {
        Fixed scale;
        uint8_t modifiers;
    } const limits[] = {{kSmallestRelativeScale, kModAlt}, {8 * kFixedOne, 0}};
    for (const Limit& limit : limits) {
        SCOPED_TRACE(limit.scale);
        view().setViewScale(limit.scale);
        // Emptied before each press, so that the first entry in the log belongs to this one.
        AlertLogClear();
        zoomDrag({100, 100}, {100, 100}, limit.modifiers);
        ASSERT_FALSE(AlertLog().empty());
        EXPECT_EQ(AlertLog()[0].kind, AlertKind::beep);
        // The beep replaces the step: a zoom at its limit is not moved even a little.
        EXPECT_EQ(view().viewScale(), limit.scale);
    }
}

// On the direct track the cursor follows Alt through the drag, and Alt as the button goes
// up chooses the step, whatever it was at the press.
TEST_F(ViewScrolling, TheDirectZoomTrackFollowsAltToTheRelease) {
    const uint8_t toggle = displayToggle(0);
    // Off selects the direct track, the path on which Alt is read again while the button is down.
    DisplayToggles::instance().setState(0, 0);
    view().horizontalScrollLimit = view().verticalScrollLimit = 100000;
    struct Case {
        uint8_t atPress, atRelease;
        Fixed zoom;
        int32_t cursor;
    } const cases[] = {{0, kModAlt, kFixedOne - 0x4000, kCursorZoomOut},
                       {kModAlt, 0, kFixedOne + 0x4000, kCursorZoomIn},
                       {kModAlt, kModAlt, kFixedOne - 0x4000, kCursorZoomOut}};
    // Each script is a click without movement, with Alt changing between press and release in the
    // first two cases. One step of 0x4000 is 25 %, so the result is 75 % when Alt is down at the
    // release and 125 % when it is not.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.atPress) << " then " << int(c.atRelease));
        view().setViewScale(kFixedOne);
        view().horizontalScroll = view().verticalScroll = 0;
        const uint32_t t = TickCountMillis();
        InputScriptSet({{t, screen(100, 100), kButtonLeft, c.atPress, {}},
                        {t + 30, screen(100, 100), kButtonLeft, c.atRelease, {}},
                        {t + 60, screen(100, 100), 0, c.atRelease, {}}});
        pendingTool = kZoomTool;
        ControlEvent event;
        event.point = {100, 100};
        deliverMouseDown(content.get(), &event, MK_LBUTTON, nullptr);
        pendingTool = 0;
        EXPECT_EQ(view().zoom, c.zoom);
        // The cursor is still the one last shown during the track, so it tells which direction was
        // in force at the end.
        EXPECT_EQ(CursorCurrentId(), c.cursor);
    }
    DisplayToggles::instance().setState(0, toggle);
}

TEST_F(ViewScrolling, DraggingBeyondTheViewClampsTheMarqueeAndScrolls) {
    ZoomMarquee marquee{};
    marquee.view = &view();
    // The vertical scroll starts at 100 and the horizontal at 0, which is why the two sums for the
    // anchor below differ.
    view().verticalScroll = 100;
    // The marquee takes its fixed corner from the event record, so the position must be there
    // before the marquee is started.
    eventRecord.x = 100, eventRecord.y = 100;
    startZoomMarquee(marquee);
    const uint32_t t = TickCountMillis();
    // The mouse goes 40 pixels outside both edges and is held there for 90 milliseconds, time for
    // the track to scroll the view on both axes before the release.
    InputScriptSet({{t, screen(100, 100), kButtonLeft, 0, {}},
                    {t + 10, screen(kWidth + 40, kHeight + 40), kButtonLeft, 0, {}},
                    {t + 100, screen(kWidth + 40, kHeight + 40), 0, 0, {}}});
    trackZoomMarquee(marquee);
    EXPECT_GT(view().verticalScroll, 100) << "the view scrolls toward the mouse";
    EXPECT_GT(view().horizontalScroll, 0);
    // Entries 2 and 3 are the corner that follows the mouse, held at 399 and 299, the last pixels
    // of the view, although the mouse is at 440 and 340.
    EXPECT_EQ(marquee.rectangle[2], kWidth - 1) << "clamped to the visible area";
    EXPECT_EQ(marquee.rectangle[3], kHeight - 1);
    EXPECT_EQ(marquee.anchor[1], 100.0 - (view().verticalScroll - 100)) << "the fixed corner moves with the content";
    EXPECT_EQ(marquee.anchor[0], 100.0 - view().horizontalScroll);
}

TEST_F(ViewScrolling, ShowingAMasterPageScrollsToItsFirstPage) {
    view().setViewScale(kFixedOne);
    // A position unlike the master's on both axes, so that the return below can succeed only if it
    // was remembered.
    view().horizontalScroll = 50, view().verticalScroll = view().rowHeight;
    ASSERT_EQ(showMasterPage(view(), 1, true), 0);
    const PageEntry* first = spreadPageEntry(*spreadAtIndex(doc(), 1), 0);
    // The page's left edge is a fixed-point number of points; at 100 % a point is a pixel, so
    // rounding it gives the expected scroll.
    EXPECT_EQ(view().horizontalScroll, (first->leftEdge + 0x8000) >> 16) << "the master's first page at the left";
    EXPECT_EQ(view().verticalScroll, 0);
    ASSERT_EQ(showMasterPage(view(), 0, true), 0);
    EXPECT_EQ(view().horizontalScroll, 50) << "the document position comes back";
    EXPECT_EQ(view().verticalScroll, view().rowHeight);
    EXPECT_EQ(view().viewScale(), kFixedOne);
}

// A group across the facing master's two pages keeps the view on the master: the item
// tool is chosen, and the group, out of sight at the right, is scrolled into view.
TEST_F(ViewScrolling, LeavingAMasterWithAGroupAcrossItsPagesShowsTheGroup) {
    auto pt = [](int32_t v) { return Fixed(v << 16); };
    // Placed on record 1, the master spread, from 600 to 1250 across. The pages are 612 points
    // wide, so the group begins on the first page and ends well into the second.
    ItemObject* group = addSpreadItem(doc(), 1, kItemGroup, 5, {pt(100), pt(600), pt(200), pt(1250)}, 901);
    for (int32_t left : {600, 1200}) {
        auto* member = new ItemObject(kItemLine, doc().documentId);
        member->shapeCode = 5;
        member->outline[0] = pt(100), member->outline[1] = pt(left), member->outline[2] = pt(200);
        member->outline[3] = pt(left + 50);
        // The link has to be made both ways: the member names its group and the group lists its
        // member.
        member->parent = group;
        group->members.push_back(member);
    }
    ASSERT_EQ(showMasterPage(view(), 1, true), 0);
    const int32_t shownFrom = view().horizontalScroll;
    // The check on scrolling below would mean nothing if part of the group were already visible.
    ASSERT_LT(shownFrom + kWidth, 600) << "the group starts out of sight";
    const int16_t tool = currentTool;
    // Any tool other than the item tool, so that the change to 0 can be seen. The tool is global
    // and is put back at the end.
    currentTool = 1;
    AlertLogClear();
    // The same code is both the answer of the call and the message of the alert. The request to
    // leave is refused: the master stays shown and the group becomes the current item.
    EXPECT_EQ(showMasterPage(view(), 0, true), kMasterGroupCrossesPages);
    EXPECT_TRUE(view().showsMasterPages());
    EXPECT_EQ(currentTool, 0) << "the item tool";
    EXPECT_EQ(view().currentItem(), group);
    EXPECT_GT(view().horizontalScroll, shownFrom) << "scrolled toward the group";
    // The scroll may go as far as the group's left edge but not past it, or its beginning would be
    // hidden on the other side.
    EXPECT_LE(view().horizontalScroll, 600);
    ASSERT_FALSE(AlertLog().empty());
    EXPECT_EQ(AlertLog().back().message, kMasterGroupCrossesPages);
    currentTool = tool;
}

// In these entries 4 stands for a missing object, such as a view or a current item, and 5 for a
// value out of range or a missing result pointer.
TEST_F(ViewScrolling, TheViewEntriesCheckTheirSpreadsAndMasters) {
    const uint32_t handle = viewHandle(&view());
    // One master spread and three document spreads: 4 is the last that may be named.
    EXPECT_EQ(setViewPage(handle, 4), 0);
    EXPECT_EQ(setViewPage(handle, 5), 5);
    EXPECT_EQ(setViewPage(handle, 0x8000), 5);
    EXPECT_EQ(setViewPage(0, 1), 4);
    EXPECT_EQ(setViewPageToCurrentItem(handle), 4) << "no current item";
    EXPECT_EQ(apiShowMasterSpread(handle, -1, 1), 5);
    // Here the number counts master spreads alone, so 2 is already too high although setViewPage
    // accepts it.
    EXPECT_EQ(apiShowMasterSpread(handle, 2, 1), 5) << "there is one master spread";
    EXPECT_EQ(apiShowMasterSpread(handle, 1, 1), 0);
    EXPECT_EQ(view().showingMaster, 1);
    EXPECT_EQ(apiShowMasterSpread(handle, 0, 1), 0) << "0 returns to the document pages";
    EXPECT_EQ(view().showingMaster, 0);
    EXPECT_EQ(apiShowMasterSpread(handle ^ 0x00FFFFFFu, 1, 1), 4);
    EXPECT_EQ(getViewState(handle, nullptr), 5);
    EXPECT_EQ(viewControlsQuery(0), 4);
    EXPECT_EQ(apiViewZeroPoint(), 0);
}

TEST_F(ViewScrolling, AZoomAboutAPointOnALaterSpreadKeepsItAndComesBack) {
    view().horizontalScrollLimit = view().verticalScrollLimit = 1000000;
    struct Case { Fixed to; IntPoint at; const char* why; };
    const Case cases[] = {
        {8 * kFixedOne, {0, 0}, "to 800 % at the top-left"},
        {8 * kFixedOne, {120, 250}, "to 800 % at a point of the view"},
        {kSmallestRelativeScale, {120, 250}, "to 10 %"},
        {0x14000, {7, 9}, "one step of 25 %"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        view().setViewScale(kFixedOne);
        // Read after the scale is set back to 100 %, because the row height grows and shrinks with
        // the scale.
        const int32_t pitch = view().rowHeight;
        // 50 pixels into the third spread's band, under the zoom point.
        view().horizontalScroll = 3000, view().verticalScroll = 2 * pitch + 50 - c.at.v;
        lastZoomPoint = c.at;
        scrollViewToRect(view(), c.to, kAnchorPoint, nullptr);
        // Those 50 pixels at the new scale, rounded: 400 at 800 %, 63 at 125 %. The bands above
        // are counted by the new row height, since the spread itself has to stay the same one.
        const int64_t within = (int64_t{50} * view().viewScale() + 0x8000) >> 16;
        EXPECT_EQ(view().verticalScroll + c.at.v, 2 * view().rowHeight + within)
            << "the same point of the third spread stays under the zoom point";
        // The way back is checked to the exact pixel, even though at 10 % one pixel stands for ten
        // at full size.
        scrollViewToRect(view(), kFixedOne, kAnchorPoint, nullptr);
        EXPECT_EQ(view().verticalScroll, 2 * pitch + 50 - c.at.v) << "back to the same pixel";
        EXPECT_EQ(view().horizontalScroll, 3000);
    }
}

TEST_F(ViewScrolling, CentringAndAutoscrollMoveFartherThanA16BitDelta) {
    // At 800 % a point 5000 points to the right lies 40000 pixels away.
    view().setViewScale(8 * kFixedOne);
    view().horizontalScrollLimit = view().verticalScrollLimit = 1000000;
    view().horizontalScroll = view().verticalScroll = 0;
    // The rectangle's centre is 5005 points across, 40040 pixels at 800 %. The move of 39840 is
    // more than a signed 16-bit value can hold, so a narrowed delta would land somewhere else.
    centreViewOnRect(view(), 1, FixedRect{0, 5000 << 16, 10 << 16, 5010 << 16});
    EXPECT_EQ(view().horizontalScroll, 40040 - kWidth / 2);
    centreViewOnRect(view(), 1, FixedRect{0, 0, 10 << 16, 10 << 16});
    EXPECT_EQ(view().horizontalScroll, 0) << "and back";
    // An autoscroll step doubles past the largest: 20000 and then 40000 pixels, onward.
    setSteps(20000, 1, 30000);
    const IntPoint right{100, static_cast<int16_t>(kWidth + 5)};
    EXPECT_TRUE(autoscrollViewChanged(view(), 4, right));
    EXPECT_EQ(view().horizontalScroll, 20000);
    EXPECT_TRUE(autoscrollViewChanged(view(), 4, right));
    EXPECT_EQ(view().horizontalScroll, 60000);
}

TEST_F(ViewScrolling, FittingAgainKeepsThePageShownAndTheOverviewGivesBackItsPosition) {
    view().horizontalScrollLimit = view().verticalScrollLimit = 1000000;
    const int32_t pitch = view().rowHeight;
    view().horizontalScroll = 100, view().verticalScroll = 2 * pitch + 50;  // the third page
    ASSERT_EQ(scrollViewToRect(view(), kZoomToFit, kAnchorPage, nullptr), 0);
    const int32_t h = view().horizontalScroll, v = view().verticalScroll;
    // Uses the row height after the fit, which differs from the pitch above: the distance from the
    // window's top to the third page's top.
    const int32_t pageTop = 2 * view().rowHeight - v;
    EXPECT_GE(pageTop, 10) << "the third page is shown with its margin";
    EXPECT_LE(pageTop, kHeight / 2);
    // The margin puts the scroll position in the band above; fitting again stays.
    scrollViewToRect(view(), kZoomToFit, kAnchorPage, nullptr);
    // Applying the stored zoom again must come to the same place as asking for the fit again.
    reapplyViewZoom(view());
    EXPECT_EQ(view().horizontalScroll, h);
    EXPECT_EQ(view().verticalScroll, v);
    // The overview remembers the position it left; 100 % brings it back.
    view().setViewScale(kFixedOne);
    // The fit mode is cleared by hand so that the overview starts from an ordinary 100 % view at a
    // known position.
    view().viewFlags &= ~kViewFitMode;
    view().horizontalScroll = 100, view().verticalScroll = 2 * pitch + 50;
    scrollViewToRect(view(), kZoomOverview, kAnchorPage, nullptr);
    // 175 / 1404 is about 0.1246, cut to 12 %.
    EXPECT_EQ(view().zoom, static_cast<Fixed>(12 * 0x10000 / 100)) << "175 / (612 + 792), in whole percent";
    EXPECT_TRUE(view().viewFlags & kViewOverviewMode);
    // The anchor asks for the visible centre, yet the position from before the overview is
    // expected, so leaving the overview takes precedence over the anchor.
    scrollViewToRect(view(), kFixedOne, kAnchorPage, nullptr);
    EXPECT_FALSE(view().viewFlags & kViewOverviewMode);
    EXPECT_EQ(view().horizontalScroll, 100);
    EXPECT_EQ(view().verticalScroll, 2 * pitch + 50);
}

}  // namespace

// Slot 1056 marks a rectangle of page points at the view's scale on the spread under the
// scroll position; without a rectangle or a current document it marks nothing.
TEST_F(ViewScrolling, APageRectangleIsMarkedAtTheViewsScale) {
    // Reads the part of the window waiting to be redrawn, without erasing or validating it; an
    // empty rectangle stands for nothing waiting.
    auto waiting = [&] {
        SysRect r{};
        return GetUpdateRect(host, &r, false) ? r : SysRect{};
    };
    // Top, left, bottom, right, whereas the expected window rectangles begin with the left: at
    // full size 10, 20, 30, 50 becomes {20, 10, 50, 30}.
    const FixedRect rect{10 * kFixedOne, 20 * kFixedOne, 30 * kFixedOne, 50 * kFixedOne};
    doc().layoutFlag = 1;  // the current document's layout is the one shown
    // At 800 % this lies 80000 pixels away, and 80000 in 16.16 fixed point no longer fits 32 bits.
    // A result that wrapped round could fall inside the window and mark it.
    const FixedRect far{10000 * kFixedOne, 10000 * kFixedOne, 10010 * kFixedOne, 10010 * kFixedOne};
    struct Case { Fixed scale; int32_t rows, scroll; const FixedRect* rect; SysRect want; const char* why; };
    // Left and top are rounded down, right and bottom up. At a third, 6.67 and 16.67 become 6 and
    // 17. A tenth in fixed point is cut to slightly less than 0.1, so 20 points come to 1.9998
    // pixels and the left edge is 1, not 2.
    const Case cases[] = {
        {kFixedOne, 0, 0, &rect, {20, 10, 50, 30}, "full size"},
        {2 * kFixedOne, 0, 0, &rect, {40, 20, 100, 60}, "twice the size"},
        {2 * kFixedOne, 0, 5, &rect, {40, 15, 100, 55}, "scrolled down by five pixels"},
        {kFixedOne / 3, 0, 0, &rect, {6, 3, 17, 10}, "a third: whole pixels that cover it"},
        {kFixedOne / 10, 0, 0, &rect, {1, 0, 5, 3}, "a tenth"},
        {8 * kFixedOne, 0, 0, &rect, {160, 80, 400, 240}, "eight times"},
        {kFixedOne, 2, 5, &rect, {20, 5, 50, 25}, "on the third spread, under the scroll position"},
        {8 * kFixedOne, 0, 0, &far, {}, "far beyond the window at eight times: nothing shows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        view().setViewScale(c.scale);
        // Must follow the change of scale, because the row height is taken at the case's own
        // scale.
        view().verticalScroll = c.rows * view().rowHeight + c.scroll;
        // Clears what changing the scale or the last case left waiting, so that the rectangle read
        // below comes from this call alone.
        ValidateRect(host, nullptr);
        invalidatePageRect(c.rect, 0);
        EXPECT_EQ(waiting(), c.want);
    }
    view().verticalScroll = 0;
    ValidateRect(host, nullptr);
    invalidatePageRect(nullptr, 0);
    EXPECT_EQ(waiting(), SysRect{}) << "no rectangle";
    switchToDocumentIndex(kNoDocument);
    invalidatePageRect(&rect, 0);
    EXPECT_EQ(waiting(), SysRect{}) << "no current document";
}
