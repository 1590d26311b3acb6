/*
 * Drives a block stream on an image in memory or a temporary file and checks the stored layout,
 * the allocator and the caches. A file is a row of 1,024-byte blocks numbered from 1; a part is a
 * chain of runs, each ending in a 4-byte link, and a negative run number marks a run of several
 * blocks, which starts with a 2-byte count. Writing appends runs, closing cuts the chain and frees
 * what follows, and flush stores the directory that a second stream reads back. Several tests edit
 * bytes under a stream, so their offsets depend on this layout.
 */
#include "fileformat/block_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>
#include <vector>

#include "toolbox/files.h"
#include "toolbox/tests/temp_file.h"
#include "toolbox/memory.h"

namespace {

// Multiplying by 7 alone would repeat every 256 bytes, so i >> 8 shifts each stretch: with seed 3,
// byte 0 is 3 and byte 256 is 4. Bytes copied from a neighbouring block therefore do not match.
std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    return v;
}

// Owns the handle under a stream. It is declared before the stream, so it is disposed of after it,
// and it must not be copied, as both copies would dispose of the same handle.
struct Image {
    Handle h = HandleNew(0);
    ~Image() { HandleDispose(h); }
    int32_t size() const { return HandleSize(h); }
    uint8_t* at(int64_t offset) const { return *h + offset; }
    void put32(int64_t offset, uint32_t v) const { std::memcpy(at(offset), &v, 4); }
};

}  // namespace

TEST(BlockStream, NewFileHoldsHeaderDirectoryAndRoot) {
    Image img;
    BlockStream s(img.h, false, 2, kLittleEndianOrder);
    ASSERT_EQ(s.openResult(), noErr);
    EXPECT_EQ(img.size(), 3072);
    // Part 0 is the directory itself, in block 2 after the header, and part 1 is the root in block
    // 3. Block n starts at byte (n - 1) * 1024.
    EXPECT_EQ(s.firstRunOf(0), 2);
    EXPECT_EQ(s.firstRunOf(1), 3);
    EXPECT_EQ(s.flush(), noErr);
    BlockStream again(img.h, false, 2, kLittleEndianOrder);
    EXPECT_EQ(again.openResult(), noErr);
    EXPECT_EQ(again.partIds(), (std::vector<int32_t>{0, 1}));
}

TEST(BlockStream, RunsAreSizedByTheirData) {
    Image img;
    BlockStream s(img.h, false, 2, kLittleEndianOrder);
    struct Case { int32_t size; int32_t blocks; const char* why; };
    // A one-block run loses 4 bytes to its link, 1024 - 4 = 1,020; a longer one loses 2 more to
    // its count, 2 * 1024 - 6 = 2,042.
    const Case cases[] = {
        {1020, 1, "1,020 bytes fit one block"},
        {1021, 2, "one more byte needs a two-block run"},
        {2042, 2, "a two-block run holds 2,042 bytes"},
        {2043, 3, "and no more"},
    };
    int32_t id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        int32_t before = s.lengthInBlocks();
        ASSERT_EQ(s.createPart(++id, c.size, false), noErr);
        EXPECT_EQ(s.lengthInBlocks() - before, c.blocks);
        // The sign tells the two forms apart: the first case starts at block 4 and gives 4, the
        // second at block 5 and gives -5.
        EXPECT_EQ(s.firstRunOf(id), c.blocks == 1 ? before + 1 : -(before + 1));
    }
    EXPECT_EQ(s.createPart(id, 10, false), paramErr) << "a part is created once";
}

