// The floating tab ruler in a window of its own on an X server of the test's own, over a
// layout view in a real window: after a scroll, a zoom and a move of its text box the
// ruler's window lies on the screen just above the column, where the view shows it, at
// 100 % and at 200 %; it is taken off the screen while the box is out of sight, and it
// hears the layout window's moves, new sizes, hand-over and end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include "document/layout_view.h"
#include "document/project_window_context.h"
#include "document/view_control.h"
#include "document/item_notification.h"
#include "document/ui/project_windows.h"
#include "modules/localised_files.h"
#include "panes/tab_ruler.h"
#include "panes/tabs_pane.h"
#include "panes/tests/front_view_scope.h"
#include "panes/tests/story_pane_fixture.h"
#include "text/composition/recomposition_queue.h"
#include "text/stories/box_stories.h"
#include "text/stories/text_buffer_registry.h"
#include "toolbox/drawing_port.h"
#include "toolbox/fixed_math.h"
#include "toolbox/memory.h"
#include "toolbox/raster.h"
#include "toolbox/resources.h"
#include "toolbox/ui/modal_windows.h"
#include "toolbox/ui/native_windows.h"
#include "toolbox/ui/tests/x11_pump.h"
#include "toolbox/ui/tests/x11_test_display.h"
#include "toolbox/ui/windows.h"
#include "view/layout_view_geometry.h"
#include "view/link_tools.h"
#include "view/view_zoom.h"

namespace {

// The view's content lies at (20, 10) to (680, 500) of its window.
constexpr int32_t kContentLeft = 20, kContentTop = 10, kContentRight = 680, kContentBottom = 500;
constexpr int32_t kWindowX = 40, kWindowY = 30;

// What a layout window's content control says of the view: where it draws, in which port.
class ContentOfWindow final : public ViewControl {
public:
    ContentOfWindow(LayoutView& view, DrawingPort* port) : view_(&view), port_(port) { view.registerControl(this); }
    ~ContentOfWindow() override {
        if (view_) view_->unregisterControl(this);
    }
    void contentRect(IntRect* out) override { *out = {kContentLeft, kContentTop, kContentRight, kContentBottom}; }
    void* macWindow() override { return port_; }
    void viewDestroyed(LayoutView* view) override {
        if (view == view_) view_ = nullptr;
    }

private:
    LayoutView* view_;
    DrawingPort* port_;
};

class TabRulerWindowTest : public StoryPaneTest {
protected:
    void SetUp() override {
        StoryPaneTest::SetUp();
        ASSERT_TRUE(x11.start());
        DlgSetModelessPresenter(ModelessPresenter{ShowDialogWindow, HideDialogWindow});
        WindowClass c;
        c.proc = [](HWND w, uint32_t message, WPARAM wParam, LPARAM lParam) {
            return DefWindowProcA(w, message, wParam, lParam);
        };
        c.className = "RulerViewWindow";
        RegisterClassA(&c);
        window_ = CreateWindowExA(0, "RulerViewWindow", "Layout", WS_POPUP | WS_VISIBLE, kWindowX, kWindowY, 700, 520, 0,
                                  0, 0, nullptr);
        ASSERT_TRUE(window_);
        port_ = PortNewForWindow(window_);
        own_.emplace(int32_t(layoutId()), &layout());
        front_.emplace(&*own_);
        view_ = frontLayoutView();
        ASSERT_EQ(view_, &*own_);
        view_->setPort(port_);
        base_ = view_->viewScale();
        content_.emplace(*view_, port_);
        box_ = putColumnBox(10, u"a\tb\rc\td");
        flushPendingRecomposition(1);
        s()->textStore()->setSelection(s()->buffer(), 1, 1, false);
        view_->setCurrentItem(box_);
        ASSERT_TRUE(pumpUntil([&] { return NativeWindowOpen(window_); }));
    }
    void TearDown() override {
        shown_.close();
        destroyRulerSingleton();
        HideDialogWindows();
        DlgSetModelessPresenter(ModelessPresenter{});
        content_.reset();
        front_.reset();
        own_.reset();
        if (port_) PortDispose(port_);
        if (window_ && IsWindow(window_)) DestroyWindow(window_);
        x11.stop();
        StoryPaneTest::TearDown();
    }
    Story* s() const { return storyOf(storyRefOfTextBox(box_)); }
    void show() {
        DlgPaneScope scope(shown_.pane);
        shown_.pane->refresh(kRefreshCurrentItem, 1);
    }
    bool pumpUntil(const std::function<bool()>& done) { return pumpX11Until(x11.system(), done); }
    // Opens the tabs pane and shows it for the box: the ruler, shown where it belongs on the
    // screen; null when it is not.
    TabRuler* openAndShow() {
        shown_.open(1);
        show();
        TabRuler& ruler = tabRulerSingleton();
        return ruler.shown() && aWindowLiesAt(expected()) ? &ruler : nullptr;
    }
    // The same, answering the ruler's window (0: not shown where it belongs).
    HWND openAndShowWindow() {
        TabRuler* const ruler = openAndShow();
        return ruler ? DialogWindowOf(ruler->rulerDialog()) : 0;
    }

