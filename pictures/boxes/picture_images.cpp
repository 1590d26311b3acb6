/*
 * Turns picture data records into images for the screen, and mixes pairs of colours into palettes
 * and colour tables. drawPictureScaled takes its size from the record's bounds; indexed pictures
 * go on to imageFromIndexedPictureData, others are drawn into a 32-bit bitmap whose pixels are
 * then moved out. describePictureData leaves its answer in the shared pictureReader, which must be
 * read or copied before the next such call. Both image functions measure the block with
 * checkedLength first, so later offsets are compared with the record's own size, not the Handle's.
 */
#include "pictures/boxes/picture_images.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "modules/app_preferences.h"
#include "pictures/boxes/picture_data.h"
#include "pictures/boxes/picture_preview.h"
#include "toolbox/bitmaps.h"
#include "toolbox/device_context.h"
#include "toolbox/gdi_objects.h"
#include "toolbox/metafile.h"

namespace {

constexpr int32_t kPaletteAt = kPictureInfoHeaderAt + kInfoHeaderSize;  // 100

// The block's own length: its stored size, which must lie inside the Handle; 0 when not.
int64_t checkedLength(Handle data) {
    if (!data || !HandleIsValid(data)) return 0;
    const int64_t size = HandleSize(data);
    if (size < kPictureFileHeaderAt) return 0;
    const int64_t stored = recordGet32(*data);
    return stored >= kPictureFileHeaderAt && stored <= size ? stored : 0;
}

}  // namespace

void capPixelCount(uint32_t byteLimit, Fixed resolution, int32_t bytesPerPixel, int32_t* height, int32_t* width) {
    if (!height || !width || resolution != 72 * 0x10000) return;
    const uint64_t product = uint64_t(uint32_t(*width)) * uint32_t(*height) * uint32_t(bytesPerPixel);
    if (product <= byteLimit) return;
    // With a limit of 5242880 and 4 bytes a pixel, 2560 x 2048 is four times the limit, so the
    // factor is 0.5 and the result 1280 x 1024. Rounding can end slightly above the limit: 2000 x
    // 1000 becomes 1619 x 810, which is 5245560 bytes.
    const double factor = std::sqrt(double(byteLimit) / double(product));
    *width = int32_t(*width * factor + 0.5);
    *height = int32_t(*height * factor + 0.5);
}

