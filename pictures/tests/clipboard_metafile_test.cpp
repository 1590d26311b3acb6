// Metafile pictures of picture data records: extents in 0.01 mm from a metafile's box
// and units, a bitmap stretched to its printed size, and sizes past the fields refused.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pictures/boxes/clipboard_metafile.h"
#include "pictures/boxes/picture_data.h"
#include "pictures/boxes/picture_import.h"
#include "toolbox/metafile.h"
#include "toolbox/ole_objects.h"

namespace {

// Plain copies that outlive the rendered picture. When nothing is rendered, the extents stay -1
// and made stays false.
struct Rendered {
    int32_t x = -1, y = -1;
    std::vector<uint8_t> metafile;
    bool made = false;
};

// Copies what the tests look at, then gives the picture up. A bitmap asked for through the second
// argument remains the caller's to dispose of.
Rendered render(Handle record, Handle* bitmap = nullptr) {
    Rendered out;
    Handle picture = renderPictureDataMetafile(record, bitmap);
    if (!picture) return out;
    MetafilePict pict;
    std::memcpy(&pict, *picture, sizeof pict);
    // Mode 8 is MM_ANISOTROPIC, in which the extents give a size in 0.01 mm.
    out.made = pict.mappingMode == 8;
    out.x = pict.xExtent;
    out.y = pict.yExtent;
    out.metafile.assign(*pict.metafile, *pict.metafile + HandleSize(pict.metafile));
    // Releasing the medium frees the metafile along with the picture, so its bytes have to be
    // copied before this.
    StorageMedium medium;
    medium.tymed = TYMED_MFPICT;
    medium.global = picture;
    ReleaseStgMedium(&medium);
    return out;
}

// A metafile record of the given box and units.
Handle metafileRecord(int16_t left, int16_t top, int16_t right, int16_t bottom, uint16_t units) {
    const uint8_t metafile[24] = {1, 0, 9, 0, 0, 3, 12, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0};
    Handle record = pictureDataFromMetafile(metafile, sizeof metafile, 1440, 100, 100);
    EXPECT_TRUE(record);
    if (!record) return record;
    // The record is made with ordinary sizes and patched afterwards, so the renderer meets values
    // such as 0 units directly.
    const int16_t box[4] = {left, top, right, bottom};
    std::memcpy(*record + 52, box, 8);
    std::memcpy(*record + 60, &units, 2);
    return record;
}

// A bitmap record of 1-bit pixels at the given pixels per metre.
Handle bitmapRecord(int32_t width, int32_t height, int32_t across, int32_t down) {
    // A 40-byte info header and two colours of 4 bytes each.
    std::vector<uint8_t> dib(40 + 8, 0);
    const int32_t head[] = {40, width, height};
    std::memcpy(dib.data(), head, 12);
    const uint16_t planes[2] = {1, 1};
    std::memcpy(dib.data() + 12, planes, 4);
    std::memcpy(dib.data() + 24, &across, 4);
    std::memcpy(dib.data() + 28, &down, 4);
    dib[44] = dib[45] = dib[46] = 0xFF;  // white, then black
    // Rows are padded to 4 bytes: 300 pixels of one bit take (300 + 31) / 32 = 10 words, or 40
    // bytes.
    const size_t rowBytes = size_t((width + 31) / 32 * 4);
    // A negative height marks rows stored from the top down, so the row count is its magnitude.
    dib.resize(dib.size() + rowBytes * size_t(height < 0 ? -height : height), 0x55);
    return pictureDataFromPackedDib(dib.data(), dib.size());
}

}  // namespace

