// The seam between device contexts and what they draw on. A device context keeps the
// device-independent state (selected objects, colours and modes, origins, clips, saved
// states), checks each call and resolves its pen and brush; its DrawingDevice does the
// drawing. The raster device (toolbox/raster_device.h) puts pixels into a window's or a
// bitmap's raster; a printer or a metafile device records each primitive as it comes, in
// the logical coordinates of the call, with the state it was drawn in. Toolbox sources
// only; window thread only.
#pragma once

#include <memory>
#include <string_view>

#include "toolbox/device_context.h"
#include "toolbox/pixel_region.h"
#include "toolbox/regions.h"

// The drawing state of a device context: what SaveDC saves and RestoreDC brings back.
// Logical coordinates map to device ones by device = logical - windowOrg + viewportOrg.
struct DcState {
    HPEN pen = 0;
    HBRUSH brush = 0;
    HFONT font = 0;
    HBITMAP bitmap = 0;
    HPALETTE palette = 0;
    int rop2 = kRopCopyPen, polyFill = kFillAlternate, bkMode = kBkOpaque, stretchMode = 1;
    ColorRef bk = ColorRefOf(255, 255, 255), text = 0;
    uint32_t align = 0;
    SysPoint pos{0, 0}, windowOrg{0, 0}, viewportOrg{0, 0}, brushOrg{0, 0};  // brushOrg: device
    bool hasClip = false;
    PixelRegion clip;  // device coordinates
    // The system part of the clip (a window's update area while it paints), in device
    // coordinates, or null. It belongs to the context, not to a saved state.
    const PixelRegion* systemClip = nullptr;

    SysPoint toDevice(SysPoint p) const {
        return {p.x - windowOrg.x + viewportOrg.x, p.y - windowOrg.y + viewportOrg.y};
    }
    SysPoint toLogical(SysPoint p) const {
        return {p.x + windowOrg.x - viewportOrg.x, p.y + windowOrg.y - viewportOrg.y};
    }
};

// What a device answers for GetDeviceCaps. A device without a surface (a memory context
// with no bitmap) answers the screen's size, depth and resolution.
struct DeviceFacts {
    bool hasSurface = false;
    int32_t width = 1024, height = 768;  // device pixels
    int32_t depth = kScreenDepth;
    int32_t dpi = kScreenDpi;
};

// The pen a primitive is stroked with; `none` for the null pen.
struct ResolvedPen {
    bool none = true;
    int32_t width = 1;
    ColorRef color = 0;
};

// The source of a block transfer: a rectangle of a raster, in the source's device pixels
// (negative sizes mirror).
struct BlitSource {
    const Raster* raster = nullptr;  // null: no source
    int32_t x = 0, y = 0, w = 0, h = 0;
    ColorRef bk = 0xFFFFFF;  // the source context's background colour
    bool skipColour = false;  // source pixels of the colour `skip` are left out
    ColorRef skip = 0;
};

// An 8-bit coverage mask: width x height bytes in rows of stride bytes.
struct CoverageMask {
    const uint8_t* data = nullptr;
    int32_t stride = 0, width = 0, height = 0;
};

// Whether a ternary raster operation reads the pattern (the brush) or the source.
inline bool ropUsesPattern(uint32_t rop) {
    unsigned t = (rop >> 16) & 0xFF;
    return ((t >> 4) & 0xF) != (t & 0xF);
}
inline bool ropUsesSource(uint32_t rop) {
    unsigned t = (rop >> 16) & 0xFF;
    return ((t >> 2) & 0x33) != (t & 0x33);
}

class DrawingDevice {
public:
    virtual ~DrawingDevice() = default;

    virtual DeviceFacts facts(const DcState& s) const = 0;
    // The pixels behind the device, for devices that keep them (GetPixel, block transfer
    // sources); null for the others.
    virtual Raster* pixels(const DcState& s) { return nullptr; }

    // The primitives. Coordinates are the call's logical ones; the state gives origins,
    // clips, modes and colours. fill is null for the null brush.
    // Lines from point to point with the pen (closed: back to the first point too).
    virtual void polyline(const DcState& s, const ResolvedPen& pen, const SysPoint* points, int32_t count,
                          bool closed) = 0;
    // A rectangle of ordered edges: the brush inside a frame of the pen that lies inside.
    virtual void rectangle(const DcState& s, const ResolvedPen& pen, const PatternPaint* fill, const SysRect& r) = 0;
    // Polygons filled with the brush under the state's fill rule and outlined with the pen.
    virtual void polyPolygon(const DcState& s, const ResolvedPen& pen, const PatternPaint* fill,
                             const SysPoint* points, const int32_t* counts, int32_t polygons) = 0;
    // An area painted with a paint through a binary raster operation.
    virtual void paintRegion(const DcState& s, const PixelRegion& area, const PatternPaint& paint, int rop2) = 0;
    // A block transfer onto x, y, w, h (negative sizes mirror) through a ternary raster
    // operation, with the brush as its pattern; false when the device cannot do it.
    virtual bool transfer(const DcState& s, int32_t x, int32_t y, int32_t w, int32_t h, const BlitSource& src,
                          const PatternPaint* brush, uint32_t rop) = 0;
    // A colour put through a coverage mask whose top-left lies at a logical point.
    virtual void blendMask(const DcState& s, const CoverageMask& mask, SysPoint at, ColorRef color) = 0;
    // Text of the program's code page (Windows-1252) at a reference point that the
    // state's alignment places, in the state's font, text colour and background mode.
    // Answers the advance.
    virtual int32_t text(const DcState& s, SysPoint at, std::string_view text) = 0;
    // Text whose characters are placed by the advances given (one a character, in the
    // units of the point); a device that places only by its font draws it as plain text.
    virtual int32_t positionedText(const DcState& s, SysPoint at, std::string_view text, const int32_t* advances) {
        (void)advances;
        return this->text(s, at, text);
    }
    virtual SysSize textExtent(const DcState& s, std::string_view text) = 0;
    virtual TextMetrics textMetrics(const DcState& s) = 0;
};

// A new device context that draws through the device (a printer or a metafile, or a
// test's own); DeleteDC frees the device with it.
HDC DeviceContextForDevice(std::unique_ptr<DrawingDevice> device);
