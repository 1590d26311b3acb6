// A pixel raster: the storage of every window and bitmap that device contexts and ports
// draw into. Pixels are kept in the bitmap's own format (1, 4, 8, 16, 24 or 32 bits, rows
// top-down or bottom-up); windows and compatible bitmaps are 32-bit x8r8g8b8. Any raster
// can be written to and read from a PNG file.
#pragma once

#include <cstdint>
#include <vector>

#include "toolbox/types.h"

class Raster {
public:
    Raster() = default;
    // rowBytes 0: rows padded to 4 bytes. A palette is given for depths up to 8.
    Raster(int32_t width, int32_t height, int32_t depth, bool bottomUp = false, int32_t rowBytes = 0);
    // Whether a raster of that size stays within the bound of one raster's pixel memory.
    static bool fits(int64_t width, int64_t height, int32_t depth);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t depth() const { return depth_; }
    int32_t rowBytes() const { return rowBytes_; }
    bool bottomUp() const { return bottomUp_; }
    bool valid() const { return width_ > 0 && height_ > 0; }
    uint8_t* bits() { return data_.data(); }
    const uint8_t* bits() const { return data_.data(); }
    size_t byteCount() const { return data_.size(); }

    // Palette entries 0x00RRGGBB (depths up to 8).
    std::vector<uint32_t>& palette() { return palette_; }
    const std::vector<uint32_t>& palette() const { return palette_; }

    // The raw value of a pixel: the palette index, or the packed colour (16-bit 5-6-5,
    // 24- and 32-bit 0x00RRGGBB). Coordinates must lie inside.
    uint32_t raw(int32_t x, int32_t y) const;
    void setRaw(int32_t x, int32_t y, uint32_t value);
    // The colour of a pixel as 0x00RRGGBB.
    uint32_t rgb(int32_t x, int32_t y) const { return rgbOfRaw(raw(x, y)); }
    uint32_t rgbOfRaw(uint32_t raw) const;
    // The raw value that stands for a colour: the nearest palette entry, or the packing.
    uint32_t rawOfRgb(uint32_t rgb) const;
    // All bits that a raw value may use (for the inverting modes).
    uint32_t rawMask() const;

    uint8_t* row(int32_t y) { return data_.data() + static_cast<size_t>(rowIndex(y)) * rowBytes_; }
    const uint8_t* row(int32_t y) const { return data_.data() + static_cast<size_t>(rowIndex(y)) * rowBytes_; }

    void fillRaw(uint32_t value);
    bool samePixels(const Raster& other) const { return data_ == other.data_; }

private:
    int32_t rowIndex(int32_t y) const { return bottomUp_ ? height_ - 1 - y : y; }
    int32_t width_ = 0, height_ = 0, depth_ = 32, rowBytes_ = 0;
    bool bottomUp_ = false;
    std::vector<uint8_t> data_;
    std::vector<uint32_t> palette_;
};

// The grey that grey output makes of a colour: (2 red + 5 green + blue) / 8.
constexpr uint8_t greyOfRgb(uint32_t red, uint32_t green, uint32_t blue) {
    return uint8_t((2 * red + 5 * green + blue) / 8);
}
// Every pixel of a raster deeper than 8 bits made its grey (an alpha byte kept).
void RasterMakeGrey(Raster& raster);

// Moves the pixels of a rectangle (left, top, right, bottom; cut to the raster) by
// (dx, dy) within it, as a window scrolls its contents: what moves out of the rectangle
// is lost and what it uncovers keeps its old pixels. False, and nothing moved, for a
// depth below 8 bits.
bool RasterMoveRect(Raster& raster, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t dx,
                    int32_t dy);

// PNG files, for tests and for a person to look at what was drawn. Written as RGB; read
// into a 32-bit top-down raster. Answers 0, ioErr, fnfErr or paramErr (not a PNG, or
// a raster without pixels).
OSErr RasterWritePng(const Raster& raster, const char* path);
OSErr RasterReadPng(const char* path, Raster* out);
// The PNG file's bytes in memory, for a caller that writes them through its own file.
OSErr RasterEncodePng(const Raster& raster, std::vector<uint8_t>* out);
// A PNG held in memory (bytes from another program: every length is checked), read as
// RasterReadPng reads a file; paramErr for a picture wider or higher than kMaxPngSide.
constexpr uint32_t kMaxPngSide = 16384;
OSErr RasterDecodePng(const uint8_t* data, size_t size, Raster* out);