    // Where the ruler's window must lie on the screen: the column's left edge (111 points)
    // less a pixel, across to a pixel past its right edge (291 points), just above the box's
    // top, at the view's scale, from the box's spread as the view places it.
    SysRect expected() const {
        const double scale = view_->viewScale() / 65536.0;
        IntPoint spread{};
        pageOriginInView(*view_, itemPageNumberInView(*view_, box_), &spread);
        const double left = box_->outline[1] / 65536.0 + 10, top = box_->outline[0] / 65536.0;
        const int32_t x = kWindowX + kContentLeft + spread.h + int32_t(std::lround(left * scale)) - 1;
        const int32_t right = kWindowX + kContentLeft + spread.h + int32_t(std::lround((left + 180) * scale)) + 1;
        const int32_t y = kWindowY + kContentTop + spread.v + int32_t(std::lround(top * scale)) - kRulerStripHeight;
        // The window shows no more of the strip than the view's content shows.
        return {std::max(x, kWindowX + kContentLeft), y, std::min(right, kWindowX + kContentRight), y + kRulerStripHeight};
    }
    // Waits until a window on the X server lies at the rectangle; false when none came.
    ::testing::AssertionResult aWindowLiesAt(const SysRect& r) {
        Display* d = peer.display();
        SysRect last{};
        const bool found = pumpUntil([&] {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            bool at = false;
            if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
                for (unsigned i = 0; i < count && !at; ++i) {
                    XWindowAttributes a;
                    if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
                    if (a.height != r.bottom - r.top) continue;
                    last = {a.x, a.y, a.x + a.width, a.y + a.height};
                    at = last == r;
                }
                if (children) XFree(children);
            }
            return at;
        });
        if (found) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no window at " << r.left << "," << r.top << " " << r.right - r.left << "x"
                                             << r.bottom - r.top << "; a strip lies at " << last.left << "," << last.top
                                             << " " << last.right - last.left << "x" << last.bottom - last.top;
    }

    // Whether the X server shows a window of the strip's height.
    bool aStripIsViewable() {
        Display* d = peer.display();
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        bool viewable = false;
        if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count))
            for (unsigned i = 0; i < count && !viewable; ++i) {
                XWindowAttributes a;
                viewable = XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable &&
                           a.height == kRulerStripHeight;
            }
        if (children) XFree(children);
        return viewable;
    }

    X11TestDisplay x11;
    X11Peer& peer = x11.peer();
    HWND window_ = 0;
    DrawingPort* port_ = nullptr;
    std::optional<LayoutView> own_;
    std::optional<FrontViewScope> front_;
    LayoutView* view_ = nullptr;
    Fixed base_ = kFixedOne;  // the view's scale at 100 %
    std::optional<ContentOfWindow> content_;
    TextBoxItem* box_ = nullptr;
    PaneInLayout<TabsPane> shown_;
};

