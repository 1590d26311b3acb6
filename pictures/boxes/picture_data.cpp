#include "pictures/boxes/picture_data.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "text/composition/code_pages.h"
#include "toolbox/fixed_math.h"
#include "toolbox/text_string.h"
#include "toolbox/metafile.h"

PictureReaderState pictureReader;

namespace {

// The bytes of a record that may be read: its block, cut to the total size it states.
int32_t recordLength(Handle record) {
    const int32_t size = HandleSize(record);
    if (size < int32_t(sizeof(PictureDataHeader))) return 0;
    const int32_t total = int32_t(recordGet32(*record));
    return total >= int32_t(sizeof(PictureDataHeader)) && total < size ? total : size;
}

bool acceptedDepth(int32_t bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32; }

// Raster operations of bitmap records: the default, the two that mask, and those that a
// bilevel picture's mode word selects (plain, no colour, negative, negative and no colour).
constexpr uint32_t kRopCopy = 0x00CC0020, kRopAnd = 0x008800C6, kRopPaint = 0x00EE0086;
constexpr uint32_t kRopNotCopy = 0x00330008, kRopMergePaint = 0x00BB0226;
uint32_t ropForModeWord(int32_t value) {
    switch (value & ~kModeWordTransparent) {
        case 3: return kRopAnd;
        case 5: return kRopNotCopy;
        case 7: return kRopMergePaint;
        default: return kRopCopy;
    }
}

// The row starts of the described run-length bits, worked out once per description.
std::vector<int32_t> runLengthStarts;
bool runLengthStartsKnown = false;

void resetReader() {
    runLengthStartsKnown = false;
    PictureReaderState fresh;
    fresh.colourKind = pictureReader.colourKind;
    fresh.modeWord = pictureReader.modeWord;
    fresh.lastPictureWasEps = pictureReader.lastPictureWasEps;
    pictureReader = fresh;
}

// The colour kind and mode word from the record (mode 2's work).
void describeColours(const uint8_t* block, int32_t headerOffset, int32_t limit) {
    PictureReaderState& s = pictureReader;
    PictureDataHeader h = readRecord<PictureDataHeader>(block, false);
    s.bitsPerPixel = int16_t(recordGet16(block + headerOffset + 14));
    s.modeWord = h.modeWord;
    if (h.flags & kPictureDataTransparentFlag) {
        s.modeWord = int16_t(s.modeWord | kModeWordTransparent);
        s.transparent = 1;
    } else {
        s.transparent = (h.modeWord & kModeWordTransparent) ? 1 : 0;
    }
    s.colourKind = s.lastPictureWasEps == 1 || h.dataKind == kPictureDataMetafile
                       ? int16_t(kPictureColourUnknown)
                       : dibColourKind(block + headerOffset, size_t(limit - headerOffset));
    if (h.modeWord == 0 || h.modeWord == kModeWordTransparent) return;
    if (h.modeWord == 1 && s.colourKind == kPictureColourBilevel) return;
    s.colourKind = kPictureColourUnknown;
}

void refuseBitmap() {
    PictureReaderState& s = pictureReader;
    s.pixelFormat = kPixelsUnsupported;
    s.colourKind = kPictureColourUnknown;
    s.width = s.height = 0;
    std::memset(s.extent, 0, sizeof s.extent);
    s.rowBytes = 0;
    s.tableEntries = 0;
    s.bitsOffset = s.bitsEnd = 0;
}

// The starts of the rows of run-length bits, bottom row first, at most `rows` of them.
void runLengthRowStarts(const uint8_t* block, int32_t from, int32_t end, bool fourBits, int32_t rows,
                        std::vector<int32_t>* starts) {
    starts->clear();
    if (rows <= 0 || from >= end) return;
    starts->push_back(from);
    int32_t p = from;
    while (end - p >= 2) {
        const uint8_t count = block[p], code = block[p + 1];
        if (count) {
            p += 2;
            continue;
        }
        if (code == 1) return;
        if (code == 0) {
            p += 2;
            if (end - p >= 2 && block[p] == 0 && block[p + 1] == 1) return;
            if (p >= end || int32_t(starts->size()) >= rows) return;
            starts->push_back(p);
        } else if (code == 2) {
            p += 4;
        } else {
            const int32_t bytes = fourBits ? (code + 1) / 2 : code;
            p += 2 + ((bytes + 1) & ~1);
        }
    }
}

}  // namespace

