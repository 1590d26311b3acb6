// A spread's pages as the layout view shows them: page frames and shadow on the pasteboard,
// margin and column guides, in front of the items or behind them.
#include "items/spread_page_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/layout_type_settings.h"
#include "document/layout_view.h"
#include "document/new_layout_defaults.h"
#include "document/page_insertion.h"
#include "document/page_setup_values.h"
#include "document/ruler_guides.h"
#include "document/view_control.h"
#include "document/tests/scoped_test_document.h"
#include "document/tests/content_area_control.h"
#include "document/tests/layout_fixtures.h"
#include "document/tests/scoped_layout_defaults.h"
#include "items/group_item.h"
#include "items/item_box_drawing.h"
#include "items/item_geometry.h"
#include "items/item_list_queries.h"
#include "items/item_object.h"
#include "items/item_queries.h"
#include "items/render_devices.h"
#include "items/render_pass.h"
#include "items/render_settings.h"
#include "text/composition/edit_redraw_cache.h"
#include "items/spread_extents.h"
#include "items/spread_guides_drawing.h"
#include "items/spread_window_drawing.h"
#include "items/tests/colour_dash_support.h"
#include "items/tests/image_keeper.h"
#include "modules/hook_bus.h"
#include "modules/module_table.h"
#include "toolbox/api_error.h"
#include "toolbox/device_context.h"
#include "toolbox/drawing_port.h"
#include "toolbox/gdi_objects.h"
#include "toolbox/object_refs.h"
#include <cstdio>
#include <cstring>
#include "pictures/boxes/picture_import.h"
#include "toolbox/tests/temp_file.h"
#include "toolbox/alerts.h"
#include "toolbox/raster.h"
#include "toolbox/regions.h"
#include "toolbox/tests/memory_canvas.h"

namespace {

// A white window of the size, with its drawing port.
struct WhiteWindow {
    WhiteWindow(int w, int h) : canvas(w, h) {
        SysRect all{0, 0, w, h};
        FillRect(canvas.dc, &all, HBRUSH(GetStockObject(kWhiteBrush)));
        port = PortNew(canvas.dc);
    }
    ~WhiteWindow() { PortDispose(port); }
    uint32_t at(int x, int y) { return canvas.raster().rgb(x, y); }
    MemoryCanvas canvas;
    DrawingPort* port = nullptr;
};

constexpr uint32_t rgbOf(const CanvasColour& c) {
    return uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | uint32_t(c.blue);
}
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr CanvasColour kGuideRgb{GuideColour{}.red, GuideColour{}.green, GuideColour{}.blue, 1.0};

class SpreadPageDrawing : public ColourTest {
protected:
    void SetUp() override {
        ColourTest::SetUp();
        document_ = std::make_unique<ScopedTestDocument>();
        giveSpreads(doc(), {}, {1});
    }
    void TearDown() override {
        TearDownHooks();
        document_.reset();
        ColourTest::TearDown();
    }
    DocumentRecord& doc() { return document_->record(); }
    SpreadRecord& spread() { return *spreadRecordAt(doc(), 1); }
    ItemObject* addBox(int left, int top, int right, int bottom) {
        auto* item = new ItemObject(kItemTextBox, doc().documentId);
        item->shapeCode = 5;
        item->outline[0] = top << 16, item->outline[1] = left << 16;
        item->outline[2] = bottom << 16, item->outline[3] = right << 16;
        spread().appendItem(item);
        return item;
    }
    // A vertical ruler guide on the first page, at points from its left edge.
    void addPageGuide(int points) {
        GuideRecord g;
        g.position = points << 16;
        g.flags = kGuideNew;
        int32_t at = -1;
        ASSERT_EQ(insertGuide(doc(), kGuideVertical, spread(), 0, g, &at), 0);
    }
    // Starts the hook bus for the test, with a test module to own handlers.
    void startHooks() {
        startHookBus();
        moduleTable().add(kTestModule, kModuleApiLevel);
        hooksStarted_ = true;
    }
    void TearDownHooks() {
        if (hooksStarted_) stopHookBus();
        hooksStarted_ = false;
    }
    static constexpr FourCharCode kTestModule = fourCC("TSTs");
    bool hooksStarted_ = false;
    const ImageKeeper& draw(uint32_t viewFlags = 0) {
        LayoutView view(doc().documentId);
        view.setViewScale(kFixedOne);
        view.viewFlags = viewFlags;
        device = ImageKeeper();
        drawSpreadItems(spread(), view, device);
        return device;
    }
    std::unique_ptr<ScopedTestDocument> document_;
    ImageKeeper device;
};

// The page (36..648 by 0..792 points) at full size: its frame on the pixels around it,
// the shadow falling off to its right and below it.
TEST_F(SpreadPageDrawing, AnEmptySpreadShowsItsFramedPageWithAShadow) {
    const ImageKeeper& d = draw();
    ASSERT_TRUE(d.drawn) << "the page shows without items";
    const uint32_t frame = rgbOf(kPageFrameColour);
    EXPECT_EQ(d.rgb(35, 400), frame) << "left edge";
    EXPECT_EQ(d.rgb(648, 400), frame) << "right edge";
    EXPECT_EQ(d.rgb(300, -1), frame) << "top edge";
    EXPECT_EQ(d.rgb(300, 792), frame) << "bottom edge";
    EXPECT_EQ(d.rgb(36, 400), kWhite) << "the page keeps its own pixels";
    EXPECT_EQ(d.rgb(647, 791), kWhite);
    const uint32_t near = d.rgb(650, 400), far = d.rgb(656, 400);
    EXPECT_LT(near & 0xFF, far & 0xFF) << "darker next to the page";
    EXPECT_LT(far & 0xFF, 0xFFu) << "and still shaded further out";
    EXPECT_EQ(d.rgb(662, 400), kWhite) << "past the shadow";
    EXPECT_LT(d.rgb(400, 795) & 0xFF, 0xFFu) << "below the page";
    EXPECT_LT(d.rgb(650, 794) & 0xFF, 0xFFu) << "the corner";
    EXPECT_EQ(d.rgb(37, 795), kWhite) << "the shadow stands off at the bottom left";
    EXPECT_EQ(d.rgb(650, 3), kWhite) << "and at the top right";
    const uint32_t fading = d.rgb(650, 8) & 0xFF;
    EXPECT_LT(fading, 0xFFu) << "where it fades in";
    EXPECT_GT(fading, near & 0xFF);
    EXPECT_GT(d.rgb(43, 794) & 0xFF, d.rgb(400, 794) & 0xFF) << "fading in at the bottom left";
}

// The display flags of the layout type switch the marks off one by one.
TEST_F(SpreadPageDrawing, DisplayFlagsSwitchTheMarksOff) {
    struct Case {
        const char* name;
        uint8_t first, second, style;
        bool leftFrame, rightFrame, shadow, spreadFrame = true, margins = true;
    } cases[] = {
        {"all shown", 0, 0, 0, true, true, true},
        {"no page frames", 0, kNoPageFramesFlag, 0, false, false, true},
        {"top and left edges only", 0, 0, kFrameStyleEdges, true, false, true},
        {"no shadow", kNoShadowFlag, 0, 0, true, true, false},
        {"no spread frame", kNoSpreadFrameFlag, 0, 0, true, true, true, false},
        {"no margins", kNoMarginsFlag, 0, 0, true, true, true, true, false},
    };
    ScopedLayoutDefaults defaults;
    setDefaultsLong(kDefaultsLeftMargin, 36 << 16);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc().typeSettings = LayoutTypeSettings{};
        doc().typeSettings.flags0 = c.first;
        doc().typeSettings.flags1 = c.second;
        doc().typeSettings.flags2[kFrameStyleByte - 2] = c.style;
        const SpreadDisplayFlags f = spreadDisplayFlags(doc());
        EXPECT_EQ(f.noPageFrames, !c.leftFrame);
        const ImageKeeper& d = draw();
        const uint32_t frame = rgbOf(kPageFrameColour);
        EXPECT_EQ(d.rgb(35, 400) == frame, c.leftFrame);
        EXPECT_EQ(d.rgb(648, 400) == frame, c.rightFrame);
        EXPECT_EQ(d.rgb(651, 400) != kWhite, c.shadow);
        // The spread frame: one device pixel inside the clip, past the shadow.
        EXPECT_EQ(d.rgb(658, 400) == rgbOf(kPasteboardColour), c.spreadFrame);
        EXPECT_EQ(d.rgb(400, 802) == rgbOf(kPasteboardColour), c.spreadFrame);
        EXPECT_EQ(draw(kViewGuidesShown).rgb(72, 400) == rgbOf(kMarginGuideColour), c.margins) << "the left margin";
    }
}

// An opaque box over the page's left edge hides the frame and guides drawn behind it; with
// the document's guides in front, they show over it. Hidden guides leave the frame behind.
TEST_F(SpreadPageDrawing, GuidesInFrontDrawFramesAndGuidesOverTheItems) {
    // A yellow box.
    addBox(20, 100, 200, 200)->backgroundColour = addRgbColour({0xFFFF, 0xD000, 0x2000});
    addPageGuide(50);
    const uint32_t guide = rgbOf(kGuideRgb);
    const uint32_t frame = rgbOf(kPageFrameColour);
    for (const bool front : {false, true}) {
        SCOPED_TRACE(front ? "guides in front" : "guides behind");
        doc().settings.layoutFlags = front ? kGuidesInFrontFlag : 0;
        const ImageKeeper& shown = draw(kViewGuidesShown);
        EXPECT_EQ(shown.rgb(35, 150) == frame, front) << "the frame under the box";
        EXPECT_EQ(shown.rgb(35, 400), frame) << "the frame below the box";
        EXPECT_EQ(shown.rgb(86, 150) == guide, front) << "the ruler guide under the box";
        EXPECT_EQ(shown.rgb(86, 400), guide) << "the ruler guide below the box";
        const ImageKeeper& hidden = draw(0);
        EXPECT_NE(hidden.rgb(35, 150), frame) << "with guides hidden the frame lies behind";
        EXPECT_EQ(hidden.rgb(35, 400), frame);
        EXPECT_NE(hidden.rgb(86, 400), guide) << "no guides";
    }
}

