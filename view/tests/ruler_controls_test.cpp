// The rulers of a layout window over a document of three spreads: their drawing at three
// zooms and two units (written to PNGs), the spread and page lines where the view puts
// them, the XOR marker, pixel scrolling against a whole redraw, hook 676 and the origin drag.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/current_document.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/layout_view.h"
#include "document/modified_state.h"
#include "document/rulers.h"
#include "document/tests/document_test_support.h"
#include "document/tests/layout_fixtures.h"
#include "document/view_control.h"
#include "document/display_toggles.h"
#include "items/line_frame_geometry.h"
#include "resources/listener_registry.h"
#include "modules/hook_bus.h"
#include "toolbox/clock.h"
#include "toolbox/device_context.h"
#include "toolbox/drawing_port.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/raster.h"
#include "toolbox/tests/temp_file.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/popup_menus.h"
#include "toolbox/ui/windows.h"
#include "view/context_menu.h"
#include "view/layout_view_geometry.h"
#include "view/ruler_controls.h"
#include "document/ruler_guides.h"
#include "items/item_queries.h"
#include "items/spread_page_drawing.h"
#include "items/tests/reference_sheet.h"

#include <cstring>
#include <tuple>

#include "document/layout_type_settings.h"
#include "toolbox/interface_requests.h"

namespace {

constexpr int16_t kW = 420, kH = 320, kT = kRulerThickness;
constexpr Fixed fx(double v) { return static_cast<Fixed>(v * 65536.0 + 0.5); }

LRESULT hostProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

using Pixels = std::vector<uint32_t>;

// A control of the view that answers its content rectangle, as the content control does.
class ContentRectControl : public ViewControl {
public:
    explicit ContentRectControl(IntRect r) : rect_(r) {}
    void contentRect(IntRect* out) override { *out = rect_; }

private:
    IntRect rect_;
};

class Rulers : public DocumentTableTest {
protected:
    void SetUp() override {
        DocumentTableTest::SetUp();
        index = openDocument();
        giveSpreads(doc(), {1}, {2, 2, 1});
        WindowClass c;
        c.proc = hostProc;
        c.className = "RulerHost";
        c.background = GetStockObject(kWhiteBrush);
        RegisterClassA(&c);
        host = CreateWindowExA(0, "RulerHost", "rulers", WS_VISIBLE, 0, 0, kW, kH, 0, 0, 0, nullptr);
        port = PortNewForWindow(host);
        view().setPort(port);
        view().setViewScale(fx(0.25));
        origin = std::make_unique<RulerOriginBox>(&view(), port);
        across = std::make_unique<HorizontalRuler>(&view(), port);
        down = std::make_unique<VerticalRuler>(&view(), port);
        origin->setRect({0, 0, kT, kT});
        across->setRect({kT, 0, kW, kT});
        down->setRect({0, kT, kT, kH});
    }
    void TearDown() override {
        origin.reset();
        across.reset();
        down.reset();
        view().setPort(nullptr);
        switchToDocumentIndex(kNoDocument);
        PortSetCurrent(nullptr);
        PortDispose(port);
        WindowsReset();
        MessageQueueReset();
        InputScriptClear();
        ClockSetVirtual(false);
        DocumentTableTest::TearDown();
    }
    DocumentRecord& doc() { return record(index); }
    LayoutView& view() { return *doc().layoutView; }
    void clearWindow() {
        HDC dc = port->dc;
        SysRect all{0, 0, kW, kH};
        FillRect(dc, &all, HBRUSH(GetStockObject(kWhiteBrush)));
    }
    void drawAll() {
        for (RulerControl* r : rulers()) deliverDraw(r, 0, 0);
    }
    std::vector<RulerControl*> rulers() { return {origin.get(), across.get(), down.get()}; }
    Pixels pixelsOf(const LayoutViewControl& c) {
        const Raster& raster = *WindowRaster(host);
        Pixels out;
        for (int y = c.rect().top; y < c.rect().bottom; ++y)
            for (int x = c.rect().left; x < c.rect().right; ++x) out.push_back(raster.rgb(x, y));
        return out;
    }
    // Where two pictures of a control differ first, "" when they do not.
    static std::string firstDifference(const Pixels& a, const Pixels& b, const LayoutViewControl& c) {
        const int w = c.rect().right - c.rect().left;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            if (a[i] != b[i])
                return "at " + std::to_string(i % w) + ", " + std::to_string(i / w) + " of the control: " + std::to_string(a[i]) + " against " + std::to_string(b[i]);
        return a.size() == b.size() ? "" : "sizes differ";
    }
    bool dark(int x, int y) { return (WindowRaster(host)->rgb(x, y) & 0xFF) < 0x80; }

