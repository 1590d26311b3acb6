// Composed lines drawn into a raster through the glyph-run drawing, compared with the
// reference images in text/tests/data/ (each render is also written to the test's
// temporary folder, so that a person can look at it and take it as the new reference).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>

#include "document/layout_view.h"
#include "items/item_queries.h"
#include "items/picture_box_contents.h"
#include "items/render_devices.h"
#include "items/render_pass.h"
#include "items/render_settings.h"
#include "text/drawing/glyph_runs.h"
#include "text/drawing/text_box_lines.h"
#include "text/drawing/line_output.h"
#include "text/drawing/text_lines.h"
#include "text/stories/story_attributes.h"
#include "text/tests/glyph_sheet.h"
#include "text/tests/text_line_fixture.h"

namespace {

constexpr Fixed pts(double v) { return Fixed(v * 65536.0); }

class TextLineSheets : public TextLineFixture {
protected:
    void SetUp() override {
        TextLineFixture::SetUp();
        resetTextClipLimits();
        resetTextDrawingState();
    }
    void TearDown() override {
        resetTextDrawingState();
        TextLineFixture::TearDown();
    }
    // Draws the box at twice its size on a white sheet and compares it with the reference.
    void expectSheet(const std::string& name, int width, int height, bool invisibles = false, bool greek = false) {
        GlyphSheet sheet(width, height);
        TextDrawingView view;
        view.scale = 2 * kFixedOne;
        view.greeking = greek;
        view.greekBelow = pts(30);  // 12-point text shows at 24 points
        PortGlyphDrawingContext context(sheet.port(), view);
        GlyphRunLineOutput output(context);
        output.setShowInvisibles(invisibles);
        TextRedrawRequest request;
        request.output = &output;
        request.range.firstBox = request.range.lastBox = box.get();
        redrawTextRange(request);
        expectMatchesGlyphReference(sheet.raster(), name + ".png");
    }
    // Two columns of 100 points without a gutter: a line in the first, a column break and a
    // line in the second.
    void twoColumnsWithABreak() {
        makeBox(u"AAAA\rBBBB\r", 0, 0, 200, 80);
        inkText();
        box->columnCount = 2;
        ASSERT_EQ(textBoxField21(box.get()), 0);
        addLine(0, 5, 0, 0, 100);
        addEndLine(lineKindColumnEnd, 5, 20);
        addLine(5, 10, 40, 100, 200);
    }
    // Tab stops at the positions with the fills.
    void setTabs(int32_t from, int32_t to, std::initializer_list<std::pair<double, uint8_t>> stops) {
        Handle h = HandleNew(int32_t(stops.size() * sizeof(TabStop)));
        int i = 0;
        for (auto [at, fill] : stops) {
            TabStop s{};
            s.kindData[1] = fill;
            s.position = pts(at);
            std::memcpy(*h + i++ * sizeof(TabStop), &s, sizeof s);
        }
        ASSERT_EQ(story->applyParagraphAttribute(from, to, kParagraphTabList, int32_t(h.ref()), nullptr), 0);
        HandleDispose(h);
    }
};

TEST_F(TextLineSheets, TabLeadersFillUpToTheirStops) {
    makeBox(u"Contents\tiii\rOne\t1\rTwo\t12\r", 5, 5, 190, 70);
    inkText();
    setTabs(0, 13, {{170, '.'}});
    setTabs(13, 19, {{170, '_'}});
    setTabs(19, 26, {{170, '-'}});
    tabAdvance = 0;
    // Each tab reaches the stop at 170 points minus its number's width.
    int32_t start = 0;
    double top = 4;
    for (int32_t end : {13, 19, 26}) {
        const int32_t line = addLine(start, end, top);
        LineItemList& list = box->lines;
        const LineRecord* l = list.line(line);
        int32_t tab = l->firstItem;
        while (story->characterAt(list.itemStart(tab)) != 9) ++tab;
        const Fixed before = advanceOf(l->firstItem, tab);
        const Fixed after = advanceOf(tab + 1, l->firstItem + l->itemCount);
        list.metricAt(tab)->advance = pts(170) - before - after;
        start = end;
        top += 18;
    }
    expectSheet("text_lines_leaders", 400, 150);
}

TEST_F(TextLineSheets, ParagraphRulesHyphensAndTheOverflowMark) {
    makeBox(u"Ruled paragraph with compo sition that goes on and on", 5, 5, 190, 60);
    inkText();
    addRuleLine(2, 6, 0, 190, 1.5);
    addLine(0, 26, 8);
    addLine(27, 38, 26);
    box->lines.lineAt(1)->lineFlags = kLineFlagHyphenBreak;
    addEndLine(lineKindOverflow, 38, 44);
    expectSheet("text_lines_rules", 400, 140);
}

TEST_F(TextLineSheets, InvisiblesAndGreeking) {
    makeBox(u"Spaces and\ttabs\r", 5, 5, 190, 30, 12);
    inkText();
    addLine(0, 16, 4);
    expectSheet("text_lines_invisibles", 400, 70, true);
    expectSheet("text_lines_greeked", 400, 70, true, true);
}

TEST_F(TextLineSheets, ABoxsLinesThroughARenderDeviceMatchThePortDrawing) {
    makeBox(u"Lines drawn\rthrough a device\r", 5, 5, 190, 70);
    inkText();
    addLine(0, 12, 4);
    addLine(12, 29, 22);
    // A paragraph rule goes through the device as a line (the port's pen lies a pixel
    // higher, so the rule's rows are compared on their own below).
    addRuleLine(40, 43, 0, 190, 3);
    GlyphSheet sheet(400, 160);
    TextDrawingView view;
    view.scale = 2 * kFixedOne;
    PortGlyphDrawingContext context(sheet.port(), view);
    GlyphRunLineOutput output(context);
    TextRedrawRequest request;
    request.output = &output;
    request.range.firstBox = request.range.lastBox = box.get();
    redrawTextRange(request);

    std::unique_ptr<ImageSurface> image = ImageSurface::create(400, 160);
    LayoutView layoutView(-1);
    layoutView.setViewScale(2 * kFixedOne);
    LayoutView* viewPointer = &layoutView;
    RenderDevice* device = newRenderDeviceForPort(image.get(), &viewPointer);
    ASSERT_NE(device, nullptr);
    device->deviceCanvas()->scale(2, 2);
    drawTextBoxLines(box.get(), *device);
    deleteRenderDevice(&device);

    ASSERT_GT(sheet.inkedPixels(), 500);
    int64_t off = 0;
    for (int32_t y = 0; y < 160; ++y)
        for (int32_t x = 0; x < 400 && (y < 86 || y >= 100); ++x) {
            const int a = int(sheet.raster().rgb(x, y) & 0xFF), b = int(image->raster().rgb(x, y) & 0xFF);
            off += std::abs(a - b) > 64;
        }
    EXPECT_LE(off * 50, sheet.inkedPixels()) << off << " pixels differ";
    // The device's rule fills its band, the box's 45 to 48 points at twice the size, and no more.
    for (int32_t x : {20, 200, 370})
        for (int32_t y = 86; y < 100; ++y)
            EXPECT_EQ(image->raster().rgb(x, y) & 0xFF, (y >= 90 && y < 96) ? 0u : 0xFFu) << x << ", " << y;
}

// A pass drawing without contents (option bit 9) leaves a box's text out; with option bit
// 10 the text is drawn after the entries, where the plain pass draws it.
TEST_F(TextLineSheets, APassDrawsTextAfterItsEntriesWithOptionBit10) {
    makeBox(u"Text drawn\rafter the pass\r", 5, 5, 190, 70);
    inkText();
    box->backgroundColour = -1;
    addLine(0, 11, 4);
    addLine(11, 26, 22);
    auto render = [this](uint32_t bits) {
        RenderSettings s;
        s.record.canvasWidth = 200, s.record.canvasHeight = 80;
        s.record.resolutionX = s.record.resolutionY = 72;
        s.record.scaleX = s.record.scaleY = 1;
        s.options.bits = bits;
        ImageSurface* out = nullptr;
        EXPECT_EQ(apiRenderItems(box.get(), &s, &out), 0);
        EXPECT_TRUE(s.entries.empty());
        return std::unique_ptr<ImageSurface>(out);
    };
    auto inked = [](const Raster& r) {
        int64_t n = 0;
        for (int32_t y = 0; y < r.height(); ++y)
            for (int32_t x = 0; x < r.width(); ++x) n += (r.rgb(x, y) & 0xFF) < 0x80;
        return n;
    };
    const std::unique_ptr<ImageSurface> plain = render(0), without = render(1u << 9),
                                        after = render(1u << 9 | 1u << 10);
    ASSERT_TRUE(plain && without && after);
    ASSERT_GT(inked(plain->raster()), 300);
    EXPECT_EQ(inked(without->raster()), 0);
    int64_t off = 0;
    for (int32_t y = 0; y < 80; ++y)
        for (int32_t x = 0; x < 200; ++x)
            off += std::abs(int(plain->raster().rgb(x, y) & 0xFF) - int(after->raster().rgb(x, y) & 0xFF)) > 8;
    EXPECT_EQ(off, 0);
}

// The box's lines drawn through a device onto a white 200 x 80 image at full size; in its
// own frame, the canvas turned back by the box's transform, so that a turned box shows
// where it would unturned.
std::unique_ptr<ImageSurface> drawThroughDevice(TextBoxItem* box, bool ownFrame = false) {
    std::unique_ptr<ImageSurface> image = ImageSurface::create(200, 80);
    LayoutView layoutView(-1);
    LayoutView* viewPointer = &layoutView;
    RenderDevice* device = newRenderDeviceForPort(image.get(), &viewPointer);
    EXPECT_NE(device, nullptr);
    CanvasMatrix back;
    if (device && ownFrame && invertCanvasMatrix(itemCanvasTransform(*box), &back))
        device->deviceCanvas()->setMatrix(back);
    if (device) drawTextBoxLines(box, *device);
    deleteRenderDevice(&device);
    return image;
}

// The entries the line walk of the box tries to draw, in order.
std::vector<int32_t> linesTried(TextBoxItem* box) {
    GlyphSheet sheet(200, 80);
    TextDrawingView view;
    PortGlyphDrawingContext context(sheet.port(), view);
    GlyphRunLineOutput output(context);
    std::vector<ItemObject*> anchored;
    std::vector<int32_t> tried;
    drawComposedLines(output, box, &anchored, [&](int32_t i) { tried.push_back(i); });
    return tried;
}

int64_t inkedIn(const ImageSurface& image, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    int64_t n = 0;
    for (int32_t y = top; y < bottom; ++y)
        for (int32_t x = left; x < right; ++x) n += (image.raster().rgb(x, y) & 0xFF) < 0x80;
    return n;
}

// An oval cuts a box's lines at its outline; the rectangle of the same size shows them up to
// its corners. The lines of a turned box are laid out in the box's own frame and turn with
// it, so in that frame its oval cuts them where it cuts those of the box unturned.
TEST_F(TextLineSheets, ADeviceCutsLinesAtTheBoxOutline) {
    makeBox(u"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW\rWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW\r", 0, 0, 200, 80);
    inkText();
    // Both lines run the whole width, one at the top, one across the middle.
    addLine(0, 33, 0);
    addLine(33, 66, 34);
    for (const auto& [name, shape, turn, corner] :
         {std::tuple{"rectangle", 5, 0, true}, std::tuple{"oval", 9, 0, false}, std::tuple{"oval turned 90", 9, 90, false},
          std::tuple{"oval turned 30", 9, 30, false}}) {
        box->shapeCode = uint16_t(shape);
        box->rotation = Fixed(turn) << 16;
        const std::unique_ptr<ImageSurface> image = drawThroughDevice(box.get(), true);
        if (corner)
            EXPECT_GT(inkedIn(*image, 0, 0, 20, 14), 10) << name;
        else
            EXPECT_EQ(inkedIn(*image, 0, 0, 20, 14), 0) << name;
        // The middle line shows across the width.
        EXPECT_GT(inkedIn(*image, 80, 36, 120, 48), 20) << name;
        EXPECT_GT(inkedIn(*image, 20, 36, 60, 48), 20) << name;
        EXPECT_GT(inkedIn(*image, 140, 36, 180, 48), 20) << name;
    }
    box->rotation = 0;
}

// Two columns of 100 points without a gutter: the line after a column break is drawn in the
// second column, where the composition put it, the one before it in the first. A document
// that does not compose draws none.
TEST_F(TextLineSheets, ADeviceMovesLinesAfterAColumnBreakAndDrawsNoneWithoutComposition) {
    twoColumnsWithABreak();
    std::unique_ptr<ImageSurface> image = drawThroughDevice(box.get());
    EXPECT_GT(inkedIn(*image, 0, 0, 95, 16), 20);
    EXPECT_EQ(inkedIn(*image, 0, 40, 100, 56), 0);
    EXPECT_GT(inkedIn(*image, 100, 40, 200, 56), 20);

    DocumentRecord* document = documentTable().documentAtIndex(document_.index());
    ASSERT_NE(document, nullptr);
    document->compositionEnabled = 0;
    image = drawThroughDevice(box.get());
    document->compositionEnabled = 1;
    EXPECT_EQ(inkedIn(*image, 0, 0, 200, 80), 0);
}

// A line the drawing cannot show (a box with no story of its own answers no for each)
// ends its column's drawing: the lines below it in the column are passed over, and a
// column break starts the next column afresh.
TEST_F(TextLineSheets, ALineThatCannotBeDrawnBoundsTheRestOfItsColumn) {
    makeBox(u"AAAA\rBBBB\rCCCC\rDDDD\r", 0, 0, 200, 80);
    addLine(0, 5, 4);
    addLine(5, 10, 22);
    addEndLine(lineKindColumnEnd, 10, 40);
    addLine(10, 15, 4);
    addLine(15, 20, 22);
    TextBoxItem bare(box->documentId);
    bare.shapeCode = 5;
    for (int i = 0; i < 4; ++i) bare.outline[i] = box->outline[i];
    bare.columnCount = 2;
    for (int32_t i = 0; i < box->lines.lineCount(); ++i) bare.lines.appendLine(*box->lines.line(i));
    bare.lines.state = 1;
    EXPECT_EQ(linesTried(&bare), (std::vector<int32_t>{0, 3}));
    EXPECT_EQ(textLineDrawState().lineIndex, -1);
}

// A damaged list with more column breaks than the box has columns: what follows the last
// column lies outside the box and is not drawn, however many breaks there are (655 breaks
// of a 100-point pitch would run the column offset past the coordinates' range).
TEST_F(TextLineSheets, LinesPastTheLastColumnAreNotDrawn) {
    twoColumnsWithABreak();
    for (int i = 0; i < 655; ++i) addEndLine(lineKindColumnEnd, 10, 60);
    addLine(5, 10, 40, 100, 200);
    EXPECT_EQ(linesTried(box.get()), (std::vector<int32_t>{0, 2}));
}

}  // namespace