// The baseline grid shows while the view's flag asks for it, from its start below the
// page's top every increment across the whole spread, behind the items or, with the
// guides in front, over them; an increment of 0 or less shows none. Each line covers the
// pixel row just above its baseline.
TEST_F(SpreadPageDrawing, TheBaselineGridShowsItsLinesFromItsStartEveryIncrement) {
    addBox(20, 100, 200, 200)->backgroundColour = addRgbColour({0xFFFF, 0xD000, 0x2000});
    const uint32_t grid = rgbOf(kBaselineGridColour);
    EXPECT_EQ(doc().baselineGridStart, 36 << 16) << "a new document's grid";
    EXPECT_EQ(doc().baselineGridIncrement, 12 << 16);
    const ImageKeeper& d = draw(kViewBaselineGrid);
    for (const int y : {35, 47, 59, 227, 779}) {
        EXPECT_EQ(d.rgb(300, y), grid) << y;
        EXPECT_EQ(d.rgb(20, y), grid) << "over the pasteboard at " << y;
    }
    for (const int y : {23, 34, 36, 48, 400}) EXPECT_NE(d.rgb(300, y), grid) << y;
    EXPECT_NE(d.rgb(50, 107), grid) << "the box hides the grid behind it";
    EXPECT_EQ(draw(kViewBaselineGrid | kViewGuidesShown).rgb(300, 35), grid) << "with the guides";
    doc().settings.layoutFlags = kGuidesInFrontFlag;
    EXPECT_EQ(draw(kViewBaselineGrid).rgb(50, 107), grid) << "in front of the box";
    doc().settings.layoutFlags = 0;
    EXPECT_NE(draw(kViewGuidesShown).rgb(300, 35), grid) << "the guides alone show no grid";
    EXPECT_NE(draw(0).rgb(300, 35), grid);
    struct Case {
        const char* why;
        Fixed start, step;
        int shown, notShown;
    } const cases[] = {
        {"no increment", 36 << 16, 0, -1, 35},
        {"a negative increment", 36 << 16, -(12 << 16), -1, 35},
        {"an increment past the spread", 12 << 16, 0x7FFFFFFF, 11, 23},
        {"a start before the page", -(6 << 16), 12 << 16, 5, 6},
        {"the farthest start above", INT32_MIN, 12 << 16, -1, 35},
        {"the smallest increment from the farthest start", INT32_MIN, 1, 400, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        doc().baselineGridStart = c.start;
        doc().baselineGridIncrement = c.step;
        const ImageKeeper& at = draw(kViewBaselineGrid);
        if (c.shown >= 0) {
            EXPECT_EQ(at.rgb(300, c.shown), grid);
        }
        if (c.notShown >= 0) {
            EXPECT_NE(at.rgb(300, c.notShown), grid);
        }
    }
    // At a quarter of the size the lines lie a quarter as far apart.
    doc().baselineGridStart = 36 << 16;
    doc().baselineGridIncrement = 12 << 16;
    LayoutView view(doc().documentId);
    view.setViewScale(kFixedOne / 4);
    view.viewFlags = kViewBaselineGrid;
    device = ImageKeeper();
    drawSpreadItems(spread(), view, device);
    EXPECT_EQ(device.rgb(75, 9), grid);
    EXPECT_EQ(device.rgb(75, 12), grid);
    EXPECT_NE(device.rgb(75, 10), grid);
}

// In the overview a page marked in the pages palette gets its frame over the items; an
// unmarked page, or a marked one outside the overview, keeps its frame behind them.
TEST_F(SpreadPageDrawing, TheOverviewFramesMarkedPagesOverTheItems) {
    addBox(20, 100, 200, 200)->backgroundColour = addRgbColour({0xFFFF, 0xD000, 0x2000});
    const uint32_t frame = rgbOf(kPageFrameColour);
    struct Case {
        uint32_t viewFlags;
        uint8_t pageFlags;
        bool framedOver;
    } cases[] = {
        {kViewOverviewMode, kPageInRun, true},
        {kViewOverviewMode, 0, false},
        {0, kPageInRun, false},
        {kViewOverviewMode | kViewGuidesShown, kPageInRun, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "view flags " << c.viewFlags << ", page flags " << int(c.pageFlags));
        spreadPageEntry(spread(), 0)->flags = c.pageFlags;
        const ImageKeeper& d = draw(c.viewFlags);
        EXPECT_EQ(d.rgb(35, 150) == frame, c.framedOver) << "the frame where the box covers it";
        EXPECT_EQ(d.rgb(35, 400), frame) << "the frame where nothing covers it";
        EXPECT_NE(d.rgb(36, 150), frame) << "only the frame's own pixels";
    }
}

// The view shows the guides of the kind of spread it shows: a master spread's while it
// shows master pages, a document spread's otherwise; in front of the items or behind.
TEST_F(SpreadPageDrawing, GuidesShowOnTheKindOfSpreadTheViewShows) {
    giveSpreads(doc(), {1}, {1});
    const uint32_t guide = rgbOf(kGuideRgb);
    for (int32_t n : {1, 2}) {
        GuideRecord g;
        g.position = 50 << 16;
        g.flags = kGuideNew;
        int32_t at = -1;
        ASSERT_EQ(insertGuide(doc(), kGuideVertical, *spreadRecordAt(doc(), n), 0, g, &at), 0);
    }
    for (const bool front : {false, true}) {
        doc().settings.layoutFlags = front ? kGuidesInFrontFlag : 0;
        for (const bool masters : {false, true})
            for (int32_t n : {1, 2}) {
                SCOPED_TRACE(std::string(front ? "in front, " : "behind, ") + (masters ? "master view, " : "page view, ") +
                             (n == 1 ? "master spread" : "document spread"));
                LayoutView view(doc().documentId);
                view.setViewScale(kFixedOne);
                view.viewFlags = kViewGuidesShown;
                view.setShowsMasterPages(masters);
                device = ImageKeeper();
                drawSpreadItems(*spreadRecordAt(doc(), n), view, device);
                EXPECT_EQ(device.rgb(86, 400) == guide, masters == (n == 1));
                EXPECT_EQ(device.rgb(35, 400), rgbOf(kPageFrameColour)) << "the page frame in any case";
            }
    }
}

// In the master view a master page carries its mark at its top-left corner, a whole chain
// while it has an automatic text box and a broken one without; the marks show with the
// guides or the grid, not on document spreads nor in the page view, and the layout's flag
// turns them off.
TEST_F(SpreadPageDrawing, MasterPagesShowWhetherTheyHaveAnAutomaticTextBox) {
    giveSpreads(doc(), {1}, {1});
    SpreadRecord& master = *spreadRecordAt(doc(), 1);
    // The mark's corner of the page (36, 0 at full size) as drawn, by the view's settings.
    const auto corner = [&](SpreadRecord& spread, bool masters, uint32_t flags) {
        LayoutView view(doc().documentId);
        view.setViewScale(kFixedOne);
        view.viewFlags = flags;
        view.setShowsMasterPages(masters);
        device = ImageKeeper();
        drawSpreadItems(spread, view, device);
        std::vector<uint32_t> out;
        for (int y = 1; y < 24; ++y)
            for (int x = 37; x < 60; ++x) out.push_back(device.rgb(x, y));
        return out;
    };
    const std::vector<uint32_t> plain = corner(master, true, 0);
    const std::vector<uint32_t> broken = corner(master, true, kViewGuidesShown);
    EXPECT_NE(broken, corner(master, false, kViewGuidesShown)) << "no mark in the page view";
    EXPECT_EQ(corner(master, true, kViewBaselineGrid), corner(master, true, kViewBaselineGrid | kViewGuidesShown))
        << "the grid alone shows it too";
    EXPECT_NE(plain, broken) << "no mark without guides or grid";
    auto* box = new ItemObject(kItemTextBox, doc().documentId);
    box->shapeCode = 5;
    box->outline[0] = 100 << 16, box->outline[1] = 100 << 16, box->outline[2] = 300 << 16, box->outline[3] = 300 << 16;
    master.appendItem(box);
    const std::vector<uint32_t> notAutomatic = corner(master, true, kViewGuidesShown);
    EXPECT_EQ(notAutomatic, broken) << "a text box that is not the automatic one";
    doc().pageInsertion.automaticTextBoxes.insert(box->itemId);
    const std::vector<uint32_t> whole = corner(master, true, kViewGuidesShown);
    EXPECT_NE(whole, broken) << "the automatic text box joins the chain";
    EXPECT_NE(whole, corner(master, true, 0));
    const uint32_t mark = rgbOf(kMasterMarkColour);
    EXPECT_NE(std::count(whole.begin(), whole.end(), mark) + std::count(broken.begin(), broken.end(), mark), 0)
        << "drawn in the marks' colour";
    mergeDocumentChangeFlags(doc())->flags2[kMasterMarksByte - 2] |= kNoMasterMarksFlag;
    const std::vector<uint32_t> off = corner(master, true, kViewGuidesShown);
    mergeDocumentChangeFlags(doc())->flags2[kMasterMarksByte - 2] &= uint8_t(~kNoMasterMarksFlag);
    EXPECT_NE(off, whole) << "the layout turns the marks off";
    EXPECT_EQ(corner(master, true, kViewGuidesShown), whole);
    EXPECT_EQ(corner(*spreadRecordAt(doc(), 2), false, kViewGuidesShown), corner(*spreadRecordAt(doc(), 2), false, 0))
        << "a document page shows no mark";
}

// A render pass of an item on the screen draws the spread's front layer after its entries:
// with guides in front the frame and the ruler guide show over the box, as in the view.
TEST_F(SpreadPageDrawing, APassDrawsTheFrontLayerOverItsEntries) {
    ItemObject* box = addBox(20, 100, 200, 200);
    box->backgroundColour = addRgbColour({0xFFFF, 0xD000, 0x2000});
    addPageGuide(50);
    const uint32_t guide = rgbOf(kGuideRgb), frame = rgbOf(kPageFrameColour);
    // A pass for the screen shows guides when the document's own view does.
    LayoutView own(doc().documentId);
    own.viewFlags = kViewGuidesShown;
    struct ViewBack {
        DocumentRecord& d;
        LayoutView* was;
        ~ViewBack() { d.layoutView = was; }
    } viewBack{doc(), doc().layoutView};
    doc().layoutView = &own;
    for (const bool front : {false, true}) {
        SCOPED_TRACE(front ? "guides in front" : "guides behind");
        doc().settings.layoutFlags = front ? kGuidesInFrontFlag : 0;
        RenderSettings s;
        s.record.canvasWidth = 200, s.record.canvasHeight = 120;
        s.record.resolutionX = s.record.resolutionY = 72;
        s.record.scaleX = s.record.scaleY = 1;
        s.options.bits = 1u << 1 | 1u << 2 | 1u << 6;  // guides and page frames, for the screen
        ImageSurface* out = nullptr;
        ASSERT_EQ(apiRenderItems(box, &s, &out), 0);
        std::unique_ptr<ImageSurface> image(out);
        // The canvas starts at the box's corner (20, 100): the page's frame on the pixel left
        // of its edge at 36.
        const Raster& r = image->raster();
        EXPECT_EQ((r.rgb(15, 50) & 0xFFFFFF) == frame, front) << "the frame over the box";
        EXPECT_EQ((r.rgb(66, 50) & 0xFFFFFF) == guide, front) << "the ruler guide over the box";
        EXPECT_EQ(r.rgb(120, 50) & 0xFFFFFF, 0xFFD020u) << "the box itself";
    }
}

// The columns of a page: 3 of them with a 12-point gutter between margins of 36 points;
// a gutter wider than 3 pixels shows both its sides.
TEST_F(SpreadPageDrawing, ColumnGuidesShowTheGutterFromMoreThanThreePixels) {
    PageSetupValues values;
    values.top = values.bottom = values.left = values.right = 36 << 16;
    values.columns = 3;
    values.gutter = 12 << 16;
    FixedRect margin;
    ASSERT_TRUE(pageMarginRect(doc(), spread(), 0, &values, &margin));
    EXPECT_EQ(margin.left, 72 << 16);
    EXPECT_EQ(margin.right, 612 << 16);
    // Column width (540 - 24) / 3 = 172: boundaries at 244 | 256 and 428 | 440.
    struct Case {
        double scale;
        int lines;  // guide runs across the row of pixels at mid-page
    } cases[] = {{1.0, 2 + 4}, {0.25, 2 + 2}, {2.0 / 12, 2 + 2}, {4.0 / 12, 2 + 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        std::unique_ptr<ImageSurface> image = ImageSurface::create(int64_t(700 * c.scale) + 2, 20);
        ASSERT_TRUE(image);
        RenderCanvas* canvas = canvasOfSurface(image.get(), 0);
        ASSERT_TRUE(canvas);
        canvas->scale(c.scale, c.scale);
        canvas->translate(0, -400);
        drawPageGuides(*canvas, doc(), spread(), 0, &values, Fixed(c.scale * 65536), false);
        releaseCanvasRef(canvas);
        int runs = 0;
        bool in = false;
        for (int32_t x = 0; x < image->raster().width(); ++x) {
            const bool on = image->raster().rgb(x, 10) != kWhite;
            runs += on && !in;
            in = on;
        }
        EXPECT_EQ(runs, c.lines) << "the two margins and the gutter lines";
    }
    // Without margins only the columns show.
    std::unique_ptr<ImageSurface> image = ImageSurface::create(700, 20);
    RenderCanvas* canvas = canvasOfSurface(image.get(), 0);
    canvas->translate(0, -400);
    drawPageGuides(*canvas, doc(), spread(), 0, &values, kFixedOne, true);
    releaseCanvasRef(canvas);
    EXPECT_EQ(image->raster().rgb(72, 10), kWhite) << "no margin";
    EXPECT_EQ(image->raster().rgb(244, 10), rgbOf(kMarginGuideColour)) << "the first column's end";
    EXPECT_EQ(image->raster().rgb(256, 10), rgbOf(kMarginGuideColour)) << "the next column's start";
}

// On facing pages a left-hand page keeps its inside margin on its right.
TEST_F(SpreadPageDrawing, FacingPagesMirrorTheMarginsOfLeftHandPages) {
    giveSpreads(doc(), {}, {2});
    doc().settings.layoutFlags |= kFacingPagesFlag;
    PageSetupValues values;
    values.left = 50 << 16, values.right = 20 << 16;
    FixedRect page0, page1, m0, m1;
    ASSERT_TRUE(spreadPageRect(doc(), spread(), 0, &page0));
    ASSERT_TRUE(spreadPageRect(doc(), spread(), 1, &page1));
    ASSERT_TRUE(pageMarginRect(doc(), spread(), 0, &values, &m0));
    ASSERT_TRUE(pageMarginRect(doc(), spread(), 1, &values, &m1));
    EXPECT_EQ(m0.left - page0.left, 20 << 16) << "outside of the left-hand page";
    EXPECT_EQ(page0.right - m0.right, 50 << 16) << "its inside";
    EXPECT_EQ(m1.left - page1.left, 50 << 16) << "the right-hand page's inside";
    EXPECT_EQ(page1.right - m1.right, 20 << 16);
    EXPECT_FALSE(pageMarginRect(doc(), spread(), 2, &values, &m0)) << "no such page";
    values.left = values.right = 400 << 16;
    EXPECT_FALSE(pageMarginRect(doc(), spread(), 0, &values, &m0)) << "margins wider than the page leave nothing";
}

}  // namespace

namespace {

// A spread row drawn straight onto a window's raster: at the view's scale, only within the
// window's clip; a null window is refused.
TEST_F(SpreadPageDrawing, ASpreadIsDrawnOntoItsWindowWithinTheClip) {
    WhiteWindow window(200, 100);
    DrawingPort* port = window.port;
    ASSERT_TRUE(port);
    LayoutView view(doc().documentId);
    view.setViewScale(kFixedOne / 4);  // the page covers 9..162 by 0..198 pixels
    LayoutView* viewPointer = &view;
    const uint32_t frame = rgbOf(kPageFrameColour);
    EXPECT_EQ(drawSpreadInWindow(1, &viewPointer, nullptr), 6);
    EXPECT_EQ(drawSpreadInWindow(7, &viewPointer, port), 0) << "no such spread";
    EXPECT_EQ(window.at(8, 50), kWhite);
    IntersectClipRect(window.canvas.dc, 0, 0, 100, 100);
    EXPECT_EQ(drawSpreadInWindow(1, &viewPointer, port), 0);
    EXPECT_EQ(window.at(8, 50), frame) << "the page's left edge";
    EXPECT_EQ(window.at(50, 50), kWhite) << "the page";
    EXPECT_EQ(window.at(162, 50), kWhite) << "its right edge lies outside the clip";
    SelectClipRgn(window.canvas.dc, 0);
    EXPECT_EQ(drawSpreadInWindow(1, &viewPointer, port), 0);
    EXPECT_EQ(window.at(162, 50), frame) << "without the clip";
    // A port over a device context without a raster has no surface.
    DrawingPort* bare = PortNew(0);
    EXPECT_FALSE(surfaceOfWindow(bare));
    EXPECT_EQ(drawSpreadInWindow(1, &viewPointer, bare), 0);
    PortDispose(bare);
}

// The page's shadow drawn through a thin clip, as a scroll's band draws it, gives the
// pixels a whole drawing gives there: the corners' cells the clip cuts are all drawn.
TEST_F(SpreadPageDrawing, TheShadowDrawnThroughABandMatchesTheWholeDrawing) {
    constexpr int kW = 200, kH = 230;
    LayoutView view(doc().documentId);
    view.setViewScale(kFixedOne / 4);  // the page covers 9..162 by 0..198 pixels
    LayoutView* viewPointer = &view;
    WhiteWindow whole(kW, kH);
    ASSERT_EQ(drawSpreadInWindow(1, &viewPointer, whole.port), 0);
    ASSERT_LT(whole.at(165, 200) & 0xFF, 0xFFu) << "the corner is shaded";
    struct Band {
        int left, top, right, bottom;
    } const bands[] = {
        {0, 0, kW, 3},       {0, 4, kW, 6},       {0, 9, kW, 10},     {0, 196, kW, 199},
        {0, 199, kW, 201},   {0, 203, kW, 204},   {0, 205, kW, 212},  {163, 0, 165, kH},
        {168, 190, 171, 230}, {10, 197, 20, 209}, {0, 100, kW, 101},  {150, 0, 200, 20},
    };
    for (const Band& b : bands) {
        SCOPED_TRACE(testing::Message() << b.left << "," << b.top << " " << b.right << "," << b.bottom);
        WhiteWindow band(kW, kH);
        IntersectClipRect(band.canvas.dc, b.left, b.top, b.right, b.bottom);
        ASSERT_EQ(drawSpreadInWindow(1, &viewPointer, band.port), 0);
        int differing = 0;
        for (int y = b.top; y < b.bottom; ++y)
            for (int x = b.left; x < b.right; ++x) differing += band.at(x, y) != whole.at(x, y);
        EXPECT_EQ(differing, 0);
    }
}

}  // namespace

namespace {

// A row is left out when nothing it draws meets the window's clip: a clip over the row's
// last pixels still gets them drawn, one below the row leaves the window as it was.
TEST_F(SpreadPageDrawing, ARowIsLeftOutOnlyWhenNothingItDrawsMeetsTheClip) {
    WhiteWindow window(200, 400);
    LayoutView view(doc().documentId);
    view.setViewScale(kFixedOne / 4);
    LayoutView* viewPointer = &view;
    const int32_t row = view.rowHeight;
    ASSERT_GT(row, 20);
    ASSERT_LT(row + 60, 400);
    // A yellow box down to the page's foot.
    addBox(60, 40, 400, 790)->backgroundColour = addRgbColour({0xFFFF, 0xD000, 0x2000});
    const int32_t foot = 790 / 4 - 2;
    IntersectClipRect(window.canvas.dc, 0, foot - 1, 200, foot + 1);
    EXPECT_EQ(drawSpreadInWindow(1, &viewPointer, window.port), 0);
    EXPECT_NE(window.at(50, foot), kWhite) << "the row's last pixels";
    EXPECT_EQ(window.at(50, foot - 3), kWhite) << "outside the clip";
    SelectClipRgn(window.canvas.dc, 0);
    IntersectClipRect(window.canvas.dc, 0, row + 20, 200, 400);
    EXPECT_EQ(drawSpreadInWindow(1, &viewPointer, window.port), 0);
    for (int32_t y = row + 20; y < 400; y += 7)
        for (int32_t x = 0; x < 200; x += 7) ASSERT_EQ(window.at(x, y), kWhite) << x << ", " << y;
    // An empty clip draws nothing.
    SelectClipRgn(window.canvas.dc, 0);
    IntersectClipRect(window.canvas.dc, 10, 10, 10, 10);
    EXPECT_EQ(drawSpreadInWindow(1, &viewPointer, window.port), 0);
    EXPECT_EQ(window.at(50, 100), kWhite);
}

}  // namespace

namespace {

struct BackgroundAsked {
    std::vector<int16_t> pages;
    int16_t colour = 0;
    bool answer = true;
};
int32_t answerBackground(void* block, void* data) {
    auto* b = static_cast<PageBackgroundColourBlock*>(block);
    auto* asked = static_cast<BackgroundAsked*>(data);
    EXPECT_EQ(b->colour, kPresetBackgroundColour);
    EXPECT_EQ(b->shade, kFixedOne);
    asked->pages.push_back(b->page);
    // The first page alone gets a background.
    if (b->page == 0 && asked->answer) {
        b->colour = asked->colour;
        b->answer = 1;
    }
    return 0;
}

// With page backgrounds on, hook 358 is asked for each page and a page it answers for is
// filled with the colour behind its items.
TEST_F(SpreadPageDrawing, ModulesGivePagesTheirBackgroundColour) {
    giveSpreads(doc(), {}, {2});
    BackgroundAsked asked;
    asked.colour = addRgbColour({0xFFFF, 0xD000, 0x2000});
    startHooks();
    uint16_t handle = 0;
    ASSERT_EQ(registerCodeHandler(kTestModule, kHookPageBackgroundColour, answerBackground, kHookModeInTurn,
                                  kHookPriorityFirst, &handle, &asked),
              0);
    const ImageKeeper& off = draw();
    EXPECT_TRUE(asked.pages.empty()) << "not asked while page backgrounds are off";
    EXPECT_EQ(off.rgb(300, 400), kWhite);
    doc().typeSettings.flags1 |= kPageBackgroundsFlag;
    const ImageKeeper& on = draw();
    EXPECT_EQ(asked.pages, (std::vector<int16_t>{0, 1}));
    const uint32_t yellow = on.rgb(300, 400);
    EXPECT_EQ(yellow >> 16, 0xFFu) << "the first page is filled";
    EXPECT_LT(yellow & 0xFF, 0x80u);
    EXPECT_EQ(on.rgb(900, 400), kWhite) << "the second page got no answer";
    EXPECT_EQ(on.rgb(30, 400), kWhite) << "the pasteboard";
    // A layout that scrolls over its spreads' extents fills as far as their content: here
    // a box to 300 points across and 400 down, and the start step below it.
    addBox(100, 100, 300, 400);
    doc().typeSettings.flags0 |= 0x40;
    const ImageKeeper& limited = draw();
    EXPECT_EQ(limited.rgb(250, 400) >> 16, 0xFFu);
    EXPECT_EQ(limited.rgb(350, 400), kWhite) << "right of the content";
    EXPECT_EQ(limited.rgb(250, 500), kWhite) << "below the content and its step";
    EXPECT_EQ(limited.rgb(250, 410) >> 16, 0xFFu) << "the step below the box";
    doc().typeSettings.flags0 &= static_cast<uint8_t>(~0x40);
    unregisterHookHandler(kHookPageBackgroundColour, handle);
}

// A packed bitmap of 24-bit pixels, all of one colour (red, green, blue).
std::vector<uint8_t> solidPackedBitmap(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    const int rowBytes = (w * 3 + 3) & ~3;
    std::vector<uint8_t> out(40 + size_t(rowBytes) * size_t(h), 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    put32(0, 40), put32(4, uint32_t(w)), put32(8, uint32_t(h));
    out[12] = 1, out[14] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* px = &out[40 + size_t(y * rowBytes + x * 3)];
            px[0] = b, px[1] = g, px[2] = r;
        }
    return out;
}

struct PictureAsked {
    int32_t calls = 0, failures = 0;
    std::vector<int16_t> pages;
    int16_t tiling = 0;
    std::string path;      // answered by path when not empty
    Handle picture;        // else this record, when given
    bool answer = true;
};
int32_t answerPicture(void* block, void* data) {
    auto* b = static_cast<PageBackgroundPictureBlock*>(block);
    auto* a = static_cast<PictureAsked*>(data);
    ++a->calls;
    if (b->failed) {
        ++a->failures;
        return 0;
    }
    EXPECT_EQ(b->tiling, kPresetBackgroundTiling);
    EXPECT_EQ(b->byPath, 1);
    a->pages.push_back(b->page);
    if (!a->answer || b->page != 0) return 0;
    b->answer = 1;
    b->tiling = a->tiling;
    if (!a->path.empty()) {
        Handle buffer = Handle::fromRef(b->path);
        std::memcpy(*buffer, a->path.c_str(), std::min<size_t>(a->path.size() + 1, kBackgroundPathBytes));
    } else {
        b->byPath = 0;
        b->picture = a->picture.ref();
    }
    return 0;
}

// Hook 357 gives the first page a picture of 10 x 10 red pixels, tiled over the page
// (both ways, across, down) from its top-left corner at (36, 0), over the colour hook 358
// gives when it is tiled one way only; asked once a page, the answer kept. A picture
// named by a file is read from it; a file that cannot be read is announced to the
// modules again and reported with message 280, and the page shows no picture. A small
// picture is kept as a wider tile of itself, so that a page takes few copies.
TEST_F(SpreadPageDrawing, ModulesGivePagesABackgroundPictureTiledOverThem) {
    giveSpreads(doc(), {}, {2});
    doc().typeSettings.flags1 |= kPageBackgroundsFlag;
    startHooks();
    const std::vector<uint8_t> bits = solidPackedBitmap(10, 10, 0xFF, 0, 0);
    PictureAsked asked;
    asked.picture = pictureDataFromPackedDib(bits.data(), bits.size());
    ASSERT_TRUE(asked.picture);
    BackgroundAsked colour;
    colour.colour = addRgbColour({0, 0xFFFF, 0});
    uint16_t pictureHandle = 0, colourHandle = 0;
    ASSERT_EQ(registerCodeHandler(kTestModule, kHookPageBackgroundPicture, answerPicture, kHookModeInTurn,
                                  kHookPriorityFirst, &pictureHandle, &asked),
              0);
    ASSERT_EQ(registerCodeHandler(kTestModule, kHookPageBackgroundColour, answerBackground, kHookModeInTurn,
                                  kHookPriorityFirst, &colourHandle, &colour),
              0);
    constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00;
    struct Case {
        int16_t tiling;
        uint32_t topLeft, farRight, farDown, farCorner;  // (40, 5), (640, 5), (40, 780), (640, 780)
    } const cases[] = {
        {0, kRed, kRed, kRed, kRed},
        {1, kRed, kRed, kGreen, kGreen},
        {2, kRed, kGreen, kRed, kGreen},
        {3, kRed, kGreen, kGreen, kGreen},  // left as it was: one copy
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tiling);
        spread().pageBackgrounds.clear();
        asked.tiling = c.tiling;
        asked.pages.clear();
        const ImageKeeper& d = draw();
        EXPECT_EQ(asked.pages, (std::vector<int16_t>{0, 1}));
        EXPECT_EQ(d.rgb(40, 5), c.topLeft);
        EXPECT_EQ(d.rgb(640, 5), c.farRight);
        EXPECT_EQ(d.rgb(40, 780), c.farDown);
        EXPECT_EQ(d.rgb(640, 780), c.farCorner);
        EXPECT_NE(d.rgb(30, 5), kRed) << "not on the pasteboard";
        EXPECT_NE(d.rgb(700, 5), kRed) << "nor on the second page";
        // Cut by the page grown by a point on every side, made whole and moved a point
        // right and down: from the page's own top-left corner to two points past its
        // right and bottom edges (648, 792).
        EXPECT_NE(d.rgb(35, 5), kRed) << "left of the page";
        EXPECT_NE(d.rgb(40, -1), kRed) << "above the page";
        EXPECT_EQ(d.rgb(649, 5) == kRed, c.farRight == kRed) << "two points past the right edge";
        EXPECT_EQ(d.rgb(40, 793) == kRed, c.farDown == kRed) << "two points below the bottom";
        EXPECT_NE(d.rgb(650, 5), kRed);
        EXPECT_NE(d.rgb(40, 794), kRed);
        ASSERT_EQ(spread().pageBackgrounds.size(), 2u);
        EXPECT_EQ(spread().pageBackgrounds[0].status, kBackgroundGivenStatus);
        // Kept repeated into a wide tile along each side it is tiled on.
        const Raster& kept = *spread().pageBackgrounds[0].image;
        EXPECT_EQ(kept.width() >= 256, c.tiling == 0 || c.tiling == 1);
        EXPECT_EQ(kept.height() >= 256, c.tiling == 0 || c.tiling == 2);
        EXPECT_EQ(kept.width() % 10, 0);
        EXPECT_EQ(kept.height() % 10, 0);
        EXPECT_EQ(spread().pageBackgrounds[1].state, 1) << "no picture for the second page";
    }
    asked.pages.clear();
    draw();
    EXPECT_TRUE(asked.pages.empty()) << "the answers are kept";

    // By path: a BMP file, then one that cannot be read.
    const std::string file = tempPath("background.bmp");
    {
        std::vector<uint8_t> bmp = {'B', 'M'};
        bmp.resize(14, 0);
        bmp.insert(bmp.end(), bits.begin(), bits.end());
        FILE* f = std::fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bmp.data(), 1, bmp.size(), f);
        std::fclose(f);
    }
    AlertLogClear();
    asked.tiling = 0;
    asked.path = file;
    spread().pageBackgrounds.clear();
    EXPECT_EQ(draw().rgb(640, 780), kRed);
    EXPECT_EQ(spread().pageBackgrounds[0].status, kBackgroundFileStatus);
    EXPECT_EQ(asked.failures, 0);
    // Its pixels where its file header places them, past a gap behind the bitmap header.
    {
        std::vector<uint8_t> bmp = {'B', 'M'};
        bmp.resize(14, 0);
        constexpr size_t kGap = 4, kBitsAt = 14 + 40 + kGap;
        bmp[10] = uint8_t(kBitsAt);
        bmp.insert(bmp.end(), bits.begin(), bits.begin() + 40);
        bmp.resize(kBitsAt, 0);
        bmp.insert(bmp.end(), bits.begin() + 40, bits.end());
        FILE* f = std::fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bmp.data(), 1, bmp.size(), f);
        std::fclose(f);
    }
    spread().pageBackgrounds.clear();
    draw();
    ASSERT_EQ(spread().pageBackgrounds[0].state, 2);
    EXPECT_EQ(spread().pageBackgrounds[0].image->rgb(0, 9), kRed) << "the first pixel of the file";
    EXPECT_EQ(spread().pageBackgrounds[0].image->rgb(9, 0), kRed) << "the last";
    asked.path = file + ".missing";
    spread().pageBackgrounds.clear();
    EXPECT_EQ(draw().rgb(40, 780), kGreen) << "no picture: the colour alone";
    EXPECT_EQ(asked.failures, 1);
    ASSERT_EQ(AlertLog().size(), 1u);
    EXPECT_EQ(AlertLog()[0].kind, AlertKind::error);
    EXPECT_EQ(AlertLog()[0].message, kBackgroundFileMessage);
    EXPECT_EQ(spread().pageBackgrounds[0].state, 1);
    AlertLogClear();
    removeTempFile(file);
    unregisterHookHandler(kHookPageBackgroundPicture, pictureHandle);
    unregisterHookHandler(kHookPageBackgroundColour, colourHandle);
    HandleDispose(asked.picture);
    doc().typeSettings.flags1 &= static_cast<uint8_t>(~kPageBackgroundsFlag);
}