std::unique_ptr<Raster> imageFromIndexedPictureData(Handle data, int32_t height, int32_t width) {
    const int64_t length = checkedLength(data);
    if (length < kPaletteAt || recordGet16(*data + 12) != kPictureDataBitmap) return nullptr;
    const uint8_t* block = *data;
    if (recordGet16(block + kPictureFileHeaderAt) != 0x4D42) return nullptr;
    const uint8_t* info = block + kPictureInfoHeaderAt;
    const int64_t headerSize = recordGet32(info);
    // Widened to 64 bits before std::abs, because the lowest 32-bit height has no positive
    // counterpart in 32 bits.
    const int64_t headerWidth = int32_t(recordGet32(info + 4)), headerHeight = int32_t(recordGet32(info + 8));
    const uint16_t planes = recordGet16(info + 12), bits = recordGet16(info + 14);
    const uint32_t compression = recordGet32(info + 16);
    if (headerSize < kInfoHeaderSize || kPictureInfoHeaderAt + headerSize > length || planes != 1) return nullptr;
    if (bits != 1 && bits != 4 && bits != 8) return nullptr;
    if (!(compression == kBitmapPlain || (compression == kBitmapRle8 && bits == 8) ||
          (compression == kBitmapRle4 && bits == 4)))
        return nullptr;
    // Rows stored top row first (a negative height) are plain rows only.
    if (headerHeight < 0 && compression != kBitmapPlain) return nullptr;
    if (headerWidth != width || std::abs(headerHeight) != height || !Raster::fits(width, height, 8)) return nullptr;

    describePictureData(data, kDescribePicture, 0, nullptr);
    // A copy, because the call for the top row below works on the same shared state. Its findings
    // must also agree with the header fields read directly.
    const PictureReaderState s = pictureReader;
    if (s.pixelFormat == kPixelsUnsupported || s.width != width || s.height != height || s.bitsPerPixel != bits)
        return nullptr;
    // The palette and every row lie inside the block.
    const int64_t entries = int64_t(1) << bits;
    if (s.bitsOffset < kPaletteAt || s.bitsEnd > length || s.bitsEnd <= s.bitsOffset) return nullptr;
    // Plain rows have a length known in advance, so short data are caught here; run-length rows
    // show theirs only while being decoded.
    if (compression == kBitmapPlain && pictureRowBytes(bits, width) * height > int64_t(s.bitsEnd) - s.bitsOffset)
        return nullptr;
    if (s.tableEntries > 0 && int64_t(s.tableOffset) + 4 * std::min<int64_t>(s.tableEntries, entries) > length)
        return nullptr;

    auto image = std::make_unique<Raster>(width, height, 8);
    // Zeroed, so an entry that readPaletteRgb leaves alone comes out black.
    uint8_t table[3 * 256] = {};
    readPaletteRgb(data, table);
    std::vector<uint32_t>& palette = image->palette();
    palette.assign(size_t(entries), 0);
    for (int64_t k = 0; k < entries; ++k)
        palette[size_t(k)] = uint32_t(table[3 * k]) << 16 | uint32_t(table[3 * k + 1]) << 8 | table[3 * k + 2];
    // The decoders write at most `width` pixels a row; indices of fewer bits stay inside
    // the table of 2^bits entries.
    std::vector<uint8_t> row(size_t(width), 0);
    // The place of the next row: the call below sets it to the top row, readPictureRow takes it by
    // pointer, and 0 ends the loop early.
    int32_t pos = 0;
    describePictureData(data, kDescribeTopRow, 0, &pos);
    for (int32_t y = 0; y < height && pos; ++y) {
        // Run-length data may skip pixels; clearing makes those index 0 instead of what the
        // previous row held.
        std::fill(row.begin(), row.end(), 0);
        readPictureRow(data, &pos, 0, width, row.data());
        std::copy(row.begin(), row.end(), image->row(y));
    }
    return image;
}

std::unique_ptr<Raster> drawPictureScaled(Handle data) {
    const int64_t length = checkedLength(data);
    if (!length) return nullptr;
    const uint8_t* block = *data;
    const int16_t left = int16_t(recordGet16(block + 4)), top = int16_t(recordGet16(block + 6));
    const int16_t right = int16_t(recordGet16(block + 8)), bottom = int16_t(recordGet16(block + 10));
    // Taken in 64 bits: bounds from -32768 to 32767 give 65535, too wide for 16.
    const int64_t width64 = int64_t(right) - left, height64 = int64_t(bottom) - top;
    if (width64 <= 0 || height64 <= 0) return nullptr;
    int32_t width = int32_t(width64), height = int32_t(height64);
    const int16_t kind = int16_t(recordGet16(block + 12));
    describePictureData(data, kDescribePicture, 0, nullptr);
    if (pictureReader.bitsPerPixel <= 8 && kind != kPictureDataMetafile)
        return imageFromIndexedPictureData(data, height, width);

    const int32_t dpi = preferenceWord(appPreferences(), kPrefPicturePreviewResolution);
    // A preference of 0 or below counts as 72, the one resolution at which capPixelCount shrinks;
    // at 144 the bounds are used unchanged.
    capPixelCount(kPictureImageByteLimit, Fixed((dpi > 0 ? dpi : 72) * 0x10000), 4, &height, &width);
    if (!Raster::fits(width, height, 32)) return nullptr;
    // A white image that the picture is played into.
    HBITMAP bitmap = CreateBitmap(width, height, 1, 32, nullptr);
    Raster* raster = bitmap ? BitmapRaster(bitmap) : nullptr;
    if (!raster || !raster->valid()) {
        if (bitmap) DeleteObject(bitmap);
        return nullptr;
    }
    raster->fillRaw(0xFFFFFF);
    describePictureData(data, kDescribePicture, 0, nullptr);
    // Pixel data are drawn straight into the raster; other data are played as a metafile from just
    // after the record's own header. Without a device context nothing is played and the image
    // stays white.
    if (pictureReader.rowBytes > 0 || kind == kPictureDataBitmap) {
        drawBitmapRecord(data, raster, width, height);
    } else if (HDC dc = CreateCompatibleDC(0)) {
        HGDIOBJ old = SelectObject(dc, bitmap);
        MetafilePlay(dc, *data + kPictureFileHeaderAt, size_t(length - kPictureFileHeaderAt),
                     SysRect{0, 0, width, height});
        // The bitmap has to leave the context before either of them is deleted.
        SelectObject(dc, old);
        DeleteDC(dc);
    }
    // The pixels move out of the bitmap, so that a large picture is held once, not twice.
    auto image = std::make_unique<Raster>(std::move(*raster));
    DeleteObject(bitmap);
    return image;
}

