/*
 * Pins down the 108-byte block in which a picture content's parameters are stored. storeParameters
 * packs a PictureContent into a Handle for a given version and byte order, readStoredRecord turns
 * such a block into a StoredPictureRecord, and applyStoredRecord moves that into another content.
 * The byte positions are first checked by hand in 'MM' order, so that the round trip after them
 * cannot hide a shift made alike by writer and reader. The later tests take blocks that read as
 * defaults and a value that storing refuses.
 */
#include "pictures/stored_picture_contents.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "fileformat/handle_guard.h"
#include "items/picture_content.h"
#include "toolbox/api_error.h"

namespace {

// Built from single bytes, so the result does not depend on the machine's own order. The casts
// come before the shifts because a first byte of 0x80 or more would otherwise reach the sign bit
// of an int.
uint32_t bigEndian32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t bigEndian16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// No byte value occurs twice in these numbers and none is zero, so a field that is misplaced,
// swapped with another or reversed cannot pass for the right one.
std::unique_ptr<PictureContent> distinctContent() {
    auto c = std::make_unique<PictureContent>(nullptr, 0);
    c->fileRecordBlock = 0x01020304;
    c->dataBlock = 0x05060708;
    c->contentId = 0x090A0B0C;
    c->colourSub = {0x1112, 0x1314, 0x15161718};
    c->pictureOpacity = 0x191A1B1C;
    c->backgroundColour = {0x21222324, 0x25262728, 0x292A, 0x2B2C};
    c->maskIndex = 0x31323334;
    c->maskOrigin[0] = 0x35363738;
    c->maskOrigin[1] = 0x393A3B3C;
    c->pictureAngle = 0x41424344;
    c->pictureSkew = 0x45464748;
    c->offsetAcross = 0x494A4B4C;
    c->offsetDown = 0x4D4E4F50;
    c->scaleAcross = 0x51525354;
    c->scaleDown = 0x55565758;
    c->sizeFactorAcross = 0x595A5B5C;
    c->sizeFactorDown = 0x5D5E5F60;
    c->dataFormat = 0x61;
    c->colourKind = 0x62;
    c->pictureOption = 0x63;
    return c;
}

// The 'MM' form puts every word where the layout says, most significant byte first, and
// leaves the three bytes and the reserved ranges alone; the 'II' form reads back through
// the same record.
TEST(StoredPictureContents, TheRecordLaysOutEveryFieldInTheWritersOrder) {
    auto c = distinctContent();
    HandleGuard mm(storeParameters(*c, 68, kBigEndianOrder));
    ASSERT_NE(mm.h, nullptr);
    // 26 slots of four bytes fill offsets 0 to 103, and four single bytes follow them.
    ASSERT_EQ(HandleSize(mm.h), 108);
    const auto* b = reinterpret_cast<const uint8_t*>(*mm.h);
    struct Word { int offset; uint32_t want; };
    for (const Word& w : {Word{0, 0x01020304}, Word{4, 0x05060708}, Word{8, 0x090A0B0C}, Word{12, 0x15161718},
                          Word{16, 0x191A1B1C}, Word{36, 0x21222324}, Word{40, 0x25262728}, Word{60, 0x31323334},
                          Word{64, 0x35363738}, Word{68, 0x393A3B3C}, Word{72, 0x41424344}, Word{76, 0x45464748},
                          Word{80, 0x494A4B4C}, Word{84, 0x4D4E4F50}, Word{88, 0x51525354}, Word{92, 0x55565758},
                          Word{96, 0x595A5B5C}, Word{100, 0x5D5E5F60}})
        EXPECT_EQ(bigEndian32(b + w.offset), w.want) << "at " << w.offset;
    EXPECT_EQ(bigEndian16(b + 20), 0x1112);
    EXPECT_EQ(bigEndian16(b + 22), 0x1314);
    EXPECT_EQ(bigEndian16(b + 44), 0x292A);
    EXPECT_EQ(bigEndian16(b + 46), 0x2B2C);
    EXPECT_EQ(b[104], 0x61);
    EXPECT_EQ(b[105], 0x62);
    EXPECT_EQ(b[106], 0x63);
    // As the content holds no zero byte, a zero here and in the two 12-byte ranges below shows
    // that no field spilled into them.
    EXPECT_EQ(b[107], 0);
    for (int i = 24; i < 36; ++i) EXPECT_EQ(b[i], 0) << i;
    for (int i = 48; i < 60; ++i) EXPECT_EQ(b[i], 0) << i;

    // The block starts straight with fileRecordBlock and carries no mark of its order, so reader
    // and writer must be given the same one.
    for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
        HandleGuard stored(storeParameters(*c, 68, order));
        PictureContent back(nullptr, 0);
        const StoredPictureRecord r = readStoredRecord(stored.h, 68, order);
        applyStoredRecord(back, r);
        // These three are compared in the record itself, the rest in the content it was applied
        // to.
        EXPECT_EQ(r.fileRecordBlock, c->fileRecordBlock);
        EXPECT_EQ(r.dataBlock, c->dataBlock);
        EXPECT_EQ(r.contentId, c->contentId);
        EXPECT_EQ(back.colourSub, c->colourSub);
        EXPECT_EQ(back.pictureOpacity, c->pictureOpacity);
        EXPECT_EQ(back.backgroundColour, c->backgroundColour);
        EXPECT_EQ(back.maskIndex, c->maskIndex);
        EXPECT_EQ(back.maskOrigin[0], c->maskOrigin[0]);
        EXPECT_EQ(back.maskOrigin[1], c->maskOrigin[1]);
        EXPECT_EQ(back.pictureAngle, c->pictureAngle);
        EXPECT_EQ(back.pictureSkew, c->pictureSkew);
        EXPECT_EQ(back.offsetAcross, c->offsetAcross);
        EXPECT_EQ(back.offsetDown, c->offsetDown);
        EXPECT_EQ(back.scaleAcross, c->scaleAcross);
        EXPECT_EQ(back.scaleDown, c->scaleDown);
        EXPECT_EQ(back.sizeFactorAcross, c->sizeFactorAcross);
        EXPECT_EQ(back.sizeFactorDown, c->sizeFactorDown);
        EXPECT_EQ(back.dataFormat, c->dataFormat);
        EXPECT_EQ(back.colourKind, c->colourKind);
        EXPECT_EQ(back.pictureOption, c->pictureOption);
    }
}