struct OutlineAnswer {
    ItemObject* expected = nullptr;
    ItemObject* outlined = nullptr;
    int16_t draw = 1;
    int32_t asked = 0;
};
int32_t answerOutline(void* block, void* data) {
    auto* b = static_cast<GroupOutlineBlock*>(block);
    auto* a = static_cast<OutlineAnswer*>(data);
    ++a->asked;
    EXPECT_EQ(ObjectFromRefAs<ItemObject>(b->current), a->expected);
    b->outlined = a->outlined ? ObjectRefOf(a->outlined) : 0;
    b->penWidth = 1;
    b->distance = 4;
    b->draw = a->draw;
    const double red[4] = {255, 0, 0, 1};
    std::copy(red, red + 4, b->colour);
    return 0;
}

// The current item in a constrained group gets the outline a module asks for (hook 455):
// the answered item's shape, filled in the answered colour over the items.
TEST_F(SpreadPageDrawing, AModuleOutlinesTheCurrentItemOfAConstrainedGroup) {
    ItemObject* box = addBox(100, 100, 200, 200);
    auto* group = new ItemObject(kItemGroup, doc().documentId);
    spread().appendItem(group);
    startHooks();
    OutlineAnswer answer;
    answer.expected = group;
    answer.outlined = box;
    uint16_t handle = 0;
    ASSERT_EQ(registerCodeHandler(kTestModule, kHookGroupOutline, answerOutline, kHookModeInTurn, kHookPriorityFirst,
                                  &handle, &answer),
              0);
    auto drawWith = [&](ItemObject* current) -> const ImageKeeper& {
        LayoutView view(doc().documentId);
        view.setViewScale(kFixedOne);
        view.setCurrentItem(current);
        device = ImageKeeper();
        drawSpreadItems(spread(), view, device);
        return device;
    };
    struct Case {
        const char* name;
        uint8_t constrained;
        int16_t draw;
        bool asked, red;
    } cases[] = {
        {"a constrained group", 1, 1, true, true},
        {"the module declines", 1, 0, true, false},
        {"a group not constrained", 0, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        group->constrained = c.constrained;
        answer.draw = c.draw;
        answer.asked = 0;
        const ImageKeeper& d = drawWith(group);
        EXPECT_EQ(answer.asked > 0, c.asked);
        EXPECT_EQ(d.rgb(150, 150) == 0xFF0000u, c.red);
        EXPECT_NE(d.rgb(101, 150), 0xFF0000u) << "inset by half the distance";
    }
    answer.asked = 0;
    drawWith(nullptr);
    EXPECT_EQ(answer.asked, 0) << "no current item";
    // An answer that names no item draws nothing.
    group->constrained = 1;
    answer.outlined = nullptr;
    EXPECT_NE(drawWith(group).rgb(150, 150), 0xFF0000u);
    unregisterHookHandler(kHookGroupOutline, handle);
    ObjectRefRelease(box);
}

struct ExtentsAsked {
    int32_t first = 0, second = 0;
    int32_t asked = 0, told = 0;
};
int32_t answerExtents(void* block, void* data) {
    auto* b = static_cast<SpreadExtentsAskBlock*>(block);
    auto* e = static_cast<ExtentsAsked*>(data);
    ++e->asked;
    b->first = e->first;
    b->second = e->second;
    return 0;
}
int32_t hearExtents(void*, void* data) {
    ++static_cast<ExtentsAsked*>(data)->told;
    return 0;
}

// A spread's scrollable extent reaches past the page origin, the module's extents and the
// items on it, with the arrow's start step below the lowest; in whole points or pixels.
TEST_F(SpreadPageDrawing, TheScrollExtentCoversTheModulesExtentsAndTheItems) {
    int32_t w = 0, h = 0;
    EXPECT_EQ(apiScrollExtent(nullptr, &w, &h, kFixedOne, 1), kApiNoObject);
    EXPECT_EQ(apiScrollExtent(&spread(), nullptr, &h, kFixedOne, 1), kApiOutOfRange);
    EXPECT_EQ(apiScrollExtent(&spread(), &w, nullptr, kFixedOne, 1), kApiMissingArgument1);
    EXPECT_EQ(apiScrollExtent(&spread(), &w, &h, kFixedOne, 1), 0);
    EXPECT_EQ(w, 0) << "nothing without the layout's extent flags";
    EXPECT_EQ(h, 0);
    EXPECT_EQ(apiGetSpreadExtents(&spread(), &w, &h), kNoSpreadExtents) << "no extents flag";

    doc().typeSettings.flags0 = 0x40;
    doc().typeSettings.flags1 = kSpreadExtentsFlag;
    ExtentsAsked answers;
    answers.first = 700 << 16, answers.second = 100 << 16;
    startHooks();
    uint16_t ask = 0, tell = 0;
    ASSERT_EQ(registerCodeHandler(kTestModule, kHookAskSpreadExtents, answerExtents, kHookModeInTurn,
                                  kHookPriorityFirst, &ask, &answers),
              0);
    ASSERT_EQ(registerCodeHandler(kTestModule, kHookSpreadExtentsSet, hearExtents, kHookModeInTurn,
                                  kHookPriorityFirst, &tell, &answers),
              0);
    ItemObject* box = addBox(100, 100, 300, 400);
    struct Case {
        const char* name;
        Fixed scale;
        uint8_t inPoints;
        int32_t w0, h0, w, h;
    } cases[] = {
        // The module's extent from the page origin (36 + 700 + 1); the box's bottom, the
        // start step of 16 and a point below it.
        {"points", kFixedOne, 1, 0, 0, 737, 417},
        {"pixels at 200 %", 2 * kFixedOne, 0, 0, 0, 1473, 832},
        {"larger given values stay", kFixedOne, 1, 2000, 900, 2000, 900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w = c.w0, h = c.h0;
        EXPECT_EQ(apiScrollExtent(&spread(), &w, &h, c.scale, c.inPoints), 0);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
    EXPECT_EQ(answers.asked, 1) << "answers are kept once given";
    // In points an edge moves the extent only when it lies beyond it, then a point past
    // the edge: 736.5 stays within 737, 737.5 reaches 738.5 (rounded to 739).
    const Fixed keptRight = box->outline[3];
    for (const auto& [right, expected] : {std::pair{Fixed(736 << 16) + 0x8000, 737}, {Fixed(737 << 16) + 0x8000, 739}}) {
        box->outline[3] = right;
        w = h = 0;
        EXPECT_EQ(apiScrollExtent(&spread(), &w, &h, kFixedOne, 1), 0);
        EXPECT_EQ(w, expected) << right;
    }
    box->outline[3] = keptRight;
    // A hidden or anchored item does not count.
    box->flagsWord |= kItemHiddenFlag;
    w = h = 0;
    apiScrollExtent(&spread(), &w, &h, kFixedOne, 1);
    EXPECT_EQ(h, 100);
    box->flagsWord &= static_cast<uint16_t>(~kItemHiddenFlag);

    // The entries of the stored extents.
    int32_t first = 0, second = 0;
    EXPECT_EQ(apiGetSpreadExtents(&spread(), nullptr, nullptr), kNoSpreadExtents);
    EXPECT_EQ(apiGetSpreadExtents(nullptr, &first, &second), kNoSpreadExtents);
    EXPECT_EQ(apiGetSpreadExtents(&spread(), nullptr, &second), 0);
    EXPECT_EQ(second, 100 << 16) << "the second alone";
    EXPECT_EQ(apiSetSpreadExtents(&spread(), 5 << 16, 6 << 16), 0);
    EXPECT_EQ(answers.told, 1);
    EXPECT_EQ(apiGetSpreadExtents(&spread(), &first, &second), 0);
    EXPECT_EQ(first, 5 << 16);
    EXPECT_EQ(second, 6 << 16);
    // A module that answers 0 is asked again next time.
    answers.first = 0;
    EXPECT_EQ(apiSetSpreadExtents(&spread(), 0, 6 << 16), 0);
    EXPECT_TRUE(spreadExtents(&spread(), &first, &second));
    EXPECT_TRUE(spreadExtents(&spread(), &first, &second));
    EXPECT_EQ(answers.asked, 3);
    unregisterHookHandler(kHookAskSpreadExtents, ask);
    unregisterHookHandler(kHookSpreadExtentsSet, tell);
}

// A layout shown one spread at a time with separator lines fills its spread beyond the
// content's extent with the pasteboard colour, under the page frames.
TEST_F(SpreadPageDrawing, OneSpreadLayoutsFillThePasteboardBeyondTheContent) {
    // A pasteboard of its own, from the spread's origin.
    spread().shapeCode = 5;
    spread().outline[0] = 0, spread().outline[1] = 0;
    spread().outline[2] = 1000 << 16, spread().outline[3] = 1000 << 16;
    addBox(100, 100, 300, 400);
    const uint32_t paste = rgbOf(kPasteboardColour);
    struct Case {
        const char* name;
        uint8_t flags;
        bool filled;
    } cases[] = {
        {"separator lines", kEdgeFillFlags, true},
        {"one spread alone", 0x20, false},
        {"separators alone", 0x80, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc().typeSettings.flags0 = c.flags;
        const ImageKeeper& d = draw();
        EXPECT_EQ(d.rgb(20, 300), kWhite) << "left of the content's right and above its bottom";
        EXPECT_EQ(d.rgb(800, 300) == paste, c.filled) << "right of the box";
        EXPECT_EQ(d.rgb(20, 900) == paste, c.filled) << "below the box and its step";
        EXPECT_EQ(d.rgb(20, 410), kWhite) << "the step below the box";
        EXPECT_EQ(d.rgb(648, 400), rgbOf(kPageFrameColour)) << "the page frame over it";
    }
}

}  // namespace

namespace {

struct GuideHookCalls {
    std::vector<int16_t> hooks;
    bool clear = false;
};
int32_t beforeGuides(void* block, void* data) {
    auto* b = static_cast<RulerGuidesDrawBlock*>(block);
    auto* calls = static_cast<GuideHookCalls*>(data);
    EXPECT_EQ(b->marker, -1);
    EXPECT_NE(b->list, 0u) << "a copy of the list";
    calls->hooks.push_back(kHookBeforeRulerGuides);
    if (calls->clear) b->list = 0;
    return 0;
}
int32_t afterGuides(void*, void* data) {
    static_cast<GuideHookCalls*>(data)->hooks.push_back(kHookAfterRulerGuides);
    return 0;
}

// Hooks 335 and 336 hear each guide list drawn; a handler that clears the list word keeps
// its guides from the page.
TEST_F(SpreadPageDrawing, ModulesHearAndMayWithholdTheRulerGuides) {
    addPageGuide(50);
    const uint32_t guide = rgbOf(kGuideRgb);
    startHooks();
    GuideHookCalls calls;
    uint16_t before = 0, after = 0;
    ASSERT_EQ(registerCodeHandler(kTestModule, kHookBeforeRulerGuides, beforeGuides, kHookModeInTurn,
                                  kHookPriorityFirst, &before, &calls),
              0);
    ASSERT_EQ(registerCodeHandler(kTestModule, kHookAfterRulerGuides, afterGuides, kHookModeInTurn,
                                  kHookPriorityFirst, &after, &calls),
              0);
    const ImageKeeper& shown = draw(kViewGuidesShown);
    EXPECT_EQ(shown.rgb(86, 400), guide);
    EXPECT_EQ(calls.hooks, (std::vector<int16_t>{kHookBeforeRulerGuides, kHookAfterRulerGuides})) << "the page's list";
    calls = {{}, true};
    const ImageKeeper& withheld = draw(kViewGuidesShown);
    EXPECT_NE(withheld.rgb(86, 400), guide);
    EXPECT_EQ(calls.hooks.size(), 2u) << "hook 336 is raised all the same";
    unregisterHookHandler(kHookBeforeRulerGuides, before);
    unregisterHookHandler(kHookAfterRulerGuides, after);
}

}  // namespace

namespace {

using ContentArea = ContentAreaControl;

// A ruler guide's pen: a width code of 3 to 7 is that many points, others one point (a
// hairline where that is a pixel or less); flag bits 6 and 7 move it back by that many
// pixels. The guide lies 50 points into the page, at 86 points in the spread.
TEST_F(SpreadPageDrawing, RulerGuidesTakeTheirWidthInPointsAndStandBackByTheirOffset) {
    const uint32_t guide = rgbOf(kGuideRgb);
    struct Case {
        double scale;
        int code;
        int from, to;  // the pixels wholly in the guide's colour, across a row
    } cases[] = {
        {1, 0, 86, 86},    // a hairline on its pixel
        {1, 1, 86, 86},
        {1, 2, 85, 85},    // one pixel back
        {1, 5, 82, 85},    // 5 points about 84: 81.5 to 86.5
        {4, 0, 342, 345},  // one point is 4 pixels about 344
        {4, 2, 341, 344},
        {4, 3, 337, 348},  // 12 pixels about 343
        {4, 7, 327, 354},  // 28 pixels about 341
        {0.25, 5, 19, 19}, // 1.25 pixels about 19.5: 18.875 to 20.125
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.scale << " code " << c.code);
        clearGuidesOfKind(doc(), spread(), 0, kGuideVertical);
        GuideRecord g;
        g.position = 50 << 16;
        g.flags = uint16_t(kGuideNew | c.code << 5);
        int32_t at = -1;
        ASSERT_EQ(insertGuide(doc(), kGuideVertical, spread(), 0, g, &at), 0);
        WhiteWindow window(400, 40);
        ASSERT_TRUE(window.port);
        LayoutView view(doc().documentId);
        view.setViewScale(Fixed(c.scale * 65536));
        view.viewFlags |= kViewGuidesShown;
        view.verticalScroll = int32_t(400 * c.scale);
        LayoutView* viewPointer = &view;
        EXPECT_EQ(drawSpreadInWindow(1, &viewPointer, window.port), 0);
        int from = -1, to = -1;
        // Between 70 and 100 points, clear of the page's margin lines.
        for (int x = int(70 * c.scale); x < int(100 * c.scale) && x < 400; ++x)
            if (window.at(x, 20) == guide) {
                if (from < 0) from = x;
                to = x;
            }
        EXPECT_EQ(from, c.from);
        EXPECT_EQ(to, c.to);
    }
}

// Nothing is drawn outside the view's content rectangle, whatever the scroll position.
TEST_F(SpreadPageDrawing, ASpreadIsDrawnOnlyWithinTheContentRect) {
    doc().rulerOrigins.firstPageV = 36 << 16;
    addPageGuide(50);
    WhiteWindow win(300, 300);
    LayoutView view(doc().documentId);
    view.setViewScale(kFixedOne / 4);
    view.viewFlags |= kViewGuidesShown;
    ContentArea area({20, 30, 120, 130});
    view.registerControl(&area);
    LayoutView* vp = &view;
    ASSERT_EQ(drawSpreadInWindow(1, &vp, win.port), 0);
    const IntRect c = viewContentRect(view);
    int inside = 0, outside = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x) {
            const bool in = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
            if (win.at(x, y) != kWhite) (in ? inside : outside)++;
        }
    EXPECT_GT(inside, 0);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(win.at(21, 31), kWhite) << "the pasteboard at the content's corner";
    EXPECT_EQ(win.at(c.left + 8, 60), rgbOf(kPageFrameColour)) << "the page's left edge, 36 points in";
    view.unregisterControl(&area);
}

// Drawn into a band of the window (its clip), the spread shows in the band
// exactly what a whole drawing shows there: boxes outside the band are passed over, and a
// turned, framed box reaching into it from above is still drawn. A module is asked for the
// current item's outline only while the item lies in the band.
TEST_F(SpreadPageDrawing, ABandOfTheWindowShowsWhatTheWholeDrawingShowsThere) {
    const int16_t colour = addRgbColour({0x2000, 0x8000, 0xFFFF});
    auto fill = [&](ItemObject* box) {
        box->backgroundColour = colour;
        return box;
    };
    fill(addBox(60, 20, 200, 90));                   // wholly above the band
    ItemObject* turned = fill(addBox(250, 40, 400, 118));  // its corner turns down into it
    turned->rotation = 30 << 16;
    fill(addBox(60, 130, 200, 180));                 // in the band
    ItemObject* below = fill(addBox(250, 300, 400, 400));  // wholly below it
    auto* group = new ItemObject(kItemGroup, doc().documentId);
    group->constrained = 1;
    spread().appendItem(group);
    startHooks();
    OutlineAnswer answer;
    answer.draw = 0;
    uint16_t handle = 0;
    ASSERT_EQ(registerCodeHandler(kTestModule, kHookGroupOutline, answerOutline, kHookModeInTurn, kHookPriorityFirst,
                                  &handle, &answer),
              0);
    auto paint = [&](WhiteWindow& win, const IntRect* band, ItemObject* current) {
        LayoutView view(doc().documentId);
        view.setViewScale(kFixedOne);
        view.viewFlags |= kViewGuidesShown;
        view.setCurrentItem(current);
        if (band) IntersectClipRect(win.canvas.dc, band->left, band->top, band->right, band->bottom);
        LayoutView* vp = &view;
        EXPECT_EQ(drawSpreadInWindow(1, &vp, win.port), 0);
        view.setCurrentItem(nullptr);
    };
    WhiteWindow whole(500, 500), banded(500, 500);
    paint(whole, nullptr, nullptr);
    const IntRect band{0, 120, 500, 200};
    paint(banded, &band, nullptr);
    int differ = 0, turnedPixels = 0;
    for (int y = band.top; y < band.bottom; ++y)
        for (int x = 0; x < 500; ++x) {
            differ += whole.at(x, y) != banded.at(x, y);
            if (x >= 250 && y < 130 && banded.at(x, y) != kWhite) ++turnedPixels;
        }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(turnedPixels, 0) << "the turned box's corner";
    // The current group, by its member: in the band, then below it.
    auto* member = new ItemObject(kItemTextBox, doc().documentId);
    member->shapeCode = 5;
    member->outline[0] = 140 << 16, member->outline[1] = 60 << 16;
    member->outline[2] = 170 << 16, member->outline[3] = 100 << 16;
    group->members = {member};
    member->parent = group;
    member->spreadLink = &spread();
    answer.expected = group;
    struct Case {
        int16_t top, bottom;
        bool asked;
    } const cases[] = {{120, 200, true}, {300, 420, false}, {169, 175, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.top);
        answer.asked = 0;
        WhiteWindow win(500, 500);
        const IntRect r{0, c.top, 500, c.bottom};
        paint(win, &r, group);
        EXPECT_EQ(answer.asked > 0, c.asked);
    }
    group->members.clear();
    member->parent = nullptr;
    delete member;
    unregisterHookHandler(kHookGroupOutline, handle);
    (void)below;
}

// A zero scale draws nothing; the largest scroll values and page positions draw without fault.
TEST_F(SpreadPageDrawing, ExtremeScalesScrollsAndPagePlacesDrawSafely) {
    WhiteWindow win(200, 200);
    LayoutView view(doc().documentId);
    view.viewFlags |= kViewGuidesShown;
    LayoutView* vp = &view;
    view.setViewScale(0);
    EXPECT_EQ(drawSpreadInWindow(1, &vp, win.port), 0);
    EXPECT_EQ(win.at(8, 50), kWhite);
    view.setViewScale(Fixed(8 * 65536));
    view.horizontalScroll = INT16_MAX;
    view.verticalScroll = INT32_MAX;
    EXPECT_EQ(drawSpreadInWindow(1, &vp, win.port), 0);
    view.horizontalScroll = INT16_MIN;
    view.verticalScroll = INT32_MIN;
    EXPECT_EQ(drawSpreadInWindow(1, &vp, win.port), 0);
    spreadPageEntry(spread(), 0)->leftEdge = INT32_MAX - 5;
    view.horizontalScroll = 0, view.verticalScroll = 0;
    EXPECT_EQ(drawSpreadInWindow(1, &vp, win.port), 0);
    spreadPageEntry(spread(), 0)->leftEdge = INT32_MIN + 5;
    EXPECT_EQ(drawSpreadInWindow(1, &vp, win.port), 0);
    draw(kViewGuidesShown);
}

}  // namespace

namespace {

// Typing's redraw cache: a box being typed in is redrawn from the drawings of what lies
// behind and in front of it, made when typing began, with the box itself drawn live.
class EditRedrawCache : public SpreadPageDrawing {
protected:
    void SetUp() override {
        SpreadPageDrawing::SetUp();
        view = std::make_unique<LayoutView>(doc().documentId);
        view->setViewScale(kFixedOne);
        doc().layoutView = view.get();
        doc().layoutFlag = 1;
        grey = addRgbColour({0x8000, 0x8000, 0x8000});
        red = addRgbColour({0xFFFF, 0, 0});
        blue = addRgbColour({0, 0, 0xFFFF});
        green = addRgbColour({0, 0xFFFF, 0});
        behind = addItem(kItemPlain, 60, 60, 160, 160, grey);
        box = addBox(100, 100, 200, 200);
        box->backgroundOpacity = 0;  // what lies behind shows through
        front = addItem(kItemPlain, 180, 180, 260, 260, green);
    }
    void TearDown() override {
        clearEditCache(deferredCompositionSet());
        deferredCompositionSet().suspended = 0;
        doc().layoutView = nullptr;
        doc().layoutFlag = 0;
        SpreadPageDrawing::TearDown();
    }
    ItemObject* addItem(int16_t kind, int left, int top, int right, int bottom, int16_t colour) {
        auto* item = new ItemObject(kind, doc().documentId);
        item->shapeCode = 5;
        item->outline[0] = top << 16, item->outline[1] = left << 16;
        item->outline[2] = bottom << 16, item->outline[3] = right << 16;
        item->backgroundColour = colour;
        spread().appendItem(item);
        return item;
    }
    // Draws the spread into a white window cut to the rectangle (points).
    std::unique_ptr<WhiteWindow> drawWithin(double left, double top, double right, double bottom) {
        auto window = std::make_unique<WhiteWindow>(400, 400);
        double x = 0, y = 0;
        viewRowOrigin(*view, 1, &x, &y);
        IntersectClipRect(window->canvas.dc, int(x + left), int(y + top), int(x + right), int(y + bottom));
        LayoutView* viewPointer = view.get();
        EXPECT_EQ(drawSpreadInWindow(1, &viewPointer, window->port), 0);
        return window;
    }
    // Draws the spread into a white window whose update region is the rectangle (pixels).
    std::unique_ptr<WhiteWindow> drawUpdate(const SysRect& update, int width, int height) {
        auto w = std::make_unique<WhiteWindow>(width, height);
        HRGN rgn = CreateRectRgn(update.left, update.top, update.right, update.bottom);
        DeviceContextSetSystemClip(w->canvas.dc, rgn);
        DeleteObject(rgn);
        LayoutView* viewPointer = view.get();
        EXPECT_EQ(drawSpreadInWindow(1, &viewPointer, w->port), 0);
        return w;
    }
    uint32_t pixelAt(WhiteWindow& w, double px, double py) {
        double x = 0, y = 0;
        viewRowOrigin(*view, 1, &x, &y);
        return w.at(int(x + px), int(y + py));
    }
    const EditRedrawRecord* record() { return editRedrawRecord(deferredCompositionSet(), box, *view); }
    // What the painting gives without the records: the whole redraw.
    template <class Paint>
    auto wholeRedraw(Paint paint) {
        std::map<ItemObject*, std::unique_ptr<EditRedrawRecord>> held;
        std::swap(held, deferredCompositionSet().editRecords);
        auto window = paint();
        std::swap(held, deferredCompositionSet().editRecords);
        return window;
    }
    std::unique_ptr<LayoutView> view;
    int16_t grey = 0, red = 0, blue = 0, green = 0;
    ItemObject *behind = nullptr, *box = nullptr, *front = nullptr;
};

TEST_F(EditRedrawCache, TheListsHoldTheOverlappingItemsOnEachSide) {
    addItem(kItemPlain, 300, 300, 320, 320, red);  // clear of the box
    std::vector<OverlapEntry> list;
    overlapListFront(box, list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].item, box);
    EXPECT_EQ(list[0].kind, kOverlapOwn);
    EXPECT_EQ(list[1].item, front);
    EXPECT_EQ(list[1].kind, kOverlapOther);
    list.clear();
    overlapListBehind(box, list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].item, behind);
    FixedRect bounds;
    Handle h = overlapHandle(box, &bounds, true);
    ASSERT_TRUE(h);
    EXPECT_EQ(HandleSize(h), int32_t(sizeof(OverlapEntry)));
    EXPECT_EQ(bounds.left, 60 << 16);
    EXPECT_LE(bounds.right, 161 << 16);
    HandleDispose(h);
    // A list-marked item is left out.
    front->thirdFlags |= kListMarkBit;
    Handle frontList = overlapHandle(front, &bounds, false);
    EXPECT_NE(frontList, nullptr);
    if (frontList) HandleDispose(frontList);
    list.clear();
    overlapListFront(box, list);
    EXPECT_EQ(list.size(), 1u);
}

