// A text box's lines drawn through a device: a story without text shows none of the
// entries left from its text unless, on the screen, the box ends in an overflow mark; the
// pieces of a row split beside an item are drawn once each, in their order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

#include "document/layout_view.h"
#include "document/view_control.h"
#include "items/item_stories.h"
#include "items/render_devices.h"
#include "items/text_box_columns.h"
#include "text/composition/line_state.h"
#include "text/drawing/glyph_runs.h"
#include "text/drawing/line_output.h"
#include "text/drawing/story_lines_drawing.h"
#include "text/drawing/text_box_lines.h"
#include "text/drawing/text_lines.h"
#include "text/editing/text_highlighter.h"
#include "text/tests/text_line_fixture.h"
#include "toolbox/render_canvas.h"

namespace {

// Pixels darker than mid grey.
int64_t darkPixels(const Raster& r) {
    int64_t n = 0;
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x) n += (r.rgb(x, y) & 0xFF) < 0x80;
    return n;
}

// An item image device over a white image, deleted with it.
struct ImageDevice {
    ImageDevice(int32_t width, int32_t height, LayoutView** view)
        : image(ImageSurface::create(width, height)), device(newItemDrawerDevice(image.get(), view)) {
        image->raster().fillRaw(image->raster().rawOfRgb(0xFFFFFF));
    }
    ~ImageDevice() {
        RenderDevice* base = device;
        deleteRenderDevice(&base);
    }
    ImageDevice(const ImageDevice&) = delete;
    ImageDevice& operator=(const ImageDevice&) = delete;
    std::unique_ptr<ImageSurface> image;
    ImageRenderDevice* device;
};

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
        return darkPixels(image->raster());
    }
};

// The overflow mark drawn on a canvas as one stroke covers the pixels of its six hairlines
// (the frame's corners aside, which the one stroke joins), at whole and broken scales.
TEST_F(TextBoxLines, AnOverflowMarkOnACanvasIsItsSixHairlinesInOneStroke) {
    for (const double scale : {1.0, 2.5, 0.3, 8.0}) {
        SCOPED_TRACE(scale);
        std::unique_ptr<ImageSurface> one = ImageSurface::create(120, 120), six = ImageSurface::create(120, 120);
        ASSERT_TRUE(one && six);
        for (ImageSurface* image : {one.get(), six.get()}) {
            image->raster().fillRaw(image->raster().rawOfRgb(0xFFFFFF));
            RenderCanvas* canvas = canvasOfSurface(image, 0);
            ASSERT_TRUE(canvas);
            canvas->scale(scale, scale);
            TextDrawingView view;
            CanvasGlyphDrawingContext context(canvas, view);
            const double rect[4] = {10.0 / scale + 0.3, 12.0 / scale + 0.6, 90.0 / scale + 0.3, 100.0 / scale + 0.6};
            if (image == one.get()) context.strokeOverflowMark(rect);
            else context.GlyphDrawingContext::strokeOverflowMark(rect);
            releaseCanvasRef(canvas);
        }
        int64_t apart = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 120; ++x)
                apart += std::abs(int(one->raster().rgb(x, y) & 0xFF) - int(six->raster().rgb(x, y) & 0xFF)) > 0x40;
        EXPECT_GT(darkPixels(six->raster()), 150);
        EXPECT_GT(darkPixels(one->raster()), 150);
        EXPECT_LE(apart, 8) << "only the frame's four corners may differ";
    }
}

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
    // A step that throws ends the walk with nothing published.
    {
        DrawingTargetScope scope(kDrawPostScript);
        CanvasGlyphDrawingContext context(device->deviceCanvas(), textDrawingViewOf(*device), device);
        GlyphRunLineOutput output(context);
        EXPECT_THROW(drawComposedLines(output, box.get(), nullptr,
                                       [](int32_t i) {
                                           if (i == 2) throw std::runtime_error("a drawing step fails");
                                       }),
                     std::runtime_error);
        EXPECT_EQ(drawnLineRecord().lineIndex, -1);
        EXPECT_EQ(textLineDrawState().lineIndex, -1);
    }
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

// A control of the view that keeps the item events offered to it.
class EventControl final : public ViewControl {
public:
    int32_t itemEvent(ItemObject* item, int32_t a, int32_t b, int32_t c, int32_t d) override {
        events.push_back({item, a, b, c, d});
        return 0;
    }
    struct Event {
        ItemObject* item;
        int32_t a, b, c, d;
    };
    std::vector<Event> events;
};

