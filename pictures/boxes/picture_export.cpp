/*
 * Turns images into picture records, each one block holding the record's own header, a bitmap file
 * header, an info header, an optional palette, the rows and an optional 1-bit mask. The image's
 * kind picks an exporter, and the option value and transform then pick between direct colour,
 * matched or dithered indices and a grey ramp. Direct-colour pixels are written straight into a
 * cleared handle, while the indexed paths meet in pictureDataFromIndexedPixels. Input rows run
 * from the top and record rows from the bottom, so each writer flips them once. The system palette
 * tables are the only state shared between calls. Refused input and failed memory give a null
 * handle.
 */
#include "pictures/boxes/picture_export.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "pictures/boxes/picture_data.h"
#include "pictures/boxes/picture_images.h"
#include "pictures/boxes/picture_import.h"
#include "toolbox/api_error.h"
#include "toolbox/fixed_math.h"
#include "toolbox/render_canvas.h"

namespace {

constexpr int32_t kPixelsAt = kPictureInfoHeaderAt + kInfoHeaderSize;  // 100
// Added to one row more than the image has, so a plain block ends a row and 4 bytes past its last
// pixel row.
constexpr int64_t kBlockExtra = 104;  // the headers and the slack after the rows
constexpr uint8_t kFullScale = 255;
// The word after the kind of a masked 8-bit record.
constexpr uint16_t kMaskedIndexedWord = 64;

// An un-multiplied colour byte: byte x (255.0 / alpha), truncated.
uint8_t unmultiplied(uint8_t colour, uint8_t alpha) {
    // Alpha must not be 0, and both callers test that first. Colour 64 at alpha 128 gives 127.5
    // and so 127. A colour above its alpha, such as 200 at 100, would give 510 and is held at 255,
    // since converting an out-of-range double to a byte is undefined.
    const double v = colour * (255.0 / alpha);
    return v >= 255.0 ? kFullScale : uint8_t(v);
}

}  // namespace

int32_t pixelsPerMetre(double dotsPerInch) {
    // Written as a negated test so that NaN is refused too. The upper bound keeps the whole dots,
    // shifted up 16 bits, inside a signed 32-bit value.
    if (!(dotsPerInch > 0) || dotsPerInch >= 32768) return 0;
    const auto dpi = int32_t(dotsPerInch);
    // 0x7F0000 is 127 in 16.16, and dpi x 10000 / 127 is twice the pixels per metre, an inch being
    // 0.0254 m. Adding 1 and halving rounds to the nearest: 72 gives 5669, then 2835.
    return (FixedMulDiv(Fixed(dpi << 16), 10000, 0x7F0000) + 1) / 2;
}