TEST(ClipboardMetafile, AMetafileRecordGivesItsBoxIn0Point01Millimetres) {
    struct Case {
        int16_t left, top, right, bottom;
        uint16_t units;
        int32_t x, y;
        const char* why;
    };
    // The extent is the box side times 2540 over the units: 720 * 2540 / 1440 = 1270. The widest
    // side is 65535, too large for 16 bits, and gives 65535 * 2540 = 166458900; one unit at 65535
    // an inch gives about 0.04, hence 0.
    const Case cases[] = {
        {0, 0, 1440, 720, 1440, 2540, 1270, "one inch by half an inch"},
        {0, 720, 1440, 0, 1440, 2540, 1270, "a height upside down is made positive"},
        {-32768, -32768, 32767, 32767, 1, 166458900, 166458900, "the widest box at one unit an inch"},
        {0, 0, 1, 1, 0xFFFF, 0, 0, "a box below the unit rounds to nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Handle record = metafileRecord(c.left, c.top, c.right, c.bottom, c.units);
        const Rendered r = render(record);
        EXPECT_TRUE(r.made);
        EXPECT_EQ(r.x, c.x);
        EXPECT_EQ(r.y, c.y);
        MetafileImage image;
        // Walking the copied bytes without an error shows that the picture holds a readable
        // metafile, not just right extents.
        EXPECT_EQ(MetafileWalk(r.metafile.data(), r.metafile.size(), &image, [](const MetafileRecord&) { return true; }), 0);
        HandleDispose(record);
    }
    // Zero units would be the divisor of the extent, so no picture may come out.
    Handle noUnits = metafileRecord(0, 0, 10, 10, 0);
    EXPECT_FALSE(render(noUnits).made);
    HandleDispose(noUnits);
}

TEST(ClipboardMetafile, ABitmapIsStretchedToItsPrintedSize) {
    // 300 pixels at 11811 per metre are 300 * 100000 / 11811 = 2540 hundredths of a millimetre,
    // one inch; half the rows give 1270.
    Handle record = bitmapRecord(300, 150, 11811, 11811);
    ASSERT_TRUE(record);
    Handle bitmap = nullptr;
    const Rendered r = render(record, &bitmap);
    ASSERT_TRUE(r.made);
    EXPECT_EQ(r.x, 2540);
    EXPECT_EQ(r.y, 1270);
    ASSERT_TRUE(bitmap) << "the packed bitmap goes to the caller";
    HandleDispose(bitmap);
    // The metafile stretches the bitmap to 1250 by 625.
    MetafileImage image;
    bool stretched = false;
    ASSERT_EQ(MetafileWalk(r.metafile.data(), r.metafile.size(), &image, [&](const MetafileRecord& m) {
                  // 0x0F43 is META_STRETCHDIB, whose parameters are stored last first: word 3 is
                  // the source height, word 7 the destination height and word 8 the destination
                  // width.
                  if (m.function == 0x0F43) stretched = m.word(7) == 625 && m.word(8) == 1250 && m.word(3) == 150;
                  return true;
              }),
              0);
    EXPECT_TRUE(stretched);
    HandleDispose(record);

    // Extents are pixels * 100000 / pixels per metre, cut to whole numbers: 2 * 100000 / 2835 =
    // 70.5 gives 70. The product 30000 * 100000 needs more than 32 signed bits though its
    // quotient, 1058201, fits; 32767 * 100000 / 1 does not fit even after dividing.
    struct Case {
        int32_t width, height, across, down;
        bool made;
        int32_t x, y;
        const char* why;
    };
    // The sizes the renderer reads, set in a small record's info header.
    const Case cases[] = {
        {300, 150, 0, -5, true, 10582, 5291, "no pixels per metre: taken at 2835"},
        {30000, 2, 2147483647, 11811, false, 0, 0, "a destination past 16 bits is refused, not cut"},
        {30000, 2, 2835, 2835, true, 1058201, 70, "a width times 100000 past 32 bits"},
        {32767, 32767, 1, 1, false, 0, 0, "extents past 32 bits are refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Only the header claims the large sizes, so no case has to allocate that many pixels.
        Handle rec = bitmapRecord(4, 2, 2835, 2835);
        ASSERT_TRUE(rec);
        const int32_t fields[4] = {c.width, c.height, c.across, c.down};
        // The info header starts at byte 60 of the record: width and height lie 4 bytes into it,
        // and the two resolutions 24 bytes in.
        std::memcpy(*rec + 64, fields, 8);
        std::memcpy(*rec + 84, fields + 2, 8);
        const Rendered got = render(rec);
        EXPECT_EQ(got.made, c.made);
        // A refused picture leaves the extents at -1, so the zeros in those rows are not compared.
        if (c.made) {
            EXPECT_EQ(got.x, c.x);
            EXPECT_EQ(got.y, c.y);
        }
        HandleDispose(rec);
    }
}

TEST(ClipboardMetafile, RecordsOfNoKnownKindRenderNothing) {
    Handle record = bitmapRecord(4, 4, 2835, 2835);
    ASSERT_TRUE(record);
    const int16_t kind = 7;
    std::memcpy(*record + 12, &kind, 2);
    EXPECT_FALSE(render(record).made);
    // Cut to 20 bytes, the record still has its kind at byte 12 but ends before the info header.
    HandleSetSize(record, 20);
    EXPECT_FALSE(render(record).made);
    HandleDispose(record);
    EXPECT_FALSE(render(nullptr).made);
    EXPECT_EQ(renderClipboardMetafile(nullptr, nullptr, nullptr), nullptr);
}