// A box's selection is drawn with its lines only where the view cannot draw it: into the
// image of an item snapshot (the story drawing, option 0x40), on the screen, with a
// current item, the selection shown and not empty. The window's devices leave it to the
// view and offer a highlight to the view's controls.
TEST_F(TextBoxLines, ASnapshotDrawsTheBoxsSelectionIntoItsImage) {
    makeBox(u"Hello there", 10, 10, 200, 50);
    inkText();
    addLine(0, 11, 8);
    addEndLine(lineKindStoryEnd, 11, 30);
    Story* s = storyOfTextBox(box.get());
    ASSERT_NE(s, nullptr);
    LayoutView layoutView(-1);
    LayoutView* viewPointer = &layoutView;
    EventControl control;
    layoutView.registerControl(&control);
    struct Case {
        uint32_t options;
        int16_t target;
        bool current, hidden;
        int32_t start, end;
        bool highlighted;
        const char* why;
    };
    const Case cases[] = {
        {kImageStoryLines, kDrawForScreen, true, false, 0, 5, true, "a snapshot on the screen"},
        {kImageStoryLines, kDrawForScreen, true, false, 5, 0, true, "a selection made backwards"},
        {0, kDrawForScreen, true, false, 0, 5, false, "an image device without the story drawing"},
        {kImageStoryLines, kDrawOffscreen, true, false, 0, 5, false, "an off-screen rendering"},
        {kImageStoryLines, kDrawForScreen, false, false, 0, 5, false, "no current item"},
        {kImageStoryLines, kDrawForScreen, true, true, 0, 5, false, "the selection hidden"},
        {kImageStoryLines, kDrawForScreen, true, false, 3, 3, false, "an empty selection"},
    };
    auto drawn = [&](const Case& c, int32_t start, int32_t end) {
        ImageDevice drawnOn(240, 80, &viewPointer);
        ImageRenderDevice* device = drawnOn.device;
        EXPECT_NE(device, nullptr);
        if (!device) return int64_t{-1};
        device->deviceOptions = c.options;
        s->buffer()->storeSelection(start, end);
        s->selectionHideCount = c.hidden ? 1 : 0;
        layoutView.setCurrentItem(c.current ? box.get() : nullptr);
        {
            DrawingTargetScope scope(c.target);
            drawTextBoxLines(box.get(), *device);
        }
        return darkPixels(drawnOn.image->raster());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const int64_t plain = drawn(c, 0, 0), shown = drawn(c, c.start, c.end);
        ASSERT_GT(plain, 20) << "the text is drawn";
        if (c.highlighted)
            EXPECT_GT(shown, plain + 200) << "the part of the line the selection covers is inverted";
        else
            EXPECT_EQ(shown, plain);
    }
    EXPECT_TRUE(control.events.empty()) << "the box's drawing never offers its selection to the view's controls";
    s->buffer()->storeSelection(0, 0);
    s->selectionHideCount = 0;

    // The part prepared: from the box's left (where the line starts) to the caret after
    // "Hello", over the line's height.
    ImageDevice drawnOn(240, 80, &viewPointer);
    ImageRenderDevice* device = drawnOn.device;
    ASSERT_NE(device, nullptr);
    {
        StoryLinesDrawing drawing(device, box.get(), 0, 5, 0, 1);
        ASSERT_EQ(drawing.bands().size(), 1u);
        const CanvasRect r = drawing.bands()[0];
        EXPECT_DOUBLE_EQ(r.left, 10);
        EXPECT_DOUBLE_EQ(r.top, 18);
        EXPECT_GT(r.right, 30);
        EXPECT_LT(r.right, 60);
        EXPECT_DOUBLE_EQ(r.bottom, 33);
        drawing.freeRunaroundShapes();
        EXPECT_TRUE(drawing.bands().empty());
        EXPECT_TRUE(StoryLinesDrawing(device, box.get(), 11, 40, 0, 1).bands().empty()) << "past the box's text";
        EXPECT_TRUE(StoryLinesDrawing(device, nullptr, 0, 5, 0, 1).bands().empty());
    }
    // Without the story drawing, and on a window's device, the highlight is offered to the
    // view's controls as given.
    device->deviceTextLines(box.get(), 2, 7, 1, 2);
    ASSERT_EQ(control.events.size(), 1u);
    EXPECT_EQ(control.events[0].item, box.get());
    EXPECT_EQ(control.events[0].a, 2);
    EXPECT_EQ(control.events[0].b, 7);
    EXPECT_EQ(control.events[0].c, 1);
    EXPECT_EQ(control.events[0].d, 2);
    device->deviceOptions = kImageStoryLines;
    device->deviceTextLines(box.get(), 2, 7, 1, 2);
    EXPECT_EQ(control.events.size(), 1u) << "the story drawing draws it into the image instead";
    layoutView.unregisterControl(&control);
}

