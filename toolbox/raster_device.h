// The raster device: device contexts' drawing put into the pixels of a window's raster or
// of the bitmap selected into a memory context. Exact pixel modes are integer code (XOR
// drawing undoes itself byte for byte); text is drawn through Cairo. Toolbox sources
// only; window thread only.
#pragma once

#include "toolbox/drawing_device.h"

class RasterDevice final : public DrawingDevice {
public:
    // Over a window's raster, which the window code owns.
    explicit RasterDevice(Raster* raster) : raster_(raster) {}
    // Over whatever bitmap is selected into the context (memory contexts).
    static std::unique_ptr<RasterDevice> forSelectedBitmap();

    // The window's raster is gone: the device draws nothing from now on.
    void forgetRaster(const Raster* raster);

    DeviceFacts facts(const DcState& s) const override;
    Raster* pixels(const DcState& s) override { return target(s); }
    void polyline(const DcState& s, const ResolvedPen& pen, const SysPoint* points, int32_t count,
                  bool closed) override;
    void rectangle(const DcState& s, const ResolvedPen& pen, const PatternPaint* fill, const SysRect& r) override;
    void polyPolygon(const DcState& s, const ResolvedPen& pen, const PatternPaint* fill, const SysPoint* points,
                     const int32_t* counts, int32_t polygons) override;
    void paintRegion(const DcState& s, const PixelRegion& area, const PatternPaint& paint, int rop2) override;
    bool transfer(const DcState& s, int32_t x, int32_t y, int32_t w, int32_t h, const BlitSource& src,
                  const PatternPaint* brush, uint32_t rop) override;
    void blendMask(const DcState& s, const CoverageMask& mask, SysPoint at, ColorRef color) override;
    int32_t text(const DcState& s, SysPoint at, std::string_view text) override;
    SysSize textExtent(const DcState& s, std::string_view text) override;
    TextMetrics textMetrics(const DcState& s) override;

private:
    RasterDevice() : followsBitmap_(true) {}
    Raster* target(const DcState& s) const;
    // Paints an area in device coordinates through the clip.
    void paintDevice(const DcState& s, const pixman_region32_t* area, const PatternPaint& p, int rop2);

    Raster* raster_ = nullptr;
    bool followsBitmap_ = false;
};
