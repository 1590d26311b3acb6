// The rulers of a layout window over a document of three spreads: their drawing at three
// zooms and two units (written to PNGs), the spread and page lines where the view puts
// them, the XOR marker, pixel scrolling against a whole redraw, hook 676 and the origin drag.
#include <gtest/gtest.h>

#include <memory>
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
#include "toolbox/ui/windows.h"
#include "view/layout_view_geometry.h"
#include "view/ruler_controls.h"
#include "document/ruler_guides.h"
#include "items/item_queries.h"
#include "items/tests/reference_sheet.h"

#include <tuple>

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

TEST_F(Rulers, TheOriginDragStoresTheZeroPointOrResetsIt) {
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
    EXPECT_EQ(dragTo(2, 2), 0) << "outside the pages";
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

}  // namespace