TEST(BlockStream, WritesAppendRunsAndReadsFollowLinks) {
    Image img;
    BlockStream s(img.h, false, 2, kLittleEndianOrder);
    ASSERT_EQ(s.createPart(2, 1, false), noErr);
    auto data = pattern(3000, 3);
    ASSERT_EQ(s.writeBytes(2, 3000, data.data()), noErr);
    // 1,020 bytes in the first block, the other 1,980 in one appended two-block run.
    EXPECT_EQ(s.lengthInBlocks(), 3 + 1 + 2);
    int32_t link = 0;
    ASSERT_EQ(s.readLink(s.firstRunOf(2), &link, false), noErr);
    EXPECT_EQ(link, -5);
    ASSERT_EQ(s.openPart(2), noErr);
    std::vector<uint8_t> back(3000 + 100, 0xEE);
    // The chain holds 1,020 + 2,042 bytes: asking for more fails after copying them.
    EXPECT_EQ(s.readBytes(2, 3062 + 1, back.data()), ioErr);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));
    ASSERT_EQ(s.openPart(2), noErr);
    // Skipping 1,500 bytes uses up the first run's 1,020 and goes 480 into the second, so a skip
    // has to follow links too.
    EXPECT_EQ(s.skipBytes(2, 1500), noErr);
    std::vector<uint8_t> tail(1500);
    EXPECT_EQ(s.readBytes(2, 1500, tail.data()), noErr);
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), data.begin() + 1500));
}

TEST(BlockStream, ClosingCutsTheChainAfterTheCurrentRun) {
    Image img;
    BlockStream s(img.h, false, 2, kLittleEndianOrder);
    ASSERT_EQ(s.createPart(2, 1, false), noErr);
    auto data = pattern(1020 * 3, 1);
    // Three single-block runs: write 1,020 at a time into fresh one-block appends.
    ASSERT_EQ(s.writeBytes(2, 1020, data.data()), noErr);
    // One byte more than the full run needs a run of its own, block 5; 1,019 bytes fill it and the
    // next byte takes block 6.
    ASSERT_EQ(s.writeBytes(2, 1, data.data()), noErr);
    ASSERT_EQ(s.writeBytes(2, 1019, data.data()), noErr);
    ASSERT_EQ(s.writeBytes(2, 1, data.data()), noErr);
    // The position is in the last run here, so closing has nothing to free. After the reopened
    // part writes 10 bytes it is still in block 4, and closing frees 5 and 6, listed highest
    // first.
    ASSERT_EQ(s.closePart(2), noErr);
    EXPECT_TRUE(s.freeList().empty());
    ASSERT_EQ(s.openPart(2), noErr);
    ASSERT_EQ(s.writeBytes(2, 10, data.data()), noErr);
    ASSERT_EQ(s.closePart(2), noErr);
    EXPECT_EQ(s.freeList(), (std::vector<int32_t>{6, 5}));
}

// A part's length is not stored: what lies after its data in its last run is read as
// data by whoever asks for more. It must be zeros, never what a reused block or grown
// file held before, whether the part is kept (run cache) or not, in memory or on disk.
TEST(BlockStream, TheRestOfAWrittenRunReadsAsZeros) {
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept part" : "plain part");
        char name[] = "/tmp/galley_zeros_XXXXXX";
        makeTempFile(name);
        int16_t ref = 0;
        ASSERT_EQ(FileOpenPath(name, true, &ref), noErr);
        {
            BlockStream s(ref, false, 2, kLittleEndianOrder);
            const std::vector<uint8_t> old(3000, 0xA5);
            ASSERT_EQ(s.createPart(2, 3000, keep), noErr);
            ASSERT_EQ(s.writeBytes(2, 3000, old.data()), noErr);
            ASSERT_EQ(s.closePart(2), noErr);
            ASSERT_EQ(s.deletePart(2), noErr);  // its blocks are free, still holding 0xA5
            // 1,500 bytes need a two-block run and 1 byte a single block, so parts 3 and 4
            // together can take up the three blocks that part 2 gave back.
            ASSERT_EQ(s.createPart(3, 1500, keep), noErr);
            ASSERT_EQ(s.createPart(4, 1, keep), noErr);  // created, never written
            ASSERT_EQ(s.writeBytes(3, 5, "short"), noErr);
            ASSERT_EQ(s.closePart(3), noErr);
            ASSERT_EQ(s.closePart(4), noErr);
            for (int32_t part : {3, 4}) {
                SCOPED_TRACE(part);
                ASSERT_EQ(s.openPart(part), noErr);
                std::vector<uint8_t> back(part == 3 ? 2042 : 1020, 0xEE);
                ASSERT_EQ(s.readBytes(part, static_cast<int32_t>(back.size()), back.data()), noErr);
                const size_t data = part == 3 ? 5 : 0;
                EXPECT_EQ(std::count(back.begin() + static_cast<ptrdiff_t>(data), back.end(), 0),
                          static_cast<ptrdiff_t>(back.size() - data));
                ASSERT_EQ(s.closePart(part), noErr);
            }
            ASSERT_EQ(s.flush(), noErr);
        }
        BlockStream again(ref, false, 2, kLittleEndianOrder);
        ASSERT_EQ(again.openPart(3), noErr);
        std::vector<uint8_t> back(2042, 0xEE);
        ASSERT_EQ(again.readBytes(3, 2042, back.data()), noErr);
        EXPECT_EQ(std::memcmp(back.data(), "short", 5), 0);
        EXPECT_EQ(std::count(back.begin() + 5, back.end(), 0), 2042 - 5) << "on disk too";
        FileClose(ref);
        removeTempFile(name);
    }
}

