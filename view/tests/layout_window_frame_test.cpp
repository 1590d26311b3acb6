// The frame of a layout window over a document of three spreads: its layout as a table
// (rulers on and off, the close box) against each child's rect, the scroll ranges it gives
// the bars, and the view scrolled by the bars at once or at the end of a thumb drag.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/layout_view.h"
#include "document/tests/document_test_support.h"
#include "document/tests/layout_fixtures.h"
#include "document/view_control.h"
#include "items/picture_box_contents.h"
#include "modules/app_preferences.h"
#include "toolbox/clock.h"
#include "toolbox/drawing_port.h"
#include "toolbox/fixed_math.h"
#include "toolbox/memory.h"
#include "toolbox/regions.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/scroll_bars.h"
#include "toolbox/ui/window_messages.h"
#include "toolbox/ui/windows.h"
#include "view/layout_content_control.h"
#include "view/layout_scroll_bars.h"
#include "view/layout_view_geometry.h"
#include "view/layout_window_frame.h"
#include "view/view_scrolling.h"
#include "view/page_number_field.h"
#include "view/view_percent_box.h"
#include "view/ruler_controls.h"

namespace {

// With the bars taken off, the content is 484 x 384 pixels; many numbers below follow from these
// two.
constexpr int16_t kW = 500, kH = 400;
constexpr int16_t R = 15, V = 16, H = 16;  // ruler thickness, bar width and height
// The view percent box's width: the zoom field, the page field and the strip of the undo
// and redo buttons (80 pixels).
constexpr int16_t kPageEnd = 4 * H + 1 + kPageFieldWidth;
// 4 x 16 + 1 = 65 pixels of zoom field, then the page field, then 80. The horizontal bar starts
// where this ends.
constexpr int16_t kBox = kPageEnd + 80;

// Globals because a window procedure has no way to the fixture. SetUp clears the count for each
// test.
int gClosePosts = 0;
WPARAM gCloseOwner = 0;
// A scroll bar control reports to its parent, naming itself in lp. The host hands the message back
// to that window, where the bar's own code acts on it; without this the messages that the tests
// send to the host would scroll nothing.
LRESULT hostProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    if (m == kClosePaneMessage) {
        ++gClosePosts;
        gCloseOwner = wp;
        return 0;
    }
    if ((m == WM_VSCROLL || m == WM_HSCROLL) && lp) return SendMessageA(static_cast<HWND>(lp), m, wp, lp);
    return DefWindowProcA(w, m, wp, lp);
}

class Frame : public DocumentTableTest {
protected:
    // The order matters: the window comes before its port, and the preferences are in place before
    // the frame that may read them. The final setRect lays the children out, so each test starts
    // with a placed frame.
    void SetUp() override {
        DocumentTableTest::SetUp();
        index = openDocument();
        giveSpreads(doc(), {1}, {2, 2, 1});
        WindowClass c;
        c.proc = hostProc;
        c.className = "FrameHost";
        RegisterClassA(&c);
        host = CreateWindowExA(0, "FrameHost", "frame", WS_VISIBLE, 0, 0, kW, kH, 0, 0, 0, nullptr);
        port = PortNewForWindow(host);
        view().setViewScale(kFixedOne / 2);
        // Cleared memory means that every preference starts at zero, so live scrolling (byte 26)
        // is off until a test turns it on.
        prefs = HandleNewClear(kAppPreferencesSize);
        saved = appPreferences();
        setAppPreferences(prefs);
        frame = std::make_unique<LayoutWindowFrame>(&view(), port, &ownerToken);
        frame->setRect({0, 0, kW, kH});
        gClosePosts = 0;
    }
    // The frame goes first, while the view, the port and the preferences it was built with still
    // exist. The saved preferences are put back before the test's handle is freed, and the port
    // stops being current before it is disposed of.
    void TearDown() override {
        frame.reset();
        setAppPreferences(saved);
        HandleDispose(prefs);
        switchToDocumentIndex(kNoDocument);
        PortSetCurrent(nullptr);
        PortDispose(port);
        InputScriptClear();
        WindowsReset();
        MessageQueueReset();
        DocumentTableTest::TearDown();
    }
    DocumentRecord& doc() { return record(index); }
    LayoutView& view() { return *doc().layoutView; }
    void setPreference(int32_t byte, uint8_t bits) { HandleAs<uint8_t>(prefs)[byte] = bits; }
    // Asks the scroll window itself, so the tests see what the bar really holds and not what the
    // frame meant to set. SB_CTL is needed because the bar is a window of its own and not part of
    // the host's border.
    ScrollInfo barInfo(ScrollBarControl* bar) {
        ScrollInfo s;
        s.mask = SIF_ALL;
        GetScrollInfo(bar->scrollWindow(), SB_CTL, &s);
        return s;
    }

