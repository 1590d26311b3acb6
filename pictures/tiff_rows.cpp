// Conversion steps of the TIFF pixel pipeline on the reader's current strip.
#include "pictures/tiff_rows.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "modules/hook_bus.h"
#include "pictures/raster/tiff_reader.h"

namespace {

constexpr uint16_t kCellWidthTag = 264, kCellLengthTag = 265, kSamplesPerPixelTag = 277;
constexpr int16_t kModuleOrder = -4;

// loadTiffStrip replaces only the strip, its row count, row width and extra-sample flag. The
// table, shift, sample mode and colour flags carry over from strip to strip until
// resetTiffReaderState clears them or a caller changes them through tiffReaderState.
TiffReaderState gReader;

// Copies the two bytes instead of casting the pointer, so a sample may lie at an odd address. The
// bytes are taken in machine order, as loadTiffStrip leaves them.
uint16_t sampleAt(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Whether the table answers every sample after the shift.
bool tableCovers(const TiffReaderState& r) {
    // The largest index is 0xFFFF after the shift: a shift of 4 gives 4095, so the table needs at
    // least 4096 entries. Shifts above 16 count as 16, where every sample lands on entry 0; an
    // unclamped 8-bit shift count could exceed the width of the shifted integer.
    return !r.table.empty() && r.table.size() > size_t(0xFFFFu >> std::min<int>(r.tableShift, 16));
}
// Does no bounds check of its own: callers must have passed tableCovers first, and the clamp here
// must stay the same as the one there.
uint16_t lookup(const TiffReaderState& r, uint16_t s) { return r.table[s >> std::min<int>(r.tableShift, 16)]; }

bool codesAre(const TiffStepContext& step, ColourModelCode target, ColourModelCode intermediate) {
    // A negative position reads from the start. With position 1 the target must be codes[1] and
    // the intermediate codes[2], so at least three codes are needed.
    const size_t at = size_t(std::max<int16_t>(step.position, 0));
    return step.codes.size() >= at + 2 && step.codes[at] == target && step.codes[at + 1] == intermediate;
}

// The strip's rows as the current format lays them out, or null when the strip is shorter.
const uint8_t* stripRows(const TiffStepContext& step) {
    const TiffReaderState& r = gReader;
    if (!r.strip || r.rows <= 0 || step.current.rowBytes <= 0) return nullptr;
    // The product is taken in 64 bits so that a large row size times the row count cannot wrap and
    // pass the test.
    if (int64_t(HandleSize(r.strip)) < int64_t(step.current.rowBytes) * r.rows) return nullptr;
    return *r.strip;
}

// A format of the strip's rows for a model and depth.
bool stepFormat(PixelFormat* f, const TiffStepContext& step, ColourModelCode model, uint8_t depth) {
    std::memset(static_cast<void*>(f), 0, sizeof *f);
    f->width = gReader.rowWidth;
    f->height = gReader.rows;
    f->model = model;
    f->depth = depth;
    f->inverted = step.final.inverted;
    return preparePixelFormat(f) && f->totalBytes > 0;
}

// Makes the buffer on first use and resizes it afterwards. Success is judged by the resulting
// size; after a failed resize the handle stays in place for its owner.
bool sizeBuffer(Handle* h, int32_t size) {
    if (!*h) *h = HandleNew(size);
    else HandleSetSize(*h, size);
    return *h && HandleSize(*h) == size;
}

// The end of every step: the rows reach the final format (converted from the first buffer
// into the second, which then becomes the first), the step position advances and the new
// format becomes current.
void finishStep(TiffStepContext* step, const PixelFormat& made) {
    PixelFormat result = made;
    // If the second buffer cannot be sized or the conversion fails, nothing is swapped and `made`
    // becomes current, which still describes the rows in the first buffer.
    if (pixelFormatsDiffer(&made, &step->final)) {
        step->final.width = made.width;
        step->final.height = made.height;
        preparePixelFormat(&step->final);
        PixelFormat from = made;
        if (sizeBuffer(&step->buffers[1], std::max(step->final.totalBytes, 1)) &&
            convertPixelRows(&from, step->buffers[0], &step->final, step->buffers[1])) {
            // Swapping keeps both handles owned by the step; the old rows' buffer becomes the
            // scratch space of the next conversion.
            std::swap(step->buffers[0], step->buffers[1]);
            result = step->final;
        }
    }
    step->current = result;
    ++step->position;
}

// The value of a tag of the picture being read; 0 without one.
uint32_t imageTagValue(uint16_t tag) { return tiffImportState() ? uint32_t(tiffTagValue(tag)) : 0; }

}  // namespace

TiffReaderState& tiffReaderState() { return gReader; }

void resetTiffReaderState() {
    // The handle is a plain resource that the assignment below would merely overwrite, so it is
    // disposed first. The empty braces then leave strip null.
    if (gReader.strip) HandleDispose(gReader.strip);
    gReader = TiffReaderState{};
}


// Decodes into a fresh handle and touches gReader only after the last row has succeeded, so on any
// error the previously loaded strip stays in place.
OSErr loadTiffStrip(int32_t strip) {
    const TiffImportState* s = tiffImportState();
    if (!s || s->lineBytes <= 0) return paramErr;
    const int64_t perStrip = tiffTagValue(kTagRowsPerStrip), height = tiffTagValue(kTagImageLength);
    const int64_t first = int64_t(strip) * perStrip;
    if (strip < 0 || perStrip <= 0 || first >= height) return paramErr;
    const int64_t count = std::min(perStrip, height - first);
    if (count * s->lineBytes > kMaxRasterBytes) return memFullErr;
    Handle rows = HandleNewClear(int32_t(count * s->lineBytes));
    if (!rows) return memFullErr;
    // The reader starts at the strip; a row of CCITT codes needs a few bytes beyond the line.
    TiffReaderGlobals& g = tiffReaderGlobals();
    g.stripIndex = strip;
    g.rowsLeft = 0;
    std::vector<uint8_t> line(size_t(s->lineBytes) + 8);
    for (int64_t y = 0; y < count; ++y) {
        bool supplied = false;
        if (const OSErr e = readTiffRow(line.data(), true, &supplied)) {
            HandleDispose(rows);
            return e;
        }
        // The handle is not locked, so it is dereferenced afresh for each row rather than through
        // a pointer held across readTiffRow.
        std::memcpy(*rows + size_t(y) * size_t(s->lineBytes), line.data(), size_t(s->lineBytes));
    }
    if (gReader.strip) HandleDispose(gReader.strip);
    gReader.strip = rows;
    gReader.rows = int32_t(count);
    gReader.rowWidth = tiffTagValue(kTagImageWidth);
    gReader.extraSamples = g.extraCount > 0;
    return noErr;
}

bool thresholdGreyRows(TiffStepContext* step) {
    const PixelFormat& source = step->current;
    if (step->channels != 1 || step->final.depth != 1 || source.model != kGreyModel || source.depth != 16) return false;
    // Half the cell's area: an 8 by 8 cell gives 32, so a sample of 33 sets its bit and 32 does
    // not.
    const uint32_t threshold = uint32_t((uint64_t(imageTagValue(kCellWidthTag)) * imageTagValue(kCellLengthTag)) / 2);
    PixelFormat bits;
    if (!stepFormat(&bits, *step, kGreyModel, 1)) return false;
    const uint8_t* in = stripRows(*step);
    if (!in || source.bytesPerPixel < 2 || int64_t(source.bytesPerPixel) * gReader.rowWidth > source.rowBytes ||
        !sizeBuffer(&step->buffers[0], bits.totalBytes)) {
        return false;
    }
    HandleLockScope stripLock(gReader.strip);
    HandleLock(gReader.strip);
    uint8_t* out = *step->buffers[0];
    const uint8_t invert = bits.inverted ? 0xFF : 0;
    for (int32_t y = 0; y < gReader.rows; ++y) {
        const uint8_t* s = in + size_t(y) * source.rowBytes;
        uint8_t* o = out + size_t(y) * bits.rowBytes;
        // Bits are only ever OR-ed in below, so old buffer contents must be cleared first, padding
        // included.
        std::memset(o, 0, size_t(bits.rowBytes));
        for (int32_t x = 0; x < gReader.rowWidth; ++x) {
            // The leftmost pixel is the top bit: x = 10 sets 0x20 in byte 1.
            if (sampleAt(s + size_t(x) * source.bytesPerPixel) > threshold) o[x >> 3] |= uint8_t(0x80 >> (x & 7));
        }
        // Inversion covers whole bytes, so the unused bits at the end of a row flip too.
        for (int32_t i = 0; i < bits.rowBytes; ++i) o[i] ^= invert;
    }
    finishStep(step, bits);
    return true;
}

// Takes one of two routes, grey to inverted 8-bit grey or CMYK/RGB to four-byte pixels passed to
// the hook. It answers false, without advancing the step, when neither fits or a buffer cannot be
// had.
bool convertSixteenBitRows(TiffStepContext* step) {
    const PixelFormat& source = step->current;
    TiffReaderState& r = gReader;
    if (source.tableKind == kNoTable || step->final.depth != 8) return false;
    if (source.depth != 16 || source.extraPlacement != kExtraAfterColour || step->channels != 1 || !tableCovers(r)) {
        return false;
    }
    const bool grey = r.sampleMode == kTiffTableMapped && source.model == kGreyModel &&
                      codesAre(*step, kDisplayTarget, kGreyModel);
    // Without a registered handler the colour route is declined, since the rows made here rely on
    // one to finish them.
    const bool managed = !grey && countHookHandlers(kColourManageRowsHook) > 0 &&
                         (source.model == kCmykModel ||
                          (source.model == kRgbModel && !(r.colourFlags & kTiffRgbUnmanaged))) &&
                         codesAre(*step, kDisplayTarget, kRgbModel);
    if (!grey && !managed) return false;
    const int colours = source.model == kCmykModel ? 4 : source.model == kRgbModel ? 3 : 1;
    const int perPixel = colours + (r.extraSamples ? 1 : 0);
    // Samples are packed two bytes each: RGB with alpha takes 8 bytes a pixel, so 100 pixels need
    // a row of at least 800.
    if (int64_t(perPixel) * 2 * r.rowWidth > source.rowBytes) return false;

    PixelFormat made;
    std::memset(static_cast<void*>(&made), 0, sizeof made);
    made.width = r.rowWidth;
    made.height = r.rows;
    made.depth = 8;
    made.inverted = step->final.inverted;
    const bool keepAlpha = grey && r.extraSamples && r.keepAlpha;
    if (grey) {
        made.model = kGreyModel;
        if (keepAlpha) {
            made.extraChannels = 1;
            made.extraPlacement = kExtraAfterColour;
        }
    } else {
        made.model = kRgbModel;
        made.trailBytes = 1;  // four bytes a pixel: CMYK before the modules turn it into RGB
    }
    const uint8_t* in = stripRows(*step);
    if (!preparePixelFormat(&made) || made.totalBytes <= 0 || !in || !sizeBuffer(&step->buffers[0], made.totalBytes)) {
        return false;
    }
    HandleLockScope stripLock(r.strip), outLock(step->buffers[0]);
    HandleLock(r.strip);
    HandleLock(step->buffers[0]);
    uint8_t* out = *step->buffers[0];
    for (int32_t y = 0; y < r.rows; ++y) {
        const uint8_t* s = in + size_t(y) * source.rowBytes;
        uint8_t* o = out + size_t(y) * made.rowBytes;
        for (int32_t x = 0; x < r.rowWidth; ++x) {
            const uint8_t* px = s + size_t(x) * perPixel * 2;
            // Only an alpha of exactly 0 counts as transparent; partial alpha does not blend the
            // colour.
            const bool transparent = r.extraSamples && sampleAt(px + 2 * colours) == 0;
            if (grey) {
                // Zero samples and transparent pixels become 0xFF without a lookup. Otherwise the
                // low byte of the table entry is complemented: entry 0x0030 gives 0xCF.
                const uint16_t v = sampleAt(px);
                *o++ = v == 0 || transparent ? 0xFF : uint8_t(~lookup(r, v));
                if (keepAlpha) *o++ = uint8_t(sampleAt(px + 2) >> 8);
                continue;
            }
            // A transparent CMYK pixel keeps these zeros, meaning no ink, whereas a transparent
            // RGB pixel is set to white with a fourth byte of 0.
            uint8_t pixel[4] = {0, 0, 0, 0};
            if (colours == 4) {
                if (!transparent)
                    for (int c = 0; c < 4; ++c) pixel[c] = uint8_t(lookup(r, sampleAt(px + 2 * c)));
            } else if (transparent) {
                pixel[0] = pixel[1] = pixel[2] = 0xFF;
            } else {
                for (int c = 0; c < 3; ++c) pixel[c] = uint8_t(lookup(r, sampleAt(px + 2 * c)));
                pixel[3] = r.extraSamples ? 0xFF : 0;
            }
            std::memcpy(o, pixel, 4);
            o += 4;
        }
        if (managed) {
            // The handlers work on the output row in place, once all its pixels are written.
            ColourManagedRow row{out + size_t(y) * made.rowBytes, int32_t(4 * r.rowWidth), int16_t(colours == 3)};
            callHookHandlers(kModuleOrder, kColourManageRowsHook, &row, 0, nullptr);
        }
    }
    finishStep(step, made);
    return true;
}

// Answers 0 with the row untouched when the step does not apply. With keep set it answers 1, also
// without changing the row.
uint8_t mapSixteenBitSamples(uint16_t* row, bool keep) {
    TiffReaderState& r = gReader;
    if (r.sampleMode != kTiffTableMapped || imageTagValue(kSamplesPerPixelTag) != 1 || !row || !tableCovers(r)) return 0;
    if (keep) return 1;
    for (int32_t x = 0; x < r.rowWidth; ++x) {
        if (r.extraSamples) {
            // Both samples are read before row[x] is written, and x never passes 2x, so packing
            // forwards overwrites no unread pair. The row must hold twice the row width in
            // samples; its second half keeps old values.
            const uint16_t v = row[2 * x], alpha = row[2 * x + 1];
            row[x] = alpha == 0 ? 0xFFFF : uint16_t(~lookup(r, v));
        } else {
            // All 16 bits are complemented here, so entry 0x0030 gives 0xFFCF, and a zero sample
            // goes through the table like any other.
            row[x] = uint16_t(~lookup(r, row[x]));
        }
    }
    return 1;
}
