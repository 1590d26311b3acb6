// The glyph outlines a face keeps: every caller gets the outline FreeType gives, the same on
// every read, and the canvas's glyph fill paints the pixels of those outlines' path.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "toolbox/font_registry.h"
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

TEST_F(GlyphOutlineCacheTest, GlyphFillPaintsThePixelsOfTheOutlinesPath) {
    constexpr int32_t kSide = 160;
    const FontSpec font = fontOf("DejaVu Sans", 11 << 16);
    registry::FontObject* object = registry_->acquireFontObject(font);
    ASSERT_NE(object, nullptr);
    const double scale = 11.0 / object->unitsPerEm();
    std::vector<uint16_t> glyphs;
    std::vector<double> positions;
    for (const char c : std::string("Quagmire, fjord & @#%")) {
        positions.push_back(4.3 + 6.7 * double(glyphs.size()));
        positions.push_back(20.6 + 0.5 * double(glyphs.size()));
        glyphs.push_back(object->glyphOfCharacter(uint8_t(c)));
    }
    struct Case {
        CanvasMatrix matrix;
        bool smooth;
        const char* why;
    };
    const Case cases[] = {
        {{1, 0, 0, 1, 0, 0}, true, "one unit a pixel"},
        {{1, 0, 0, 1, 0, 0}, false, "without smoothing"},
        {{1.07, 0, 0, 1.07, 0.3, 0.7}, true, "a fractional zoom"},
        {{0.1, 0, 0, 0.1, 3, 3}, true, "10 %: glyphs of about a pixel"},
        {{0.87, 0.5, -0.5, 0.87, 40, 10}, true, "turned by 30 degrees"},
        {{4, 0, 0, 4, -10, -40}, true, "400 %, reaching past the image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::unique_ptr<ImageSurface> byPath = ImageSurface::create(kSide, kSide);
        std::unique_ptr<ImageSurface> byGlyphs = ImageSurface::create(kSide, kSide);
        ASSERT_TRUE(byPath && byGlyphs);
        byPath->smoothing = byGlyphs->smoothing = c.smooth;
        const CanvasColour colour{20, 40, 200, 1};
        {
            RenderCanvas* canvas = canvasOfSurface(byPath.get(), 0);
            ASSERT_NE(canvas, nullptr);
            canvas->setMatrix(c.matrix);
            PathObject path;
            for (size_t i = 0; i < glyphs.size(); ++i)
                object->appendGlyphOutline(glyphs[i], positions[2 * i], positions[2 * i + 1], scale, scale, &path);
            canvas->fillPath(path, colour);
            releaseCanvasRef(canvas);
        }
        {
            RenderCanvas* canvas = canvasOfSurface(byGlyphs.get(), 0);
            ASSERT_NE(canvas, nullptr);
            canvas->setMatrix(c.matrix);
            canvas->fillGlyphs(*object, glyphs.data(), positions.data(), int32_t(glyphs.size()), scale, scale, colour);
            releaseCanvasRef(canvas);
        }
        const Raster &a = byPath->raster(), &b = byGlyphs->raster();
        int32_t differing = 0, inked = 0;
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                differing += a.raw(x, y) != b.raw(x, y);
                inked += a.rgb(x, y) != 0xFFFFFF;
            }
        EXPECT_EQ(differing, 0);
        EXPECT_GT(inked, 20);
    }
    registry_->releaseFontObject(font);
}

}  // namespace