    DocumentIndex index = kNoDocument;
    HWND host = 0;
    DrawingPort* port = nullptr;
    Handle prefs = nullptr, saved = nullptr;
    // Only its address is used, as the owner that the close message must carry back.
    int ownerToken = 0;
    std::unique_ptr<LayoutWindowFrame> frame;
};

// Holds the control pointer as it was when the table was built. Rulers and close box come and go
// with their settings, so a new table is built after each change.
struct Placed {
    const char* name;
    const LayoutViewControl* control;
    IntRect want;
};

void expectRects(const std::vector<Placed>& rows) {
    for (const Placed& p : rows) {
        SCOPED_TRACE(p.name);
        // A fatal failure returns from this helper only; it skips the remaining rows but the
        // calling test goes on.
        ASSERT_NE(p.control, nullptr);
        const IntRect& r = p.control->rect();
        // Compared as whole arrays so that a failure prints all four edges at once.
        EXPECT_EQ((std::array<int16_t, 4>{r.left, r.top, r.right, r.bottom}),
                  (std::array<int16_t, 4>{p.want.left, p.want.top, p.want.right, p.want.bottom}));
    }
}

TEST_F(Frame, LaysOutItsChildrenByTheTableWithRulersOnAndOffAndWithTheCloseBox) {
    // Rulers off: the content from the frame's top-left.
    expectRects({
        {"content", frame->content(), {0, 0, kW - V, kH - H}},
        {"grow box", frame->growBox(), {kW - V, kH - H, kW, kH}},
        {"view percent box", frame->viewPercentBox(), {0, kH - H, kBox, kH}},
        {"zoom field", frame->viewPercentBox()->percentField(), {0, kH - H, 4 * H + 1, kH}},
        {"page field", frame->pageField(), {4 * H + 1, kH - H, kPageEnd, kH}},
        {"undo strip", frame->viewPercentBox()->moduleHost(), {kPageEnd, kH - H, kBox, kH}},
        {"horizontal bar", frame->horizontalBar(), {kBox, kH - H, kW - V - 8, kH}},
        {"vertical bar", frame->verticalBar(), {kW - V, 8, kW, kH - H}},
    });
    // A ruler part that is off does not exist at all: the getter gives null, not a hidden control.
    EXPECT_EQ(frame->originBox(), nullptr);
    // Rulers on: the content moves by the ruler thickness.
    toggleRulers(view());
    // Only the content's top-left moves, from (0, 0) to (15, 15). Its right and bottom edges and
    // the vertical bar stay, so the content shrinks by the rulers.
    expectRects({
        {"origin box", frame->originBox(), {0, 0, R, R}},
        {"horizontal ruler", frame->horizontalRuler(), {R, 0, kW - V, R}},
        {"vertical ruler", frame->verticalRuler(), {0, R, R, kH - H}},
        {"content", frame->content(), {R, R, kW - V, kH - H}},
        {"vertical bar", frame->verticalBar(), {kW - V, 8, kW, kH - H}},
    });
    // The rulers track over themselves and the content.
    SysRect box{};
    // The box spans from the frame's corner to (484, 384), the ruler strips and the content
    // together, so the rulers can follow the mouse over the page as well.
    GetRgnBox(frame->horizontalRuler()->trackingRegion(), &box);
    EXPECT_EQ((std::array<int32_t, 4>{box.left, box.top, box.right, box.bottom}),
              (std::array<int32_t, 4>{0, 0, kW - V, kH - H}));
    // The close box pushes the vertical split box and bar down by its height.
    frame->setCloseBox(true);
    // The close box takes 0 to 16, the 8 pixels above the bar move below it, and the bar starts at
    // 24 instead of 8.
    expectRects({
        {"close box", frame->closeBox(), {kW - V, 0, kW, H}},
        {"vertical bar", frame->verticalBar(), {kW - V, H + 8, kW, kH - H}},
    });
    frame->setCloseBox(false);
    EXPECT_EQ(frame->closeBox(), nullptr);
    expectRects({{"vertical bar", frame->verticalBar(), {kW - V, 8, kW, kH - H}}});
    toggleRulers(view());
    EXPECT_EQ(frame->verticalRuler(), nullptr);
    expectRects({{"content", frame->content(), {0, 0, kW - V, kH - H}}});
    // A resize follows the bindings.
    frame->setRect({0, 0, 300, 200});
    // 300 x 200 less the 16 pixel bars leaves a content of 284 x 184, with the grow box in the
    // corner.
    expectRects({{"content", frame->content(), {0, 0, 300 - V, 200 - H}},
                 {"grow box", frame->growBox(), {300 - V, 200 - H, 300, 200}}});
}

