/*
 * Builds files of 256-byte blocks by hand and runs the legacy chain layer over them: reading,
 * writing, freeing, stored handles, the in-memory mirror and the limits on block numbers. Blocks
 * count from 1, and a block or run ends with the link to the next: 0 ends the chain, a positive
 * link names a single block, a negative one a run that opens with a 2-byte count. The layer finds
 * its document and free list through global settings that LegacyFile installs and removes, so only
 * one LegacyFile may live at a time.
 */
#include "fileformat/legacy_block_io.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "fileformat/cipher_padding.h"
#include "fileformat/legacy_free_list.h"
#include "toolbox/files.h"
#include "toolbox/fuzz/seed_files.h"
#include "toolbox/tests/allocation_meter.h"
#include "toolbox/tests/temp_file.h"

namespace {

// The layer asks for the current document through a plain function pointer, so the state has to be
// global; a test changes it to make another document current.
LegacyDocumentState gDocument;
LegacyDocumentState currentDocumentState() { return gDocument; }

// A file of 256-byte blocks written by hand, current for the layer while it lives.
struct LegacyFile {
    std::string path;
    int16_t ref = 0;
    std::unique_ptr<LegacyFreeList> freeList;
    // blocks * 256 must fit in 32 bits; the largest file made here, 0x7FFFFE blocks, gives
    // 0x7FFFFE00. The file is opened before gDocument is set because its reference number is part
    // of that state. Link size override and cursors are reset so that nothing carries over from an
    // earlier test.
    explicit LegacyFile(int32_t blocks, bool longLinks = true) {
        char name[] = "/tmp/galley_legacy_XXXXXX";
        makeTempFile(name);
        path = name;
        FileOpenPath(path.c_str(), true, &ref);
        FileSetLength(ref, blocks * 256);
        gDocument = LegacyDocumentState{3, longLinks, ref};
        setLegacyDocumentQuery(currentDocumentState);
        setLinkSizeOverride(0);
        resetCursors();
        freeList = std::make_unique<LegacyFreeList>(ref, blocks);
        setCurrentLegacyFreeList(freeList.get());
    }
    // The global settings are withdrawn while the file is still open. freeList itself is destroyed
    // after this body, so the layer must have let go of it by then.
    ~LegacyFile() {
        releaseFileMirror();
        setCurrentLegacyFreeList(nullptr);
        setLegacyDocumentQuery(nullptr);
        FileClose(ref);
        removeTempFile(path.c_str());
    }
    void put(int32_t offset, const void* bytes, int32_t n) const {
        FileSetPosition(ref, 1, offset);
        FileWrite(ref, &n, bytes);
    }
    // Block 3 ends at byte 768, so its 4-byte link starts at 764; a 2-byte link starts at 766.
    void putLink32(int32_t block, int32_t link) const { put(block * 256 - 4, &link, 4); }
    void putLink16(int32_t block, int16_t link) const { put(block * 256 - 2, &link, 2); }
    void putCount(int32_t block, int16_t count) const { put((block - 1) * 256, &count, 2); }
    // Only 252 of the 256 bytes are written, which keeps a 4-byte link already in the block.
    void fill(int32_t block, uint8_t value) const {
        std::vector<uint8_t> bytes(256, value);
        put((block - 1) * 256, bytes.data(), 252);
    }
    int32_t size() const {
        int32_t s = 0;
        FileGetLength(ref, &s);
        return s;
    }
    // The file as a legacy_chain_fuzz input: the mode byte (little-endian, 4-byte links,
    // memory for the mirror), the run read and the run freed, then the file's blocks.
    bool writeSeed(const std::string& name, int32_t firstRun, int32_t otherRun) const {
        // The mode byte and two 4-byte run numbers make 9 bytes, which is where the blocks start.
        std::vector<uint8_t> input{6, 0, 0, 0, 0, 0, 0, 0, 0};
        std::memcpy(&input[1], &firstRun, 4);
        std::memcpy(&input[5], &otherRun, 4);
        int32_t n = size();
        input.resize(9 + size_t(n));
        FileSetPosition(ref, 1, 0);
        if (FileRead(ref, &n, input.data() + 9) != noErr) return false;
        return writeSeedIfAsked("fileformat/fuzz/seeds", "legacy_chain_fuzz", name, input);
    }
};

}  // namespace