TEST(BlockStream, DamagedLinksAndCountsAreErrors) {
    Image img;
    {
        BlockStream s(img.h, false, 2, kLittleEndianOrder);
        ASSERT_EQ(s.createPart(2, 3000, false), noErr);  // a three-block run at block 4
        ASSERT_EQ(s.flush(), noErr);
    }
    struct Case { int64_t offset; uint32_t value; OSErr want; const char* why; };
    // The run covers blocks 4 to 6. Its count is the 2-byte word at 3 * 1024, and its link is the
    // last 4 bytes of block 6: 4 * 1024 - 4 + 2048 = 6 * 1024 - 4.
    const Case cases[] = {
        {4 * 1024 - 4 + 2048, 0x400000, eofErr, "a link of 4,194,304"},
        {4 * 1024 - 4 + 2048, 1, eofErr, "a link into the header block"},
        {4 * 1024 - 4 + 2048, 5000, eofErr, "a link past the end of the file"},
        {3 * 1024, 0x00010001, eofErr, "a run count of 1 in a multi-block run"},
        {3 * 1024, 0x7FFF, eofErr, "a run count past the end of the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<uint8_t> saved(img.at(0), img.at(0) + img.size());
        auto damage = [&] {
            if (c.offset == 3 * 1024) {
                // Only the low 16 bits are stored, so 0x00010001 becomes a count of 1, while a run
                // of several blocks has to have at least 2.
                uint16_t v = static_cast<uint16_t>(c.value);
                std::memcpy(img.at(c.offset), &v, 2);
            } else {
                img.put32(c.offset, c.value);
            }
        };
        {
            // Damage done after opening shows when the run is read.
            BlockStream s(img.h, false, 2, kLittleEndianOrder);
            ASSERT_EQ(s.openResult(), noErr);
            damage();
            int32_t link = 0;
            EXPECT_EQ(s.readLink(-4, &link, false), c.want);
        }
        // Opening walks every chain: the damaged file is refused at once.
        BlockStream s(img.h, false, 2, kLittleEndianOrder);
        EXPECT_EQ(s.openResult(), c.want);
        // Putting the saved bytes back gives the next case a sound image, which its first stream
        // needs in order to open.
        std::memcpy(img.at(0), saved.data(), saved.size());
    }
}

TEST(BlockStream, NewPartIdSkipsIdsInUse) {
    Image img;
    BlockStream s(img.h, false, 2, kLittleEndianOrder);
    for (int32_t id : {2, 3, 5}) ASSERT_EQ(s.createPart(id, 1, false), noErr);
    EXPECT_EQ(s.newPartId(), 2 + 2);
    ASSERT_EQ(s.createPart(4, 1, false), noErr);
    EXPECT_EQ(s.newPartId(), 6);
    // The last argument of createPart is what keeps a part: discardTemporaryParts drops 2 to 5,
    // made with false, and leaves 7 and the built-in 0 and 1.
    ASSERT_EQ(s.createPart(7, 1, true), noErr);
    ASSERT_EQ(s.discardTemporaryParts(), noErr);
    EXPECT_EQ(s.partIds(), (std::vector<int32_t>{0, 1, 7}));
    EXPECT_EQ(s.newPartId(), 2) << "freed ids are reused";
}

TEST(BlockStream, CountersAtTheTopOfTheRangeStartAgain) {
    Image img;
    {
        BlockStream s(img.h, false, 2, kLittleEndianOrder);
        ASSERT_EQ(s.createPart(2, 1, true), noErr);
        ASSERT_EQ(s.flush(), noErr);
    }
    // The directory's two counters, as a damaged file may hold them.
    img.put32(1024, 0x7FFFFFFF);
    img.put32(1028, 0x7FFFFFFF);
    BlockStream s(img.h, false, 2, kLittleEndianOrder);
    ASSERT_EQ(s.openResult(), noErr);
    // The counters hold the largest int32_t, so counting on would overflow; both searches begin
    // again from the low ids and still pass over those in use.
    EXPECT_EQ(s.newPartId(), 3) << "ids 1 and 2 are in use";
    int32_t block = 0;
    ASSERT_EQ(s.allocateBlock(&block), noErr);
    EXPECT_EQ(block, 1);
}

TEST(BlockStream, DirectoryRoundTripsPartsBlocksAndFreeList) {
    Image img;
    std::vector<int32_t> freeBefore;
    {
        BlockStream s(img.h, false, 2, kLittleEndianOrder);
        // Sizes run from 200 to 1,100 bytes, so part 11 alone needs a two-block run. The five even
        // ids are kept parts, which the count of 5 below relies on.
        for (int32_t id = 2; id < 12; ++id) ASSERT_EQ(s.createPart(id, 100 * id, id % 2 == 0), noErr);
        int32_t b1, b2;
        ASSERT_EQ(s.allocateBlock(&b1), noErr);
        ASSERT_EQ(s.allocateBlock(&b2), noErr);
        auto rec = pattern(1024, 9);
        int32_t n = 1024;
        ASSERT_EQ(s.writeBlock(b2, rec.data(), &n), noErr);
        ASSERT_EQ(s.deletePart(5), noErr);
        ASSERT_EQ(s.flush(), noErr);
        freeBefore = s.freeList();
    }
    BlockStream s(img.h, false, 2, kLittleEndianOrder);
    ASSERT_EQ(s.openResult(), noErr);
    EXPECT_EQ(s.partIds(), (std::vector<int32_t>{0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11}));
    EXPECT_TRUE(s.partUsesRunCache(2) == false) << "a Handle image does not use the run cache";
    EXPECT_EQ(s.keptParts().size(), 5u);
    EXPECT_EQ(s.freeList(), freeBefore);
    std::vector<uint8_t> rec(1024);
    ASSERT_EQ(s.readBlock(2, rec.data()), noErr);
    EXPECT_EQ(rec, pattern(1024, 9));
    EXPECT_EQ(s.readBlock(3, rec.data()), paramErr) << "an unrecorded block id";
}

TEST(BlockStream, BigEndianFilesAreSwappedUnlessTold) {
    // A small file written by hand in big-endian order: one part 1 holding 4 bytes.
    Image img;
    {
        BlockStream s(img.h, false, 2, kLittleEndianOrder);
        ASSERT_EQ(s.flush(), noErr);
    }
    // Swap the directory words (10 header words, then 2 first runs, 8 keep bytes, 2 ids)
    // and the links of parts 0 and 1.
    auto swapAt = [&](int64_t off) {
        uint32_t v;
        std::memcpy(&v, img.at(off), 4);
        v = __builtin_bswap32(v);
        std::memcpy(img.at(off), &v, 4);
    };
    const int64_t dir = 1024;
    // The first 12 words take 48 bytes. The 8 keep bytes after them are single flags with no byte
    // order and stay as they are, so the ids begin at 48 + 8.
    for (int i = 0; i < 12; ++i) swapAt(dir + 4 * i);
    for (int i = 0; i < 2; ++i) swapAt(dir + 48 + 8 + 4 * i);
    swapAt(2 * 1024 - 4);
    swapAt(3 * 1024 - 4);
    BlockStream swapped(img.h, false, 2, kBigEndianOrder);
    EXPECT_EQ(swapped.openResult(), noErr);
    EXPECT_EQ(swapped.partIds(), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(swapped.createPart(2, 10, false), permErr) << "a swapped file is only read";
    BlockStream asStored(img.h, true, 2, kBigEndianOrder);
    EXPECT_NE(asStored.openResult(), noErr) << "taken as stored, the counts are nonsense";
}

TEST(BlockStream, FlushCompactsOnlyAboveFiftyFreeBlocks) {
    for (int32_t freed : {50, 51}) {
        SCOPED_TRACE(freed);
        Image img;
        BlockStream s(img.h, false, 2, kLittleEndianOrder);
        // freed one-block parts low in the file, then a kept part and a keyed block above.
        for (int32_t i = 0; i < freed; ++i) ASSERT_EQ(s.createPart(100 + i, 1, false), noErr);
        // 5,000 bytes need five blocks (5 * 1024 - 6 = 5,114). Deleting the small parts only after
        // this data is in place keeps it above the gap; had they been freed earlier, their blocks
        // could have been used for it.
        auto data = pattern(5000, 4);
        ASSERT_EQ(s.createPart(2, 5000, true), noErr);
        ASSERT_EQ(s.writeBytes(2, 5000, data.data()), noErr);
        int32_t block;
        ASSERT_EQ(s.allocateBlock(&block), noErr);
        auto rec = pattern(1024, 5);
        int32_t n = 1024;
        ASSERT_EQ(s.writeBlock(block, rec.data(), &n), noErr);
        for (int32_t i = 0; i < freed; ++i) ASSERT_EQ(s.deletePart(100 + i), noErr);
        int32_t before = s.lengthInBlocks();
        ASSERT_EQ(s.flush(), noErr);
        // Fifty free blocks lie below data in use, so they cannot be cut off the end and the file
        // stays at least as long. With 51 the data moves down and the tail goes.
        if (freed == 50) {
            EXPECT_GE(s.lengthInBlocks(), before);
        } else {
            EXPECT_LT(s.lengthInBlocks(), before - 40);
        }
        BlockStream again(img.h, false, 2, kLittleEndianOrder);
        ASSERT_EQ(again.openResult(), noErr);
        std::vector<uint8_t> back(5000);
        ASSERT_EQ(again.openPart(2), noErr);
        ASSERT_EQ(again.readBytes(2, 5000, back.data()), noErr);
        EXPECT_EQ(back, data);
        std::vector<uint8_t> recBack(1024);
        ASSERT_EQ(again.readBlock(block, recBack.data()), noErr);
        EXPECT_EQ(recBack, rec);
    }
}

TEST(BlockAllocation, RunsComeFromTheLowestFreeBlocks) {
    // The count goes in as the number wanted and comes out as the number given, which may be
    // smaller, so a caller has to look at it. The list runs from high to low and the search starts
    // at its end: from 9, 7, 6, 5 a wish for 3 gives blocks 5, 6 and 7.
    struct Case {
        int32_t fileBlocks;
        std::vector<int32_t> freeList;
        int32_t want, first, count;
        std::vector<int32_t> left;
        const char* why;
    };
    const Case cases[] = {
        {9, {9, 7, 6, 5}, 3, 5, 3, {9}, "three consecutive from the end of the list"},
        {9, {9, 6, 5}, 3, 5, 2, {9}, "a shorter run when the next block is in use"},
        {6, {6, 5}, 3, 5, 3, {}, "a run at the end of the file grows into new blocks"},
        {6, {}, 2, 7, 2, {}, "an empty list grows the file"},
        {6, {4}, 0, 4, 1, {}, "a count of 0 is taken as 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Image img;
        BlockStream s(img.h, false, 2, kLittleEndianOrder);
        ASSERT_EQ(s.growFile(c.fileBlocks - s.lengthInBlocks()), noErr);
        s.setFreeListForTest(c.freeList);
        int32_t first = 0, count = c.want;
        ASSERT_EQ(s.allocateRun(&first, &count), noErr);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(s.freeList(), c.left);
    }
}

TEST(BlockAllocation, FreeingRefusesOverlapsAndKeepsOrder) {
    Image img;
    BlockStream s(img.h, false, 2, kLittleEndianOrder);
    s.setFreeListForTest({9, 7, 6});
    EXPECT_EQ(s.freeRun(7, 1), eofErr);
    // A refused run changes nothing: block 5 is not on the list, yet it is not added either,
    // because 6 and 7 already are.
    EXPECT_EQ(s.freeRun(5, 3), eofErr) << "5..7 overlaps 6";
    EXPECT_EQ(s.freeList(), (std::vector<int32_t>{9, 7, 6}));
    s.setFreeListForTest({9, 4});
    ASSERT_EQ(s.freeRun(10, 2), noErr);
    // The new blocks go in at their place in the descending order; taking the lowest free block
    // from the end of the list depends on it.
    EXPECT_EQ(s.freeList(), (std::vector<int32_t>{11, 10, 9, 4}));
    s.setFreeListForTest({5, 5, 4, 4, 4, 3});
    s.removeDuplicateFreeBlocks();
    EXPECT_EQ(s.freeList(), (std::vector<int32_t>{5, 4, 3}));
}

TEST(BlockAllocation, TrimRemovesFreeBlocksAtTheEnd) {
    Image img;
    BlockStream s(img.h, false, 2, kLittleEndianOrder);
    ASSERT_EQ(s.growFile(20 - s.lengthInBlocks()), noErr);
    s.setFreeListForTest({20, 19, 17});
    // Blocks 20 and 19 are cut off; 18 is in use and stops the trim, so 17 stays on the list.
    ASSERT_EQ(s.trimFreeTail(), noErr);
    EXPECT_EQ(s.lengthInBlocks(), 18);
    EXPECT_EQ(img.size(), 18 * 1024);
    EXPECT_EQ(s.freeList(), (std::vector<int32_t>{17}));
}

TEST(BlockStream, ClearingCachesKeepsChangedRecordsThatCannotBeWritten) {
    char name[] = "/tmp/galley_stream_XXXXXX";
    makeTempFile(name);
    int16_t ref = 0;
    ASSERT_EQ(FileOpenPath(name, true, &ref), noErr);
    {
        BlockStream stream(ref, false, 2, kLittleEndianOrder);
        ASSERT_EQ(stream.openResult(), noErr);
        int32_t id = 0;
        ASSERT_EQ(stream.allocateBlock(&id), noErr);
        Handle record = HandleNewClear(1024);
        (*record)[7] = 77;
        ASSERT_TRUE(stream.adoptBlockBuffer(id, record));
        // The file is closed under the stream: the changed record cannot be written back.
        FileClose(ref);
        stream.clearCaches();
        ASSERT_EQ(FileOpenPath(name, false, &ref), noErr);
        // The reopened file may have another reference number, so the stream is given it before it
        // touches the file again.
        stream.fileAccess().backend()->swapReferenceNumber(ref);
        uint8_t back[1024] = {};
        // While the file was closed the record could live only in memory, so 77 here proves that
        // clearCaches kept it.
        ASSERT_EQ(stream.readBlock(id, back), noErr);
        EXPECT_EQ(back[7], 77);
        ASSERT_EQ(stream.flush(), noErr);
        stream.clearCaches();
        std::memset(back, 0, sizeof back);
        ASSERT_EQ(stream.readBlock(id, back), noErr);
        EXPECT_EQ(back[7], 77) << "the record reached the file once it could be written";
    }
    FileClose(ref);
    removeTempFile(name);
}

// A kept part is read run by run with one file read each: the link and the next run's
// count come with the data. Damage there is noticed as it would be without the cache.
TEST(BlockStream, KeptPartsReadTheirLinksWithTheData) {
    char name[] = "/tmp/galley_kept_XXXXXX";
    makeTempFile(name);
    const std::vector<uint8_t> data = pattern(40000, 3);
    std::vector<std::pair<int32_t, int32_t>> runs;  // first block, block count
    {
        int16_t ref = 0;
        ASSERT_EQ(FileOpenPath(name, true, &ref), noErr);
        {
            BlockStream s(ref, false, 2, kLittleEndianOrder);
            ASSERT_EQ(s.createPart(2, 1, true), noErr);
            // The first block takes 1,020 bytes and leaves 8,980 for an appended run, nine blocks
            // with room for 9,210; the following writes append further runs. That gives the chain
            // of at least three runs that the damage below needs.
            for (size_t at = 0; at < data.size(); at += 10000)
                ASSERT_EQ(s.writeBytes(2, 10000, data.data() + at), noErr);
            ASSERT_EQ(s.closePart(2), noErr);
            ASSERT_EQ(s.flush(), noErr);
            // Link 0 ends the chain. readLink overwrites run with the next number, and the list
            // drops its sign, as the offsets below need plain block numbers.
            for (int32_t run = s.firstRunOf(2); run != 0;) {
                int16_t count = 0;
                ASSERT_EQ(s.runBlockCount(run, &count, false), noErr);
                runs.emplace_back(run < 0 ? -run : run, count);
                ASSERT_EQ(s.readLink(run, &run, false), noErr);
            }
        }
        FileClose(ref);
    }
    ASSERT_GE(runs.size(), 3u);
    ASSERT_GT(runs[2].second, 1) << "the third run must carry a count";
    auto patch = [&](int64_t offset, const void* bytes, int32_t n) {
        int16_t ref = 0;
        ASSERT_EQ(FileOpenPath(name, false, &ref), noErr);
        ASSERT_EQ(FileWriteAt(ref, static_cast<int32_t>(offset), &n, bytes), noErr);
        FileClose(ref);
    };
    // Damage is done after the stream is open (opening would refuse it), so that the
    // reads of the part meet it.
    auto readBack = [&](std::vector<uint8_t>* out, const std::function<void(int16_t)>& damage) {
        int16_t ref = 0;
        // EXPECT and not ASSERT, since ASSERT returns without a value and this lambda has to
        // return an error code.
        EXPECT_EQ(FileOpenPath(name, false, &ref), noErr);
        OSErr err;
        {
            BlockStream s(ref, false, 2, kLittleEndianOrder);
            EXPECT_EQ(s.openResult(), noErr);
            if (damage) damage(ref);
            EXPECT_TRUE(s.partUsesRunCache(2));
            out->assign(data.size(), 0);
            err = s.openPart(2);
            // Reads of 8,000 bytes do not line up with the run ends, so links are crossed in the
            // middle of a read. The first error ends the loop and is what the caller sees.
            for (size_t at = 0; err == noErr && at < data.size(); at += 8000) err = s.readBytes(2, 8000, out->data() + at);
        }
        FileClose(ref);
        return err;
    };
    std::vector<uint8_t> back;
    ASSERT_EQ(readBack(&back, {}), noErr);
    EXPECT_EQ(back, data);

    // The link is the last 4 bytes of the second run, the count the first 2 of the third. With the
    // second run at block 5 and nine blocks long, they lie at 13 * 1024 - 4 and 13 * 1024.
    const int64_t secondLink = int64_t(runs[1].first + runs[1].second - 1) * 1024 - 4;
    const int64_t thirdCount = int64_t(runs[2].first - 1) * 1024;
    struct Case {
        int64_t offset;
        uint32_t value;
        int32_t size;
        const char* why;
    };
    const Case cases[] = {
        {secondLink, 0x3FFFFF, 4, "a link past the end of the file"},
        {thirdCount, 30000, 2, "a count that runs past the end of the file"},
        {thirdCount, 1, 2, "a multi-block run of one block"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        uint8_t saved[4];
        {
            int16_t ref = 0;
            ASSERT_EQ(FileOpenPath(name, false, &ref), noErr);
            // The bytes are saved before the damage and put back by patch after it, because the
            // next case opens the file again and opening refuses a damaged chain.
            int32_t n = c.size;
            ASSERT_EQ(FileReadAt(ref, static_cast<int32_t>(c.offset), &n, saved), noErr);
            FileClose(ref);
        }
        EXPECT_EQ(readBack(&back,
                           [&](int16_t ref) {
                               int32_t n = c.size;
                               ASSERT_EQ(FileWriteAt(ref, static_cast<int32_t>(c.offset), &n, &c.value), noErr);
                           }),
                  eofErr);
        patch(c.offset, saved, c.size);
    }
    removeTempFile(name);
}
