/*
 * Makes picture data records out of clipboard pictures and puts them into a picture box.
 * pasteClipboardPicture chooses a format, pasteStaticPictureIntoBox deals with an OLE object in
 * the box, and pastePictureIntoBox builds the record, reads it back and installs a copy as the
 * box's content inside an undo group. Bitmaps and packed DIBs both end in pictureDataFromDib;
 * metafiles are copied, then checked and adjusted record by record. The builders return an empty
 * Handle on failure, and a returned record belongs to the caller. Descriptions of a record pass
 * through the shared pictureReader.
 */
#include "pictures/boxes/picture_box_changes.h"
#include "pictures/boxes/picture_import.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "document/document_operations.h"
#include "document/document_record.h"
#include "document/item_notification.h"
#include "items/current_item.h"
#include "items/item_object.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "items/item_accessors.h"
#include "items/item_runaround_update.h"
#include "items/ole_object_record.h"
#include "modules/hook_bus.h"
#include "pictures/boxes/picture_data.h"
#include "pictures/picture_contours.h"
#include "toolbox/alerts.h"
#include "toolbox/bitmaps.h"
#include "toolbox/clipboard.h"
#include "toolbox/device_context.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/fixed_math.h"
#include "undo/box_contents.h"
#include "undo/item_replace_records.h"
#include "undo/undo_stack.h"

namespace {

constexpr int32_t kDefaultPixelsPerMetre = 2835;  // 72 dots per inch
// About 305 dots per inch. A resolution above this, or not above 0, in either direction makes
// pictureDataFromDib use the default for both.
constexpr int32_t kMaxPixelsPerMetre = 12000;
constexpr int32_t kBitmapRecordHeader = 100;  // our header, the file header and the info header

void writeRecordHeader(uint8_t* block, int32_t total, int16_t right, int16_t bottom, int16_t kind) {
    PictureDataHeader h{};
    h.totalSize = total;
    h.extentRight = right;
    h.extentBottom = bottom;
    h.dataKind = kind;
    writeRecord(h, block, false);
}

}  // namespace

