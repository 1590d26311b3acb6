// Preview records of the open raster picture.
#include "pictures/boxes/tiff_preview.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "colour/colour_model.h"
#include "colour/colour_space_stack.h"
#include "colour/colour_state_stack.h"
#include "colour/display_palette.h"
#include "document/open/file_progress.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "modules/hook_bus.h"
#include "pictures/boxes/item_tiff_pictures.h"
#include "pictures/boxes/picture_data.h"
#include "pictures/records/picture_file_record.h"
#include "pictures/raster/tiff_reader.h"
#include "pictures/raster/tiff_tag_table.h"
#include "toolbox/bitmaps.h"
#include "toolbox/fixed_math.h"
#include "toolbox/metafile.h"
#include "toolbox/record_layout.h"
#include "toolbox/user_cancel.h"

namespace {

// Stored in the first four bytes of the colour state that readTiffPreview pushes.
constexpr int32_t kPreviewColourState = 4;
// Both destinations allow dithering, but only the screen one shows progress.
constexpr int16_t kScreenDestination = 0, kOffScreenRendering = -1;
constexpr int32_t kBitmapFileHeaderBytes = 14;
constexpr uint16_t kMetaStretchDib = 0xF43;
// The masked metafile paints its mask with the OR code and then its image with the AND code.
constexpr uint32_t kRopSourcePaint = 0x00EE0086, kRopSourceAnd = 0x008800C6;
// 4 + 2 + 4 + 2 + 16 = 28 bytes before the bitmap's info header.
constexpr int32_t kStretchDibFixedBytes = 28;  // size, function, raster operation, usage, 8 positions
// Limits for the unit scale in buildMaskedPictureMetafile: they stop its doubling and do not
// shrink a picture that is already larger.
constexpr int32_t kMaxMetafileSide = 16384;
constexpr int32_t kMaxMetafileUnitsPerInch = 720;

// Pixels per metre of a resolution in dots per inch, rounded.
int32_t pixelsPerMetre(int32_t dpi) { return int32_t((int64_t(dpi) * 10000 / 127 + 1) / 2); }

// 1, 4 and 8 bits give 2, 16 and 256 entries; 24 bits stores colours directly and has no table.
int32_t tableEntries(int32_t depth) { return depth < 24 ? 1 << depth : 0; }

bool putDibHeader(uint8_t* at, int32_t width, int32_t height, int32_t depth, int32_t dpi) {
    DibHeader h;
    // The header wants pixels per metre: 72 dots per inch becomes 2835.
    if (!DibInfoHeaderSet(&h, width, height, depth, pixelsPerMetre(dpi))) return false;
    writeRecord(h, at, false);
    return true;
}

// The colour table of a preview: the standard palette or a grey ramp.
void putColourTable(uint8_t* at, int32_t depth, bool palette) {
    // previewDepth pairs the palette with 8 bits only, whose table has room for 256 entries.
    if (palette) {
        StandardPaletteFill(at);
        return;
    }
    const int32_t n = tableEntries(depth);
    // The step spreads the entries over 0 to 255: 0 and 255 for 1 bit, 0, 17, 34 up to 15 * 17 =
    // 255 for 4 bits, and each grey for 8 bits.
    const int32_t step = depth == 1 ? 255 : depth == 4 ? 17 : 1;
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t grey = uint8_t(std::min(i * step, 255));
        at[4 * i] = at[4 * i + 1] = at[4 * i + 2] = grey, at[4 * i + 3] = 0;
    }
}

// The extents are cut to 16 bits without a test, so callers check the sides against
// kPictureMaxSide first. The flag and the mode word are set together from one argument.
void putHeader(uint8_t* block, int32_t size, int32_t width, int32_t height, int16_t dataKind, bool flagged) {
    PictureDataHeader h{};
    h.totalSize = size;
    h.extentRight = int16_t(width);
    h.extentBottom = int16_t(height);
    h.dataKind = dataKind;
    h.flags = flagged ? kPictureDataTransparentFlag : 0;
    h.modeWord = flagged ? kModeWordTransparent : 0;
    writeRecord(h, block, false);
}

