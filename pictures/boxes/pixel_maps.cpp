#include "pictures/boxes/pixel_maps.h"

#include <cstring>

#include "pictures/boxes/picture_export.h"
#include "pictures/boxes/picture_images.h"
#include "toolbox/bitmaps.h"
#include "toolbox/render_canvas.h"

namespace {

// The resolution of the drawing code's images, in dots per inch.
constexpr int32_t kImageResolution = 72;
constexpr int32_t kDibHeaderSize = int32_t(sizeof(DibHeader));
// The 256 four-byte entries of an 8-bit map's palette.
constexpr int64_t kPaletteBytes = 1024;

// Writes the header and the rows of the image as a 32-bit bottom-up bitmap at `at`,
// which holds DibSize(width, height, 32) + the header's bytes.
void writeImageBitmap(const ImageSurface& image, uint8_t* at) {
    const Raster& r = image.raster();
    DibHeader header;
    DibInfoHeaderSet(&header, r.width(), r.height(), 32, pixelsPerMetre(kImageResolution));
    writeRecord(header, at, false);
    uint8_t* out = at + kDibHeaderSize;
    for (int32_t y = r.height() - 1; y >= 0; --y) {
        for (int32_t x = 0; x < r.width(); ++x, out += 4) {
            const uint32_t rgb = r.rgb(x, y);
            out[0] = uint8_t(rgb), out[1] = uint8_t(rgb >> 8), out[2] = uint8_t(rgb >> 16);
            // The drawing code's images have no transparency.
            out[3] = 0xFF;
        }
    }
}

// The bytes of the image's bitmap with its header; -1 when a Handle cannot hold them.
int64_t bitmapBytes(const ImageSurface& image, int64_t before) {
    const int64_t bytes = before + kDibHeaderSize + DibSize(image.pixelWidth(), image.pixelHeight(), 32);
    return bytes > INT32_MAX ? -1 : bytes;
}

}  // namespace

Handle pixelMapFromImage(const ImageSurface& image) {
    const int64_t width = image.pixelWidth(), height = image.pixelHeight();
    // Row bytes keep 15 bits beside the flag; the bounds are 16-bit.
    if (width * 4 >= kPixelMapRowFlag || height > INT16_MAX) return Handle();
    constexpr int32_t kRecord = int32_t(sizeof(PixelMapRecord));
    const int64_t bytes = bitmapBytes(image, kRecord);
    if (bytes < 0) return Handle();
    Handle h = HandleNew(int32_t(bytes));
    if (!h) return h;
    PixelMapRecord record{};
    record.dib = uint32_t(kRecord);
    record.pixels = uint32_t(kRecord + kDibHeaderSize);
    record.rowBytes = uint16_t(width * 4) | kPixelMapRowFlag;
    record.right = int16_t(width);
    record.bottom = int16_t(height);
    record.hRes = record.vRes = kImageResolution << 16;
    record.pixelSize = 32;
    writeRecord(record, *h, false);
    writeImageBitmap(image, *h + kRecord);
    return h;
}

void disposePixelMap(Handle map) {
    if (map) HandleDispose(map);
}

const PixelMapRecord* pixelMapRecordOf(Handle map) {
    if (!map || HandleSize(map) < int32_t(sizeof(PixelMapRecord))) return nullptr;
    const auto* record = HandleAs<const PixelMapRecord>(map);
    const int64_t width = record->right - record->left, height = record->bottom - record->top;
    const int64_t rowBytes = record->rowBytes & ~kPixelMapRowFlag;
    // Only 8- and 32-bit maps are made; an 8-bit map keeps its palette before the rows.
    if (record->pixelSize != 8 && record->pixelSize != 32) return nullptr;
    const int64_t palette = record->pixelSize == 8 ? kPaletteBytes : 0;
    if (width < 0 || height < 0 || rowBytes < width * (record->pixelSize / 8) ||
        record->dib + int64_t(kDibHeaderSize) + palette > record->pixels ||
        record->pixels + rowBytes * height > HandleSize(map))
        return nullptr;
    return record;
}

std::unique_ptr<ImageSurface> imageFromBitmapHandle(HBITMAP bitmap, uint8_t smoothing) {
    const Raster* raster = BitmapRaster(bitmap);
    if (!raster || !raster->valid()) return nullptr;
    std::unique_ptr<ImageSurface> image = ImageSurface::copyOf(*raster);
    if (image) image->smoothing = smoothing;
    return image;
}

std::unique_ptr<ImageSurface> imageOfPictureData(Handle data) {
    std::unique_ptr<Raster> raster = drawPictureScaled(data);
    if (!raster || !raster->valid()) return nullptr;
    return ImageSurface::copyOf(*raster);
}