int16_t dibColourKind(const uint8_t* header, size_t available) {
    if (available < size_t(kInfoHeaderSize)) return kPictureColourUnknown;
    const int32_t bits = recordGet16(header + 14);
    if (bits > 8) return bits == 16 ? kPictureColour16 : kPictureColourDirect;
    const uint32_t compression = recordGet32(header + 16);
    const size_t tableAt = size_t(kInfoHeaderSize) + (compression == kBitmapBitFields ? 12 : 0);
    size_t entries = size_t(1) << bits;
    const uint32_t used = recordGet32(header + 32);
    if (used && used < entries) entries = used;
    if (available < tableAt) return kPictureColourGrey;
    entries = std::min(entries, (available - tableAt) / 4);
    bool blackOrWhite = true;
    for (size_t i = 0; i < entries; ++i) {
        const uint8_t* e = header + tableAt + 4 * i;
        if (e[0] != e[1] || e[1] != e[2]) return kPictureColourTable;
        if (e[0] != 0 && e[0] != 255) blackOrWhite = false;
    }
    return bits == 1 && blackOrWhite ? kPictureColourBilevel : kPictureColourGrey;
}

const uint8_t* dibBitsOf(const uint8_t* infoHeader, size_t available) {
    if (!infoHeader || available < size_t(kInfoHeaderSize) || recordGet32(infoHeader) != uint32_t(kInfoHeaderSize))
        return nullptr;
    const uint32_t bits = recordGet16(infoHeader + 14), used = recordGet32(infoHeader + 32);
    if (!acceptedDepth(int32_t(bits))) return nullptr;
    const uint32_t most = bits <= 8 ? 1u << bits : 256u;
    if (used > most) return nullptr;
    const int64_t entries = used ? used : bits <= 8 ? most : 0;
    const bool bitFields = recordGet32(infoHeader + 16) == kBitmapBitFields;
    const int64_t size = kInfoHeaderSize + 4 * (entries + (bitFields ? 3 : 0));
    return size <= int64_t(available) ? infoHeader + size : nullptr;
}

namespace {

// Describes the bitmap whose info header lies at `headerOffset`; nothing of it may lie
// past `limit`.
int32_t describeDib(int32_t value, int32_t headerOffset, int32_t limit, Handle record, int16_t mode,
                    int32_t* rowPosition) {
    PictureReaderState& s = pictureReader;
    uint8_t* block = *record;
    if (mode == kDescribeReset) return 0;
    if (mode == kDescribeSetModeWord) {
        recordPut16(block + 20, uint16_t(value));
        const bool transparent = (value & kModeWordTransparent) != 0;
        block[14] = uint8_t((block[14] & ~kPictureDataTransparentFlag) | (transparent ? 1 : 0));
        s.transparent = transparent ? 1 : 0;
        return 0;
    }
    if (headerOffset < int32_t(sizeof(PictureDataHeader)) || int64_t(headerOffset) + kInfoHeaderSize > limit) {
        refuseBitmap();
        return 0;
    }
    const uint8_t* h = block + headerOffset;
    if (mode != kDescribeAgain) {
        runLengthStartsKnown = false;
        s.headerOffset = headerOffset;
        s.infoHeaderSize = kInfoHeaderSize;
        s.originAcross = s.originDown = 0;
        const uint32_t size = recordGet32(h);
        const int32_t width = int32_t(recordGet32(h + 4)), height = int32_t(recordGet32(h + 8));
        const int32_t planes = recordGet16(h + 12), bits = recordGet16(h + 14);
        const uint32_t compression = recordGet32(h + 16), sizeImage = recordGet32(h + 20), used = recordGet32(h + 32);
        // The header is used only as far as it fits its own limits and the block.
        if (size != uint32_t(kInfoHeaderSize) || planes != 1 || !acceptedDepth(bits) || width < 1 ||
            width > kPictureMaxSide || height < 1 || height > kPictureMaxSide) {
            refuseBitmap();
            return 0;
        }
        const uint8_t* bitsAt = dibBitsOf(h, size_t(limit - headerOffset));
        if (!bitsAt) {
            refuseBitmap();
            return 0;
        }
        const int32_t entries = int32_t(used ? used : bits <= 8 ? 1u << bits : 0u);
        const bool bitFields = compression == kBitmapBitFields;
        s.headerAndTableSize = int32_t(bitsAt - h);
        s.width = int16_t(width);
        s.height = int16_t(height);
        s.extent[0] = s.extent[1] = 0;
        s.extent[2] = int16_t(width);
        s.extent[3] = int16_t(height);
        s.bitsPerPixel = int16_t(bits);
        const int64_t rowBytes = pictureRowBytes(bits, width);
        s.rowBytes = int32_t(rowBytes);
        s.tableOffset = headerOffset + kInfoHeaderSize + (bitFields ? 12 : 0);
        s.tableEntries = entries;
        const int64_t bitsStart = bitsAt - block;
        s.bitsOffset = int32_t(bitsStart);
        s.pixelFormat = kPixelsPlain;
        if (compression == kBitmapPlain) {
            if (bits == 16) s.pixelFormat = kPixels555;
            if (bits == 32) s.pixelFormat = kPixels32;
        } else if (compression == kBitmapRle8 && bits == 8) {
            s.pixelFormat = kPixelsRle8;
            s.rowBytes = 0;
        } else if (compression == kBitmapRle4 && bits == 4) {
            s.pixelFormat = kPixelsRle4;
            s.rowBytes = 0;
        } else if (bitFields && int64_t(headerOffset) + kInfoHeaderSize + 12 <= limit) {
            const uint32_t r = recordGet32(h + 40), g = recordGet32(h + 44), b = recordGet32(h + 48);
            if (bits == 16 && r == 0x7C00 && g == 0x3E0 && b == 0x1F) s.pixelFormat = kPixels555;
            else if (bits == 16 && r == 0xF800 && g == 0x7E0 && b == 0x1F) s.pixelFormat = kPixels565;
            else if (bits == 32 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF) s.pixelFormat = kPixels32;
            else s.pixelFormat = kPixelsUnsupported;
        } else {
            s.pixelFormat = kPixelsUnsupported;
        }
        if (s.pixelFormat == kPixelsUnsupported) {
            s.bitsOffset = s.bitsEnd = 0;
            return 0;
        }
        if (s.rowBytes) {
            const int64_t end = bitsStart + rowBytes * height;
            if (end > limit) {
                refuseBitmap();
                return 0;
            }
            s.bitsEnd = int32_t(end);
        } else {
            const int64_t available = limit - bitsStart;
            s.bitsEnd = int32_t(bitsStart + (sizeImage && sizeImage < available ? int64_t(sizeImage) : available));
        }
        if (mode == kDescribeBitmaps && rowPosition) {
            *rowPosition = *rowPosition == 0 ? headerOffset : 0;
        } else if (mode == kDescribeTopRow && rowPosition) {
            if (*rowPosition != 0) *rowPosition = 0;
            else if (s.rowBytes == 0) *rowPosition = lastRunLengthRow(record);
            else *rowPosition = int32_t(int64_t(s.rowBytes) * (height - 1) + s.headerAndTableSize + headerOffset);
        }
    }
    describeColours(block, headerOffset, limit);
    return 0;
}

}  // namespace