// Checks the input against headerBytes and bitBytes before allocating. The result has an info
// header, a positive height and bottom-up rows, whatever form came in. headerBytes must cover
// masks and colour table too; a bitSize of 0 means that no size is stated.
Handle pictureDataFromDib(const uint8_t* header, size_t headerBytes, const uint8_t* bits, size_t bitBytes,
                          uint32_t bitSize) {
    if (!header || headerBytes < 4) return Handle();
    const uint32_t headerSize = recordGet32(header);
    int64_t width = 0, height = 0;
    uint32_t depth = 0, compression = kBitmapPlain, used = 0;
    int32_t xRes = 0, yRes = 0;
    int64_t entries = 0;
    bool keepMasks = false, core = false;
    if (headerSize == uint32_t(kCoreHeaderSize)) {
        if (headerBytes < size_t(kCoreHeaderSize) || recordGet16(header + 8) != 1) return Handle();
        core = true;
        width = recordGet16(header + 4);
        height = recordGet16(header + 6);
        depth = recordGet16(header + 10);
        // A core header has no used count: its table is the full 2^depth entries of three bytes.
        // Its sides are unsigned 16-bit values, so its rows cannot be top-down.
        entries = depth <= 8 ? int64_t(1) << depth : 0;
        if (headerBytes < size_t(kCoreHeaderSize + 3 * entries)) return Handle();
    } else if (headerSize == uint32_t(kInfoHeaderSize)) {
        if (headerBytes < size_t(kInfoHeaderSize)) return Handle();
        DibHeader h = readRecord<DibHeader>(header, false);
        if (h.planes != 1 || h.compression > kBitmapBitFields) return Handle();
        width = h.width, height = h.height, depth = h.bitCount, compression = h.compression;
        xRes = h.xPelsPerMeter, yRes = h.yPelsPerMeter;
        // Masks that say what a plain bitmap of the depth means anyway (5-5-5 at 16 bits, 8-8-8 at
        // 32) are dropped and the picture counts as plain. The 5-6-5 masks differ from that
        // reading and have to be kept; other masks are refused.
        if (compression == kBitmapBitFields) {
            if (headerBytes < size_t(kInfoHeaderSize + 12)) return Handle();
            const uint32_t r = recordGet32(header + 40), g = recordGet32(header + 44), b = recordGet32(header + 48);
            if (depth == 16 && r == 0x7C00 && g == 0x3E0 && b == 0x1F) compression = kBitmapPlain;
            else if (depth == 16 && r == 0xF800 && g == 0x7E0 && b == 0x1F) keepMasks = true;
            else if (depth == 32 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF) compression = kBitmapPlain;
            else return Handle();
        }
        // A used count is taken only up to what the depth can index.
        const int64_t full = depth <= 8 ? int64_t(1) << depth : 0;
        if (depth <= 8 && h.clrUsed > uint32_t(full)) return Handle();
        if (depth > 8 && h.clrUsed > 256) return Handle();
        entries = h.clrUsed ? h.clrUsed : full;
        // A full table is written as a used count of 0: at 8 bits 256 becomes 0, while 16 stays
        // 16.
        used = depth <= 8 && entries == full ? 0 : h.clrUsed;
        // Asks the source header, not the local compression, which may be plain by now although
        // the 12 mask bytes still stand before the table.
        const size_t tableAt = size_t(kInfoHeaderSize) + (h.compression == kBitmapBitFields ? 12 : 0);
        if (headerBytes < tableAt + size_t(4 * entries)) return Handle();
    } else {
        return Handle();
    }
    if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32) return Handle();
    const bool topDown = height < 0;
    height = std::llabs(height);
    if (width < 1 || width > kPictureMaxSide || height < 1 || height > kPictureMaxSide) return Handle();
    const bool runLength = compression == kBitmapRle8 || compression == kBitmapRle4;
    if ((compression == kBitmapRle8 && depth != 8) || (compression == kBitmapRle4 && depth != 4)) return Handle();
    // Turning rows over needs rows of one known length, which run-length data lack.
    if (runLength && topDown) return Handle();
    if (!bits) return Handle();
    int64_t size = 0;
    // Run-length data take the stated size or, without one, the bytes given. Plain data take
    // exactly what their rows need: a larger stated size is cut to that, a smaller one refused.
    if (runLength) {
        size = bitSize ? int64_t(bitSize) : int64_t(bitBytes);
        if (size <= 0) return Handle();
    } else {
        size = pictureRowBytes(depth, width) * height;
        if (bitSize && int64_t(bitSize) < size) return Handle();
    }
    if (size > int64_t(bitBytes)) return Handle();
    if (xRes <= 0 || yRes <= 0 || xRes > kMaxPixelsPerMetre || yRes > kMaxPixelsPerMetre)
        xRes = yRes = kDefaultPixelsPerMetre;
    const int64_t masks = keepMasks ? 12 : 0;
    // An 8-bit picture of 4 x 4 pixels with a full table takes 100 + 0 + 1024 + 16 = 1140 bytes.
    // The sum is kept in 64 bits until it is known to fit in 32.
    const int64_t total = kBitmapRecordHeader + masks + 4 * entries + size;
    if (total > INT32_MAX) return Handle();
    Handle record = HandleNew(int32_t(total));
    if (!record) return Handle();
    uint8_t* block = *record;
    std::memset(block, 0, kBitmapRecordHeader);
    writeRecordHeader(block, int32_t(total), int16_t(width), int16_t(height), kPictureDataBitmap);
    uint8_t* file = block + kPictureFileHeaderAt;
    recordPut16(file, 0x4D42);
    // Size and offset count from the file header, not from the record's start. 54 is the file
    // header of 14 bytes and the info header of 40; with a full 8-bit table the pixels start at 54
    // + 1024 = 1078.
    recordPut32(file + 2, uint32_t(total - kPictureFileHeaderAt));
    recordPut32(file + 10, uint32_t(54 + 4 * entries + masks));
    DibHeader info{};
    info.size = kInfoHeaderSize;
    info.width = int32_t(width);
    info.height = int32_t(height);
    info.planes = 1;
    info.bitCount = uint16_t(depth);
    info.compression = keepMasks ? kBitmapBitFields : compression;
    info.sizeImage = uint32_t(size);
    info.xPelsPerMeter = xRes;
    info.yPelsPerMeter = yRes;
    info.clrUsed = used;
    writeRecord(info, block + kPictureInfoHeaderAt, false);
    uint8_t* at = block + kBitmapRecordHeader;
    if (keepMasks) {
        std::memcpy(at, header + kInfoHeaderSize, 12);
        at += 12;
    }
    if (core) {
        // Three-byte core entries are widened to four bytes, because the record holds an info
        // header.
        for (int64_t i = 0; i < entries; ++i) {
            std::memcpy(at + 4 * i, header + kCoreHeaderSize + 3 * i, 3);
            at[4 * i + 3] = 0;
        }
    } else if (entries) {
        const size_t tableAt = size_t(kInfoHeaderSize) + (recordGet32(header + 16) == kBitmapBitFields ? 12 : 0);
        std::memcpy(at, header + tableAt, size_t(4 * entries));
    }
    at += 4 * entries;
    if (topDown) {
        const int64_t rowBytes = pictureRowBytes(depth, width);
        // Source row 0, the top one, goes last: of 3 rows, 0, 1 and 2 land at 2, 1 and 0.
        for (int64_t row = 0; row < height; ++row)
            std::memcpy(at + (height - 1 - row) * rowBytes, bits + row * rowBytes, size_t(rowBytes));
    } else {
        std::memcpy(at, bits, size_t(size));
    }
    return record;
}

