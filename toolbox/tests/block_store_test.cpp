/*
 * Checks the block store through its public calls and, where a block comes from outside, through
 * its raw bytes. A store is one Handle holding a 16-byte header, a directory of 12-byte entries
 * and the records' data. The first tests create, resize, delete and compare records; the later
 * ones take the bytes of a sound two-record store from image(), alter them with put(), copy them
 * into a new Handle and open that. Opening must accept, pad, swap or refuse the block before its
 * records are used.
 */
#include "toolbox/block_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A failed ASSERT returns from the test at once; the destructor still disposes of the store then.
struct StoreHolder {
    Handle store = BlockStoreNew(fourCC("TEST"));
    ~StoreHolder() { BlockStoreDispose(store); }
};

// Record a goes from 10 to 100 to 4 bytes while b and c share the block with it, so their data may
// have to move; b must read the same after each change, and a must keep its first 4 bytes.
TEST(BlockStore, RecordsKeepTheirDataWhileOthersChange) {
    StoreHolder s;
    uint16_t a = 0, b = 0, c = 0;
    ASSERT_EQ(BlockStoreNewRecord(s.store, 10, 2, &a), noErr);
    EXPECT_EQ(a, 1) << "the first record of a new store";
    ASSERT_EQ(BlockStoreNewRecord(s.store, 3, 4, &b), noErr);
    ASSERT_EQ(BlockStoreNewRecord(s.store, 0, 5, &c), noErr);
    const char ten[] = "0123456789", three[] = "abc";
    EXPECT_EQ(BlockStoreWrite(s.store, a, ten, 0), noErr);
    EXPECT_EQ(BlockStoreWrite(s.store, b, three, 0), noErr);
    EXPECT_EQ(BlockStoreResizeRecord(s.store, a, 100), noErr);
    EXPECT_EQ(BlockStoreResizeRecord(s.store, c, 5), noErr);
    EXPECT_EQ(BlockStoreResizeRecord(s.store, a, 4), noErr);
    char out[16] = {};
    EXPECT_EQ(BlockStoreRead(s.store, b, 0, 3, out), noErr);
    EXPECT_EQ(std::string(out, 3), "abc");
    EXPECT_EQ(BlockStoreRead(s.store, a, 0, 4, out), noErr);
    EXPECT_EQ(std::string(out, 4), "0123");
    EXPECT_EQ(BlockStoreRecordSize(s.store, a), 4);
    EXPECT_EQ(BlockStoreRecordKind(s.store, b), 4);
    EXPECT_EQ(BlockStoreLocate(s.store, b, 5), 0) << "wrong kind";
    EXPECT_NE(BlockStoreLocate(s.store, b, 4), 0);
    // Bytes 2 to 4 are asked of a record of 4 bytes: 2 + 3 = 5 is past its end, so the read is
    // refused although it starts inside.
    EXPECT_EQ(BlockStoreRead(s.store, a, 2, 3, out), blockStoreBadRange);
    EXPECT_EQ(BlockStoreDeleteRecord(s.store, a), noErr);
    // Id 0 stands for no record, here after the deletion.
    EXPECT_EQ(BlockStoreFind(s.store, a), 0);
    EXPECT_EQ(BlockStoreRead(s.store, b, 0, 3, out), noErr);
    EXPECT_EQ(std::string(out, 3), "abc");
    EXPECT_TRUE(BlockStoreValid(s.store));
    EXPECT_EQ(BlockStoreCheckType(s.store, fourCC("TEST"), nullptr, 0), 1);
    EXPECT_EQ(BlockStoreCheckType(s.store, fourCC("CLST"), nullptr, 0), 0);
}

TEST(BlockStore, ARecordOfNoBytesStaysPutWhenTheRecordAtItsPlaceGoes) {
    // The empty record and the one made after it start at the same place; deleting the
    // later one must not move the empty one back into the record before it.
    Handle h = BlockStoreNew(fourCC("TEST"));
    uint16_t before = 0, empty = 0, after = 0;
    ASSERT_EQ(BlockStoreNewRecord(h, 8, 1, &before), noErr);
    ASSERT_EQ(BlockStoreWrite(h, before, "ABCDEFGH", 0), noErr);
    ASSERT_EQ(BlockStoreNewRecord(h, 0, 1, &empty), noErr);
    ASSERT_EQ(BlockStoreNewRecord(h, 12, 1, &after), noErr);
    ASSERT_EQ(BlockStoreDeleteRecord(h, after), noErr);
    EXPECT_TRUE(BlockStoreValid(h));
    // Growing the empty record shows where it really lies: had it slid back into the record before
    // it, these six bytes would overwrite some of ABCDEFGH.
    ASSERT_EQ(BlockStoreResizeRecord(h, empty, 6), noErr);
    ASSERT_EQ(BlockStoreWrite(h, empty, "abcdef", 0), noErr);
    EXPECT_TRUE(BlockStoreValid(h));
    // Eight bytes and the zero left by the initialiser, which EXPECT_STREQ needs. The second read
    // fills just six of them, so that comparison gives its length.
    char text[9] = {};
    ASSERT_EQ(BlockStoreRead(h, before, 0, 8, text), noErr);
    EXPECT_STREQ(text, "ABCDEFGH");
    ASSERT_EQ(BlockStoreRead(h, empty, 0, 6, text), noErr);
    EXPECT_EQ(std::string(text, 6), "abcdef");
    BlockStoreDispose(h);
}

