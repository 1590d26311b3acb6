/*
 * Creates bitmaps as rasters held in GDI objects, describes them, and works out DIB sizes, headers
 * and a standard palette. The creation functions check depth and size first, build a Raster and
 * register it through add; BitmapRaster then finds it again from the handle, for callers and for
 * CreateDIBSection itself. A refused creation request comes back as a 0 handle.
 */
#include "toolbox/bitmaps.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "toolbox/device_context.h"

namespace {
struct BitmapObject : GdiObject {
    static constexpr GdiKind kKind = GdiKind::bitmap;
    BitmapObject() : GdiObject(kKind) {}
    Raster raster;
    bool section = false;
};

bool knownDepth(int d) { return d == 1 || d == 4 || d == 8 || d == 16 || d == 24 || d == 32; }
constexpr int32_t kMaxSide = 0x7FFF * 8;

HBITMAP add(Raster r, bool section) {
    auto b = std::make_unique<BitmapObject>();
    b->raster = std::move(r);
    b->section = section;
    return GdiObjectAdd(std::move(b));
}
}  // namespace

Raster* BitmapRaster(HBITMAP bitmap) {
    BitmapObject* b = GdiObjectAs<BitmapObject>(bitmap);
    return b ? &b->raster : nullptr;
}

HBITMAP CreateDIBSection(HDC, const DibHeader* info, uint32_t usage, void** bits) {
    if (bits) *bits = nullptr;
    if (!info || info->size != 40 || !knownDepth(info->bitCount) || info->width <= 0 || info->height == 0)
        return 0;
    // Widened before negating, since the lowest 32-bit height has no positive counterpart in 32
    // bits.
    int64_t h = info->height < 0 ? -int64_t{info->height} : info->height;
    if (info->width > kMaxSide || h > kMaxSide || !Raster::fits(info->width, h, info->bitCount)) return 0;
    // A positive DIB height means rows stored bottom-up, a negative one top-down; the raster gets
    // the height without its sign and the direction as the last argument.
    Raster r(info->width, static_cast<int32_t>(h), info->bitCount, info->height > 0);
    if (info->bitCount <= 8) {
        // The colour table follows the header; clrUsed 0 means a full table.
        uint32_t entries = 1u << info->bitCount;
        // A clrUsed above the full table is cut back to it: at 4 bits, 0 or 20 reads 16 entries
        // and 5 reads 5.
        uint32_t given = info->clrUsed && info->clrUsed < entries ? info->clrUsed : entries;
        const auto* table = reinterpret_cast<const uint8_t*>(info + 1);
        for (uint32_t i = 0; i < given; ++i) {
            uint32_t c;
            std::memcpy(&c, table + 4 * i, 4);
            // The mask drops the entry's high byte. Other usages get zero entries, though the
            // table is still read.
            r.palette()[i] = usage == kDibRgbColours ? c & 0xFFFFFF : 0;
        }
    }
    HBITMAP b = add(std::move(r), true);
    // The address is taken from the registered object, because r has been moved from.
    if (b && bits) *bits = BitmapRaster(b)->bits();
    return b;
}

HBITMAP CreateBitmap(int32_t width, int32_t height, uint32_t planes, uint32_t bitsPerPixel, const void* bits) {
    uint32_t depth = planes * bitsPerPixel;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || (depth != 1 && depth != 32) ||
        !Raster::fits(width, height, static_cast<int32_t>(depth)))
        return 0;
    Raster r(width, height, static_cast<int32_t>(depth));
    if (depth == 1) r.palette() = {0x000000, 0xFFFFFF};
    if (bits) {
        // Device bitmap rows are padded to 2 bytes.
        int32_t srcRow = static_cast<int32_t>((width * depth + 15) / 16 * 2);
        const auto* in = static_cast<const uint8_t*>(bits);
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(r.row(y), in + static_cast<size_t>(y) * srcRow, std::min(srcRow, r.rowBytes()));
    }
    return add(std::move(r), false);
}

HBITMAP CreateCompatibleBitmap(HDC dc, int32_t width, int32_t height) {
    int depth = DeviceDepth(dc);
    if (width <= 0 || height <= 0) return CreateBitmap(1, 1, 1, depth == 1 ? 1 : 32, nullptr);
    return CreateBitmap(width, height, 1, depth == 1 ? 1 : 32, nullptr);
}

int32_t GetObject(HGDIOBJ object, int32_t size, void* out) {
    BitmapObject* b = GdiObjectAs<BitmapObject>(object);
    if (!b || !out || size < static_cast<int32_t>(sizeof(BitmapDescription))) return 0;
    BitmapDescription d{};
    d.width = b->raster.width();
    d.height = b->raster.height();
    d.widthBytes = b->raster.rowBytes();
    d.planes = 1;
    d.bitsPixel = static_cast<uint16_t>(b->raster.depth());
    d.bits = b->section ? b->raster.bits() : nullptr;
    std::memcpy(out, &d, sizeof d);
    return sizeof d;
}

HBITMAP BitmapStockDefault() {
    Raster r(1, 1, 1);
    r.palette() = {0x000000, 0xFFFFFF};
    auto b = std::make_unique<BitmapObject>();
    b->raster = std::move(r);
    b->stock = true;
    return GdiObjectAdd(std::move(b));
}

int64_t DibSize(int64_t width, int64_t height, int32_t depth, int64_t* rowBytes) {
    const int64_t row = DibRowBytes(width, depth);
    if (rowBytes) *rowBytes = row;
    return row * height;
}

bool DibInfoHeaderSet(DibHeader* h, int32_t width, int32_t height, int32_t depth, int32_t pixelsPerMetre) {
    *h = DibHeader{};
    // Computed in 64 bits so that an oversized image is refused instead of wrapping in sizeImage.
    // On refusal the header stays zeroed.
    const int64_t size = DibSize(width, height, depth);
    if (width < 0 || height < 0 || depth < 1 || size > int64_t(UINT32_MAX)) return false;
    h->size = uint32_t(RecordLayout<DibHeader>::kSize);
    h->width = width;
    h->height = height;
    h->planes = 1;
    h->bitCount = uint16_t(depth);
    h->sizeImage = uint32_t(size);
    h->xPelsPerMeter = h->yPelsPerMeter = pixelsPerMetre;
    return true;
}

// The first 216 entries are a 6 by 6 by 6 colour cube in steps of 51: index 100 gives 102, 204,
// 204. The greys after it run from 6 at index 216 to 248 at 255.
void standardPaletteColour(int32_t index, uint8_t* red, uint8_t* green, uint8_t* blue) {
    if (index < 216) {
        *red = uint8_t(index / 36 * 51), *green = uint8_t(index / 6 % 6 * 51), *blue = uint8_t(index % 6 * 51);
        return;
    }
    const uint8_t grey = uint8_t(std::min(255, (index - 215) * 255 / 41));
    *red = *green = *blue = grey;
}

void StandardPaletteFill(uint8_t* table) {
    for (int32_t i = 0; i < 256; ++i) {
        uint8_t* e = table + 4 * i;
        // Entries are stored as blue, green, red and zero, so the table must have room for 1024
        // bytes.
        standardPaletteColour(i, &e[2], &e[1], &e[0]);
        e[3] = 0;
    }
}
