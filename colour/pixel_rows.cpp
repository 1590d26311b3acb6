/*
 * Completes pixel format records and copies picture rows from one format to another, changing
 * sample depth, channel placement, polarity and row padding; colour values are never converted
 * between models. A format has to be completed first, because the offsets, row sizes and sample
 * kinds used in the copying are derived from its basic fields; the row conversion does this itself
 * for both records. It then checks sizes and handles, limits the rows to what both buffers hold,
 * and takes the first matching path: raw copy, bit rows, two special loops, or a general loop over
 * pixels. The record is the only state shared between the routines.
 */
#include "colour/pixel_rows.h"

#include <algorithm>
#include <cstring>

#include "colour/colour_model_calls.h"
#include "colour/colour_space_stack.h"

namespace {

// A handle holds at most this many bytes.
constexpr int64_t kMaxBufferBytes = INT32_MAX;

// One-bit formats also get 1 here, so callers must handle depth 1 separately wherever they step by
// pixel or by sample.
int sampleSize(const PixelFormat& f) { return f.depth == 16 ? 2 : 1; }

// The sizes of a completed record, in 64 bits; -1 for a negative size.
struct Layout {
    int64_t rowBytes = 0, imageBytes = 0, extraBlockBytes = 0, totalBytes = 0;
};

// Judge the result by totalBytes first: on the early returns it is -1 or one more than the limit,
// and the other sizes may still be 0. Expects the derived bytesPerPixel to be filled in already.
Layout layoutOf(const PixelFormat& f) {
    Layout l;
    if (f.width < 0 || f.height < 0 || f.bytesPerPixel < 0) {
        l.totalBytes = -1;
        return l;
    }
    // Each product is checked against the limit before the next one can overflow.
    const int64_t tooLarge = kMaxBufferBytes + 1;
    // One-bit rows round up to whole bytes, so 10 pixels take 2 bytes.
    int64_t rowBytes = f.depth == 1 ? (int64_t(f.width) + 7) / 8 : int64_t(f.bytesPerPixel) * f.width;
    int64_t align = f.rowAlignment > 1 ? f.rowAlignment : 1;
    // Rounds up to a multiple of the alignment: 5 pixels of 3 bytes with alignment 4 make 15,
    // stored as 16.
    rowBytes = (rowBytes + align - 1) / align * align;
    if (rowBytes > kMaxBufferBytes) {
        l.totalBytes = tooLarge;
        return l;
    }
    l.rowBytes = rowBytes;
    // Both factors are below 2^31 here, so the product stays below 2^62.
    l.imageBytes = rowBytes * f.height;
    // Extras kept inside the pixel are already counted in bytesPerPixel; only a separate block
    // adds bytes of its own, and its rows carry no padding.
    if (f.depth != 1 && f.extraPlacement == kExtraSeparateBlock && f.extraChannels) {
        int64_t pixels = int64_t(f.height) * f.width;
        if (pixels > kMaxBufferBytes) {
            l.totalBytes = tooLarge;
            return l;
        }
        l.extraBlockBytes = int64_t(sampleSize(f)) * f.extraChannels * pixels;
    }
    l.totalBytes = l.imageBytes + l.extraBlockBytes;
    return l;
}

// Compares with the last entry; with n of 0 the loop never runs and the answer is true.
bool allSame(const uint8_t* kinds, int n) {
    for (int i = 0; i < n; ++i)
        if (kinds[i] != kinds[n - 1]) return false;
    return true;
}

// Kinds are kept for the first eight extra channels; the others are plain.
uint8_t extraKind(const PixelFormat& f, int e) { return e < 8 ? f.extraKinds[e] : kSamplePlain; }

const void* tableOf(const PixelFormat& f) { return f.table ? ObjectFromRef(f.table) : nullptr; }

// Copies the bytes because a sample may lie at an address not aligned for 16-bit access. The value
// is in the machine's byte order.
uint32_t readSample(const uint8_t* at, int size) {
    if (size == 2) {
        uint16_t v;
        memcpy(&v, at, 2);
        return v;
    }
    return *at;
}

void writeSample(uint8_t* at, int size, uint32_t v) {
    if (size == 2) {
        uint16_t w = uint16_t(v);
        memcpy(at, &w, 2);
    } else {
        *at = uint8_t(v);
    }
}

// One sample from an 8- or 16-bit source (after any table) into a destination size
// (1, 8 or 16 bits); `tableKind` says what the value is: a plain sample, a byte of a byte
// table or a word of a word table.
uint32_t convertSample(uint32_t v, int srcBits, uint8_t tableKind, uint8_t kind, int dstBits) {
    if (dstBits == 1) return v != 0;
    bool twoState = kind == kSampleTwoState;
    if (srcBits == 16 && tableKind != kByteTable) {
        if (dstBits == 16) return twoState ? (v ? 0xFFFF : 0) : v;
        return twoState ? (v ? 0xFF : 0) : v >> 8;
    }
    // An 8-bit source sample or a byte of a byte table.
    if (dstBits == 8) return twoState ? (v ? 0xFF : 0) : v;
    // Plain samples multiply by 257 so that both ends of the range are kept: 0xFF becomes 0xFFFF
    // and 0x80 becomes 0x8080. Centred samples multiply by 256 so that the middle stays exact:
    // 0x80 becomes 0x8000.
    if (twoState) return v ? 0xFFFF : 0;
    return kind == kSampleCentred ? v * 256 : v * 257;
}

// Rows of a format that a buffer of `size` bytes holds.
int64_t rowsHeld(const PixelFormat& f, int64_t size) {
    Layout l = layoutOf(f);
    // Rows of no bytes hold no pixels: there is nothing to convert, however many there are.
    if (l.rowBytes == 0) return 0;
    int64_t rows = std::min<int64_t>(f.height, size / l.rowBytes);
    // The block starts after the full image, so a buffer shorter than the image yields no rows at
    // all. Example: 10 rows of 4 pixels, 12 bytes a row, one 8-bit extra; 140 bytes leave 20 after
    // the 120 of the image, enough extras for 5 rows.
    if (l.extraBlockBytes) {
        int64_t perRow = int64_t(sampleSize(f)) * f.extraChannels * f.width;
        int64_t room = size - l.imageBytes;
        rows = room < 0 ? 0 : std::min(rows, perRow ? room / perRow : rows);
    }
    return rows;
}

}  // namespace