TEST_F(EditRedrawCache, TheBoxIsDrawnLiveBetweenItsRecordedLayers) {
    cacheEditLayers(deferredCompositionSet(), box);
    ASSERT_TRUE(record());
    const double* a = record()->area;
    EXPECT_LE(a[0], 100);
    EXPECT_GE(a[2], 200);
    // Within the area the cached redraw gives the pixels of the whole spread's drawing.
    auto cached = drawWithin(a[0], a[1], a[2], a[3]);
    auto whole = wholeRedraw([&] { return drawWithin(a[0], a[1], a[2], a[3]); });
    int differ = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x) differ += cached->at(x, y) != whole->at(x, y);
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(pixelAt(*cached, 120, 120), 0x808080u) << "the item behind, through the box";
    EXPECT_EQ(pixelAt(*cached, 190, 190), 0x00FF00u) << "the item in front";

    // What lies behind comes from the drawing; the box from itself.
    behind->backgroundColour = red;
    box->backgroundColour = blue;
    box->backgroundOpacity = kFixedOne;
    auto typed = drawWithin(a[0], a[1], a[2], a[3]);
    EXPECT_EQ(pixelAt(*typed, 150, 150), 0x0000FFu) << "the box as it is now";
    EXPECT_EQ(pixelAt(*typed, 190, 190), 0x00FF00u) << "still behind the item in front";
    box->backgroundOpacity = 0;
    typed = drawWithin(a[0], a[1], a[2], a[3]);
    EXPECT_EQ(pixelAt(*typed, 120, 120), 0x808080u) << "the item behind as recorded";
    // A redraw reaching past the area draws the whole spread.
    auto wider = drawWithin(a[0] - 10, a[1], a[2], a[3]);
    EXPECT_EQ(pixelAt(*wider, 120, 120), 0xFF0000u);
    // A window painting its update area has it as the system clip.
    for (const double grow : {0.0, 10.0}) {
        SCOPED_TRACE(grow);
        WhiteWindow painting(400, 400);
        double x = 0, y = 0;
        viewRowOrigin(*view, 1, &x, &y);
        HRGN update = CreateRectRgn(int(x + a[0] - grow), int(y + a[1]), int(x + a[2]), int(y + a[3]));
        DeviceContextSetSystemClip(painting.canvas.dc, update);
        DeleteObject(update);
        LayoutView* viewPointer = view.get();
        EXPECT_EQ(drawSpreadInWindow(1, &viewPointer, painting.port), 0);
        EXPECT_EQ(pixelAt(painting, 120, 120), grow == 0 ? 0x808080u : 0xFF0000u);
        EXPECT_EQ(pixelAt(painting, 65, 65), kWhite) << "nothing past the update area";
    }
}