    DocumentIndex index = kNoDocument;
    HWND host = 0;
    DrawingPort* port = nullptr;
    std::unique_ptr<RulerOriginBox> origin;
    std::unique_ptr<HorizontalRuler> across;
    std::unique_ptr<VerticalRuler> down;
};

TEST_F(Rulers, AreDrawnAtThreeZoomsInTwoUnitsWithSpreadAndPageLinesWhereTheViewPutsThem) {
    struct Case {
        double scale;
        uint8_t unit;
        const char* name;
    };
    const Case cases[] = {{0.25, 0, "rulers-25-inches.png"}, {0.5, 0, "rulers-50-inches.png"},
                          {2.0, 0, "rulers-200-inches.png"}, {0.25, 5, "rulers-25-points.png"},
                          {0.5, 5, "rulers-50-points.png"},  {2.0, 5, "rulers-200-points.png"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc().settings.horizontalUnit = doc().settings.verticalUnit = c.unit;
        view().setViewScale(fx(c.scale));
        clearWindow();
        drawAll();
        EXPECT_EQ(RasterWritePng(*WindowRaster(host), tempPath(c.name).c_str()), 0);
        const int32_t pitch = view().rowHeight;
        ASSERT_GT(pitch, 0);
        // The borders along the content.
        EXPECT_TRUE(dark(kT - 1, kT + 5));
        EXPECT_TRUE(dark(kT + 5, kT - 1));
        // The line at each spread's end (and above the next): pitch apart, from the top.
        for (int32_t i = 1; kT + pitch * i - 1 < kH; ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(dark(2, kT + pitch * i - 1)) << "line above spread " << i + 1;
        }
        // The end of each page of the first spread across: a line down the whole ruler.
        const Fixed margin = 36 << 16, page = 612 << 16;
        for (int f = 1; f <= 2; ++f) {
            const int x = kT + 1 + ScaleCoordinate(margin + f * page, view().viewScale()) - 1;
            if (x >= kW) continue;
            SCOPED_TRACE(f);
            EXPECT_TRUE(dark(x, 1)) << "end of page " << f;
        }
    }
}

// The rulers from 25 % to 800 %, scrolled past the zero point, ruling pages or whole
// spreads, with half-unit labels where the zoom halves the label step. Each case's three
// rulers go into one sheet (the top ruler as a row, the left ruler and the corner as a
// column), compared with the sheet a person has looked at.
TEST_F(Rulers, MatchTheirReferenceSheetsFrom25To800Percent) {
    struct Case {
        double scale;
        uint8_t unit;
        int32_t across, down;  // the view's scroll, pixels
        bool wholeSpread;
    };
    const Case cases[] = {
        {0.25, 0, 0, 0, false},   {0.5, 0, 0, 0, false},     {1.0, 0, 0, 0, false},
        {2.0, 0, 0, 0, false},    {4.0, 0, 0, 0, false},     {8.0, 0, 0, 0, false},
        {2.0, 0, 260, 700, false}, {1.0, 5, 90, 40, true},   {8.0, 6, 5000, 2000, false},
        {0.25, 3, 0, 150, true},
    };
    constexpr int kGap = 4;
    const int count = static_cast<int>(std::size(cases));
    Raster sheet(kW, count * (kT + kGap) + kH, 32);
    sheet.fillRaw(sheet.rawOfRgb(0xFFFFFF));
    for (int i = 0; i < count; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        doc().settings.horizontalUnit = doc().settings.verticalUnit = c.unit;
        doc().rulerOrigins.flags = c.wholeSpread ? kRulersMeasureSpreads : 0;
        view().setViewScale(fx(c.scale));
        view().horizontalScroll = c.across;
        view().verticalScroll = c.down;
        clearWindow();
        drawAll();
        const Raster& window = *WindowRaster(host);
        // The top ruler (with the corner) as the case's row.
        for (int y = 0; y < kT; ++y)
            for (int x = 0; x < kW; ++x) sheet.setRaw(x, i * (kT + kGap) + y, sheet.rawOfRgb(window.rgb(x, y)));
        // The left ruler as the case's column below the rows.
        const int column = i * (kT + kGap + 2);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kT && column + x < kW; ++x)
                sheet.setRaw(column + x, count * (kT + kGap) + y, sheet.rawOfRgb(window.rgb(x, y)));
    }
    // The labels are the system font's, anti-aliased: another build of the font code may
    // shade their edges a little differently, so a few pixels may stray (the ticks' places
    // are checked exactly in the document's ruler tests).
    expectSheetWithin(sheet, "rulers.png", kNearTolerance, 1000);
}

TEST_F(Rulers, WholeSpreadModeDrawsOneSegmentAndPageModeOnePerPage) {
    // At 25 % the first page's origin lies 9 pixels into the spread and the second page's
    // 162: the 40 columns after each, window coordinates.
    view().setViewScale(fx(0.25));
    const int first = kT + 1 + 9, second = kT + 1 + 162;
    auto columns = [&](int from) {
        Pixels out;
        for (int y = 0; y < kT - 1; ++y)
            for (int x = from; x < from + 40; ++x) out.push_back(WindowRaster(host)->rgb(x, y));
        return out;
    };
    auto draw = [&](uint8_t flags) {
        doc().rulerOrigins.flags = flags;
        clearWindow();
        deliverDraw(across.get(), 0, 0);
    };
    // Each page counts from its own origin: the second page's ruler starts as the first's.
    draw(0);
    EXPECT_EQ(firstDifference(columns(first), columns(second), *across), "");
    // The page's end is a line down the whole ruler.
    for (int y = 0; y < kT - 1; ++y) EXPECT_TRUE(dark(second - 1, y)) << y;
    // The whole spread counts on: the labels after the second page's origin differ.
    draw(kRulersMeasureSpreads);
    EXPECT_NE(firstDifference(columns(first), columns(second), *across), "");
    // The zero point moves the numbering of every page alike.
    doc().rulerOrigins.zeroH = 18 << 16;
    draw(0);
    EXPECT_EQ(firstDifference(columns(first + 4), columns(second + 4), *across), "");
    // A spread narrower than one page still draws its one segment.
    doc().settings.pageWidth = 0;
    draw(0);
    EXPECT_TRUE(dark(kT + 5, kT - 1));
    int inked = 0;
    for (int x = kT; x < kW; ++x) inked += dark(x, kT / 2) ? 1 : 0;
    EXPECT_GT(inked, 0);
}

TEST_F(Rulers, AMarkerDrawnTwiceLeavesTheRulerAsItWas) {
    clearWindow();
    drawAll();
    const Pixels v0 = pixelsOf(*down), h0 = pixelsOf(*across);
    down->drawRulerMarker({40, 100}, nullptr, kMarkerKeepsPage);
    across->drawRulerMarker({40, 100}, nullptr, kMarkerKeepsPage);
    EXPECT_NE(pixelsOf(*down), v0);
    EXPECT_NE(pixelsOf(*across), h0);
    down->drawRulerMarker({40, 100}, nullptr, kMarkerKeepsPage);
    across->drawRulerMarker({40, 100}, nullptr, kMarkerKeepsPage);
    EXPECT_EQ(pixelsOf(*down), v0);
    EXPECT_EQ(pixelsOf(*across), h0);
    // Outside the range nothing is drawn.
    const IntRect range{200, 60, 300, 90};
    down->drawRulerMarker({40, 100}, &range, kMarkerKeepsPage);
    across->drawRulerMarker({40, 100}, &range, kMarkerKeepsPage);
    EXPECT_EQ(pixelsOf(*down), v0);
    EXPECT_EQ(pixelsOf(*across), h0);
}

TEST_F(Rulers, ScrolledByPixelsEqualsARulerRedrawnWhole) {
    doc().settings.horizontalUnit = doc().settings.verticalUnit = 0;
    view().setViewScale(fx(0.5));
    view().verticalScrollLimit = 3 * view().rowHeight;
    view().horizontalScrollLimit = 400;
    struct Step {
        int32_t dh, dv;
        const char* why;
    };
    const Step steps[] = {{0, -7, "down a little"}, {0, -120, "down past a spread line"}, {0, 45, "back up"},
                          {-9, 0, "right a little"}, {-150, 0, "right past a page"},      {30, 0, "back left"},
                          {0, -400, "further than the ruler is high"}};
    clearWindow();
    drawAll();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.why);
        uint8_t changed = 0;
        scrollViewBy(view(), s.dh, s.dv, &changed, 1);
        EXPECT_EQ(changed, 1);
        const Pixels vScrolled = pixelsOf(*down), hScrolled = pixelsOf(*across);
        clearWindow();
        drawAll();
        EXPECT_EQ(firstDifference(vScrolled, pixelsOf(*down), *down), "");
        EXPECT_EQ(firstDifference(hScrolled, pixelsOf(*across), *across), "");
    }
    // A scroll that leaves the ruler's axis alone changes nothing and leaves changed 0.
    const Pixels before = pixelsOf(*down);
    uint8_t changed = 9;
    down->scrollVerticalRuler(static_cast<int16_t>(view().horizontalScroll), view().verticalScroll, 1, &changed);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(pixelsOf(*down), before);
}

int32_t drawsItself(void*) { return 0; }

TEST_F(Rulers, AModuleThatHandlesHook676LeavesTheRulerErased) {
    clearWindow();
    drawAll();
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookDrawRuler, drawsItself, kHookModeInTurn, 900, &handle), 0);
    // Both drawing paths: directly on the port and through the device painter.
    for (const uint8_t toggle : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(int(toggle));
        DisplayToggles::instance().setState(0, toggle);
        clearWindow();
        drawAll();
        for (RulerControl* r : rulers())
            for (uint32_t p : pixelsOf(*r)) ASSERT_EQ(p, 0xFFFFFFu & 0xFFFFFF);
    }
    DisplayToggles::instance().setState(0, 1);
    unregisterHookHandler(kHookDrawRuler, handle);
}