// Finds where the pixels begin in a block that holds header, masks, table and pixels one after the
// other. The offset doubles as the header length for pictureDataFromDib, which makes the full
// checks.
Handle pictureDataFromPackedDib(const uint8_t* packed, size_t size) {
    if (!packed || size < 4) return Handle();
    const uint32_t headerSize = recordGet32(packed);
    size_t offset = 0;
    if (headerSize == uint32_t(kCoreHeaderSize)) {
        if (size < size_t(kCoreHeaderSize)) return Handle();
        const uint32_t depth = recordGet16(packed + 10);
        offset = kCoreHeaderSize + (depth <= 8 ? 3 * (size_t(1) << depth) : 0);
    } else if (headerSize == uint32_t(kInfoHeaderSize)) {
        if (size < size_t(kInfoHeaderSize)) return Handle();
        const uint32_t depth = recordGet16(packed + 14), used = recordGet32(packed + 32), compression = recordGet32(packed + 16);
        const uint64_t entries = used ? used : depth <= 8 ? uint64_t(1) << depth : 0;
        // In 64 bits, so a huge used count cannot wrap round and pass the test below.
        const uint64_t at = kInfoHeaderSize + 4 * entries + (compression == kBitmapBitFields ? 12 : 0);
        if (at > size) return Handle();
        offset = size_t(at);
    } else {
        return Handle();
    }
    if (offset > size) return Handle();
    // The rest of the block is both the available and the stated size, so run-length data reach to
    // its end and plain data are cut to their rows.
    return pictureDataFromDib(packed, offset, packed + offset, size - offset, uint32_t(size - offset));
}

// Writes the raster out as info header, colour table and bottom-up rows for pictureDataFromDib, so
// both sources get the same checks. The palette stays the caller's.
Handle pictureDataFromBitmap(HBITMAP bitmap, HPALETTE palette) {
    const Raster* raster = bitmap ? BitmapRaster(bitmap) : nullptr;
    if (!raster || !raster->valid()) return Handle();
    const int32_t width = raster->width(), height = raster->height();
    if (width > kPictureMaxSide || height > kPictureMaxSide) return Handle();
    // Indexed bitmaps keep their depth and take the palette (or their own); others
    // become 24-bit.
    const bool indexed = raster->depth() <= 8;
    const int32_t depth = indexed ? raster->depth() : 24;
    std::vector<uint32_t> colours = raster->palette();
    if (indexed && palette) {
        PaletteEntry entries[256];
        const uint32_t n = GetPaletteEntries(palette, 0, 256, entries);
        if (n) {
            colours.assign(n, 0);
            for (uint32_t i = 0; i < n; ++i)
                colours[i] = uint32_t(entries[i].red) << 16 | uint32_t(entries[i].green) << 8 | entries[i].blue;
        }
    }
    // Colours beyond 2^depth are cut, since pictureDataFromDib refuses a larger count. An indexed
    // bitmap with no colours is refused there: a used count of 0 stands for a full table, which
    // this header would lack.
    const size_t entries = indexed ? std::min<size_t>(colours.size(), size_t(1) << depth) : 0;
    std::vector<uint8_t> header(kInfoHeaderSize + 4 * entries, 0);
    DibHeader info{};
    info.size = kInfoHeaderSize;
    info.width = width;
    info.height = height;
    info.planes = 1;
    info.bitCount = uint16_t(depth);
    info.clrUsed = uint32_t(entries);
    info.xPelsPerMeter = info.yPelsPerMeter = kDefaultPixelsPerMetre;
    writeRecord(info, header.data(), false);
    for (size_t i = 0; i < entries; ++i) {
        uint8_t* e = header.data() + kInfoHeaderSize + 4 * i;
        e[0] = uint8_t(colours[i]), e[1] = uint8_t(colours[i] >> 8), e[2] = uint8_t(colours[i] >> 16);
    }
    const size_t rowBytes = size_t(pictureRowBytes(depth, width));
    std::vector<uint8_t> bits(rowBytes * size_t(height), 0);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = bits.data() + size_t(height - 1 - y) * rowBytes;
        for (int32_t x = 0; x < width; ++x) {
            if (indexed) {
                const uint32_t v = raster->raw(x, y);
                // The leftmost pixel takes the highest bits: at depth 4, x = 0 shifts by 4 and x =
                // 1 by 0; at depth 1, x = 0 shifts by 7.
                const int32_t per = 8 / depth, shift = 8 - depth * (x % per + 1);
                row[x / per] = uint8_t(row[x / per] | (v & ((1u << depth) - 1)) << shift);
            } else {
                const uint32_t rgb = raster->rgb(x, y);
                row[3 * x] = uint8_t(rgb), row[3 * x + 1] = uint8_t(rgb >> 8), row[3 * x + 2] = uint8_t(rgb >> 16);
            }
        }
    }
    return pictureDataFromDib(header.data(), header.size(), bits.data(), bits.size(), 0);
}

// Metafile records.

int32_t walkMetafileRecords(uint8_t* metafile, size_t size, MetafileRecordCallback callback, void* user) {
    // Returns 0 at a proper end record, 1 for a damaged metafile and 2 when the callback stops the
    // walk. Sizes count 16-bit words. The callback may change a record in place, but not its
    // length: the walk uses the size read before the call.
    if (!metafile || size < sizeof(MetafileHeader)) return 1;
    MetafileHeader h = readRecord<MetafileHeader>(metafile, false);
    if (h.headerWords <= 8 || h.sizeWords == 0 || (h.version != 0x300 && h.version != 0x100)) return 1;
    if (h.headerWords > h.sizeWords) return 1;
    // Words that the header promises after itself. A record has to fit both this count and the
    // bytes really present, since either may be the smaller.
    uint64_t remainder = h.sizeWords - h.headerWords;
    size_t p = size_t(2) * h.headerWords;
    while (true) {
        if (p > size || size - p < 6) return 1;
        const uint32_t words = recordGet32(metafile + p);
        // A record shorter than its own size and function would never move the walk on.
        if (words < 3 || words > remainder || uint64_t(words) * 2 > size - p) return 1;
        // The end record is not passed to the callback. Data that stop without one fail the tests
        // above, so a metafile cut short gives 1.
        if (recordGet16(metafile + p + 4) == kMetaEof) return 0;
        if (callback && !callback(metafile + p, words, user)) return 2;
        remainder -= words;
        p += size_t(2) * words;
    }
}