// One StretchDIBits record of a bitmap at `at`; the offset of its rows, or -1 when its
// info header cannot describe the bitmap.
int32_t putStretchRecord(uint8_t* block, int32_t at, int32_t width, int32_t height, int32_t depth, bool maskTable,
                         bool palette, int32_t dpi, uint32_t rop) {
    const int32_t dib = kInfoHeaderSize + 4 * tableEntries(depth) + int32_t(DibSize(width, height, depth));
    uint8_t* r = block + at;
    // Metafile record sizes count 16-bit words, hence the halving.
    recordPut32(r, uint32_t((kStretchDibFixedBytes + dib) / 2));
    recordPut16(r + 4, kMetaStretchDib);
    recordPut32(r + 6, rop);
    recordPut16(r + 10, 0);  // colours from the table
    // Each group runs height, width, y, x, first for the source and then for the destination.
    // Equal sizes draw one pixel per window unit, matching the window extent that
    // buildMaskedPictureMetafile sets.
    const int16_t positions[8] = {int16_t(height), int16_t(width), 0, 0, int16_t(height), int16_t(width), 0, 0};
    for (int i = 0; i < 8; ++i) recordPut16(r + 12 + 2 * i, uint16_t(positions[i]));
    if (!putDibHeader(r + kStretchDibFixedBytes, width, height, depth, dpi)) return -1;
    uint8_t* table = r + kStretchDibFixedBytes + kInfoHeaderSize;
    // A clear mask bit paints black, which an OR leaves without effect; a set bit paints white,
    // which turns the destination white.
    if (maskTable) {
        recordPut32(table, 0);
        recordPut32(table + 4, 0xFFFFFF);
    } else {
        putColourTable(table, depth, palette);
    }
    // An offset rather than a pointer, so that it still holds if the Handle's block moves before
    // the rows are written.
    return at + kStretchDibFixedBytes + kInfoHeaderSize + 4 * tableEntries(depth);
}

struct PreviewDepth {
    int32_t depth;
    bool palette;
};

// Kinds above kPreviewPalette get 24 bits, as does grey when a module asked for the deep form.
// Remaining grey is 8 bits with the caller's deep flag and 4 without. The palette flag comes with
// 8 bits only.
PreviewDepth previewDepth(int16_t kind, bool deep, bool deepGrey) {
    if (kind > kPreviewPalette || (kind == kPreviewGrey && deepGrey)) return {24, false};
    if (kind == kPreviewPalette) return {8, true};
    if (kind == kPreviewBilevel) return {1, false};
    return {deep ? 8 : 4, false};
}

// The scale of one axis: the effective resolution over the one asked for, a step smaller
// when the output at that scale would fall short of the picture at the resolution.
Fixed axisScale(Fixed fileResolution, int32_t output, int32_t image, Fixed resolution) {
    // Pixel counts as they are: as Fixed numbers they would pass 32 bits past 32767.
    const Fixed effective = FixedMulDiv(fileResolution, output, std::max(image, 1));
    // A picture of 3000 pixels at 300 dots per inch, put out as 720 pixels, has an effective
    // resolution of 72; asked for at 72, its scale is 1.0.
    Fixed scale = FixedDivide(effective, resolution);
    // The pixels the picture should cover at the asked resolution, 3000 * 72 / 300 = 720 in that
    // example. A scale rounded up could give one pixel less when the output is divided by it, so
    // it drops by 1/65536, but not to zero.
    const int64_t wanted = int64_t(image) * resolution / std::max<Fixed>(fileResolution, 1);
    if (scale > 1 && int64_t(output) * kFixedOne / scale < wanted) --scale;
    return scale;
}

// Reads the colour samples and the alpha byte of one pixel of a converted band.
struct BandPixel {
    // Held by reference, so the reader must not outlive the format it was made from.
    const PixelFormat& f;
    uint8_t colour(const uint8_t* px, int32_t c) const {
        // A 16-bit sample gives its second byte, the high one in little-endian order, so callers
        // get 8-bit levels at either depth.
        const uint8_t* at = px + f.colourOffset + (f.depth == 16 ? 2 * c : c);
        return f.depth == 16 ? at[1] : at[0];
    }
    uint8_t alpha(const uint8_t* px) const {
        // Without an extra channel the pixel counts as opaque, so a mask built from it covers the
        // whole picture.
        if (!f.extraChannels) return 0xFF;
        const uint8_t* at = f.extraPlacement == kExtraBeforeColour ? px + f.leadBytes
                                                                   : px + f.colourOffset + f.channels * (f.depth == 16 ? 2 : 1);
        return f.depth == 16 ? at[1] : at[0];
    }
};