TEST_F(Rulers, ARightClickShowsTheViewsMenuOfEachRulersKindWhileBusy) {
    struct Shown {
        int32_t rows = 0;
        bool busy = false;
        SysPoint at{};
    };
    std::vector<Shown> shown;
    RulerControl* current = nullptr;
    MenuSetResponder([&](HMENU menu, SysPoint at) {
        shown.push_back({MenuCount(menu), current->busy(), at});
        return 0;
    });
    const auto viewRows = static_cast<int32_t>(contextMenuCommands(kContextMenuView).size());
    for (RulerControl* r : rulers()) {
        SCOPED_TRACE(r->axis());
        shown.clear();
        current = r;
        SysPoint screen{r->rect().left + 3, r->rect().top + 4};
        ClientToScreen(host, &screen);
        ControlEvent event;
        event.point = screen;
        deliverContextMenu(r, &event, 0, nullptr, false);
        ASSERT_EQ(shown.size(), 1u);
        // The rulers show the view's commands, never the item's, at the click.
        EXPECT_EQ(shown[0].rows, viewRows);
        EXPECT_EQ(shown[0].at.x, screen.x);
        EXPECT_EQ(shown[0].at.y, screen.y);
        EXPECT_TRUE(shown[0].busy);
        EXPECT_FALSE(r->busy());
        EXPECT_EQ(event.handled, 1);
        // A click another control took shows nothing.
        deliverContextMenu(r, &event, 0, nullptr, false);
        EXPECT_EQ(shown.size(), 1u);
    }
    // A menu that throws leaves no ruler busy and no menu behind.
    HMENU thrown = 0;
    MenuSetResponder([&](HMENU menu, SysPoint) -> int32_t {
        thrown = menu;
        throw std::runtime_error("menu failed");
    });
    for (RulerControl* r : rulers()) {
        SCOPED_TRACE(r->axis());
        ControlEvent event;
        event.point = SysPoint{r->rect().left + 3, r->rect().top + 4};
        ClientToScreen(host, &event.point);
        EXPECT_THROW(deliverContextMenu(r, &event, 0, nullptr, false), std::runtime_error);
        EXPECT_FALSE(r->busy());
        EXPECT_EQ(MenuCount(thrown), 0) << "the menu is disposed";
    }
    MenuSetResponder(nullptr);
    // Without a view the ruler does nothing.
    down->attachControlToView(nullptr);
    ControlEvent event;
    shown.clear();
    deliverContextMenu(down.get(), &event, 0, nullptr, false);
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(down->busy());
    MenuSetResponder(nullptr);
}

TEST_F(Rulers, StateGreysTheLinesAndGrowingBoundsIsRemembered) {
    across->setRulerActive(false);
    EXPECT_EQ(across->state(), 1);
    ASSERT_NE(across->rulerLineColour(), nullptr);
    across->setRulerActive(true);
    EXPECT_EQ(across->state(), 0);
    // The window's activation reaches the rulers as the window delivers it.
    deliverNonClientActivate(down.get(), 0, 0, false);
    EXPECT_EQ(down->state(), 1);
    deliverNonClientActivate(down.get(), 0, 0, true);
    EXPECT_EQ(down->state(), 0);
    const IntRect before = across->previousBounds();
    across->setRect({kT, 0, static_cast<int16_t>(kW - 40), kT});
    EXPECT_EQ(across->previousBounds().right, before.right) << "narrower: kept";
    across->setRect({kT, 0, static_cast<int16_t>(kW + 40), kT});
    EXPECT_EQ(across->previousBounds().right, kW + 40) << "wider: taken";
}

TEST_F(Rulers, TheOriginDragStoresTheZeroPointOrResetsItInTheCorner) {
    ClockSetVirtual(true);
    const SysPoint screen = [&] {
        SysPoint p{0, 0};
        ClientToScreen(host, &p);
        return p;
    }();
    // The view's content: right of and below the rulers.
    auto dragTo = [&](int x, int y) {
        InputScriptSet({{TickCountMillis(), {screen.x + 5, screen.y + 5}, kButtonLeft, 0, {}},
                        {TickCountMillis() + 50, {screen.x + x, screen.y + y}, kButtonLeft, 0, {}},
                        {TickCountMillis() + 100, {screen.x + x, screen.y + y}, 0, 0, {}}});
        return dragRulerOrigin(view());
    };
    IntRect content{kT, kT, kW, kH};
    ContentRectControl answer(content);
    registerViewControl(&view(), &answer);
    // The layout saves its origin: moving it is a change, leaving it where it was is none.
    setDocumentModifiedState(doc(), 0);
    EXPECT_EQ(dragTo(kT + 1 + 50, kT + 1 + 20), 0);
    EXPECT_EQ(doc().rulerOrigins.zeroH, (50 << 16) * 4 - (36 << 16));
    EXPECT_EQ(doc().rulerOrigins.zeroV, (20 << 16) * 4);
    EXPECT_NE(documentModifiedState(doc()), 0);
    setDocumentModifiedState(doc(), 0);
    EXPECT_EQ(dragTo(kT + 1 + 50, kT + 1 + 20), 0);
    EXPECT_EQ(documentModifiedState(doc()), 0) << "the same place again";
    EXPECT_EQ(dragTo(kT + 60, 5), 0) << "in the top ruler";
    EXPECT_EQ(doc().rulerOrigins.zeroV, (20 << 16) * 4) << "released outside the pages and the corner: kept";
    EXPECT_EQ(documentModifiedState(doc()), 0);
    EXPECT_EQ(dragTo(-30, -30), 0) << "above and left of the window, past the corner";
    EXPECT_EQ(doc().rulerOrigins.zeroV, (20 << 16) * 4) << "kept";
    EXPECT_EQ(documentModifiedState(doc()), 0);
    EXPECT_EQ(dragTo(2, 2), 0) << "the ruler corner";
    EXPECT_EQ(doc().rulerOrigins.zeroH, 0);
    EXPECT_EQ(doc().rulerOrigins.zeroV, 0);
    EXPECT_NE(documentModifiedState(doc()), 0);
    // Rulers that measure whole spreads count from the spread form: the drag moves that
    // form and leaves the page form, and a drop outside puts it back at the first page.
    doc().rulerOrigins.flags = kRulersMeasureSpreads;
    doc().rulerOrigins.zeroH = 5;
    EXPECT_EQ(dragTo(kT + 1 + 50, kT + 1 + 20), 0);
    EXPECT_EQ(doc().rulerOrigins.spreadOriginH, (50 << 16) * 4);
    EXPECT_EQ(doc().rulerOrigins.spreadOriginV, (20 << 16) * 4);
    EXPECT_EQ(doc().rulerOrigins.zeroH, 5);
    EXPECT_EQ(doc().rulerOrigins.zeroV, 0);
    EXPECT_EQ(dragTo(2, 2), 0);
    EXPECT_EQ(doc().rulerOrigins.spreadOriginH, 36 << 16);
    EXPECT_EQ(doc().rulerOrigins.spreadOriginV, 0);
    EXPECT_EQ(doc().rulerOrigins.zeroH, 5);
    doc().rulerOrigins.flags = 0;
    // A locked layout refuses the drag and keeps its origin.
    doc().rulerOrigins.zeroH = 7;
    doc().lockRegistry.setLocked(true);
    EXPECT_EQ(dragRulerOrigin(view()), 13);
    doc().lockRegistry.setLocked(false);
    EXPECT_EQ(doc().rulerOrigins.zeroH, 7);
    unregisterViewControl(&view(), &answer);
}