namespace {

// Face names that the screen lacks and those that stand in for them.
constexpr const char* kSansFaces[] = {"Helvetica", "Helv", "MS Sans Serif"};
constexpr const char* kSerifFaces[] = {"Times", "Tms Rmn", "MS Serif"};
constexpr const char* kSansSubstitute = "Arial";
constexpr const char* kSerifSubstitute = "Times New Roman";
constexpr int32_t kFontFaceAt = 18;  // of the font record's parameters
constexpr uint8_t kSymbolCharSet = 255;

bool sameFace(const char* a, const char* b, bool ignoreCase) {
    return ignoreCase ? strcasecmp(a, b) == 0 : std::strcmp(a, b) == 0;
}

// Adjusts a font record in place: replaces certain face names, turns character set 255 into 0, and
// gives a width of 0 a measured value.
void normaliseFont(uint8_t* params, size_t bytes) {
    if (bytes < size_t(kFontFaceAt) + 1) return;
    // One byte more than the 32 copied, so the name ends in 0 even when the record's does not.
    char face[33] = {};
    std::memcpy(face, params + kFontFaceAt, std::min<size_t>(bytes - kFontFaceAt, 32));
    const char* substitute = nullptr;
    for (int i = 0; i < 3; ++i) {
        if (sameFace(face, kSansFaces[i], i == 0)) substitute = kSansSubstitute;
        if (sameFace(face, kSerifFaces[i], false)) substitute = kSerifSubstitute;
    }
    // The record keeps its size: a substitute is written only where it fits.
    if (substitute && std::strlen(substitute) + 1 <= bytes - kFontFaceAt) {
        std::memset(params + kFontFaceAt, 0, bytes - kFontFaceAt);
        std::memcpy(params + kFontFaceAt, substitute, std::strlen(substitute));
    }
    if (params[13] == kSymbolCharSet) params[13] = 0;
    // A width of 0 leaves the choice to the font mapper. The font is made here and its average
    // width stored, so the record names a definite one; if the font or the context cannot be made,
    // 0 stays.
    if (recordGet16(params + 2) == 0) {
        LogicalFont font{};
        font.height = int16_t(recordGet16(params));
        font.escapement = int16_t(recordGet16(params + 4));
        font.orientation = int16_t(recordGet16(params + 6));
        font.weight = int16_t(recordGet16(params + 8));
        // The eight one-byte fields from italic on, copied as one run: bytes 10 to 17, up to the
        // face name at 18.
        std::memcpy(&font.italic, params + 10, 8);
        std::memcpy(font.faceName, params + kFontFaceAt, std::min<size_t>(bytes - kFontFaceAt, 31));
        HDC dc = CreateCompatibleDC(0);
        HFONT made = CreateFontIndirectA(&font);
        TextMetrics metrics{};
        if (dc && made) {
            HGDIOBJ old = SelectObject(dc, made);
            if (GetTextMetricsA(dc, &metrics)) recordPut16(params + 2, uint16_t(metrics.aveCharWidth));
            SelectObject(dc, old);
        }
        if (made) DeleteObject(made);
        if (dc) DeleteDC(dc);
    }
}

// Run-length bits of an embedded bitmap: 0 when a run reaches past the bytes or past the
// picture's rows and columns.
int32_t checkRunLengthBits(const DibHeader& h, const uint8_t* bits, size_t bytes) {
    // Follows the position x, y through the codes without decoding pixels. Returns 2 when the bits
    // hold up; data that run out without an end code count as good too.
    const bool four = h.compression == kBitmapRle4;
    int64_t x = 0, y = 0;
    size_t p = 0;
    while (bytes - p >= 2) {
        const uint8_t n = bits[p], code = bits[p + 1];
        p += 2;
        // A count above 0 is a run of that many pixels. After a count of 0 the second byte
        // decides: 0 ends the row, 1 ends the picture, 2 moves by the next two bytes, and 3 or
        // more gives that many literal pixels.
        if (n) {
            x += n;
        } else if (code == 0) {
            x = 0, ++y;
        } else if (code == 1) {
            return 2;
        } else if (code == 2) {
            if (bytes - p < 2) return 0;
            x += bits[p], y += bits[p + 1];
            p += 2;
        } else {
            // Literal pixels are padded to an even number of bytes. Five pixels take 3 bytes at 4
            // bits, padded to 4, and 5 bytes at 8 bits, padded to 6.
            const size_t used = four ? (code + 1u) / 2 : code;
            const size_t padded = (used + 1) & ~size_t(1);
            if (bytes - p < padded) return 0;
            p += padded;
            x += code;
        }
        // x may equal the width and y the row count, where a full row or the last row end leaves
        // them.
        if (x > h.width || y > std::abs(h.height)) return 0;
    }
    return 2;
}

}  // namespace

