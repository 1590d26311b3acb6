/*
 * Checks two in-memory caches through their public calls alone. The run cache keeps, for each run,
 * the bytes from its start up to a cached length, together with its block count and link. The
 * block cache keeps 1024-byte records by id and hands changed ones to its owner when they are
 * evicted or written back on request. A recording owner shows which records were written and in
 * what order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fileformat/block_cache.h"
#include "fileformat/run_cache.h"

namespace {

// Plays the owner of the block cache. The first byte is copied out during the call, which is
// enough to tell whose contents arrived.
struct Recorder : BlockWriteBack {
    std::vector<std::pair<int32_t, uint8_t>> written;  // id, first byte
    OSErr writeBlockBack(int32_t id, const uint8_t* record) override {
        written.emplace_back(id, record[0]);
        return noErr;
    }
};

}  // namespace

TEST(RunCache, KeepsAGapFreePrefix) {
    RunCache cache;
    RunPosition p{2042, 11, 0};  // the two-block run at block 10
    uint8_t bytes[100];
    for (int i = 0; i < 100; ++i) bytes[i] = static_cast<uint8_t>(i);
    ASSERT_TRUE(cache.store(p, 50, bytes));
    // A run of several blocks is named by its negated first block. The calls below use both 10 and
    // -10 and reach the same entry.
    EXPECT_EQ(cache.cachedLength(-10), 50);
    p.offset = 100;
    EXPECT_FALSE(cache.store(p, 10, bytes)) << "a store past the cached length leaves a gap";
    EXPECT_EQ(cache.cachedLength(-10), 50);
    p.offset = 50;
    uint8_t out[100];
    EXPECT_EQ(cache.read(p, 10, out), 0) << "nothing cached at the cached length";
    p.offset = 20;
    // Offsets 20 to 49 are cached, so a request for 100 bytes yields 30.
    EXPECT_EQ(cache.read(p, 100, out), 30);
    EXPECT_EQ(out[0], 20);
    EXPECT_EQ(cache.read(p, 100, nullptr), 30);
    // A write inside the prefix ends the prefix at its end.
    p.offset = 10;
    ASSERT_TRUE(cache.store(p, 5, bytes));
    EXPECT_EQ(cache.cachedLength(-10), 15);
    int16_t count = 0;
    EXPECT_TRUE(cache.blockCount(10, &count));
    EXPECT_EQ(count, 2);
    int32_t link = 0;
    EXPECT_FALSE(cache.link(10, &link));
    cache.setLink(-10, -40);
    EXPECT_TRUE(cache.link(10, &link));
    EXPECT_EQ(link, -40);
}

TEST(BlockCache, EvictsTheLeastRecentlyUsedAndWritesChangedRecordsBack) {
    Recorder owner;
    BlockCache cache(&owner);
    uint8_t record[1024] = {};
    // Record 1 is handed in changed; the others are clean copies.
    Handle changed = HandleNewClear(1024);
    (*changed)[0] = 0xC1;
    ASSERT_TRUE(cache.insertHandle(1, changed));
    // Together with record 1 this makes 10,001 records, the most the cache holds before it evicts.
    for (int32_t id = 2; id <= 10001; ++id) {
        record[0] = static_cast<uint8_t>(id);
        ASSERT_TRUE(cache.insert(id, record, 1024, true));
    }
    EXPECT_EQ(cache.count(), 10001u);
    EXPECT_TRUE(owner.written.empty());
    // Using record 2 keeps it; the 10,002nd insertion evicts record 1 with write-back.
    ASSERT_NE(cache.find(2), nullptr);
    ASSERT_TRUE(cache.insert(20000, record, 1024, true));
    ASSERT_EQ(owner.written.size(), 1u);
    EXPECT_EQ(owner.written[0], (std::pair<int32_t, uint8_t>{1, 0xC1}));
    EXPECT_EQ(cache.find(1), nullptr);
    // Record 3 is now the oldest, because the lookup above moved record 2 to the recent end.
    ASSERT_TRUE(cache.insert(20001, record, 1024, true));
    EXPECT_EQ(cache.find(3), nullptr) << "record 2 was used after record 3";
    EXPECT_NE(cache.find(2), nullptr);
}

TEST(BlockCache, RemoveHandsTheBufferOverWithoutWriting) {
    Recorder owner;
    BlockCache cache(&owner);
    Handle changed = HandleNewClear(1000);  // resized to a record
    ASSERT_TRUE(cache.insertHandle(7, changed));
    bool found = false;
    Handle got = cache.remove(7, &found, false, true);
    EXPECT_TRUE(found);
    // The cache keeps the very handle it was given and resizes it, so the same handle comes back
    // and is the caller's to dispose of.
    EXPECT_EQ(got, changed);
    EXPECT_EQ(HandleSize(got), 1024);
    EXPECT_TRUE(owner.written.empty());
    HandleDispose(got);
    ASSERT_TRUE(cache.insertHandle(8, HandleNewClear(1024)));
    EXPECT_EQ(cache.writeBackChanged(), noErr);
    // Exactly one write also shows that nothing of the removed record 7 stayed behind.
    EXPECT_EQ(owner.written.size(), 1u);
    EXPECT_FALSE(cache.isChanged(8));
}
