/*
 * Damages the head of a block directory in one way at a time and checks that each fault is named
 * and that such a file will not open. One table of cases drives both tests: the first calls
 * checkDirectoryHead on a head built in memory, the second writes the damaged head into an image
 * and opens a BlockStream on it. There the separate faults all come out as eofErr.
 */
#include "fileformat/block_directory.h"

#include <gtest/gtest.h>

#include <cstring>

#include "fileformat/block_stream.h"
#include "toolbox/memory.h"

namespace {

struct HeadCase {
    void (*damage)(DirectoryHead&);
    DirectoryHeadFault fault;
    const char* why;
};

// Three parts, two keyed blocks, one free block, in a file of 8 blocks.
constexpr int64_t kFileBytes = 8 * 1024;
DirectoryHead soundHead() { return makeDirectoryHead(4, 3, 3, 2, 1); }

// Except for the last entry, which replaces the whole head, an entry changes one field at most.
// The order of the checks matters: with partCount at 0 the first run bytes no longer match either,
// yet noParts must be reported.
const HeadCase kHeadCases[] = {
    {[](DirectoryHead&) {}, DirectoryHeadFault::none, "a sound head"},
    {[](DirectoryHead& h) { h.partCount = 0; }, DirectoryHeadFault::noParts, "no parts"},
    {[](DirectoryHead& h) { h.keyedBlockCount = -1; }, DirectoryHeadFault::negativeCount, "a negative block count"},
    {[](DirectoryHead& h) { h.freeBlockCount = -1; }, DirectoryHeadFault::negativeCount, "a negative free count"},
    {[](DirectoryHead& h) { h.firstRunBytes += 4; }, DirectoryHeadFault::firstRunBytes, "a first run too many"},
    {[](DirectoryHead& h) { h.keepFlagBytes = 3; }, DirectoryHeadFault::keepFlagBytes, "keep flags not padded"},
    {[](DirectoryHead& h) { h.partIdBytes -= 4; }, DirectoryHeadFault::partIdBytes, "a part id too few"},
    {[](DirectoryHead& h) { h.blockIdBytes += 4; }, DirectoryHeadFault::blockIdBytes, "a block id too many"},
    {[](DirectoryHead& h) { h.blockNumberBytes -= 4; }, DirectoryHeadFault::blockNumberBytes, "a block number too few"},
    {[](DirectoryHead& h) { h.freeBlockCount = 0x10000000; }, DirectoryHeadFault::arraysPastFileEnd,
     "a free list longer than the file"},
    {[](DirectoryHead& h) { h = makeDirectoryHead(4, 3, 0x10000000, 0, 0); },
     DirectoryHeadFault::arraysPastFileEnd, "consistent arrays that the file cannot hold"},
};

TEST(DirectoryHead, EachInconsistencyHasItsOwnCheck) {
    for (const HeadCase& c : kHeadCases) {
        SCOPED_TRACE(c.why);
        DirectoryHead head = soundHead();
        c.damage(head);
        EXPECT_EQ(checkDirectoryHead(head, kFileBytes), c.fault);
    }
}

TEST(DirectoryHead, AFileWithADamagedHeadDoesNotOpen) {
    Handle image = HandleNew(0);
    {
        BlockStream s(image, false, 2, kLittleEndianOrder);
        ASSERT_EQ(s.createPart(2, 10, true), noErr);
        int32_t block = 0;
        ASSERT_EQ(s.allocateBlock(&block), noErr);
        ASSERT_EQ(s.flush(), noErr);
    }
    // The directory starts at byte 1024, the second block, and flush has put it there before the
    // stream goes away.
    const DirectoryHead written = readRecord<DirectoryHead>(*image + 1024, false);
    EXPECT_EQ(written, makeDirectoryHead(1, 1, 3, 1, 0)) << "parts 0 to 2 (2 named by its creator), one keyed block";
    for (const HeadCase& c : kHeadCases) {
        SCOPED_TRACE(c.why);
        // Starting over from the head as written undoes the damage of the case before.
        DirectoryHead head = written;
        c.damage(head);
        writeRecord(head, *image + 1024, false);
        BlockStream s(image, false, 2, kLittleEndianOrder);
        EXPECT_EQ(s.openResult(), c.fault == DirectoryHeadFault::none ? noErr : eofErr);
    }
    HandleDispose(image);
}

}  // namespace
