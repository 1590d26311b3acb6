// Mask rows and bitmaps of the open raster picture.
#include "pictures/raster/tiff_masks.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "pictures/raster/tiff_import.h"
#include "pictures/raster/tiff_reader.h"
#include "pictures/raster/tiff_tag_table.h"
#include "toolbox/fixed_math.h"

namespace {

// Turns the open raster picture, or one of its extra channels, into one-bit mask rows at a reduced
// resolution. A caller either starts an import with startTiffMaskRows and pulls packed rows from
// the top down, or lets renderTiffMask do both, gather the rows in an offscreen bitmap and end the
// import. Picture rows come from the import's band output, channel rows from samples picked out of
// the decoded line and then thresholded. The work goes through the reader's shared globals and
// tags, so the values changed for a mask are saved and put back.
constexpr uint16_t kMaskBitmapFlags = 0x1441;  // shape mask, section, black and white, 1 bit

int32_t tag(int32_t t) { return tiffTagValue(t); }

// The alpha index set for a channel for as long as an object lives.
class ChannelIndex {
public:
    explicit ChannelIndex(int16_t channel) : saved_(tiffReaderGlobals().alphaIndex) {
        // Extra samples follow the colour samples: with 3 colours, channel 1 gives index 3 and
        // channel 2 gives index 4.
        if (channel > 0) tiffReaderGlobals().alphaIndex = int16_t(tag(kTagSamplesPerPixel) + channel - 1);
    }
    ~ChannelIndex() { tiffReaderGlobals().alphaIndex = saved_; }
    ChannelIndex(const ChannelIndex&) = delete;
    ChannelIndex& operator=(const ChannelIndex&) = delete;

private:
    int16_t saved_;
};

// A whole divisor that the reduction's 16.16 factor holds: 1 to 32767.
bool divisorFits(int32_t divisor) { return divisor >= 1 && divisor <= INT16_MAX; }

}  // namespace

// Higher percentages give lower levels: 0 gives 255, 50 gives 255 - 127 = 128 and 100 gives 0, at
// which no sample is below the level.
int32_t maskThresholdLevel(int32_t threshold) { return std::clamp(255 - threshold * 255 / 100, 0, 255); }

OSErr beginTiffMaskImport(int16_t kind, Handle* resources, int16_t channel, int32_t divisor) {
    // Checked before the shift, which a larger divisor would overflow; 32767 << 16 still fits a
    // Fixed.
    if (!divisorFits(divisor)) return paramErr;
    return startTiffMaskRows(kind, channel, Fixed(divisor << 16), resources);
}

OSErr startTiffMaskRows(int16_t kind, int16_t channel, Fixed factor, Handle* resources) {
    if (!tiffImportState()) return -108;
    if (factor < kFixedOne || channel < 0 || channel > tiffReaderGlobals().extraCount) return paramErr;
    if (kind == 0) kind = tag(kTagBitsPerSample) == 1 ? kImportBilevel : kImportGrey;
    if (kind > kImportGrey) kind = kImportGrey;
    if (resources) {
        // The handle's old contents go first, so a caller must not pass an uninitialised one. The
        // copy made below belongs to the caller.
        HandleDisposeClear(resources);
        // The first tag that holds a handle wins, with IPTC tried before Photoshop.
        for (int32_t t : {int32_t(kTagIptcResources), int32_t(kTagPhotoshopResources)}) {
            Handle raw = tiffTagHandle(t);
            if (!raw) continue;
            if (OSErr e = HandleDuplicateInto(raw, resources)) return e;
            break;
        }
    }
    TiffReaderGlobals& g = tiffReaderGlobals();
    // Stays off after this call, because the rows are read later; renderTiffMask restores it when
    // it is done.
    if (channel == 0) g.alphaMask = false;
    // Covers just the start of the import; tiffMaskRow sets the index again around every channel
    // row.
    ChannelIndex index(channel);
    // A picture at 300 with a factor of 4.0 is imported at 75.
    const Fixed x = FixedDivide(tag(kTagXResolution), factor), y = FixedDivide(tag(kTagYResolution), factor);
    return channel > 0 ? beginTiffMaskCellImport(x, y, kind) : beginTiffImport(x, y, kind, 0);
}

