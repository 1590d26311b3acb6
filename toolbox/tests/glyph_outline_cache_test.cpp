// The glyph outlines a face keeps: every caller gets the outline FreeType gives, the same on
// every read, and the canvas's glyph fill paints the pixels of those outlines' path, or on
// the screen their masks at quarter-pixel phases, kept within a bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "toolbox/font_registry.h"
#include "toolbox/glyph_masks.h"
#include "toolbox/path_object.h"
#include "toolbox/render_canvas.h"
#include "toolbox/tests/temp_folder.h"
#include "toolbox/tests/test_font_registry.h"

namespace {

std::vector<PathElement> elementsOf(PathObject& path) {
    PathElementList list;
    int32_t count = 0;
    path.getElements(&list, &count);
    return list.elements;
}

bool sameElements(const std::vector<PathElement>& a, const std::vector<PathElement>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].kind != b[i].kind || a[i].x != b[i].x || a[i].y != b[i].y) return false;
    return true;
}

// A sink that builds a path by the calls it takes, as appending does.
struct PathSink : GlyphOutlineSink {
    PathObject path;
    void beginFigure() override { path.beginFigure(); }
    void addLine(const PathPoint* from, const PathPoint* to) override { path.addLine(from, to); }
    void addCurve(const PathPoint* s, const PathPoint* c1, const PathPoint* c2, const PathPoint* e) override {
        path.addCurve(s, c1, c2, e);
    }
    void closeFigure() override { path.closeFigure(); }
};

// A registry on DejaVu (quadratic outlines) and the URW Type 1 faces (cubic ones).
class GlyphOutlineCacheTest : public ::testing::Test {
protected:
    void SetUp() override { registry_ = makeTestFontRegistry(folder_); }
    void TearDown() override {
        EXPECT_EQ(registry_->liveObjectCount(), 0);
        registry_.reset();
    }
    FontSpec fontOf(const char* family, Fixed size) const { return {registry_->fontNumberOfName(family), 0, size, size}; }

    TempFolder folder_;
    std::unique_ptr<FontRegistry> registry_;
};