// A drag out of the top ruler leaves a horizontal guide where it is released: on the page
// under it, measured from the page's top, or on the pasteboard in spread coordinates;
// nothing while the guides are hidden.
TEST_F(Rulers, ARulerDragLeavesAGuideOnThePageOrThePasteboard) {
    ClockSetVirtual(true);
    SysPoint screen{0, 0};
    ClientToScreen(host, &screen);
    auto dragTo = [&](int16_t kind, int x, int y) {
        InputScriptSet({{TickCountMillis(), {screen.x + 5, screen.y + 5}, kButtonLeft, 0, {}},
                        {TickCountMillis() + 50, {screen.x + x, screen.y + y}, kButtonLeft, 0, {}},
                        {TickCountMillis() + 100, {screen.x + x, screen.y + y}, 0, 0, {}}});
        newGuideFromRuler(view(), kind);
    };
    ContentRectControl answer({kT, kT, kW, kH});
    registerViewControl(&view(), &answer);
    SpreadRecord* spread = viewSpreadRecord(&view(), 1);
    ASSERT_NE(spread, nullptr);
    FixedRect first;
    ASSERT_TRUE(spreadPageRect(doc(), *spread, 0, &first));
    ASSERT_TRUE(first.left < fx(4 * 40.0) && first.right > fx(4 * 40.0)) << "the drop lands on the first page";
    ASSERT_GT(first.left, fx(4 * 2.0)) << "left of the first page lies the pasteboard";
    setViewGuidesShown(view(), false);
    dragTo(kGuideHorizontal, kT + 1 + 40, kT + 1 + 20);
    EXPECT_FALSE(guideListOf(*spread, 0, false)) << "hidden guides: no guide";
    setViewGuidesShown(view(), true);
    dragTo(kGuideHorizontal, kT + 1 + 40, kT + 1 + 20);
    dragTo(kGuideVertical, kT + 1 + 40, kT + 1 + 20);
    Handle page = guideListOf(*spread, 0, false);
    GuideCounts c;
    ASSERT_TRUE(guideListCounts(page, &c));
    EXPECT_EQ(c.horizontal, 1);
    EXPECT_EQ(c.vertical, 1);
    const GuideRecord across = guideRecordAt(page, guideRunStart(c, kGuideHorizontal));
    EXPECT_EQ(across.position, fx(4 * 20.0) - first.top);
    EXPECT_EQ(guideRecordAt(page, 0).position, fx(4 * 40.0) - first.left) << "from the page's left edge";
    EXPECT_EQ(across.flags, kGuideNew);
    // Left of the first page: the pasteboard's list, in spread coordinates.
    dragTo(kGuideVertical, kT + 1 + 2, kT + 1 + 20);
    ASSERT_TRUE(guideListCounts(spread->clipRecords, &c));
    EXPECT_EQ(c.vertical, 1);
    EXPECT_EQ(guideRecordAt(spread->clipRecords, 0).position, fx(4 * 2.0));
    unregisterViewControl(&view(), &answer);
}

// Alt and a press in the left ruler clear the vertical guides beside it (the visible
// area's left edge lies on the pasteboard here) but the kept ones, and leave the
// horizontal ones; no guide follows the mouse.
TEST_F(Rulers, AltInARulerClearsTheKindBesideItButTheKeptGuides) {
    ContentRectControl answer({kT, kT, kW, kH});
    registerViewControl(&view(), &answer);
    setViewGuidesShown(view(), true);
    SpreadRecord* spread = viewSpreadRecord(&view(), 1);
    ASSERT_NE(spread, nullptr);
    GuideRecord g;
    g.flags = kGuideNew;
    int32_t index = -1;
    for (const auto& [kind, position, flags] :
         {std::tuple{kGuideVertical, fx(1.0), kGuideNew}, std::tuple{kGuideVertical, fx(2.0), kGuideKept},
          std::tuple{kGuideHorizontal, fx(3.0), kGuideNew}, std::tuple{kGuideVertical, fx(4.0), kGuideNew}}) {
        g.position = position;
        g.flags = flags;
        ASSERT_EQ(insertGuide(doc(), kind, *spread, kPasteboardLocation, g, &index), 0);
    }
    ClockSetVirtual(true);
    SysPoint screen{0, 0};
    ClientToScreen(host, &screen);
    // Pressed and held: the clearing does not wait for the release.
    InputScriptSet({{TickCountMillis(), {screen.x + 5, screen.y + kT + 1 + 20}, kButtonLeft, kModAlt, {}},
                    {TickCountMillis() + 100000, {screen.x + 5, screen.y + kT + 1 + 20}, 0, 0, {}}});
    const uint32_t start = TickCountMillis();
    newGuideFromRuler(view(), kGuideVertical);
    EXPECT_LT(TickCountMillis() - start, 100000u) << "no drag";
    GuideCounts c;
    ASSERT_TRUE(guideListCounts(spread->clipRecords, &c));
    EXPECT_EQ(c.vertical, 1);
    EXPECT_EQ(c.horizontal, 1);
    EXPECT_EQ(guideRecordAt(spread->clipRecords, 0).position, fx(2.0)) << "the kept one";
    EXPECT_EQ(guideRecordAt(spread->clipRecords, 1).position, fx(3.0));
    unregisterViewControl(&view(), &answer);
}

// A press on a guide drags it: along its page it moves, off the view it is gone, and a
// press beside every guide is not taken.
TEST_F(Rulers, AGuideIsDraggedAlongItsPageOrOffItsSpread) {
    ClockSetVirtual(true);
    SysPoint screen{0, 0};
    ClientToScreen(host, &screen);
    auto script = [&](int x0, int y0, int x1, int y1) {
        InputScriptSet({{TickCountMillis(), {screen.x + x0, screen.y + y0}, kButtonLeft, 0, {}},
                        {TickCountMillis() + 50, {screen.x + x1, screen.y + y1}, kButtonLeft, 0, {}},
                        {TickCountMillis() + 100, {screen.x + x1, screen.y + y1}, 0, 0, {}}});
    };
    ContentRectControl answer({kT, kT, kW, kH});
    registerViewControl(&view(), &answer);
    setViewGuidesShown(view(), true);
    SpreadRecord* spread = viewSpreadRecord(&view(), 1);
    ASSERT_NE(spread, nullptr);
    FixedRect first;
    ASSERT_TRUE(spreadPageRect(doc(), *spread, 0, &first));
    // A vertical guide 40 pixels into the content (160 points at 25 %).
    script(5, 5, kT + 1 + 40, kT + 1 + 20);
    newGuideFromRuler(view(), kGuideVertical);
    Handle* page = guideListSlot(*spread, 0);
    ASSERT_TRUE(page && *page);
    EXPECT_EQ(guideRecordAt(*page, 0).position, fx(4 * 40.0) - first.left);

    script(kT + 1 + 60, kT + 1 + 30, kT + 1 + 70, kT + 1 + 30);
    EXPECT_FALSE(moveGuideByDrag(view(), {kT + 1 + 60, kT + 1 + 30})) << "beside the guide";
    script(kT + 1 + 40, kT + 1 + 30, kT + 1 + 50, kT + 1 + 30);
    EXPECT_TRUE(moveGuideByDrag(view(), {kT + 1 + 40, kT + 1 + 30}));
    GuideCounts c;
    ASSERT_TRUE(guideListCounts(*page, &c));
    EXPECT_EQ(c.vertical, 1);
    EXPECT_EQ(guideRecordAt(*page, 0).position, fx(4 * 50.0) - first.left) << "moved along the page";
    script(kT + 1 + 50, kT + 1 + 30, kW + 30, kT + 1 + 30);
    EXPECT_TRUE(moveGuideByDrag(view(), {kT + 1 + 50, kT + 1 + 30}));
    ASSERT_TRUE(guideListCounts(*page, &c));
    EXPECT_EQ(c.vertical, 0) << "dropped off the view: gone";
    unregisterViewControl(&view(), &answer);
}

