#include "pictures/boxes/picture_export.h"

#include <cstring>
#include <new>
#include <vector>

#include "pictures/boxes/picture_data.h"
#include "pictures/boxes/picture_import.h"
#include "toolbox/api_error.h"
#include "toolbox/fixed_math.h"
#include "toolbox/render_canvas.h"

namespace {

constexpr int32_t kPixelsAt = kPictureInfoHeaderAt + kInfoHeaderSize;  // 100
constexpr int32_t kBitmapFileHeaderSize = 14;
constexpr int64_t kBlockExtra = 104;  // the headers and the slack after the rows
constexpr uint8_t kFullScale = 255;

// An un-multiplied colour byte: byte x (255.0 / alpha), truncated.
uint8_t unmultiplied(uint8_t colour, uint8_t alpha) {
    const double v = colour * (255.0 / alpha);
    return v >= 255.0 ? kFullScale : uint8_t(v);
}

}  // namespace

int32_t pixelsPerMetre(double dotsPerInch) {
    if (!(dotsPerInch > 0) || dotsPerInch >= 32768) return 0;
    const auto dpi = int32_t(dotsPerInch);
    return (FixedMulDiv(Fixed(dpi << 16), 10000, 0x7F0000) + 1) / 2;
}

Handle exportRgbPicture(const ExportImage& image) {
    if (image.kind < kExportImagePresence || image.kind > kExportImagePremultiplied) return nullptr;
    if (image.width <= 0 || image.height <= 0 || image.width > kPictureMaxSide || image.height > kPictureMaxSide ||
        !image.pixels)
        return nullptr;
    const bool rgb = image.kind == kExportImageRgb;
    const int32_t bits = rgb ? 24 : 32;
    const int64_t rowBytes = rgb ? (int64_t{image.width} * 3 + 3) / 4 * 4 : int64_t{image.width} * 4;
    if (image.rowBytes < rowBytes) return nullptr;
    const int64_t size = (int64_t{image.height} + 1) * rowBytes + kBlockExtra;
    if (size > INT32_MAX) return nullptr;
    Handle data = HandleNewClear(int32_t(size));
    if (!data) return nullptr;
    uint8_t* block = *data;
    recordPut32(block + 0, uint32_t(size));
    recordPut16(block + 4, 0);
    recordPut16(block + 6, 0);
    recordPut16(block + 8, uint16_t(image.width));
    recordPut16(block + 10, uint16_t(image.height));
    recordPut16(block + 12, uint16_t(kPictureDataBitmap));
    recordPut16(block + 14, 1);
    uint8_t* file = block + kPictureFileHeaderAt;
    recordPut16(file + 0, 0x4D42);
    recordPut32(file + 2, uint32_t(size - 60));
    recordPut32(file + 10, uint32_t(kBitmapFileHeaderSize + kInfoHeaderSize));
    uint8_t* info = block + kPictureInfoHeaderAt;
    recordPut32(info + 0, uint32_t(kInfoHeaderSize));
    recordPut32(info + 4, uint32_t(image.width));
    recordPut32(info + 8, uint32_t(image.height));
    recordPut16(info + 12, 1);
    recordPut16(info + 14, uint16_t(bits));
    recordPut32(info + 16, kBitmapPlain);
    recordPut32(info + 24, uint32_t(pixelsPerMetre(image.resolutionAcross)));
    recordPut32(info + 28, uint32_t(pixelsPerMetre(image.resolutionDown)));
    // The image's last row goes first.
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* in = image.pixels + int64_t{y} * image.rowBytes;
        uint8_t* out = block + kPixelsAt + int64_t{image.height - 1 - y} * rowBytes;
        if (rgb) {
            std::memcpy(out, in, size_t(image.width) * 3);
            continue;
        }
        for (int32_t x = 0; x < image.width; ++x) {
            const uint8_t* p = in + int64_t{x} * 4;
            uint8_t* q = out + int64_t{x} * 4;
            const uint8_t alpha = p[3];
            const bool black = p[0] == 0 && p[1] == 0 && p[2] == 0;
            if (image.kind == kExportImagePremultiplied && alpha != 0) {
                for (int c = 0; c < 3; ++c) q[c] = unmultiplied(p[c], alpha);
                q[3] = kFullScale;
            } else if (alpha == 0 && black) {
                std::memset(q, kFullScale, 4);  // an absent pixel shows white
            } else {
                std::memcpy(q, p, 4);
            }
        }
    }
    return data;
}

