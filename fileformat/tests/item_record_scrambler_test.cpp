/*
 * Scrambles records and item counts, unscrambles them and requires the original bytes back. Writer
 * and reader keep separate ItemScrambleKeys that start equal. The running key can move on after a
 * record, so both sides must take the records in the same order, and one missed step would spoil
 * those that follow. The later tests pin down the key arithmetic for counts, the stored sizes and
 * the range of the key rotation.
 */
#include "fileformat/item_record_scrambler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

void put32(std::vector<uint8_t>& r, int at, uint32_t v) { std::memcpy(r.data() + at, &v, 4); }

// Records that drive every conditional step: the outline addends and XOR of shape 5 (all
// masks hit), the outline rotation (odd item id with a first content reference), the
// flag test on the colour byte, and plain records.
std::vector<uint8_t> record(bool oldForm, uint8_t kind, uint8_t shape, bool hitMasks, std::mt19937& random) {
    // Random bytes fill the record first; kind, shape and, with hitMasks, the fields that the
    // conditional steps test are then laid over them at offsets that differ between the two forms.
    std::vector<uint8_t> r(static_cast<size_t>(itemRecordCommonSize(oldForm)));
    for (auto& b : r) b = static_cast<uint8_t>(random());
    const int id = oldForm ? 8 : 2, first = oldForm ? 24 : 18, outline = oldForm ? 112 : 142;
    const int shade = oldForm ? 4 : 178, colour = oldForm ? 2 : 186;
    r[static_cast<size_t>(oldForm ? 42 : 36)] = kind;
    r[static_cast<size_t>(oldForm ? 43 : 37)] = shape;
    if (hitMasks) {
        put32(r, id, 0x1235);
        put32(r, first, 0x80000001);
        put32(r, outline, 0x00FF00FF);
        put32(r, outline + 8, 0x00FF00FF);
        put32(r, shade, 0x0000FF00);
        r[static_cast<size_t>(colour)] = 0x06;
    }
    return r;
}

TEST(ItemRecordScrambler, ReaderRestoresEveryRecordAndStaysInStepWithTheWriter) {
    std::mt19937 random(7);
    for (bool oldForm : {false, true})
        for (uint16_t runningStart : {uint16_t{0}, uint16_t{0x8001}, uint16_t{0xBEEF}})
            for (bool withDocument : {true, false}) {
                SCOPED_TRACE(::testing::Message() << "old " << oldForm << " key " << runningStart << " doc " << withDocument);
                std::vector<std::vector<uint8_t>> plain;
                for (uint8_t kind = 0; kind <= 5; ++kind)
                    for (uint8_t shape : {uint8_t{1}, uint8_t{5}, uint8_t{10}})
                        for (bool hit : {false, true}) plain.push_back(record(oldForm, kind, shape, hit, random));
                ItemScrambleKeys writer{runningStart, 0x1357}, reader = writer;
                std::vector<std::vector<uint8_t>> stored = plain;
                for (auto& r : stored) {
                    // The reference is saved before the record is scrambled in place, because the
                    // writer's key advances by the plain value.
                    int32_t reference;
                    std::memcpy(&reference, r.data() + (oldForm ? 12 : 6), 4);
                    scrambleItemRecord(r.data(), oldForm, writer.itemScrambleKey);
                    if (withDocument) advanceKeysAfterItem(writer, reference);
                }
                size_t changed = 0;
                for (size_t i = 0; i < stored.size(); ++i) {
                    changed += stored[i] != plain[i];
                    // The head needs the key as it stood before this record; the tail call gets
                    // the whole key set and moves it on when withDocument is true, as the writer's
                    // loop did.
                    unscrambleItemRecordHead(stored[i].data(), oldForm, reader.itemScrambleKey);
                    unscrambleItemRecordTail(stored[i].data(), oldForm, reader, withDocument);
                    EXPECT_EQ(stored[i], plain[i]) << "record " << i;
                }
                EXPECT_GT(changed, stored.size() / 2) << "most records change when scrambled";
                EXPECT_EQ(reader.itemScrambleKey, writer.itemScrambleKey);
                EXPECT_EQ(reader.document, writer.document);
            }
}

TEST(ItemRecordScrambler, ItemCountsCarryTheRunningKeyAndTurnItByTheDocumentKey) {
    ItemScrambleKeys keys{0x8002, 0x0010};
    EXPECT_EQ(scrambleItemCount(0, keys), static_cast<int32_t>(0xFFFF8002)) << "sign-extended key";
    // 0x8002 - 0x0010 - 1 = 0x7FF1. The reading side below reaches the same key with a count of 12
    // instead of 0, so the step does not depend on the count.
    EXPECT_EQ(keys.itemScrambleKey, 0x8002 - 0x0010 - 1);
    ItemScrambleKeys reading{0x8002, 0x0010};
    EXPECT_EQ(unscrambleItemCount(static_cast<int32_t>(0xFFFF8002 ^ 12), reading), 12);
    EXPECT_EQ(reading.itemScrambleKey, keys.itemScrambleKey);
}

TEST(ItemRecordScrambler, StoredSizesFollowTheKind) {
    // Indexed by kind. The old form is 54 bytes shorter than the full one, except for kind 4,
    // where the difference is 2.
    const int32_t full[] = {202, 204, 210, 270, 274, 210}, old[] = {148, 150, 156, 216, 272, 156};
    for (uint8_t kind = 0; kind <= 5; ++kind) {
        EXPECT_EQ(itemRecordStoredSize(kind, false), full[kind]);
        EXPECT_EQ(itemRecordStoredSize(kind, true), old[kind]);
    }
    EXPECT_EQ(itemRecordStoredSize(6, false), 0);
    for (int b = 0; b < 256; ++b) {
        // Odd counts from 1 to 15 exclude 0 and 16, which would leave a 16-bit value unrotated.
        const int n = itemKeyRotation(static_cast<uint8_t>(b));
        EXPECT_TRUE(n >= 1 && n <= 15 && n % 2 == 1) << b;
    }
}

}  // namespace
