// Metafile pictures of picture data records. Sizes are worked in 64 bits: a record's
// 16-bit box difference times 2540, or a width times 100000, does not fit 32.
#include "pictures/boxes/clipboard_metafile.h"

#include <cstring>
#include <limits>
#include <vector>

#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "pictures/boxes/picture_data.h"
#include "pictures/boxes/picture_import.h"
#include "toolbox/metafile.h"
#include "toolbox/ole_objects.h"

namespace {

constexpr int32_t kMappingAnisotropic = 8;
constexpr int32_t kDefaultPixelsPerMetre = 2835;
constexpr uint32_t kSourceCopy = 0x00CC0020;

// Copying the bytes avoids an unaligned read, since record fields can sit at any offset. The value
// is taken in the machine's byte order.
int32_t read32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

int16_t read16(const uint8_t* p) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

bool fits32(int64_t v) { return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max(); }
bool fits16(int64_t v) { return v >= std::numeric_limits<int16_t>::min() && v <= std::numeric_limits<int16_t>::max(); }

// A new metafile picture block holding the metafile; the metafile is disposed when the
// block cannot be made.
Handle metafilePicture(int32_t xExtent, int32_t yExtent, Handle metafile) {
    Handle block = HandleNewClear(sizeof(MetafilePict));
    if (!block) {
        HandleDispose(metafile);
        return nullptr;
    }
    const MetafilePict pict{kMappingAnisotropic, xExtent, yExtent, metafile};
    std::memcpy(*block, &pict, sizeof pict);
    return block;
}

// Rounded to the nearest, halves away from zero.
int64_t roundedQuotient(int64_t a, int64_t b) {
    // The divisor must be positive. For -7 / 2 the half is 1, and -((7 + 1) / 2) gives -4.
    const int64_t half = b / 2;
    return a >= 0 ? (a + half) / b : -((-a + half) / b);
}

Handle renderMetafileRecord(Handle record) {
    const int32_t size = HandleSize(record);
    if (size < kPictureMetafileAt) return nullptr;
    const uint8_t* r = *record;
    // The box is held as two corners, and widening before the subtraction keeps the difference
    // from overflowing.
    const int64_t width = int64_t(read16(r + 56)) - read16(r + 52);
    const int64_t height = int64_t(read16(r + 58)) - read16(r + 54);
    // Read as unsigned, so values above 32767 do not turn negative.
    const int64_t unitsPerInch = uint16_t(read16(r + 60));
    if (unitsPerInch == 0) return nullptr;
    // The result is in 0.01 mm: 1440 units at 1440 per inch give 2540, which is 25.4 mm.
    const int64_t x = roundedQuotient(width * 2540, unitsPerInch);
    int64_t y = roundedQuotient(height * 2540, unitsPerInch);
    if (y < 0) y = -y;
    if (!fits32(x) || !fits32(y)) return nullptr;
    // The metafile is made after the checks, so the earlier exits have nothing to dispose.
    Handle metafile = metafileFromPictureData(record);
    if (!metafile) return nullptr;
    return metafilePicture(int32_t(x), int32_t(y), metafile);
}

Handle renderBitmapRecord(Handle record, Handle* bitmap) {
    if (HandleSize(record) < kPictureInfoHeaderAt + kInfoHeaderSize) return nullptr;
    const uint8_t* r = *record;
    const int64_t width = read32(r + 64), height = read32(r + 68);
    int64_t across = read32(r + 84), down = read32(r + 88);
    // A density of zero or less is replaced here, which also keeps the divisions below from
    // dividing by zero.
    if (across <= 0) across = kDefaultPixelsPerMetre;
    if (down <= 0) down = kDefaultPixelsPerMetre;
    // A negative height marks a bitmap stored from the top row down; the sizes need its amount
    // alone.
    const int64_t rows = height < 0 ? -height : height;
    // At the default density 100 pixels stay 100 (283500 / 2834, rounded down), and the extent
    // below becomes 3527, or 35.27 mm.
    const int64_t destWidth = width * across / 2834, destHeight = rows * down / 2834;
    const int64_t xExtent = width * 100000 / across, yExtent = rows * 100000 / down;
    // The metafile's words carry the sizes in 16 bits.
    if (width <= 0 || !fits16(width) || !fits16(rows) || !fits16(destWidth) || !fits16(destHeight) || !fits32(xExtent) ||
        !fits32(yExtent))
        return nullptr;
    Handle dib = packedDibFromPictureData(record);
    if (!dib) return nullptr;
    MetafileWriter writer;
    writer.record(kMetaSetMapMode, {int16_t(kMappingAnisotropic)});
    writer.record(kMetaSetWindowOrg, {0, 0});
    // Metafile records store their parameters in reverse order, so the height comes before the
    // width.
    writer.record(kMetaSetWindowExt, {int16_t(rows), int16_t(width)});
    writer.record(kMetaSetStretchBltMode, {3});
    // The raster operation goes in low word first, as 0x0020 and 0x00CC. After the colour usage
    // come source height, width and origin, then the same for the destination.
    const int16_t params[11] = {int16_t(kSourceCopy & 0xFFFF), int16_t(kSourceCopy >> 16), 0, int16_t(rows),
                                int16_t(width), 0, 0, int16_t(destHeight), int16_t(destWidth), 0, 0};
    {
        // The lock keeps the bitmap's bytes in place while they are copied into the record, and
        // ends before the handle is disposed or handed out.
        HandleLockScope lock(dib);
        writer.record(kMetaStretchDib, params, 11, *dib, size_t(HandleSize(dib)));
    }
    writer.endRecord();
    // The standard header: a memory metafile of version 3, its size in words.
    std::vector<uint8_t> bytes(18, 0);
    // The size counts the header too: 1000 bytes of records give 509 words. The object count stays
    // zero because none of the records creates an object.
    const uint32_t words = uint32_t((18 + writer.size()) / 2), largest = writer.largestRecordWords();
    const uint16_t head[3] = {1, 9, 0x0300};
    std::memcpy(bytes.data(), head, 6);
    std::memcpy(bytes.data() + 6, &words, 4);
    std::memcpy(bytes.data() + 12, &largest, 4);
    bytes.insert(bytes.end(), writer.bytes().begin(), writer.bytes().end());
    Handle metafile = HandleNew(int32_t(bytes.size()));
    if (!metafile) {
        // The bitmap still belongs to this function here, so it has to be released on this way
        // out.
        HandleDispose(dib);
        return nullptr;
    }
    std::memcpy(*metafile, bytes.data(), bytes.size());
    Handle picture = metafilePicture(int32_t(xExtent), int32_t(yExtent), metafile);
    // The metafile has its own copy of the bits, so the bitmap is kept only when the caller asked
    // for it and the picture was made. On failure metafilePicture() has already disposed the
    // metafile.
    if (picture && bitmap) *bitmap = dib;
    else HandleDispose(dib);
    return picture;
}

}  // namespace