TEST_F(GlyphOutlineCacheTest, EveryReadGivesTheSameOutlineWithinItsBounds) {
    for (const char* family : {"DejaVu Sans", "Nimbus Roman"}) {
        SCOPED_TRACE(family);
        const FontSpec font = fontOf(family, 12 << 16);
        registry::FontObject* object = registry_->acquireFontObject(font);
        ASSERT_NE(object, nullptr);
        const double scale = 12.0 / object->unitsPerEm();
        const uint16_t last = uint16_t(object->glyphCount() - 1);
        const uint16_t glyphs[] = {object->glyphOfCharacter('A'), object->glyphOfCharacter('g'),
                                   object->glyphOfCharacter('@'), object->glyphOfCharacter('O'), last};
        for (const uint16_t glyph : glyphs) {
            SCOPED_TRACE(glyph);
            PathObject first, again;
            ASSERT_TRUE(object->appendGlyphOutline(glyph, 10.25, 30.5, scale, scale, &first));
            ASSERT_TRUE(object->appendGlyphOutline(glyph, 10.25, 30.5, scale, scale, &again));
            const std::vector<PathElement> elements = elementsOf(first);
            EXPECT_TRUE(sameElements(elements, elementsOf(again)));
            EXPECT_TRUE(first.nonZeroFill());
            PathSink sink;
            ASSERT_TRUE(object->traceGlyphOutline(glyph, 10.25, 30.5, scale, scale, sink));
            EXPECT_TRUE(sameElements(elements, elementsOf(sink.path)));

            // The bounds hold every point, controls included, and each side is met.
            GlyphBounds b;
            if (elements.empty()) {
                EXPECT_FALSE(object->glyphBounds(glyph, &b));
                continue;
            }
            ASSERT_TRUE(object->glyphBounds(glyph, &b));
            const double left = 10.25 + b.left * scale, right = 10.25 + b.right * scale;
            const double top = 30.5 - b.top * scale, bottom = 30.5 - b.bottom * scale;
            double l = 1e300, r = -1e300, t = 1e300, d = -1e300;
            for (const PathElement& e : elements) {
                l = std::min(l, e.x), r = std::max(r, e.x), t = std::min(t, e.y), d = std::max(d, e.y);
                EXPECT_TRUE(e.x >= left - 1e-9 && e.x <= right + 1e-9 && e.y >= top - 1e-9 && e.y <= bottom + 1e-9);
            }
            EXPECT_NEAR(l, left, 1e-9);
            EXPECT_NEAR(r, right, 1e-9);
            EXPECT_NEAR(t, top, 1e-9);
            EXPECT_NEAR(d, bottom, 1e-9);
        }

        // A glyph the face lacks appends nothing; a space appends no figure.
        PathObject none;
        GlyphBounds b;
        EXPECT_FALSE(object->appendGlyphOutline(uint16_t(object->glyphCount()), 0, 0, 1, 1, &none));
        EXPECT_FALSE(object->glyphBounds(uint16_t(object->glyphCount()), &b));
        EXPECT_TRUE(object->appendGlyphOutline(object->glyphOfCharacter(' '), 0, 0, 1, 1, &none));
        EXPECT_TRUE(elementsOf(none).empty());
        EXPECT_FALSE(object->glyphBounds(object->glyphOfCharacter(' '), &b));

        // The outlines go with the face's last object; the face read again gives the same.
        PathObject before, after;
        ASSERT_TRUE(object->appendGlyphOutline(glyphs[2], 0, 0, 1, 1, &before));
        registry_->releaseFontObject(font);
        object = registry_->acquireFontObject(fontOf(family, 3 << 16));
        ASSERT_NE(object, nullptr);
        ASSERT_TRUE(object->appendGlyphOutline(glyphs[2], 0, 0, 1, 1, &after));
        EXPECT_TRUE(sameElements(elementsOf(before), elementsOf(after)));
        registry_->releaseFontObject(fontOf(family, 3 << 16));
    }
}

// Every glyph of a face read, then read again: each second read gives the first's outline.
TEST_F(GlyphOutlineCacheTest, EveryGlyphOfAFaceReadsAgainAlike) {
    const FontSpec font = fontOf("DejaVu Sans", 10 << 16);
    registry::FontObject* object = registry_->acquireFontObject(font);
    ASSERT_NE(object, nullptr);
    const int32_t count = object->glyphCount();
    ASSERT_GT(count, 1000);
    std::vector<std::vector<PathElement>> first(static_cast<size_t>(count));
    for (int32_t g = 0; g < count; ++g) {
        PathObject path;
        object->appendGlyphOutline(uint16_t(g), 1.5, 2.5, 0.01, 0.02, &path);
        first[size_t(g)] = elementsOf(path);
    }
    int32_t differing = 0;
    for (int32_t g = count - 1; g >= 0; --g) {
        PathObject path;
        object->appendGlyphOutline(uint16_t(g), 1.5, 2.5, 0.01, 0.02, &path);
        differing += !sameElements(first[size_t(g)], elementsOf(path));
    }
    EXPECT_EQ(differing, 0);
    registry_->releaseFontObject(font);
}

