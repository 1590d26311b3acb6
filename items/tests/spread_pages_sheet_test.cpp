// A facing spread of two pages painted onto a window as the layout view shows it, at 25 %,
// 100 % and 400 %, against reference pictures: the pasteboard's spread frame, the page
// shadow and frames, margins mirrored on the left-hand page, three columns with a
// 12-point gutter, ruler guides of width codes 2 and 5, and an opaque box behind them;
// and the same spread with page backgrounds from modules: a picture tiled across the
// first page over a pale colour, the picture tiled both ways over the second; and a
// document of three facing spreads on a master pair, every row of the view painted.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "colour/tests/colour_test_support.h"
#include "document/layout_view.h"
#include "document/new_layout_defaults.h"
#include "document/ruler_guides.h"
#include "document/tests/layout_fixtures.h"
#include "document/tests/scoped_layout_defaults.h"
#include "document/tests/scoped_test_document.h"
#include "items/item_object.h"
#include "items/spread_page_drawing.h"
#include "modules/hook_bus.h"
#include "modules/module_table.h"
#include "pictures/boxes/picture_import.h"
#include "toolbox/memory.h"
#include "toolbox/object_refs.h"
#include "items/spread_window_drawing.h"
#include "items/tests/colour_dash_support.h"
#include "items/tests/reference_sheet.h"
#include "toolbox/device_context.h"
#include "toolbox/drawing_port.h"
#include "toolbox/gdi_objects.h"
#include "toolbox/tests/memory_canvas.h"