// Accepts a model or a colour space. A value without a positive component count is looked up as a
// space and replaced by its model; 0 is passed on unchanged. The caller below takes a result of 0
// as success.
int32_t colourModelFormatData(uint32_t colourSpace, uint8_t* address, int32_t) {
    uint32_t model = colourSpace;
    if (colourSpace && callColourModel(colourSpace) <= 0) {
        ColourSpaceModel record;
        colourSpaceModel(colourSpace, &record);
        model = record.model;
    }
    return callColourModel314(model, address, nullptr);
}

// Fills in the derived fields in dependency order: channels and kinds, then offsets and pixel
// size, then the buffer sizes. False means that the model was missing or the sizes were refused;
// with a missing model the record is still completed as grey.
bool preparePixelFormat(PixelFormat* f) {
    bool result = true;
    if (f->model == 0) {
        f->model = kGreyModel;
        result = false;
    }
    if (f->rowAlignment == 0) f->rowAlignment = 1;
    // Must come before the pixel size is worked out, which counts extras only for the placements
    // inside the pixel.
    if (f->extraChannels && f->extraPlacement > kExtraSeparateBlock) f->extraPlacement = kExtraAfterColour;
    f->inverted = f->inverted ? 1 : 0;
    int32_t count = callColourModel(f->model);
    f->channels = uint8_t(std::clamp(count, 0, 8));
    memset(f->channelKinds, 0, sizeof f->channelKinds);
    // If the model gives no kinds, the zeros set above stay in place.
    if (f->channels) {
        uint8_t kinds[8] = {};
        if (f->channels <= kMaxColourComponents && colourModelFormatData(f->model, kinds, 0) == 0)
            memcpy(f->channelKinds, kinds, f->channels);
    }
    // One-bit pixels hold a single channel and nothing else, so everything that would need room in
    // the pixel is cleared. Their bytesPerPixel is 0 and rows are addressed by bit.
    if (f->depth == 1) {
        if (f->extraChannels || f->maskChannel || f->tableKind || f->leadBytes || f->trailBytes || f->channels != 1) {
            f->extraChannels = f->maskChannel = f->tableKind = f->leadBytes = f->trailBytes = 0;
            f->channels = 1;
        }
        f->bytesPerPixel = 0;
        f->colourOffset = 0;
    } else {
        if (f->depth != 16) f->depth = 8;
        int s = sampleSize(*f);
        int u = f->channels + (f->extraPlacement <= kExtraAfterColour ? f->extraChannels : 0);
        // Keeps 16-bit samples at even offsets within the pixel.
        if (s == 2) {
            if (f->leadBytes & 1) f->leadBytes = uint8_t(f->leadBytes + 1);
            if (f->trailBytes & 1) f->trailBytes = uint8_t(f->trailBytes + 1);
        }
        // Example: 16-bit, 3 channels, one extra before the colour and 2 lead bytes put the colour
        // at offset 4 and make a pixel of 10 bytes.
        f->colourOffset = f->leadBytes + (f->extraPlacement == kExtraBeforeColour ? f->extraChannels * s : 0);
        f->bytesPerPixel = f->trailBytes + f->leadBytes + s * u;
    }
    // Sizes are worked out in 64 bits: a format whose buffer a handle cannot hold is
    // refused rather than given a size that wrapped.
    Layout l = layoutOf(*f);
    f->extraBlockOffset = 0;
    if (l.totalBytes < 0 || l.totalBytes > kMaxBufferBytes) {
        f->rowBytes = f->totalBytes = f->extraBlockBytes = 0;
        result = false;
    } else {
        f->rowBytes = int32_t(l.rowBytes);
        f->totalBytes = int32_t(l.totalBytes);
        f->extraBlockBytes = int32_t(l.extraBlockBytes);
        if (l.extraBlockBytes) f->extraBlockOffset = int32_t(l.imageBytes);
    }
    // Only eight kinds are stored, so the comparison stops there.
    f->sameChannelKinds = f->channels <= 1 || allSame(f->channelKinds, std::min<int>(f->channels, 8));
    f->sameExtraKinds = f->extraChannels <= 1 || allSame(f->extraKinds, std::min<int>(f->extraChannels, 8));
    // Marks formats whose pixels are nothing but plain colour samples: 1 for 8-bit, 2 for 16-bit,
    // 0 for the rest. The conversion uses it to treat a row as one run of samples.
    f->plainKind = 0;
    if (f->depth != 1 && !f->extraChannels && !f->leadBytes && !f->trailBytes && !f->inverted &&
        f->sameChannelKinds && f->channelKinds[0] == kSamplePlain)
        f->plainKind = f->depth == 8 ? 1 : 2;
    return result;
}

