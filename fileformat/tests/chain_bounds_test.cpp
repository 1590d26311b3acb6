// Crafted document files whose chains run into themselves or into each other: each ends
// with an error code, and the blocks walked and the bytes allocated stay within a small
// multiple of the file's size.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fileformat/background_reader.h"
#include "fileformat/block_stream.h"
#include "toolbox/files.h"
#include "toolbox/tests/allocation_meter.h"
#include "toolbox/tests/temp_file.h"

namespace {

// The runs of a part's chain, first block and block count.
std::vector<std::pair<int32_t, int16_t>> runsOf(BlockStream& s, int32_t partId) {
    std::vector<std::pair<int32_t, int16_t>> runs;
    for (int32_t run = s.firstRunOf(partId); run != 0;) {
        int16_t count = 0;
        EXPECT_EQ(s.runBlockCount(run, &count, false), noErr);
        runs.emplace_back(run < 0 ? -run : run, count);
        if (s.readLink(run, &run, false) != noErr) break;
    }
    return runs;
}

int32_t runIdOf(std::pair<int32_t, int16_t> run) { return run.second > 1 ? -run.first : run.first; }

// A document file on disk, written and reopened by reference number.
struct DiskFile {
    std::string path;
    int16_t ref = 0;
    DiskFile() {
        char name[] = "/tmp/galley_chains_XXXXXX";
        makeTempFile(name);
        path = name;
        EXPECT_EQ(FileOpenPath(path.c_str(), false, &ref), noErr);
    }
    ~DiskFile() {
        FileClose(ref);
        removeTempFile(path);
    }
    int32_t size() {
        int32_t n = 0;
        FileGetLength(ref, &n);
        return n;
    }
};

std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
    return bytes;
}

// Writes parts 2 (one multi-block run of `blocks`, kept) and 3 (several runs) and flushes.
void writeParts(BlockStream& s, int32_t blocks) {
    std::vector<uint8_t> data = pattern(size_t(blocks) * 1024 - 6);
    ASSERT_EQ(s.createPart(2, static_cast<int32_t>(data.size()), true), noErr);
    ASSERT_EQ(s.writeBytes(2, static_cast<int32_t>(data.size()), data.data()), noErr);
    ASSERT_EQ(s.closePart(2), noErr);
    ASSERT_EQ(s.createPart(3, 1, false), noErr);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(s.writeBytes(3, 1500, data.data()), noErr);
    ASSERT_EQ(s.closePart(3), noErr);
    ASSERT_EQ(s.flush(), noErr);
}

}  // namespace

// A kept part whose run links to itself: opening refuses the file, and a cycle made after
// opening stops the pre-read (and the background reader) after no more blocks than the
// file holds. Counting runs instead let one 32,767-block run be read 32,767 times.
TEST(ChainBounds, SelfLinkedKeptPartStopsTheReader) {
    const int32_t blocks = 300;
    DiskFile disk;
    {
        BlockStream s(disk.ref, false, 2, kLittleEndianOrder);
        writeParts(s, blocks);
    }
    int32_t run = 0;
    {
        BlockStream s(disk.ref, false, 2, kLittleEndianOrder);
        ASSERT_EQ(s.openResult(), noErr);
        run = s.firstRunOf(2);
        ASSERT_EQ(runsOf(s, 2).size(), 1u);
        ASSERT_EQ(s.writeLink(run, run, false), noErr);
        ASSERT_EQ(s.flush(), noErr);
    }
    const int64_t fileBlocks = disk.size() / 1024;
    {
        AllocationMeter meter;
        BlockStream s(disk.ref, false, 2, kLittleEndianOrder);
        EXPECT_EQ(s.openResult(), eofErr);
        EXPECT_LE(s.blocksWalked(), uint64_t(fileBlocks));
        EXPECT_LE(meter.bytes(), uint64_t(disk.size()));
    }
    {
        // Mend the link, open, then make the cycle again behind the stream's back.
        BlockStream s(disk.ref, false, 2, kLittleEndianOrder);
        ASSERT_EQ(s.writeLink(run, 0, false), noErr);
    }
    BlockStream s(disk.ref, false, 2, kLittleEndianOrder);
    ASSERT_EQ(s.openResult(), noErr);
    ASSERT_EQ(s.writeLink(run, run, false), noErr);
    uint64_t before = s.blocksWalked();
    {
        AllocationMeter meter;
        EXPECT_EQ(s.prefetchPart(2), eofErr);
        EXPECT_LE(s.blocksWalked() - before, uint64_t(fileBlocks) + blocks);
        EXPECT_LE(meter.bytes(), 3 * uint64_t(disk.size()));
    }
    s.clearCaches();
    before = s.blocksWalked();
    BlockStreamWorker worker(&s, {}, s.keptParts());
    worker.runWorkerSteps();
    EXPECT_EQ(worker.state(), BlockStreamWorker::kFailed);
    EXPECT_LE(s.blocksWalked() - before, uint64_t(fileBlocks) + blocks);
}