// The story drawing fills the parts the window's highlight fills: a turned, skewed or
// irregular box's bands are widened by two points above and below and go through its text
// matrix and its transform there, and so in the image.
TEST_F(TextBoxLines, TheStoryDrawingFillsThePartsTheWindowsHighlightFills) {
    makeBox(u"Hello there", 10, 10, 200, 50);
    inkText();
    addLine(0, 11, 8);
    addEndLine(lineKindStoryEnd, 11, 30);
    LayoutView layoutView(-1);
    LayoutView* viewPointer = &layoutView;
    ImageDevice drawnOn(240, 80, &viewPointer);
    ImageRenderDevice* device = drawnOn.device;
    ASSERT_NE(device, nullptr);
    struct Case {
        Fixed rotation, skew, textAngle;
        uint16_t shapeCode;
        double height;  // of the part's bounds, in points
        const char* why;
    };
    const Case cases[] = {
        {0, 0, 0, 5, 15, "a plain box: the line's band"},
        {30 * kFixedOne, 0, 0, 5, 19, "a turned box: widened"},
        {0, 20 * kFixedOne, 0, 5, 19, "a skewed box: widened"},
        {0, 0, 0, 6, 19, "a box of another shape: widened"},
        {0, 0, 90 * kFixedOne, 5, 0, "text at a right angle: widened and turned"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Fixed rotation = c.rotation, skew = c.skew;
        box->setItemField0(&rotation, nullptr);
        box->setItemField1(&skew, nullptr);
        box->textAngle = c.textAngle;
        box->shapeCode = c.shapeCode;
        HighlightEnds ends;
        ASSERT_EQ(locateHighlightEnds(box.get(), 0, 5, &ends), 0);
        std::vector<std::vector<FixedPoint>> window;
        forEachHighlightBand(ends, [](TextBoxItem&) { return true; },
                             [&](const TextBoxItem&, const FixedRect&, const std::vector<FixedPoint>& corners, bool) {
                                 window.push_back(corners);
                             });
        ASSERT_EQ(window.size(), 1u);
        StoryLinesDrawing drawing(device, box.get(), 0, 5, 0, 1);
        ASSERT_EQ(drawing.bands().size(), 1u);
        const CanvasRect r = drawing.bands()[0];
        double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
        for (const FixedPoint& p : window[0]) {
            left = std::min(left, p.h / 65536.0), right = std::max(right, p.h / 65536.0);
            top = std::min(top, p.v / 65536.0), bottom = std::max(bottom, p.v / 65536.0);
        }
        EXPECT_NEAR(r.left, left, 1e-4);
        EXPECT_NEAR(r.top, top, 1e-4);
        EXPECT_NEAR(r.right, right, 1e-4);
        EXPECT_NEAR(r.bottom, bottom, 1e-4);
        if (c.height > 0) {
            // Taken back into the box's own frame, the part is the line's band, widened.
            FixedMatrix placed, back;
            textOnPageMatrix(box.get(), &placed);
            ASSERT_NE(invertMatrix(&placed, &back), nullptr);
            double high = -1e9, low = 1e9;
            for (const FixedPoint& p : window[0]) {
                const FixedPoint q = transformPoint(p.v, p.h, &back);
                low = std::min(low, q.v / 65536.0), high = std::max(high, q.v / 65536.0);
            }
            EXPECT_NEAR(high - low, c.height, 2e-3);
        } else {
            EXPECT_GT(r.bottom - r.top, r.right - r.left) << "the band stands upright";
        }
    }
    Fixed none = 0;
    box->setItemField0(&none, nullptr);
    box->setItemField1(&none, nullptr);
}

// The selection drawn with a box's lines is not cut to its text area: a band widened above
// the first line shows above the box as it does in the window.
TEST_F(TextBoxLines, ASnapshotsSelectionIsNotCutToTheTextArea) {
    makeBox(u"Hello there", 10, 10, 200, 50);
    inkText();
    addLine(0, 11, 0);
    addEndLine(lineKindStoryEnd, 11, 30);
    box->shapeCode = 6;
    Story* s = storyOfTextBox(box.get());
    ASSERT_NE(s, nullptr);
    LayoutView layoutView(-1);
    LayoutView* viewPointer = &layoutView;
    layoutView.setCurrentItem(box.get());
    s->buffer()->storeSelection(0, 5);
    ImageDevice drawnOn(240, 80, &viewPointer);
    ImageRenderDevice* device = drawnOn.device;
    ASSERT_NE(device, nullptr);
    device->deviceOptions = kImageStoryLines;
    {
        DrawingTargetScope scope(kDrawForScreen);
        drawTextBoxLines(box.get(), *device);
    }
    int64_t above = 0;
    const Raster& r = drawnOn.image->raster();
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < r.width(); ++x) above += (r.rgb(x, y) & 0xFF) < 0x80;
    EXPECT_GT(above, 20);
    s->buffer()->storeSelection(0, 0);
    layoutView.setCurrentItem(nullptr);
}