int32_t describeDibPicture(int32_t value, int32_t headerOffset, Handle record, int16_t mode, int32_t* rowPosition) {
    const int32_t limit = record ? recordLength(record) : 0;
    if (!limit) return 0;
    return describeDib(value, headerOffset ? headerOffset : kPictureInfoHeaderAt, limit, record, mode, rowPosition);
}

int32_t describeMetafilePicture(Handle record, int16_t mode, int32_t value, int32_t* rowPosition) {
    PictureReaderState& s = pictureReader;
    const int32_t length = record ? recordLength(record) : 0;
    if (length < kPictureRecordsAt) return 0;
    uint8_t* block = *record;
    if (mode == kDescribeReset) return 0;
    const bool transparentFlag = (block[14] & kPictureDataTransparentFlag) != 0;
    s.largestRecord = int32_t(recordGet32(block + kPictureMetafileAt + 12));
    s.transparent = transparentFlag ? 1 : 0;
    s.bitsPerPixel = 24;
    s.modeWord = int16_t(transparentFlag ? kModeWordTransparent : 0);
    s.colourKind = kPictureColourUnknown;
    if (mode == kDescribeSetModeWord) {
        recordPut16(block + 20, uint16_t(value));
        block[14] = uint8_t((block[14] & ~kPictureDataTransparentFlag) | ((value & kModeWordTransparent) ? 1 : 0));
        s.transparent = (value & kModeWordTransparent) ? 1 : 0;
    }

    // The walk ends at the end record, at the size the header gives, or at a record that
    // is shorter than its own size and function or that does not fit.
    const int64_t stated = kPictureMetafileAt + 2 * int64_t(recordGet32(block + kPictureMetafileAt + 6));
    const int32_t end = int32_t(std::min<int64_t>(length, stated));
    int32_t across = 0, down = 0;
    bool extentSeen = false, drawing = false, paletteSelected = false, bitmapWithRop = false;
    int32_t bitmapRecord = 0, bitmapHeader = 0, bitmapEnd = 0;
    uint32_t bitmapRop = 0;
    std::vector<int32_t> bitmaps;  // header offsets, for the iteration of mode 4
    for (int32_t p = kPictureRecordsAt; end - p >= 6;) {
        const uint32_t words = recordGet32(block + p);
        if (words < 3 || words > uint32_t(end - p) / 2) break;
        const int32_t next = p + int32_t(2 * words);
        const uint16_t function = recordGet16(block + p + 4);
        if (function == kMetaEof) break;
        const uint8_t* params = block + p + 6;
        const int32_t paramBytes = next - p - 6;
        auto param = [&](int32_t i) { return 2 * i + 2 <= paramBytes ? int16_t(recordGet16(params + 2 * i)) : int16_t(0); };
        int32_t headerAt = 0;
        bool hasRop = true;
        switch (function) {
            case 0x1E: case 0x127: case 0x35: case 0xF7: case 0x102: case 0x103: case 0x104: case 0x106:
            case 0x107: case 0x108: case 0x12C: case 0x12D: case 0x12E: case 0x1F0: case 0x1F9: case 0x20A:
            case 0x20B: case 0x20D: case 0x20E: case 0x20F: case 0x211: case 0x220: case 0x231: case 0x2FA:
            case 0x2FB: case 0x2FC: case 0x410: case 0x412: case 0x415: case 0x416: case 0x626: case 0x6FF:
                break;
            case kMetaSetWindowExt:
                down = std::max(down, std::abs(int32_t(param(0))));
                across = std::max(across, std::abs(int32_t(param(1))));
                extentSeen = true;
                break;
            case 0x234:
                paletteSelected = true;
                break;
            case 0x940: headerAt = 22; break;
            case 0xB41: headerAt = 26; break;
            case 0xF43:
                headerAt = 28;
                if (paletteSelected && param(2) != 0) drawing = true, headerAt = 0;
                break;
            case 0xD33:
                headerAt = 26;
                hasRop = false;
                if (paletteSelected && param(0) != 0) drawing = true, headerAt = 0;
                break;
            default:
                drawing = true;
                break;
        }
        if (headerAt && headerAt + kInfoHeaderSize <= next - p) {
            const uint32_t rop = hasRop ? recordGet32(params) : kRopCopy;
            bitmaps.push_back(p + headerAt);
            if (!bitmapRecord) {
                bitmapRecord = p, bitmapHeader = p + headerAt, bitmapEnd = next, bitmapRop = rop;
            } else if (function == 0xF43 || bitmapRop == kRopAnd || bitmapRop == kRopPaint) {
                bitmapRecord = p, bitmapHeader = p + headerAt, bitmapEnd = next, bitmapRop = rop;
            } else {
                drawing = true;
            }
            if (hasRop) bitmapWithRop = true;
        }
        if (drawing && extentSeen) break;
        p = next;
    }
    if (bitmapHeader) {
        s.bitsPerPixel = int16_t(recordGet16(block + bitmapHeader + 14));
        s.colourKind = s.lastPictureWasEps == 1 || recordGet16(block + 12) == kPictureDataMetafile
                           ? int16_t(kPictureColourUnknown)
                           : dibColourKind(block + bitmapHeader, size_t(bitmapEnd - bitmapHeader));
    }
    // A window extent finer than 600 units per inch is brought down to 600.
    PlaceableMetafileHeader placeable = readRecord<PlaceableMetafileHeader>(block + kPictureFileHeaderAt, false);
    const int32_t boxWidth = placeable.right - placeable.left, boxHeight = placeable.bottom - placeable.top;
    if (across > 0 && down > 0 && placeable.key == kPlaceableMetafileKey && boxWidth > 0 && boxHeight > 0 &&
        placeable.unitsPerInch) {
        const int32_t resAcross = FixedMulDiv(across, placeable.unitsPerInch, boxWidth);
        const int32_t resDown = FixedMulDiv(down, placeable.unitsPerInch, boxHeight);
        const int32_t finest = std::max(resAcross, resDown);
        if (finest > 600) {
            across = FixedMulDiv(across, 600, finest);
            down = FixedMulDiv(down, 600, finest);
        }
    }
    if (bitmapHeader && !drawing) {
        if (mode == kDescribeBitmaps && rowPosition) {
            // The next bitmap after the one at the position (0 starts, 0 ends).
            int32_t found = 0;
            for (int32_t at : bitmaps) {
                if (at > *rowPosition) {
                    found = at;
                    break;
                }
            }
            *rowPosition = found;
            if (found) describeDib(value, found, bitmapEnd, record, kDescribePicture, nullptr);
        } else {
            describeDib(value, bitmapHeader, bitmapEnd, record, mode == kDescribeSetModeWord ? int16_t(kDescribePicture) : mode,
                        rowPosition);
        }
        if (s.colourKind == kPictureColourBilevel && !bitmapWithRop) s.colourKind = kPictureColourGrey;
        if (mode == kDescribeSetModeWord && bitmapRecord && recordGet16(block + bitmapRecord + 4) != 0xD33)
            recordPut32(block + bitmapRecord + 6, ropForModeWord(value));
        if (extentSeen) {
            s.extent[0] = s.extent[1] = 0;
            s.extent[2] = int16_t(std::min(across, kPictureMaxSide));
            s.extent[3] = int16_t(std::min(down, kPictureMaxSide));
        }
        return 0;
    }
    s.originAcross = s.originDown = 0;
    s.width = int16_t(std::min(across, kPictureMaxSide));
    s.height = int16_t(std::min(down, kPictureMaxSide));
    s.extent[0] = s.extent[1] = 0;
    s.extent[2] = s.width;
    s.extent[3] = s.height;
    s.pixelFormat = kPixelsPlain;
    s.rowBytes = 0;
    s.bitsOffset = s.bitsEnd = 0;
    if (mode == kDescribeBitmaps && rowPosition) *rowPosition = 0;
    return 0;
}