TEST_F(EditRedrawCache, RecordsAreDroppedWhenWhatTheyShowMayHaveChanged) {
    DeferredCompositionSet& set = deferredCompositionSet();
    cacheEditLayers(set, box);
    ASSERT_TRUE(record());
    // A composition keeps them; any other change drops them, unless suspended.
    view->itemChanged(box, kItemCompositionEvent, 0);
    EXPECT_TRUE(record());
    EXPECT_EQ(setEditCacheSuspended(set, 1), 0);
    view->itemChanged(behind, kItemChangedEvent, 0);
    EXPECT_TRUE(record()) << "a suspended cache is kept";
    EXPECT_EQ(setEditCacheSuspended(set, 0), 1);
    view->itemChanged(behind, kItemChangedEvent, 0);
    EXPECT_FALSE(record());
    // Another scale or other view flags make the record unusable.
    cacheEditLayers(set, box);
    view->setViewScale(2 * kFixedOne);
    EXPECT_FALSE(record());
    view->setViewScale(kFixedOne);
    view->viewFlags ^= kViewGuidesShown;
    EXPECT_FALSE(record());
    view->viewFlags ^= kViewGuidesShown;
    EXPECT_TRUE(record());
    // Typing on at another scale makes the record again at that scale.
    view->setViewScale(2 * kFixedOne);
    cacheEditLayers(set, box);
    EXPECT_TRUE(record());
    view->setViewScale(kFixedOne);
    cacheEditLayers(set, box);
    ASSERT_TRUE(record());
    // Typing in a second chain drops the records of the first.
    ItemObject* other = addBox(300, 300, 340, 340);
    cacheEditLayers(set, other);
    EXPECT_FALSE(record());
    EXPECT_TRUE(editRedrawRecord(set, other, *view));
    EXPECT_EQ(set.editRecords.size(), 1u);
    // A box that is deleted takes its record with it.
    front->next = nullptr;
    delete other;
    EXPECT_TRUE(set.editRecords.empty());
    cacheEditLayers(set, box);
    EXPECT_TRUE(record());
}

