/*
 * Draws item frames, dashed lines, shape outlines and shape segments onto in-memory sheets and
 * judges them by counting pixels that are not white. The fixture builds a document with three
 * colours and three line styles, and its helpers hand out items that carry that document's id, so
 * styles and colours resolve through the document's tables. Most expected counts are areas of a
 * band: the outer rectangle less the inner one. The current item, the view flags, the drawing mode
 * and the output hook are shared state, so a test that changes one has to put it back or leave it
 * to the teardown.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "colour/colour_model.h"
#include "colour/colour_objects.h"
#include "colour/colour_table_queries.h"
#include "colour/output_colours.h"
#include "colour/tests/colour_test_support.h"
#include "document/document_model.h"
#include "document/layout_view.h"
#include "items/render_devices.h"
#include "document/tests/scoped_test_document.h"
#include "geometry/shape_boolean.h"
#include "geometry/shape_handle.h"
#include "geometry/shape_system_region.h"
#include "items/current_item.h"
#include "items/frame_drawing.h"
#include "items/item_kinds.h"
#include "items/item_object.h"
#include "items/line_frame_geometry.h"
#include "items/tests/colour_dash_support.h"
#include "items/tests/reference_sheet.h"
#include "resources/resource_record_entries.h"
#include "resources/resource_tables.h"
#include "toolbox/gdi_objects.h"
#include "toolbox/regions.h"

namespace {

// Lengths are 16.16 fixed point: one point is 0x10000, and the sheets show one point as one pixel.
constexpr Fixed kOne = 0x10000;
// The cast cuts the fraction off instead of rounding, so pt(0.1) is 6553 (from 6553.6), while
// halves such as pt(0.5) = 32768 are exact.
constexpr Fixed pt(double v) { return static_cast<Fixed>(v * kOne); }

// A document with colours and dash styles: black, blue and red, a dash of 12 and 6
// points, and dots with round caps.
class FrameDrawing : public ColourTest {
protected:
    // The base set-up runs first and the document is made next, because the dash helper writes
    // into the tables of that document's model and needs it to exist.
    void SetUp() override {
        ColourTest::SetUp();
        document_ = std::make_unique<ScopedTestDocument>();
        black = colour({0, 0, 0});
        blue = colour({0x2000, 0x4000, 0xE000});
        red = colour({0xE000, 0x1000, 0x1000});
        dashed = dash("Dash", {pt(12), pt(6)}, 0);
        dotted = dash("Dots", {pt(0.1), pt(9)}, 1);
        // A stripe's elements are shares of the frame's width, not lengths in points as in the two
        // dash styles. Each third is 21845, so the three add up to 65535, one unit short of kOne.
        stripe = dash("Double", {kOne / 3, kOne / 3, kOne / 3}, 0, true);
    }
    // Takes things down in the reverse order of the set-up. The current item is cleared first
    // because a test may leave one of its own items stored there, as the dashed frame test does,
    // and the next test must not find that pointer.
    void TearDown() override {
        storeCurrentItem(nullptr);
        document_.reset();
        ColourTest::TearDown();
    }
    int16_t colour(std::vector<uint16_t> rgb) { return addRgbColour(std::move(rgb)); }
    int16_t dash(const char* name, std::vector<Fixed> elements, int16_t cap, bool isStripe = false) {
        return addDashStyle(document_->record().model->resourceTables, name, std::move(elements), cap, isStripe);
    }
    int32_t documentId() const { return document_->record().documentId; }
    LayoutView* view() const { return document_->record().layoutView; }
    // A box (shape code 5) in the document.
    std::unique_ptr<PlainItem> box(double top, double left, double bottom, double right, double width, int16_t style,
                                   int16_t colourId) {
        auto item = std::make_unique<PlainItem>();
        item->documentId = documentId();
        item->shapeCode = 5;
        // The outline words run top, left, bottom, right, so the vertical coordinate comes first.
        // The pixel checks use rgb(x, y), with the horizontal one first.
        item->outline[0] = pt(top), item->outline[1] = pt(left), item->outline[2] = pt(bottom), item->outline[3] = pt(right);
        // The frame fields are worked on as a copy: read, changed, then written back by
        // putFrameFields. Without that last step the item would keep its old frame.
        FrameFields f = frameFieldsOf(*item);
        f.frameWidth = pt(width);
        f.lineStyleId = style;
        f.frameColour = colourId;
        f.frameShade = kOne;
        // The gaps get a colour of their own in full shade, but gapValue is an opacity, and the
        // dash tests still expect bare sheet between the dashes of a black frame only by count,
        // not by colour.
        f.gapColour = red;
        f.gapShade = kOne;
        f.gapValue = kOne;
        putFrameFields(item->geometry, f);
        return item;
    }
    // Reuses the box with the four words read as two end points, (v1, h1) and (v2, h2), which is
    // what shape code 1 makes of them. The style flags are replaced whole, so the arrow style is
    // the one thing set in them.
    std::unique_ptr<PlainItem> line(double v1, double h1, double v2, double h2, double width, int16_t style,
                                    int16_t arrows) {
        auto item = box(v1, h1, v2, h2, width, style, black);
        item->shapeCode = 1;
        FrameFields f = frameFieldsOf(*item);
        f.styleFlags = static_cast<uint8_t>(arrows << kArrowStyleShift);
        putFrameFields(item->geometry, f);
        return item;
    }

    int16_t black = 0, blue = 0, red = 0, dashed = 0, dotted = 0, stripe = 0;

private:
    std::unique_ptr<ScopedTestDocument> document_;
};

// The ranges are half open: x0 and y0 are counted, x1 and y1 are not. A call with 10, 10, 110, 90
// therefore looks at 100 by 80 pixels.
int64_t inkPixels(const Raster& r, int x0, int y0, int x1, int y1) {
    int64_t n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (r.rgb(x, y) != 0xFFFFFF) ++n;
    return n;
}

TEST_F(FrameDrawing, AThickSolidFrameFillsItsBandInItsColour) {
    SheetCanvas sheet(120, 120);
    auto item = box(10, 10, 110, 110, 6, 0, blue);
    EXPECT_EQ(drawItemFrame(item.get(), 0), 0);
    const Raster& r = sheet.raster();
    EXPECT_EQ(r.rgb(12, 60), r.rgb(60, 13)) << "the band is one colour";
    EXPECT_NE(r.rgb(12, 60), 0xFFFFFFu);
    EXPECT_EQ(r.rgb(20, 60), 0xFFFFFFu) << "inside the band is left";
    EXPECT_EQ(r.rgb(5, 60), 0xFFFFFFu) << "the frame lies inside the box";
    // The band is 6 wide on each side, so the inner edge is 100 - 12 = 88 long and the ink is
    // 10000 - 7744 = 2256 pixels. An exact count also catches a corner left out or a band off by
    // one pixel.
    EXPECT_EQ(inkPixels(r, 0, 0, 120, 120), 100 * 100 - 88 * 88);
    EXPECT_EQ(item->frameCache.frameRegion.kind, kRegionSystem) << "the frame region is kept";
}

TEST_F(FrameDrawing, DashedFramesKeepTheirRegionsAndRedrawTheSame) {
    SheetCanvas sheet(140, 140);
    auto item = box(10, 10, 130, 130, 4, dashed, black);
    drawItemFrame(item.get(), 0);
    ASSERT_TRUE(item->frameCache.regionList) << "the dashes' regions are kept";
    // The first drawing is copied before the sheet is wiped, so that the second can be compared
    // with it pixel by pixel.
    Raster first = sheet.raster();
    const int64_t ink = inkPixels(first, 0, 0, 140, 140);
    EXPECT_GT(ink, 0);
    // A solid frame of this width would ink 14400 - 12544 = 1856 pixels; a count at or above that
    // would mean the dashes had run together.
    EXPECT_LT(ink, 120 * 120 - 112 * 112) << "the gaps are left";
    sheet.raster().fillRaw(sheet.raster().rawOfRgb(0xFFFFFF));
    drawItemFrame(item.get(), 0);
    EXPECT_TRUE(sheet.raster().samePixels(first)) << "drawn again from the cache";
    // Only the bottom edge moves, from 130 to 140. The old frame ended above row 130, so ink in
    // rows 130 to 139 shows that the kept regions were rebuilt for the new outline.
    item->outline[2] += pt(10);  // the box grows
    sheet.raster().fillRaw(sheet.raster().rawOfRgb(0xFFFFFF));
    drawItemFrame(item.get(), 0);
    EXPECT_GT(inkPixels(sheet.raster(), 0, 130, 140, 140), 0) << "the frame follows the box, not the cache";
    // setCurrentLineStyle takes no item and works on the current one, so the item has to be stored
    // there first.
    storeCurrentItem(item.get());
    setCurrentLineStyle(0);
    EXPECT_FALSE(item->frameCache.regionList) << "a new style clears the cache";
}

TEST_F(FrameDrawing, DashStylesAreToldFromStripes) {
    auto dashedBox = box(0, 0, 10, 10, 1, dashed, black);
    auto stripedBox = box(0, 0, 10, 10, 1, stripe, black);
    FrameFields f = frameFieldsOf(*stripedBox);
    // box() sets a style id but leaves the kind alone, so this item is marked as a stripe by hand.
    // The item called named below keeps the kind it was made with and must be recognised through
    // the id's own record.
    f.lineStyleKind = kLineStyleStripe;
    putFrameFields(stripedBox->geometry, f);
    EXPECT_TRUE(usesDashStyle(dashedBox.get()));
    EXPECT_FALSE(usesDashStyle(stripedBox.get()));
    auto named = box(0, 0, 10, 10, 1, stripe, black);
    EXPECT_FALSE(usesDashStyle(named.get())) << "a kind-0 id that names a stripe";
    DashStripeRecord record;
    // With true as the third argument the caller asks for something it can draw as dashes. The
    // stripe is found, yet the record that comes back is a dash pattern.
    EXPECT_TRUE(frameStyleRecord(documentId(), stripe, true, &record));
    EXPECT_EQ(record.kind, kDashPattern) << "lines drawn as dashes take the solid entry for a stripe";
    EXPECT_TRUE(frameStyleRecord(documentId(), 99, false, &record)) << "an unknown id takes entry 0";
}

TEST_F(FrameDrawing, ThinLinesAndTheirArrowheads) {
    SheetCanvas sheet(200, 40);
    auto plain = line(20, 20, 20, 180, 0.5, 0, 1);
    EXPECT_EQ(drawDashedLine(plain.get(), nullptr, true), 0);
    const Raster& r = sheet.raster();
    EXPECT_GT(inkPixels(r, 20, 18, 150, 22), 100) << "the shaft";
    // Both windows are 11 by 12 pixels and hold the same length of shaft, one at each end, so any
    // surplus at the right end is the arrowhead.
    EXPECT_GT(inkPixels(r, 170, 14, 181, 26), inkPixels(r, 20, 14, 31, 26)) << "the arrowhead at the end";
    EXPECT_EQ(drawDashedLine(nullptr, nullptr, true), -27);
    auto empty = line(20, 20, 20, 20, 0.5, 0, 0);
    // Shape code 0 has no geometry, so this item gives no path and yields the same -27 as a null
    // item.
    empty->shapeCode = 0;
    EXPECT_EQ(drawDashedLine(empty.get(), nullptr, true), -27) << "no path";
}

// A tinted frame is drawn in the tint for the selected item, and for other items while
// the view shows its guides; otherwise not at all.
TEST_F(FrameDrawing, ATintedItemShowsItsTintWhenSelectedOrWhileGuidesShow) {
    auto item = box(10, 10, 70, 70, 4, dashed, blue);
    FrameFields f = frameFieldsOf(*item);
    f.styleFlags |= kFrameFlagTinted;
    putFrameFields(item->geometry, f);
    LayoutView* view = this->view();
    ASSERT_NE(view, nullptr);
    // The flags are saved so that each case starts from the same view and item state, whatever the
    // case before it switched on.
    const uint32_t flags = view->viewFlags;
    struct Case { bool selected, guides, hidden; int want; const char* why; };
    // The band is 4 wide in a 60 point box: 3600 - 2704 = 896 pixels. The item's style is dashed,
    // so the full count also shows that the tint ignores the gaps.
    const Case cases[] = {
        {false, false, false, 0, "a tinted item that is not selected is not drawn"},
        {true, false, false, 60 * 60 - 52 * 52, "the selected item: its whole band in the tint"},
        {false, true, false, 60 * 60 - 52 * 52, "another item while the guides show"},
        {true, true, false, 60 * 60 - 52 * 52, "selected with the guides shown"},
        {false, true, true, 0, "another item marked hidden shows no tint with the guides"},
    };
    const uint16_t itemFlags = item->flagsWord;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        SheetCanvas sheet(80, 80);
        storeCurrentItem(c.selected ? item.get() : nullptr);
        item->flagsWord = c.hidden ? itemFlags | kItemHiddenFlag : itemFlags;
        view->viewFlags = c.guides ? flags | kViewGuidesShown : flags & ~kViewGuidesShown;
        drawItemFrame(item.get(), 0);
        EXPECT_EQ(inkPixels(sheet.raster(), 0, 0, 80, 80), c.want);
    }
    storeCurrentItem(nullptr);
    item->flagsWord = itemFlags;
    view->viewFlags = flags;
}

TEST_F(FrameDrawing, OutputDrawsThroughTheOutputSeam) {
    // The lambda below captures nothing, so its counter has to be static. It is set to 0 on the
    // next line because a static keeps its value when the test is repeated in one run.
    static int drawn = 0;
    drawn = 0;
    const OutputItemFrameHook before = setOutputItemFrame([](ItemObject*) { ++drawn; });
    auto item = box(10, 10, 70, 70, 4, 0, blue);
    // The drawing mode is a global. It is put back, as is the earlier hook, before the checks, so
    // that a failed expectation cannot leave later tests drawing for output.
    const int16_t mode = drawingMode;
    drawingMode = kDrawingForOutput;
    SheetCanvas sheet(80, 80);
    drawItemFrame(item.get(), 0);
    drawingMode = mode;
    setOutputItemFrame(before);
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(inkPixels(sheet.raster(), 0, 0, 80, 80), 0) << "nothing on the screen";
}

TEST(ShapeOutlines, PolylinesThroughTheMatrixAndScale) {
    SheetCanvas sheet(60, 60);
    ShapeHandle s = newRectShape(FixedRect{pt(10), pt(10), pt(30), pt(40)});
    drawShapeOutline(s, nullptr, 0, false, kOne);
    const Raster& r = sheet.raster();
    EXPECT_NE(r.rgb(10, 20), 0xFFFFFFu);
    EXPECT_NE(r.rgb(40, 20), 0xFFFFFFu);
    EXPECT_EQ(r.rgb(20, 20), 0xFFFFFFu);
    sheet.raster().fillRaw(sheet.raster().rawOfRgb(0xFFFFFF));
    // At half scale the right edge falls at (40 - 1) / 2 = 19.5, rounded to 20, and row 20 of the
    // old check becomes row 10. Pixel (40, 20) now lies outside the shape altogether.
    drawShapeOutline(s, nullptr, kOutlineScaled, false, kOne / 2);
    EXPECT_NE(r.rgb(20, 10), 0xFFFFFFu) << "(40 - 1) / 2 and (20 - 1) / 2, rounded";
    EXPECT_EQ(r.rgb(40, 20), 0xFFFFFFu);
    disposeHandleRef(&s);
    drawShapeOutline(nullptr, nullptr, 0, false, kOne);  // nothing to draw
}

TEST(ShapeOutlines, SegmentsDrawBackToTheStartOfAClosedPolygonOnly) {
    // An open path of two segments, and the same points closed.
    const FixedPoint points[] = {{pt(10), pt(10)}, {pt(10), pt(40)}, {pt(30), pt(40)}};
    for (bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "closed" : "open");
        SheetCanvas sheet(60, 60);
        // A closed contour repeats its first point at the end, so three corners take four points;
        // with three points the path stays open.
        ShapeHandle s = newOneContourShape(closed ? 4 : 3);
        FixedPoint* p = contourPoints(shapeContour(s, 0));
        for (int i = 0; i < 3; ++i) p[i] = points[i];
        if (closed) p[3] = points[0];
        drawShapeSegments(s, nullptr, 0, kOne);
        // The pen hangs below and right of its path, so the ends move onto its pixels.
        const Raster& r = sheet.raster();
        EXPECT_GT(inkPixels(r, 24, 8, 27, 12), 0) << "the first segment";
        EXPECT_GT(inkPixels(r, 38, 19, 42, 22), 0) << "the second";
        // The line back runs from (v 30, h 40) to (v 10, h 10) and its midpoint is v 20, h 25,
        // which this 4 by 4 window surrounds.
        EXPECT_EQ(inkPixels(r, 23, 18, 27, 22) > 0, closed) << "the diagonal back to the start";
        // The segments are 30 and 20 long. A total of 50 means that the pixel where they meet is
        // not inked twice over by an extra end pixel.
        if (!closed) { EXPECT_EQ(inkPixels(r, 0, 0, 60, 60), 30 + 20) << "each pixel once"; }
        disposeHandleRef(&s);
    }
}

TEST(LineEnds, FirstAndLastVertexOfAFreeContourThroughTheTransform) {
    PlainItem free;
    free.shapeCode = 11;
    ShapeHandle s = newOneContourShape(3);
    FixedPoint* p = contourPoints(shapeContour(s, 0));
    p[0] = {pt(10), pt(10)};
    p[1] = {pt(50), pt(30)};
    p[2] = {pt(10), pt(50)};
    // For a free contour the first outline word holds the reference of the shape handle, not a
    // coordinate.
    free.outline[0] = static_cast<int32_t>(s.ref());
    FixedPoint start, end;
    lineEndPoints(&free, &start, &end);
    EXPECT_EQ(start, (FixedPoint{pt(10), pt(10)}));
    EXPECT_EQ(end, (FixedPoint{pt(10), pt(50)}));
    // A half turn about (30, 30) takes each coordinate x to 60 - x, so the start (10, 10) lands on
    // (50, 50). The sine and cosine are rounded, hence the tolerance of 8 units, about 1/8000 of a
    // point.
    free.rotation = pt(180);  // about the centre (30, 30)
    lineEndPoints(&free, &start, &end);
    EXPECT_NEAR(start.v, pt(50), 8);
    EXPECT_NEAR(start.h, pt(50), 8);
    disposeHandleRef(&s);
    PlainItem line;
    line.shapeCode = 1;
    line.outline[0] = pt(1), line.outline[1] = pt(2), line.outline[2] = pt(3), line.outline[3] = pt(4);
    lineEndPoints(&line, &start, &end);
    EXPECT_EQ(end, (FixedPoint{pt(3), pt(4)}));
}

// The sheet of every frame kind: solid frames thin and thick, dashes, round dots, a thin
// dashed frame, a turned box, a hairline, and lines of each arrowhead style drawn solid,
// dashed and dotted, and thick lines drawn as frames. (The selected item's tint is colour 1, which the test document does
// not define; its coverage is checked above.)
TEST_F(FrameDrawing, EveryFrameOnOneSheet) {
    SheetCanvas sheet(520, 310);
    std::vector<std::unique_ptr<PlainItem>> items;
    items.push_back(box(10, 10, 90, 90, 1, 0, black));
    items.push_back(box(10, 110, 90, 190, 4, 0, black));
    items.push_back(box(10, 210, 90, 290, 8, 0, blue));
    items.push_back(box(10, 310, 90, 390, 4, dashed, black));
    items.push_back(box(10, 410, 90, 490, 6, dotted, red));
    items.push_back(box(110, 10, 190, 90, 1, dashed, blue));
    auto turned = box(110, 110, 190, 190, 3, dashed, black);
    turned->rotation = pt(20);
    items.push_back(std::move(turned));
    items.push_back(box(110, 210, 190, 290, 2, dotted, black));
    items.push_back(box(110, 310, 190, 390, 12, dashed, red));
    items.push_back(box(110, 410, 190, 490, 0, 0, black));
    items.push_back(line(285, 20, 285, 240, 4, 0, 1));
    items.push_back(line(285, 280, 285, 500, 4, dashed, 5));
    // Boxes and the two thick lines go through drawItemFrame; the thin lines below go straight to
    // drawDashedLine. Moving an item or changing its values alters the picture that the reference
    // sheet is compared with.
    for (auto& item : items) drawItemFrame(item.get(), 0);
    for (int16_t style = 0; style < kArrowStyleCount; ++style) {
        auto l = line(215 + style * 14, 20, 215 + style * 14, 240, 1, style == 3 ? dashed : 0, style);
        drawDashedLine(l.get(), nullptr, true);
        // This second column ends 10 points higher than it starts, over a length of 220, so
        // arrowheads and dots are also drawn on a slant.
        auto d = line(215 + style * 14, 280, 205 + style * 14, 500, 0.5, dotted, style);
        drawDashedLine(d.get(), nullptr, true);
    }
    expectMatchesReferenceSheet(sheet.raster(), "frames.png");
}

// A thick frame of dashes stretched to its corners with square ends, whose gaps the ends
// close: every pixel of its band is inked. The pieces overlap at the corners (the dash on
// each corner, its outer wedge and the stretches' ends), which a union by the even-odd
// normalisation cut a hole into at the path's second corner.
TEST_F(FrameDrawing, OverlappingPiecesOfAThickFrameFillTheirUnion) {
    // The record is zeroed first, so copying at most sizeof r.name - 1 characters leaves the name
    // terminated.
    DashStripeRecord r{};
    std::strncpy(r.name, "Stretched square", sizeof r.name - 1);
    r.kind = kDashPattern;
    r.elementCount = 2;
    r.elements[0] = pt(12);
    r.elements[1] = pt(6);
    // The pattern length is the sum of its elements, 12 + 6.
    r.patternLength = pt(18);
    r.stretchToCorners = 1;
    r.capStyle = 2;
    int32_t id = -1;
    ASSERT_EQ(addDash(openDocumentRecord(documentId())->model->resourceTables, &r, &id), 0);
    SheetCanvas sheet(120, 100);
    auto item = box(10, 10, 90, 110, 20, static_cast<int16_t>(id), red);
    drawItemFrame(item.get(), 0);
    const Raster& raster = sheet.raster();
    // The box is 100 by 80 and its frame 20 wide, which leaves a hole of 60 by 40: 8000 - 2400 =
    // 5600 pixels. The three counts work together: the band is full, the hole is empty, and the
    // whole sheet holds no more than the band.
    EXPECT_EQ(inkPixels(raster, 10, 10, 110, 90) - inkPixels(raster, 30, 30, 90, 70), 100 * 80 - 60 * 40)
        << "the whole band";
    EXPECT_EQ(inkPixels(raster, 30, 30, 90, 70), 0) << "nothing inside";
    EXPECT_EQ(inkPixels(raster, 0, 0, 120, 100), 100 * 80 - 60 * 40) << "nothing outside";
    // The shape the canvases fill by winding covers the same band.
    ShapeHandle kept = cachedPageFrameShapes(item.get());
    ASSERT_NE(kept, nullptr);
    HRGN region = shapeToWindingRegion(nullptr, kept);
    int64_t covered = 0, stray = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 120; ++x) {
            // The same band as a test on single pixels, with the far edges left out, so that each
            // pixel of the region counts as either covered or stray.
            const bool band = x >= 10 && x < 110 && y >= 10 && y < 90 && !(x >= 30 && x < 90 && y >= 30 && y < 70);
            if (PtInRegion(region, x, y)) ++(band ? covered : stray);
        }
    // The region is a GDI object that the test has to free; the shape it was made from is left to
    // the item's cache.
    DeleteObject(region);
    EXPECT_EQ(covered, 100 * 80 - 60 * 40);
    EXPECT_EQ(stray, 0);
}

}  // namespace