int32_t describePictureData(Handle record, int16_t mode, int32_t value, int32_t* rowPosition) {
    if (!record) return 0;
    if (mode == kDescribePicture || mode == kDescribeReset || mode == kDescribeSetModeWord) resetReader();
    if (recordLength(record) < int32_t(sizeof(PictureDataHeader))) return 0;
    switch (int16_t(recordGet16(*record + 12))) {
        case kPictureDataBitmap: return describeDibPicture(value, 0, record, mode, rowPosition);
        case kPictureDataMetafile: return describeMetafilePicture(record, mode, value, rowPosition);
        default: return 0;
    }
}

namespace {

const std::vector<int32_t>& describedRowStarts(Handle record) {
    const PictureReaderState& s = pictureReader;
    if (!runLengthStartsKnown) {
        runLengthRowStarts(*record, s.bitsOffset, s.bitsEnd, s.pixelFormat == kPixelsRle4, s.height, &runLengthStarts);
        runLengthStartsKnown = true;
    }
    return runLengthStarts;
}

}  // namespace

int32_t lastRunLengthRow(Handle record) {
    const PictureReaderState& s = pictureReader;
    if (!record || s.bitsEnd <= s.bitsOffset || s.bitsEnd > recordLength(record)) return 0;
    const std::vector<int32_t>& starts = describedRowStarts(record);
    return starts.empty() ? 0 : starts.back();
}