TEST_F(TabRulerWindowTest, TheRulersWindowFollowsScrollsZoomsAndMovesOfItsBox) {
    for (const Fixed scale : {kFixedOne, 2 * kFixedOne}) {
        SCOPED_TRACE(scale == kFixedOne ? "100 %" : "200 %");
        ASSERT_EQ(scrollAndZoomView(*view_, FixedMultiply(scale, base_), kAnchorNone, nullptr), 0);
        ASSERT_EQ(view_->viewScale(), FixedMultiply(scale, base_));
        shown_.open(1);
        show();
        TabRuler& ruler = tabRulerSingleton();
        ASSERT_TRUE(ruler.shown());
        ASSERT_TRUE(DialogWindowOf(ruler.rulerDialog()));
        EXPECT_TRUE(aWindowLiesAt(expected())) << "shown";
        EXPECT_EQ(ruler.rulerWindowPlace(), expected());

        // Scrolled down by 40 pixels and right by 12: the ruler goes up and left with the box.
        const SysRect before = expected();
        scrollViewBy(*view_, -12, -40, nullptr, 0);
        EXPECT_EQ(expected().top, before.top - 40) << "the oracle scrolls";
        EXPECT_TRUE(aWindowLiesAt(expected())) << "scrolled";

        // The box moved 30 points right and 20 down.
        ASSERT_EQ(moveItemAndRedraw(box_, 30 * kPt, 20 * kPt, true), 0);
        EXPECT_TRUE(aWindowLiesAt(expected())) << "the box moved";
        EXPECT_EQ(ruler.rulerWindowPlace().left - before.left, std::lround(30 * view_->viewScale() / 65536.0) - 12);

        // Zoomed in a step about the view's top-left, and back.
        const Fixed zoomed = FixedMultiply(view_->viewScale(), 3 * kFixedOne / 2);
        ASSERT_EQ(scrollAndZoomView(*view_, zoomed, kAnchorNone, nullptr), 0);
        EXPECT_TRUE(aWindowLiesAt(expected())) << "zoomed";
        SysRect window{};
        GetWindowRect(DialogWindowOf(ruler.rulerDialog()), &window);
        EXPECT_EQ(window, expected()) << "the server's report of an older size does not size it back";
        ASSERT_EQ(scrollAndZoomView(*view_, FixedMultiply(scale, base_), kAnchorNone, nullptr), 0);
        EXPECT_TRUE(aWindowLiesAt(expected())) << "zoomed back";

        ASSERT_EQ(moveItemAndRedraw(box_, -30 * kPt, -20 * kPt, true), 0);
        scrollViewBy(*view_, 12, 40, nullptr, 0);
        shown_.close();
        destroyRulerSingleton();
    }
}

// Scrolled until the box is out of sight above or left of the view, the ruler's window goes
// from the screen and comes back where it belongs when the box is scrolled into sight; a box
// whose top alone is above the view keeps its ruler at the view's top.
TEST_F(TabRulerWindowTest, TheRulersWindowLeavesTheScreenWhileItsBoxIsOutOfSight) {
    TabRuler* const shownRuler = openAndShow();
    ASSERT_TRUE(shownRuler);
    TabRuler& ruler = *shownRuler;
    EXPECT_TRUE(ruler.rulerWindowVisible());
    IntRect box{};
    ASSERT_TRUE(linkOutlineRect(*view_, box_, &box));

    // Only the top of the box above the view: the strip stays at the view's top.
    const int32_t partly = box.top + 4;
    scrollViewBy(*view_, 0, -partly, nullptr, 0);
    IntRect now{};
    ASSERT_TRUE(linkOutlineRect(*view_, box_, &now));
    ASSERT_EQ(now.top, box.top - partly) << "the view scrolls that far";
    EXPECT_TRUE(ruler.rulerWindowVisible());
    EXPECT_EQ(ruler.rulerWindowPlace().top, kWindowY + kContentTop);
    scrollViewBy(*view_, 0, partly, nullptr, 0);
    EXPECT_TRUE(aWindowLiesAt(expected())) << "scrolled back";

    struct Case {
        const char* name;
        int32_t dx, dy;
    };
    for (const Case& c : {Case{"above", 0, -(box.bottom + 6)}, Case{"left", -(box.right + 6), 0}}) {
        SCOPED_TRACE(c.name);
        scrollViewBy(*view_, c.dx, c.dy, nullptr, 0);
        ASSERT_TRUE(linkOutlineRect(*view_, box_, &now));
        ASSERT_TRUE(now.bottom < 0 || now.right < 0) << "the view scrolls that far";
        EXPECT_TRUE(ruler.shown()) << "the ruler is still the pane's";
        EXPECT_FALSE(ruler.rulerWindowVisible());
        EXPECT_TRUE(pumpUntil([&] { return !aStripIsViewable(); })) << "the server no longer shows it";

        scrollViewBy(*view_, -c.dx, -c.dy, nullptr, 0);
        EXPECT_TRUE(ruler.rulerWindowVisible());
        EXPECT_TRUE(aWindowLiesAt(expected())) << "back in sight";
    }
}