// The parts go to whole pixels of the image, as the window's highlight does: wherever the
// canvas is moved and scaled, every pixel is either inverted or left alone.
TEST_F(TextBoxLines, TheStoryDrawingInvertsWholePixels) {
    makeBox(u"Hello there, and more text", 10.3, 10.6, 200, 50);
    addLine(0, 13, 8.45);
    addLine(13, 26, 22.7);
    addEndLine(lineKindStoryEnd, 26, 40);
    const double moves[][3] = {{0, 0, 1}, {0.5, 0.25, 1}, {0.3, 0.7, 0.1}, {-3.6, 0.45, 3.3}};
    for (const auto& m : moves) {
        SCOPED_TRACE(m[2]);
        LayoutView layoutView(-1);
        LayoutView* viewPointer = &layoutView;
        ImageDevice drawnOn(240, 120, &viewPointer);
        ImageRenderDevice* device = drawnOn.device;
        ASSERT_NE(device, nullptr);
        device->deviceCanvas()->translate(m[0], m[1]);
        device->deviceCanvas()->scale(m[2], m[2]);
        StoryLinesDrawing drawing(device, box.get(), 2, 20, 0, 1);
        ASSERT_EQ(drawing.bands().size(), 2u);
        drawing.drawStoryLines();
        int64_t grey = 0, black = 0;
        const Raster& r = drawnOn.image->raster();
        for (int y = 0; y < r.height(); ++y)
            for (int x = 0; x < r.width(); ++x) {
                const uint32_t v = r.rgb(x, y) & 0xFF;
                grey += v != 0 && v != 0xFF;
                black += v == 0;
            }
        EXPECT_EQ(grey, 0);
        EXPECT_GT(black, 0);
    }
}

}  // namespace