OSErr readTiffMaskRow(uint8_t* row, int16_t channel, int32_t threshold) { return tiffMaskRow(row, channel, threshold); }

// Expects the alpha index to be set by the caller, as tiffMaskRow does, and folds one cell of
// source samples into each output byte.
OSErr tiffMaskChannelRow(uint8_t* row) {
    const TiffImport& im = tiffImport();
    const TiffImportState* s = tiffImportState();
    if (!s || !im.active) return -108;
    // The loops below add or OR into the row, so it has to start at zero.
    std::fill_n(row, im.outputWidth, uint8_t(0));
    const int32_t colours = tag(kTagSamplesPerPixel), bits = tag(kTagBitsPerSample);
    const int32_t perPixel = colours + tiffReaderGlobals().extraCount;
    const int32_t channel = tiffReaderGlobals().alphaIndex;
    const int32_t cw = im.cellWidth;
    // For other sample layouts the row stays zero, yet the source rows are still read, so the next
    // call starts at the right line.
    const bool counted = (colours == 1 || colours == 3 || colours == 4) && (bits == 8 || bits == 16) &&
                         channel > 0 && channel < perPixel;
    for (int32_t r = 0; r < im.cellLength; ++r) {
        // The first row of a cell is decoded; the others are decoded only when the import asks for
        // every cell row.
        const bool decode = r == 0 || (s->flags & kTiffEveryCellRow);
        bool supplied = false;
        if (OSErr e = readTiffSourceRow(decode, &supplied)) return e;
        if (!decode || !counted) continue;
        const uint8_t* in = im.decodeLine.data();
        for (int32_t x = 0; x < im.outputWidth; ++x)
            for (int32_t k = 0; k < cw; ++k) {
                // With cells 3 wide and 4 samples a pixel, x = 2, k = 1 and channel 3 give (6 + 1)
                // * 4 + 3 = 31.
                const int64_t at = (int64_t(x) * cw + k) * perPixel + channel;
                uint8_t v;
                if (bits == 8) {
                    v = in[at];
                } else {
                    // Deep samples are in the machine's order after decoding: the high byte.
                    uint16_t w;
                    std::memcpy(&w, in + at * 2, 2);
                    v = uint8_t(w >> 8);
                }
                // Cells one sample wide add up their rows and stop at 255, so 200 + 100 gives 255;
                // wider cells OR their samples together.
                row[x] = cw == 1 ? uint8_t(std::min(255, row[x] + v)) : uint8_t(row[x] | v);
            }
    }
    return noErr;
}

OSErr tiffMaskRow(uint8_t* row, int16_t channel, int32_t threshold) {
    const TiffImport& im = tiffImport();
    if (!im.active) return -108;
    const int32_t width = im.outputWidth;
    std::vector<uint8_t> line(size_t(width) * 8 + 8);
    if (channel > 0) {
        ChannelIndex index(channel);
        if (OSErr e = tiffMaskChannelRow(line.data())) return e;
    } else if (OSErr e = readTiffBand(line.data())) {
        return e;
    }
    // The caller's row must hold this many bytes: 10 pixels take 2.
    const int32_t bytes = (width + 7) / 8;
    std::fill_n(row, bytes, uint8_t(0));
    // A bilevel band's bits are the mask; any other band holds a byte a pixel.
    if (channel <= 0 && im.parameters.outputKind == kImportBilevel) {
        for (int32_t i = 0; i < bytes; ++i) row[i] = uint8_t(~line[size_t(i)]);
        // The inversion also sets the padding bits. For a width of 10 the mask is 0xC0, which
        // keeps the last two pixels and clears the rest.
        if (width & 7) row[bytes - 1] &= uint8_t(0xFF << (8 - (width & 7)));
        return noErr;
    }
    // Samples below the level set their bit, the leftmost pixel in the byte's high bit.
    const int32_t level = maskThresholdLevel(threshold);
    for (int32_t x = 0; x < width; ++x)
        if (line[size_t(x)] < level) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
    return noErr;
}