// What the guide drag's hooks saw, and what they answer.
struct GuideHookProbe {
    HWND host = 0;
    int row = 0;                      // a window row of the content looked along
    std::vector<FixedPoint> points;   // hook 353's points
    std::vector<int> lineColumns;     // the one dark column of the row at each step, -1 none, -2 more
    int column = kT + 1;              // a window column of the content looked down
    std::vector<int> lineRows;        // the one dark row of the column at each step
    uint8_t stepAnswer = 0, endAnswer = 0;
    Fixed moveBy = 0;                 // added to h by an answer that moves the point
    GuideDragLocation placeAt{};
    FixedPoint placePoint{};
    Fixed startPosition = -1;         // the record hook 355 got
    uint8_t handleStart = 0;
    int doublePresses = 0, finds = 0;
    bool takeFind = false, betterFind = false, foreignFind = false;
    // The dark stretch of a window column (runVertical) or row along a line at each step:
    // its first and last pixel, {-1, -1} none, {-2, -2} broken.
    int runAt = -1;
    bool runVertical = true;
    std::vector<std::pair<int, int>> runs;
    std::vector<uint32_t> stepTicks;  // the clock at each step
};
GuideHookProbe* probe = nullptr;

int darkColumn() {
    const Raster& raster = *WindowRaster(probe->host);
    int found = -1;
    for (int x = kT; x < kW; ++x)
        if ((raster.rgb(x, probe->row) & 0xFF) < 0x80) found = found == -1 ? x : -2;
    return found;
}
int darkRow() {
    const Raster& raster = *WindowRaster(probe->host);
    int found = -1;
    for (int y = kT; y < kH; ++y)
        if ((raster.rgb(probe->column, y) & 0xFF) < 0x80) found = found == -1 ? y : -2;
    return found;
}
std::pair<int, int> darkRun() {
    const Raster& raster = *WindowRaster(probe->host);
    std::pair<int, int> run{-1, -1};
    const int end = probe->runVertical ? kH : kW;
    for (int i = 0; i < end; ++i) {
        const int x = probe->runVertical ? probe->runAt : i, y = probe->runVertical ? i : probe->runAt;
        if ((raster.rgb(x, y) & 0xFF) >= 0x80) continue;
        if (run.first == -1) run = {i, i};
        else if (run.second == i - 1) run.second = i;
        else return {-2, -2};
    }
    return run;
}
int32_t onGuideStep(void* b) {
    auto* block = static_cast<GuideDragHookBlock*>(b);
    probe->stepTicks.push_back(TickCount());
    if (probe->runAt >= 0) probe->runs.push_back(darkRun());
    probe->points.push_back(block->point);
    probe->lineColumns.push_back(darkColumn());
    probe->lineRows.push_back(darkRow());
    block->answer = probe->stepAnswer;
    block->point.h += probe->moveBy;
    return 0;
}
int32_t onGuideEnd(void* b) {
    auto* block = static_cast<GuideDragHookBlock*>(b);
    probe->lineColumns.push_back(darkColumn());
    block->answer = probe->endAnswer;
    if (probe->endAnswer & kGuideDragPlaced) {
        block->location = probe->placeAt;
        block->point = probe->placePoint;
    } else {
        block->point.h += probe->moveBy;
    }
    return 0;
}
int32_t onGuideStart(void* b) {
    auto* block = static_cast<GuideDragStartHookBlock*>(b);
    GuideRecord r;
    std::memcpy(&r, *Handle::fromRef(block->record), sizeof r);
    probe->startPosition = r.position;
    block->handled = probe->handleStart;
    return 0;
}
int32_t onGuideDoublePress(void* b) {
    ++probe->doublePresses;
    static_cast<GuideIndexHookBlock*>(b)->list = 0;
    return 0;
}
int32_t onGuideFind(void* b) {
    auto* block = static_cast<GuideFindHookBlock*>(b);
    ++probe->finds;
    if (probe->takeFind) block->list = 0;
    if (probe->betterFind && block->list) {
        GuideCounts c;
        if (guideListCounts(Handle::fromRef(block->list), &c) && c.vertical) block->index = 0, block->distance = 0, block->kind = kGuideVertical;
    }
    // A guide the list does not hold: past the vertical run (into the horizontal one).
    if (probe->foreignFind) block->index = 1, block->distance = 0, block->kind = kGuideVertical;
    return 0;
}

class GuideDrags : public Rulers {
protected:
    void SetUp() override {
        Rulers::SetUp();
        ClockSetVirtual(true);
        screen = {0, 0};
        ClientToScreen(host, &screen);
        registerViewControl(&view(), &answer);
        setViewGuidesShown(view(), true);
        spread = viewSpreadRecord(&view(), 1);
        ASSERT_NE(spread, nullptr);
        ASSERT_TRUE(spreadPageRect(doc(), *spread, 0, &first));
        ASSERT_TRUE(spreadPageRect(doc(), *spread, 1, &second));
        state.host = host;
        state.row = kT + 1 + 100;
        probe = &state;
        clearWindow();
    }
    void TearDown() override {
        for (auto [hook, handle] : handles) unregisterHookHandler(hook, handle);
        probe = nullptr;
        unregisterViewControl(&view(), &answer);
        setModulesMoveGuides(false);
        Rulers::TearDown();
    }
    void hook(int16_t number, HookHandler handler) {
        uint16_t handle = 0;
        ASSERT_EQ(registerHookHandler(number, handler, kHookModeInTurn, 900, &handle), 0);
        handles.push_back({number, handle});
    }
    void setModulesMoveGuides(bool on) {
        for (LayoutTypeSettings* s : {&doc().typeSettings, &doc().ownTypeSettings})
            s->flags0 = static_cast<uint8_t>(on ? s->flags0 | 0x80 : s->flags0 & ~0x80);
    }
    // Pressed at the first point, held through the others, released at the last.
    void script(std::vector<SysPoint> at) {
        std::vector<InputEvent> events;
        uint32_t t = TickCountMillis();
        for (const SysPoint& p : at) {
            events.push_back({t, {screen.x + p.x, screen.y + p.y}, kButtonLeft, 0, {}});
            t += 50;
        }
        events.push_back({t, {screen.x + at.back().x, screen.y + at.back().y}, 0, 0, {}});
        InputScriptSet(events);
    }
    // A drag out of a ruler to window pixel (x, y) at a scale, scrolled by (h, v).
    struct DragCase { double scale; int32_t h, v; int16_t kind; int x, y; const char* why; };
    // Zooms and scrolls the view (v -1: the second band's top 50 pixels above window row
    // y) and answers the spread row under window row y.
    int16_t zoomAndScroll(double scale, int32_t h, int32_t v, int y) {
        view().setViewScale(fx(scale));
        const int32_t pitch = view().rowHeight;
        view().horizontalScroll = h;
        view().verticalScroll = v >= 0 ? v : pitch + 50 - (y - kT);
        return int16_t((y - kT + view().verticalScroll) / pitch + 1);
    }
    Handle pageList(int32_t page) { return guideListOf(*spread, page, false); }
    Fixed verticalAt(Handle list, int i = 0) { return guideRecordAt(list, i).position; }
    int verticals(Handle list) {
        GuideCounts c;
        return guideListCounts(list, &c) ? c.vertical : -1;
    }