TEST_F(EditRedrawCache, SomeBoxesGetNoRecord) {
    DeferredCompositionSet& set = deferredCompositionSet();
    struct Case {
        const char* what;
        Fixed width, height;
    } cases[] = {{"less than a point wide", 0x8000, 40 << 16}, {"less than a point high", 40 << 16, 0x8000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ItemObject* thin = addBox(300, 300, 340, 340);
        thin->outline[2] = (300 << 16) + c.height;
        thin->outline[3] = (300 << 16) + c.width;
        cacheEditLayers(set, thin);
        EXPECT_TRUE(set.editRecords.empty());
    }
    cacheEditLayers(set, nullptr);
    EXPECT_TRUE(set.editRecords.empty());
    // A box in a group, translucent or not, is drawn whole.
    for (const Fixed opacity : {Fixed(0x8000), kFixedOne}) {
        auto* member = new ItemObject(kItemTextBox, doc().documentId);
        member->shapeCode = 5;
        member->outline[0] = member->outline[1] = 300 << 16;
        member->outline[2] = member->outline[3] = 340 << 16;
        auto* g = new GroupItem();
        g->documentId = doc().documentId;
        addMember(*g, member, false);
        g->recalcGroupBounds();
        g->backgroundOpacity = opacity;
        spread().appendItem(g);
        cacheEditLayers(set, member);
        EXPECT_TRUE(set.editRecords.empty()) << opacity;
    }
    // A box with nothing in front of it has only the drawing behind it.
    ItemObject* lone = addBox(300, 300, 340, 340);
    cacheEditLayers(set, lone);
    ASSERT_TRUE(editRedrawRecord(set, lone, *view));
    WhiteWindow window(10, 10);
    LayoutView* viewPointer = view.get();
    std::unique_ptr<ImageSurface> surface = surfaceOfWindow(window.port);
    RenderDevice* device = newRenderDeviceForPort(surface.get(), &viewPointer);
    ASSERT_TRUE(device);
    EXPECT_TRUE(drawEditLayer(set, *device, lone, 0));
    EXPECT_FALSE(drawEditLayer(set, *device, lone, 1));
    EXPECT_FALSE(drawEditLayer(set, *device, lone, 2));
    deleteRenderDevice(&device);
}

}  // namespace

