// Drawing sheets for the tests: a white canvas with a port over it, and the comparison of
// what was drawn with the reference image kept beside the tests (the folder's
// tests/sheets/, named by GALLEY_TEST_SHEETS). Every render is also written to the test's temporary folder, so
// that a person can look at it and, after looking, take it as the new reference.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "toolbox/drawing_port.h"
#include "toolbox/raster.h"
#include "toolbox/tests/memory_canvas.h"

class SheetCanvas {
public:
    SheetCanvas(int width, int height) : canvas_(width, height) {
        canvas_.raster().fillRaw(canvas_.raster().rawOfRgb(0xFFFFFF));
        port_ = PortNew(canvas_.dc);
        PortGetCurrent(&previous_);
        PortSetCurrent(port_);
        PenNormal();
    }
    ~SheetCanvas() {
        PortSetCurrent(previous_);
        PortDispose(port_);
    }
    SheetCanvas(const SheetCanvas&) = delete;
    SheetCanvas& operator=(const SheetCanvas&) = delete;
    Raster& raster() { return canvas_.raster(); }
    DrawingPort* port() const { return port_; }

private:
    MemoryCanvas canvas_;
    DrawingPort* port_ = nullptr;
    DrawingPort* previous_ = nullptr;
};

// Pixels of two rasters of one size that differ by more than the tolerance in a component.
inline int64_t pixelsBeyond(const Raster& a, const Raster& b, int tolerance) {
    int64_t n = 0;
    for (int32_t y = 0; y < a.height(); ++y)
        for (int32_t x = 0; x < a.width(); ++x)
            for (int shift : {0, 8, 16})
                if (std::abs(int((a.rgb(x, y) >> shift) & 0xFF) - int((b.rgb(x, y) >> shift) & 0xFF)) > tolerance) {
                    ++n;
                    break;
                }
    return n;
}

// Compares the render with its reference: pixels beyond the tolerance may be at most one
// in `share` of them (share 0: none).
inline void expectSheetWithin(const Raster& render, const std::string& name, int tolerance, int64_t share) {
    const std::string out = ::testing::TempDir() + name;
    ASSERT_EQ(RasterWritePng(render, out.c_str()), noErr);
    Raster reference;
    const std::string path = std::string(GALLEY_TEST_SHEETS) + "/" + name;
    ASSERT_EQ(RasterReadPng(path.c_str(), &reference), noErr) << "no reference " << path << "; the render is " << out;
    ASSERT_EQ(reference.width(), render.width());
    ASSERT_EQ(reference.height(), render.height());
    const int64_t off = pixelsBeyond(render, reference, tolerance);
    if (share == 0)
        EXPECT_EQ(off, 0) << "pixels differ from " << path << "; the render is " << out;
    else
        EXPECT_LE(off * share, int64_t(render.width()) * render.height())
            << off << " pixels differ from " << path << "; the render is " << out;
}

// The render must equal the reference pixel for pixel (both are drawn by the same integer
// code, so nothing may move).
inline void expectMatchesReferenceSheet(const Raster& render, const std::string& name) {
    expectSheetWithin(render, name, 0, 0);
}

// Anti-aliased drawing (the render devices' Cairo canvas) is compared within a tolerance:
// at most one pixel in 200 may differ by more than 48 in a component, as another Cairo
// build may shade edges differently.
constexpr int kNearTolerance = 48;
constexpr int64_t kNearShare = 200;
inline void expectNearReferenceSheet(const Raster& render, const std::string& name) {
    expectSheetWithin(render, name, kNearTolerance, kNearShare);
}