void colourisationPalette(const uint8_t first[3], Fixed firstShade, const uint8_t second[3], Fixed secondShade,
                          bool noBackground, uint8_t palette[256][4], uint8_t greyRamp[256][4]) {
    // Shades outside 0 to 1.0 are clamped; 0x8000, a half, gives 127.
    auto shadeByte = [](Fixed shade) {
        return uint32_t(std::clamp(int64_t(shade), int64_t(0), int64_t(0x10000)) * 255 / 0x10000);
    };
    const uint32_t firstAlpha = shadeByte(firstShade), secondAlpha = noBackground ? 0 : shadeByte(secondShade);
    // 257 x k spreads 0 to 255 over 0 to 65535, and the shift keeps the top byte of the 32-bit
    // sum. For k = 128, a = 0 and b = 255 this is 32896 x 255 x 257 >> 24 = 128.
    auto mix = [](uint32_t k, uint32_t a, uint32_t b) {
        return uint8_t((uint64_t(257 * k) * b + uint64_t(65535 - 257 * k) * a) * 257 >> 24);
    };
    for (uint32_t k = 0; k < 256; ++k) {
        for (int c = 0; c < 3; ++c) palette[k][c] = mix(k, first[c], second[c]);
        palette[k][3] = mix(k, firstAlpha, secondAlpha);
        if (greyRamp) greyRamp[k][0] = greyRamp[k][1] = greyRamp[k][2] = greyRamp[k][3] = uint8_t(k);
    }
}

bool isColourTransformActive(const PictureColourTransform& transform) {
    // The colours themselves, compareFourBytes and makeMask have no part in the test.
    return !(transform.kind == 1 && transform.word == 0 && transform.scaleA == 0x10000 &&
             transform.scaleB == 0x10000 && transform.firstShade == 0x10000 && transform.secondShade == 0x10000);
}

void transformColourisationPalette(const PictureColourTransform& transform, uint8_t palette[256][4]) {
    static constexpr uint8_t kBlack[3] = {0, 0, 0};
    colourisationPalette(transform.firstColour ? transform.firstColour : kBlack, transform.firstShade,
                         transform.secondColour ? transform.secondColour : kBlack, transform.secondShade,
                         transform.word == kTransformNoBackground, palette, nullptr);
}

void fillGreyRamp(uint32_t* entries, int32_t count, bool descending) {
    if (!entries || count <= 0) return;
    // One entry has no step; the ramp's first value stands alone.
    const int32_t step = count > 1 ? 255 / (count - 1) : 0;
    // The step is a whole number: 16 entries step by 17 and reach 255, 3 entries step by 127 and
    // end at 254, and above 256 entries the step is 0.
    for (int32_t i = 0; i < count; ++i) {
        const auto v = uint32_t(descending ? 255 - i * step : i * step) & 0xFF;
        entries[i] = v * 0x01010101u;
    }
}

void colouriseImageColourTable(Raster& image, const uint16_t first[3], const uint16_t second[3]) {
    if (image.depth() > 8) return;
    for (uint32_t& entry : image.palette()) {
        const uint32_t g = ((entry >> 16) & 0xFF) * 257u;
        uint32_t mixed = 0;
        for (int c = 0; c < 3; ++c) {
            // The weights add up to 65535, so the sum stays below 2^32 and v fits in one byte;
            // mixed needs no mask.
            const uint64_t v = (uint64_t{second[c]} * g + uint64_t{first[c]} * (65535u - g)) >> 24;
            mixed = mixed << 8 | uint32_t(v);
        }
        entry = mixed;
    }
}