// A box's text turns with the box, and with its own text angle and skew inside it, on every
// canvas device (the window's and sheets' kind 0, the image device of snapshots and
// rendered items, the recording played into an image): every glyph pixel lies in the line's
// band carried onto the page through the box's text matrix and its transform, and the line
// still shows. A recording gives the kind-0 device's pixels, and its recorder is told where
// each run lies on the page.
TEST_F(TextBoxLines, TurnedTextLiesInsideTheTurnedBox) {
    makeBox(u"HHHHHHHHHHHHHHH", 60, 100, 160, 40, 12);
    inkText();
    addLine(0, story->characterCount(), 10);
    addEndLine(lineKindStoryEnd, story->characterCount(), 30);
    enum Device { kWindow, kImage, kRecording };
    struct Case {
        double rotation, skew, textAngle, textSkew;
        Device device;
        const char* why;
    };
    const Case cases[] = {
        {0, 0, 0, 0, kWindow, "unturned"},
        {30, 0, 0, 0, kWindow, "turned 30 degrees"},
        {90, 0, 0, 0, kImage, "turned a right angle, image device"},
        {180, 0, 0, 0, kWindow, "turned over"},
        {-30, 0, 0, 0, kImage, "turned back 30 degrees, image device"},
        {0, 25, 0, 0, kWindow, "the box skewed"},
        {0, 0, 30, 0, kImage, "a text angle of its own, image device"},
        {0, 0, 0, 25, kWindow, "a text skew of its own"},
        {30, 0, 180, 0, kWindow, "turned, its text turned over inside it"},
        {0, 0, 0, 0, kRecording, "unturned, recorded"},
        {30, 0, 20, 0, kRecording, "turned and at a text angle, recorded"},
        {0, 0, 0, 25, kRecording, "a text skew of its own, recorded"},
        {90, 0, 0, 0, kRecording, "turned a right angle, recorded"},
    };
    LayoutView layoutView(-1);
    LayoutView* viewPointer = &layoutView;
    auto drawOn = [&](DrawingSurface* surface, Device kind) {
        RenderDevice* device = kind == kImage ? newItemDrawerDevice(surface, &viewPointer)
                                              : newRenderDeviceForPort(surface, &viewPointer);
        ASSERT_NE(device, nullptr);
        {
            DrawingTargetScope scope(kDrawOffscreen);
            drawTextBoxLines(box.get(), *device);
        }
        deleteRenderDevice(&device);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Fixed rotation = Fixed(c.rotation * 65536), skew = Fixed(c.skew * 65536);
        box->setItemField0(&rotation, nullptr);
        box->setItemField1(&skew, nullptr);
        box->textAngle = Fixed(c.textAngle * 65536);
        box->field24Value = Fixed(c.textSkew * 65536);
        std::unique_ptr<ImageSurface> image = ImageSurface::create(280, 280);
        image->raster().fillRaw(image->raster().rawOfRgb(0xFFFFFF));
        if (c.device == kRecording) {
            RecordingSurface recording({0, 0, 280, 280}, true);
            recording.transformRecorder()->setActive(true);
            // Text box contents go to the device as the item visits hand them on.
            RenderDevice* device = newRenderDeviceForPort(&recording, &viewPointer);
            ASSERT_NE(dynamic_cast<Kind4RenderDevice*>(device), nullptr);
            {
                DrawingTargetScope scope(kDrawOffscreen);
                device->deviceContents(box.get());
            }
            deleteRenderDevice(&device);
            recording.playInto(*image, {});
            FixedMatrix placed;
            textOnPageMatrix(box.get(), &placed);
            const CanvasMatrix want{placed.a / 65536.0,  placed.b / 65536.0,  placed.c / 65536.0,
                                    placed.d / 65536.0,  placed.tx / 65536.0, placed.ty / 65536.0};
            ASSERT_FALSE(recording.targetTransforms().empty()) << "every run is noted";
            for (const CanvasMatrix& m : recording.targetTransforms()) EXPECT_EQ(m, want);
            EXPECT_EQ(recording.openSequences(), 0);
            // The PNG device's image of the same box.
            std::unique_ptr<ImageSurface> direct = ImageSurface::create(280, 280);
            direct->raster().fillRaw(direct->raster().rawOfRgb(0xFFFFFF));
            drawOn(direct.get(), kWindow);
            int64_t differ = 0;
            for (int y = 0; y < 280; ++y)
                for (int x = 0; x < 280; ++x) {
                    const int a = int(image->raster().rgb(x, y) & 0xFF), b = int(direct->raster().rgb(x, y) & 0xFF);
                    differ += std::abs(a - b) > 0x30;
                }
            EXPECT_LE(differ, 4) << "the recording's pixels are the kind-0 device's";
        } else {
            drawOn(image.get(), c.device);
        }
        // The band of the line in the box's own frame, a point and a half wider every way
        // for smoothing, and the pixels' centres taken back into it.
        FixedMatrix placed, back;
        textOnPageMatrix(box.get(), &placed);
        ASSERT_NE(invertMatrix(&placed, &back), nullptr);
        const LineRecord& line = *box->lines.line(0);
        const double left = 60 - 1.5, right = 220 + 1.5;
        const double top = 100 + line.top / 65536.0 - 1.5, bottom = 100 + line.bottom / 65536.0 + 1.5;
        const double a = back.a / 65536.0, b = back.b / 65536.0, cc = back.c / 65536.0, d = back.d / 65536.0;
        const double tx = back.tx / 65536.0, ty = back.ty / 65536.0;
        int64_t inside = 0, outside = 0;
        const Raster& r = image->raster();
        for (int y = 0; y < r.height(); ++y)
            for (int x = 0; x < r.width(); ++x) {
                if ((r.rgb(x, y) & 0xFF) >= 0x80) continue;
                const double px = x + 0.5, py = y + 0.5;
                const double bx = a * px + cc * py + tx, by = b * px + d * py + ty;
                (bx >= left && bx <= right && by >= top && by <= bottom ? inside : outside) += 1;
            }
        EXPECT_GT(inside, 150) << "the line shows";
        EXPECT_EQ(outside, 0) << "no glyph pixel lies off the turned line";
    }
    Fixed none = 0;
    box->setItemField0(&none, nullptr);
    box->setItemField1(&none, nullptr);
    box->textAngle = box->field24Value = 0;
}