TEST_F(Frame, TheCloseBoxAsksTheWindowToCloseTheOwnersPane) {
    frame->setCloseBox(true);
    // The click is delivered through the listener interface, as the close box would do it, so no
    // mouse position is involved.
    auto* listener = dynamic_cast<ControlClickListener*>(frame.get());
    ASSERT_NE(listener, nullptr);
    listener->controlClicked(frame->closeBox());
    // The request is posted, not sent, so hostProc sees it only once the queue is pumped.
    PumpUntilIdle();
    EXPECT_EQ(gClosePosts, 1);
    EXPECT_EQ(gCloseOwner, reinterpret_cast<WPARAM>(&ownerToken));
}

TEST_F(Frame, ScrollRangesFollowTheViewsExtentAndPosition) {
    // Taken at 50 % and constant from here on. After the zoom further down, rowHeight has to be
    // read from the view again.
    const int32_t pitch = view().rowHeight, w = kW - V, hc = kH - H;
    // At 50 % a two-page spread is 36 + 2 x 612 + 36 points wide: 648 pixels.
    const int32_t eh = 648;
    struct Case {
        int32_t horizontalScroll, verticalScroll;
        int16_t frameWidth;
        bool hEnabled;
        int32_t hMax, vMax;
        const char* why;
    };
    const Case cases[] = {
        {0, 0, kW, true, eh - w + w - 1, 3 * pitch - hc + hc - 1, "from the top-left"},
        {20, 30, kW, true, eh - 1, 3 * pitch - 1, "scrolled: the position is kept"},
        {0, 0, 900, false, 0, 0, "a content wider than the pages disables the horizontal bar"},
    };
    // The limit is the extent less the visible size, but never less than the current scroll, so a
    // position beyond the end is kept and not pulled back. At the top-left that is 648 - 484 = 164
    // horizontally.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        frame->setRect({0, 0, c.frameWidth, kH});
        view().horizontalScroll = c.horizontalScroll;
        view().verticalScroll = c.verticalScroll;
        frame->updateScrollRanges();
        const int32_t width = c.frameWidth - V;
        const ScrollInfo hs = barInfo(frame->horizontalBar()), vs = barInfo(frame->verticalBar());
        if (c.hEnabled) {
            // Win32 lets a bar reach max - page + 1, so the maximum has to be limit + page - 1:
            // 164 + 484 - 1 = 647 gives a furthest position of 164.
            EXPECT_EQ(hs.max, std::max(eh - width, c.horizontalScroll) + width - 1);
            EXPECT_EQ(hs.pos, c.horizontalScroll);
            EXPECT_EQ(hs.page, static_cast<uint32_t>(width));
        } else {
            // At a frame width of 900 the content is 884 wide against 648 of pages. A page larger
            // than the maximum is how a Win32 bar shows that it has nothing to scroll.
            EXPECT_GT(hs.page, static_cast<uint32_t>(hs.max)) << "nothing left to scroll";
        }
        EXPECT_EQ(view().horizontalScrollLimit, std::max(eh - width, c.horizontalScroll));
        EXPECT_EQ(vs.max, std::max(3 * pitch - hc, c.verticalScroll) + hc - 1);
        EXPECT_EQ(vs.pos, c.verticalScroll);
        EXPECT_EQ(view().verticalScrollLimit, std::max(3 * pitch - hc, c.verticalScroll));
    }
    // A position at the far end of 32 bits: the maxima stop there instead of wrapping.
    frame->setRect({0, 0, kW, kH});
    // Adding the page of 484 to this position would pass the top of 32 bits and turn negative. The
    // bar's maximum stops at INT32_MAX while the view's limit, which fits, keeps its exact value.
    view().horizontalScroll = INT32_MAX - 5;
    view().verticalScroll = INT32_MAX - 5;
    frame->updateScrollRanges();
    EXPECT_EQ(barInfo(frame->horizontalBar()).max, INT32_MAX);
    EXPECT_EQ(barInfo(frame->verticalBar()).max, INT32_MAX);
    EXPECT_EQ(view().horizontalScrollLimit, INT32_MAX - 5);
    // A zoom of the content sets the ranges again, and the zoom field shows it.
    frame->setRect({0, 0, kW, kH});
    // Back to 0, since a large scroll would keep the limit up and hide the effect of the zoom.
    view().horizontalScroll = view().verticalScroll = 0;
    frame->updateScrollRanges();
    const int32_t before = barInfo(frame->verticalBar()).max;
    const ZoomSettings zoom{4 * kFixedOne, kFixedOne / 10, kFixedOne / 4};
    zoomSettings = &zoom;
    frame->content()->zoomAboutPoint({0, 0}, true);
    // The settings are a local object, so the global pointer must not outlive the call that needs
    // it.
    zoomSettings = nullptr;
    EXPECT_GT(barInfo(frame->verticalBar()).max, before);
    // The frame is not told to update here: the content's zoom alone has to bring the new limit.
    EXPECT_EQ(view().verticalScrollLimit, std::max<int32_t>(3 * view().rowHeight - hc, 0));
    // One spread at a time: the total is one band and the position is taken in it.
    frame->setRect({0, 0, kW, kH});
    mergeDocumentChangeFlags(doc())->flags0 |= 0x20;
    doc().typeSettings.flags0 |= 0x20;
    // Ten pixels into the second band. With one spread at a time the bar covers a single band, so
    // the band's own start is taken off: pitch + 10 - pitch = 10.
    view().verticalScroll = view().rowHeight + 10;
    frame->updateScrollRanges();
    EXPECT_EQ(barInfo(frame->verticalBar()).pos, 10);
}

