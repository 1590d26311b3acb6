// A text box's lines drawn through a device: a story without text shows none of the
// entries left from its text unless, on the screen, the box ends in an overflow mark; the
// pieces of a row split beside an item are drawn once each, in their order.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "document/layout_view.h"
#include "items/render_devices.h"
#include "text/composition/line_state.h"
#include "text/drawing/glyph_runs.h"
#include "text/drawing/line_output.h"
#include "text/drawing/text_box_lines.h"
#include "text/drawing/text_lines.h"
#include "text/tests/text_line_fixture.h"
#include "toolbox/render_canvas.h"

namespace {

class TextBoxLines : public TextLineFixture {
protected:
    void SetUp() override {
        TextLineFixture::SetUp();
        resetTextDrawingState();
    }
    void TearDown() override {
        resetTextDrawingState();
        TextLineFixture::TearDown();
    }
    // Dark pixels of the box drawn through an image device for the target.
    int64_t inkDrawnFor(int16_t target) {
        std::unique_ptr<ImageSurface> image = ImageSurface::create(240, 80);
        image->raster().fillRaw(image->raster().rawOfRgb(0xFFFFFF));
        LayoutView layoutView(-1);
        LayoutView* viewPointer = &layoutView;
        RenderDevice* device = newRenderDeviceForPort(image.get(), &viewPointer);
        EXPECT_NE(device, nullptr);
        if (!device) return -1;
        {
            DrawingTargetScope scope(target);
            drawTextBoxLines(box.get(), *device);
        }
        deleteRenderDevice(&device);
        int64_t n = 0;
        const Raster& r = image->raster();
        for (int y = 0; y < r.height(); ++y)
            for (int x = 0; x < r.width(); ++x) n += (r.rgb(x, y) & 0xFF) < 0x80;
        return n;
    }
};

TEST_F(TextBoxLines, AStoryWithoutTextShowsItsLinesOnlyOnTheScreenUnderAnOverflowMark) {
    struct Case {
        LineStatus last;
        int16_t target;
        bool drawn;
        const char* why;
    };
    const Case cases[] = {
        {lineKindStoryEnd, kDrawForScreen, false, "story end, screen"},
        {lineKindStoryEnd, kDrawPostScript, false, "story end, PostScript"},
        {lineKindOverflow, kDrawForScreen, true, "overflow mark, screen"},
        {lineKindOverflow, kDrawOffscreen, false, "overflow mark, off-screen"},
        {lineKindOverflow, kDrawPostScript, false, "overflow mark, PostScript"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        makeBox(u"Hello there", 10, 10, 200, 50);
        inkText();
        // A rule above the paragraph, drawn from its entry alone, and the line.
        addRuleLine(2, 4, 0, 180, 2);
        addLine(0, 11, 8);
        addEndLine(c.last, 11, 30);
        EXPECT_GT(inkDrawnFor(c.target), 20) << "with its text the box draws its rule and line";
        // The text goes; the box's entries stay until it is composed again.
        story->deleteText(0, story->characterCount());
        ASSERT_EQ(story->characterCount(), 0);
        const int64_t ink = inkDrawnFor(c.target);
        if (c.drawn)
            EXPECT_GT(ink, 20);
        else
            EXPECT_EQ(ink, 0);
        tables->swapItemLink(box.get(), StoryRef());
        box.reset();
    }
}

// The composer runs a line beside an item on the wider side only, so rows of several
// pieces come from lists made another way (stored, or a module's): each piece of a row is
// drawn once, left to right, before the next row.
TEST_F(TextBoxLines, ThePiecesOfARowAreDrawnOnceInTheirOrder) {
    makeBox(u"left right next", 10, 10, 200, 80);
    inkText();
    addLine(0, 5, 0, 0, 60);
    addLine(5, 11, 0, 100, 200);  // the same row's piece past an item
    addLine(11, 15, 20);
    addEndLine(lineKindStoryEnd, 15, 40);
    ASSERT_TRUE(box->lines.continuesRow(1));
    ASSERT_FALSE(box->lines.continuesRow(2));
    std::unique_ptr<ImageSurface> image = ImageSurface::create(240, 120);
    LayoutView layoutView(-1);
    LayoutView* viewPointer = &layoutView;
    RenderDevice* device = newRenderDeviceForPort(image.get(), &viewPointer);
    ASSERT_NE(device, nullptr);
    {
        CanvasGlyphDrawingContext context(device->deviceCanvas(), textDrawingViewOf(*device), device);
        GlyphRunLineOutput output(context);
        std::vector<int32_t> order;
        output.beginBox(box.get());
        drawComposedLines(output, box.get(), nullptr, [&](int32_t i) { order.push_back(i); });
        output.endBox(box.get());
        EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 2, 3})) << "the row's two pieces, the next row, the end entry";
    }
    deleteRenderDevice(&device);
}

// The index of the line being drawn is published for the output targets only, and only
// for entries that are lines (a paragraph rule's too); an index the 16-bit field cannot hold is published as none.
TEST_F(TextBoxLines, TheDrawnLineIsPublishedForOutputTargetsOnly) {
    makeBox(u"Hello there", 10, 10, 200, 80);
    inkText();
    addLine(0, 5, 0);
    addRuleLine(16, 18, 0, 180, 1);
    addLine(6, 11, 20);
    addEndLine(lineKindStoryEnd, 11, 40);
    std::unique_ptr<ImageSurface> image = ImageSurface::create(240, 120);
    LayoutView layoutView(-1);
    LayoutView* viewPointer = &layoutView;
    RenderDevice* device = newRenderDeviceForPort(image.get(), &viewPointer);
    ASSERT_NE(device, nullptr);
    auto published = [&](int16_t target) {
        DrawingTargetScope scope(target);
        CanvasGlyphDrawingContext context(device->deviceCanvas(), textDrawingViewOf(*device), device);
        GlyphRunLineOutput output(context);
        std::vector<int32_t> seen;
        output.beginBox(box.get());
        drawComposedLines(output, box.get(), nullptr, [&](int32_t) { seen.push_back(drawnLineRecord().lineIndex); });
        output.endBox(box.get());
        EXPECT_EQ(drawnLineRecord().lineIndex, -1) << "nothing is published once the walk ends";
        return seen;
    };
    const std::vector<int32_t> none{-1, -1, -1, -1};
    EXPECT_EQ(published(kDrawForScreen), none);
    EXPECT_EQ(published(kDrawOffscreen), none);
    EXPECT_EQ(published(kDrawToDevice), none);
    EXPECT_EQ(published(kDrawPostScript), (std::vector<int32_t>{0, 1, 2, -1})) << "the lines and rule, not the end";

    // Past the 16-bit field: the last index it holds is published, the next one is none.
    box->lines.lines.pop_back();
    while (box->lines.lineCount() < 32769) addLine(11, 11, 16000 - box->lines.lineCount() * 0.25);
    addEndLine(lineKindStoryEnd, 11, 16000);
    std::vector<int32_t> seen = published(kDrawPostScript);
    ASSERT_GE(seen.size(), 32769u);
    EXPECT_EQ(seen[32767], 32767);
    EXPECT_EQ(seen[32768], -1) << "an index the field cannot hold is not cut";
    deleteRenderDevice(&device);
}

}  // namespace