TEST(LegacyBlockIO, ReadsFollowLinksAndStopAtTheEnd) {
    LegacyFile file(6);
    file.fill(3, 0xA3);
    file.fill(4, 0xA4);
    file.fill(5, 0xA5);
    file.putLink32(3, 4);
    file.putLink32(4, 5);
    file.putLink32(5, 0);
    EXPECT_TRUE(file.writeSeed("three-linked-blocks", 3, 4));
    ASSERT_EQ(openRunAtCursor(1, 3, file.ref, kLittleEndianOrder, 4), noErr);
    // 600 bytes are 252 from block 3, 252 from block 4 and 96 from block 5, so the blocks change
    // at indexes 252 and 504.
    std::vector<uint8_t> out(600);
    ASSERT_EQ(cursorRead(1, 600, out.data(), file.ref, kLittleEndianOrder), noErr);
    EXPECT_EQ(out[251], 0xA3);
    EXPECT_EQ(out[252], 0xA4);
    EXPECT_EQ(out[504], 0xA5);
    EXPECT_EQ(out[599], 0xA5);
    // 156 bytes are left in block 5; asking for more ends at its zero link.
    std::vector<uint8_t> rest(200, 0);
    EXPECT_EQ(cursorRead(1, 200, rest.data(), file.ref, kLittleEndianOrder), ioErr);
    // The bytes before the end are delivered even though the read fails.
    EXPECT_EQ(rest[155], 0xA5);
}

TEST(LegacyBlockIO, LinksAreSignExtendedAndBounded) {
    LegacyFile file(4, false);
    file.putLink16(3, static_cast<int16_t>(0xFFFE));
    // This variable is both input and output: the block whose link is read, then the link itself,
    // so it is set anew before the later calls.
    int32_t block = 3;
    ASSERT_EQ(readLinkAt(2, true, file.ref, &block, kLittleEndianOrder), noErr);
    EXPECT_EQ(block, -2);
    file.putLink32(4, 0x01000000);
    block = 4;
    EXPECT_EQ(readLinkAt(4, true, file.ref, &block, kLittleEndianOrder), eofErr);
    // A swapped file's 16-bit link.
    file.putLink16(3, static_cast<int16_t>(0x0500));
    block = 3;
    ASSERT_EQ(readLinkAt(2, true, file.ref, &block, kBigEndianOrder), noErr);
    EXPECT_EQ(block, 5);
}