namespace {
std::vector<int32_t>* drawnLines = nullptr;
int32_t noteDrawnLine(void* block) {
    if (drawnLines) drawnLines->push_back(static_cast<const LineDrawHookBlock*>(block)->lineIndex);
    return 0;
}
}  // namespace

// On the screen a repaint of a band of a long box draws the lines near the band only, and
// the band's pixels are those of the whole box drawn; a turned box, text at an angle and a
// box with a drop cap give the same band too (the drop cap's box draws every line).
TEST_F(TextBoxLines, ARepaintedBandDrawsOnlyTheLinesNearIt) {
    constexpr int32_t kLines = 30, kPer = 15;
    std::u16string text;
    for (int i = 0; i < 30; ++i) text += u"Hgjy Hgjy Hgjy ";
    makeBox(text, 20, 10, 220, 440, 12);
    inkText();
    for (int32_t i = 0; i < kLines; ++i) addLine(i * kPer, (i + 1) * kPer, 14.0 * i);
    addEndLine(lineKindStoryEnd, story->characterCount(), 14.0 * kLines);
    uint16_t handle = 0;
    std::vector<int32_t> lines;
    drawnLines = &lines;
    ASSERT_EQ(registerHookHandler(kHookTextLineDraw, noteDrawnLine, kHookModeInTurn, kHookPriorityFirst, &handle), 0);
    LayoutView layoutView(-1);
    LayoutView* viewPointer = &layoutView;
    // The box drawn whole, or with the canvas cut to a band of rows first.
    auto draw = [&](const CanvasRect* band) {
        std::unique_ptr<ImageSurface> image = ImageSurface::create(260, 480);
        image->raster().fillRaw(image->raster().rawOfRgb(0xFFFFFF));
        RenderDevice* device = newRenderDeviceForPort(image.get(), &viewPointer);
        EXPECT_NE(device, nullptr);
        if (!device) return image;
        lines.clear();
        {
            DrawingTargetScope scope(kDrawForScreen);
            if (band) device->deviceCanvas()->clipRect(*band);
            drawTextBoxLines(box.get(), *device);
        }
        deleteRenderDevice(&device);
        return image;
    };
    struct Case {
        double rotation, textAngle;
        bool dropCap;
        size_t mostLines;  // a turned band's bounds in the box's frame cross more lines
        const char* why;
    };
    const Case cases[] = {
        {0, 0, false, 12, "upright"},
        {20, 0, false, 18, "the box turned"},
        {0, 15, false, 18, "the text at an angle"},
        {0, 0, true, kLines, "a drop cap"},
    };
    const CanvasRect band{0, 200, 260, 230};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Fixed rotation = Fixed(c.rotation * 65536);
        box->setItemField0(&rotation, nullptr);
        box->textAngle = Fixed(c.textAngle * 65536);
        box->lines.lineAt(0)->dropCapLines = c.dropCap ? 2 : 0;
        const std::unique_ptr<ImageSurface> whole = draw(nullptr);
        EXPECT_EQ(lines.size(), size_t(kLines));
        const std::unique_ptr<ImageSurface> part = draw(&band);
        int64_t differ = 0, inked = 0;
        for (int32_t y = int32_t(band.top); y < int32_t(band.bottom); ++y)
            for (int32_t x = 0; x < 260; ++x) {
                differ += whole->raster().rgb(x, y) != part->raster().rgb(x, y);
                inked += (whole->raster().rgb(x, y) & 0xFF) < 0x80;
            }
        EXPECT_GT(inked, 50) << "the band shows text";
        EXPECT_EQ(differ, 0) << "the band as the whole box draws it";
        if (c.dropCap) {
            EXPECT_EQ(lines.size(), size_t(kLines));
        } else {
            // The band's two or three lines and those whose glyphs may reach it.
            EXPECT_GE(lines.size(), 2u);
            EXPECT_LE(lines.size(), c.mostLines);
        }
    }
    box->lines.lineAt(0)->dropCapLines = 0;
    drawnLines = nullptr;
    unregisterHookHandler(kHookTextLineDraw, handle);
}

