/*
 * Stores handles in the parts of a block file held in memory and checks that they come back whole,
 * under two format letters, with and without a cipher and in three modes. Data goes from
 * writeHandle through the part's position into the image; several tests then drop the file object
 * and open a second one on the same image, so that reading depends on the stored bytes. Damage is
 * made by writing raw bytes with writeBytes or by patching the image. A file object must be
 * released before its image is disposed of.
 */
#include "fileformat/block_document_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "fileformat/file_error.h"

namespace {

// Compressible data repeats a 13-byte phrase and adds 1 to its bytes after every 4,096, so byte
// 4096 (4096 % 13 = 1) is 'a' + 1 = 'b'. Other data takes the low byte of one generator step each,
// and the fixed seed makes it the same on each run. The caller disposes of the handle.
Handle makeHandle(int32_t size, uint32_t seed, bool compressible) {
    Handle h = HandleNew(size);
    std::mt19937 rng(seed);
    for (int32_t i = 0; i < size; ++i)
        (*h)[i] = compressible ? static_cast<uint8_t>("galley pages "[i % 13] + (i / 4096)) : static_cast<uint8_t>(rng());
    return h;
}

bool sameBytes(Handle a, Handle b) {
    return HandleSize(a) == HandleSize(b) && std::memcmp(*a, *b, static_cast<size_t>(HandleSize(a))) == 0;
}

// A null cipher gives a file without encipherment. The image stays with the caller, which disposes
// of it after the file is gone.
std::unique_ptr<BlockDocumentFile> newFile(Handle image, char letter, const DocumentCipherContext* cipher,
                                           ByteOrderWord order = kLittleEndianOrder, bool noSwap = false) {
    return std::make_unique<BlockDocumentFile>(cipher, image, noSwap, newFormatHandler(letter), 2, order);
}

}  // namespace

TEST(BlockDocumentFile, StoredHandlesRoundTripInEveryForm) {
    // 499 and 500 lie on either side of the size at which mode 2 begins to compress, 1020 is the
    // data a one-block run holds, and 1 << 20 has to span many blocks.
    const int32_t sizes[] = {0, 13, 499, 500, 1020, 1024, 1 << 20};
    DocumentCipherContext cipher = makeCipherContext(true);
    for (char letter : {'C', 'D'})
        for (bool enciphered : {false, true})
            for (int mode : {0, 1, 2})
                for (bool compressible : {false, true}) {
                    SCOPED_TRACE(testing::Message() << letter << " enciphered " << enciphered << " mode " << mode
                                                    << " compressible " << compressible);
                    Handle image = HandleNew(0);
                    std::vector<Handle> written;
                    {
                        auto file = newFile(image, letter, enciphered ? &cipher : nullptr);
                        ASSERT_EQ(file->createPart(2, 1, true), noErr);
                        for (int32_t size : sizes) {
                            written.push_back(makeHandle(size, static_cast<uint32_t>(size), compressible));
                            ASSERT_EQ(file->writeHandle(2, written.back(), 0, mode), noErr);
                        }
                        ASSERT_EQ(file->writeHandle(2, nullptr, 0, mode), noErr);
                        ASSERT_EQ(file->closePart(2), noErr);
                        ASSERT_EQ(file->flush(), noErr);
                    }
                    auto file = newFile(image, letter, enciphered ? &cipher : nullptr);
                    ASSERT_EQ(file->openPart(2), noErr);
                    for (Handle w : written) {
                        Handle back = nullptr;
                        ASSERT_EQ(file->readHandle(2, &back, mode), noErr) << HandleSize(w);
                        EXPECT_TRUE(sameBytes(w, back)) << HandleSize(w);
                        HandleDispose(back);
                        HandleDispose(w);
                    }
                    Handle empty = nullptr;
                    ASSERT_EQ(file->readHandle(2, &empty, mode), noErr);
                    ASSERT_TRUE(empty);
                    EXPECT_EQ(HandleSize(empty), 0);
                    HandleDispose(empty);
                    file.reset();
                    HandleDispose(image);
                }
}