namespace {

// After the box changes (as typing changes it), the cached redraw of its area gives the
// pixels of a whole redraw (to one step of rounding), whatever lies behind and in front,
// at each zoom, after a scroll between keystrokes and for a turned box.
TEST_F(EditRedrawCache, TheCachedRedrawMatchesAWholeRedraw) {
    auto member = [&](int left, int top, int right, int bottom, int16_t colour) {
        auto* item = new ItemObject(kItemPlain, doc().documentId);
        item->shapeCode = 5;
        item->outline[0] = top << 16, item->outline[1] = left << 16;
        item->outline[2] = bottom << 16, item->outline[3] = right << 16;
        item->backgroundColour = colour;
        return item;
    };
    auto groupOf = [&](std::vector<ItemObject*> items, Fixed opacity, bool onSpread = true) {
        auto* g = new GroupItem();
        g->documentId = doc().documentId;
        for (ItemObject* m : items) addMember(*g, m, false);
        g->recalcGroupBounds();
        g->backgroundOpacity = opacity;
        if (onSpread) spread().appendItem(g);
        return g;
    };
    // Behind: a turned item and a translucent group; in front: a translucent nested group.
    behind->next = nullptr;
    ItemObject* turned = addItem(kItemPlain, 90, 150, 150, 210, red);
    turned->rotation = 30 << 16;
    groupOf({member(150, 90, 230, 130, blue)}, 0x8000);
    spread().appendItem(box);
    spread().appendItem(front);
    GroupItem* inner = groupOf({member(120, 170, 170, 230, red)}, 0x8000, false);
    groupOf({inner, member(60, 120, 110, 140, blue)}, 0xC000);

    for (const Fixed zoom : {Fixed(0x8000), kFixedOne, Fixed(4 * kFixedOne)}) {
        for (const int scroll : {0, 7, 12}) {
            // The box itself turned in the last pass.
            box->rotation = scroll == 12 ? 20 << 16 : 0;
            SCOPED_TRACE(testing::Message() << "zoom " << zoom / 65536.0 << " scroll " << scroll);
            view->setViewScale(zoom);
            view->verticalScroll = view->horizontalScroll = 0;
            clearEditCache(deferredCompositionSet());
            box->backgroundColour = grey;
            box->backgroundOpacity = 0;
            cacheEditLayers(deferredCompositionSet(), box);
            ASSERT_TRUE(record());
            // Typing changes the box; then the view may scroll before the next key.
            box->backgroundColour = blue;
            box->backgroundOpacity = 0x6000;
            view->verticalScroll = view->horizontalScroll = scroll;
            const int size = int(300 * zoom / 65536.0) + 100;
            double x = 0, y = 0;
            viewRowOrigin(*view, 1, &x, &y);
            const double s = zoom / 65536.0, *a = record()->area;
            const SysRect update{int(std::ceil(x + a[0] * s)), int(std::ceil(y + a[1] * s)), int(std::floor(x + a[2] * s)),
                                 int(std::floor(y + a[3] * s))};
            auto paint = [&] { return drawUpdate(update, size, size); };
            auto cached = paint();
            auto whole = wholeRedraw(paint);
            int differ = 0, worst = 0;
            for (int py = 0; py < size; ++py)
                for (int px = 0; px < size; ++px) {
                    const uint32_t c = cached->at(px, py), w = whole->at(px, py);
                    if (c == w) continue;
                    ++differ;
                    for (int shift : {0, 8, 16})
                        worst = std::max(worst, std::abs(int((c >> shift) & 0xFF) - int((w >> shift) & 0xFF)));
                }
            // A translucent group's antialiased edge may round one step apart when it is
            // played from a recording.
            EXPECT_LE(worst, 1) << differ << " pixels differ";
            EXPECT_EQ(cached->at(update.left + 1, update.top + 1) != kWhite, true);
        }
    }
}

}  // namespace