// On the screen the glyphs whose outlines lie above or below the clip are left out of their
// runs' fills: clips whose edges cut through glyphs, at whole and broken positions, upright
// and turned, show the pixels the same clip shows off the screen, where every glyph is filled.
TEST_F(TextBoxLines, GlyphsLeftOutsideTheClipChangeNoPixelWithin) {
    std::u16string text;
    for (int i = 0; i < 20; ++i) text += u"Hgjy Wolf; \u00C5m ";
    makeBox(text, 20, 10, 220, 440, 12);
    inkText();
    for (int32_t i = 0; i < 20; ++i) addLine(i * 14, (i + 1) * 14, 14.0 * i);
    addEndLine(lineKindStoryEnd, story->characterCount(), 14.0 * 20);
    LayoutView layoutView(-1);
    LayoutView* viewPointer = &layoutView;
    CanvasMatrix placing;
    auto draw = [&](const CanvasRect* clip, int16_t target) {
        std::unique_ptr<ImageSurface> image = ImageSurface::create(260, 480);
        image->raster().fillRaw(image->raster().rawOfRgb(0xFFFFFF));
        RenderDevice* device = newRenderDeviceForPort(image.get(), &viewPointer);
        EXPECT_NE(device, nullptr);
        if (!device) return image;
        {
            DrawingTargetScope scope(target);
            if (clip) device->deviceCanvas()->clipRect(*clip);
            device->deviceCanvas()->setMatrix(placing);
            drawTextBoxLines(box.get(), *device);
        }
        deleteRenderDevice(&device);
        return image;
    };
    const CanvasRect clips[] = {
        {101, 0, 133, 480},           // a strip across every line
        {60, 0, 61, 480},             // a strip one pixel wide
        {0, 117.3, 260, 123.8},       // a band through one line's glyphs
        {0, 126, 260, 127},           // a band one pixel high
        {87.6, 150.2, 140.4, 190.9},  // a broken rectangle
    };
    // The canvas placings a view may give the box: none, flipped upside down, mirrored, skewed
    // both ways, and shrunk with a flip.
    const CanvasMatrix placings[] = {
        {}, {1, 0, 0, -1, 0, 300}, {-1, 0, 0, 1, 250, 0}, {1, 0.35, 0, 1, 0, -40}, {1, 0, -0.4, 1, 160, 0},
        {0.6, 0, 0, -0.45, 30, 200},
    };
    for (const CanvasMatrix& m : placings)
    for (const double rotation : {0.0, 17.0}) {
        SCOPED_TRACE(testing::Message() << rotation << " placed " << m.a << ' ' << m.b << ' ' << m.c << ' ' << m.d);
        placing = m;
        Fixed turn = Fixed(rotation * 65536);
        box->setItemField0(&turn, nullptr);
        int64_t inked = 0;
        for (const CanvasRect& clip : clips) {
            SCOPED_TRACE(clip.left);
            const std::unique_ptr<ImageSurface> whole = draw(&clip, kDrawOffscreen);
            const std::unique_ptr<ImageSurface> part = draw(&clip, kDrawForScreen);
            int64_t differ = 0;
            for (int32_t y = 0; y < 480; ++y)
                for (int32_t x = 0; x < 260; ++x) {
                    differ += whole->raster().rgb(x, y) != part->raster().rgb(x, y);
                    inked += (whole->raster().rgb(x, y) & 0xFF) < 0xF0;
                }
            EXPECT_EQ(differ, 0);
        }
        EXPECT_GT(inked, 100) << "the clips show text";
    }
}