TEST(LegacyBlockIO, WritesAllocateRunsSizedForTheRest) {
    struct Case { int32_t bytes; int16_t count; int32_t room; const char* why; };
    // A two-block run holds 2 x 256 bytes less 2 for the count and 4 for the link, 506 in all; a
    // single block has no count and holds 256 - 4 = 252.
    const Case cases[] = {
        {300, 2, 506, "300 bytes get a two-block run"},
        {100, 0, 252, "100 bytes get one block"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        LegacyFile file(3);
        file.putLink32(3, 0);
        ASSERT_EQ(openRunAtCursor(1, 3, file.ref, kLittleEndianOrder, 4), noErr);
        // The first 252 bytes fill block 3 exactly, so c.bytes is what remains when new space is
        // allocated.
        std::vector<uint8_t> bytes(252 + c.bytes, 0x5A);
        ASSERT_EQ(cursorWrite(1, static_cast<int32_t>(bytes.size()), bytes.data(), file.ref, kLittleEndianOrder),
                  noErr);
        ChainCursor cursor;
        getCursor(1, &cursor);
        EXPECT_EQ(cursor.capacity, c.room);
        EXPECT_EQ(cursor.offset, c.bytes);
        int32_t link = 3;
        ASSERT_EQ(readLinkAt(4, true, file.ref, &link, kLittleEndianOrder), noErr);
        // The file had three blocks, so new space starts at 4: the link is -4 for the run with a
        // count and 4 for the single block.
        EXPECT_EQ(link, c.count ? -4 : 4);
        EXPECT_EQ(file.size(), (3 + (c.count ? c.count : 1)) * 256);
        // Read back through a fresh cursor.
        clearCursor(0);
        ASSERT_EQ(openRunAtCursor(0, 3, file.ref, kLittleEndianOrder, 4), noErr);
        std::vector<uint8_t> back(bytes.size());
        ASSERT_EQ(cursorRead(0, static_cast<int32_t>(back.size()), back.data(), file.ref, kLittleEndianOrder), noErr);
        EXPECT_EQ(back, bytes);
        EXPECT_TRUE(file.writeSeed("written-run-" + std::to_string(c.bytes), 3, 3));
    }
}

TEST(LegacyBlockIO, EndingAndFreeingChains) {
    LegacyFile file(8);
    // Chain 3 -> -4 (blocks 4..6) -> 0.
    file.putLink32(3, -4);
    file.putCount(4, 3);
    file.putLink32(6, 0);
    EXPECT_TRUE(file.writeSeed("run-of-three", 3, -4));
    ASSERT_EQ(openRunAtCursor(1, -4, file.ref, kLittleEndianOrder, 4), noErr);
    ASSERT_EQ(endChainAtCursor(1, file.ref, kLittleEndianOrder, 4), noErr);
    EXPECT_TRUE(file.freeList->blocks().empty()) << "the last run: nothing to free";
    ASSERT_EQ(openRunAtCursor(1, 3, file.ref, kLittleEndianOrder, 4), noErr);
    ASSERT_EQ(endChainAtCursor(1, file.ref, kLittleEndianOrder, 4), noErr);
    // Ending the chain at block 3 frees the run behind it, listed from its last block to its
    // first, and sets the link of block 3 to 0.
    EXPECT_EQ(file.freeList->blocks(), (std::vector<int32_t>{6, 5, 4}));
    int32_t link = 3;
    ASSERT_EQ(readLinkAt(4, true, file.ref, &link, kLittleEndianOrder), noErr);
    EXPECT_EQ(link, 0);
    // A run at block 1 keeps its leading blocks: only its last block is freed.
    file.freeList->setBlocks({});
    file.putCount(1, 3);
    file.putLink32(3, 0);
    ASSERT_EQ(freeLegacyChain(-1, file.ref, kLittleEndianOrder, 4), noErr);
    EXPECT_EQ(file.freeList->blocks(), (std::vector<int32_t>{3}));
    // A cycle is an error, not an endless walk.
    file.freeList->setBlocks({});
    file.putLink32(7, 8);
    file.putLink32(8, 7);
    EXPECT_EQ(freeLegacyChain(7, file.ref, kLittleEndianOrder, 4), eofErr);
    EXPECT_TRUE(file.freeList->blocks().empty()) << "a chain that fails frees nothing";
}

// Damaged chains are checked whole before a block is freed: a self-linked run (which in a
// 2 MB file once took a minute and left 64 million free entries), a count past the end
// of the file, and a block that is free already each end with eofErr, free nothing, and
// cost no more than the file's blocks.
TEST(LegacyBlockIO, DamagedChainsFreeNothing) {
    const int32_t blocks = 64;
    struct Case { int32_t first; int16_t count; int32_t link; std::vector<int32_t> free; const char* why; };
    const Case cases[] = {
        {3, 60, -3, {}, "a run of 60 blocks linked to itself"},
        {3, 32767, 0, {}, "a run count past the end of the file"},
        {3, 2, 3, {}, "a run linked to its own first block"},
        {3, 4, 0, {70, 5}, "a block of the run is free already"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        LegacyFile file(blocks);
        file.putCount(c.first, c.count);
        // The link belongs in the run's last block: for first 3 and count 60 that is block 62. A
        // count past the end of the file has no such block, so the link goes into block 64.
        file.putLink32(c.count < blocks ? c.first + c.count - 1 : blocks, c.link);
        // In the fourth case the run covers blocks 3 to 6, and 5 is in the list.
        file.freeList->setBlocks(c.free);
        uint64_t walked = legacyBlocksWalked();
        // The meter starts after the set-up, so that the file and its list are not charged to the
        // freeing; the bound is 2 x 64 x 256 = 32768 bytes.
        AllocationMeter meter;
        EXPECT_EQ(freeLegacyChain(-c.first, file.ref, kLittleEndianOrder, 4), eofErr);
        EXPECT_EQ(file.freeList->blocks(), c.free);
        EXPECT_LE(legacyBlocksWalked() - walked, uint64_t(blocks));
        EXPECT_LE(meter.bytes(), uint64_t(2 * file.size()));
    }
    LegacyFile file(blocks);
    file.putCount(3, 32767);
    EXPECT_EQ(openRunAtCursor(1, -3, file.ref, kLittleEndianOrder, 4), eofErr) << "a count past the end";
    // Ids that no link can hold, down to the one without a negation.
    for (int32_t id : {INT32_MIN, -kLegacyLinkLimit, kLegacyLinkLimit, INT32_MAX}) {
        EXPECT_EQ(openRunAtCursor(1, id, file.ref, kLittleEndianOrder, 4), eofErr) << id;
        EXPECT_EQ(freeLegacyChain(id, file.ref, kLittleEndianOrder, 4), eofErr) << id;
    }
    EXPECT_TRUE(file.freeList->blocks().empty());
}

TEST(LegacyBlockIO, StoredHandlesInBothForms) {
    DocumentCipherContext cipher = makeCipherContext(true);
    for (bool enciphered : {false, true}) {
        SCOPED_TRACE(enciphered);
        LegacyFile file(3);
        file.putLink32(3, 0);
        const char text[] = "thirteen byte";  // 13 bytes
        ASSERT_EQ(openRunAtCursor(1, 3, file.ref, kLittleEndianOrder, 4), noErr);
        // The writer's form: a length, or an enciphered header and padded bytes.
        if (enciphered) {
            // The header pair is the length and its remainder by 8, here 13 and 5; the body is
            // padded to the next multiple of 8, which is 16 bytes.
            uint32_t words[2] = {13, 13 % 8};
            encipherPair(&cipher, &words[0], &words[1]);
            Handle padded = HandleNew(16);
            std::memcpy(*padded, text, 13);
            ASSERT_EQ(fillCipherPadding(padded, 13, 16), noErr);
            cipherBuffer(&cipher, *padded, 16, 1, kLittleEndianOrder);
            ASSERT_EQ(cursorWrite(1, 8, words, file.ref, kLittleEndianOrder), noErr);
            ASSERT_EQ(cursorWrite(1, 16, *padded, file.ref, kLittleEndianOrder), noErr);
            HandleDispose(padded);
        } else {
            uint32_t length = 13;
            ASSERT_EQ(cursorWrite(1, 4, &length, file.ref, kLittleEndianOrder), noErr);
            ASSERT_EQ(cursorWrite(1, 13, text, file.ref, kLittleEndianOrder), noErr);
        }
        // Little-endian 0x7FFFFFFF, placed where the plain form looks for the next length.
        ASSERT_EQ(cursorWrite(1, 4, "\xFF\xFF\xFF\x7F", file.ref, kLittleEndianOrder), noErr);
        EXPECT_TRUE(file.writeSeed(enciphered ? "enciphered-handle" : "stored-handle", 3, 3));
        clearCursor(0);
        ASSERT_EQ(openRunAtCursor(0, 3, file.ref, kLittleEndianOrder, 4), noErr);
        Handle back = nullptr;
        // Passing the cipher selects the enciphered form. In both forms the handle must come back
        // with 13 bytes, the padding cut off.
        ASSERT_EQ(cursorReadHandle(0, &back, enciphered ? &cipher : nullptr, file.ref, kLittleEndianOrder), noErr);
        ASSERT_EQ(HandleSize(back), 13);
        EXPECT_EQ(std::memcmp(*back, text, 13), 0);
        HandleDispose(back);
        if (!enciphered) {
            EXPECT_EQ(cursorReadHandle(0, &back, nullptr, file.ref, kLittleEndianOrder), eofErr)
                << "a length larger than the file";
        }
    }
}

TEST(LegacyBlockIO, TheMirrorServesItsFileWhileItsDocumentIsCurrent) {
    LegacyFile file(4);
    file.fill(2, 0x22);
    // The file has 4 x 256 = 1024 bytes, so the mirror needs 2048 + 65536 available. Too little
    // memory is not an error: the load returns noErr and the mirror is simply absent.
    setAvailableMemoryQuery([] { return int64_t(2 * 1024 + 65535); });
    ASSERT_EQ(loadFileMirror(file.ref), noErr);
    EXPECT_FALSE(fileMirrorLoaded()) << "one byte short of twice the file and 64 KB";
    setAvailableMemoryQuery([] { return int64_t(2 * 1024 + 65536); });
    ASSERT_EQ(loadFileMirror(0), noErr) << "reference number 0 is the current document's file";
    ASSERT_TRUE(fileMirrorLoaded());
    // Changing the file on disk does not change what the mirror serves.
    file.fill(2, 0x99);
    // Offset 256 is the start of block 2. The position is set through reference number 0 and the
    // read uses file.ref; both reach the same mirror.
    ASSERT_EQ(legacySetPosition(0, 1, 256), noErr);
    uint8_t byte = 0;
    int32_t n = 1;
    ASSERT_EQ(legacyRead(file.ref, &n, &byte), noErr);
    EXPECT_EQ(byte, 0x22);
    // After one byte the mirror stands at 257 of 1024, so only 767 bytes are left.
    n = 2000;
    std::vector<uint8_t> big(2000);
    EXPECT_EQ(legacyRead(file.ref, &n, big.data()), eofErr);
    n = 1;
    ASSERT_EQ(legacyRead(file.ref, &n, &byte), noErr) << "the failed read moved nothing";
    EXPECT_EQ(byte, 0x22);
    // Another document current: the file itself answers.
    gDocument.documentIndex = 4;
    ASSERT_EQ(legacySetPosition(file.ref, 1, 256), noErr);
    ASSERT_EQ(legacyRead(file.ref, &n, &byte), noErr);
    EXPECT_EQ(byte, 0x99);
    gDocument.documentIndex = 3;
    releaseFileMirror();
    EXPECT_FALSE(fileMirrorLoaded());
    // This query is a global setting that LegacyFile does not reset, so the test removes it.
    setAvailableMemoryQuery(nullptr);
}

// A run is never placed where its link cannot name it, nor past what a file position
// holds: the last block is allocated, one past it is an error and the file stays.
TEST(LegacyBlockIO, RunsEndAtTheLastBlockALinkNames) {
    struct Case {
        bool longLinks;
        int linkSize;
        int32_t lastBlock;
    };
    // Links are signed, since a negative one names a run, which leaves 0x7FFF for 2 bytes. With 4
    // bytes the file position decides: 0x7FFFFF blocks x 256 = 0x7FFFFF00, and one more block
    // would end at 0x80000000, beyond a signed 32-bit number.
    const Case cases[] = {{false, 2, 0x7FFF}, {true, 4, 0x7FFFFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.linkSize);
        // The file starts one block short of the limit, so the first allocation takes the last
        // block.
        LegacyFile file(c.lastBlock - 1, c.longLinks);
        LegacyFreeList& list = *file.freeList;
        int32_t first = 0, count = 1;
        ASSERT_EQ(list.allocateRun(&first, &count, c.linkSize), noErr);
        EXPECT_EQ(first, c.lastBlock) << "the largest block";
        count = 1;
        EXPECT_EQ(list.allocateRun(&first, &count, c.linkSize), ioErr) << "one past it";
        count = 2;
        EXPECT_EQ(list.allocateRun(&first, &count, c.linkSize), ioErr);
        EXPECT_EQ(list.blockCount(), c.lastBlock);
        EXPECT_EQ(int64_t(file.size()), int64_t(c.lastBlock) * 256);
    }
}

TEST(LegacyBlockIO, LinksPastWhatAFilePositionHoldsAreEndOfFile) {
    // Links below the limit whose blocks lie past 2 GB: their offsets do not fit 32 bits.
    struct Case {
        int32_t link;
        const char* why;
    };
    // Block b starts at (b - 1) x 256, so 0x00800001 gives 0x80000000, the first offset that a
    // signed 32-bit position cannot hold.
    const Case cases[] = {
        {0x00FFFFFF, "single block at the largest valid link"},
        {-0x00FFFFFF, "multi-block run at the largest valid link"},
        {0x00900000, "single block just past 2 GB"},
        {-0x00800001, "multi-block run starting past 2 GB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        LegacyFile file(4);
        file.fill(3, 0x33);
        file.putLink32(3, c.link);
        ASSERT_EQ(openRunAtCursor(1, 3, file.ref, kLittleEndianOrder, 4), noErr);
        std::vector<uint8_t> out(300);
        EXPECT_EQ(cursorRead(1, 300, out.data(), file.ref, kLittleEndianOrder), eofErr);
        // Block 3 is delivered in full before its link is followed and refused.
        EXPECT_EQ(out[251], 0x33);
        EXPECT_EQ(openRunAtCursor(1, c.link, file.ref, kLittleEndianOrder, 4), eofErr);
        EXPECT_EQ(freeLegacyChain(c.link, file.ref, kLittleEndianOrder, 4), eofErr);
        // Freeing the chain from its start reaches the link and stops there.
        EXPECT_EQ(freeLegacyChain(3, file.ref, kLittleEndianOrder, 4), eofErr);
    }
}
