#include "pictures/boxes/item_offscreen.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "geometry/shape_bounds.h"
#include "items/document_switch.h"
#include "items/item_geometry_services.h"
#include "items/item_object.h"
#include "items/picture_box_item.h"
#include "pictures/boxes/picture_preview.h"
#include "pictures/raster/tiff_masks.h"
#include "toolbox/bitmaps.h"
#include "document/layout_view.h"
#include "items/render_devices.h"
#include "items/render_pass.h"
#include "toolbox/raster.h"

namespace {

constexpr double kFixedUnit = 65536.0;
constexpr double kPointsPerInch = 72.0;
constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000;

// The item's contents alone (no frame, background, cross, pen or column rules) drawn over
// one colour into an image of width x height pixels whose corner is page point (left,
// top) / k, k pixels a point; null when the image cannot be made.
std::unique_ptr<ImageSurface> drawOver(ItemObject* item, uint32_t background, int32_t width, int32_t height,
                                       double left, double top, double k, Fixed scale, bool smooth) {
    const double unitsPerPixel = 1.0 / k;
    std::unique_ptr<RenderImageView> view =
        RenderImageView::create(width * unitsPerPixel, height * unitsPerPixel, kPointsPerInch * k,
                                kPointsPerInch * k, item->itemDocumentId());
    if (!view) return nullptr;
    Raster& raster = view->image()->raster();
    raster.fillRaw(raster.rawOfRgb(background));
    view->image()->smoothing = smooth ? 1 : 0;
    view->view()->setViewScale(scale);
    ImageRenderDevice* device = view->device();
    device->deviceOptions = kImageNoFrames | kImageNoBackgrounds | kImageNoEmptyBoxCross | kImageNoOutlinePen |
                            kImageNoColumnRules;
    // k pixels a page point already holds the scale: page point p lands on pixel p k - left.
    RenderCanvas* c = device->deviceCanvas();
    c->scale(view->pixelsPerUnitX, view->pixelsPerUnitY);
    c->translate(-left * unitsPerPixel, -top * unitsPerPixel);
    {
        DrawingTargetScope target(kDrawOffscreen);
        drawItemOnDevice(item, *device);
    }
    return view->takeImage();
}

// Covered at least half: every channel within half its range on both backgrounds.
bool covered(uint32_t onWhite, uint32_t onBlack) {
    for (int shift : {0, 8, 16})
        if (std::abs(int32_t((onWhite >> shift) & 0xFF) - int32_t((onBlack >> shift) & 0xFF)) >= 128) return false;
    return true;
}

// A new one-bit bitmap of the bounds (creation flags' format, depth 1, no colour table)
// whose pixel (x, y), counted from its top-left corner, takes the palette's black when
// `drawn` says so and its white otherwise; rows are stored bottom-up. Null when no memory
// is left.
template <class DrawnPixel>
OffscreenBitmap oneBitBitmap(uint16_t flags, const IntRect& bounds, DrawnPixel drawn) {
    const int32_t width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
    const uint16_t format = uint16_t((flags & kOffscreenFormatBits & ~kOffscreenDepthMask) | 1);
    OffscreenBitmap bitmap = createOffscreenBitmap(format, &bounds, 0, Handle(), true, 0, nullptr);
    if (!bitmap) return nullptr;
    OffscreenBitmapRecord* r = lockOffscreenBitmap(bitmap);
    uint8_t* bits = r ? offscreenBits(r) : nullptr;
    if (!bits) {
        if (r) unlockOffscreenBitmap(bitmap);
        disposeOffscreenBitmap(bitmap);
        return nullptr;
    }
    const int32_t rowBytes = r->rowBytes & 0x7FFF;
    // A drawn pixel is a clear bit when the palette's black comes first.
    const uint8_t flip = offscreenFirstColourIsBlack(r) ? 0xFF : 0x00;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = bits + int64_t(height - 1 - y) * rowBytes;
        std::memset(row, 0, size_t(rowBytes));
        for (int32_t x = 0; x < width; ++x)
            if (drawn(x, y)) row[x >> 3] = uint8_t(row[x >> 3] | (0x80 >> (x & 7)));
        if (flip)
            for (int32_t i = 0; i < rowBytes; ++i) row[i] = uint8_t(row[i] ^ flip);
    }
    unlockOffscreenBitmap(bitmap);
    return bitmap;
}

}  // namespace