// Reads three samples, so it suits RGB bands only; both callers use it for palette output.
bool isWhite(const BandPixel& pixel, const uint8_t* px) {
    return pixel.colour(px, 0) == 255 && pixel.colour(px, 1) == 255 && pixel.colour(px, 2) == 255;
}

}  // namespace

// A picture data record of a bitmap; the offset of its rows in *bits.
Handle newPreviewBitmapRecord(int32_t width, int32_t height, int32_t depth, int32_t dpi, bool palette, bool flagged,
                       int32_t* bits) {
    // Worked out in 64 bits, so that a bitmap too large for a Handle is seen by the test below
    // instead of wrapping to a small size.
    const int64_t table = 4 * int64_t(tableEntries(depth));
    const int64_t rows = DibSize(width, height, depth);
    const int64_t size = kPictureInfoHeaderAt + kInfoHeaderSize + table + rows;
    if (width < 1 || height < 1 || width > kPictureMaxSide || height > kPictureMaxSide || size > 0x7FFFFFFF)
        return Handle();
    Handle record = HandleNewClear(int32_t(size));
    if (!record) return record;
    uint8_t* b = *record;
    putHeader(b, int32_t(size), width, height, kPictureDataBitmap, flagged);
    uint8_t* file = b + kPictureFileHeaderAt;
    file[0] = 'B', file[1] = 'M';
    // The file size leaves out the record's own header, which lies before the 'BM' mark.
    recordPut32(file + 2, uint32_t(size - kPictureFileHeaderAt));
    // Counted from the 'BM' mark: 14 + 40 + 1024 = 1078 for 8 bits and 54 for 24.
    recordPut32(file + 10, uint32_t(kBitmapFileHeaderBytes + kInfoHeaderSize + table));
    if (!putDibHeader(b + kPictureInfoHeaderAt, width, height, depth, dpi)) {
        // The record has no owner yet, so it is freed here; *bits is written only on success.
        HandleDispose(record);
        return Handle();
    }
    putColourTable(b + kPictureInfoHeaderAt + kInfoHeaderSize, depth, palette);
    *bits = int32_t(kPictureInfoHeaderAt + kInfoHeaderSize + table);
    return record;
}

uint8_t standardPaletteIndex(uint16_t rgb12) {
    // Widens four bits to 0..255 and rounds to the nearest of six levels 51 apart: 8 gives 136,
    // and (136 + 25) / 51 = 3.
    auto level = [](int v4) { return (v4 * 17 + 25) / 51; };
    // The levels are the digits of a base-6 number, red highest, so black is 0 and 0xFFF is 5 * 36
    // + 5 * 6 + 5 = 215.
    return uint8_t(level(rgb12 >> 8 & 0xF) * 36 + level(rgb12 >> 4 & 0xF) * 6 + level(rgb12 & 0xF));
}

