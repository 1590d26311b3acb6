// Damaged and truncated files give errors, never a crash, an overrun or an endless loop.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "fileformat/fuzz/exercise_document_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A small file of our writer: parts with stored handles, a chain of several runs, keyed
// blocks and free blocks.
Bytes sampleFile() {
    Handle image = HandleNew(0);
    {
        DocumentCipherContext cipher = makeCipherContext(false);
        BlockDocumentFile file(&cipher, image, false, newFormatHandler('D'), 2, kLittleEndianOrder);
        for (int32_t id = 2; id < 6; ++id) {
            file.createPart(id, 1, id % 2 == 0);
            Handle h = HandleNew(300 * id);
            for (int32_t i = 0; i < HandleSize(h); ++i) (*h)[i] = static_cast<uint8_t>(i % 7);
            file.writeHandle(id, h, 0, 1);
            file.writeHandle(id, h, 0, 0);
            HandleDispose(h);
            file.closePart(id);
        }
        // Part 6 spans several single-block runs.
        file.createPart(6, 1, false);
        uint8_t bytes[1020] = {};
        for (int i = 0; i < 3; ++i) {
            file.writeBytes(6, 1020, bytes, 0);
            if (i < 2) file.writeBytes(6, 1, bytes, 0), file.writeBytes(6, 1019, bytes, 0);
        }
        file.closePart(6);
        for (int i = 0; i < 4; ++i) {
            int32_t id;
            file.allocateBlock(&id);
        }
        file.freeBlock(2);
        file.flush();
    }
    Bytes out(*image, *image + HandleSize(image));
    HandleDispose(image);
    return out;
}

void put32(Bytes& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

struct PartRun {
    int32_t first;
    int32_t count;
};

// The runs of part id of a file, read through a stream over the image.
std::vector<PartRun> runsOf(const Bytes& bytes, int32_t id) {
    Handle image = HandleNew(static_cast<int32_t>(bytes.size()));
    std::memcpy(*image, bytes.data(), bytes.size());
    std::vector<PartRun> runs;
    {
        BlockStream s(image, false, 2, kLittleEndianOrder);
        for (int32_t run = s.firstRunOf(id); run != 0;) {
            int16_t count;
            s.runBlockCount(run, &count, false);
            runs.push_back({run < 0 ? -run : run, count});
            s.readLink(run, &run, false);
        }
    }
    HandleDispose(image);
    return runs;
}

}  // namespace