    ContentRectControl answer{{kT, kT, kW, kH}};
    SysPoint screen{};
    SpreadRecord* spread = nullptr;
    FixedRect first{}, second{};
    GuideHookProbe state;
    std::vector<std::pair<int16_t, uint16_t>> handles;
};

// The drag out of the ruler shows a guide line one pixel left of the pointer at each step
// (hook 353 sees it drawn, and only it: the line of the step before was erased, also where
// a module's answer moved it) and none after the release; the guide lands at the pointer.
TEST_F(GuideDrags, ALineFollowsThePointerAndIsGoneAtTheRelease) {
    hook(kHookGuideDragStep, onGuideStep);
    hook(kHookGuideDragEnd, onGuideEnd);
    struct Case { bool modulesMove; uint8_t answer; const char* why; };
    const Case cases[] = {
        {false, 0, "the pointer's line"},
        {false, kGuideDragMoved, "a module's point ignored without bit 7"},
        {true, kGuideDragMoved, "a module moves the line by 40 points, 10 pixels at 25 %"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        setModulesMoveGuides(c.modulesMove);
        state.points.clear();
        state.lineColumns.clear();
        state.stepAnswer = c.answer;
        state.moveBy = c.answer ? fx(40.0) : 0;
        disposeGuideList(guideListSlot(*spread, 0));
        script({{5, 5}, {kT + 1 + 40, kT + 1 + 20}, {kT + 1 + 60, kT + 1 + 20}});
        newGuideFromRuler(view(), kGuideVertical);
        ASSERT_EQ(state.lineColumns.size(), 4u) << "three steps and the end";
        EXPECT_EQ(state.lineColumns[0], -1) << "over the ruler: no line";
        EXPECT_EQ(state.lineColumns[1], kT + 40);
        EXPECT_EQ(state.lineColumns[2], kT + 60);
        EXPECT_EQ(state.lineColumns[3], -1) << "erased before the end hook";
        EXPECT_EQ(state.points[2].h, fx(4 * 60.0)) << "hook 353 gets the spread point";
        EXPECT_EQ(darkColumn(), -1) << "nothing left on the window";
        // The step's answer moves the line only: the drop is the pointer's (the end hook
        // moved nothing here, its answer being 0).
        ASSERT_EQ(verticals(pageList(0)), 1);
        EXPECT_EQ(verticalAt(pageList(0)), fx(4 * 60.0) - first.left);
    }
}

// At 100 % and 200 %, scrolled across and down (into the second spread's band too), the
// line is drawn one pixel up and left of the pointer in the real window, nothing is left
// at the release, and the guide is stored on the page where it was dropped.
TEST_F(GuideDrags, ScrolledAndZoomedTheLineIsAtThePointerAndTheGuideWhereDropped) {
    hook(kHookGuideDragStep, onGuideStep);
    const DragCase cases[] = {
        {1.0, 0, 0, kGuideVertical, kT + 1 + 100, kT + 1 + 60, "100 %, not scrolled"},
        {1.0, 37, 41, kGuideVertical, kT + 1 + 100, kT + 1 + 60, "100 %, scrolled"},
        {2.0, 300, 150, kGuideVertical, kT + 1 + 40, kT + 1 + 100, "200 %, scrolled"},
        {1.0, 37, 41, kGuideHorizontal, kT + 1 + 150, kT + 1 + 60, "100 %, scrolled, across"},
        {2.0, 300, 150, kGuideHorizontal, kT + 1 + 150, kT + 1 + 61, "200 %, scrolled, across"},
        {1.0, 37, -1, kGuideHorizontal, kT + 1 + 150, kT + 1 + 60, "100 %, the second spread's band"},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.why);
        const int16_t row = zoomAndScroll(c.scale, c.h, c.v, c.y);
        const int32_t pitch = view().rowHeight, down = c.y - kT + view().verticalScroll;
        SpreadRecord* target = viewSpreadRecord(&view(), row);
        ASSERT_NE(target, nullptr);
        FixedRect page;
        ASSERT_TRUE(spreadPageRect(doc(), *target, 0, &page));
        // The spread point under the pointer, one pixel up and left, in points.
        const double h = (c.x - kT + c.h - 1) / c.scale, v = (down % pitch - 1) / c.scale;
        ASSERT_TRUE(h > page.left / 65536.0 && h < page.right / 65536.0) << "dropped on the first page";
        ASSERT_TRUE(v > page.top / 65536.0 && v < page.bottom / 65536.0);
        for (int32_t p : {0, 1, kPasteboardLocation}) disposeGuideList(guideListSlot(*target, p));
        clearWindow();
        state.lineColumns.clear();
        state.lineRows.clear();
        state.row = c.y;
        state.column = c.x;
        script({{5, 5}, {c.x, c.y}});
        newGuideFromRuler(view(), c.kind);
        ASSERT_EQ(state.lineColumns.size(), 2u);
        if (c.kind == kGuideVertical) EXPECT_EQ(state.lineColumns[1], c.x - 1) << "the line at the pointer";
        else EXPECT_EQ(state.lineRows[1], c.y - 1) << "the line at the pointer";
        EXPECT_EQ(darkColumn(), -1) << "nothing left after the release";
        EXPECT_EQ(darkRow(), -1);
        Handle list = guideListOf(*target, 0, false);
        GuideCounts counts;
        ASSERT_TRUE(guideListCounts(list, &counts));
        ASSERT_EQ(c.kind == kGuideVertical ? counts.vertical : counts.horizontal, 1);
        const Fixed want = c.kind == kGuideVertical ? fx(h) - page.left : fx(v) - page.top;
        EXPECT_NEAR(guideRecordAt(list, guideRunStart(counts, c.kind)).position, want, 2);
        for (int32_t p : {0, 1, kPasteboardLocation}) disposeGuideList(guideListSlot(*target, p));
    }
}