namespace {

// A run-length row: encoded runs repeat their byte (two nibbles alternately for 4 bits),
// absolute runs copy theirs; an escape 0, 1 or 2 ends the row; every run is cut at the
// row's width.
int32_t decodeRunLengthRow(const uint8_t* src, size_t available, uint8_t* out, int32_t first, int32_t count,
                           int32_t width, bool fourBits) {
    std::memset(out, 0, size_t(count));
    int32_t x = 0, produced = 0;
    size_t p = 0;
    auto emit = [&](uint8_t v) {
        if (x >= first && x < first + count) out[x - first] = v, ++produced;
        ++x;
    };
    while (p + 2 <= available && x < width) {
        const uint8_t n = src[p], code = src[p + 1];
        p += 2;
        if (n) {
            for (int32_t i = 0; i < n && x < width; ++i)
                emit(fourBits ? uint8_t(i & 1 ? code & 0x0F : code >> 4) : code);
            continue;
        }
        if (code <= 2) break;
        const size_t bytes = fourBits ? (code + 1u) / 2 : code;
        if (available - p < bytes) break;
        for (int32_t i = 0; i < code && x < width; ++i)
            emit(fourBits ? uint8_t(i & 1 ? src[p + i / 2] & 0x0F : src[p + i / 2] >> 4) : src[p + i]);
        // The pad byte of an odd run may be missing at the end of the bits.
        p = std::min(available, p + ((bytes + 1) & ~size_t(1)));
    }
    return produced;
}

uint8_t widen5(uint32_t c) { return uint8_t((c << 3) | (c >> 2)); }
uint8_t widen6(uint32_t c) { return uint8_t((c << 2) | (c >> 4)); }

}  // namespace

