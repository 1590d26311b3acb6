// The canvas device: a metafile played through a device context over a render canvas
// draws what the same metafile played into a raster draws (fills, frames, polygons, the
// picture's clip and an embedded bitmap), pixel for pixel but at the edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>
#include <string>

#include "toolbox/canvas_device.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/metafile.h"
#include "toolbox/render_canvas.h"
#include "toolbox/tests/memory_canvas.h"
#include "toolbox/tests/placeable_metafile.h"

namespace {

constexpr int32_t kSide = 120;

std::vector<uint8_t> metafileOf(const MetafileWriter& w) { return placeableMetafile(w, kSide, kSide); }

// The picture played into a white raster and through the canvas device into an image.
struct PlayedBoth {
    MemoryCanvas raster{kSide, kSide};
    std::unique_ptr<ImageSurface> image = ImageSurface::create(kSide, kSide);
    explicit PlayedBoth(const std::vector<uint8_t>& picture) {
        const SysRect all{0, 0, kSide, kSide};
        FillRect(raster.dc, &all, HBRUSH(GetStockObject(kWhiteBrush)));
        EXPECT_EQ(MetafilePlay(raster.dc, picture.data(), picture.size(), all), 0);
        if (!image) return;
        image->smoothing = 0;
        RenderCanvas* canvas = canvasOfSurface(image.get(), 0);
        if (!canvas) return;
        const HDC dc = DeviceContextForCanvas(*canvas, kSide, kSide);
        EXPECT_TRUE(dc);
        EXPECT_EQ(MetafilePlay(dc, picture.data(), picture.size(), all), 0);
        DeleteDC(dc);
        releaseCanvasRef(canvas);
    }
};

// A 40 x 40 24-bit bitmap in quarters (red, green over blue, white) drawn by DIBSTRETCHBLT
// at its own size: the canvas smooths a stretched image, the raster does not.
void quarteredBitmap(MetafileWriter& w, int16_t left, int16_t top) {
    constexpr int32_t side = 40, rowBytes = side * 3;
    std::vector<uint8_t> dib(40, 0);
    auto put = [&](size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) dib[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    put(0, 40, 4), put(4, side, 4), put(8, side, 4), put(12, 1, 2), put(14, 24, 2);
    // Rows bottom-up, blue-green-red.
    for (int32_t y = side - 1; y >= 0; --y)
        for (int32_t x = 0; x < side; ++x) {
            const bool top = y < side / 2, leftHalf = x < side / 2;
            const uint32_t rgb = top ? (leftHalf ? 0xFF0000 : 0x00FF00) : (leftHalf ? 0x0000FF : 0xFFFFFF);
            dib.insert(dib.end(), {uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16)});
        }
    static_assert(rowBytes % 4 == 0);
    const uint32_t rop = kSrcCopy;
    const int16_t params[] = {int16_t(rop), int16_t(rop >> 16), side, side, 0, 0, side, side, top, left};
    w.record(kMetaDibStretchBlt, params, 10, dib.data(), dib.size());
}

TEST(CanvasDevice, APlayedMetafileDrawsAsIntoARaster) {
    MetafileWriter w;
    w.record(kMetaSetWindowOrg, {0, 0});
    w.record(kMetaSetWindowExt, {kSide, kSide});
    w.record(kMetaCreateBrushIndirect, {0, 0x00FF, 0, 0});  // red
    w.record(kMetaSelectObject, {0});
    w.record(kMetaCreatePenIndirect, {0, 3, 0, 0, 0});       // black, 3 wide
    w.record(kMetaSelectObject, {1});
    w.record(kMetaRectangle, {60, 100, 10, 10});             // bottom, right, top, left
    w.record(kMetaCreateBrushIndirect, {0, 0, 0x00FF, 0});   // blue
    w.record(kMetaSelectObject, {2});
    w.record(kMetaPolygon, {3, 20, 110, 60, 70, 100, 110});
    // What follows is cut to the picture's clip.
    w.record(kMetaIntersectClipRect, {115, 115, 75, 65});    // bottom, right, top, left
    quarteredBitmap(w, 60, 72);
    w.endRecord();
    PlayedBoth played(metafileOf(w));
    ASSERT_TRUE(played.image);

    // Pixels may differ where an edge falls (the raster fills whole pixels, the canvas
    // covers by area), never away from one.
    const Raster& want = played.raster.raster();
    const Raster& got = played.image->raster();
    int32_t apart = 0, awayFromEdges = 0;
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) {
            if (want.rgb(x, y) == got.rgb(x, y)) continue;
            ++apart;
            bool edge = false;
            for (int32_t dy = -2; dy <= 2 && !edge; ++dy)
                for (int32_t dx = -2; dx <= 2 && !edge; ++dx) {
                    const int32_t nx = std::clamp(x + dx, 0, kSide - 1), ny = std::clamp(y + dy, 0, kSide - 1);
                    edge = want.rgb(nx, ny) != want.rgb(x, y);
                }
            awayFromEdges += !edge;
        }
    EXPECT_EQ(awayFromEdges, 0);
    EXPECT_LT(apart, kSide * kSide / 20);
    // The fills, the bitmap's quarters and what the clip kept out.
    EXPECT_EQ(got.rgb(40, 40), 0xFF0000u) << "the red rectangle";
    EXPECT_EQ(got.rgb(75, 80), 0xFF0000u) << "the bitmap's red quarter";
    EXPECT_EQ(got.rgb(90, 80), 0x00FF00u) << "its green quarter";
    EXPECT_EQ(got.rgb(75, 100), 0x0000FFu) << "its blue quarter";
    EXPECT_EQ(got.rgb(70, 73), 0xFFFFFFu) << "above the clip: the bitmap's top rows are cut";
    EXPECT_EQ(want.rgb(70, 73), 0xFFFFFFu);
}