OffscreenBitmap tiffMaskBitmap(int32_t threshold, int16_t channel, int16_t kind, int32_t divisor, MaskProgress progress,
                               Handle* resources) {
    if (!divisorFits(divisor)) {
        tiffReaderGlobals().lastError = paramErr;
        return OffscreenBitmap();
    }
    return renderTiffMask(threshold, channel, kind, Fixed(divisor << 16), progress, resources);
}

OffscreenBitmap renderTiffMask(int32_t threshold, int16_t channel, int16_t kind, Fixed factor, MaskProgress progress,
                               Handle* resources) {
    TiffReaderGlobals& g = tiffReaderGlobals();
    g.lastError = noErr;
    if (!tiffImportState()) {
        g.lastError = -108;
        return OffscreenBitmap();
    }
    // Null with no error: a picture without extra samples has no such mask.
    if (channel > 0 && g.extraCount == 0) return OffscreenBitmap();
    const int32_t cellWidth = tag(kTagCellWidth), cellLength = tag(kTagCellLength);
    const bool alphaMask = g.alphaMask;
    OffscreenBitmap bitmap;
    OSErr e = startTiffMaskRows(kind, channel, factor, resources);
    const TiffImport& im = tiffImport();
    if (!e) {
        const IntRect bounds{0, 0, int16_t(std::min(im.outputWidth, 32767)), int16_t(std::min(im.outputHeight, 32767))};
        // The bounds are 16-bit, so a larger output fails here; the clamping above just keeps the
        // casts in range.
        if (im.outputWidth > 32767 || im.outputHeight > 32767) e = -108;
        else bitmap = newOffscreenBitmap(kMaskBitmapFlags, &bounds, 0, Handle(), true, 0, nullptr);
        if (!e && !bitmap) e = -108;
    }
    if (!e) {
        OffscreenBitmapRecord* r = lockOffscreenBitmap(bitmap);
        // Set bits stand for ink: the black-and-white table is exchanged.
        if (channel <= 0 && r->colourTable) {
            Handle table = Handle::fromRef(r->colourTable);
            // Swaps the first two 4-byte entries, if the table has both.
            if (HandleSize(table) >= 8) {
                uint8_t* t = *table;
                for (int i = 0; i < 4; ++i) std::swap(t[i], t[4 + i]);
            }
        }
        // Progress counts source rows, cellLength for each output row.
        const int32_t total = im.cellLength * im.outputHeight;
        const int32_t rowBytes = r->rowBytes & ~kRowBytesColour;
        for (int32_t y = 0; y < im.outputHeight && !e; ++y) {
            if (progress) {
                if (const int32_t answer = progress(y * im.cellLength, total)) e = OSErr(answer);
            }
            if (e) break;
            // The record is fetched again after the progress call, and once more after the row is
            // read, so that no old pointer is used for the copy.
            r = lockOffscreenBitmap(bitmap);
            std::vector<uint8_t> row(size_t(rowBytes) + 8);
            e = readTiffMaskRow(row.data(), channel, threshold);
            r = lockOffscreenBitmap(bitmap);
            // The section's rows run bottom-up: the picture's first line is the last row.
            std::memcpy(offscreenBits(r) + int64_t(im.outputHeight - 1 - y) * rowBytes, row.data(), size_t(rowBytes));
        }
        if (!e && progress) {
            // A non-zero answer to this last call still discards the finished bitmap.
            if (const int32_t answer = progress(1, 1)) e = OSErr(answer);
        }
        unlockOffscreenBitmap(bitmap);
    }
    // Success and failure both pass through here, so the saved tags and alphaMask come back and
    // the import is ended either way.
    setTiffTagValue(kTagCellWidth, cellWidth);
    setTiffTagValue(kTagCellLength, cellLength);
    g.alphaMask = alphaMask;
    endTiffImport();
    if (e) {
        if (bitmap) disposeOffscreenBitmap(bitmap);
        g.lastError = e;
        return OffscreenBitmap();
    }
    return bitmap;
}