TEST(BlockStore, TextRecordsCompare) {
    StoreHolder s;
    uint16_t apple = BlockStoreAdd(s.store, "apple", 0), apples = BlockStoreAdd(s.store, "apples", 0),
             pear = BlockStoreAdd(s.store, "pear", 0);
    EXPECT_EQ(BlockStoreRecordKind(s.store, apple), kBlockStoreTextKind);
    // A text that is the beginning of another sorts before it.
    EXPECT_EQ(BlockStoreCompareRecords(s.store, apple, apples), -1);
    EXPECT_EQ(BlockStoreCompareRecords(s.store, pear, apple), 1);
    EXPECT_EQ(BlockStoreCompareRecords(s.store, pear, pear), 0);
    // Against a text of a given length: only its bytes count, and a missing record sorts first.
    EXPECT_EQ(BlockStoreCompareText(s.store, apple, "apples", 5), 0);
    EXPECT_EQ(BlockStoreCompareText(s.store, apple, "apples", 6), -1);
    EXPECT_EQ(BlockStoreCompareText(s.store, apples, "apple", 5), 1);
    EXPECT_EQ(BlockStoreCompareText(s.store, 999, "apple", 5), -1);
    uint16_t zeroed = BlockStoreAddZeroed(s.store, 6);
    EXPECT_NE(zeroed, 0);
    EXPECT_EQ(BlockStoreRecordKind(s.store, zeroed), 0);
    EXPECT_EQ(BlockStoreRecordSize(s.store, zeroed), 6);
    // Three texts and the zeroed record; comparing with the missing id 999 has added nothing.
    EXPECT_EQ(BlockStoreRecordCount(s.store), 4u);
    // A negative size makes no record and gives the id 0.
    EXPECT_EQ(BlockStoreAddZeroed(s.store, -1), 0);
}

// A sound store with two records, as bytes.
std::vector<uint8_t> image() {
    StoreHolder s;
    uint16_t id;
    BlockStoreNewRecord(s.store, 8, 2, &id);
    BlockStoreNewRecord(s.store, 4, 3, &id);
    // The bytes are copied out before s goes out of scope and disposes of the store.
    return std::vector<uint8_t>(*s.store, *s.store + HandleSize(s.store));
}

// Overwrites the bytes at an offset in the machine's byte order. memcpy allows any alignment; the
// caller must keep at + sizeof v within the vector, as nothing here checks it.
template <class T>
void put(std::vector<uint8_t>& b, size_t at, T v) {
    memcpy(b.data() + at, &v, sizeof v);
}

TEST(BlockStore, OpeningChecksTheDirectory) {
    struct Case {
        const char* why;
        void (*damage)(std::vector<uint8_t>&);
    };
    // The directory follows the 16-byte header and an entry takes 12 bytes, so the second starts
    // at 28 and the data at 40. The record count is at 12 in the header; an entry has its id at 0,
    // its data's offset at 4 and its size at 8.
    constexpr size_t entry0 = 16, entry1 = 28;
    const Case cases[] = {
        {"a count past the block", [](auto& b) { put<uint32_t>(b, 12, 1000); }},
        {"a count that wraps", [](auto& b) { put<uint32_t>(b, 12, 0xFFFFFFFF); }},
        {"a record past the end", [](auto& b) { put<uint32_t>(b, entry0 + 8, 1000); }},
        {"a record whose end wraps", [](auto& b) { put<uint32_t>(b, entry0 + 4, 0xFFFFFFF0); }},
        {"a record inside the directory", [](auto& b) { put<uint32_t>(b, entry1 + 4, 20); }},
        {"overlapping records", [](auto& b) { put<uint32_t>(b, entry1 + 4, uint32_t(b.size() - 12 + 2)); }},
        {"two records of one id", [](auto& b) { put<uint16_t>(b, entry1, 1); }},
        {"a record at no multiple of 4", [](auto& b) {
             // The 3 bytes start after the first record's end and stop exactly at the block's end,
             // so the odd start is what must be refused.
             put<uint32_t>(b, entry1 + 4, uint32_t(b.size() - 3));
             put<uint32_t>(b, entry1 + 8, 3);
         }},
        {"an id of 0", [](auto& b) { put<uint16_t>(b, entry0, 0); }},
        {"no byte-order mark", [](auto& b) { put<uint16_t>(b, 4, 0x7777); }},
        {"shorter than a header", [](auto& b) { b.resize(10); }},
    };
    std::vector<uint8_t> sound = image();
    {
        // The undamaged image has to open, or the refusals below would prove nothing about the
        // damage.
        Handle h = HandleNew(int32_t(sound.size()));
        memcpy(*h, sound.data(), sound.size());
        EXPECT_EQ(BlockStoreOpen(h, nullptr), noErr);
        HandleDispose(h);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<uint8_t> b = sound;
        c.damage(b);
        // Sized after the damage, since one case cuts the block down to 10 bytes.
        Handle h = HandleNew(int32_t(b.size()));
        memcpy(*h, b.data(), b.size());
        EXPECT_EQ(BlockStoreOpen(h, nullptr), blockStoreBadBlock);
        // The type asked for is the one the image was made with, so the 0 comes from the damage
        // and not from another type.
        EXPECT_EQ(BlockStoreCheckType(h, fourCC("TEST"), nullptr, 0), 0);
        HandleDispose(h);
    }
}