int32_t decodePictureRow(const uint8_t* source, size_t available, uint8_t* output, int32_t firstPixel, int32_t count,
                         int32_t width, int16_t bitsPerPixel, int16_t pixelFormat) {
    if (bitsPerPixel <= 0 || bitsPerPixel > 32 || count <= 0 || firstPixel < 0 || firstPixel >= width) return 0;
    count = std::min(count, width - firstPixel);
    if (pixelFormat == kPixelsRle8 && bitsPerPixel == 8)
        return decodeRunLengthRow(source, available, output, firstPixel, count, width, false);
    if (pixelFormat == kPixelsRle4 && bitsPerPixel == 4)
        return decodeRunLengthRow(source, available, output, firstPixel, count, width, true);
    // A plain row decodes only as far as its bytes go.
    const int64_t fit = int64_t(available) * 8 / bitsPerPixel - firstPixel;
    count = int32_t(std::min<int64_t>(count, std::max<int64_t>(fit, 0)));
    for (int32_t i = 0; i < count; ++i) {
        const int64_t x = firstPixel + i;
        switch (bitsPerPixel) {
            case 1: output[i] = (source[x / 8] >> (7 - x % 8)) & 1; break;
            case 4: output[i] = x & 1 ? source[x / 2] & 0x0F : source[x / 2] >> 4; break;
            case 8: output[i] = source[x]; break;
            case 16: {
                const uint32_t v = recordGet16(source + 2 * x);
                uint8_t* o = output + 3 * i;
                if (pixelFormat == kPixelsPlain || pixelFormat == kPixels555) {
                    o[0] = widen5((v >> 10) & 0x1F), o[1] = widen5((v >> 5) & 0x1F), o[2] = widen5(v & 0x1F);
                } else if (pixelFormat == kPixels565) {
                    o[0] = widen5(v >> 11), o[1] = widen6((v >> 5) & 0x3F), o[2] = widen5(v & 0x1F);
                } else {
                    return 0;
                }
                break;
            }
            case 24: {
                const uint8_t* s = source + 3 * x;
                output[3 * i] = s[2], output[3 * i + 1] = s[1], output[3 * i + 2] = s[0];
                break;
            }
            case 32: {
                if (pixelFormat != kPixelsPlain && pixelFormat != kPixels32) return 0;
                const uint8_t* s = source + 4 * x;
                output[3 * i] = s[2], output[3 * i + 1] = s[1], output[3 * i + 2] = s[0];
                break;
            }
            default: return 0;
        }
    }
    return count;
}

int32_t readPictureRow(Handle record, int32_t* rowPosition, int32_t firstPixel, int32_t count, uint8_t* output) {
    const PictureReaderState& s = pictureReader;
    if (!record || !rowPosition || s.pixelFormat == kPixelsUnsupported) return 0;
    const int32_t length = recordLength(record);
    if (s.bitsEnd <= s.bitsOffset || s.bitsEnd > length || s.bitsOffset < int32_t(sizeof(PictureDataHeader))) {
        *rowPosition = 0;
        return 0;
    }
    const int32_t pos = *rowPosition;
    const uint8_t* block = *record;
    if (count == -1) count = s.width - s.originAcross;
    int32_t decoded = 0;
    if (s.rowBytes > 0) {
        if (pos < s.bitsOffset || int64_t(pos) + s.rowBytes > s.bitsEnd || (pos - s.bitsOffset) % s.rowBytes) {
            *rowPosition = 0;
            return 0;
        }
        if (output && count > 0)
            decoded = decodePictureRow(block + pos, size_t(s.rowBytes), output, firstPixel, count, s.width,
                                       s.bitsPerPixel, s.pixelFormat);
        *rowPosition = pos - s.rowBytes >= s.bitsOffset ? pos - s.rowBytes : 0;
        return decoded;
    }
    const std::vector<int32_t>& starts = describedRowStarts(record);
    auto at = std::lower_bound(starts.begin(), starts.end(), pos);
    if (at == starts.end() || *at != pos) {
        *rowPosition = 0;
        return 0;
    }
    if (output && count > 0)
        decoded = decodePictureRow(block + pos, size_t(s.bitsEnd - pos), output, firstPixel, count, s.width,
                                   s.bitsPerPixel, s.pixelFormat);
    *rowPosition = at == starts.begin() ? 0 : *(at - 1);
    return decoded;
}

int32_t writePictureRow(const uint8_t* triplets, Handle record, int32_t rowOffset) {
    const PictureReaderState& s = pictureReader;
    if (!record || !triplets || s.rowBytes <= 0) return 0;
    const int32_t length = recordLength(record);
    if (rowOffset < s.bitsOffset || int64_t(rowOffset) + s.rowBytes > std::min(s.bitsEnd, length)) return 0;
    uint8_t* row = *record + rowOffset;
    const int32_t n = s.width - s.originAcross;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t r = triplets[3 * i], g = triplets[3 * i + 1], b = triplets[3 * i + 2];
        if (s.bitsPerPixel == 16 && (s.pixelFormat == kPixels555 || s.pixelFormat == kPixelsPlain))
            recordPut16(row + 2 * i, uint16_t(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)));
        else if (s.bitsPerPixel == 16 && s.pixelFormat == kPixels565)
            recordPut16(row + 2 * i, uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)));
        else if (s.bitsPerPixel == 24)
            row[3 * i] = uint8_t(b), row[3 * i + 1] = uint8_t(g), row[3 * i + 2] = uint8_t(r);
        else if (s.bitsPerPixel == 32 && s.pixelFormat == kPixels32)
            row[4 * i] = uint8_t(b), row[4 * i + 1] = uint8_t(g), row[4 * i + 2] = uint8_t(r);
        else
            return 0;
    }
    return n;
}