// Turns one line of a converted band into a bitmap row without dithering. first skips pixels at
// the left of the band, while out receives them from its own start. Padding at the row's end is
// not touched.
void writeBitmapRow(const PixelFormat& f, const uint8_t* in, int32_t first, int32_t count, int32_t depth, bool palette,
                    uint8_t* out) {
    const BandPixel pixel{f};
    if (depth == 1) {
        // Bits from the first column on, shifted to the row's start.
        for (int32_t x = 0; x < count; ++x) {
            // With first = 3, the input bit 0x10 of byte 0 lands in output bit 0x80. Bits are
            // cleared as well as set, so the row's earlier content does not matter.
            const int32_t b = first + x;
            if (in[b >> 3] & (0x80 >> (b & 7))) out[x >> 3] |= uint8_t(0x80 >> (x & 7));
            else out[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
        }
        return;
    }
    const uint8_t* start = in + int64_t(first) * f.bytesPerPixel;
    int32_t lastInk = count;  // the first of the trailing white pixels
    if (palette) {
        while (lastInk > 0 && isWhite(pixel, start + int64_t(lastInk - 1) * f.bytesPerPixel)) --lastInk;
    }
    for (int32_t x = 0; x < count; ++x) {
        const uint8_t* px = start + int64_t(x) * f.bytesPerPixel;
        if (depth == 24) {
            // Bitmap rows hold blue, green, red, so the samples are written in reverse; a grey
            // band repeats its single sample three times.
            const bool grey = f.channels == 1;
            out[3 * x] = pixel.colour(px, grey ? 0 : 2);
            out[3 * x + 1] = pixel.colour(px, grey ? 0 : 1);
            out[3 * x + 2] = pixel.colour(px, 0);
        } else if (palette) {
            // Each sample keeps its top four bits: 200, 100, 50 become 12, 6, 3, then levels 4, 2,
            // 1, and index 4 * 36 + 2 * 6 + 1 = 157.
            out[x] = x >= lastInk ? kStandardWhiteIndex
                                  : standardPaletteIndex(uint16_t((pixel.colour(px, 0) >> 4) << 8 |
                                                                  (pixel.colour(px, 1) >> 4) << 4 | pixel.colour(px, 2) >> 4));
        } else if (depth == 4) {
            // Even columns fill the high nibble and odd ones the low, each keeping the other. A
            // sample of 200 is stored as 12, which the grey ramp shows as 204.
            const uint8_t v = pixel.colour(px, 0) & 0xF0;
            out[x >> 1] = uint8_t((x & 1) ? (out[x >> 1] & 0xF0) | (v >> 4) : (out[x >> 1] & 0x0F) | v);
        } else {
            // An RGB band written at 8 bits without the palette, as deep grey is, gives its first
            // sample.
            out[x] = pixel.colour(px, 0);
        }
    }
}

PreviewDither::PreviewDither(int32_t depth, bool palette) {
    // Each table is indexed by a level plus its offset, so that the error carried from the
    // pixel before may take the level out of 0..255: the palette's clamps it, the 4-bit
    // grey one gives the nibble's level (written twice, as the grey ramp steps by 17).
    if (palette) {
        // 256 entries either side are enough: a carried error lies within -255..255, so the index
        // runs from 1 to 766 of 768.
        offset_ = 256;
        table_.assign(768, 0);
        for (int32_t i = 256; i < 512; ++i) table_[size_t(i)] = uint8_t(i - 256);
        std::fill(table_.begin() + 512, table_.end(), uint8_t(255));
    } else if (depth == 4) {
        // The nibble's level differs from the value by at most 15, so 16 spare entries on each
        // side hold the carried error: -15 maps to index 1 and 270 to 286.
        offset_ = 16;
        table_.assign(288, 0);
        // 200 is 0xC8 and becomes 0xCC, or 204.
        for (int32_t v = 0; v < 256; ++v) table_[size_t(v + 16)] = uint8_t((v & 0xF0) | (v >> 4));
        std::fill(table_.begin() + 272, table_.end(), uint8_t(255));
    }
}

uint8_t PreviewDither::level(int32_t value) const {
    // The constructor leaves the table empty when neither form applies, so a level may be asked
    // for only from a dither made for the palette or for 4 bits.
    return table_[size_t(std::clamp(value + offset_, 0, int32_t(table_.size()) - 1))];
}

// Carries the error along a single row: it starts at zero on each call, so rows do not depend on
// each other or on band limits.
void PreviewDither::writeRow(const PixelFormat& f, const uint8_t* in, int32_t count, uint8_t* out) const {
    const BandPixel pixel{f};
    // The offset tells the two tables apart: 16 is 4-bit grey, and anything else here is the
    // palette.
    if (offset_ == 16) {
        int32_t error = 0;
        for (int32_t x = 0; x < count; ++x) {
            const int32_t wanted = pixel.colour(in + int64_t(x) * f.bytesPerPixel, 0) + error;
            const uint8_t shown = level(wanted);
            // Four pixels of 200 show as 204, 204, 204, 187: the errors -4, -8 and -12 lower the
            // fourth to 188, whose nibble is one step darker.
            error = wanted - shown;
            out[x >> 1] = uint8_t((x & 1) ? (out[x >> 1] & 0xF0) | (shown >> 4) : (out[x >> 1] & 0x0F) | (shown & 0xF0));
        }
        return;
    }
    int32_t lastInk = count;
    while (lastInk > 0 && isWhite(pixel, in + int64_t(lastInk - 1) * f.bytesPerPixel)) --lastInk;
    int32_t error[3] = {};
    for (int32_t x = 0; x < count; ++x) {
        // The white tail is written directly, so error left from the last ink does not put specks
        // in a blank right margin.
        if (x >= lastInk) {
            out[x] = kStandardWhiteIndex;
            continue;
        }
        uint8_t rgb[3];
        // The level is clamped to 0..255 and the error below is taken from the clamped value, so
        // any excess is dropped rather than passed on, unlike in the grey branch.
        for (int c = 0; c < 3; ++c) rgb[c] = level(pixel.colour(in + int64_t(x) * f.bytesPerPixel, c) + error[c]);
        out[x] = standardPaletteIndex(uint16_t((rgb[0] >> 4) << 8 | (rgb[1] >> 4) << 4 | rgb[2] >> 4));
        uint8_t shown[3];
        // The error is measured against the colour the chosen index really shows, so it includes
        // both the cut to four bits and the rounding to the palette.
        standardPaletteColour(out[x], &shown[0], &shown[1], &shown[2]);
        for (int c = 0; c < 3; ++c) error[c] = rgb[c] - shown[c];
    }
}

// Fills the import parameters from nothing. deep here is the caller's flag or the module's answer,
// so it can be set while previewDepth still receives the two separately.
void initPreviewParameters(int16_t kind, Fixed resolution, TiffImportParameters* p, int16_t deep) {
    *p = TiffImportParameters{};
    p->outputKind = kind;
    FourCharCode space = 0;
    currentColourSpace(&space);
    // Falls back to the display's colour space when the current one is reported as 0.
    p->colourSpace = space ? space : kDisplayColourSpace;
    p->outputColourSpace = kind > kPreviewGrey || (kind == kPreviewGrey && deep) ? kRgbModel : kGreyModel;
    p->xResolution = p->yResolution = resolution;
    // Samples are converted at 8 bits even for a 4-bit preview; the row writers do the narrowing.
    p->format.depth = kind == kPreviewBilevel ? 1 : 8;
    p->format.inverted = (kind == kPreviewBilevel || kind == kPreviewGrey) && !deep;
    const bool mask = tiffReaderGlobals().alphaMask;
    p->format.extraChannels = p->format.maskChannel = mask;
    // An RGB pixel has one byte ahead of its colours either way: the alpha with a mask, a lead
    // byte without. BandPixel finds the alpha by this placement.
    p->format.extraPlacement = p->outputColourSpace == kRgbModel ? kExtraBeforeColour : kExtraAfterColour;
    p->format.leadBytes = p->outputColourSpace == kRgbModel && !mask;
    p->format.fillMode = kFillWhite;
    p->bandBudget = 0;
    if (countHookHandlers(kPreviewChainHook) > 0) {
        struct {
            uint8_t reserved[8];
            uint32_t fileType;
            uint8_t answer;
            uint8_t pad[3];
        } block{};
        block.fileType = tiffImportState() ? tiffImportState()->fileType : 0;
        // Preset to 1, so the chain set-up is skipped only when a module clears it.
        block.answer = 1;
        callHookHandlers(kHookAllModules, kPreviewChainHook, &block, 0, nullptr);
        if (block.answer == 0) p->skipChainSetUp = 1;
    }
}

// Builds a metafile that draws a 1-bit mask and then the image, and hands back the offsets of both
// sets of rows in *bits for the caller to fill. Returns a null Handle for a bad size, a failed
// header or no memory.
Handle buildMaskedPictureMetafile(int32_t width, int32_t height, int32_t depth, Fixed resolution,
                                  MaskedMetafileBits* bits, bool palette) {
    if (width < 1 || height < 1 || width > kPictureMaxSide || height > kPictureMaxSide) return Handle();
    const int32_t dpi = std::max((resolution + 0x8000) >> 16, 1);
    // Units per inch of a scale k: the resolution times k, rounded (a fractional resolution
    // is not rounded before it is multiplied).
    auto unitsPerInch = [&](int64_t k) { return std::max<int64_t>((int64_t(resolution) * k + 0x8000) >> 16, 1); };
    int32_t k = 1;
    // Doubling the units keeps more of a fractional resolution: 72.4 is 72 units per inch at k = 1
    // but 579 at k = 8, or 72.375. For 1000 by 800 pixels at 72, k stops at 8 with 576 units per
    // inch, since 16 would need 1152.
    while (int64_t(width) * k * 2 < kMaxMetafileSide && int64_t(height) * k * 2 < kMaxMetafileSide &&
           unitsPerInch(int64_t(k) * 2) <= kMaxMetafileUnitsPerInch)
        k *= 2;
    // The 8 bytes are the mask's two table entries.
    const int64_t maskDib = kInfoHeaderSize + 8 + DibSize(width, height, 1);
    const int64_t imageDib = kInfoHeaderSize + 4 * int64_t(tableEntries(depth)) + DibSize(width, height, depth);
    // Two window records of 10 bytes, the two bitmaps, and the closing record of 6; this sum must
    // match what is written below.
    const int64_t records = 10 + 10 + (kStretchDibFixedBytes + maskDib) + (kStretchDibFixedBytes + imageDib) + 6;
    const int64_t size = kPictureRecordsAt + records;
    if (size > 0x7FFFFFFF) return Handle();
    // Cleared memory is needed, not just tidy: the mask rows are filled later by setting bits
    // only.
    Handle record = HandleNewClear(int32_t(size));
    if (!record) return record;
    uint8_t* b = *record;
    putHeader(b, int32_t(size), width, height, kPictureDataMetafile, false);
    PlaceableMetafileHeader placeable{};
    placeable.key = kPlaceableMetafileKey;
    placeable.right = int16_t(width * k);
    placeable.bottom = int16_t(height * k);
    placeable.unitsPerInch = uint16_t(std::min<int64_t>(unitsPerInch(k), UINT16_MAX));
    // Covers the fields set above, so it has to come last.
    placeable.checksum = placeableChecksum(placeable);
    writeRecord(placeable, b + kPictureFileHeaderAt, false);
    MetafileHeader header{};
    header.type = 1;
    header.headerWords = 9;
    header.version = kMetafileVersion;
    // Counted in 16-bit words from the metafile header on, without the placeable header before it.
    header.sizeWords = uint32_t((size - kPictureMetafileAt) / 2);
    header.largestRecordWords = uint32_t((kStretchDibFixedBytes + std::max(maskDib, imageDib)) / 2);
    writeRecord(header, b + kPictureMetafileAt, false);
    int32_t at = kPictureRecordsAt;
    // Parameters go y before x, so the height precedes the width. The fourth value of each row is
    // not written.
    const uint16_t window[2][4] = {{kMetaSetWindowOrg, 0, 0, 0}, {kMetaSetWindowExt, uint16_t(height), uint16_t(width), 0}};
    for (const auto& w : window) {
        recordPut32(b + at, 5);
        recordPut16(b + at + 4, w[0]);
        recordPut16(b + at + 6, w[1]);
        recordPut16(b + at + 8, w[2]);
        at += 10;
    }
    // The order matters: the mask first whitens the covered pixels, then the AND puts the image's
    // colours there. Outside the mask, white image pixels leave the background as it was.
    bits->maskBits = putStretchRecord(b, at, width, height, 1, true, false, dpi, kRopSourcePaint);
    at = int32_t(at + kStretchDibFixedBytes + maskDib);
    bits->imageBits = putStretchRecord(b, at, width, height, depth, false, palette, dpi, kRopSourceAnd);
    if (bits->maskBits < 0 || bits->imageBits < 0) {
        HandleDispose(record);
        return Handle();
    }
    at = int32_t(at + kStretchDibFixedBytes + imageDib);
    // The closing record: three words long, function 0.
    recordPut32(b + at, 3);
    recordPut16(b + at + 4, 0);
    return record;
}

// Gives modules the chance to make the preview, and otherwise reads it under a colour state of its
// own. Both scales must hold values on entry, since the hook block starts with them.
OSErr readTiffPreview(Fixed resolution, Fixed* scaleAcross, Fixed* scaleDown, Handle* record, int16_t kind,
                      int16_t moduleWord, int16_t deep, uint8_t* masked) {
    *record = Handle();
    if (countHookHandlers(kTiffPreviewHook) > 0) {
        struct {
            uint8_t reserved[8];
            Fixed resolution, across, down;
            Handle* record;
            int16_t kind, moduleWord, deep, error;
            uint8_t masked;
        } block{};
        block.resolution = resolution;
        block.across = *scaleAcross;
        block.down = *scaleDown;
        block.record = record;
        block.kind = kind;
        block.moduleWord = moduleWord;
        block.deep = deep;
        callHookHandlers(kHookModuleOrder, kTiffPreviewHook, &block, 0, nullptr);
        *scaleAcross = block.across;
        *scaleDown = block.down;
        if (masked) *masked = block.masked;
        // If no handler fills the block, this is noErr with a null *record, so callers test the
        // record as well as the code.
        return block.error;
    }
    ColourStateRecord state{};
    const int32_t stateKind = kPreviewColourState;
    std::memcpy(state.head, &stateKind, 4);
    if (tiffImportState()) std::memcpy(state.head + 4, &tiffImportState()->ownerCode, 4);
    // The pop below depends on this answer, so the stack stays balanced when the push did not
    // take; the read between them has no early return.
    const bool pushed = colourStateStack(kColourStatePush, &state) == 1;
    const OSErr e = readTiffPreviewBitmap(resolution, scaleAcross, scaleDown, record, kind, moduleWord, deep, masked);
    if (pushed) colourStateStack(kColourStatePop, &state);
    return e;
}

// Converts the open picture band by band into a new record. A negative resolution asks for a quiet
// read: no progress, and the user's cancel is polled after each band. The scales are written
// before the record is made, so they may change even when an error is returned.
OSErr readTiffPreviewBitmap(Fixed resolution, Fixed* scaleAcross, Fixed* scaleDown, Handle* record, int16_t kind,
                            int16_t, int16_t deep, uint8_t* masked) {
    *record = Handle();
    if (masked) *masked = 0;
    if (!tiffImportState()) return -108;
    bool deepGrey = false;
    if (kind == kPreviewGrey && countHookHandlers(kDeepGreyPreviewHook) > 0) {
        uint8_t block[16] = {};
        callHookHandlers(kHookAllModules, kDeepGreyPreviewHook, block, 0, nullptr);
        // The block is zeroed, so with no answer from a module the preview stays in its ordinary
        // depth.
        deepGrey = block[12] != 0;
    }
    const bool quiet = resolution < 0;
    resolution = resolution < 0 ? -resolution : resolution;
    // Only the size counts from here on; zero is refused because axisScale divides by it.
    if (resolution <= 0) return paramErr;
    TiffImportParameters p;
    initPreviewParameters(kind, resolution, &p, deep || deepGrey);
    if (OSErr e = runTiffImport(&p)) {
        // An import that failed to start still has to be ended.
        endTiffImport();
        return e;
    }
    const TiffImport& im = tiffImport();
    const PreviewDepth d = previewDepth(kind, deep, deepGrey);
    const int32_t width = im.outputWidth, height = im.outputHeight;
    *scaleAcross = axisScale(tiffTagValue(kTagXResolution), width, tiffTagValue(kTagImageWidth), resolution);
    *scaleDown = axisScale(tiffTagValue(kTagYResolution), height, tiffTagValue(kTagImageLength), resolution);
    const int32_t dpi = std::max((resolution + 0x8000) >> 16, 1);
    const bool withMask = tiffReaderGlobals().alphaMask;
    int32_t bitsAt = 0;
    MaskedMetafileBits metafileBits;
    // The module's deep grey makes 24 bits but does not set the transparent flag; only the
    // caller's deep does.
    const bool flagged = kind > kPreviewPalette || (kind == kPreviewGrey && deep);
    Handle made = withMask ? buildMaskedPictureMetafile(width, height, d.depth, resolution, &metafileBits, d.palette)
                           : newPreviewBitmapRecord(width, height, d.depth, dpi, d.palette, flagged, &bitsAt);
    if (!made) {
        // Read before the import is ended, as that may change the last error. A size refused
        // without any memory error is reported as -108.
        const OSErr e = MemoryLastError();
        endTiffImport();
        return e ? e : OSErr(-108);
    }
    if (withMask) {
        // The metafile's record header is flagged as a bitmap's would be.
        PictureDataHeader header = readRecord<PictureDataHeader>(*made, false);
        header.flags = flagged ? kPictureDataTransparentFlag : 0;
        header.modeWord = flagged ? kModeWordTransparent : 0;
        writeRecord(header, *made, false);
        bitsAt = metafileBits.imageBits;
        if (masked) *masked = 1;
    }
    // Previews shown on screen at fewer bits than the picture has carry each pixel's
    // error to the next one along the line.
    const int16_t destination = drawingDestination();
    const int32_t pictureBits = tiffTagValue(kTagBitsPerSample) * tiffTagValue(kTagSamplesPerPixel);
    // A palette preview of a 24-bit picture is dithered, and so is 4-bit grey from 8-bit samples;
    // a palette preview of an 8-bit picture is not.
    const bool dithered = (destination == kScreenDestination || destination == kOffScreenRendering) &&
                          d.depth < 24 && d.depth < pictureBits && (d.palette || d.depth == 4);
    const PreviewDither dither(dithered ? d.depth : 0, dithered && d.palette);
    const bool showProgress = !quiet && destination == kScreenDestination;
    if (showProgress) ProgressUpdate(0, 100);
    const int64_t rowBytes = DibRowBytes(width, d.depth), maskRowBytes = DibRowBytes(width, 1);
    OSErr error = noErr;
    int32_t line = 0;
    while (!error && line < height) {
        TiffBandRequest request;
        // A missing or empty band ends the loop without an error; rows not reached keep their
        // zeros.
        if ((error = deliverTiffBand(&request)) != noErr || !request.band || request.lines <= 0) break;
        const PixelFormat& f = tiffImport().chain.destination;
        const BandPixel pixel{f};
        // Raw pointers into both blocks are used below, so neither may move until the band is
        // done.
        HandleLockScope bandLock(request.band), recordLock(made);
        HandleLock(request.band);
        HandleLock(made);
        // The second test stops a band with more lines than remain from writing outside the
        // record.
        for (int32_t y = 0; y < request.lines && line < height; ++y, ++line) {
            const uint8_t* in = *request.band + int64_t(y) * f.rowBytes;
            uint8_t* out = *made + bitsAt + int64_t(height - 1 - line) * rowBytes;
            uint8_t* maskOut = withMask ? *made + metafileBits.maskBits + int64_t(height - 1 - line) * maskRowBytes : nullptr;
            if (maskOut) {
                for (int32_t x = 0; x < width; ++x)
                    if (pixel.alpha(in + int64_t(x) * f.bytesPerPixel)) maskOut[x >> 3] |= uint8_t(0x80 >> (x & 7));
            }
            if (dithered) dither.writeRow(f, in, width, out);
            else writeBitmapRow(f, in, 0, width, d.depth, d.palette, out);
        }
        if (quiet && UserCancelled()) error = kPreviewCancelled;
        else if (showProgress) ProgressUpdate(int32_t(int64_t(line) * 100 / height), 100);
    }
    // Ended on every way out of the loop; its own code counts only when the reading had no error.
    const OSErr ended = endTiffImport();
    if (!error) error = ended;
    if (showProgress) ProgressUpdate(100, 0);
    if (error) {
        // A partly filled record is not handed out: *record is still null from the start.
        HandleDispose(made);
        return error;
    }
    *record = made;
    return noErr;
}

// Opens the box's picture, reads a preview no finer than the view needs, and closes it again. The
// caller owns the Handle returned; the two resolutions are written only on success.
Handle rasterPreviewOfBox(PictureBoxItem& box, Fixed scaleAcross, Fixed scaleDown, Fixed* dpiAcross, Fixed* dpiDown) {
    auto* content = dynamic_cast<PictureContent*>(box.content());
    const PictureFileRecord* file = content ? content->fileRecord() : nullptr;
    if (!file) return Handle();
    const uint32_t type = file->fileType;
    if (type != kTiffFileType && type != kContinuousToneFileType && type != kLineworkFileType) return Handle();
    Handle record;
    if (openItemTiffPicture(&box, 0, 0, 0, type) == noErr) {
        {
            const TiffImportState& s = *tiffImportState();
            const int16_t kind = s.channels > 1 ? kPreviewColour
                                 : tiffTagValue(kTagBitsPerSample) == 1 ? kPreviewBilevel
                                                                         : kPreviewGrey;
            // The picture's own resolution is the finest a preview needs.
            const Fixed wanted = FixedMultiply(72 * kFixedOne, std::max(std::abs(scaleAcross), std::abs(scaleDown)));
            // With a file at 300, a wanted 144 stays and 360 becomes 300. The upper limit is kept
            // at 1.0 or more, because std::clamp needs its limits in order.
            const Fixed resolution = std::clamp<Fixed>(wanted, kFixedOne, std::max(tiffTagValue(kTagXResolution), kFixedOne));
            Fixed across = 0, down = 0;
            uint8_t masked = 0;
            // Grey is read in 8 bits; the depth flag means nothing else to a bilevel or
            // colour preview but would leave a bilevel one's ink white.
            const int16_t deep = kind == kPreviewGrey ? 1 : 0;
            // The minus sign asks for the quiet read.
            if (readTiffPreview(-resolution, &across, &down, &record, kind, 0, deep, &masked) == noErr && record) {
                // The record's pixels are at the effective resolution of its cells.
                *dpiAcross = FixedMultiply(across, resolution);
                *dpiDown = FixedMultiply(down, resolution);
            }
        }
        // Runs after each successful open, whatever the preview returned, and once the reference
        // to the import state has gone out of scope.
        closeItemTiffPicture();
    }
    return record;
}