// The dragged guide's line runs across the pages of the spread under the pointer, not the
// whole content: at 100 % and 200 %, scrolled (a page edge scrolled out ends it at the
// content's edge), in the second spread's band, and not at all where the pointer's line
// misses the pages. Nothing is left after the release.
TEST_F(GuideDrags, TheLineEndsAtThePagesOfTheSpreadUnderThePointer) {
    hook(kHookGuideDragStep, onGuideStep);
    const DragCase cases[] = {
        {1.0, 0, 0, kGuideVertical, kT + 1 + 100, kT + 1 + 60, "100 %: the pages fill the content down"},
        {1.0, 37, 592, kGuideVertical, kT + 1 + 100, kT + 1 + 60, "100 %, scrolled: it ends at the pages' bottom"},
        {2.0, 300, 1334, kGuideVertical, kT + 1 + 40, kT + 1 + 100, "200 %, scrolled: it ends at the pages' bottom"},
        {1.0, 0, 41, kGuideHorizontal, kT + 1 + 150, kT + 1 + 60, "100 %, across: from the pages' left"},
        {2.0, 2220, 150, kGuideHorizontal, kT + 1 + 150, kT + 1 + 61, "200 %, scrolled across: it ends at the pages' right"},
        {1.0, 37, -1, kGuideVertical, kT + 1 + 150, kT + 1 + 60, "100 %, the second spread's band: from its pages' top"},
        {1.0, 0, 41, kGuideHorizontal, kT + 1 + 10, kT + 1 + 60, "the pointer on the pasteboard: across the pages"},
        {1.0, 0, 41, kGuideVertical, kT + 1 + 10, kT + 1 + 60, "a column beside the pages: no line"},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.why);
        const int16_t row = zoomAndScroll(c.scale, c.h, c.v, c.y);
        const int32_t pitch = view().rowHeight;
        SpreadRecord* target = viewSpreadRecord(&view(), row);
        ASSERT_NE(target, nullptr);
        FixedRect pages;
        ASSERT_TRUE(spreadPagesRect(doc(), *target, &pages));
        // The pages in the window's pixels, within the content.
        auto across = [&](Fixed p) { return int(std::lround(p / 65536.0 * c.scale)) - c.h + kT; };
        auto downward = [&](Fixed p) {
            return int(std::lround(p / 65536.0 * c.scale)) + (row - 1) * pitch - view().verticalScroll + kT;
        };
        const int left = std::max<int>(across(pages.left), kT), right = std::min<int>(across(pages.right), kW);
        const int top = std::max<int>(downward(pages.top), kT), bottom = std::min<int>(downward(pages.bottom), kH);
        const bool vertical = c.kind == kGuideVertical;
        const int at = vertical ? c.x - 1 : c.y - 1;
        const bool onPages = vertical ? at >= left && at < right : at >= top && at < bottom;
        const std::pair<int, int> want = onPages ? (vertical ? std::pair{top, bottom - 1} : std::pair{left, right - 1})
                                                 : std::pair{-1, -1};
        clearWindow();
        state.runs.clear();
        state.runAt = at;
        state.runVertical = vertical;
        script({{5, 5}, {c.x, c.y}});
        newGuideFromRuler(view(), c.kind);
        ASSERT_EQ(state.runs.size(), 2u);
        EXPECT_EQ(state.runs[0], (std::pair{-1, -1})) << "over the ruler: no line";
        EXPECT_EQ(state.runs[1], want);
        EXPECT_EQ(darkRun(), (std::pair{-1, -1})) << "nothing left after the release";
        for (int32_t p : {0, 1, kPasteboardLocation}) disposeGuideList(guideListSlot(*target, p));
    }
    state.runAt = -1;
}

// A guide moved along its spread shows no line over the next spread, where dropping it
// deletes it; a guide dragged out of the ruler shows one there.
TEST_F(GuideDrags, AMovedGuideShowsNoLineOverAnotherSpread) {
    hook(kHookGuideDragStep, onGuideStep);
    const int x = kT + 1 + 40, below = kT + 1 + 100;
    // The second band's top 50 pixels above the row the drag ends on.
    view().verticalScroll = view().rowHeight + 50 - (below - kT);
    SpreadRecord* next = viewSpreadRecord(&view(), 2);
    ASSERT_NE(next, nullptr);
    state.runAt = x - 1;
    state.runVertical = true;
    state.runs.clear();
    script({{5, 5}, {x, below}});
    newGuideFromRuler(view(), kGuideVertical);
    ASSERT_EQ(state.runs.size(), 2u);
    EXPECT_NE(state.runs[1], (std::pair{-1, -1})) << "out of the ruler: a line over the next spread's pages";
    for (int32_t p : {0, 1, kPasteboardLocation}) disposeGuideList(guideListSlot(*next, p));

    GuideRecord g;
    g.position = fx(4 * 40.0);
    g.flags = kGuideNew;
    int32_t index = -1;
    ASSERT_EQ(insertGuide(doc(), kGuideVertical, *spread, kPasteboardLocation, g, &index), 0);
    clearWindow();
    state.runs.clear();
    const int above = kT + 1 + 20;
    script({{x, above}, {x, above + 5}, {x, below}});
    EXPECT_TRUE(moveGuideByDrag(view(), {int16_t(x), int16_t(above)}));
    ASSERT_FALSE(state.runs.empty());
    EXPECT_EQ(state.runs.back(), (std::pair{-1, -1})) << "moved over the next spread: no line";
    EXPECT_EQ(darkRun(), (std::pair{-1, -1})) << "nothing left after the release";
    EXPECT_EQ(verticals(guideListOf(*spread, kPasteboardLocation, false)), 0) << "dropped off its spread: gone";
    state.runAt = -1;
}

// Between the steps of a drag the loop rests 2 ticks on the clock the input timeline runs
// on: a pointer that moves at every poll (10 ms) is seen at most once every 2 ticks, and
// the release after a pointer held still is seen within one rest.
TEST_F(GuideDrags, TheDragRestsTwoTicksBetweenSteps) {
    hook(kHookGuideDragStep, onGuideStep);
    std::vector<SysPoint> path;
    for (int i = 0; i < 12; ++i) path.push_back({kT + 1 + 40 + i, kT + 1 + 20});
    std::vector<InputEvent> events;
    uint32_t t = TickCountMillis();
    for (const SysPoint& p : path) {
        events.push_back({t, {screen.x + p.x, screen.y + p.y}, kButtonLeft, 0, {}});
        t += kInputPollMillis;
    }
    // Held still for a second, then released.
    const uint32_t released = t + 1000;
    events.push_back({released, {screen.x + path.back().x, screen.y + path.back().y}, 0, 0, {}});
    InputScriptSet(events);
    state.stepTicks.clear();
    newGuideFromRuler(view(), kGuideVertical);
    ASSERT_GE(state.stepTicks.size(), 2u);
    EXPECT_LT(state.stepTicks.size(), path.size()) << "steps were skipped while the loop rested";
    for (size_t i = 1; i < state.stepTicks.size(); ++i) EXPECT_GE(state.stepTicks[i] - state.stepTicks[i - 1], 2u) << i;
    const uint32_t end = TickCountMillis();
    EXPECT_GE(end, released);
    EXPECT_LE(end, released + 60) << "the release was seen within a rest";
}

// Each poll of a drag: the dark column and row the probe looks along.
void samplePoll(bool polled) {
    if (!polled || !probe) return;
    probe->lineColumns.push_back(darkColumn());
    probe->lineRows.push_back(darkRow());
}

// The origin drag shows a crosshair one pixel up and left of the pointer while it is over
// a spread (none over the ruler corner), moves it with the pointer and leaves nothing
// after the release, where the rulers' zero is stored.
TEST_F(GuideDrags, TheOriginDragShowsACrosshairAtThePointer) {
    state.row = kT + 1 + 100;
    state.column = kT + 1 + 100;
    state.lineColumns.clear();
    state.lineRows.clear();
    script({{5, 5}, {kT + 1 + 50, kT + 1 + 20}, {kT + 1 + 60, kT + 1 + 30}});
    InputSetLiveSource(samplePoll, nullptr);
    const int32_t answer = dragRulerOrigin(view());
    InputSetLiveSource(nullptr, nullptr);
    EXPECT_EQ(answer, 0);
    using Cross = std::pair<int, int>;
    std::vector<Cross> seen;
    for (size_t i = 0; i < state.lineColumns.size(); ++i) {
        const Cross c{state.lineColumns[i], state.lineRows[i]};
        if (seen.empty() || seen.back() != c) seen.push_back(c);
    }
    const std::vector<Cross> want = {{-1, -1}, {kT + 50, kT + 20}, {kT + 60, kT + 30}};
    EXPECT_EQ(seen, want) << "none over the corner, then at each point the pointer held";
    EXPECT_EQ(darkColumn(), -1) << "nothing left after the release";
    EXPECT_EQ(darkRow(), -1);
    EXPECT_EQ(doc().rulerOrigins.zeroH, (60 << 16) * 4 - first.left);
}