TEST_F(Frame, ScrollBarsScrollTheViewAtOnceOrAtTheEndOfADragAsThePreferenceSays) {
    frame->updateScrollRanges();
    ScrollBarControl* bar = frame->verticalBar();
    // The message carries no position. The handler takes it from the bar's 32-bit track position,
    // so that has to be set before the message is sent.
    auto drag = [&](int32_t to) {
        ScrollInfo track;
        track.mask = SIF_TRACKPOS;
        track.trackPos = to;
        SetScrollInfo(bar->scrollWindow(), SB_CTL, &track, false);
        SendMessageA(host, WM_VSCROLL, kScrollThumbDragged, static_cast<LPARAM>(bar->scrollWindow()));
    };
    auto end = [&] { SendMessageA(host, WM_VSCROLL, kScrollGestureEnd, static_cast<LPARAM>(bar->scrollWindow())); };
    // The modifier inverts the preference: scrolling is live when exactly one of the two is set.
    struct Case {
        uint8_t livePreference;
        uint8_t option;  // held during the drag
        bool live;
        const char* why;
    };
    const Case cases[] = {
        {1, 0, true, "live scrolling on: the view follows the thumb"},
        {0, 0, false, "live scrolling off: the view moves once, when the drag ends"},
        {0, 1, true, "off, with the modifier held: live"},
        {1, 1, false, "on, with the modifier held: at the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        setPreference(26, c.livePreference);
        // The handler reads the modifier from the input state and not from the message, so the
        // script has to stand before the first drag message and last until the drag has ended.
        InputScriptSet({{0, {0, 0}, 0, static_cast<uint8_t>(c.option ? kModAlt : 0), {}}});
        view().verticalScroll = 0;
        frame->updateScrollRanges();
        // The drag is measured from the bar's position, so bar and view must both start at 0.
        bar->setPosition(0);
        drag(40);
        EXPECT_EQ(view().verticalScroll, c.live ? 40 : 0) << "during the drag";
        // The timer marks a running interaction. A drag that waits for its end draws nothing
        // meanwhile and starts none.
        EXPECT_EQ(viewInteractionTimer != 0, c.live) << "a live drag is an interaction of the view";
        drag(90);
        EXPECT_EQ(view().verticalScroll, c.live ? 90 : 0) << "during the drag";
        if (c.live) viewInteractionLevel = kInteractionPlaceholdersShown;  // as a slow picture drawn meanwhile leaves it
        // Clears what the drag itself left to redraw, so that the update rectangle read afterwards
        // can only come from the end of the gesture.
        ValidateRect(host, nullptr);
        end();
        SysRect redrawn{};
        if (c.live) {
            EXPECT_TRUE(GetUpdateRect(host, &redrawn, false)) << "placeholders shown: the view is drawn again";
        }
        EXPECT_EQ(view().verticalScroll, 90) << "after the drag";
        EXPECT_EQ(viewInteractionTimer, 0u) << "the interaction ends with the drag";
        // Level and timer are both global and must be back at 0, or the next case would begin
        // inside an interaction.
        EXPECT_EQ(viewInteractionLevel, 0);
        InputScriptClear();
    }
    // The modifier pressed or let go during a drag switches live scrolling as it goes: the
    // end scrolls only what the drag left, so the view lands where the thumb is.
    setPreference(26, 0);
    // The xor turns the modifier over between the two drags. Live first: 40 is scrolled at once
    // and the end adds the missing 50. Live second: the drag to 90 scrolls the whole way and the
    // end adds nothing. Adding both thumb positions would land at 130.
    for (const uint8_t first : {uint8_t{kModAlt}, uint8_t{0}}) {
        SCOPED_TRACE(first ? "live, then at the end" : "at the end, then live");
        view().verticalScroll = 0;
        frame->updateScrollRanges();
        bar->setPosition(0);
        InputScriptSet({{0, {0, 0}, 0, first, {}}});
        drag(40);
        InputScriptSet({{0, {0, 0}, 0, static_cast<uint8_t>(first ^ kModAlt), {}}});
        drag(90);
        end();
        EXPECT_EQ(view().verticalScroll, 90);
        InputScriptClear();
    }
    // Arrow clicks scroll at once by the line step, and back at 0 the bar stays usable
    // while there is more to scroll.
    bar->setPosition(0);
    view().verticalScroll = 0;
    // The arrow step is shared between tests and grows with repeated clicks, so it is set back
    // before an exact distance is expected.
    resetArrowSteps();
    SendMessageA(host, WM_VSCROLL, kScrollLineDown, static_cast<LPARAM>(bar->scrollWindow()));
    // At 50 % the view moves half the start step in pixels, which keeps the distance on the page
    // the same at each zoom.
    EXPECT_EQ(view().verticalScroll, arrowStepPreferences().start * view().zoom / kFixedOne) << "the start step times the zoom";
    SendMessageA(host, WM_VSCROLL, kScrollLineUp, static_cast<LPARAM>(bar->scrollWindow()));
    EXPECT_EQ(view().verticalScroll, 0);
    // A page no larger than the maximum means the bar still has somewhere to go. Returning to 0
    // must not leave it looking like a bar with nothing to scroll.
    EXPECT_LT(barInfo(bar).page, static_cast<uint32_t>(barInfo(bar).max));
    // A held arrow's step doubles; letting it go (the end of the gesture) starts it again.
    for (int i = 0; i < arrowStepPreferences().doublingCount; ++i)
        SendMessageA(host, WM_VSCROLL, kScrollLineDown, static_cast<LPARAM>(bar->scrollWindow()));
    // arrowStepV holds the step before the zoom is applied, so it is compared with the preference
    // directly.
    EXPECT_EQ(arrowStepV, 2 * arrowStepPreferences().start);
    SendMessageA(host, WM_VSCROLL, kScrollGestureEnd, static_cast<LPARAM>(bar->scrollWindow()));
    EXPECT_EQ(arrowStepV, arrowStepPreferences().start);
}

// Steps that fit in 16 bits reach both bars unchanged, negative ones included. Wider ones are not
// cut down: 0x10005 would become 5, and INT16_MAX + 1 would become INT16_MIN.
TEST_F(Frame, TheViewsLineStepReachesBothBarsAndAWiderStepIsRefused) {
    auto tell = [&](int32_t step) { viewControlsBroadcast18(view(), step); };
    const struct {
        int32_t step;
        int16_t want;
    } cases[] = {{9, 9}, {INT16_MAX, INT16_MAX}, {INT16_MIN, INT16_MIN}, {0, 0},
                 {0x10005, 0}, {INT16_MAX + 1, 0}, {INT16_MIN - 1, 0}, {INT32_MIN, 0}};
    for (const auto& c : cases) {
        // The rows run in order on the same bars, and the wider steps come after the row of 0.
        SCOPED_TRACE(c.step);
        tell(c.step);
        EXPECT_EQ(frame->horizontalBar()->lineStep(), c.want);
        EXPECT_EQ(frame->verticalBar()->lineStep(), c.want);
    }
}

TEST_F(Frame, AViewThatGoesLeavesTheFrameWithoutOne) {
    // Clearing the frame's view must clear the content's too, or the content would go on pointing
    // at a view that may be gone.
    frame->setView(nullptr);
    EXPECT_EQ(frame->view(), nullptr);
    EXPECT_EQ(frame->content()->view(), nullptr);
    frame->updateScrollRanges();  // nothing without a view
    frame->setView(&view());
    EXPECT_TRUE(frame->hasView(&view()));
    // The closing view is named by its document's id. The frame drops its own view when the id
    // matches, without a setView call.
    frame->viewClosing(view().documentId());
    EXPECT_EQ(frame->view(), nullptr);
}

}  // namespace