// The clip's left and top edges cut a bitmap that starts before them, in both devices:
// columns 60 to 64 and rows 72 to 74 stay white, column 65 and row 75 are painted.
TEST(CanvasDevice, AClipRectangleCutsABitmapAtItsLeftAndTopEdges) {
    MetafileWriter w;
    w.record(kMetaSetWindowOrg, {0, 0});
    w.record(kMetaSetWindowExt, {kSide, kSide});
    w.record(kMetaIntersectClipRect, {115, 115, 75, 65});  // bottom, right, top, left
    quarteredBitmap(w, 60, 72);
    w.endRecord();
    PlayedBoth played(metafileOf(w));
    ASSERT_TRUE(played.image);
    for (const Raster* r : {&played.raster.raster(), &played.image->raster()}) {
        SCOPED_TRACE(r == &played.raster.raster() ? "raster" : "canvas");
        for (int32_t x = 60; x < 65; ++x) EXPECT_EQ(r->rgb(x, 80), 0xFFFFFFu) << "column " << x;
        EXPECT_EQ(r->rgb(65, 80), 0xFF0000u);
        for (int32_t y = 72; y < 75; ++y) EXPECT_EQ(r->rgb(70, y), 0xFFFFFFu) << "row " << y;
        EXPECT_EQ(r->rgb(70, 75), 0xFF0000u);
    }
}

}  // namespace

namespace {
// What a text sink heard: each call's font name and height, alignment, colour, point, text
// and advances.
struct HeardText {
    std::string face;
    int32_t height = 0;
    uint32_t align = 0;
    ColorRef colour = 0;
    SysPoint at{};
    std::string text;
    std::vector<int32_t> advances;
};
class RecordingTextSink final : public CanvasTextSink {
public:
    std::vector<HeardText> heard;
    int32_t canvasText(const CanvasTextCall& call) override {
        HeardText h{call.font.faceName, call.font.height, call.align, call.colour, call.at, std::string(call.text), {}};
        if (call.advances) h.advances.assign(call.advances, call.advances + call.text.size());
        heard.push_back(h);
        return 0;
    }
};
}  // namespace

