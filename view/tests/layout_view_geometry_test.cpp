/*
 * Checks the layout view's scaling, scrolling range, page placement, display flags and zoom steps,
 * and the menu that flips the display toggles. The view tests share a fixture that puts a fresh
 * document's view at 100 % over a 300 pixel high window; they then write scroll positions, spread
 * counts and modes straight into the record and the view before asking a geometry function.
 * Scaling comes first, because it sets the band pitch (rowHeight) that the range and origin
 * functions work from. visiblePageRange leaves its result in the view's firstVisibleRow and
 * lastVisibleRow. Process-wide state such as the screen factor, the drawing target, the zoom
 * settings and the paint flag has to be put back, or it reaches the next test.
 */
#include <gtest/gtest.h>

#include "document/display_toggles.h"
#include "document/layout_view.h"
#include "document/tests/layout_fixtures.h"
#include "document/tests/scoped_test_document.h"
#include "document/view_pages.h"
#include "document/view_control.h"
#include "document/view_registry.h"
#include "modules/hook_bus.h"
#include "shell/commands/run_command.h"
#include "toolbox/api_error.h"
#include "toolbox/fixed_math.h"
#include "toolbox/ui/menu_bar.h"
#include "view/display_toggles_menu.h"
#include "view/layout_view_geometry.h"

namespace {

// A control that gives the view its content rectangle.
class AreaControl : public ViewControl {
public:
    explicit AreaControl(IntRect r) : rect(r) {}
    // Reads rect anew on each call, so a test resizes the window just by assigning area.rect, as
    // the page area test does.
    void contentRect(IntRect* out) override { *out = rect; }
    IntRect rect;
};

// Sets the global screen factor for one scope. saved is initialized before the constructor's body
// overwrites the global, and the destructor puts the old value back however the scope is left.
struct ScreenFactor {
    explicit ScreenFactor(Fixed f) : saved(screenScaleFactor) { screenScaleFactor = f; }
    ~ScreenFactor() { screenScaleFactor = saved; }
    Fixed saved;
};

// A view of a fresh document with `spreads` spreads, 400 x 300 pixels visible.
class ViewGeometryTest : public ::testing::Test {
protected:
    // Only the spread counts are set here and no spreads are built, which is enough for band
    // arithmetic. Tests that need real pages call giveSpreads themselves.
    void SetUp() override {
        doc.record().settings.documentSpreadCount = 5;
        doc.record().settings.masterSpreadCount = 2;
        view = doc.record().layoutView;
        ASSERT_NE(view, nullptr);
        view->registerControl(&area);
        // setViewScale does nothing when asked for the scale the view already holds. Clearing it
        // first makes the next call compute zoom and rowHeight even if the new view already stands
        // at 100 %.
        view->scale = 0;
        view->setViewScale(kFixedOne);
    }
    // area is declared after doc and so is destroyed before it. The view must let go of the
    // control here, while both still exist.
    void TearDown() override { view->unregisterControl(&area); }
    ScopedTestDocument doc;
    AreaControl area{{0, 0, 400, 300}};
    LayoutView* view = nullptr;
};

}  // namespace

