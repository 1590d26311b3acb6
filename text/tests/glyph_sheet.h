// A white sheet with a drawing port over it for the text drawing tests, and the comparison
// of a render with its reference image (text/tests/data/). Every render is also written to
// the test's temporary folder, so that a person can look at it and, after looking, take it
// as the new reference.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "toolbox/drawing_port.h"
#include "toolbox/raster.h"
#include "toolbox/tests/memory_canvas.h"

class GlyphSheet {
public:
    GlyphSheet(int width, int height) : canvas_(width, height) {
        canvas_.raster().fillRaw(canvas_.raster().rawOfRgb(0xFFFFFF));
        port_ = PortNew(canvas_.dc);
        PortGetCurrent(&previous_);
        PortSetCurrent(port_);
        PenNormal();
    }
    ~GlyphSheet() {
        PortSetCurrent(previous_);
        PortDispose(port_);
    }
    GlyphSheet(const GlyphSheet&) = delete;
    GlyphSheet& operator=(const GlyphSheet&) = delete;
    Raster& raster() { return canvas_.raster(); }
    DrawingPort* port() const { return port_; }
    // Pixels that are not white.
    int64_t inkedPixels(int32_t left = 0, int32_t top = 0, int32_t right = -1, int32_t bottom = -1) {
        Raster& r = raster();
        if (right < 0) right = r.width();
        if (bottom < 0) bottom = r.height();
        int64_t n = 0;
        for (int32_t y = top; y < bottom; ++y)
            for (int32_t x = left; x < right; ++x)
                if (r.rgb(x, y) != 0xFFFFFF) ++n;
        return n;
    }

private:
    MemoryCanvas canvas_;
    DrawingPort* port_ = nullptr;
    DrawingPort* previous_ = nullptr;
};

// Glyph edges are anti-aliased by the rasteriser of the platform, whose coverage may
// differ by a few levels between its versions. A reference pixel that is fully paper or
// fully of a pure ink (each channel 0 or 255) must be matched exactly; any other pixel is
// an edge and may differ by up to `edgeTolerance` in each channel.
inline void expectMatchesGlyphReference(const Raster& render, const std::string& name, int edgeTolerance = 64) {
    const std::string out = ::testing::TempDir() + name;
    ASSERT_EQ(RasterWritePng(render, out.c_str()), noErr);
    Raster reference;
    const std::string path = std::string(GALLEY_TEXT_TEST_DATA) + "/" + name;
    ASSERT_EQ(RasterReadPng(path.c_str(), &reference), noErr) << "no reference " << path << "; the render is " << out;
    ASSERT_EQ(reference.width(), render.width());
    ASSERT_EQ(reference.height(), render.height());
    int64_t solidDiffering = 0, edgeDiffering = 0;
    for (int32_t y = 0; y < render.height(); ++y)
        for (int32_t x = 0; x < render.width(); ++x) {
            const uint32_t want = reference.rgb(x, y), got = render.rgb(x, y);
            if (want == got) continue;
            bool solid = true;
            for (int sh = 0; sh < 24; sh += 8) solid = solid && ((want >> sh & 0xFF) == 0 || (want >> sh & 0xFF) == 0xFF);
            if (solid) {
                ++solidDiffering;
                continue;
            }
            for (int sh = 0; sh < 24; sh += 8)
                if (std::abs(int(want >> sh & 0xFF) - int(got >> sh & 0xFF)) > edgeTolerance) {
                    ++edgeDiffering;
                    break;
                }
        }
    EXPECT_EQ(solidDiffering, 0) << "paper or ink pixels differ from " << path << "; the render is " << out;
    EXPECT_EQ(edgeDiffering, 0) << "edge pixels differ beyond the tolerance from " << path << "; the render is " << out;
}