OffscreenBitmap renderItemOffscreen(ItemObject* item, uint16_t flags, Fixed scale, int32_t dotsPerInch,
                                    int16_t quality, int16_t /*depth*/, const RegionRef* clip, int16_t /*mode*/) {
    if (!item || scale <= 0 || dotsPerInch <= 0) return nullptr;
    ShapeHandle outline = ItemGetOutline(item);
    if (!outline) return nullptr;
    FixedRect b{};
    shapeBounds(outline, &b);
    disposeShapeRef(&outline);
    if (b.right <= b.left || b.bottom <= b.top) return nullptr;
    // Pixels per page point; the bitmap covers the bounds in whole pixels.
    const double s = scale / kFixedUnit, k = dotsPerInch / kPointsPerInch * s;
    const double left = std::floor(b.left / kFixedUnit * k), top = std::floor(b.top / kFixedUnit * k);
    const double right = std::ceil(b.right / kFixedUnit * k), bottom = std::ceil(b.bottom / kFixedUnit * k);
    if (left < INT16_MIN || top < INT16_MIN || right > INT16_MAX || bottom > INT16_MAX) return nullptr;
    const IntRect bounds{int16_t(left), int16_t(top), int16_t(right), int16_t(bottom)};
    const int32_t width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;

    // The item's document is current while it draws, so its colours are its document's.
    DocumentSwitch current = DocumentSwitch::forId(item->itemDocumentId());
    std::unique_ptr<ImageSurface> onWhite = drawOver(item, kWhite, width, height, left, top, k, scale, quality != 1);
    std::unique_ptr<ImageSurface> onBlack =
        onWhite ? drawOver(item, kBlack, width, height, left, top, k, scale, quality != 1) : nullptr;
    if (!onBlack) return nullptr;

    const Raster& white = onWhite->raster();
    const Raster& black = onBlack->raster();
    const bool clipped = clip && regionRefRegion(clip->kind, clip->region) != 0;
    return oneBitBitmap(flags, bounds, [&](int32_t x, int32_t y) {
        if (x >= white.width() || y >= white.height() || x >= black.width() || y >= black.height()) return false;
        if (!covered(white.rgb(x, y), black.rgb(x, y))) return false;
        if (!clipped) return true;
        const FixedPoint centre{Fixed(std::lround((top + y + 0.5) / k * kFixedUnit)),
                                Fixed(std::lround((left + x + 0.5) / k * kFixedUnit))};
        return regionRefContainsPoint(&centre, clip);
    });
}

OffscreenBitmap drawPictureToMask(PictureBoxItem& box, Fixed factor, int32_t threshold) {
    if (factor <= 0) return nullptr;
    OffscreenBitmap drawn = buildPicturePreview(box, screenPreviewFlags(), 0, factor, factor, kPreviewPlain, 0, false,
                                                nullptr, 0, Handle());
    if (!drawn) return nullptr;
    IntRect bounds{};
    Raster* raster = nullptr;
    if (const auto* r = HandleAs<OffscreenBitmapRecord>(drawn)) {
        bounds = offscreenBounds(r);
        raster = BitmapRaster(HBITMAP(r->bitmap));
    }
    OffscreenBitmap mask;
    if (raster) {
        const int32_t level = maskThresholdLevel(threshold);
        mask = oneBitBitmap(kOffscreenDib, bounds, [&](int32_t x, int32_t y) {
            if (x >= raster->width() || y >= raster->height()) return false;
            const uint32_t rgb = raster->rgb(x, y);
            const int32_t grey = int32_t(2 * (rgb >> 16 & 0xFF) + 5 * (rgb >> 8 & 0xFF) + (rgb & 0xFF)) / 8;
            return grey < level;
        });
    }
    disposeOffscreenBitmap(drawn);
    return mask;
}