Handle renderPictureDataMetafile(Handle record, Handle* bitmap) {
    // Clearing this first means the caller finds null after any failure and for metafile records.
    if (bitmap) *bitmap = nullptr;
    if (!record || HandleSize(record) < int32_t(sizeof(PictureDataHeader))) return nullptr;
    const PictureDataHeader header = readRecord<PictureDataHeader>(*record, false);
    // The size a record states must cover its header and stay within the block that holds it.
    if (header.totalSize < int32_t(sizeof(PictureDataHeader)) || header.totalSize > HandleSize(record)) return nullptr;
    switch (header.dataKind) {
    case kPictureDataMetafile: return renderMetafileRecord(record);
    case kPictureDataBitmap: return renderBitmapRecord(record, bitmap);
    default: return nullptr;
    }
}

Handle renderClipboardMetafile(PictureBoxItem* box, uint16_t* format, Handle* bitmap) {
    // Cleared here as well, because the exits below come before the call that would do it.
    if (bitmap) *bitmap = nullptr;
    if (!box || pictureDisplayColourInfo(*box) != 0) return nullptr;
    const PictureContent* content = pictureContentOf(box);
    if (!content || !content->data) return nullptr;
    Handle picture = renderPictureDataMetafile(content->data, bitmap);
    // The format is written on success alone; otherwise the caller's value stays as it was.
    if (picture && format) *format = 3;
    return picture;
}