// Draws onto a new white image: the glyphs through the canvas's glyph fill, or (byPath) their
// outlines as one path, each glyph first moved to the device position given by place.
std::unique_ptr<ImageSurface> drawGlyphs(const registry::FontObject& object, const CanvasMatrix& matrix, bool smooth,
                                         int32_t side, const std::vector<uint16_t>& glyphs,
                                         const std::vector<double>& positions, double scale, bool byPath,
                                         double (*place)(double) = nullptr) {
    std::unique_ptr<ImageSurface> image = ImageSurface::create(side, side);
    if (!image) return nullptr;
    image->smoothing = smooth;
    RenderCanvas* canvas = canvasOfSurface(image.get(), 0);
    if (!canvas) return nullptr;
    canvas->setMatrix(matrix);
    std::vector<double> at = positions;
    if (place)
        for (size_t i = 0; i < glyphs.size(); ++i) {
            at[2 * i] = (place(matrix.a * at[2 * i] + matrix.tx) - matrix.tx) / matrix.a;
            at[2 * i + 1] = (place(matrix.d * at[2 * i + 1] + matrix.ty) - matrix.ty) / matrix.d;
        }
    const CanvasColour colour{20, 40, 200, 1};
    if (byPath) {
        PathObject path;
        for (size_t i = 0; i < glyphs.size(); ++i)
            object.appendGlyphOutline(glyphs[i], at[2 * i], at[2 * i + 1], scale, scale, &path);
        canvas->fillPath(path, colour);
    } else {
        canvas->fillGlyphs(object, glyphs.data(), at.data(), int32_t(glyphs.size()), scale, scale, colour);
    }
    releaseCanvasRef(canvas);
    return image;
}

// A device coordinate moved to its quarter-pixel phase, as the glyph masks place it.
double quarterPhase(double device) {
    const GlyphPhase p = glyphPhaseOf(device);
    return double(p.pixel) + p.quarter / 4.0;
}

// The largest difference in a component between two images, and the pixels not white.
struct Comparison {
    int largest = 0;
    int64_t inked = 0;
};
Comparison compare(const Raster& a, const Raster& b) {
    Comparison c;
    for (int32_t y = 0; y < a.height(); ++y)
        for (int32_t x = 0; x < a.width(); ++x) {
            for (int shift : {0, 8, 16})
                c.largest = std::max(c.largest, std::abs(int(a.rgb(x, y) >> shift & 0xFF) - int(b.rgb(x, y) >> shift & 0xFF)));
            c.inked += a.rgb(x, y) != 0xFFFFFF;
        }
    return c;
}

// The glyphs of a text, the first at (x, y) and each next one a step across and down.
struct TextSteps {
    double x, y, across, down;
};
void placeText(const registry::FontObject& object, const std::string& text, const TextSteps& at,
               std::vector<uint16_t>* glyphs, std::vector<double>* positions) {
    for (const char c : text) {
        positions->push_back(at.x + at.across * double(glyphs->size()));
        positions->push_back(at.y + at.down * double(glyphs->size()));
        glyphs->push_back(object.glyphOfCharacter(uint8_t(c)));
    }
}