// A walk callback: false stops the walk, and pictureDataFromMetafile then gives up the whole
// picture. The walk has already made sure that words is at least 3, so paramBytes cannot wrap.
bool normaliseMetafileRecord(uint8_t* record, uint32_t words, void*) {
    const uint16_t function = recordGet16(record + 4);
    uint8_t* params = record + 6;
    const size_t paramBytes = size_t(words) * 2 - 6;
    if (function == kMetaCreateFontIndirect) {
        normaliseFont(params, paramBytes);
        return true;
    }
    int32_t headerAt = 0;
    switch (function) {
        case 0xD33:
            if (recordGet16(params) != 0 || recordGet16(params + 2) != 0) return false;
            headerAt = 26;
            break;
        case 0xF43:
            if (paramBytes < 6 || recordGet16(params + 4) != 0) return false;
            headerAt = 28;
            break;
        // 6 bytes of size and function, 4 of raster operation and six 16-bit values make 22; the
        // stretching form at 0xB41 has two values more, so 26.
        case 0x940: headerAt = 22; break;
        case 0xB41: headerAt = 26; break;
        default: return true;
    }
    const size_t recordBytes = size_t(words) * 2;
    if (recordBytes < size_t(headerAt) + kInfoHeaderSize) return false;
    DibHeader h = readRecord<DibHeader>(record + headerAt, false);
    if (h.size < uint32_t(kInfoHeaderSize)) return false;
    if (h.compression == kBitmapRle8 || h.compression == kBitmapRle4) {
        // The pixels follow the table, whose length is the used count or the full 2^bitCount. In
        // 64 bits, neither a large header size nor a large count can wrap past the test.
        const uint64_t entries = h.clrUsed ? h.clrUsed : h.bitCount <= 8 ? uint64_t(1) << h.bitCount : 0;
        const uint64_t bitsAt = uint64_t(headerAt) + h.size + 4 * entries;
        if (bitsAt > recordBytes) return false;
        if (checkRunLengthBits(h, record + bitsAt, size_t(recordBytes - bitsAt)) == 0) return false;
    }
    return true;
}

// Copies the metafile first and checks the copy, because the walk changes records in place and the
// caller's bytes have to stay as they are. The bounds come from the metafile's own window where it
// has one, else from width and height.
Handle pictureDataFromMetafile(const uint8_t* metafile, size_t size, int32_t unitsPerInch, int32_t width,
                               int32_t height) {
    if (!metafile || size < sizeof(MetafileHeader) || size > size_t(INT32_MAX) - 88) return Handle();
    if (width < 0 || width > kPictureMaxSide || height < 0 || height > kPictureMaxSide || unitsPerInch <= 0 ||
        unitsPerInch > 0xFFFF)
        return Handle();
    const int32_t s = int32_t(size);
    // 88 is kPictureMetafileAt plus the 20 bytes of two window records that may be put in later.
    Handle record = HandleNew(s + 88);
    if (!record) return Handle();
    std::memset(*record, 0, size_t(kPictureMetafileAt));
    std::memcpy(*record + kPictureMetafileAt, metafile, size);
    if (walkMetafileRecords(*record + kPictureMetafileAt, size, normaliseMetafileRecord, nullptr) != 0) {
        HandleDispose(record);
        return Handle();
    }
    uint8_t* block = *record;
    PlaceableMetafileHeader placeable{};
    placeable.key = kPlaceableMetafileKey;
    placeable.right = int16_t(width);
    placeable.bottom = int16_t(height);
    placeable.unitsPerInch = uint16_t(unitsPerInch);
    writeRecord(placeable, block + kPictureFileHeaderAt, false);
    // A first header with empty bounds, ahead of the description; the real bounds are written at
    // the end.
    writeRecordHeader(block, s + kPictureMetafileAt, 0, 0, kPictureDataMetafile);
    describeMetafilePicture(record, kDescribePicture, 0, nullptr);
    const int16_t* e = pictureReader.extent;
    int16_t right = e[2], bottom = e[3];
    int32_t total = s + kPictureMetafileAt;
    if (e[2] > e[0] && e[3] > e[1]) {
        HandleSetSize(record, total);
        right = int16_t(e[2] - e[0]), bottom = int16_t(e[3] - e[1]);
    } else {
        // No window of its own: one of the clipboard picture's size is set before the
        // first record.
        total = s + 88;
        block = *record;
        // The second word of the metafile header is that header's length in words: with 9, the
        // first record starts 18 bytes into the metafile.
        const int32_t first = kPictureMetafileAt + 2 * int32_t(recordGet16(block + kPictureMetafileAt + 2));
        std::memmove(block + first + 20, block + first, size_t(s + kPictureMetafileAt - first));
        // Two records of five words: size in two words, function, then two parameters with the
        // vertical one first, which is why height stands before width.
        const int16_t inserted[10] = {5, 0, int16_t(kMetaSetWindowOrg), 0, 0, 5, 0, int16_t(kMetaSetWindowExt),
                                      int16_t(height), int16_t(width)};
        for (int i = 0; i < 10; ++i) recordPut16(block + first + 2 * i, uint16_t(inserted[i]));
        // The header's total length has to grow by the 10 new words, or a walk would run out of
        // words before the end record.
        recordPut32(block + kPictureMetafileAt + 6, recordGet32(block + kPictureMetafileAt + 6) + 10);
        right = int16_t(width), bottom = int16_t(height);
    }
    writeRecordHeader(*record, total, right, bottom, kPictureDataMetafile);
    return record;
}