int32_t packPictureRow(const uint8_t* source, int32_t length, uint8_t* output, int32_t* outLength,
                       int16_t bitsPerPixel) {
    const int32_t room = outLength ? *outLength : 0;
    if (outLength) *outLength = 0;
    if (bitsPerPixel != 8 || length <= 0 || !output) return 0;
    int32_t out = 0;
    auto put = [&](uint8_t v) {
        if (out < room) output[out] = v;
        ++out;
    };
    for (int32_t i = 0; i < length;) {
        int32_t run = 1;
        while (i + run < length && run < 128 && source[i + run] == source[i]) ++run;
        if (run >= 2) {
            put(uint8_t(1 - run));
            put(source[i]);
            i += run;
            continue;
        }
        int32_t literal = 1;
        while (i + literal < length && literal < 128 &&
               !(i + literal + 1 < length && source[i + literal] == source[i + literal + 1]))
            ++literal;
        put(uint8_t(literal - 1));
        for (int32_t k = 0; k < literal; ++k) put(source[i + k]);
        i += literal;
    }
    if (out > room) return 0;
    if (outLength) *outLength = out;
    return out;
}

namespace {

// The described colour table, when it lies in the record.
const uint8_t* colourTableOf(Handle record, int32_t* entries) {
    const PictureReaderState& s = pictureReader;
    *entries = 0;
    if (!record || s.tableEntries <= 0 || s.bitsPerPixel > 8) return nullptr;
    if (s.tableOffset < int32_t(sizeof(PictureDataHeader)) ||
        int64_t(s.tableOffset) + 4 * int64_t(s.tableEntries) > recordLength(record))
        return nullptr;
    *entries = s.tableEntries;
    return *record + s.tableOffset;
}

}  // namespace

Handle pictureColourTable(Handle table, Handle record, int32_t tableOffset) {
    if (table) {
        Handle copy;
        return HandleDuplicateInto(table, &copy) == noErr ? copy : Handle();
    }
    int32_t n = 0;
    const uint8_t* entries = colourTableOf(record, &n);
    if (tableOffset && entries && tableOffset != pictureReader.tableOffset) entries = nullptr;
    if (!entries) return Handle();
    Handle out = HandleNewClear(8 + 8 * n);
    if (!out) return Handle();
    entries = colourTableOf(record, &n);
    uint8_t* t = *out;
    recordPut16(t + 6, uint16_t(n - 1));
    for (int32_t i = 0; i < n; ++i) {
        uint8_t* e = t + 8 + 8 * i;
        recordPut16(e, uint16_t(i));
        recordPut16(e + 2, uint16_t(entries[4 * i + 2] * 257));
        recordPut16(e + 4, uint16_t(entries[4 * i + 1] * 257));
        recordPut16(e + 6, uint16_t(entries[4 * i] * 257));
    }
    return out;
}

void quadsToTriplets(const uint8_t* entries, uint8_t* output, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        output[3 * i] = entries[4 * i + 2];
        output[3 * i + 1] = entries[4 * i + 1];
        output[3 * i + 2] = entries[4 * i];
    }
}

void readPaletteRgb(Handle record, uint8_t* buffer) {
    int32_t n = 0;
    if (const uint8_t* t = colourTableOf(record, &n)) quadsToTriplets(t, buffer, n);
}

void readPaletteInvertedGrey(Handle record, uint8_t* buffer) {
    int32_t n = 0;
    if (const uint8_t* t = colourTableOf(record, &n))
        for (int32_t i = 0; i < n; ++i) buffer[i] = uint8_t(255 - t[4 * i]);
}

void writePaletteRgb(Handle record, const uint8_t* buffer) {
    int32_t n = 0;
    if (!colourTableOf(record, &n)) return;
    uint8_t* t = *record + pictureReader.tableOffset;
    for (int32_t i = 0; i < n; ++i) {
        t[4 * i] = buffer[3 * i + 2];
        t[4 * i + 1] = buffer[3 * i + 1];
        t[4 * i + 2] = buffer[3 * i];
    }
}

bool paletteContainsRgb(Handle record, const uint16_t colour[3]) {
    int32_t n = 0;
    const uint8_t* t = colourTableOf(record, &n);
    for (int32_t i = 0; i < n; ++i)
        if (t[4 * i + 2] == colour[0] >> 8 && t[4 * i + 1] == colour[1] >> 8 && t[4 * i] == colour[2] >> 8)
            return true;
    return false;
}