// Version 67 files keep the record too: it is read whenever it is there. A record that
// is missing or short reads as the default; versions before 4 store none.
TEST(StoredPictureContents, RecordsAreReadWheneverPresentAndShortOnesAsTheDefault) {
    auto c = distinctContent();
    HandleGuard stored(storeParameters(*c, 67, kBigEndianOrder));
    ASSERT_NE(stored.h, nullptr);
    EXPECT_EQ(readStoredRecord(stored.h, 67, kBigEndianOrder).scaleAcross, c->scaleAcross);
    EXPECT_EQ(storeParameters(*c, 3, kLittleEndianOrder), nullptr);

    // One byte short of 108 and filled with zeros: a partial read would give 0 for the ids below,
    // so their -1 shows that the block was not used.
    HandleGuard shortOne(HandleNewClear(107));
    for (Handle h : {static_cast<Handle>(nullptr), shortOne.h}) {
        const StoredPictureRecord r = readStoredRecord(h, 68, kBigEndianOrder);
        EXPECT_EQ(r.fileRecordBlock, -1);
        EXPECT_EQ(r.dataBlock, -1);
        EXPECT_EQ(r.contentId, -1);
        EXPECT_EQ(r.scaleAcross, 0);
        EXPECT_EQ(r.pictureKind, 0);
    }
}

// A colour kind that the record's byte cannot hold is refused, not cut.
TEST(StoredPictureContents, AKindWiderThanItsByteIsRefused) {
    PictureContent c(nullptr, 0);
    for (int16_t kind : {int16_t(0), int16_t(255)}) {
        c.colourKind = kind;
        HandleGuard h(storeParameters(c, 68));
        ASSERT_NE(h.h, nullptr);
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(*h.h)[105], kind);
    }
    // Cut to a byte, 256 would become 0 and -1 would become 255, both of which the loop above
    // stores as valid kinds.
    for (int16_t kind : {int16_t(256), int16_t(-1)}) {
        c.colourKind = kind;
        EXPECT_THROW(storeParameters(c, 68), ApiError) << kind;
    }
}

}  // namespace
