// Drawing sheets for the item tests: a white canvas with a port over it, and the
// comparison of what was drawn with the reference image kept beside the tests
// (items/tests/sheets/). Every render is also written to the test's temporary folder, so
// that a person can look at it and, after looking, take it as the new reference.
#pragma once

#include <gtest/gtest.h>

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

// The render must equal the reference pixel for pixel (both are drawn by the same integer
// code, so nothing may move).
inline void expectMatchesReferenceSheet(const Raster& render, const std::string& name) {
    const std::string out = ::testing::TempDir() + name;
    ASSERT_EQ(RasterWritePng(render, out.c_str()), noErr);
    Raster reference;
    const std::string path = std::string(GALLEY_ITEM_SHEETS) + "/" + name;
    ASSERT_EQ(RasterReadPng(path.c_str(), &reference), noErr) << "no reference " << path << "; the render is " << out;
    ASSERT_EQ(reference.width(), render.width());
    ASSERT_EQ(reference.height(), render.height());
    int64_t differing = 0;
    for (int32_t y = 0; y < render.height(); ++y)
        for (int32_t x = 0; x < render.width(); ++x)
            if (render.rgb(x, y) != reference.rgb(x, y)) ++differing;
    EXPECT_EQ(differing, 0) << "pixels differ from " << path << "; the render is " << out;
}
