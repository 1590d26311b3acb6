// A facing spread of two pages painted onto a window as the layout view shows it, at 25 %,
// 100 % and 400 %, against reference pictures: the pasteboard's spread frame, the page
// shadow and frames, margins mirrored on the left-hand page, three columns with a
// 12-point gutter, ruler guides of width codes 2 and 5, and an opaque box behind them.
#include <gtest/gtest.h>

#include <memory>

#include "colour/tests/colour_test_support.h"
#include "document/layout_view.h"
#include "document/new_layout_defaults.h"
#include "document/ruler_guides.h"
#include "document/tests/layout_fixtures.h"
#include "document/tests/scoped_layout_defaults.h"
#include "document/tests/scoped_test_document.h"
#include "items/item_object.h"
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
    // The spread in a window of the size at the scale, scrolled by (h, v) pixels.
    void expectSheet(double scale, int width, int height, int h, int v, const char* name) {
        MemoryCanvas window(width, height);
        SysRect all{0, 0, width, height};
        FillRect(window.dc, &all, HBRUSH(GetStockObject(kWhiteBrush)));
        DrawingPort* port = PortNew(window.dc);
        ASSERT_TRUE(port);
        LayoutView view(document_->record().documentId);
        view.setViewScale(Fixed(scale * 65536));
        view.viewFlags |= kViewGuidesShown;
        view.horizontalScroll = int16_t(h);
        view.verticalScroll = v;
        LayoutView* viewPointer = &view;
        EXPECT_EQ(drawSpreadInWindow(1, &viewPointer, port), 0);
        PortDispose(port);
        expectNearReferenceSheet(window.raster(), name);
    }
    ScopedLayoutDefaults defaults_;
    std::unique_ptr<ScopedTestDocument> document_;
};

TEST_F(SpreadPagesSheet, AtAQuarter) { expectSheet(0.25, 340, 230, 0, 0, "spread_pages_25.png"); }
TEST_F(SpreadPagesSheet, AtFullSize) { expectSheet(1.0, 420, 300, 0, 0, "spread_pages_100.png"); }
// The top-left corner of the left-hand page and of its margins.
TEST_F(SpreadPagesSheet, AtFourTimes) { expectSheet(4.0, 400, 300, 100, 100, "spread_pages_400.png"); }

}  // namespace