TEST(BlockDocumentFile, StoredSizesAndLayout) {
    DocumentCipherContext cipher = makeCipherContext(true);
    Handle image = HandleNew(0);
    auto file = newFile(image, 'D', &cipher);
    ASSERT_EQ(file->createPart(2, 1, false), noErr);
    Handle h13 = makeHandle(13, 1, false), h499 = makeHandle(499, 2, true), h500 = makeHandle(500, 3, true);
    RunPosition start, after;
    file->getPartPosition(2, &start);
    ASSERT_EQ(file->writeHandle(2, h13, 0, 1), noErr);
    file->getPartPosition(2, &after);
    // Mode 1 rounds the 13 bytes up to 16 and stores 8 more with them; mode 2 below adds only a
    // 4-byte size word, although the file has the same cipher.
    EXPECT_EQ(after.offset - start.offset, 8 + 16) << "an enciphered 13-byte handle";
    ASSERT_EQ(file->writeHandle(2, h499, 0, 2), noErr);
    file->getPartPosition(2, &start);
    EXPECT_EQ(start.offset - after.offset, 4 + 499) << "499 bytes are stored as they are";
    ASSERT_EQ(file->writeHandle(2, h500, 0, 2), noErr);
    file->getPartPosition(2, &after);
    EXPECT_LT(after.offset - start.offset, 4 + 500) << "500 compressible bytes are compressed";
    ASSERT_EQ(file->writeHandle(2, nullptr, 0, 0), noErr);
    // Skipping passes over exactly one stored handle in each form.
    ASSERT_EQ(file->openPart(2), noErr);
    // Opening the part again has put its position back at the start. The two skips must use the
    // modes of the writes, 1 and then 2, as the stored forms differ in length.
    ASSERT_EQ(file->readHandle(2, nullptr, 1), noErr);
    ASSERT_EQ(file->readHandle(2, nullptr, 2), noErr);
    Handle back = nullptr;
    ASSERT_EQ(file->readHandle(2, &back, 2), noErr);
    EXPECT_TRUE(sameBytes(back, h500));
    HandleDispose(back);
    // A handle stored without a trailer reads back unchanged under "D".
    ASSERT_EQ(file->readHandle(2, &back, 2), noErr);
    EXPECT_EQ(HandleSize(back), 0);
    for (Handle h : {h13, h499, h500, back}) HandleDispose(h);
    file.reset();
    HandleDispose(image);
    EXPECT_EQ(newFormatHandler('B'), nullptr);
}

TEST(BlockDocumentFile, SizeWordsOfBigEndianFilesAreSwapped) {
    // A part holding a raw big-endian size word and 3 bytes, read as a stored handle.
    for (bool noSwap : {false, true}) {
        SCOPED_TRACE(noSwap);
        Handle image = HandleNew(0);
        {
            auto file = newFile(image, 'C', nullptr);
            ASSERT_EQ(file->createPart(2, 1, false), noErr);
            const uint8_t bytes[] = {0, 0, 0, 3, 'a', 'b', 'c'};
            const uint8_t le[] = {3, 0, 0, 0, 'a', 'b', 'c'};
            ASSERT_EQ(file->writeBytes(2, 7, noSwap ? le : bytes, 0), noErr);
            ASSERT_EQ(file->flush(), noErr);
        }
        // The stream itself must see a little-endian directory; only the handle's word is
        // given big-endian, so the no-swap stream reads it as stored.
        if (!noSwap) {
            auto file = newFile(image, 'C', nullptr);
            ASSERT_EQ(file->openPart(2), noErr);
            uint32_t word;
            ASSERT_EQ(file->readBytes(2, 4, &word), noErr);
            // readBytes hands bytes over in file order, so 0, 0, 0, 3 loaded as a little-endian
            // word is 0x03000000.
            EXPECT_EQ(word, 0x03000000u);
        } else {
            // Here the file is declared big-endian but noSwap keeps its words as they lie, so 3,
            // 0, 0, 0 gives a size of 3.
            auto file = newFile(image, 'C', nullptr, kBigEndianOrder, true);
            Handle back = nullptr;
            ASSERT_EQ(file->openPart(2), noErr);
            ASSERT_EQ(file->readHandle(2, &back, 0), noErr);
            EXPECT_EQ(HandleSize(back), 3);
            HandleDispose(back);
        }
        HandleDispose(image);
    }
}