namespace {

TEST_F(Frame, ClicksInTheBarsWindowScrollTheViewByLinesPagesAndTheThumb) {
    frame->updateScrollRanges();
    ScrollBarControl* bar = frame->verticalBar();
    const HWND w = bar->scrollWindow();
    // The bar runs from 8 to 384, so it is 376 high, while a page step depends on the content's
    // height of 384.
    const int32_t height = bar->rect().bottom - bar->rect().top, hc = kH - H;
    // Coordinates are those of the bar's own window, and x = 5 lies inside its 16 pixel width.
    auto click = [&](int32_t y) { SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(5, y)); };
    view().verticalScroll = 0;
    resetArrowSteps();
    click(height - 3);  // the down arrow
    EXPECT_EQ(view().verticalScroll, arrowStepPreferences().start * view().zoom / kFixedOne) << "the start step times the zoom";
    click(2);  // the up arrow
    EXPECT_EQ(view().verticalScroll, 0);
    // y = 357 is just above the down arrow, which takes the last 16 pixels. With the view at the
    // top the thumb is well above that point.
    click(height - V - 3);  // the track below the thumb
    // 384 - 15 = 369, so the last 15 pixels of the old view stay in sight at the top of the new
    // one.
    EXPECT_EQ(view().verticalScroll, hc - 15) << "a page: the content's height less 15 pixels";
    // y = 17 is just below the up arrow. It hits the track and not the thumb only because the page
    // step before has moved the thumb down.
    click(V + 1);  // the track above it
    EXPECT_EQ(view().verticalScroll, 0);
    // The thumb follows the mouse while the button is held.
    setPreference(26, 1);
    // With a virtual clock the script's 50 and 100 millisecond steps pass without real waiting and
    // at the same moments in each run.
    ClockSetVirtual(true);
    SysPoint origin{0, 0};
    // The script holds screen positions while the click message holds positions in the bar, so the
    // bar's origin is added to the former.
    ClientToScreen(w, &origin);
    // The view is at 0, so the thumb begins right below the 16 pixel arrow, and 18 falls inside
    // it.
    const int32_t grabY = V + 2;
    // Press, move 60 pixels down, release. The button message does not return until the button is
    // up, so the whole script has to be set before the click and must contain the release.
    InputScriptSet({{TickCountMillis(), {origin.x + 5, origin.y + grabY}, kButtonLeft, 0, {}},
                    {TickCountMillis() + 50, {origin.x + 5, origin.y + grabY + 60}, kButtonLeft, 0, {}},
                    {TickCountMillis() + 100, {origin.x + 5, origin.y + grabY + 60}, 0, 0, {}}});
    click(grabY);
    InputScriptClear();
    ClockSetVirtual(false);
    // The exact distance depends on the ratio of thumb to track, so only the direction and the
    // agreement with the bar are checked.
    EXPECT_GT(view().verticalScroll, 0);
    EXPECT_EQ(view().verticalScroll, GetScrollPos(w, SB_CTL)) << "the view and the bar agree";
    // A disabled bar does nothing.
    EnableWindow(w, false);
    const int32_t before = view().verticalScroll;
    // The message is sent straight to the disabled window, so the bar itself has to ignore it; no
    // mouse routing filters it out first.
    click(height - 3);
    EXPECT_EQ(view().verticalScroll, before);
}

}  // namespace