// Text out and extended text out reach the sink in device units (the window of 60 units
// over 120 pixels doubles them), with the selected font, alignment and colour; the extended
// record's advances come scaled, and its opaque rectangle is painted in the background
// colour before the text. Without a sink the text is left out and nothing else changes.
TEST(CanvasDevice, TextRecordsReachTheTextSinkInDeviceUnits) {
    MetafileWriter w;
    w.record(kMetaSetWindowOrg, {0, 0});
    w.record(kMetaSetWindowExt, {60, 60});
    std::vector<uint8_t> font;
    const auto word = [&](int16_t v) { font.push_back(uint8_t(v)), font.push_back(uint8_t(uint16_t(v) >> 8)); };
    for (int16_t v : {-10, 0, 0, 0, 400}) word(v);
    font.insert(font.end(), {0, 0, 0, 0, 0, 0, 0, 0});
    for (char c : std::string("Face\0\0", 6)) font.push_back(uint8_t(c));
    w.record(kMetaCreateFontIndirect, nullptr, 0, font.data(), font.size());
    w.record(kMetaSelectObject, {0});
    w.record(kMetaSetTextAlign, {int16_t(kTaBaseline)});
    w.record(kMetaSetTextColor, {0x00FF, 0});  // red
    w.record(kMetaSetBkColor, {0, 0x00FF});    // blue
    // "Hi" at (5, 20): count, text, y, x.
    const int16_t plain[] = {2, int16_t('H' | 'i' << 8), 20, 5};
    w.record(kMetaTextOut, plain, 4, nullptr, 0);
    // "abc" at (10, 40), opaque and clipped to (8, 30)-(50, 45), letters 7 units apart.
    const int16_t extended[] = {40, 10, 3, int16_t(kEtoOpaque | kEtoClipped), 8, 30, 50, 45,
                                int16_t('a' | 'b' << 8), int16_t('c'), 7, 7, 7};
    w.record(kMetaExtTextOut, extended, 13, nullptr, 0);
    w.endRecord();
    const std::vector<uint8_t> picture = metafileOf(w);
    const SysRect all{0, 0, kSide, kSide};
    for (const bool withSink : {false, true}) {
        SCOPED_TRACE(withSink);
        std::unique_ptr<ImageSurface> image = ImageSurface::create(kSide, kSide);
        ASSERT_TRUE(image);
        image->smoothing = 0;
        RenderCanvas* canvas = canvasOfSurface(image.get(), 0);
        ASSERT_TRUE(canvas);
        canvas->fillRect({0, 0, double(kSide), double(kSide)}, {255, 255, 255, 1});
        RecordingTextSink sink;
        const HDC dc = DeviceContextForCanvas(*canvas, kSide, kSide, withSink ? &sink : nullptr);
        ASSERT_TRUE(dc);
        EXPECT_EQ(MetafilePlay(dc, picture.data(), picture.size(), all), 0);
        DeleteDC(dc);
        releaseCanvasRef(canvas);
        // The opaque rectangle, (16, 60)-(100, 90) in pixels, is blue either way.
        EXPECT_EQ(image->raster().rgb(17, 61), 0x0000FFu);
        EXPECT_EQ(image->raster().rgb(98, 88), 0x0000FFu);
        EXPECT_EQ(image->raster().rgb(14, 61), 0xFFFFFFu);
        if (!withSink) continue;
        ASSERT_EQ(sink.heard.size(), 2u);
        EXPECT_EQ(sink.heard[0].face, "Face");
        EXPECT_EQ(sink.heard[0].height, -20);
        EXPECT_EQ(sink.heard[0].align, kTaBaseline);
        EXPECT_EQ(sink.heard[0].colour, ColorRefOf(255, 0, 0));
        EXPECT_EQ(sink.heard[0].at.x, 10);
        EXPECT_EQ(sink.heard[0].at.y, 40);
        EXPECT_EQ(sink.heard[0].text, "Hi");
        EXPECT_TRUE(sink.heard[0].advances.empty());
        EXPECT_EQ(sink.heard[1].at.x, 20);
        EXPECT_EQ(sink.heard[1].at.y, 80);
        EXPECT_EQ(sink.heard[1].text, "abc");
        EXPECT_EQ(sink.heard[1].advances, (std::vector<int32_t>{14, 14, 14}));
    }
}