// Glyphs set far larger than their line's height (a 150-point letter in a 15-point line)
// rise over the lines above theirs, and a paragraph rule thicker than its line spreads over
// its neighbours: a repainted band that meets only their ink still shows it, at every
// scale.
TEST_F(TextBoxLines, ARepaintedBandShowsGlyphsAndRulesTallerThanTheirLine) {
    constexpr int32_t kLines = 30, kPer = 15, kTall = 20;
    std::u16string text;
    for (int i = 0; i < kLines; ++i) text += u"Hgjy Hgjy Hgjy ";
    makeBox(text, 20, 10, 220, 440, 12);
    inkText();
    for (int32_t i = 0; i < kLines; ++i) addLine(i * kPer, (i + 1) * kPer, 14.0 * i);
    const int32_t rule = addRuleLine(14.0 * kLines, 14.0 * kLines + 2, 0, 200, 1);
    addEndLine(lineKindStoryEnd, story->characterCount(), 14.0 * kLines + 2);
    struct Case {
        double scale;
        bool thickRule;
        const char* why;
    };
    const Case cases[] = {{1, false, "tall glyphs, 100 %"}, {0.1, false, "tall glyphs, 10 %"},
                          {8, false, "tall glyphs, 800 %"}, {1, true, "a 300-point rule, 100 %"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Either the tall line's letters at 150 points, or the rule after the last line
        // 300 points thick, its ink from 150 points above its line.
        ASSERT_EQ(story->applyCharacterAttribute(kTall * kPer, (kTall + 1) * kPer, kCharacterSize,
                                                 points(c.thickRule ? 12 : 150), nullptr, 0),
                  0);
        box->lines.lineAt(rule)->ruleThickness = points(c.thickRule ? 300 : 1);
        // The rule's band lies 40 points above its ink's lower half; the glyphs' band
        // 75 points above their line.
        const double bandAt = c.thickRule ? 14.0 * kLines - 140 : 14.0 * (kTall - 5);
        LayoutView layoutView(-1);
        layoutView.scale = Fixed(c.scale * 65536);
        LayoutView* viewPointer = &layoutView;
        const int32_t width = int32_t(260 * c.scale) + 1, height = int32_t(480 * c.scale) + 1;
        const int32_t bandTop = int32_t((10 + bandAt) * c.scale);
        const int32_t bandBottom = std::max(bandTop + 1, int32_t((10 + bandAt + 14) * c.scale));
        auto draw = [&](bool band) {
            std::unique_ptr<ImageSurface> image = ImageSurface::create(width, height);
            image->raster().fillRaw(image->raster().rawOfRgb(0xFFFFFF));
            RenderDevice* device = newRenderDeviceForPort(image.get(), &viewPointer);
            EXPECT_NE(device, nullptr);
            if (!device) return image;
            {
                DrawingTargetScope scope(kDrawForScreen);
                device->deviceCanvas()->scale(c.scale, c.scale);
                if (band) device->deviceCanvas()->clipRect({0, double(bandTop) / c.scale, double(width) / c.scale,
                                                            double(bandBottom) / c.scale});
                drawTextBoxLines(box.get(), *device);
            }
            deleteRenderDevice(&device);
            return image;
        };
        const std::unique_ptr<ImageSurface> whole = draw(false), part = draw(true);
        const auto inked = [&](const ImageSurface& image) {
            int64_t n = 0;
            for (int32_t y = bandTop; y < bandBottom; ++y)
                for (int32_t x = 0; x < width; ++x) n += image.raster().rgb(x, y) != 0xFFFFFF;
            return n;
        };
        int64_t differ = 0;
        for (int32_t y = bandTop; y < bandBottom; ++y)
            for (int32_t x = 0; x < width; ++x) differ += whole->raster().rgb(x, y) != part->raster().rgb(x, y);
        EXPECT_GT(inked(*whole), 0) << "the tall glyphs or the rule reach the band";
        EXPECT_EQ(differ, 0) << "the band as the whole box draws it";
    }
}

// A box near the far end of the coordinates (a long pasteboard) still draws its lines on
// the screen: the clip the lines are held to reaches as far as the coordinates do.
TEST_F(TextBoxLines, ABoxNearTheCoordinatesLimitDrawsItsLines) {
    constexpr double kTop = 32400;
    makeBox(u"Far down the board", 20, kTop, 220, 100, 12);
    inkText();
    addLine(0, story->characterCount(), 4);
    addEndLine(lineKindStoryEnd, story->characterCount(), 20);
    LayoutView layoutView(-1);
    LayoutView* viewPointer = &layoutView;
    std::unique_ptr<ImageSurface> image = ImageSurface::create(260, 120);
    image->raster().fillRaw(image->raster().rawOfRgb(0xFFFFFF));
    RenderDevice* device = newRenderDeviceForPort(image.get(), &viewPointer);
    ASSERT_NE(device, nullptr);
    {
        DrawingTargetScope scope(kDrawForScreen);
        device->deviceCanvas()->translate(0, -(kTop - 10));
        drawTextBoxLines(box.get(), *device);
    }
    deleteRenderDevice(&device);
    int64_t inked = 0;
    for (int32_t y = 0; y < 120; ++y)
        for (int32_t x = 0; x < 260; ++x) inked += (image->raster().rgb(x, y) & 0xFF) < 0x80;
    EXPECT_GT(inked, 50);
}