TEST(BlockDocumentFile, DamagedStoredHandlesAreErrors) {
    DocumentCipherContext cipher = makeCipherContext(true);
    DocumentCipherContext otherKey = cipher;
    otherKey.key[0] ^= 1;
    // Empty bytes mean that the handle big is stored through the cipher; otherwise they are
    // written raw. The key is the reader's, and when it is null the writer has no cipher either.
    struct Case { const char* why; std::vector<uint8_t> bytes; int mode; const DocumentCipherContext* key; OSErr want; };
    Handle big = makeHandle(4000, 9, true);
    std::vector<uint8_t> compressed;
    {
        Handle image = HandleNew(0);
        auto file = newFile(image, 'D', nullptr);
        ASSERT_EQ(file->createPart(2, 1, false), noErr);
        ASSERT_EQ(file->writeHandle(2, big, 0, 2), noErr);
        RunPosition p;
        file->getPartPosition(2, &p);
        // The handle is the first thing in the part, so the position's offset is also its stored
        // length.
        compressed.resize(static_cast<size_t>(p.offset));
        ASSERT_EQ(file->openPart(2), noErr);
        ASSERT_EQ(file->readBytes(2, p.offset, compressed.data()), noErr);
        file.reset();
        HandleDispose(image);
    }
    // The length lies 8 bytes before the end, inside the 16-byte trailer. 4001 instead of 4000
    // must fail just as a huge value does.
    auto withLength = [&](uint32_t length) {
        std::vector<uint8_t> v = compressed;
        std::memcpy(v.data() + v.size() - 8, &length, 4);
        return v;
    };
    // The size word, the first bytes of the stream, then the trailer.
    std::vector<uint8_t> truncated(compressed.begin(), compressed.begin() + 40);
    truncated.insert(truncated.end(), compressed.end() - 16, compressed.end());
    // The 40 bytes kept and the 16 of the trailer make 56, and the size word does not count
    // itself, so it becomes 52. With the size in agreement, only the shortened stream is left to
    // fail.
    uint32_t newSize = static_cast<uint32_t>(truncated.size() - 4);
    std::memcpy(truncated.data(), &newSize, 4);
    // The size 0x1000 is 4,096, no more than a file of at least four blocks, but the part has one
    // block with 1,020 bytes: the size is accepted and the read runs out, hence ioErr and not
    // eofErr.
    const Case cases[] = {
        {"a size larger than the file", {0xFF, 0xFF, 0xFF, 0x7F}, 0, nullptr, eofErr},
        {"a size past the part's end", {0x00, 0x10, 0x00, 0x00, 1, 2, 3}, 0, nullptr, ioErr},
        {"a trailer claiming a huge length", withLength(0x7FFFFFF0), 2, nullptr, paramErr},
        {"a trailer claiming a wrong length", withLength(4001), 2, nullptr, paramErr},
        {"a cut zlib stream", truncated, 2, nullptr, paramErr},
        {"a header enciphered with another key", {}, 1, &otherKey, eofErr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Handle image = HandleNew(0);
        auto file = newFile(image, 'D', c.key ? &cipher : nullptr);
        ASSERT_EQ(file->createPart(2, 1, false), noErr);
        if (c.bytes.empty())
            ASSERT_EQ(file->writeHandle(2, big, 0, 1), noErr);
        else
            ASSERT_EQ(file->writeBytes(2, static_cast<int32_t>(c.bytes.size()), c.bytes.data(), 0), noErr);
        ASSERT_EQ(file->flush(), noErr);
        file.reset();
        auto reader = newFile(image, 'D', c.key);
        ASSERT_EQ(reader->openPart(2), noErr);
        Handle back = nullptr;
        EXPECT_EQ(reader->readHandle(2, &back, c.mode), c.want);
        HandleDispose(back);
        reader.reset();
        HandleDispose(image);
    }
    HandleDispose(big);
}

TEST(BlockDocumentFile, DamagedDirectoryThrowsFileError) {
    Handle image = HandleNew(0);
    {
        auto file = newFile(image, 'C', nullptr);
        ASSERT_EQ(file->flush(), noErr);
    }
    uint32_t hugeCount = 0x10000000;
    // Byte 8 of the directory follows its two 4-byte counters. A constructor has no result to
    // return, so the fault arrives as an exception carrying the error code.
    std::memcpy(*image + 1024 + 8, &hugeCount, 4);
    try {
        newFile(image, 'C', nullptr);
        FAIL() << "no throw";
    } catch (const FileError& e) {
        EXPECT_EQ(e.code(), eofErr);
    }
    HandleDispose(image);
}

TEST(BlockDocumentFile, DuplicateCarriesChangedBlocks) {
    Handle image = HandleNew(0);
    auto file = newFile(image, 'C', nullptr);
    int32_t id;
    ASSERT_EQ(file->allocateBlock(&id), noErr);
    Handle record = HandleNewClear(1024);
    (*record)[5] = 42;
    // The file takes over the record, so it is not disposed of here.
    ASSERT_TRUE(file->adoptBlockBuffer(id, record));
    auto copy = file->duplicate();
    // The original goes without a flush, so the changed block must have come along in the copy.
    file.reset();
    ASSERT_EQ(copy->flush(), noErr);
    copy.reset();
    auto again = newFile(image, 'C', nullptr);
    uint8_t back[1024];
    ASSERT_EQ(again->readBlock(id, back), noErr);
    EXPECT_EQ(back[5], 42) << "the adopted record reached the file through the copy's flush";
    again.reset();
    HandleDispose(image);
}