TEST(BlockStore, ABlockEndingWithoutItsPaddingIsPaddedWhenOpened) {
    // The last record's 3 bytes end the block: deleting and resizing move records with
    // their padding, which must lie within the block.
    std::vector<uint8_t> b = image();
    constexpr size_t entry1 = 28;
    // The second record shrinks from 4 bytes to 3 and the block loses its last byte, so both end
    // together, one byte short of a multiple of 4.
    put<uint32_t>(b, entry1 + 8, 3);
    b.resize(b.size() - 1);
    Handle h = HandleNew(int32_t(b.size()));
    memcpy(*h, b.data(), b.size());
    ASSERT_EQ(BlockStoreOpen(h, nullptr), noErr);
    // Opening has lengthened the handle by the missing byte.
    EXPECT_EQ(HandleSize(h) % 4, 0);
    EXPECT_EQ(BlockStoreDeleteRecord(h, 2), noErr);
    EXPECT_TRUE(BlockStoreValid(h));
    EXPECT_EQ(BlockStoreRecordSize(h, 1), 8);
    EXPECT_EQ(BlockStoreResizeRecord(h, 1, 2), noErr);
    EXPECT_TRUE(BlockStoreValid(h));
    BlockStoreDispose(h);
}

// The store takes a plain function for swapping, which can capture nothing, so the kinds it is
// called with are gathered here. A test must clear the list first.
std::vector<uint16_t> gSwappedKinds;
int32_t noteSwap(BlockStoreSwapRequest* request) {
    EXPECT_EQ(request->direction, 1u);
    gSwappedKinds.push_back(request->kind);
    return 0;
}

TEST(BlockStore, AForeignBlockIsSwappedRecordByRecord) {
    std::vector<uint8_t> b = image();
    // The other byte order: every number of the header and directory reversed.
    Handle h = HandleNew(int32_t(b.size()));
    memcpy(*h, b.data(), b.size());
    // Only the header and the two directory entries are reversed. The records' data stays as it
    // was and noteSwap changes none of it, so after the swap the whole block must equal b again.
    RecordLayout<BlockStoreHeader>::swapBytes(*h, 16);
    for (int i = 0; i < 2; ++i) RecordLayout<BlockStoreEntry>::swapBytes(*h + 16 + 12 * i, 12);
    gSwappedKinds.clear();
    EXPECT_EQ(BlockStoreCheckType(h, fourCC("TEST"), noteSwap, 0), 1);
    EXPECT_EQ(gSwappedKinds, (std::vector<uint16_t>{2, 3}));
    EXPECT_EQ(std::vector<uint8_t>(*h, *h + HandleSize(h)), b) << "now in the machine's order";
    // A damaged foreign block is left as it came.
    put<uint32_t>(b, 12, 0x01000000);
    // The count is now 16777216, whose reversed bytes read as 1. It looks harmless until the
    // header is turned round, so the check has to judge the swapped value.
    std::vector<uint8_t> damaged = b;
    RecordLayout<BlockStoreHeader>::swapBytes(damaged.data(), 16);
    memcpy(*h, damaged.data(), damaged.size());
    // The mark is set outright so that the block is taken for a foreign one, and the handle then
    // gets exactly the bytes that the last comparison expects.
    put<uint16_t>(damaged, 4, kBlockStoreForeignMark);
    memcpy(*h, damaged.data(), damaged.size());
    EXPECT_EQ(BlockStoreOpen(h, noteSwap), blockStoreBadBlock);
    // A refusal must not leave a half-swapped block behind.
    EXPECT_EQ(std::vector<uint8_t>(*h, *h + HandleSize(h)), damaged);
    HandleDispose(h);
}

}  // namespace