int32_t metafileUnitsPerInch(int32_t mappingMode, int32_t* width, int32_t* height) {
    auto repairSigns = [&] {
        if (*width < 0 || *height < 0) {
            const int32_t old = *width;
            *width = 2540;
            // Held at the 32-bit limits, which a paste refuses, rather than cut.
            *height = old ? int32_t(std::clamp<int64_t>(int64_t(*height) * -2540 / old, INT32_MIN, INT32_MAX)) : 0;
        }
    };
    // Units to the inch: tenths of a millimetre give 254, hundredths 2540, twentieths of a point
    // 1440. Modes 7 and 8 state sizes in hundredths of a millimetre, so they give 2540 as well.
    switch (mappingMode) {
        case 2: return 254;
        case 3: return 2540;
        case 4: return 100;
        case 5: return 1000;
        case 6: return 1440;
        case 7: repairSigns(); return 2540;
        case 8:
            // Without a size the picture is taken as one inch square, 2540 hundredths of a
            // millimetre.
            if (*width == 0 || *height == 0) *width = *height = 2540;
            repairSigns();
            return 2540;
        default: return 72;  // the screen's units, at no display scaling
    }
}

// The given palette stays with its owner; the caller deletes the copy. At most 256 entries are
// taken, and 0 comes back when there are none.
HPALETTE copyClipboardPalette(HPALETTE palette) {
    if (!palette) return 0;
    PaletteEntry entries[256];
    const uint32_t n = GetPaletteEntries(palette, 0, 256, entries);
    return n ? CreatePalette(entries, int32_t(n)) : 0;
}

namespace {

// The record's bytes from an offset, as a new block; null for a record of the other
// kind, one shorter than it says, or when memory fails.
Handle recordTail(Handle record, int16_t kind, int32_t from) {
    if (!record || HandleSize(record) < int32_t(sizeof(PictureDataHeader))) return Handle();
    PictureDataHeader h = readRecord<PictureDataHeader>(*record, false);
    // The total has to exceed the offset, so the tail is not empty; bytes of the Handle past the
    // total are left out.
    if (h.dataKind != kind || h.totalSize <= from || h.totalSize > HandleSize(record)) return Handle();
    Handle out = HandleNew(h.totalSize - from);
    if (out) std::memcpy(*out, *record + from, size_t(h.totalSize - from));
    return out;
}

}  // namespace

Handle metafileFromPictureData(Handle record) { return recordTail(record, kPictureDataMetafile, kPictureMetafileAt); }

// Starts at the info header, leaving out the file header, so header, table and pixels follow each
// other as in a packed DIB.
Handle packedDibFromPictureData(Handle record) { return recordTail(record, kPictureDataBitmap, kPictureInfoHeaderAt); }

// The paste.

namespace {

PictureBoxItem* asPictureBox(ItemObject* item) {
    return item && item->kind == kItemPictureBox ? static_cast<PictureBoxItem*>(item) : nullptr;
}

// The settings that a paste asked to keep.
struct KeptSettings {
    PictureColourSub colour;
    Fixed angle = 0, skew = 0;
    uint8_t byte1 = 0, byte2 = 0;
    Fixed fixed1 = 0, fixed2 = 0;
    uint16_t flags = 0;
};
constexpr uint16_t kKeptFlagBits = kPictureFlag0 | kPictureFlagValueMask | kPictureFlag8 | kPictureFlag10 | kPictureFlag12;

// Has to run before the settings are reset. A box whose content is not a picture gives default
// colours, angle and skew, but its own bytes, fixed values and flags.
KeptSettings readSettings(const PictureBoxItem& box) {
    KeptSettings k;
    if (const auto* c = dynamic_cast<const PictureContent*>(box.content())) {
        k.colour = c->colourSub;
        k.angle = c->pictureAngle;
        k.skew = c->pictureSkew;
    }
    k.byte1 = box.pictureByte1, k.byte2 = box.pictureByte2;
    k.fixed1 = box.pictureFixed1, k.fixed2 = box.pictureFixed2;
    k.flags = box.pictureFlags & kKeptFlagBits;
    return k;
}

void writeSettings(PictureBoxItem& box, PictureContent& content, const KeptSettings& k) {
    content.colourSub = k.colour;
    content.pictureAngle = k.angle;
    content.pictureSkew = k.skew;
    box.pictureByte1 = k.byte1, box.pictureByte2 = k.byte2;
    box.pictureFixed1 = k.fixed1, box.pictureFixed2 = k.fixed2;
    // Swaps in the kept bits and leaves the others; flag 14 is then cleared whatever was kept.
    box.pictureFlags = uint16_t((box.pictureFlags & ~kKeptFlagBits) | k.flags);
    box.pictureFlags &= uint16_t(~kPictureFlag14);
}

bool sameExtent(const PictureBoxItem& box, const PictureDataHeader& h) {
    const PictureRect& r = box.pictureRect;
    return r.left == h.extentLeft && r.top == h.extentTop && r.right == h.extentRight && r.bottom == h.extentBottom;
}

int32_t refuse() {
    AlertParamText(kPictureAlertCode, 0, 0, 0, 0);
    ShowErrorMessage(kPictureFailedMessage);
    return kPastePictureRefused;
}

// Dots per inch of pixels per metre, rounded.
int32_t dotsPerInch(int32_t pixelsPerMetre) { return int32_t((uint32_t(pixelsPerMetre) * 100 + 1968) / 3937); }

}  // namespace