namespace {

// An item anchored in the box comes before it in the spread's list: the cached redraw
// draws it live, in that order, as the whole redraw does.
TEST_F(EditRedrawCache, AnItemAnchoredInTheBoxIsDrawnInItsPlace) {
    behind->next = nullptr;
    ItemObject* anchored = addItem(kItemPlain, 120, 120, 140, 140, red);
    anchored->anchorNumber = 1;
    box->anchoredCount = 1;
    spread().appendItem(box);
    spread().appendItem(front);
    for (const Fixed opacity : {Fixed(0), Fixed(0x8000), kFixedOne}) {
        SCOPED_TRACE(opacity);
        clearEditCache(deferredCompositionSet());
        box->backgroundColour = blue;
        box->backgroundOpacity = opacity;
        cacheEditLayers(deferredCompositionSet(), box);
        ASSERT_TRUE(record());
        anchored->backgroundColour = green;  // typing may move or change it: it is drawn live
        const double* a = record()->area;
        auto cached = drawWithin(a[0], a[1], a[2], a[3]);
        auto whole = wholeRedraw([&] { return drawWithin(a[0], a[1], a[2], a[3]); });
        EXPECT_EQ(pixelAt(*cached, 130, 130), pixelAt(*whole, 130, 130));
        EXPECT_EQ(pixelAt(*cached, 110, 110), pixelAt(*whole, 110, 110));
        anchored->backgroundColour = red;
    }
}

}  // namespace

namespace {

// A box that reaches past its spread is cut at the spread's edge in the cached redraw
// as in the whole one.
TEST_F(EditRedrawCache, ABoxPastItsSpreadIsCutAtTheSpreadsEdge) {
    FixedRect b;
    itemBounds(spread(), &b);
    if (b.right <= b.left) {
        ASSERT_TRUE(spreadGuideArea(doc(), spread(), &b));  // drawn over its pages
    }
    const int right = (b.right >> 16) + 10, bottom = (b.bottom >> 16) + 10;  // past the page shadow
    ASSERT_GT(right, 100);
    ItemObject* over = addBox(right - 40, bottom - 40, right + 40, bottom + 40);
    over->backgroundColour = blue;
    over->backgroundOpacity = kFixedOne;
    cacheEditLayers(deferredCompositionSet(), over);
    const EditRedrawRecord* r = editRedrawRecord(deferredCompositionSet(), over, *view);
    ASSERT_TRUE(r);
    const double* a = r->area;
    const int size = bottom + right + 200;
    auto paint = [&] {
        auto w = std::make_unique<WhiteWindow>(size, size);
        double x = 0, y = 0;
        viewRowOrigin(*view, 1, &x, &y);
        IntersectClipRect(w->canvas.dc, int(std::ceil(x + a[0])), int(std::ceil(y + a[1])), int(x + a[2]), int(y + a[3]));
        LayoutView* viewPointer = view.get();
        EXPECT_EQ(drawSpreadInWindow(1, &viewPointer, w->port), 0);
        return w;
    };
    auto cached = paint();
    auto whole = wholeRedraw(paint);
    EXPECT_EQ(pixelAt(*cached, right + 20, bottom + 20), pixelAt(*whole, right + 20, bottom + 20));
    EXPECT_EQ(pixelAt(*cached, right - 20, bottom - 20), 0x0000FFu);
}

}  // namespace

namespace {

// A box across a page's edge (or a spread's fold), upright or turned, alone or under a
// turned item: after typing changes it, the cached redraw of its area equals a fresh whole
// redraw pixel for pixel, at scales whose edges fall on fractions of pixels, with the view
// scrolled between keystrokes.
TEST_F(EditRedrawCache, ABoxAcrossAPageEdgeRedrawsAsTheWholeSpread) {
    const int16_t white = addRgbColour({0xFFFF, 0xFFFF, 0xFFFF});
    for (const int pages : {1, 2}) {
        giveSpreads(doc(), {}, {int16_t(pages)});
        box = behind = front = nullptr;
        FixedRect b;
        ASSERT_TRUE(spreadGuideArea(doc(), spread(), &b));
        const int left = b.left >> 16, top = b.top >> 16, right = b.right >> 16, bottom = b.bottom >> 16;
        const int midV = (top + bottom) / 2, midH = (left + right) / 2;
        struct Case {
            const char* name;
            int left, top, right, bottom, angle;
            bool turnedInFront;
        };
        std::vector<Case> cases;
        if (pages == 1) {
            cases = {{"left edge", left - 20, midV - 20, left + 20, midV + 20, 0, false},
                     {"right edge", right - 20, midV - 20, right + 20, midV + 20, 0, false},
                     {"top edge", midH - 20, top - 20, midH + 20, top + 20, 0, false},
                     {"bottom edge", midH - 20, bottom - 20, midH + 20, bottom + 20, 0, false},
                     {"left edge, turned", left - 20, midV - 60, left + 20, midV - 20, 25, false},
                     {"top edge, under a turned item", midH + 40, top - 20, midH + 80, top + 20, 0, true},
                     {"bottom edge, turned, under a turned item", midH + 40, bottom - 20, midH + 80, bottom + 20, 17,
                      true}};
        } else {
            cases = {{"across the fold", midH - 30, midV - 20, midH + 30, midV + 20, 0, false},
                     {"across the fold, turned, under a turned item", midH - 30, midV + 40, midH + 30, midV + 80, 33,
                      true}};
        }
        const int16_t red = addRgbColour({0xFFFF, 0, 0});
        for (const Case& c : cases) {
            ItemObject* edge = addBox(c.left, c.top, c.right, c.bottom);
            edge->rotation = c.angle << 16;
            if (c.turnedInFront)
                addItem(kItemPlain, c.left + 10, c.top - 5, c.right + 10, c.top + 15, red)->rotation = 40 << 16;
            for (const Fixed zoom : {Fixed(0x4000), Fixed(0x8000), Fixed(0xC000), kFixedOne, Fixed(0x15555),
                                     Fixed(0x18000), Fixed(2 * kFixedOne), Fixed(4 * kFixedOne), Fixed(8 * kFixedOne)}) {
                for (const int scroll : {0, 3, 17}) {
                    SCOPED_TRACE(testing::Message() << c.name << " at " << zoom / 655.36 << " %, scrolled " << scroll);
                    view->setViewScale(zoom);
                    view->verticalScroll = view->horizontalScroll = 0;
                    clearEditCache(deferredCompositionSet());
                    edge->backgroundColour = white;
                    edge->backgroundOpacity = kFixedOne;
                    cacheEditLayers(deferredCompositionSet(), edge);
                    const EditRedrawRecord* r = editRedrawRecord(deferredCompositionSet(), edge, *view);
                    ASSERT_TRUE(r);
                    // Typing changes the box's contents; the box itself is drawn live. Then
                    // the view scrolls the area near the window's corner.
                    edge->backgroundOpacity = 0xFFFF;
                    const double s = zoom / 65536.0, *a = r->area;
                    double x = 0, y = 0;
                    viewRowOrigin(*view, 1, &x, &y);
                    view->horizontalScroll = int(std::floor(x + a[0] * s)) - 5 + scroll;
                    view->verticalScroll = int(std::floor(y + a[1] * s)) - 5 + scroll;
                    viewRowOrigin(*view, 1, &x, &y);
                    // The area the content control invalidates.
                    const SysRect update{int(std::ceil(x + a[0] * s)), int(std::ceil(y + a[1] * s)),
                                         int(std::floor(x + a[2] * s)), int(std::floor(y + a[3] * s))};
                    const int width = update.right + 10, height = update.bottom + 10;
                    auto paint = [&] { return drawUpdate(update, width, height); };
                    auto cached = paint();
                    auto whole = wholeRedraw(paint);
                    int differ = 0, worst = 0, firstX = -1, firstY = -1;
                    for (int py = 0; py < height; ++py)
                        for (int px = 0; px < width; ++px) {
                            const uint32_t cp = cached->at(px, py), wp = whole->at(px, py);
                            if (cp == wp) continue;
                            if (differ++ == 0) firstX = px, firstY = py;
                            for (int shift : {0, 8, 16})
                                worst = std::max(worst, std::abs(int((cp >> shift) & 0xFF) - int((wp >> shift) & 0xFF)));
                        }
                    // The antialiased edge of a turned item played from the front drawing may
                    // cover its pixels a few steps apart (seen at 150 % across the fold); the
                    // pasteboard showing through would be a hundred steps or more.
                    const int allowed = c.turnedInFront ? 8 : 0;
                    EXPECT_LE(worst, allowed) << differ << " pixels differ, first at " << firstX << "," << firstY
                                              << ": cached " << std::hex << (differ ? cached->at(firstX, firstY) : 0)
                                              << " whole " << (differ ? whole->at(firstX, firstY) : 0);
                }
            }
        }
    }
}

}  // namespace