TEST(DamagedFile, DirectoryDamageIsAnErrorAtOpen) {
    const Bytes good = sampleFile();
    ASSERT_EQ(exerciseDocumentFile(good.data(), good.size(), kLittleEndianOrder, 'D', false), 0);
    const size_t dir = 1024;  // part 0 starts at block 2
    struct Case { size_t offset; uint32_t value; const char* why; };
    const Case cases[] = {
        {dir + 8, 0x7FFFFFFF, "a part count that cannot fit"},
        {dir + 8, 0, "no parts at all"},
        {dir + 12, 0x40000000, "a keyed-block count that cannot fit"},
        {dir + 16, 0x10000000, "a free count larger than the file"},
        {dir + 20, 3, "a first-run array of the wrong length"},
        {dir + 40 + 4, 0x00400000, "a first run of 4,194,304"},
        {dir + 40 + 4, 1, "a first run in the header block"},
        {dir + 40 + 4, 0x3FFFFF, "a first run past the end of the file"},
        {dir + 40 + 4, 0x80000000, "a first run with no magnitude"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Bytes bad = good;
        put32(bad, c.offset, c.value);
        EXPECT_EQ(exerciseDocumentFile(bad.data(), bad.size(), kLittleEndianOrder, 'D', false), eofErr);
    }
}

TEST(DamagedFile, CyclesInChainsEndWithAnError) {
    const Bytes good = sampleFile();
    auto runs = runsOf(good, 6);
    ASSERT_GE(runs.size(), 3u);
    struct Case { int from; int to; const char* why; };
    const Case cases[] = {
        {2, 0, "the last run links back to the first"},
        {1, 1, "a run links to itself"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Bytes bad = good;
        const size_t link = size_t(runs[c.from].first) * 1024 - 4;
        put32(bad, link, static_cast<uint32_t>(runs[c.to].first));
        // Opening walks every chain and refuses the file.
        EXPECT_EQ(exerciseDocumentFile(bad.data(), bad.size(), kLittleEndianOrder, 'D', false), eofErr);
        Handle image = HandleNew(static_cast<int32_t>(good.size()));
        std::memcpy(*image, good.data(), good.size());
        {
            // A cycle made after opening is met by the walks themselves.
            BlockDocumentFile file(nullptr, image, false, newFormatHandler('D'), 2, kLittleEndianOrder);
            std::memcpy(*image + link, bad.data() + link, 4);
            ASSERT_EQ(file.openPart(6), noErr);
            // Reading a bounded amount around the cycle is fine; walking the chain to its end
            // (to free or pre-read it) must notice the cycle.
            std::vector<uint8_t> buffer(5000);
            EXPECT_EQ(file.readBytes(6, 5000, buffer.data()), noErr);
            EXPECT_EQ(file.stream().prefetchPart(6), noErr) << "a part without the keep flag is not pre-read";
            EXPECT_EQ(file.deletePart(6), eofErr);
        }
        HandleDispose(image);
    }
}

TEST(DamagedFile, TruncatedFilesNeverCrash) {
    const Bytes good = sampleFile();
    for (size_t cut = 0; cut < good.size(); cut += 97) {
        SCOPED_TRACE(cut);
        exerciseDocumentFile(good.data(), cut, kLittleEndianOrder, 'D', false);
        exerciseDocumentFile(good.data(), cut, kBigEndianOrder, 'C', true);
    }
}

TEST(DamagedFile, RandomDamageNeverCrashes) {
    const Bytes good = sampleFile();
    std::mt19937 rng(7);
    for (int round = 0; round < 400; ++round) {
        Bytes bad = good;
        int flips = 1 + static_cast<int>(rng() % 8);
        for (int i = 0; i < flips; ++i) {
            size_t at = rng() % bad.size();
            // Aim at the places with structure: block starts and ends, and the directory.
            if (rng() % 2) at = (rng() % (bad.size() / 1024)) * 1024 + (rng() % 2 ? rng() % 8 : 1020 + rng() % 4);
            bad[at % bad.size()] = static_cast<uint8_t>(rng());
        }
        exerciseDocumentFile(bad.data(), bad.size(), round % 2 ? kBigEndianOrder : kLittleEndianOrder,
                             round % 3 ? 'D' : 'C', round % 5 == 0);
    }
}

// Reading on into the next run takes its count from the file as well: a count that does
// not fit is an error, whether the next run follows in the next block or lies elsewhere.
TEST(DamagedFile, BadCountOfTheNextRunIsAnError) {
    Handle image = HandleNew(0);
    std::vector<uint8_t> want(12000);
    for (size_t i = 0; i < want.size(); ++i) want[i] = static_cast<uint8_t>(i * 13 + (i >> 8));
    {
        BlockDocumentFile file(nullptr, image, false, newFormatHandler('D'), 2, kLittleEndianOrder);
        // Part 2's runs: one block, an adjacent multi-block run, then (after part 3 took
        // the next blocks) a run elsewhere.
        file.createPart(2, 1, false);
        file.writeBytes(2, 6000, want.data(), 0);
        file.createPart(3, 3000, false);
        file.writeBytes(3, 3000, want.data(), 0);
        file.writeBytes(2, 6000, want.data() + 6000, 0);
        file.closePart(2);
        file.closePart(3);
        file.flush();
    }
    const Bytes good(*image, *image + HandleSize(image));
    HandleDispose(image);
    auto runs = runsOf(good, 2);
    ASSERT_EQ(runs.size(), 3u);
    ASSERT_EQ(runs[1].first, runs[0].first + 1) << "the second run follows the first";
    ASSERT_NE(runs[2].first, runs[1].first + runs[1].count) << "the third run lies elsewhere";

    struct Case { int run; uint16_t count; OSErr want; const char* why; };
    const Case cases[] = {
        {-1, 0, noErr, "undamaged: both kinds of step read the part back"},
        {1, 1, eofErr, "an adjacent run of one block"},
        {1, 0, eofErr, "an adjacent run of no blocks"},
        {1, 0x7FFF, eofErr, "an adjacent run past the end of the file"},
        {2, 1, eofErr, "a distant run of one block"},
        {2, 0x7FFF, eofErr, "a distant run past the end of the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Handle h = HandleNew(static_cast<int32_t>(good.size()));
        std::memcpy(*h, good.data(), good.size());
        {
            // Damaged after opening, which would refuse it, so that the reads meet it.
            BlockDocumentFile file(nullptr, h, false, newFormatHandler('D'), 2, kLittleEndianOrder);
            if (c.run >= 0) std::memcpy(*h + size_t(runs[c.run].first - 1) * 1024, &c.count, 2);
            ASSERT_EQ(file.openPart(2), noErr);
            std::vector<uint8_t> got(want.size());
            EXPECT_EQ(file.readBytes(2, static_cast<int32_t>(got.size()), got.data()), c.want);
            if (c.want == noErr) { EXPECT_EQ(got, want); }
        }
        HandleDispose(h);
    }
}