namespace {

// Rounds up to a multiple of 4, as bitmap rows require: 30 bytes become 32, and 32 stay 32. The
// argument is 64-bit so that callers can multiply a width before any range check.
int64_t paddedRow(int64_t bytes) { return (bytes + 3) / 4 * 4; }

// Whether an image of kinds 0 to 3 fits a record: its sides, its pixels, and rows at least
// as long as the output's.
bool directImageFits(const ExportImage& image, int64_t rowBytes) {
    // The sides are checked here, but callers work out rowBytes from the width beforehand. That is
    // harmless because they do so in 64 bits and use the result only after this passes.
    return image.kind >= kExportImagePresence && image.kind <= kExportImagePremultiplied && image.width > 0 &&
           image.height > 0 && image.width <= kPictureMaxSide && image.height <= kPictureMaxSide && image.pixels &&
           image.rowBytes >= rowBytes;
}

// The record's own header, the file header and the info header of a bitmap.
void writeBitmapHeaders(uint8_t* block, int32_t size, int16_t kind, int32_t width, int32_t height, int32_t bits,
                        int32_t fileSize, int32_t pixelsAt, int32_t acrossPerMetre, int32_t downPerMetre,
                        int32_t colours) {
    // The block must arrive cleared: the reserved words of the file header and the image size at
    // info + 20 are not written and count on being 0, which the bitmap format allows for
    // uncompressed rows.
    recordPut32(block + 0, uint32_t(size));
    recordPut16(block + 4, 0);
    recordPut16(block + 6, 0);
    recordPut16(block + 8, uint16_t(width));
    recordPut16(block + 10, uint16_t(height));
    recordPut16(block + 12, uint16_t(kind));
    recordPut16(block + 14, 1);
    uint8_t* file = block + kPictureFileHeaderAt;
    // The bytes 'B' and 'M' in little-endian order, the signature of a bitmap file.
    recordPut16(file + 0, 0x4D42);
    recordPut32(file + 2, uint32_t(fileSize));
    // The format counts the offset of the pixels from the file header, whereas pixelsAt counts
    // from the start of the block.
    recordPut32(file + 10, uint32_t(pixelsAt - kPictureFileHeaderAt));
    uint8_t* info = block + kPictureInfoHeaderAt;
    recordPut32(info + 0, uint32_t(kInfoHeaderSize));
    recordPut32(info + 4, uint32_t(width));
    // A positive height tells readers that the rows run from the bottom up, which is why every
    // writer here flips them.
    recordPut32(info + 8, uint32_t(height));
    recordPut16(info + 12, 1);
    recordPut16(info + 14, uint16_t(bits));
    recordPut32(info + 16, kBitmapPlain);
    recordPut32(info + 24, uint32_t(acrossPerMetre));
    recordPut32(info + 28, uint32_t(downPerMetre));
    recordPut32(info + 32, uint32_t(colours));
    recordPut32(info + 36, uint32_t(colours));
}

}  // namespace

// Kind 2 gives 24-bit rows and kinds 0, 1 and 3 give 32-bit rows. The other kinds take the 32-bit
// path only as far as directImageFits, which refuses them.
Handle exportRgbPicture(const ExportImage& image) {
    const bool rgb = image.kind == kExportImageRgb;
    const int32_t bits = rgb ? 24 : 32;
    const int64_t rowBytes = rgb ? paddedRow(int64_t{image.width} * 3) : int64_t{image.width} * 4;
    if (!directImageFits(image, rowBytes)) return nullptr;
    // For a 10 x 2 image of kind 2 a row is 32 bytes, so the size is 3 x 32 + 104 = 200, while the
    // pixels end at 100 + 64 = 164.
    const int64_t size = (int64_t{image.height} + 1) * rowBytes + kBlockExtra;
    if (size > INT32_MAX) return nullptr;
    Handle data = HandleNewClear(int32_t(size));
    if (!data) return nullptr;
    uint8_t* block = *data;
    writeBitmapHeaders(block, int32_t(size), kPictureDataBitmap, image.width, image.height, bits, int32_t(size - 60),
                       kPixelsAt, pixelsPerMetre(image.resolutionAcross), pixelsPerMetre(image.resolutionDown), 0);
    // The image's last row goes first.
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* in = image.pixels + int64_t{y} * image.rowBytes;
        uint8_t* out = block + kPixelsAt + int64_t{image.height - 1 - y} * rowBytes;
        if (rgb) {
            // Only the pixel bytes are copied. The padding keeps the zeros of the cleared handle,
            // so whatever the input has after its pixels does not reach the record.
            std::memcpy(out, in, size_t(image.width) * 3);
            continue;
        }
        for (int32_t x = 0; x < image.width; ++x) {
            const uint8_t* p = in + int64_t{x} * 4;
            uint8_t* q = out + int64_t{x} * 4;
            const uint8_t alpha = p[3];
            const bool black = p[0] == 0 && p[1] == 0 && p[2] == 0;
            // Alpha 0 is kept out of the division. Once un-multiplied, the pixel is marked fully
            // opaque, so its former alpha is not kept.
            if (image.kind == kExportImagePremultiplied && alpha != 0) {
                for (int c = 0; c < 3; ++c) q[c] = unmultiplied(p[c], alpha);
                q[3] = kFullScale;
            } else if (alpha == 0 && black) {
                std::memset(q, kFullScale, 4);  // an absent pixel shows white
            } else {
                // Kinds 0 and 1 keep their bytes, alpha included. A pixel with alpha 0 but some
                // colour also lands here, in kind 3 as well, and is not whitened.
                std::memcpy(q, p, 4);
            }
        }
    }
    return data;
}