namespace {

class SpreadPagesSheet : public ColourTest {
protected:
    void SetUp() override {
        ColourTest::SetUp();
        document_ = std::make_unique<ScopedTestDocument>();
        DocumentRecord& doc = document_->record();
        giveSpreads(doc, {}, {2});
        doc.settings.layoutFlags |= kFacingPagesFlag;
        doc.rulerOrigins.firstPageV = 36 << 16;  // pasteboard above the pages
        setDefaultsLong(kDefaultsTopMargin, 36 << 16);
        setDefaultsLong(kDefaultsBottomMargin, 48 << 16);
        setDefaultsLong(kDefaultsLeftMargin, 54 << 16);   // inside
        setDefaultsLong(kDefaultsRightMargin, 36 << 16);  // outside
        setDefaultsWord(kDefaultsColumns, 3);
        setDefaultsLong(kDefaultsGutter, 12 << 16);
        SpreadRecord& spread = *spreadRecordAt(doc, 1);
        auto* box = new ItemObject(kItemTextBox, doc.documentId);
        box->shapeCode = 5;
        box->outline[0] = 100 << 16, box->outline[1] = 100 << 16, box->outline[2] = 300 << 16, box->outline[3] = 400 << 16;
        box->backgroundColour = addRgbColour({0xFFFF, 0xD000, 0x2000});
        spread.appendItem(box);
        auto guide = [&](int16_t kind, int32_t page, int points, int widthCode) {
            GuideRecord g;
            g.position = points << 16;
            g.flags = uint16_t(kGuideNew | widthCode << 5);
            int32_t at = -1;
            ASSERT_EQ(insertGuide(doc, kind, spread, page, g, &at), 0);
        };
        guide(kGuideVertical, 0, 200, 5);
        guide(kGuideHorizontal, 0, 150, 2);
        guide(kGuideHorizontal, 1, 600, 0);
        guide(kGuideVertical, kPasteboardLocation, 1000, 0);
    }
    void TearDown() override {
        document_.reset();
        ColourTest::TearDown();
    }
    // The document's spreads, row by row as the window paints them, in a window of the size
    // at the scale, scrolled by (h, v) pixels.
    void expectSheet(double scale, int width, int height, int h, int v, const char* name) {
        MemoryCanvas window(width, height);
        SysRect all{0, 0, width, height};
        FillRect(window.dc, &all, HBRUSH(GetStockObject(kWhiteBrush)));
        DrawingPort* port = PortNew(window.dc);
        ASSERT_TRUE(port);
        LayoutView view(document_->record().documentId);
        // Set in full, as a window's view is set up, so that its rows have their height.
        view.scale = 0;
        view.setViewScale(Fixed(scale * 65536));
        view.viewFlags |= kViewGuidesShown | shownFlags_;
        view.horizontalScroll = int16_t(h);
        view.verticalScroll = v;
        LayoutView* viewPointer = &view;
        const int16_t rows = document_->record().settings.documentSpreadCount;
        for (int16_t row = 1; row <= rows; ++row) EXPECT_EQ(drawSpreadInWindow(row, &viewPointer, port), 0);
        PortDispose(port);
        expectNearReferenceSheet(window.raster(), name);
    }
    ScopedLayoutDefaults defaults_;
    std::unique_ptr<ScopedTestDocument> document_;
    uint32_t shownFlags_ = 0;  // more of the view's display flags
};

TEST_F(SpreadPagesSheet, AtAQuarter) { expectSheet(0.25, 340, 230, 0, 0, "spread_pages_25.png"); }
TEST_F(SpreadPagesSheet, AtFullSize) { expectSheet(1.0, 420, 300, 0, 0, "spread_pages_100.png"); }
// The top-left corner of the left-hand page and of its margins.
TEST_F(SpreadPagesSheet, AtFourTimes) { expectSheet(4.0, 400, 300, 100, 100, "spread_pages_400.png"); }

// A packed bitmap of 24 x 24 pixels: a blue square on an orange one, a dark line along
// its top and left edges, so that each copy's place shows.
std::vector<uint8_t> tileBitmap() {
    constexpr int kSide = 24, kRowBytes = kSide * 3;
    std::vector<uint8_t> out(40 + size_t(kRowBytes) * kSide, 0);
    out[0] = 40, out[4] = kSide, out[8] = kSide, out[12] = 1, out[14] = 24;
    for (int row = 0; row < kSide; ++row) {
        const int y = kSide - 1 - row;  // stored bottom-up
        for (int x = 0; x < kSide; ++x) {
            uint8_t* px = &out[40 + size_t(row * kRowBytes + x * 3)];
            const bool edge = x == 0 || y == 0, inner = x >= 6 && x < 18 && y >= 6 && y < 18;
            const uint8_t r = edge ? 0x40 : inner ? 0x30 : 0xF0, g = edge ? 0x40 : inner ? 0x60 : 0xA0,
                          b = edge ? 0x40 : inner ? 0xE0 : 0x40;
            px[0] = b, px[1] = g, px[2] = r;
        }
    }
    return out;
}

class SpreadBackgroundsSheet : public SpreadPagesSheet {
protected:
    static constexpr FourCharCode kModule = fourCC("TSTb");
    void SetUp() override {
        SpreadPagesSheet::SetUp();
        const std::vector<uint8_t> bits = tileBitmap();
        answers_.picture = pictureDataFromPackedDib(bits.data(), bits.size());
        ASSERT_TRUE(answers_.picture);
        answers_.colour = addRgbColour({0xE000, 0xF000, 0xE000});
        document_->record().typeSettings.flags1 |= kPageBackgroundsFlag;
        startHookBus();
        moduleTable().add(kModule, kModuleApiLevel);
        ASSERT_EQ(registerCodeHandler(kModule, kHookPageBackgroundPicture, givePicture, kHookModeInTurn,
                                      kHookPriorityFirst, &pictureHandle_, &answers_),
                  0);
        ASSERT_EQ(registerCodeHandler(kModule, kHookPageBackgroundColour, giveColour, kHookModeInTurn,
                                      kHookPriorityFirst, &colourHandle_, &answers_),
                  0);
    }
    void TearDown() override {
        unregisterHookHandler(kHookPageBackgroundPicture, pictureHandle_);
        unregisterHookHandler(kHookPageBackgroundColour, colourHandle_);
        stopHookBus();
        HandleDispose(answers_.picture);
        SpreadPagesSheet::TearDown();
    }
    struct Answers {
        Handle picture;
        int16_t colour = 0;
        uint32_t onlySpread = 0;  // the spread given pictures (object reference); 0 every spread
    };
    // The first page: across; the second: both ways.
    static int32_t givePicture(void* block, void* data) {
        auto* b = static_cast<PageBackgroundPictureBlock*>(block);
        const uint32_t only = static_cast<Answers*>(data)->onlySpread;
        if (only != 0 && b->spread != only) return 0;
        b->answer = 1;
        b->byPath = 0;
        b->picture = static_cast<Answers*>(data)->picture.ref();
        b->tiling = b->page == 0 ? 1 : 0;
        return 0;
    }
    static int32_t giveColour(void* block, void* data) {
        auto* b = static_cast<PageBackgroundColourBlock*>(block);
        b->answer = 1;
        b->colour = static_cast<Answers*>(data)->colour;
        return 0;
    }
    Answers answers_;
    uint16_t pictureHandle_ = 0, colourHandle_ = 0;
};

TEST_F(SpreadBackgroundsSheet, AtAQuarter) { expectSheet(0.25, 340, 230, 0, 0, "spread_backgrounds_25.png"); }
TEST_F(SpreadBackgroundsSheet, AtFullSize) { expectSheet(1.0, 420, 300, 0, 0, "spread_backgrounds_100.png"); }
TEST_F(SpreadBackgroundsSheet, AtFourTimes) { expectSheet(4.0, 400, 300, 100, 100, "spread_backgrounds_400.png"); }

// A document of three facing spreads of two pages each on a master pair, painted row by
// row as the layout window paints them with display toggle 0 on: margins, three columns
// and the baseline grid on every page, ruler guides of each width code 0 to 7 (across on
// the first spread, down on the second, two on the pasteboard), an opaque box on the
// second and third spreads that the guides pass behind (or, with the document's flag, in
// front of), and page backgrounds from the modules: hook 358's pale colour on every page,
// hook 357's picture on the middle spread only, across on its left page, both ways on its
// right.
class ThreeSpreadSheet : public SpreadBackgroundsSheet {
protected:
    void SetUp() override {
        SpreadBackgroundsSheet::SetUp();
        DocumentRecord& doc = document_->record();
        giveSpreads(doc, {2}, {2, 2, 2});
        doc.rulerOrigins.firstPageV = 0;  // each spread's pages fill its band
        // The baseline grid shown, a line every inch from half an inch down.
        shownFlags_ = kViewBaselineGrid;
        doc.baselineGridStart = 36 << 16;
        doc.baselineGridIncrement = 72 << 16;
        answers_.onlySpread = ObjectRefOf(spreadRecordAt(doc, 3));
        for (int s : {3, 4}) {
            auto* box = new ItemObject(kItemTextBox, doc.documentId);
            box->shapeCode = 5;
            box->outline[0] = 200 << 16, box->outline[1] = 500 << 16, box->outline[2] = 320 << 16,
            box->outline[3] = 760 << 16;
            box->backgroundColour = addRgbColour({0xFFFF, 0xD000, 0x2000});
            spreadRecordAt(doc, s)->appendItem(box);
        }
        auto guide = [&](int s, int16_t kind, int32_t page, int points, int widthCode) {
            GuideRecord g;
            g.position = points << 16;
            g.flags = uint16_t(kGuideNew | widthCode << 5);
            int32_t at = -1;
            ASSERT_EQ(insertGuide(doc, kind, *spreadRecordAt(doc, s), page, g, &at), 0);
        };
        for (int code = 0; code < 8; ++code) {
            guide(2, kGuideHorizontal, 0, 100 + 80 * code, code);
            guide(3, kGuideVertical, code < 4 ? 0 : 1, 120 + 120 * (code % 4), code);
        }
        guide(4, kGuideHorizontal, 1, 260, 3);
        guide(3, kGuideVertical, kPasteboardLocation, 1300, 1);
        guide(4, kGuideHorizontal, kPasteboardLocation, 700, 6);
    }
};

TEST_F(ThreeSpreadSheet, AtAQuarter) { expectSheet(0.25, 420, 720, 0, 0, "three_spreads_25.png"); }
// Across the end of the first spread and the start of the second.
TEST_F(ThreeSpreadSheet, AtFullSize) { expectSheet(1.0, 700, 420, 0, 600, "three_spreads_100.png"); }
// The thicker guides where they cross the second spread's box.
TEST_F(ThreeSpreadSheet, AtFourTimes) { expectSheet(4.0, 400, 300, 1950, 3850, "three_spreads_400.png"); }
TEST_F(ThreeSpreadSheet, GuidesInFrontAtFullSize) {
    document_->record().settings.layoutFlags |= kGuidesInFrontFlag;
    expectSheet(1.0, 700, 420, 0, 600, "three_spreads_front_100.png");
}

}  // namespace