// The limit is 9.2312 divided by the screen factor, cut to hundredths and held at 8.0. For a
// factor of 2.0 the quotient 4.6156 becomes 4.61, and 4.61 x 65536 = 302120.96 is cut again to
// 302120, which is 0x49C28.
TEST(ScreenScaleLimitTest, FollowsTheScreenFactorInHundredths) {
    struct Case { Fixed factor, want; const char* why; };
    const Case cases[] = {
        {kFixedOne, 0x80000, "9.2312 is above the 8.0 ceiling"},
        {0x15555, 0x6EB85, "1.3333: 6.92 (hundredths of 6.9236)"},
        {0x20000, 0x49C28, "2.0: 4.61, not 4.6156"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Lives for one pass of the loop, so each case starts from the factor that was there
        // before the test.
        ScreenFactor f(c.factor);
        EXPECT_EQ(screenScaleLimit(), c.want);
    }
}

// The rows that expect 0x80000 rest on a screen factor low enough for the 8.0 ceiling to apply.
// The test takes the global factor as it finds it, so a test that changes the factor has to
// restore it.
TEST_F(ViewGeometryTest, SetViewScaleHoldsTheScreenLimitExceptOffscreen) {
    struct Case { int16_t target; Fixed requested, wantScale; int16_t wantPitch; const char* why; };
    const Fixed band = spreadBandHeight(&doc.record());
    // The pitch in whole pixels: the band less 2.5 points (0x28000) is scaled, then 3.5 pixels
    // (0x38000) that do not scale are added and the fraction is dropped. At 100 % this comes to
    // the band plus 1, and at scale 0 to 3. The sum is taken in 64 bits because the scaled product
    // may lie near the top of 32 bits.
    const auto pitchAt = [band](Fixed s) {
        return static_cast<int16_t>((int64_t{FixedMultiply(band - 0x28000, s)} + 0x38000) >> 16);
    };
    const Case cases[] = {
        {0, 0xA0000, 0x80000, pitchAt(0x80000), "10.0 on screen is 8.0"},
        {-1, 0xA0000, 0xA0000, pitchAt(0xA0000), "off-screen lifts the limit"},
        {-2, 0xA0000, 0xA0000, pitchAt(0xA0000), "a device lifts the limit"},
        {3, 0xA0000, 0x80000, pitchAt(0x80000), "PostScript keeps it"},
        {0, kFixedOne, kFixedOne, static_cast<int16_t>((band + 0x10000) >> 16), "100 % is the band plus a pixel"},
        {0, 0x8000, 0x8000, pitchAt(0x8000), "50 %"},
        {0, 1, 1, pitchAt(1), "the least step: no lower limit"},
        {0, 0, 0, 3, "zero: only the 3.5 pixels are left"},
        {0, -kFixedOne, -kFixedOne, 1, "negative: no band, the pitch is held at one pixel"},
        {0, INT32_MIN, INT32_MIN, 1, "the most negative scale"},
        {0, INT32_MAX, 0x80000, pitchAt(0x80000), "the largest request on screen is the limit"},
        {-1, INT32_MAX, INT32_MAX, INT16_MAX, "off-screen the largest scale keeps the widest band"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The target must be in force before setViewScale runs, since it decides whether the
        // screen limit applies. It ends with the pass.
        DrawingTargetScope target(c.target);
        view->scale = 0x12345;  // not the requested scale: it is set
        view->setViewScale(c.requested);
        EXPECT_EQ(view->scale, c.wantScale);
        EXPECT_EQ(view->zoom, c.wantScale);
        EXPECT_EQ(view->rowHeight, c.wantPitch);
        // The largest scroll divided by even the widest pitch gives a row far beyond 5 (INT32_MAX
        // / 32767 is 65538), so the range has to be held at the spread count.
        view->verticalScroll = INT32_MAX;
        visiblePageRange(*view);  // never a division by a zero pitch
        EXPECT_EQ(view->lastVisibleRow, c.wantPitch > 0 ? 5 : 0);
        view->verticalScroll = 0;
    }
}

// The shortcut compares the requested scale with view->scale alone. The planted zoom and rowHeight
// survive the second call, which shows that nothing was computed; code that needs a fresh pitch at
// the same scale must clear view->scale first.
TEST_F(ViewGeometryTest, TheSameScaleTwiceRecomputesNothing) {
    view->setViewScale(0x20000);
    view->zoom = 0x12345;  // as if the document factor had changed meanwhile
    view->rowHeight = 7;
    view->setViewScale(0x20000);
    EXPECT_EQ(view->zoom, 0x12345);
    EXPECT_EQ(view->rowHeight, 7);
}

TEST_F(ViewGeometryTest, VisibleRangeAndPageVisibility) {
    const int16_t pitch = view->rowHeight;
    // The table below needs a band taller than the 300 pixel window; otherwise the row at the top
    // would show more than one band.
    ASSERT_GT(pitch, 300);
    struct Case { int32_t verticalScroll; uint8_t master; int16_t masterPage; int16_t first, last; const char* why; };
    // Rows count from 1: the first is scroll / pitch + 1, and the last is the band that holds the
    // window's bottom. At pitch - 100 the window shows the last 100 pixels of band 1 and the first
    // 200 of band 2. At pitch x 9 the row would be 10 and is held at 5.
    const Case cases[] = {
        {0, 0, 0, 1, 1, "top: one band fills 300 pixels"},
        {pitch - 100, 0, 0, 1, 2, "two bands meet in the window"},
        {pitch * 4 + 10, 0, 0, 5, 5, "the last band"},
        {pitch * 9, 0, 0, 5, 5, "past the end: held at the spread count"},
        {pitch * 3, 1, 2, 2, 2, "master mode shows the master page whatever the scroll"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        view->verticalScroll = c.verticalScroll;
        view->showingMaster = c.master;
        view->masterPage = c.masterPage;
        visiblePageRange(*view);
        EXPECT_EQ(view->firstVisibleRow, c.first);
        EXPECT_EQ(view->lastVisibleRow, c.last);
    }
    // Back to document mode. The stored range still reads 2 to 2 from the table's last row, so the
    // answers below for spread 1 must come from the scroll and not from that range.
    view->showingMaster = 0, view->masterPage = 0;
    view->verticalScroll = pitch - 100;
    EXPECT_FALSE(isPageVisibleInView(*view, kNoSpread));
    EXPECT_FALSE(isPageVisibleInView(*view, 0));
    EXPECT_TRUE(isPageVisibleInView(*view, 1));
    EXPECT_TRUE(isPageVisibleInView(*view, 2));
    EXPECT_FALSE(isPageVisibleInView(*view, 3));
    // 0 and 6 lie outside the spreads 1 to 5 and are refused, whereas the range function holds a
    // row past the end at the last spread.
    EXPECT_FALSE(isPageVisibleInView(*view, 6));
    view->verticalScroll = pitch;  // band 1 lies wholly above the window
    EXPECT_FALSE(isPageVisibleInView(*view, 1));
    // A master spread numbered beyond the document's spreads is still the one shown.
    doc.record().settings.documentSpreadCount = 1;
    // Two masters against one document spread: checking spread 2 against the document's count
    // would wrongly refuse it.
    doc.record().settings.masterSpreadCount = 2;
    view->showingMaster = 1, view->masterPage = 2, view->verticalScroll = 0;
    EXPECT_TRUE(isPageVisibleInView(*view, 2));
    EXPECT_TRUE(isPageVisibleInView(*view, 1)) << "any spread asked is the master shown";
    view->showingMaster = 0, view->masterPage = 0;
    doc.record().settings.documentSpreadCount = 5;
    // At this scroll the geometry alone would show spread 2 and not spread 5. The stored range set
    // next, 4 to 5, says the opposite, so the answers tell which of the two was used.
    view->verticalScroll = pitch;
    // While painting, the range the paint loop runs over answers.
    view->firstVisibleRow = 4, view->lastVisibleRow = 5;
    pagePaintInProgress = 1;
    EXPECT_TRUE(isPageVisibleInView(*view, 5));
    EXPECT_FALSE(isPageVisibleInView(*view, 2));
    // The flag is global. Left set, it would make later visibility questions answer from a stored
    // range.
    pagePaintInProgress = 0;
}

TEST_F(ViewGeometryTest, EdgesOfTheRange) {
    doc.record().settings.documentSpreadCount = 0;
    visiblePageRange(*view);
    // No spreads gives the empty range 1 to 0, over which a loop from first to last runs zero
    // times.
    EXPECT_EQ(view->firstVisibleRow, 1);
    EXPECT_EQ(view->lastVisibleRow, 0);
    doc.record().settings.documentSpreadCount = 5;
    view->rowHeight = 0;  // before the first scale: no division
    visiblePageRange(*view);
    EXPECT_EQ(view->lastVisibleRow, 0);
    EXPECT_FALSE(isPageVisibleInView(*view, 1));
    // The view's scale is still 100 %, so without this the next call would return early and leave
    // rowHeight at 0.
    view->scale = 0;
    view->setViewScale(kFixedOne);
    // One spread at a time.
    doc.record().typeSettings.flags0 |= 0x20;
    doc.record().ownTypeSettings.flags0 |= 0x20;
    // The scroll at which bands 1 and 2 meet in the window. Without the flag the range would be 1
    // to 2; with it the last row equals the first.
    view->verticalScroll = view->rowHeight - 100;
    visiblePageRange(*view);
    EXPECT_EQ(view->lastVisibleRow, view->firstVisibleRow);
    // The one-spread flag is still set here, so the overview mode is seen to override it.
    view->viewFlags |= kViewOverviewMode;  // the overview shows every band again
    visiblePageRange(*view);
    EXPECT_EQ(view->lastVisibleRow, 2);
    // Drawing for PostScript: everything is visible.
    DrawingTargetScope target(kDrawPostScript);
    // The target scope lasts to the end of the test. The rectangle is now the widest that 16-bit
    // coordinates hold symmetrically, no longer the 400 x 300 window.
    const IntRect r = viewVisibleRect(*view);
    EXPECT_EQ(r.left, -32767);
    EXPECT_EQ(r.bottom, 32767);
    IntRect far{30000, 30000, 30010, 30010};
    // A rectangle at 30000 lies far outside the window but inside the PostScript bounds, so the
    // intersection is not empty and leaves its left edge unchanged.
    EXPECT_TRUE(intersectWithViewRect(*view, &far));
    EXPECT_EQ(far.left, 30000);
}

TEST_F(ViewGeometryTest, PageOriginsFollowScrollAndToggle) {
    const int16_t pitch = view->rowHeight;
    view->verticalScroll = 10;
    view->horizontalScroll = 0x10005;  // only the low 16 bits count
    IntPoint p{};
    DisplayToggles::instance().setState(0, 0);
    pageOriginInView(*view, 2, &p);
    EXPECT_EQ(p.h, -5);
    // Band 2 starts one pitch down, and the scroll of 10 moves it up: pitch - 10.
    EXPECT_EQ(p.v, pitch - 10);
    // Both drawing roads draw a band at one origin, whatever the scale.
    for (const Fixed scale : {Fixed{0x1999}, kFixedOne, Fixed{0x30000}, Fixed{0x80000}}) {
        SCOPED_TRACE(scale);
        view->scale = 0;
        view->setViewScale(scale);
        // Spread 1's band starts at 0 and the scroll counts in pixels, so its origin stays (-5,
        // -10) at each scale and with either value. Ending on 1 leaves toggle 0 on, the state the
        // menu test below expects at its start.
        for (const int16_t toggle : {0, 1}) {
            DisplayToggles::instance().setState(0, toggle);
            pageOriginInView(*view, 1, &p);
            EXPECT_EQ(p.h, -5);
            EXPECT_EQ(p.v, -10);
        }
    }
    // A spread that does not exist gets an origin far above the window instead of an error, so a
    // caller that draws there anyway puts nothing on screen.
    for (int16_t s : {kNoSpread, int16_t{6}}) {
        pageOriginInView(*view, s, &p);
        EXPECT_EQ(p.h, 0);
        EXPECT_LT(p.v, -30000) << "off screen";
    }
    view->showingMaster = 1;
    pageOriginInView(*view, 2, &p);  // master spreads share one band
    EXPECT_EQ(p.v, -10);
    pageOriginInView(*view, 3, &p);  // only two masters
    EXPECT_LT(p.v, -30000);
    view->showingMaster = 0;
}

TEST_F(ViewGeometryTest, PageAreaKeepsTopAndBottomOutsideMasterMode) {
    view->horizontalScroll = 0;
    view->verticalScroll = 0;
    // 2050 wide and 30040 high. Only the size should reach the result; the offset of (-50, -40)
    // must not.
    area.rect = {-50, -40, 2000, 30000};
    doc.record().settings.documentSpreadCount = 1;
    IntRect out{};
    const uint32_t handle = viewHandle(view);
    ASSERT_EQ(viewPageArea(handle, &out), 0);
    const IntRect b = viewDocumentBounds(*view);
    // The visible area in view pixels: the control's size from (0, 0).
    EXPECT_EQ(out.left, 0);
    // The width is cut to the document's bounds plus one pixel because the control is wider. The
    // height is not cut until master mode is on.
    EXPECT_EQ(out.right, b.right + 1);
    EXPECT_EQ(out.top, 0);
    EXPECT_EQ(out.bottom, 30040) << "the document is shorter, the area is not";
    view->showingMaster = 1, view->masterPage = 1;
    ASSERT_EQ(viewPageArea(handle, &out), 0);
    EXPECT_EQ(out.top, 0);
    EXPECT_EQ(out.bottom, b.bottom + 1);
    view->showingMaster = 0, view->masterPage = 0;
    // 5 answers a missing output pointer and 4 a handle that names no view.
    EXPECT_EQ(viewPageArea(handle, nullptr), 5);
    EXPECT_EQ(viewPageArea(0, &out), 4);
    double l, t, r, bt;
    EXPECT_EQ(apiViewPageAreaReals(0x7FFFFFFF, &l, &t, &r, &bt), 4);
    EXPECT_EQ(apiViewPageAreaReals(handle, &l, &t, &r, &bt), 0);
    EXPECT_EQ(l, 0.0);
}

TEST_F(ViewGeometryTest, FlagAccessorsChangeOneBit) {
    // The high half starts all ones, so an accessor that wrote the whole word or cleared a
    // neighbour would show in the comparisons.
    view->viewFlags = 0xFFFF0000u;
    setViewDisplayFlagA(*view, true);
    setViewGuidesShown(*view, true);
    EXPECT_EQ(view->viewFlags, 0xFFFF0220u);
    // With both arguments set, only the guides flip: bit 0x200 goes, 0x20 from the first setter
    // stays, and the grid bit is not touched.
    toggleGuidesOrGrid(*view, 1, 1);  // guides win
    EXPECT_EQ(view->viewFlags, 0xFFFF0020u);
    toggleGuidesOrGrid(*view, 0, 1);
    EXPECT_TRUE(viewShowsBaselineGrid(*view));
    setViewBaselineGrid(*view, false);
    setViewDisplayFlagA(*view, false);
    EXPECT_EQ(view->viewFlags, 0xFFFF0000u);
}

TEST_F(ViewGeometryTest, ZoomStepsStayWithinTheSettingsAndTheScreen) {
    EXPECT_EQ(nextZoomStep(*view, false), view->zoom) << "no settings";
    const ZoomSettings z{0xC0000, 0x4000, 0x30000};
    // The global points at a local object, so it must be cleared before this test returns.
    zoomSettings = &z;
    view->zoom = 0x60000;
    // 6.0 plus the step of 3.0 is 9.0. The screen limit is asked of the starting zoom, not of the
    // result; setViewScale is what holds the result to 8.0 on screen.
    EXPECT_EQ(nextZoomStep(*view, false), 0x90000) << "below the screen limit a whole step is taken";
    view->zoom = 0x80000;
    EXPECT_EQ(nextZoomStep(*view, false), 0x80000) << "at the screen limit";
    view->zoom = 0x10000;
    // 1.0 less 3.0 would be -2.0, below the minimum of 0.25.
    EXPECT_EQ(nextZoomStep(*view, true), 0x4000) << "raised to the minimum";
    zoomSettings = nullptr;
}

// The toggles' menu through hooks 6, 7 and 618.
TEST(DisplayTogglesMenuTest, HooksBuildUpdateAndFlipToggleFour) {
    // The bus has to run before installDisplayHooks, whose handlers the calls below reach through
    // it.
    startHookBus();
    MenuBarReset();
    DisplayToggles& t = DisplayToggles::instance();
    for (int32_t key : kDisplayToggleKeys) EXPECT_EQ(displayToggle(key), 1) << key;
    installDisplayHooks();
    HookParameterBlock plain{};
    callHookHandlers(kHookAllModules, kHookBuildMenus, &plain, 0, nullptr);
    ASSERT_NE(t.submenu, 0u);
    EXPECT_EQ(MenuBarItemSubmenu(mainMenuBar, t.submenuCommandId), t.submenu);
    EXPECT_EQ(MenuBarItemCount(t.submenu), 6);
    EXPECT_EQ(MenuBarItemAt(t.submenu, 0), t.toggleCommandIds[0]);
    // toggleCommandIds is indexed by toggle key and not by menu position: key 6 stands at position
    // 4.
    EXPECT_EQ(MenuBarItemAt(t.submenu, 4), t.toggleCommandIds[6]);
    std::string blank = "x";
    MenuBarItemText(t.submenu, MenuBarItemAt(t.submenu, 2), &blank);
    EXPECT_EQ(blank, "");

    // Sends one command the way the shell would, through the claim hook. The toggle flips as a
    // side effect while claimed stays 0.
    auto command = [](uint16_t id) {
        ClaimCommandHookBlock b{};
        b.commandId = static_cast<int16_t>(id);
        callHookHandlers(kHookAllModules, kHookClaimCommand, &b, 0, nullptr);
        EXPECT_EQ(b.claimed, 0) << "the command is not claimed: it goes on";
    };
    command(t.toggleCommandIds[4]);
    EXPECT_EQ(displayToggle(4), 0);
    std::string before4, before0, after4, after0;
    // Item texts are brought up to date by the update hook, so it is called after each flip and
    // before the texts are read. after4 is read while toggle 4 is off, before4 once it is on
    // again.
    callHookHandlers(kHookAllModules, kHookUpdateMenus, &plain, 0, nullptr);
    MenuBarItemText(t.submenu, t.toggleCommandIds[4], &after4);
    MenuBarItemText(t.submenu, t.toggleCommandIds[0], &after0);
    command(t.toggleCommandIds[4]);
    callHookHandlers(kHookAllModules, kHookUpdateMenus, &plain, 0, nullptr);
    MenuBarItemText(t.submenu, t.toggleCommandIds[4], &before4);
    MenuBarItemText(t.submenu, t.toggleCommandIds[0], &before0);
    EXPECT_EQ(displayToggle(4), 1) << "twice returns it to on";
    EXPECT_NE(after4, before4) << "toggle 4's off text, then its on text";
    EXPECT_EQ(after0, before0) << "toggle 0 shows its on text both times";
    // Neither toggle 0's own command nor an id outside the menu changes a toggle; of the commands
    // sent here only toggle 4's does.
    command(t.toggleCommandIds[0]);
    command(0x7FFF);
    for (int32_t key : kDisplayToggleKeys) EXPECT_EQ(displayToggle(key), 1) << key;
    // Slots 3528 and 3529.
    uint8_t on = 9;
    EXPECT_EQ(apiSetDisplayToggleZero(0), 0);
    EXPECT_EQ(apiDisplayToggleZero(&on), 0);
    EXPECT_EQ(on, 0);
    // Toggle 0 goes back on, because the toggles are one shared instance that outlives this test.
    apiSetDisplayToggleZero(1);
    EXPECT_EQ(apiDisplayToggleZero(nullptr), 5);
    stopHookBus();
    // The instance would otherwise keep a submenu handle and command ids from a menu bar that the
    // reset below discards.
    t.submenu = 0;
    t.submenuCommandId = 0;
    t.toggleCommandIds.clear();
    MenuBarReset();
}

// Pages of real spreads: masters {2}, document spreads of 1, 2 and 1 pages, 612 points
// wide from a 36-point margin.
TEST_F(ViewGeometryTest, PageRectanglesAndTheFirstShownRange) {
    giveSpreads(doc.record(), {2}, {1, 2, 1});
    doc.record().statusFlags |= kStatusPageNumbers;
    view->verticalScroll = 0, view->horizontalScroll = 0;
    IntRect r{};
    int16_t first = -1, last = -1;
    // Without the overview mode both functions decline. The -1 values still standing in first and
    // last show that the range call wrote nothing.
    EXPECT_FALSE(pageRectInView(*view, 2, &r)) << "only with page arithmetic";
    firstShownPageRange(*view, &first, &last);
    EXPECT_EQ(first, -1);
    view->viewFlags |= kViewOverviewMode;
    const int16_t pitch = view->rowHeight;
    ASSERT_TRUE(pageRectInView(*view, 2, &r));
    EXPECT_EQ(r.left, 36);
    EXPECT_EQ(r.right, 36 + 612 + 1);
    // Page 2 is the first page of spread 2, so its top is one pitch down plus 1 pixel.
    EXPECT_EQ(r.top, pitch + 1);
    EXPECT_EQ(r.bottom, pitch + 1 + 792 + 1);
    // The pages stand lower in their spreads by the first page's offset, on screen.
    doc.record().rulerOrigins.firstPageV = 18 << 16;
    ASSERT_TRUE(pageRectInView(*view, 2, &r));
    EXPECT_EQ(r.top, pitch + 18 + 1);
    EXPECT_EQ(r.bottom, pitch + 18 + 1 + 792 + 1);
    doc.record().rulerOrigins.firstPageV = 0;
    ASSERT_TRUE(pageRectInView(*view, 3, &r));
    // Pages are numbered through the spreads: 1, then 2 and 3, then 4. Page 3 starts at 648, one
    // pixel inside page 2's right edge of 649.
    EXPECT_EQ(r.left, 36 + 612) << "the second page of the spread";
    EXPECT_FALSE(pageRectInView(*view, 9, &r)) << "no such page";

    firstShownPageRange(*view, &first, &last);
    EXPECT_EQ(first, 1);
    // Only spread 1 is in the window, yet the range runs on through the next spread: 1 + 2 pages
    // gives 3.
    EXPECT_EQ(last, 3) << "the last page of spread 2, the first spread below the window";
    view->verticalScroll = pitch * 2 + 10;
    firstShownPageRange(*view, &first, &last);
    EXPECT_EQ(first, 4);
    EXPECT_EQ(last, 4) << "every spread to the end is visible: the last page";
}

TEST_F(ViewGeometryTest, RangesOverOneAndVeryManySpreadsAtTheLargestScroll) {
    struct Case { int16_t spreads; int32_t verticalScroll; int16_t first, last; bool lastVisible; const char* why; };
    const int32_t pitch = view->rowHeight;
    const Case cases[] = {
        {1, 0, 1, 1, true, "one spread"},
        {1, INT32_MAX, 1, 1, false, "one spread, scrolled as far as can be"},
        {INT16_MAX, 0, 1, 1, true, "the most spreads, at the top"},
        {INT16_MAX, INT32_MAX, INT16_MAX, INT16_MAX, false, "the most spreads, at the largest scroll"},
        {INT16_MAX, pitch * (INT16_MAX - 1) - 1, INT16_MAX - 1, INT16_MAX, true, "the last two bands"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        doc.record().settings.documentSpreadCount = c.spreads;
        view->verticalScroll = c.verticalScroll;
        visiblePageRange(*view);
        EXPECT_EQ(view->firstVisibleRow, c.first);
        EXPECT_EQ(view->lastVisibleRow, c.last);
        // The range is clamped and always names a row, even when the scroll has passed the
        // document. Visibility is not clamped, hence the separate column.
        EXPECT_EQ(isPageVisibleInView(*view, c.last), c.lastVisible);
        IntPoint origin{};
        pageOriginInView(*view, c.last, &origin);
        if (c.lastVisible) {
            EXPECT_LT(origin.v, 300);
            EXPECT_GT(origin.v, -pitch);
        } else {
            // With one spread the origin is 0 - INT32_MAX. Its low 16 bits alone would read 1,
            // placing the band inside the window.
            EXPECT_LT(origin.v, -30000) << "a band far above the window stays off screen, not wrapped";
        }
    }
}