// Lays out the headers, the palette for 8 bits, the rows and then the mask, and fills in only the
// headers. The caller writes the palette, rows and mask through the returned addresses, which
// point into the handle's block and hold only while that block stays where it is.
Handle newMaskedPictureData(int32_t width, int32_t height, int32_t bits, Fixed resolution, uint8_t** pixels,
                            uint8_t** mask) {
    if ((bits != 8 && bits != 24) || width <= 0 || height <= 0 || width > kPictureMaxSide || height > kPictureMaxSide)
        return nullptr;
    const int64_t paletteBytes = bits == 8 ? 1024 : 0;
    const int64_t rowBytes = paddedRow(int64_t{width} * (bits / 8));
    // One bit a pixel, rounded up to bytes and then to 4: a width of 10 needs 2 bytes and takes 4.
    const int64_t maskRowBytes = paddedRow((int64_t{width} + 7) / 8);
    const int64_t pixelsAt = kPixelsAt + paletteBytes;
    const int64_t maskAt = pixelsAt + rowBytes * height;
    // For 10 x 2 at 24 bits, the pixels start at 100, the mask at 100 + 2 x 32 = 164, and the size
    // is 164 + 2 x 4 = 172. At 8 bits the palette moves the pixels to 1124.
    const int64_t size = maskAt + maskRowBytes * height;
    if (size > INT32_MAX) return nullptr;
    Handle data = HandleNewClear(int32_t(size));
    if (!data) return nullptr;
    const double dpi = double(resolution) / 65536.0;
    const int32_t perMetre = pixelsPerMetre(dpi);
    // The file size stops where the mask begins, so a reader of the embedded bitmap sees an
    // ordinary file and the mask lies beyond it. The colour count is 256 for 8 bits, however many
    // entries the caller later fills.
    writeBitmapHeaders(*data, int32_t(size), kPictureDataWithMask, width, height, bits,
                       int32_t(maskAt - kPictureFileHeaderAt), int32_t(pixelsAt), perMetre, perMetre,
                       bits == 8 ? 256 : 0);
    if (pixels) *pixels = *data + pixelsAt;
    if (mask) *mask = *data + maskAt;
    return data;
}

Handle exportMaskedRgbPicture(const ExportImage& image) {
    if (image.kind != kExportImagePresence && image.kind != kExportImagePremultiplied) return nullptr;
    // These are the lengths of the output rows, at three bytes a pixel. The input has four bytes a
    // pixel, so the check below uses a different length.
    const int64_t rowBytes = paddedRow(int64_t{image.width} * 3);
    const int64_t maskRowBytes = paddedRow((int64_t{image.width} + 7) / 8);
    if (!directImageFits(image, int64_t{image.width} * 4)) return nullptr;
    uint8_t* pixels = nullptr;
    uint8_t* mask = nullptr;
    // Only whole dots per inch survive the conversion to 16.16, and the resolution across serves
    // both axes.
    Handle data = newMaskedPictureData(image.width, image.height, 24, Fixed(int32_t(image.resolutionAcross) << 16),
                                       &pixels, &mask);
    if (!data) return nullptr;
    const bool premultiplied = image.kind == kExportImagePremultiplied;
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* in = image.pixels + int64_t{y} * image.rowBytes;
        uint8_t* out = pixels + int64_t{image.height - 1 - y} * rowBytes;
        uint8_t* bits = mask + int64_t{image.height - 1 - y} * maskRowBytes;
        for (int32_t x = 0; x < image.width; ++x) {
            const uint8_t* p = in + int64_t{x} * 4;
            uint8_t* q = out + int64_t{x} * 3;
            const uint8_t alpha = p[3];
            const bool black = p[0] == 0 && p[1] == 0 && p[2] == 0;
            // Any alpha but 0 counts as present, and the mask keeps just that one bit. Column 10,
            // for example, sets 0x20 in byte 1 of its mask row.
            if (alpha != 0) {
                for (int c = 0; c < 3; ++c) q[c] = premultiplied ? unmultiplied(p[c], alpha) : p[c];
                bits[x / 8] |= uint8_t(0x80 >> (x % 8));
            } else if (premultiplied || black) {
                std::memset(q, kFullScale, 3);  // absent: white, its bit clear
            } else {
                // An image of kind 0 can carry colour under alpha 0. The colour is kept while the
                // mask bit stays clear.
                std::memcpy(q, p, 3);
            }
        }
    }
    return data;
}