// Builds the record, reads it back, resets or keeps the settings, installs the content and tells
// the modules, in that order. A null item means the current one. Until the record has been tested
// the box is unchanged, so a refusal there needs no undo.
int32_t pastePictureIntoBox(ItemObject* item, uint32_t format, Handle data, bool keepSettings,
                            bool ignorePrivateFormats) {
    if (!data) return kPastePictureRefused;
    PictureBoxItem* box = asPictureBox(item ? item : currentItem());
    if (!box) return kPastePictureRefused;
    if (box->content()->registry.isLocked()) return kPastePictureLocked;
    const KeptSettings kept = readSettings(*box);
    auto* oldContent = dynamic_cast<PictureContent*>(box->content());

    Handle record;
    int32_t clipWidth = 0, clipHeight = 0, resAcross = 72, resDown = 72;
    const uint8_t* bytes = *data;
    const size_t size = size_t(HandleSize(data));
    if (format == kClipDib) {
        HandleLockScope lock(data);
        // Twelve bytes reach the end of the height in either kind of header. These sides serve the
        // size factors alone; pictureDataFromPackedDib checks the data.
        if (size >= 12) {
            const bool core = recordGet32(bytes) == uint32_t(kCoreHeaderSize);
            clipWidth = core ? recordGet16(bytes + 4) : int32_t(recordGet32(bytes + 4));
            clipHeight = core ? recordGet16(bytes + 6) : std::abs(int32_t(recordGet32(bytes + 8)));
        }
        record = pictureDataFromPackedDib(bytes, size);
    } else if (format == kClipMetafilePicture) {
        if (size >= sizeof(ClipboardMetafilePicture)) {
            ClipboardMetafilePicture picture = readRecord<ClipboardMetafilePicture>(bytes, false);
            const Handle metafile = Handle::fromRef(picture.metafile);
            if (HandleIsValid(metafile)) {
                clipWidth = picture.width, clipHeight = picture.height;
                const int32_t units = metafileUnitsPerInch(picture.mappingMode, &clipWidth, &clipHeight);
                HandleLockScope lock(metafile);
                record = pictureDataFromMetafile(*metafile, size_t(HandleSize(metafile)), units, clipWidth, clipHeight);
                resAcross = resDown = units;
                // For a metafile, different bounds drop the wish altogether. A bitmap of another
                // size still gets the kept colours, angle and flags through writeSettings.
                if (record && keepSettings && !(oldContent && oldContent->hasPicture() &&
                                                sameExtent(*box, readRecord<PictureDataHeader>(*record, false))))
                    keepSettings = false;
            }
        }
    } else if (format == kClipBitmap) {
        // The clipboard's Handle holds the palette's value in four bytes; a copy of that palette
        // serves this one conversion and is deleted here.
        HPALETTE copy = 0;
        if (Handle palette = IsClipboardFormatAvailable(kClipPalette) ? GetClipboardData(kClipPalette) : Handle();
            palette && HandleSize(palette) >= 4)
            copy = copyClipboardPalette(recordGet32(*palette));
        if (size >= 4) record = pictureDataFromBitmap(recordGet32(bytes), copy);
        if (copy) DeleteObject(copy);
        if (record) clipWidth = int32_t(recordGet32(*record + 64)), clipHeight = int32_t(recordGet32(*record + 68));
    }
    if (!record) return refuse();
    const PictureDataHeader header = readRecord<PictureDataHeader>(*record, false);
    if (header.dataKind == kPictureDataBitmap) {
        // Bytes 84 and 88 are the info header's pixels per metre. The default 2835 gives (283500 +
        // 1968) / 3937 = 72.
        resAcross = dotsPerInch(int32_t(recordGet32(*record + 84)));
        resDown = dotsPerInch(int32_t(recordGet32(*record + 88)));
    }

    pictureReader.lastPictureWasEps = 0;
    describePictureData(record, kDescribePicture, 0, nullptr);
    const int16_t colourKind = pictureReader.colourKind;

    // Keeping the whole placement needs the same colour kind and the same bounds as the old
    // picture; when either differs, the paste goes the reset way.
    bool keeping = keepSettings && oldContent && oldContent->colourKind == colourKind && sameExtent(*box, header);
    // The group is closed on every path, also when it made no record (inside another
    // group, or for a box that records nothing): else the nesting never comes back and
    // nothing after the paste is recorded.
    beginUndoGroup(kItemReplaceKind, 0, box);
    if (keeping) {
        notifyItemChange(box, 16, 0);
    } else {
        resetPictureSettings(*box, nullptr);
        // The old picture's clipping path does not fit the new one: the box clips to itself.
        resetClippingAndNotify(box);
    }

    // The content belongs to the registry of the box's document (none outside one).
    PictureRegistry* registry = oldContent ? oldContent->pictureRegistry : nullptr;
    if (const DocumentRecord* document = registry ? nullptr : documentOfItem(box))
        registry = document->model ? documentPictureRegistry(*document) : nullptr;
    auto content = std::make_unique<PictureContent>(registry, 0);
    if (keeping) {
        // The colours, the colour kind and the whole placement stay.
        content->copySettingsFrom(*oldContent);
    } else {
        // The size factor is the picture's resolution relative to 72 per inch; the stored
        // scale is divided by it, so that the scale shown (scale x factor) stays.
        const int32_t extentAcross = header.extentRight - header.extentLeft;
        const int32_t extentDown = header.extentBottom - header.extentTop;
        // A bitmap of 300 pixels at 144 dots per inch has clip equal to its extent, so scaled is
        // 144 and the factor 144 / 72 = 2.0. A metafile 1000 units wide over 5080 hundredths of a
        // millimetre gives 1000 x 2540 / 5080 = 500 units to the inch. A clip of 0 cannot divide,
        // so the resolution itself is used.
        auto factor = [](int32_t extent, int32_t resolution, int32_t clip) {
            const int32_t scaled = clip > 0 ? FixedMulDiv(extent, resolution, clip) : resolution;
            return FixedMulDiv(scaled, 0x10000, 72);
        };
        content->sizeFactorAcross = factor(extentAcross, resAcross, clipWidth);
        content->sizeFactorDown = factor(extentDown, resDown, clipHeight);
        const Fixed oldAcross = oldContent ? oldContent->scaleAcross : 0x10000;
        const Fixed oldDown = oldContent ? oldContent->scaleDown : 0x10000;
        // With an old scale of 1.0, which also stands in when there was no picture, and a factor
        // of 2.0 this stores 0.5.
        content->scaleAcross = FixedDivide(oldAcross, content->sizeFactorAcross);
        content->scaleDown = FixedDivide(oldDown, content->sizeFactorDown);
        content->colourKind = colourKind;
        if (keepSettings) writeSettings(*box, *content, kept);
    }
    // The content keeps its own copy: the record itself is offered to modules.
    if (HandleDuplicateInto(record, &content->data) != noErr) {
        // The group is open at this point, so it is closed before leaving; record is still owned
        // here, while content goes with its unique_ptr.
        endUndoGroup();
        HandleDispose(record);
        return refuse();
    }
    content->dataSize = HandleSize(content->data);
    discardScreenPreview(*box, true);
    box->pictureRect = PictureRect{header.extentTop, header.extentLeft, header.extentBottom, header.extentRight};
    // Ownership of the content passes on here, so its data, factors and scales have to be complete
    // by now.
    setPictureContent(box, std::move(content), true);
    retainPictureContent(box);
    releasePictureContentUse(box);
    endUndoGroup();
    if (itemRunaroundContour(*box).type >= 2) rebuildPictureBoxContours(box, &clipSourceState(), nullptr, nullptr);

    PictureImportHookBlock block{};
    block.hook = kHookPictureImported;
    // A handler that sets taken becomes the record's owner; otherwise it is disposed of below. The
    // content holds its own copy, so neither outcome touches the picture.
    block.record = record.ref();
    callHookHandlers(-1, kHookPictureImported, &block, 0, nullptr);
    if (!block.taken) HandleDispose(record);
    return kPastePictureDone;
}