// Recomputes the sizes instead of testing the stored ones, since stored zeros also describe an
// empty picture.
bool pixelFormatRefused(const PixelFormat& f) {
    Layout l = layoutOf(f);
    return l.totalBytes < 0 || l.totalBytes > kMaxBufferBytes;
}

// True when a raw byte copy will not do. Models and widths are not compared. Row sizes do not
// matter for a single row, and a table on either side forces a conversion.
bool pixelFormatsDiffer(const PixelFormat* a, const PixelFormat* b) {
    if (a->depth != b->depth || a->extraChannels != b->extraChannels) return true;
    if (a->extraChannels && a->extraPlacement != b->extraPlacement) return true;
    if (a->inverted != b->inverted || a->leadBytes != b->leadBytes || a->trailBytes != b->trailBytes) return true;
    if (a->bytesPerPixel != b->bytesPerPixel) return true;
    if (a->height != 1 && a->rowBytes != b->rowBytes) return true;
    return a->tableKind != 0 || b->tableKind != 0;
}

// Returns 1 when the rows were handled and 0 when a format, a handle or the growing of the
// destination failed. Both records are modified, and the destination handle may grow but is never
// shrunk.
int32_t convertPixelRows(PixelFormat* src, Handle srcData, PixelFormat* dst, Handle dstData) {
    // The results are ignored on purpose of the test that follows: a missing model is replaced by
    // grey and can still be converted, while refused sizes end the call.
    preparePixelFormat(src);
    preparePixelFormat(dst);
    if (pixelFormatRefused(*src) || pixelFormatRefused(*dst)) return 0;
    if (!srcData || !dstData || !HandleIsValid(srcData) || !HandleIsValid(dstData)) return 0;
    if (int32_t had = HandleSize(dstData); had < dst->totalBytes) {
        if (HandleSetSizeChecked(dstData, dst->totalBytes) != noErr) return 0;
        // Padding and bits that no sample fills start as zeros, not as stale memory.
        memset(*dstData + had, 0, size_t(dst->totalBytes - had));
    }
    // Sizes and data pointers are taken after the resize, which can move the block. A source
    // shorter than its format says just reduces the row count.
    int64_t srcSize = HandleSize(srcData), dstSize = HandleSize(dstData);
    const int64_t rows = std::min(rowsHeld(*src, srcSize), rowsHeld(*dst, dstSize));
    const int32_t width = std::min(src->width, dst->width);
    const uint8_t* s = *srcData;
    uint8_t* d = *dstData;

    // The fill colour of masked-out pixels.
    bool fill = src->maskChannel && src->maskChannel <= src->extraChannels && dst->fillMode != kFillNone;
    uint16_t fillColour[8] = {};
    // maskChannel counts from 1, with 0 for none. The colour is in the destination's model, and
    // only the general path applies it.
    if (fill) {
        if (dst->fillMode == kFillWhite)
            callColourModel312(dst->model, fillColour);
        else
            callColourModel313(dst->model, fillColour, nullptr);
        // Brings the colour to the source depth, because it replaces a source sample and goes
        // through the same depth conversion: 0xFFFF becomes 0xFF, then 0xFFFF again for a 16-bit
        // destination.
        if (src->depth == 8)
            for (uint16_t& c : fillColour) c = uint16_t(c >> 8);
    }

    const int srcBits = src->depth, dstBits = dst->depth;
    if (srcBits == dstBits) {
        if (!pixelFormatsDiffer(src, dst)) {
            int64_t n = std::min({srcSize, int64_t(src->totalBytes), int64_t(dst->totalBytes)});
            memmove(d, s, size_t(n));
            return 1;
        }
        if (srcBits == 1) {
            // Whole bytes are processed, so a change of polarity also flips the unused bits at the
            // end of a row.
            bool flip = src->inverted != dst->inverted;
            int32_t n = std::min(src->rowBytes, dst->rowBytes);
            for (int64_t r = 0; r < rows; ++r) {
                const uint8_t* from = s + r * src->rowBytes;
                uint8_t* to = d + r * dst->rowBytes;
                for (int32_t i = 0; i < n; ++i) to[i] = flip ? uint8_t(~from[i]) : from[i];
            }
            return 1;
        }
    }

    const void* table = tableOf(*src);
    const bool inverted = src->inverted != dst->inverted;

    // 48-bit RGB through a byte table into 32-bit pixels.
    bool srcMask1 = src->extraChannels == 1 && src->maskChannel == 1 && src->extraPlacement == kExtraAfterColour;
    bool dstMask0 = dst->extraChannels == 1 && dst->maskChannel == 1 && dst->extraPlacement == kExtraBeforeColour;
    if (src->tableKind == kByteTable && table && src->channels == 3 && !src->leadBytes && !src->trailBytes &&
        ((!src->extraChannels && src->bytesPerPixel == 6) || (srcMask1 && src->bytesPerPixel == 8)) &&
        dst->tableKind == kNoTable && dst->depth == 8 && dst->bytesPerPixel == 4 && !dst->trailBytes &&
        (dstMask0 || (!dst->extraChannels && dst->leadBytes == 1)) && !src->inverted && !dst->inverted) {
        const uint8_t* t = static_cast<const uint8_t*>(table);
        for (int64_t r = 0; r < rows; ++r) {
            const uint8_t* from = s + r * src->rowBytes;
            uint8_t* to = d + r * dst->rowBytes;
            for (int32_t x = 0; x < width; ++x, from += src->bytesPerPixel, to += 4) {
                uint16_t rgb[4];
                memcpy(rgb, from, size_t(src->bytesPerPixel == 8 ? 8 : 6));
                // The first byte is either the mask or a lead byte. It is 0 only where both sides
                // have a mask and the source's is zero; any other mask value gives 0xFF. Testing
                // extraChannels first matters, as rgb[3] is not filled for 6-byte pixels.
                to[0] = (src->extraChannels && dst->extraChannels && rgb[3] == 0) ? 0 : 0xFF;
                // The shift turns a sample into a table index: with a shift of 8, 0xABCD reads
                // entry 0xAB.
                for (int c = 0; c < 3; ++c) to[1 + c] = t[rgb[c] >> src->tableShift];
            }
        }
        return 1;
    }

    // Plain 8 to 16 bits and back.
    if (src->plainKind && dst->plainKind && src->plainKind != dst->plainKind && !src->tableKind && !dst->tableKind) {
        int32_t samples = std::min(src->channels, dst->channels) * width;
        for (int64_t r = 0; r < rows; ++r) {
            const uint8_t* from = s + r * src->rowBytes;
            uint8_t* to = d + r * dst->rowBytes;
            // Widening and narrowing undo each other: 0x12 becomes 0x1212, and its high byte is
            // 0x12 again.
            if (src->plainKind == 1) {
                for (int32_t i = 0; i < samples; ++i) writeSample(to + 2 * i, 2, from[i] * 257u);
            } else {
                for (int32_t i = 0; i < samples; ++i) to[i] = uint8_t(readSample(from + 2 * i, 2) >> 8);
            }
        }
        return 1;
    }

    // The general path, pixel by pixel.
    const int ss = sampleSize(*src), ds = sampleSize(*dst);
    // A one-bit destination takes the first channel only.
    const int channels = std::min(src->channels, dstBits == 1 ? uint8_t(1) : dst->channels);
    // A table kind whose table cannot be reached counts as no table, so the samples pass through
    // unmapped.
    const uint8_t srcTable = table ? src->tableKind : kNoTable;
    auto extraAt = [](const PixelFormat& f, uint8_t* base, int64_t r, int32_t x, uint8_t* pixel) -> uint8_t* {
        // Example: width 4, row 2, pixel 1 with two 16-bit extras lies (8 + 1) * 2 * 2 = 36 bytes
        // into the block.
        if (f.extraPlacement == kExtraSeparateBlock)
            return base + f.extraBlockOffset + (r * f.width + x) * f.extraChannels * sampleSize(f);
        return pixel + f.leadBytes + (f.extraPlacement == kExtraBeforeColour ? 0 : f.channels * sampleSize(f));
    };
    // The cast lets one helper serve both buffers; nothing is written through the source pointer.
    uint8_t* sBase = const_cast<uint8_t*>(s);
    for (int64_t r = 0; r < rows; ++r) {
        uint8_t* srcRow = sBase + r * src->rowBytes;
        uint8_t* dstRow = d + r * dst->rowBytes;
        for (int32_t x = 0; x < width; ++x) {
            // For one-bit data the pointer stays at the row start and the bit is found from x.
            uint8_t* sp = srcRow + (srcBits == 1 ? 0 : int64_t(x) * src->bytesPerPixel);
            uint8_t* dp = dstRow + (dstBits == 1 ? 0 : int64_t(x) * dst->bytesPerPixel);
            const uint8_t* sExtra = srcBits == 1 ? nullptr : extraAt(*src, sBase, r, x, sp);
            uint8_t* dExtra = dstBits == 1 ? nullptr : extraAt(*dst, d, r, x, dp);
            bool masked = false;
            if (fill && sExtra) masked = readSample(sExtra + (src->maskChannel - 1) * ss, ss) == 0;
            // Colour samples.
            for (int c = 0; c < channels; ++c) {
                uint32_t out;
                uint8_t kind = src->channelKinds[c];
                if (srcBits == 1) {
                    // The leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1.
                    bool bit = (sp[x >> 3] >> (7 - (x & 7))) & 1;
                    uint8_t firstKind = src->channelKinds[0];
                    out = dstBits == 1 ? bit
                          : !bit       ? 0
                          : dstBits == 16 ? (firstKind == kSampleCentred ? 0x8000 : 0xFFFF)
                                          : (firstKind == kSampleCentred ? 0x80 : 0xFF);
                } else {
                    uint32_t v;
                    uint8_t tk = kNoTable;
                    if (masked) {
                        // The fill colour bypasses the table, being a finished colour already.
                        v = fillColour[c];
                    } else {
                        v = readSample(sp + src->colourOffset + c * ss, ss);
                        if (srcBits == 16 && srcTable == kByteTable) {
                            v = static_cast<const uint8_t*>(table)[v >> src->tableShift];
                            tk = kByteTable;
                        } else if (srcBits == 16 && srcTable == kWordTable) {
                            v = static_cast<const uint16_t*>(table)[v >> src->tableShift];
                            tk = kWordTable;
                        }
                    }
                    out = convertSample(v, srcBits, tk, kind, dstBits);
                }
                if (dstBits == 1) {
                    // Polarity is applied after the depth conversion, so it works on the
                    // destination's range.
                    if (inverted) out = !out;
                    uint8_t bit = uint8_t(0x80 >> (x & 7));
                    if (out)
                        dp[x >> 3] |= bit;
                    else
                        dp[x >> 3] &= uint8_t(~bit);
                } else {
                    if (inverted) out = ~out & (ds == 2 ? 0xFFFF : 0xFF);
                    writeSample(dp + dst->colourOffset + c * ds, ds, out);
                }
            }
            if (!dExtra || !dst->extraChannels) continue;
            // Extra samples.
            int srcExtras = sExtra ? src->extraChannels : 0;
            // With fewer extras than the source, just the first destination extra is written. It
            // receives the source's mask wherever that stood, or full value if there is none: from
            // two extras with mask channel 2, a single extra gets the second.
            if (dst->extraChannels < srcExtras) {
                uint32_t v = ds == 2 ? 0xFFFF : 0xFF;
                if (src->maskChannel && src->maskChannel <= srcExtras) {
                    uint32_t m = readSample(sExtra + (src->maskChannel - 1) * ss, ss);
                    v = convertSample(m, srcBits, kNoTable, extraKind(*src, src->maskChannel - 1), dstBits);
                }
                writeSample(dExtra, ds, v);
                continue;
            }
            // Otherwise extras are matched by position, and those the source lacks become 0.
            for (int e = 0; e < dst->extraChannels; ++e) {
                uint32_t v = 0;
                if (e < srcExtras)
                    v = convertSample(readSample(sExtra + e * ss, ss), srcBits, kNoTable, extraKind(*src, e), dstBits);
                writeSample(dExtra + e * ds, ds, v);
            }
        }
    }
    return 1;
}