Handle exportIndexedPicture(const ExportImage& image) {
    if (image.kind != kExportImageIndexed || !image.pixels || !image.colourTable) return nullptr;
    if (image.width <= 0 || image.height <= 0 || image.width > kPictureMaxSide || image.height > kPictureMaxSide)
        return nullptr;
    if (image.colourCount < 1 || image.colourCount > 256) return nullptr;
    const int64_t rowBytes = (int64_t{image.width} + 3) / 4 * 4;
    if (image.rowBytes < rowBytes) return nullptr;
    // The rows as the record keeps them, last first; every index must name an entry. Memory
    // that cannot be had answers no record.
    std::vector<uint8_t> bits;
    try {
        bits.assign(size_t(rowBytes * image.height), 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* in = image.pixels + int64_t{y} * image.rowBytes;
        for (int32_t x = 0; x < image.width; ++x)
            if (in[x] >= image.colourCount) return nullptr;
        std::memcpy(bits.data() + int64_t{image.height - 1 - y} * rowBytes, in, size_t(image.width));
    }
    std::vector<uint8_t> header(size_t(kInfoHeaderSize + 4 * image.colourCount), 0);
    uint8_t* info = header.data();
    recordPut32(info + 0, uint32_t(kInfoHeaderSize));
    recordPut32(info + 4, uint32_t(image.width));
    recordPut32(info + 8, uint32_t(image.height));
    recordPut16(info + 12, 1);
    recordPut16(info + 14, 8);
    recordPut32(info + 16, kBitmapPlain);
    recordPut32(info + 20, uint32_t(bits.size()));
    recordPut32(info + 24, uint32_t(pixelsPerMetre(image.resolutionAcross)));
    recordPut32(info + 28, uint32_t(pixelsPerMetre(image.resolutionDown)));
    recordPut32(info + 32, uint32_t(image.colourCount));
    // Palette entries are blue, green, red and a zero byte.
    for (int32_t i = 0; i < image.colourCount; ++i) {
        const uint32_t c = image.colourTable[i];
        uint8_t* e = info + kInfoHeaderSize + 4 * i;
        e[0] = uint8_t(c), e[1] = uint8_t(c >> 8), e[2] = uint8_t(c >> 16), e[3] = 0;
    }
    return pictureDataFromDib(header.data(), header.size(), bits.data(), bits.size(), uint32_t(bits.size()));
}

Handle pictureHandleFromImage(const ExportImage& image) {
    if (image.kind >= kExportImagePresence && image.kind <= kExportImagePremultiplied) return exportRgbPicture(image);
    if (image.kind == kExportImageIndexed) return exportIndexedPicture(image);
    return nullptr;
}

Handle pictureHandleFromSurface(const ImageSurface& surface) {
    const Raster& raster = surface.raster();
    if (!raster.valid() || raster.depth() != 32 || raster.width() > kPictureMaxSide || raster.height() > kPictureMaxSide)
        return nullptr;
    // The raster's fourth byte is no alpha: the rows go over as three bytes a pixel.
    ExportImage image;
    image.width = raster.width();
    image.height = raster.height();
    image.kind = kExportImageRgb;
    image.rowBytes = int32_t((int64_t{image.width} * 3 + 3) / 4 * 4);
    std::vector<uint8_t> rows;
    try {
        rows.assign(size_t(image.rowBytes) * size_t(image.height), 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    for (int32_t y = 0; y < image.height; ++y) {
        uint8_t* out = rows.data() + size_t(y) * size_t(image.rowBytes);
        for (int32_t x = 0; x < image.width; ++x) {
            const uint32_t rgb = raster.rgb(x, y);
            out[3 * x] = uint8_t(rgb), out[3 * x + 1] = uint8_t(rgb >> 8), out[3 * x + 2] = uint8_t(rgb >> 16);
        }
    }
    image.pixels = rows.data();
    return pictureHandleFromImage(image);
}

int32_t apiPictureHandleFromImage(ImageSurface* image, Handle* out) {
    ApiCall call;
    if (!image) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    *out = pictureHandleFromSurface(*image);
    return *out ? 0 : call.fail(kApiStorageFailure);
}