// The walk of a kept part asks before every run whether to go on: a stop request or a
// closed file ends it at the next run, not at the end of the part.
TEST(ChainBounds, PreReadStopsBetweenRuns) {
    DiskFile disk;
    {
        BlockStream s(disk.ref, false, 2, kLittleEndianOrder);
        ASSERT_EQ(s.createPart(2, 1, true), noErr);
        std::vector<uint8_t> data = pattern(1020);
        for (int i = 0; i < 20; ++i) {
            ASSERT_EQ(s.writeBytes(2, 1020, data.data()), noErr);
            ASSERT_EQ(s.createPart(100 + i, 1, false), noErr);  // keeps the runs apart
        }
        ASSERT_EQ(s.closePart(2), noErr);
        ASSERT_EQ(s.flush(), noErr);
    }
    BlockStream s(disk.ref, false, 2, kLittleEndianOrder);
    ASSERT_EQ(s.openResult(), noErr);
    ASSERT_GE(runsOf(s, 2).size(), 20u);
    int asked = 0;
    uint64_t before = s.blocksWalked();
    EXPECT_EQ(s.prefetchPart(2, [&] { return ++asked > 3 ? OSErr(userCanceledErr) : OSErr(noErr); }), userCanceledErr);
    EXPECT_EQ(asked, 4);
    EXPECT_EQ(s.blocksWalked() - before, 3u);
}

// Two parts whose chains meet, or a free block that a part still uses: opening refuses the
// file before anything is freed, so no block can be handed out twice.
TEST(ChainBounds, CrossedChainsAndUsedFreeBlocksAreRefusedAtOpening) {
    Handle image = HandleNew(0);
    std::vector<std::pair<int32_t, int16_t>> two, three;
    {
        BlockStream s(image, false, 2, kLittleEndianOrder);
        writeParts(s, 4);
        ASSERT_EQ(s.createPart(4, 1, false), noErr);  // part 3's runs lie apart from part 2's
        int32_t blockId = 0;
        ASSERT_EQ(s.allocateBlock(&blockId), noErr);
        ASSERT_EQ(s.flush(), noErr);
        two = runsOf(s, 2);
        three = runsOf(s, 3);
    }
    ASSERT_GE(three.size(), 3u);
    const std::vector<uint8_t> good(*image, *image + HandleSize(image));

    struct Case { const char* why; void (*damage)(BlockStream&, const std::vector<std::pair<int32_t, int16_t>>&,
                                                 const std::vector<std::pair<int32_t, int16_t>>&); };
    const Case cases[] = {
        {"part 3's last run links into part 2",
         [](BlockStream& s, const auto& two, const auto& three) {
             ASSERT_EQ(s.writeLink(runIdOf(three.back()), runIdOf(two.front()), false), noErr);
         }},
        {"part 3's second run links back to its first",
         [](BlockStream& s, const auto&, const auto& three) {
             ASSERT_EQ(s.writeLink(runIdOf(three[1]), runIdOf(three[0]), false), noErr);
         }},
        {"the free list holds a block of part 3",
         [](BlockStream& s, const auto&, const auto& three) {
             s.setFreeListForTest({three[1].first});
             ASSERT_EQ(s.flush(), noErr);
         }},
        {"the free list holds a keyed block",
         [](BlockStream& s, const auto&, const auto&) {
             s.setFreeListForTest({s.keyedBlocks().front().second});
             ASSERT_EQ(s.flush(), noErr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_EQ(HandleResize(image, static_cast<int32_t>(good.size())), noErr);
        std::memcpy(*image, good.data(), good.size());
        {
            BlockStream s(image, false, 2, kLittleEndianOrder);
            ASSERT_EQ(s.openResult(), noErr);
            c.damage(s, two, three);
        }
        const std::vector<uint8_t> damaged(*image, *image + HandleSize(image));
        {
            AllocationMeter meter;
            BlockStream s(image, false, 2, kLittleEndianOrder);
            EXPECT_EQ(s.openResult(), eofErr);
            EXPECT_LE(s.blocksWalked(), uint64_t(s.lengthInBlocks()));
            EXPECT_LE(meter.bytes(), damaged.size());
            EXPECT_TRUE(s.freeList().empty());
            EXPECT_EQ(s.deletePart(3), paramErr);
        }
        EXPECT_EQ(std::vector<uint8_t>(*image, *image + HandleSize(image)), damaged) << "nothing was freed";
    }
    HandleDispose(image);
}

// Compaction gathers the runs of a part that lies high in the file into one buffer: a
// cycle among them (made after opening) ends it with an error once the buffer would hold
// more than the file, instead of growing it run after run.
TEST(ChainBounds, CompactionBufferStaysWithinTheFile) {
    Handle image = HandleNew(0);
    {
        BlockStream s(image, false, 2, kLittleEndianOrder);
        std::vector<uint8_t> low = pattern(80 * 1024);
        ASSERT_EQ(s.createPart(5, static_cast<int32_t>(low.size()), false), noErr);
        ASSERT_EQ(s.writeBytes(5, static_cast<int32_t>(low.size()), low.data()), noErr);
        ASSERT_EQ(s.closePart(5), noErr);
        writeParts(s, 60);
        ASSERT_EQ(s.deletePart(5), noErr);  // 80 free blocks below parts 2 and 3
        ASSERT_EQ(s.flush(), noErr);         // once the directory on disk lets them go
        ASSERT_GT(s.freeList().size(), BlockStream::kCompactionThreshold);
        int32_t run = s.firstRunOf(2);
        ASSERT_EQ(s.writeLink(run, run, false), noErr);
        const int32_t fileBytes = HandleSize(image);
        uint64_t before = s.blocksWalked();
        AllocationMeter meter;
        EXPECT_EQ(s.compact(), eofErr);
        EXPECT_LE(s.blocksWalked() - before, 2 * uint64_t(s.lengthInBlocks()));
        EXPECT_LE(meter.bytes(), 3 * uint64_t(fileBytes));
    }
    HandleDispose(image);
}