// The mask request is ignored for kind 2, which has no alpha to make a mask from.
Handle exportRgbPictureMaybeMasked(const ExportImage& image, bool mask) {
    if (image.kind < kExportImagePresence || image.kind > kExportImagePremultiplied) return nullptr;
    return mask && image.kind != kExportImageRgb ? exportMaskedRgbPicture(image) : exportRgbPicture(image);
}

Handle pictureDataFromIndexedPixels(const uint8_t* indices, int32_t stride, int32_t width, int32_t height,
                                    const uint32_t* palette, int32_t entries, double resolutionAcross,
                                    double resolutionDown, const uint8_t* mask) {
    if (!indices || !palette || width <= 0 || height <= 0 || width > kPictureMaxSide || height > kPictureMaxSide)
        return nullptr;
    // The upper limit matches what a one-byte index can name. The stride may exceed the width, and
    // the bytes beyond the width are neither checked nor copied.
    if (entries < 1 || entries > 256 || stride < width) return nullptr;
    const int64_t rowBytes = paddedRow(width);
    const int64_t maskRowBytes = paddedRow((int64_t{width} + 7) / 8);
    // Every index must name an entry of the palette.
    for (int32_t y = 0; y < height; ++y) {
        // Checked before anything is allocated, so a refusal has nothing to release. With 16
        // entries, for example, a single index of 16 refuses the whole image.
        const uint8_t* in = indices + int64_t{y} * stride;
        for (int32_t x = 0; x < width; ++x)
            if (in[x] >= entries) return nullptr;
    }
    // Palette entries are blue, green, red and a zero byte.
    const auto putPalette = [&](uint8_t* to) {
        // Entry 0x00112233 is stored as the bytes 33 22 11 00. The destination needs room for four
        // bytes an entry.
        for (int32_t i = 0; i < entries; ++i) {
            const uint32_t c = palette[i];
            uint8_t* e = to + 4 * i;
            e[0] = uint8_t(c), e[1] = uint8_t(c >> 8), e[2] = uint8_t(c >> 16), e[3] = 0;
        }
    };
    if (mask) {
        uint8_t* pixels = nullptr;
        uint8_t* bits = nullptr;
        // This writes the headers with the resolution across on both axes and leaves room for 256
        // palette entries. Fields that differ for indexed records are overwritten next, so those
        // writes must stay after this call.
        Handle data = newMaskedPictureData(width, height, 8, Fixed(int32_t(resolutionAcross) << 16), &pixels, &bits);
        if (!data) return nullptr;
        recordPut16(*data + 14, kMaskedIndexedWord);
        recordPut32(*data + kPictureInfoHeaderAt + 28, uint32_t(pixelsPerMetre(resolutionDown)));
        // With fewer than 256 entries the rest of the palette stays zero from the cleared handle.
        // No pixel uses them, since the indices were checked above.
        putPalette(*data + kPixelsAt);
        for (int32_t y = 0; y < height; ++y) {
            const int64_t to = int64_t{height - 1 - y};
            std::memcpy(pixels + to * rowBytes, indices + int64_t{y} * stride, size_t(width));
            // The mask comes top row first with rows already padded to 4, so whole rows are copied
            // and only their order changes.
            std::memcpy(bits + to * maskRowBytes, mask + int64_t{y} * maskRowBytes, size_t(maskRowBytes));
        }
        return data;
    }
    // The rows as the record keeps them, last first. Memory that cannot be had answers no
    // record.
    std::vector<uint8_t> bits;
    try {
        // Zero filling gives the padding after each row a fixed value, because the copies below
        // write only width bytes a row.
        bits.assign(size_t(rowBytes * height), 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(bits.data() + int64_t{height - 1 - y} * rowBytes, indices + int64_t{y} * stride, size_t(width));
    // The info header and the palette share one buffer, the palette directly after the header, as
    // a device-independent bitmap lays them out. The pixel rows are handed over separately.
    std::vector<uint8_t> header(size_t(kInfoHeaderSize + 4 * entries), 0);
    uint8_t* info = header.data();
    recordPut32(info + 0, uint32_t(kInfoHeaderSize));
    recordPut32(info + 4, uint32_t(width));
    recordPut32(info + 8, uint32_t(height));
    recordPut16(info + 12, 1);
    recordPut16(info + 14, 8);
    recordPut32(info + 16, kBitmapPlain);
    // Unlike the headers written by writeBitmapHeaders, this one states the image size.
    recordPut32(info + 20, uint32_t(bits.size()));
    recordPut32(info + 24, uint32_t(pixelsPerMetre(resolutionAcross)));
    recordPut32(info + 28, uint32_t(pixelsPerMetre(resolutionDown)));
    recordPut32(info + 32, uint32_t(entries));
    recordPut32(info + 36, uint32_t(entries));
    putPalette(info + kInfoHeaderSize);
    return pictureDataFromDib(header.data(), header.size(), bits.data(), bits.size(), uint32_t(bits.size()));
}

Handle exportIndexedPicture(const ExportImage& image) {
    // Stricter than the stride test of the shared builder: the rows must be padded to 4, so a
    // width of 5 needs 8 bytes. The builder checks the pixels, the table and the sides.
    if (image.kind != kExportImageIndexed || image.rowBytes < paddedRow(image.width)) return nullptr;
    return pictureDataFromIndexedPixels(image.pixels, image.rowBytes, image.width, image.height, image.colourTable,
                                        image.colourCount, image.resolutionAcross, image.resolutionDown, nullptr);
}

void indexPixelsByPalette(const ExportImage& image, uint8_t* indices, const uint8_t palette[256][4],
                          const PictureColourTransform& transform, uint8_t* mask) {
    // An inactive transform is compared on colour alone, whatever its flag says. With four bytes,
    // equal colours of different alpha can match different entries.
    const bool fourBytes = isColourTransformActive(transform) && transform.compareFourBytes;
    const int64_t maskRowBytes = paddedRow((int64_t{image.width} + 7) / 8);
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* in = image.pixels + int64_t{y} * image.rowBytes;
        for (int32_t x = 0; x < image.width; ++x) {
            const uint8_t* p = in + int64_t{x} * 4;
            // The pixel's bytes in the palette's order: red, green, blue, alpha.
            const uint8_t wanted[4] = {p[2], p[1], p[0], p[3]};
            uint8_t index = 0;
            // The search stops at the first match, so among duplicate entries the lowest index
            // wins. A pixel without a match keeps 0 and cannot be told from a real match with
            // entry 0.
            for (int32_t k = 0; k < 256; ++k)
                if (std::memcmp(palette[k], wanted, fourBytes ? 4 : 3) == 0) {
                    index = uint8_t(k);
                    break;
                }
            // Index rows are packed at width bytes with no padding, so whoever reads them must use
            // the width as the stride.
            indices[int64_t{y} * image.width + x] = index;
            if (mask && transform.makeMask && p[3] != 0)
                mask[int64_t{y} * maskRowBytes + x / 8] |= uint8_t(0x80 >> (x % 8));
        }
    }
}

namespace {

// The system palette: the 216 colours of the six-level cube (0, 51, ..., 255 in each
// component), then 40 greys between its own.
struct SystemPaletteTables {
    // The cube entry of levels r, g and b is 36r + 6g + b, so white is 215. The greys fill 216 to
    // 255, from 6 to 248. The fourth byte of every entry stays 0.
    uint8_t palette[256][4] = {};
    uint8_t inverse[4096] = {};  // red / 16 x 256 + green / 16 x 16 + blue / 16
    SystemPaletteTables() {
        int32_t k = 0;
        for (int32_t r = 0; r < 6; ++r)
            for (int32_t g = 0; g < 6; ++g)
                for (int32_t b = 0; b < 6; ++b, ++k)
                    palette[k][0] = uint8_t(51 * r), palette[k][1] = uint8_t(51 * g), palette[k][2] = uint8_t(51 * b);
        for (int32_t i = 1; k < 256; ++i, ++k)
            palette[k][0] = palette[k][1] = palette[k][2] = uint8_t(i * 255 / 41);
        // Each cell of 16 levels a component takes the entry nearest the cell's share of
        // the range (17 levels a cell), so that the first cell is black and the last white.
        for (int32_t cell = 0; cell < 4096; ++cell) {
            // Each 4-bit part times 17 spans 0 to 255 exactly. Cell 0x888 wants 136 in each
            // component and finds the grey 136 at entry 237.
            const int32_t want[3] = {(cell >> 8) * 17, (cell >> 4 & 0xF) * 17, (cell & 0xF) * 17};
            int32_t best = 0, bestDistance = INT32_MAX;
            for (int32_t e = 0; e < 256; ++e) {
                int32_t d = 0;
                for (int32_t c = 0; c < 3; ++c) d += (want[c] - palette[e][c]) * (want[c] - palette[e][c]);
                // Squared distance is enough for ranking. The strict comparison keeps the lowest
                // index on a tie, which makes the table the same on every run.
                if (d < bestDistance) best = e, bestDistance = d;
            }
            inverse[cell] = uint8_t(best);
        }
    }
};
const SystemPaletteTables& systemPaletteTables() {
    // Built on the first call, about a million distance tests, and kept until the program ends, so
    // references into it remain valid.
    static const SystemPaletteTables tables;
    return tables;
}
// The error each row starts with is twice its entry, so that rows do not all dither alike.
constexpr int8_t kDitherRowStarts[16] = {-8, 0, -6, 2, 4, -4, 6, -2, -5, 3, -7, 1, 7, -1, 5, -3};

}  // namespace

const uint8_t (&systemPalette())[256][4] { return systemPaletteTables().palette; }

// Needs four-byte pixels, room for width x height indices and, if given, a cleared mask with
// padded rows. It checks none of this; exportIndexedPictureWithOptions does so before calling.
void ditherToSystemPalette(const ExportImage& image, uint8_t* indices, uint8_t* mask) {
    const SystemPaletteTables& t = systemPaletteTables();
    const int64_t maskRowBytes = paddedRow((int64_t{image.width} + 7) / 8);
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* in = image.pixels + int64_t{y} * image.rowBytes;
        int32_t error[3];
        // The starts run from -16 to 14 and repeat every 16 rows. Nothing is carried over from the
        // row above.
        error[0] = error[1] = error[2] = 2 * kDitherRowStarts[y % 16];
        for (int32_t x = 0; x < image.width; ++x) {
            const uint8_t* p = in + int64_t{x} * 4;
            // The pixel's bytes are blue, green, red, alpha.
            int32_t want[3];
            // Clamping keeps each component in 0 to 255, without which the shifts below could
            // index outside the inverse table.
            for (int32_t c = 0; c < 3; ++c) want[c] = std::clamp(int32_t(p[2 - c]) + error[c], 0, 255);
            // Packs the top four bits of each component as red, green, blue. Green is only masked
            // because its high bits already sit in the middle place.
            const uint8_t index = t.inverse[(want[0] >> 4) << 8 | (want[1] & 0xF0) | want[2] >> 4];
            // The error is taken from the clamped value, so what clamping cut off is not carried
            // on. Grey 128 at the start of row 0 becomes 112, gets the grey 118 and passes on -6;
            // the next 128 becomes 122, gets 118 again and passes on 4.
            for (int32_t c = 0; c < 3; ++c) error[c] = want[c] - t.palette[index][c];
            indices[int64_t{y} * image.width + x] = index;
            if (mask && p[3] != 0) mask[int64_t{y} * maskRowBytes + x / 8] |= uint8_t(0x80 >> (x % 8));
        }
    }
}