// The layout window moved, sized, handing its layout on and closing while the ruler shows.
TEST_F(TabRulerWindowTest, TheRulerHearsItsLayoutWindow) {
    TabRuler* const shownRuler = openAndShow();
    ASSERT_TRUE(shownRuler);
    TabRuler& ruler = *shownRuler;
    ASSERT_EQ(ruler.projectWindow(), window_);

    // Moved 50 right and 30 down: the ruler moves the same.
    const SysRect before = expected();
    ASSERT_TRUE(SetWindowPos(window_, 0, kWindowX + 50, kWindowY + 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
    const SysRect moved{before.left + 50, before.top + 30, before.right + 50, before.bottom + 30};
    EXPECT_EQ(ruler.rulerWindowPlace(), moved);
    EXPECT_TRUE(aWindowLiesAt(moved)) << "moved";
    ASSERT_TRUE(SetWindowPos(window_, 0, kWindowX, kWindowY, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
    EXPECT_TRUE(aWindowLiesAt(before)) << "moved back";

    // A new size places it again (the content's place is the view's own here).
    const int32_t redraws = ruler.redrawCount();
    ASSERT_TRUE(SetWindowPos(window_, 0, 0, 0, 720, 540, SWP_NOMOVE | SWP_NOZORDER));
    EXPECT_GT(ruler.redrawCount(), redraws);
    EXPECT_TRUE(aWindowLiesAt(expected())) << "sized";

    // The layout handed to another window: hidden, waiting to be placed again; the window
    // has its own procedure back, and a move no longer reaches the ruler.
    SendMessageA(window_, kTransferLayoutMessage, 0, 0);
    EXPECT_FALSE(ruler.shown());
    EXPECT_FALSE(ruler.rulerWindowVisible());
    EXPECT_TRUE(pumpUntil([&] { return !aStripIsViewable(); })) << "the server no longer shows it";
    EXPECT_TRUE(ruler.needsUpdate());
    EXPECT_EQ(ruler.projectWindow(), HWND(0));
    EXPECT_NE(reinterpret_cast<intptr_t>(&TabRuler::rulerWindowProc), GetWindowLongPtrA(window_, GWL_WNDPROC));
    const SysRect place = ruler.rulerWindowPlace();
    ASSERT_TRUE(SetWindowPos(window_, 0, kWindowX + 5, kWindowY, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
    EXPECT_EQ(ruler.rulerWindowPlace(), place);
    ASSERT_TRUE(SetWindowPos(window_, 0, kWindowX, kWindowY, 0, 0, SWP_NOSIZE | SWP_NOZORDER));

    // Shown again, then the window ends under it: the ruler forgets the window.
    show();
    ASSERT_TRUE(ruler.shown());
    EXPECT_FALSE(ruler.needsUpdate());
    ASSERT_EQ(ruler.projectWindow(), window_);
    content_.reset();
    view_->setPort(nullptr);
    PortDispose(port_);
    port_ = nullptr;
    DestroyWindow(window_);
    EXPECT_FALSE(ruler.shown());
    EXPECT_FALSE(ruler.rulerWindowVisible());
    EXPECT_EQ(ruler.projectWindow(), HWND(0));
}

// Placed with the next move ignored, the ruler stays where it is for one move of the layout
// window and follows the next; a size of nothing does not place it again.
TEST_F(TabRulerWindowTest, TheMoveAfterAPlacementThatIgnoresItIsNotFollowed) {
    TabRuler* const shownRuler = openAndShow();
    ASSERT_TRUE(shownRuler);
    TabRuler& ruler = *shownRuler;
    ruler.placeRuler(true);
    EXPECT_TRUE(ruler.ignoreNextMove());
    const SysRect place = ruler.rulerWindowPlace();
    ASSERT_TRUE(SetWindowPos(window_, 0, kWindowX + 20, kWindowY, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
    EXPECT_EQ(ruler.rulerWindowPlace(), place);
    EXPECT_FALSE(ruler.ignoreNextMove());
    ASSERT_TRUE(SetWindowPos(window_, 0, kWindowX + 30, kWindowY, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
    EXPECT_NE(ruler.rulerWindowPlace(), place);

    const int32_t redraws = ruler.redrawCount();
    SendMessageA(window_, WM_SIZE, 0, 0);
    EXPECT_EQ(ruler.redrawCount(), redraws);
}

// A ruler destroyed while shown gives the window its own procedure back.
TEST_F(TabRulerWindowTest, ADestroyedRulerGivesTheWindowItsProcedureBack) {
    const intptr_t own = GetWindowLongPtrA(window_, GWL_WNDPROC);
    shown_.open(1);
    show();
    ASSERT_TRUE(tabRulerSingleton().shown());
    ASSERT_NE(GetWindowLongPtrA(window_, GWL_WNDPROC), own);
    shown_.close();
    destroyRulerSingleton();
    EXPECT_EQ(GetWindowLongPtrA(window_, GWL_WNDPROC), own);
    EXPECT_TRUE(SetWindowPos(window_, 0, kWindowX + 5, kWindowY, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
}

// The strip as its window shows it: the line, ticks below it, the indent markers and a tab
// stop above it, each at the pixel of its position; drawn again when a stop is added.
TEST_F(TabRulerWindowTest, TheStripShowsItsTicksIndentsAndStops) {
    const HWND window = openAndShowWindow();
    ASSERT_TRUE(window);
    TabRuler& ruler = tabRulerSingleton();
    ASSERT_TRUE(TabEditorSetTab(ruler.record(), kRulerTabRight, ' ', '.', 100 * kPt));
    ruler.notifyRulerRedraw(kRulerStripItem, false);
    Raster picture;
    constexpr uint32_t kInk = 0x000000, kPaper = 0xFFFFFF;
    const int32_t line = 11 * kRulerMetric / 15 - 1;
    const int32_t stop = ruler.pixelOfPosition(100 * kPt), left = ruler.pixelOfPosition(0);
    const auto at = [&](int32_t x, int32_t y) { return picture.rgb(x, y) & 0xFFFFFF; };
    EXPECT_TRUE(pumpUntil([&] {
        ComposeWindowPicture(window, &picture);
        return picture.width() > stop + 5 && at(stop, line - 3) == kInk;
    })) << "the stop is drawn";
    if (const char* dir = std::getenv("TEST_TMPDIR")) RasterWritePng(picture, (std::string(dir) + "/tab_ruler_strip.png").c_str());
    ASSERT_GT(picture.width(), stop + 5);
    EXPECT_EQ(at(picture.width() / 2, line), kInk) << "the line";
    EXPECT_EQ(at(left, line - 2), kInk) << "the left indent marker";
    EXPECT_EQ(at(left, line - 8), kInk) << "the first-line marker";
    EXPECT_EQ(at(stop - 3, line - 1), kInk) << "a right stop's foot goes left";
    EXPECT_EQ(at(stop + 3, line - 1), kPaper);
    EXPECT_EQ(at((left + stop) / 2, line - 4), kPaper) << "nothing between the markers";
    // A major tick at the strip's origin runs down to the bottom; minor ones are shorter.
    EXPECT_EQ(at(left - 0, picture.height() - 1), kInk);
    EXPECT_EQ(at(left, line + 2), kInk);
    int32_t shortTicks = 0;
    for (int32_t x = left + 1; x < stop; ++x)
        shortTicks += at(x, picture.height() - 2) == kInk && at(x, line + 2) == kPaper;
    EXPECT_GT(shortTicks, 0);
}

// The right indent marker is drawn unless the program's language code is 2.
TEST_F(TabRulerWindowTest, LanguageCodeTwoLeavesTheRightIndentMarkerOff) {
    const HWND window = openAndShowWindow();
    ASSERT_TRUE(window);
    TabRuler& ruler = tabRulerSingleton();
    // The program's resources, as start-up opens them; its 'LANG' 10 is changed in memory.
    const bool opened = appResourceFile < 0 && openApplicationResources() == noErr;
    const Handle lang = ResourceGet(fourCC("LANG"), 10);
    ASSERT_TRUE(lang && HandleSize(lang) >= 2);
    ruler.record().paragraph.rightIndent = 40 * kPt;
    const int32_t right = ruler.pixelOfPosition(ruler.record().columnWidth - 40 * kPt);
    const int32_t line = 11 * kRulerMetric / 15 - 1;
    // Each round changes the pixel, so the window is waited for until it shows the change.
    for (const int16_t code : {int16_t(0), int16_t(2), int16_t(0)}) {
        SCOPED_TRACE(code);
        (*lang)[0] = uint8_t(code);
        (*lang)[1] = 0;
        readLanguageCode();
        ASSERT_EQ(languageCode(), code);
        ruler.notifyRulerRedraw(kRulerStripItem, false);
        Raster picture;
        const uint32_t expected = code == 2 ? 0xFFFFFF : 0x000000;
        EXPECT_TRUE(pumpUntil([&] {
            ComposeWindowPicture(window, &picture);
            return picture.width() > right + 5 && (picture.rgb(right, line - 2) & 0xFFFFFF) == expected;
        }));
    }
    if (opened) ResourceCloseFile(appResourceFile);
}

// A procedure put in front of the ruler's while it shows keeps its place when the ruler is
// hidden and shown again; each message passes through both once.
WindowProc gBelowOther = nullptr;
int32_t gOtherMoves = 0;
LRESULT otherWindowProc(HWND w, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_MOVE) ++gOtherMoves;
    return CallWindowProcA(gBelowOther, w, message, wParam, lParam);
}

TEST_F(TabRulerWindowTest, AProcedurePutInAfterTheRulersKeepsItsPlace) {
    TabRuler* const shownRuler = openAndShow();
    ASSERT_TRUE(shownRuler);
    TabRuler& ruler = *shownRuler;
    gOtherMoves = 0;
    gBelowOther = reinterpret_cast<WindowProc>(
        SetWindowLongPtrA(window_, GWL_WNDPROC, reinterpret_cast<intptr_t>(&otherWindowProc)));
    ASSERT_EQ(gBelowOther, &TabRuler::rulerWindowProc);
    ruler.setRulerShown(false);
    EXPECT_EQ(GetWindowLongPtrA(window_, GWL_WNDPROC), reinterpret_cast<intptr_t>(&otherWindowProc));
    show();
    ASSERT_TRUE(ruler.shown());
    EXPECT_EQ(GetWindowLongPtrA(window_, GWL_WNDPROC), reinterpret_cast<intptr_t>(&otherWindowProc));
    const SysRect before = ruler.rulerWindowPlace();
    ASSERT_TRUE(SetWindowPos(window_, 0, kWindowX + 50, kWindowY + 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
    EXPECT_EQ(gOtherMoves, 1);
    EXPECT_EQ(ruler.rulerWindowPlace(), (SysRect{before.left + 50, before.top + 30, before.right + 50, before.bottom + 30}));
    // The other procedure goes: the ruler's is in front again and leaves with the ruler.
    SetWindowLongPtrA(window_, GWL_WNDPROC, reinterpret_cast<intptr_t>(gBelowOther));
    shown_.close();
    destroyRulerSingleton();
    EXPECT_NE(GetWindowLongPtrA(window_, GWL_WNDPROC), reinterpret_cast<intptr_t>(&TabRuler::rulerWindowProc));
    EXPECT_TRUE(SetWindowPos(window_, 0, kWindowX, kWindowY, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
}

// A procedure put in under the ruler's (the window's own) hears every message to the
// window's end, whether the ruler shows or was hidden under a later procedure.
int32_t gOwnDestroys = 0, gOwnLastMessages = 0;
WindowProc gBelowOwn = nullptr;
LRESULT ownWindowProc(HWND w, uint32_t message, WPARAM wParam, LPARAM lParam) {
    gOwnDestroys += message == WM_DESTROY;
    gOwnLastMessages += message == WM_NCDESTROY;
    return CallWindowProcA(gBelowOwn, w, message, wParam, lParam);
}

TEST_F(TabRulerWindowTest, TheWindowsOwnProcedureHearsItsEndUnderTheRulers) {
    for (const bool hiddenFirst : {false, true}) {
        SCOPED_TRACE(hiddenFirst ? "hidden first" : "shown");
        gOwnDestroys = gOwnLastMessages = 0;
        gBelowOwn = reinterpret_cast<WindowProc>(
            SetWindowLongPtrA(window_, GWL_WNDPROC, reinterpret_cast<intptr_t>(&ownWindowProc)));
        if (!hiddenFirst) shown_.open(1);
        show();
        TabRuler& ruler = tabRulerSingleton();
        ASSERT_TRUE(ruler.shown());
        gBelowOther = reinterpret_cast<WindowProc>(
            SetWindowLongPtrA(window_, GWL_WNDPROC, reinterpret_cast<intptr_t>(&otherWindowProc)));
        ASSERT_EQ(gBelowOther, &TabRuler::rulerWindowProc);
        if (hiddenFirst) ruler.setRulerShown(false);
        content_.reset();
        view_->setPort(nullptr);
        PortDispose(port_);
        port_ = nullptr;
        ASSERT_TRUE(DestroyWindow(window_));
        EXPECT_EQ(gOwnDestroys, 1);
        EXPECT_EQ(gOwnLastMessages, 1);
        EXPECT_FALSE(ruler.shown());
        EXPECT_EQ(ruler.projectWindow(), HWND(0));

        // A new window for the second round.
        window_ = CreateWindowExA(0, "RulerViewWindow", "Layout", WS_POPUP | WS_VISIBLE, kWindowX, kWindowY, 700, 520,
                                  0, 0, 0, nullptr);
        ASSERT_TRUE(window_);
        port_ = PortNewForWindow(window_);
        view_->setPort(port_);
        content_.emplace(*view_, port_);
    }
}

// Two rulers over one window at once: each hears its moves, and each lets go on its own;
// the window has its own procedure back when both have.
TEST_F(TabRulerWindowTest, TwoRulersHearOneWindow) {
    const intptr_t own = GetWindowLongPtrA(window_, GWL_WNDPROC);
    TabRuler* const first = openAndShow();
    ASSERT_TRUE(first);
    auto second = std::make_unique<TabRuler>();
    second->setView(view_);
    second->reloadRuler(box_);
    second->setRulerShown(true);
    ASSERT_TRUE(second->shown());
    ASSERT_EQ(second->projectWindow(), window_);
    // How far the ruler's window goes when the layout window is moved to x.
    const auto shift = [&](TabRuler& ruler, int32_t x) {
        const int32_t before = ruler.rulerWindowPlace().left;
        EXPECT_TRUE(SetWindowPos(window_, 0, x, kWindowY, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
        return ruler.rulerWindowPlace().left - before;
    };
    EXPECT_EQ(shift(*first, kWindowX + 10), 10);
    EXPECT_EQ(shift(*second, kWindowX), -10);
    first->setRulerShown(false);
    EXPECT_NE(GetWindowLongPtrA(window_, GWL_WNDPROC), own) << "the second still hears the window";
    EXPECT_EQ(shift(*first, kWindowX + 10), 0);
    EXPECT_EQ(shift(*second, kWindowX), -10);
    second.reset();
    EXPECT_EQ(GetWindowLongPtrA(window_, GWL_WNDPROC), own);
    show();
    ASSERT_TRUE(first->shown());
    EXPECT_EQ(shift(*first, kWindowX + 10), 10);
}

}  // namespace