// Damaged extended text records: a count past the record's end or below zero, a rectangle the
// record is too short for, advances cut short. The sink hears a record's text only when all
// of it lies inside the record, never more characters than the count, and advances only when
// the record holds one for each character.
TEST(CanvasDevice, DamagedExtendedTextRecordsAreNeverReadPastTheirEnd) {
    const int16_t ab = int16_t('a' | 'b' << 8), cd = int16_t('c' | 'd' << 8);
    const int16_t clip = int16_t(kEtoClipped);
    struct Case {
        const char* name;
        std::vector<int16_t> params;
        const char* text;  // nullptr: nothing reaches the sink
        size_t advances;
    } cases[] = {
        {"whole record with advances", {5, 5, 4, 0, ab, cd, 3, 3, 3, 3}, "abcd", 4},
        {"advances cut short", {5, 5, 4, 0, ab, cd, 3, 3}, "abcd", 0},
        {"odd count, padded", {5, 5, 3, 0, ab, int16_t('c')}, "abc", 0},
        {"count past the end", {5, 5, 9, 0, ab, cd}, nullptr, 0},
        {"largest count", {5, 5, 32767, 0, ab}, nullptr, 0},
        {"negative count", {5, 5, -2, 0, ab}, nullptr, 0},
        {"rectangle missing", {5, 5, 2, clip, ab}, nullptr, 0},
        {"rectangle cut short", {5, 5, 2, clip, 0, 0}, nullptr, 0},
        {"rectangle and text", {5, 5, 2, clip, 0, 0, 100, 100, ab}, "ab", 0},
        {"no count at all", {5, 5}, nullptr, 0},
        {"empty record", {}, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MetafileWriter w;
        w.record(kMetaSetWindowExt, {kSide, kSide});
        w.record(kMetaExtTextOut, c.params.data(), c.params.size(), nullptr, 0);
        w.endRecord();
        const std::vector<uint8_t> picture = metafileOf(w);
        std::unique_ptr<ImageSurface> image = ImageSurface::create(kSide, kSide);
        ASSERT_TRUE(image);
        RenderCanvas* canvas = canvasOfSurface(image.get(), 0);
        ASSERT_TRUE(canvas);
        RecordingTextSink sink;
        const HDC dc = DeviceContextForCanvas(*canvas, kSide, kSide, &sink);
        ASSERT_TRUE(dc);
        MetafilePlay(dc, picture.data(), picture.size(), SysRect{0, 0, kSide, kSide});
        DeleteDC(dc);
        releaseCanvasRef(canvas);
        if (!c.text) {
            EXPECT_TRUE(sink.heard.empty());
            continue;
        }
        ASSERT_EQ(sink.heard.size(), 1u);
        EXPECT_EQ(sink.heard[0].text, c.text);
        EXPECT_EQ(sink.heard[0].advances.size(), c.advances);
    }
}

// An enlarged raster covers its own rectangle and nothing beyond it: smoothing must not
// blur its edge pixels out onto what lies around it, at any enlargement, upright or turned
// a quarter (where the rectangle's edges still fall on whole pixels). Inside, the edge
// pixels keep the raster's own colour.
TEST(CanvasDevice, AnEnlargedRasterCoversItsRectangleAndNothingBeyond) {
    Raster dark(2, 2, 32);
    dark.fillRaw(dark.rawOfRgb(0x203040));
    for (const double scale : {1.0, 8.0, 40.0}) {
        for (const bool turned : {false, true}) {
            SCOPED_TRACE(testing::Message() << scale << (turned ? " turned" : ""));
            std::unique_ptr<ImageSurface> image = ImageSurface::create(kSide, kSide);
            ASSERT_TRUE(image);
            RenderCanvas* canvas = canvasOfSurface(image.get(), 0);
            ASSERT_TRUE(canvas);
            const double side = 2 * scale, left = 20, top = 30;
            if (turned) {
                // A quarter turn about the rectangle's centre keeps it where it was.
                const double cx = left + side / 2, cy = top + side / 2;
                canvas->setMatrix(CanvasMatrix{0, 1, -1, 0, cx + cy, cy - cx});
            }
            canvas->drawRaster(dark, CanvasRect{left, top, left + side, top + side});
            releaseCanvasRef(canvas);
            const Raster& drawn = image->raster();
            int outside = 0, inside = 0;
            for (int32_t y = 0; y < kSide; ++y)
                for (int32_t x = 0; x < kSide; ++x) {
                    const bool in = x >= left && x < left + side && y >= top && y < top + side;
                    const uint32_t rgb = drawn.rgb(x, y) & 0xFFFFFF;
                    if (!in && rgb != 0xFFFFFF) ++outside;
                    if (in && rgb != 0x203040) ++inside;
                }
            EXPECT_EQ(outside, 0) << "pixels drawn beyond the raster's rectangle";
            EXPECT_EQ(inside, 0) << "pixels of the rectangle not in the raster's colour";
        }
    }
}

// A grid of coverage filled as one image gives the pixels of its cells filled one by one:
// exact on whole pixels, close between them, cut by the clip, stretched cells included;
// an empty grid or rectangle draws nothing.
TEST(CanvasDevice, ACoverageGridDrawsAsItsCellsFilledOneByOne) {
    std::vector<double> fade(size_t(kSide) * kSide);
    for (size_t i = 0; i < fade.size(); ++i) fade[i] = double((i * 37) % 100) / 99;
    fade[0] = 0, fade[99] = 1;
    const CanvasColour grey{128, 128, 128, 0.35};
    struct Case {
        CanvasRect into;
        int32_t columns, rows;
        bool clipped;
        int tolerance;
        const char* what;
    };
    const Case cases[] = {{{20, 30, 30, 40}, 10, 10, false, 1, "on whole pixels"},
                          {{20.4, 30.7, 30.4, 40.7}, 10, 10, false, 40, "between pixels"},
                          {{20, 30, 30, 90}, 10, 1, false, 1, "one row stretched down"},
                          {{20, 30, 100, 40}, 1, 10, false, 1, "one column stretched across"},
                          {{20, 30, 30, 40}, 10, 10, true, 1, "cut by the clip"},
                          {{0, 0, kSide, kSide}, kSide, kSide, false, 1, "the whole surface"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<ImageSurface> grid = ImageSurface::create(kSide, kSide), cells = ImageSurface::create(kSide, kSide);
        ASSERT_TRUE(grid && cells);
        for (ImageSurface* image : {grid.get(), cells.get()}) {
            RenderCanvas* canvas = canvasOfSurface(image, 0);
            ASSERT_TRUE(canvas);
            if (c.clipped) canvas->clipRect({23, 0, 27, 35});
            if (image == grid.get()) canvas->fillCoverage(c.into, c.columns, c.rows, fade.data(), grey);
            else canvas->RenderCanvas::fillCoverage(c.into, c.columns, c.rows, fade.data(), grey);
            releaseCanvasRef(canvas);
        }
        int worst = 0, painted = 0;
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                const uint32_t a = grid->raster().rgb(x, y), b = cells->raster().rgb(x, y);
                if ((a & 0xFFFFFF) != 0xFFFFFF) ++painted;
                for (int shift : {0, 8, 16})
                    worst = std::max(worst, std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
                if (c.clipped && !(x >= 23 && x < 27 && y < 35)) {
                    EXPECT_EQ(a & 0xFFFFFF, 0xFFFFFFu) << "drawn outside the clip at " << x << ", " << y;
                }
            }
        EXPECT_LE(worst, c.tolerance);
        EXPECT_GT(painted, 0);
    }
    // Nothing for an empty grid, a missing one, or an empty rectangle.
    std::unique_ptr<ImageSurface> image = ImageSurface::create(kSide, kSide);
    ASSERT_TRUE(image);
    RenderCanvas* canvas = canvasOfSurface(image.get(), 0);
    ASSERT_TRUE(canvas);
    canvas->fillCoverage({0, 0, 50, 50}, 0, 10, fade.data(), grey);
    canvas->fillCoverage({0, 0, 50, 50}, 10, 10, nullptr, grey);
    canvas->fillCoverage({50, 50, 50, 60}, 10, 10, fade.data(), grey);
    releaseCanvasRef(canvas);
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) ASSERT_EQ(image->raster().rgb(x, y) & 0xFFFFFF, 0xFFFFFFu);
}

namespace {
// Swaps red and blue.
class SwapRedAndBlue : public PixelOperation {
public:
    uint32_t operator()(uint32_t p) const override {
        return (p & 0xFF00FF00u) | (p & 0xFF) << 16 | (p >> 16 & 0xFF);
    }
};
}  // namespace

TEST(ImageSurfacePixels, AnOperationReachesEveryPixelOfA32BitRasterAndNoOther) {
    std::unique_ptr<ImageSurface> image = ImageSurface::create(3, 2);
    ASSERT_NE(image, nullptr);
    Raster& r = image->raster();
    r.setRaw(0, 0, 0x112233u);
    r.setRaw(2, 1, 0x00FF0000u);
    image->applyPixelOperation(SwapRedAndBlue{});
    EXPECT_EQ(r.raw(0, 0), 0x332211u);
    EXPECT_EQ(r.raw(2, 1), 0x000000FFu) << "the last pixel";
    EXPECT_EQ(r.raw(1, 0), 0x00FFFFFFu) << "white stays white";
    Raster shallow(2, 2, 24);
    shallow.setRaw(0, 0, 0x112233u);
    ImageSurface over(&shallow);
    over.applyPixelOperation(SwapRedAndBlue{});
    EXPECT_EQ(shallow.raw(0, 0), 0x112233u) << "a 24-bit raster is left";
}