TEST_F(GlyphOutlineCacheTest, GlyphFillPaintsTheOutlinesOrTheirMasks) {
    constexpr int32_t kSide = 280;
    const FontSpec font = fontOf("DejaVu Sans", 11 << 16);
    registry::FontObject* object = registry_->acquireFontObject(font);
    ASSERT_NE(object, nullptr);
    const double scale = 11.0 / object->unitsPerEm();
    std::vector<uint16_t> glyphs;
    std::vector<double> positions;
    // Apart, so no two glyphs' coverages meet (touching glyphs' masks add).
    placeText(*object, "Quagmire, fjord & @#%", {4.3, 20.6, 12.1, 0.53}, &glyphs, &positions);
    struct Case {
        CanvasMatrix matrix;
        bool smooth;
        bool masked;  // neither turned, skewed nor unsmoothed: drawn from the glyph masks
        const char* why;
    };
    const Case cases[] = {
        {{1, 0, 0, 1, 0, 0}, true, true, "one unit a pixel"},
        {{1, 0, 0, 1, 0, 0}, false, false, "without smoothing"},
        {{1.07, 0, 0, 1.07, 0.3, 0.7}, true, true, "a fractional zoom"},
        {{0.1, 0, 0, 0.1, 3, 3}, true, true, "10 %: glyphs of about a pixel"},
        {{0.87, 0.5, -0.5, 0.87, 40, 10}, true, false, "turned by 30 degrees"},
        {{1, 0, 0.4, 1, 0, 0}, true, false, "skewed"},
        {{4, 0, 0, 4, -10, -40}, true, true, "400 %, reaching past the image"},
        {{-1, 0, 0, 1, 150, 0}, true, true, "mirrored"},
        {{0.5, 0, 0, 0.5, 0, 0}, true, true, "50 %"},
        {{30, 0, 0, 30, -60, -500}, true, true, "3000 %: glyphs too large for a mask are filled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::unique_ptr<ImageSurface> byPath = drawGlyphs(*object, c.matrix, c.smooth, kSide, glyphs, positions, scale, true);
        std::unique_ptr<ImageSurface> byGlyphs = drawGlyphs(*object, c.matrix, c.smooth, kSide, glyphs, positions, scale, false);
        ASSERT_TRUE(byPath && byGlyphs);
        const Comparison asPath = compare(byPath->raster(), byGlyphs->raster());
        EXPECT_GT(asPath.inked, 20);
        if (!c.masked) {
            EXPECT_EQ(asPath.largest, 0);
            continue;
        }
        // The masks are the outlines filled at the glyph's quarter-pixel phase by the same
        // rasteriser: against the outlines moved to that phase, only the rounding of the
        // placement and the mask's own rounding (coverage kept in 8 bits, then composited,
        // where a fill blends its exact coverage once) differ: a few grey levels.
        std::unique_ptr<ImageSurface> atPhase =
            drawGlyphs(*object, c.matrix, c.smooth, kSide, glyphs, positions, scale, true, &quarterPhase);
        ASSERT_TRUE(atPhase);
        EXPECT_LE(compare(atPhase->raster(), byGlyphs->raster()).largest, 8);
        // Against the outlines where they were asked for, an edge moves by at most 1/8 pixel
        // across and 1/8 down: a pixel's coverage changes by at most a quarter (its side
        // times each move), 64 grey levels, less for our colour's lighter components.
        EXPECT_LE(asPath.largest, 64);
    }
    registry_->releaseFontObject(font);
}

// Glyphs cut by a clip: the mask road gives the outlines' pixels under the clip too, where
// the clip's edge runs within a pixel (a fill is cut to the edge there, not darkened by its
// coverage) and where it has another shape than rectangles.
TEST_F(GlyphOutlineCacheTest, ClippedGlyphsGiveTheOutlinesPixels) {
    const FontSpec font = fontOf("DejaVu Sans", 14 << 16);
    registry::FontObject* object = registry_->acquireFontObject(font);
    ASSERT_NE(object, nullptr);
    const double scale = 14.0 / object->unitsPerEm();
    std::vector<uint16_t> glyphs;
    std::vector<double> positions;
    // Apart, and each at a quarter-pixel phase, where both roads place it alike.
    placeText(*object, "Quagmire, fjord @#", {3.25, 40.75, 15.5, 0.5}, &glyphs, &positions);
    const auto triangle = [](RenderCanvas* canvas) {
        PathObject p;
        const PathPoint a{5, 5}, b{290, 30}, d{40, 110};
        p.beginFigure();
        p.addLine(&a, &b);
        p.addLine(&b, &d);
        p.addLine(&d, &a);
        p.closeFigure();
        canvas->clipPath(p);
    };
    struct Case {
        const char* why;
        std::function<void(RenderCanvas*)> clip;
        bool layer;
    };
    const Case cases[] = {
        {"a rectangle within pixels", [](RenderCanvas* c) { c->clipRect({10.3, 35.7, 100.2, 44.4}); }, false},
        {"a rectangle on whole pixels", [](RenderCanvas* c) { c->clipRect({10, 35, 100, 44}); }, false},
        {"a triangle", triangle, false},
        {"a triangle in a layer within pixels", triangle, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::unique_ptr<ImageSurface> drawn[2];
        for (const bool byPath : {false, true}) {
            std::unique_ptr<ImageSurface> image = ImageSurface::create(300, 120);
            ASSERT_TRUE(image);
            image->smoothing = true;
            RenderCanvas* canvas = canvasOfSurface(image.get(), 0);
            ASSERT_NE(canvas, nullptr);
            if (c.layer) {
                ASSERT_TRUE(canvas->beginLayer({13.4, 7.7, 200.2, 60.3}));
            }
            c.clip(canvas);
            const CanvasColour colour{20, 40, 200, 0.8};
            if (byPath) {
                PathObject path;
                for (size_t i = 0; i < glyphs.size(); ++i)
                    object->appendGlyphOutline(glyphs[i], positions[2 * i], positions[2 * i + 1], scale, scale, &path);
                canvas->fillPath(path, colour);
            } else {
                canvas->fillGlyphs(*object, glyphs.data(), positions.data(), int32_t(glyphs.size()), scale, scale,
                                   colour);
            }
            if (c.layer) canvas->endLayer(0.6);
            releaseCanvasRef(canvas);
            drawn[byPath] = std::move(image);
        }
        const Comparison asPath = compare(drawn[1]->raster(), drawn[0]->raster());
        EXPECT_GT(asPath.inked, 100);
        EXPECT_LE(asPath.largest, 8);
    }
    registry_->releaseFontObject(font);
}

// The ink's centroid in device pixels (darkness weighted).
struct Centroid {
    double x = 0, y = 0;
};
Centroid centroidOf(const Raster& r, double unit) {
    double sum = 0, sx = 0, sy = 0;
    for (int32_t y = 0; y < r.height(); ++y)
        for (int32_t x = 0; x < r.width(); ++x) {
            const double w = 255.0 - double(r.rgb(x, y) & 0xFF);
            sum += w, sx += w * (x + 0.5), sy += w * (y + 0.5);
        }
    return sum > 0 ? Centroid{sx / sum / unit, sy / sum / unit} : Centroid{};
}

// A glyph at each quarter-pixel phase, and between phases, lands where its outline is: its
// coverage's centroid lies within 1/8 pixel (the largest move to a phase) of the outline's,
// which is taken from the outline filled at 16 times the size; at a phase itself, within
// 1/25 pixel.
TEST_F(GlyphOutlineCacheTest, MaskedGlyphsLandWhereTheirOutlinesAre) {
    const FontSpec font = fontOf("DejaVu Sans", 12 << 16);
    registry::FontObject* object = registry_->acquireFontObject(font);
    ASSERT_NE(object, nullptr);
    const double scale = 12.0 / object->unitsPerEm();
    constexpr double kFine = 16;
    // A phase is never more than 1/8 pixel from the coordinate; 7/8 and up go to the next pixel.
    for (double d = -3; d < 3; d += 1.0 / 64) {
        const GlyphPhase p = glyphPhaseOf(d);
        EXPECT_TRUE(p.quarter >= 0 && p.quarter < 4);
        EXPECT_LE(std::abs(double(p.pixel) + p.quarter / 4.0 - d), 0.125) << d;
    }
    for (const char letter : {'O', 'g', 'l'}) {
        const std::vector<uint16_t> glyph{object->glyphOfCharacter(uint8_t(letter))};
        for (int32_t quarterX = 0; quarterX < 4; ++quarterX)
            for (int32_t quarterY = 0; quarterY < 4; ++quarterY)
                for (const double off : {0.0, 0.08, -0.08}) {
                    SCOPED_TRACE(testing::Message() << letter << " at quarters " << quarterX << ", " << quarterY
                                                    << " off by " << off);
                    const std::vector<double> at{10 + quarterX / 4.0 + off, 20 + quarterY / 4.0 - off};
                    std::unique_ptr<ImageSurface> masked =
                        drawGlyphs(*object, {1, 0, 0, 1, 0, 0}, true, 32, glyph, at, scale, false);
                    std::unique_ptr<ImageSurface> fine =
                        drawGlyphs(*object, {kFine, 0, 0, kFine, 0, 0}, true, int32_t(32 * kFine), glyph, at, scale, true);
                    ASSERT_TRUE(masked && fine);
                    const Centroid m = centroidOf(masked->raster(), 1), o = centroidOf(fine->raster(), kFine);
                    // At a phase itself, only the rasteriser's sampling separates the two.
                    const double within = std::min(std::abs(off) + 0.04, 0.125);
                    EXPECT_LE(std::abs(m.x - o.x), within);
                    EXPECT_LE(std::abs(m.y - o.y), within);
                }
    }
    registry_->releaseFontObject(font);
}

// The masks stay within their bound however many are drawn, and go with their face's outlines.
TEST_F(GlyphOutlineCacheTest, GlyphMasksAreBoundedAndGoWithTheirFace) {
    GlyphMaskCache& cache = GlyphMaskCache::screen();
    cache.clear();
    const FontSpec font = fontOf("DejaVu Sans", 10 << 16);
    registry::FontObject* object = registry_->acquireFontObject(font);
    ASSERT_NE(object, nullptr);
    const double scale = 10.0 / object->unitsPerEm();
    std::vector<uint16_t> glyphs;
    std::vector<double> positions;
    for (int32_t g = 1; g < 400; ++g) {
        glyphs.push_back(uint16_t(g));
        positions.insert(positions.end(), {double(g % 20) * 14 + 0.3, double(g / 20) * 14 + 10.6});
    }
    // Many device sizes (every zoom a new key), enough to fill the bound several times.
    size_t largest = 0;
    for (int32_t step = 0; step < 40; ++step) {
        const double zoom = 1 + step * 0.37;
        std::vector<double> within = positions;  // every glyph on the image
        for (double& p : within) p /= zoom;
        ASSERT_TRUE(drawGlyphs(*object, {zoom, 0, 0, zoom, 0, 0}, true, 300, glyphs, within, scale, false));
        largest = std::max(largest, cache.bytes());
        EXPECT_LE(cache.bytes(), GlyphMaskCache::kByteBound);
    }
    EXPECT_GT(largest, GlyphMaskCache::kByteBound / 2);
    // The face's last object going drops its masks; drawn again, they are made anew alike.
    ASSERT_TRUE(drawGlyphs(*object, {1, 0, 0, 1, 0, 0}, true, 300, glyphs, positions, scale, false));
    std::unique_ptr<ImageSurface> before = drawGlyphs(*object, {1, 0, 0, 1, 0, 0}, true, 300, glyphs, positions, scale, false);
    ASSERT_GT(cache.count(), 0u);
    registry_->releaseFontObject(font);
    EXPECT_EQ(cache.count(), 0u);
    EXPECT_EQ(cache.bytes(), 0u);
    object = registry_->acquireFontObject(font);
    ASSERT_NE(object, nullptr);
    std::unique_ptr<ImageSurface> after = drawGlyphs(*object, {1, 0, 0, 1, 0, 0}, true, 300, glyphs, positions, scale, false);
    ASSERT_TRUE(before && after);
    EXPECT_EQ(compare(before->raster(), after->raster()).largest, 0);
    EXPECT_GT(cache.count(), 0u);

    // A flat glyph (no height) flipped and upright is one mask: a scale of -0 is kept as 0.
    const size_t kept = cache.count();
    const uint16_t flat = object->glyphOfCharacter('H');
    const double at[] = {10, 10.25};
    for (const CanvasMatrix& m : {CanvasMatrix{1, 0, 0, 1, 0, 0}, CanvasMatrix{1, 0, 0, -1, 0, 30.5}}) {
        std::unique_ptr<ImageSurface> image = ImageSurface::create(40, 40);
        ASSERT_TRUE(image);
        RenderCanvas* canvas = canvasOfSurface(image.get(), 0);
        ASSERT_NE(canvas, nullptr);
        canvas->setMatrix(m);
        canvas->fillGlyphs(*object, &flat, at, 1, scale, 0, CanvasColour{0, 0, 0, 1});
        releaseCanvasRef(canvas);
        EXPECT_EQ(cache.count(), kept + 1);
    }
    registry_->releaseFontObject(font);
}

}  // namespace