int32_t pasteStaticPictureIntoBox(ItemObject* item, uint32_t format, Handle data, bool keepSettings,
                                  bool ignorePrivateFormats) {
    PictureBoxItem* box = asPictureBox(item ? item : currentItem());
    if (!box || !box->oleObject) return pastePictureIntoBox(box, format, data, keepSettings, ignorePrivateFormats);
    // An outer group around the one pastePictureIntoBox opens, so that the new picture and the
    // removal of the OLE object are undone as one step. A refused paste leaves the object in the
    // box.
    beginUndoGroup(kItemReplaceKind, 0, box);
    const int32_t result = pastePictureIntoBox(box, format, data, keepSettings, ignorePrivateFormats);
    if (result == kPastePictureDone) discardItemObject(*box);
    endUndoGroup();
    return result;
}

int32_t pasteClipboardPicture(bool keepSettings, bool ignorePrivateFormats) {
    ItemObject* item = currentItem();
    if (!asPictureBox(item)) return kPastePictureRefused;
    if (!OpenClipboard(0)) return kPastePictureRefused;
    int32_t result = kPastePictureRefused;
    // The private record format goes first when neither flag is set. This path returns early, so
    // it closes the clipboard itself.
    if (!ignorePrivateFormats && !keepSettings && IsClipboardFormatAvailable(pictureRecordFormat())) {
        CloseClipboard();
        return pastePictureContents(item) == 0 ? kPastePictureDone : kPastePictureRefused;
    }
    // The first format with data decides, even if its paste is refused; later ones are not tried
    // then. The clipboard stays open until the paste is over, as the data belong to it.
    for (uint32_t format : {uint32_t(kClipDib), uint32_t(kClipMetafilePicture), uint32_t(kClipBitmap)}) {
        if (Handle data = GetClipboardData(format)) {
            result = pasteStaticPictureIntoBox(item, format, data, keepSettings, ignorePrivateFormats);
            break;
        }
    }
    CloseClipboard();
    return result;
}