// Hook 354 moves the drop with flag 0x02 while the document lets modules move guides,
// and names the page and point with flag 0x04.
TEST_F(GuideDrags, TheEndHookMovesOrPlacesTheDrop) {
    hook(kHookGuideDragEnd, onGuideEnd);
    struct Case { bool modulesMove; uint8_t answer; int32_t page; Fixed want; const char* why; };
    const Case cases[] = {
        {false, kGuideDragMoved, 0, fx(4 * 40.0) - first.left, "moved without bit 7: the pointer's"},
        {true, kGuideDragMoved, 0, fx(4 * 40.0 + 20.0) - first.left, "moved 20 points"},
        {false, kGuideDragPlaced, 1, fx(8.0), "placed on the second page"},
        {false, kGuideDragPlaced, kPasteboardLocation, second.left + fx(8.0), "placed on the pasteboard"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        setModulesMoveGuides(c.modulesMove);
        for (int32_t page : {0, 1, kPasteboardLocation}) disposeGuideList(guideListSlot(*spread, page));
        state.endAnswer = c.answer;
        state.moveBy = fx(20.0);
        state.placeAt = {1, c.page, 0};
        state.placePoint = {first.top + fx(10.0), second.left + fx(8.0)};
        script({{5, 5}, {kT + 1 + 40, kT + 1 + 20}});
        newGuideFromRuler(view(), kGuideVertical);
        Handle list = c.page == kPasteboardLocation ? spread->clipRecords : pageList(c.page);
        ASSERT_EQ(verticals(list), 1);
        EXPECT_EQ(verticalAt(list), c.want);
    }
}

// A place that no 16-bit spread row or page index holds is not cut to one: the drop
// stays where the pointer released it.
TEST_F(GuideDrags, AnEndHookPlaceBeyondSixteenBitsIsNotCut) {
    hook(kHookGuideDragEnd, onGuideEnd);
    struct Case { GuideDragLocation at; const char* why; };
    const Case cases[] = {
        {{0x10001, 1, 0}, "row 0x10001, not row 1"},
        {{1, 0x10001, 0}, "page 0x10001, not page 1"},
        {{1, -0xFFFF, 0}, "page -0xFFFF, not page 1"},
        {{-1, 1, 0}, "a negative row"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        for (int32_t page : {0, 1, kPasteboardLocation}) disposeGuideList(guideListSlot(*spread, page));
        state.endAnswer = kGuideDragPlaced;
        state.placeAt = c.at;
        state.placePoint = {first.top + fx(10.0), second.left + fx(8.0)};
        script({{5, 5}, {kT + 1 + 40, kT + 1 + 20}});
        newGuideFromRuler(view(), kGuideVertical);
        EXPECT_EQ(verticals(pageList(1)), -1) << "nothing on the second page";
        ASSERT_EQ(verticals(pageList(0)), 1);
        EXPECT_EQ(verticalAt(pageList(0)), fx(4 * 40.0) - first.left) << "the pointer's drop";
    }
}

// A press on a guide: hook 239 may take it or find a guide the program did not, hook 355
// sees the guide's record and may keep the cursor, hook 24 may take a second press on the
// same guide within the double-click time.
TEST_F(GuideDrags, ThePressHooksTakeFindAndStartADrag) {
    GuideRecord g;
    g.position = fx(4 * 40.0) - first.left;
    g.flags = kGuideNew;
    int32_t index = -1;
    ASSERT_EQ(insertGuide(doc(), kGuideVertical, *spread, 0, g, &index), 0);
    const int x = kT + 1 + 40, y = kT + 1 + 30;
    auto drag = [&](int from, int to) {
        script({{from, y}, {to, y}});
        return moveGuideByDrag(view(), {int16_t(from), int16_t(y)});
    };
    // Hook 355: the record, and the cursor kept when handled.
    hook(kHookGuideDragStart, onGuideStart);
    SetCursorById(0);
    state.handleStart = 1;
    EXPECT_TRUE(drag(x, x + 10));
    EXPECT_EQ(state.startPosition, fx(4 * 40.0) - first.left);
    EXPECT_EQ(CursorCurrentId(), 0) << "handled: the cursor kept";
    EXPECT_EQ(verticalAt(pageList(0)), fx(4 * 50.0) - first.left);
    state.handleStart = 0;
    EXPECT_TRUE(drag(x + 10, x));
    EXPECT_EQ(CursorCurrentId(), 7) << "the vertical guide cursor";

    // Hook 239: a press beside the guide found by a module, then a press taken.
    hook(kHookGuideFind, onGuideFind);
    state.betterFind = true;
    EXPECT_TRUE(drag(x + 20, x + 30)) << "three pixels off, but the module found it";
    EXPECT_EQ(verticalAt(pageList(0)), fx(4 * 70.0) - first.left) << "moved by the drag's travel to the pointer";
    state.betterFind = false;
    // A module's index past the kind's run is not taken: the press beside the guide drags
    // nothing (a horizontal guide behind the vertical one stays).
    GuideRecord across = g;
    across.position = fx(10.0);
    ASSERT_EQ(insertGuide(doc(), kGuideHorizontal, *spread, 0, across, &index), 0);
    state.foreignFind = true;
    EXPECT_FALSE(drag(x + 20, x + 30));
    state.foreignFind = false;
    GuideCounts c;
    ASSERT_TRUE(guideListCounts(pageList(0), &c));
    EXPECT_EQ(c.horizontal, 1);
    EXPECT_EQ(guideRecordAt(pageList(0), 1).position, fx(10.0));
    EXPECT_EQ(verticalAt(pageList(0)), fx(4 * 70.0) - first.left);
    state.takeFind = true;
    EXPECT_TRUE(drag(x + 30, x)) << "taken";
    EXPECT_EQ(verticalAt(pageList(0)), fx(4 * 70.0) - first.left) << "a taken press moves nothing";
    state.takeFind = false;

    // Hook 24: the first press after a pause drags, the second within the double-click
    // time is the module's.
    hook(kHookGuideDoublePress, onGuideDoublePress);
    ClockAdvanceMillis(GetDoubleClickTime() + 1);
    EXPECT_TRUE(drag(x + 30, x));
    EXPECT_EQ(state.doublePresses, 0);
    EXPECT_EQ(verticalAt(pageList(0)), fx(4 * 40.0) - first.left);
    EXPECT_TRUE(drag(x, x + 30));
    EXPECT_EQ(state.doublePresses, 1);
    EXPECT_EQ(verticalAt(pageList(0)), fx(4 * 40.0) - first.left) << "the module took the press";
    EXPECT_EQ(verticals(pageList(0)), 1);
}

}  // namespace