namespace {

// Outside callers hand bytes over as 16-bit units, one byte each through the code page of
// the current script.
constexpr int8_t kCurrentScript = -1;

std::vector<uint8_t> bytesOfUnits(const uint16_t* units, int64_t count) {
    std::vector<uint8_t> bytes(size_t(std::max<int64_t>(count, 0)));
    if (units && count > 0) codePageOfText(units, bytes.data(), int32_t(count), kCurrentScript, kLittleEndianOrder);
    return bytes;
}

void unitsOfBytes(const uint8_t* bytes, uint16_t* units, int64_t count) {
    if (units && count > 0) textOfCodePage(bytes, units, int32_t(count), kCurrentScript, kLittleEndianOrder);
}

// The bytes that count pixels decode to: one a pixel up to 8 bits, three above.
int64_t decodedBytes(int32_t count, int16_t bitsPerPixel) { return int64_t(std::max(count, 0)) * (bitsPerPixel > 8 ? 3 : 1); }

// The palette bytes read as text: up to the first zero byte.
void paletteText(const std::vector<uint8_t>& bytes, StringBuffer& out) {
    const auto end = std::find(bytes.begin(), bytes.end(), uint8_t(0));
    out.assign(std::string_view(reinterpret_cast<const char*>(bytes.data()), size_t(end - bytes.begin())));
}

}  // namespace

int32_t decodePictureRowOfChars(const uint16_t* source, size_t available, uint16_t* output, int32_t firstPixel,
                                int32_t count, int32_t width, int16_t bitsPerPixel, int16_t pixelFormat) {
    if (!source || !output || count <= 0 || available > size_t(INT32_MAX) || firstPixel < 0 || firstPixel >= width ||
        width > kPictureMaxSide)
        return 0;
    // No more pixels than the row holds: the buffer below is sized by the count.
    count = std::min(count, width - firstPixel);
    const std::vector<uint8_t> in = bytesOfUnits(source, int64_t(available));
    std::vector<uint8_t> out(size_t(decodedBytes(count, bitsPerPixel)));
    const int32_t n = decodePictureRow(in.data(), in.size(), out.data(), firstPixel, count, width, bitsPerPixel, pixelFormat);
    unitsOfBytes(out.data(), output, decodedBytes(n, bitsPerPixel));
    return n;
}

int32_t readPictureRowOfChars(Handle record, int32_t* rowPosition, int32_t firstPixel, int32_t count, uint16_t* output) {
    const PictureReaderState& s = pictureReader;
    int32_t wanted = count == -1 ? s.width - s.originAcross : count;
    // No more pixels than a row holds: the buffer below is sized by the count.
    if (wanted > 0) wanted = int32_t(std::min<int64_t>(wanted, std::max<int64_t>(int64_t(s.width) - firstPixel, 0)));
    if (!output || wanted <= 0) return readPictureRow(record, rowPosition, firstPixel, wanted, nullptr);
    std::vector<uint8_t> out(size_t(decodedBytes(wanted, s.bitsPerPixel)));
    const int32_t n = readPictureRow(record, rowPosition, firstPixel, wanted, out.data());
    unitsOfBytes(out.data(), output, decodedBytes(n, s.bitsPerPixel));
    return n;
}

int32_t packPictureRowOfChars(const uint16_t* source, int32_t length, uint16_t* output, int32_t* outLength,
                              int16_t bitsPerPixel) {
    // The buffer below holds no more than the most a row of `length` bytes packs to: one
    // count byte for each 128 bytes besides the bytes themselves.
    const int64_t most = int64_t(std::max(length, 0)) + (int64_t(std::max(length, 0)) + 127) / 128;
    const int64_t room = outLength ? std::min<int64_t>(std::max(*outLength, 0), most) : 0;
    const std::vector<uint8_t> in = bytesOfUnits(source, length);
    std::vector<uint8_t> out(static_cast<size_t>(room));
    const int32_t n = packPictureRow(in.data(), source ? length : 0, output ? out.data() : nullptr, outLength, bitsPerPixel);
    unitsOfBytes(out.data(), output, n);
    return n;
}

void quadsToTripletsOfChars(const uint16_t* entries, uint16_t* output, int32_t count) {
    if (!entries || !output || count <= 0) return;
    const std::vector<uint8_t> in = bytesOfUnits(entries, 4 * int64_t(count));
    std::vector<uint8_t> out(3 * size_t(count));
    quadsToTriplets(in.data(), out.data(), count);
    unitsOfBytes(out.data(), output, int64_t(out.size()));
}

void paletteRgbAsString(Handle record, StringBuffer& out) {
    int32_t n = 0;
    colourTableOf(record, &n);
    std::vector<uint8_t> bytes(3 * size_t(n));
    if (n) readPaletteRgb(record, bytes.data());
    paletteText(bytes, out);
}

void paletteGreyAsString(Handle record, StringBuffer& out) {
    int32_t n = 0;
    colourTableOf(record, &n);
    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    if (n) readPaletteInvertedGrey(record, bytes.data());
    paletteText(bytes, out);
}
