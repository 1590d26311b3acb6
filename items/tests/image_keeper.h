// A picture device for tests that keeps the last image the drawing hands over, with the
// place it was drawn into, to read its pixels at points of the view.
#pragma once

#include <cstdint>

#include "fileformat/picture_device.h"
#include "toolbox/raster.h"

class ImageKeeper final : public PictureDevice {
public:
    void drawStyledRect(const DoubleRect&, const RectStyle&) override {}
    void setState(const DeviceState&) override {}
    void setTransform(const DeviceTransform&) override {}
    void drawPicture(const RecordedPicture&, const DoubleRect&) override {}
    void drawRaster(const Raster& image, const DoubleRect& into) override {
        pixels = image;
        at = into;
        drawn = true;
    }
    bool visibleArea(DoubleRect*) const override { return false; }
    // The pixel at a point of the view (white outside the image).
    uint32_t rgb(double x, double y) const {
        const int64_t px = int64_t(x - at.left), py = int64_t(y - at.top);
        if (!drawn || px < 0 || py < 0 || px >= pixels.width() || py >= pixels.height()) return 0xFFFFFF;
        return pixels.rgb(int32_t(px), int32_t(py));
    }
    Raster pixels;
    DoubleRect at{};
    bool drawn = false;
};