// Fills an index buffer and a mask buffer of its own, then hands both to
// pictureDataFromIndexedPixels, which pads and flips them. Kind 2 is refused because both index
// makers read four bytes a pixel.
Handle exportIndexedPictureWithOptions(const ExportImage& image, int32_t option,
                                       const PictureColourTransform* transform) {
    if (option != 1 && option != 2 && option != 3) return nullptr;
    // The colourisation palette of options 1 and 2 comes from the transform; dithering to
    // the system palette (option 3) needs none.
    if ((option != 3 && !transform) || !directImageFits(image, int64_t{image.width} * 4) ||
        image.kind == kExportImageRgb)
        return nullptr;
    uint8_t palette[256][4];
    if (option == 3)
        std::memcpy(palette, systemPalette(), sizeof palette);
    else
        transformColourisationPalette(*transform, palette);
    std::vector<uint8_t> indices, mask;
    try {
        indices.assign(size_t(image.width) * size_t(image.height), 0);
        // The mask is allocated in all cases, as both index makers receive its address.
        mask.assign(size_t(paddedRow((int64_t{image.width} + 7) / 8)) * size_t(image.height), 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // The transform may be null with option 3. Dithering fills the mask regardless, and this
    // decides whether it is used.
    const bool masked = transform && transform->makeMask;
    if (option == 3)
        ditherToSystemPalette(image, indices.data(), mask.data());
    else
        indexPixelsByPalette(image, indices.data(), palette, *transform, mask.data());
    // Both palettes hold red first, while the builder wants 0x00RRGGBB. The fourth byte is dropped
    // here, having served only for matching.
    uint32_t table[256];
    for (int32_t k = 0; k < 256; ++k)
        table[k] = uint32_t(palette[k][0]) << 16 | uint32_t(palette[k][1]) << 8 | palette[k][2];
    // The stride is the plain width because the index rows are packed.
    return pictureDataFromIndexedPixels(indices.data(), image.width, image.width, image.height, table, 256,
                                        image.resolutionAcross, image.resolutionDown, masked ? mask.data() : nullptr);
}

Handle exportIndexedPictureGreyRamp(const ExportImage& image, int32_t option, const PictureColourTransform* transform) {
    if (image.kind != kExportImageIndexed) return nullptr;
    // Anything that rules out a ramp falls back to the image's own table instead of failing. The
    // table is tested here because its first entry is read below.
    if ((option != 1 && option != 2) || !transform || !isColourTransformActive(*transform) || !image.colourTable ||
        image.colourCount < 1 || image.colourCount > 256)
        return exportIndexedPicture(image);
    uint8_t palette[256][4];
    transformColourisationPalette(*transform, palette);
    const uint32_t first = image.colourTable[0];
    const uint8_t rgb[3] = {uint8_t(first >> 16), uint8_t(first >> 8), uint8_t(first)};
    int32_t match = -1;
    // Only the first equal entry counts: if the colour stands at both 10 and 255, the match is 10
    // and the descending ramp is not chosen. No match leaves -1, with the same result.
    for (int32_t k = 0; k < 256 && match < 0; ++k)
        if (std::memcmp(palette[k], rgb, 3) == 0) match = k;
    std::vector<uint32_t> ramp(size_t(image.colourCount));
    fillGreyRamp(ramp.data(), image.colourCount, match == 254 || match == 255);
    // The ramp's entries hold their byte four times: read as 0x00RRGGBB they are the grey.
    for (uint32_t& e : ramp) e &= 0xFFFFFF;
    // A shallow copy that leaves the caller's image and table alone. It borrows the ramp, which
    // lives until the record has been made.
    ExportImage grey = image;
    grey.colourTable = ramp.data();
    return exportIndexedPicture(grey);
}

Handle ImageExporterKinds0to3::exportPicture() { return exportRgbPictureMaybeMasked(image_, false); }

Handle ImageExporterKinds0to3::exportPictureWithOptions() {
    if (option_ >= 1 && option_ <= 3) return exportIndexedPictureWithOptions(image_, option_, transform());
    // The matching flag that indexPixelsByPalette reads clear, or the mask flag set: masked.
    const PictureColourTransform* t = transform();
    // Without a transform the record is plain.
    return exportRgbPictureMaybeMasked(image_, t && (!t->compareFourBytes || t->makeMask));
}

Handle ImageExporterKind4::exportPicture() {
    return image_.kind == kExportImageIndexed ? exportIndexedPicture(image_) : nullptr;
}

Handle ImageExporterKind4::exportPictureWithOptions() {
    return exportIndexedPictureGreyRamp(image_, option_, transform());
}

namespace {

// The exporter of the image's kind, or none outside 0 to 4.
std::unique_ptr<ImageExporter> exporterFor(const ExportImage& image, int32_t option, const void* data) {
    // The exporter keeps a reference to the image and the bare data pointer, so both must outlive
    // it. The two callers below use it and drop it within one call.
    const int32_t kind = imageKind(image);
    if (kind >= kExportImagePresence && kind <= kExportImagePremultiplied)
        return std::make_unique<ImageExporterKinds0to3>(image, option, data);
    if (kind == kExportImageIndexed) return std::make_unique<ImageExporterKind4>(image, option, data);
    return nullptr;
}

}  // namespace

Handle pictureHandleFromImage(const ExportImage& image) {
    std::unique_ptr<ImageExporter> exporter = exporterFor(image, 0, nullptr);
    return exporter ? exporter->exportPicture() : nullptr;
}

Handle pictureHandleFromImageWithOptions(const ExportImage& image, int32_t option, const void* data) {
    std::unique_ptr<ImageExporter> exporter = exporterFor(image, option, data);
    return exporter ? exporter->exportPictureWithOptions() : nullptr;
}

Handle pictureHandleFromSurface(const ImageSurface& surface) {
    const Raster& raster = surface.raster();
    // Refusing large sides before the copy also bounds the size of the buffer allocated below.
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
            // The raster's value has blue in its lowest byte, so this writes blue, green, red, the
            // order of 24-bit bitmap rows.
            out[3 * x] = uint8_t(rgb), out[3 * x + 1] = uint8_t(rgb >> 8), out[3 * x + 2] = uint8_t(rgb >> 16);
        }
    }
    // The image borrows the buffer, which must stay alive until the export below returns. Rows are
    // still top first here, and the exporter flips them.
    image.pixels = rows.data();
    return pictureHandleFromImage(image);
}

int32_t apiPictureHandleFromImage(ImageSurface* image, Handle* out) {
    ApiCall call;
    if (!image) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    *out = pictureHandleFromSurface(*image);
    // By now the result has been stored, so on failure the caller's place holds null. Every
    // refusal of the surface, its depth or size included, is reported with this one code.
    return *out ? 0 : call.fail(kApiStorageFailure);
}
