// A whole big-endian container: written with its words in host order, turned into 'MM'
// form and read back through the swapping reader.
#include "fileformat/tests/big_endian_container.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "fileformat/file_error.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes contents(Handle h) { return h ? Bytes(*h, *h + HandleSize(h)) : Bytes{}; }
Handle handleOf(const Bytes& b) {
    Handle h = HandleNew(static_cast<int32_t>(b.size()));
    if (!b.empty()) std::memcpy(*h, b.data(), b.size());
    return h;
}

// Bytes that do not compress, so that a stored handle needs a run of several blocks.
Bytes noise(size_t n, uint32_t seed) {
    Bytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
    return b;
}

struct Written {
    Bytes big = noise(5000, 7), small = {1, 2, 3, 4, 5}, text = Bytes(700, 'a'), block = noise(1024, 9);
    // Bytes of the second part that leave two bytes of its run for the next handle's size.
    Bytes raw = noise(1018, 3);
    int32_t first = 0, second = 0, blockId = 0;
};

// A file of two parts (the first holding a multi-run handle, a plain one, a compressible
// one stored as it is and one compressed; the second bytes and a handle whose size spans
// two runs), a keyed block and free blocks left by a deleted part. Everything goes in as
// it lies.
Handle writeFile(char letter, Written& w) {
    Handle image = HandleNew(0);
    BlockDocumentFile file(nullptr, image, true, newFormatHandler(letter), 2, kBigEndianOrder);
    w.first = file.newPartId();
    EXPECT_EQ(file.createPart(w.first, 100, true), noErr);
    const int32_t gone = file.newPartId();
    EXPECT_EQ(file.createPart(gone, 4000, false), noErr);
    w.second = file.newPartId();
    EXPECT_EQ(file.createPart(w.second, 10, false), noErr);
    for (const Bytes* b : {&w.big, &w.small}) {
        Handle h = handleOf(*b);
        EXPECT_EQ(file.writeHandle(w.first, h, 0, 1), noErr);
        HandleDispose(h);
    }
    Handle text = handleOf(w.text);
    EXPECT_EQ(file.writeHandle(w.first, text, 0, 0), noErr);
    EXPECT_EQ(file.writeHandle(w.first, text, 0, 1), noErr);
    HandleDispose(text);
    EXPECT_EQ(file.writeBytes(w.second, int32_t(w.raw.size()), w.raw.data(), 0), noErr);
    Handle small = handleOf(w.small);
    EXPECT_EQ(file.writeHandle(w.second, small, 0, 1), noErr);
    HandleDispose(small);
    EXPECT_EQ(file.deletePart(gone), noErr);
    EXPECT_EQ(file.allocateBlock(&w.blockId), noErr);
    int32_t n = 1024;
    EXPECT_EQ(file.writeBlock(w.blockId, w.block.data(), &n), noErr);
    for (int32_t part : {w.first, w.second}) EXPECT_EQ(file.closePart(part), noErr);
    EXPECT_EQ(file.flush(), noErr);
    return image;
}

// Reads the handles as the reader finds them, noting their places.
std::vector<StoredHandlePlace> placesOf(Handle image, char letter, const Written& w) {
    const int32_t part = w.first;
    HandleLoggingFile file(nullptr, image, true, newFormatHandler(letter), 2, kBigEndianOrder);
    EXPECT_EQ(file.openPart(part), noErr);
    for (int i = 0; i < 4; ++i) {
        Handle h = nullptr;
        EXPECT_EQ(file.readHandle(part, &h, i == 2 ? 0 : 1), noErr);
        HandleDispose(h);
    }
    // The second part's handle, behind its bytes.
    EXPECT_EQ(file.openPart(w.second), noErr);
    EXPECT_EQ(file.skipBytes(w.second, int32_t(w.raw.size())), noErr);
    Handle h = nullptr;
    EXPECT_EQ(file.readHandle(w.second, &h, 1), noErr);
    HandleDispose(h);
    return file.places;
}

TEST(BigEndianContainer, AConvertedFileReadsBackAsWritten) {
    for (char letter : {'C', 'D'}) {
        SCOPED_TRACE(letter);
        Written w;
        Handle image = writeFile(letter, w);
        ASSERT_EQ(w.first, 2);
        const Bytes before = contents(image);
        std::vector<StoredHandlePlace> places = placesOf(image, letter, w);
        places.push_back(places.front());  // a handle read twice is turned once
        ASSERT_EQ(convertContainerToBigEndian(image, places, letter), noErr);
        // The directory's part count now reads big-endian: parts 0, 1, 2 and 3.
        EXPECT_EQ(loadBigEndian32(*image + 1024 + 8), 4u);
        EXPECT_NE(contents(image), before);
        // The trailers of the compressed handles name the new order and hold its words.
        auto count = [&](const Bytes& trailerStart) {
            const Bytes all = contents(image);
            return std::count_if(all.begin(), all.end() - 8, [&](const uint8_t& b) {
                return std::equal(trailerStart.begin(), trailerStart.end(), &b);
            });
        };
        EXPECT_EQ(count({'M', 'M', 0, 0, 0x40, 0x37, 0x43, 0x50}), letter == 'D' ? 2 : 0);
        EXPECT_EQ(count({'I', 'I', 0, 0, 0x50, 0x43, 0x37, 0x40}), 0);
        {
            BlockDocumentFile file(nullptr, image, false, newFormatHandler(letter), 2, kBigEndianOrder);
            EXPECT_TRUE(file.stream().swaps());
            ASSERT_EQ(file.openPart(w.first), noErr);
            int i = 0;
            for (const Bytes* want : {&w.big, &w.small, &w.text, &w.text}) {
                SCOPED_TRACE(i);
                Handle h = nullptr;
                ASSERT_EQ(file.readHandle(w.first, &h, i++ == 2 ? 0 : 1), noErr);
                EXPECT_EQ(contents(h), *want);
                HandleDispose(h);
            }
            Bytes raw(w.raw.size());
            ASSERT_EQ(file.openPart(w.second), noErr);
            ASSERT_EQ(file.readBytes(w.second, int32_t(raw.size()), raw.data()), noErr);
            EXPECT_EQ(raw, w.raw) << "the part's own bytes are not turned";
            Handle h = nullptr;
            ASSERT_EQ(file.readHandle(w.second, &h, 1), noErr) << "a size across two runs";
            EXPECT_EQ(contents(h), w.small);
            HandleDispose(h);
            Bytes block(1024);
            ASSERT_EQ(file.readBlock(w.blockId, block.data()), noErr);
            EXPECT_EQ(block, w.block);
            EXPECT_FALSE(file.stream().partExists(3));
            EXPECT_EQ(file.createPart(file.newPartId(), 10, false), permErr) << "an 'MM' file is only read";
        }
        HandleDispose(image);
    }
}

TEST(BigEndianContainer, DamageInAConvertedFileIsAnErrorNotACrash) {
    struct Case {
        const char* what;
        int64_t offset;  // where a big-endian word is overwritten; below 0, found in the file
        uint32_t value;
        bool opens;  // the file opens; the damage shows when the handles are read
    };
    // Block 2 holds the directory: its part count at 8; the first-run array at 40.
    const Case cases[] = {
        {"a part count the directory cannot hold", 1024 + 8, 0x10000000, false},
        {"a first run past the file's end", 1024 + 40 + 8, 0x003FFFFF, false},
        {"a handle size past the file's end", -1, 0x7FFFFFF0, true},
        {"a link out of range", -2, 0x00400000, false},
        {"a run's block count past the file's end", -3, 0x7FFF0000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Written w;
        Handle image = writeFile('D', w);
        ASSERT_EQ(convertContainerToBigEndian(image, placesOf(image, 'D', w), 'D'), noErr);
        int64_t offset = c.offset;
        {
            // Find the first part's first run and its first handle's header.
            BlockDocumentFile probe(nullptr, image, false, newFormatHandler('D'), 2, kBigEndianOrder);
            ASSERT_EQ(probe.openPart(w.first), noErr);
            RunPosition at;
            probe.getPartPosition(w.first, &at);
            const int64_t start = int64_t(at.lastBlock) * 1024 - 4 - at.dataSize;
            if (offset == -1) offset = start;
            if (offset == -2) offset = int64_t(at.lastBlock) * 1024 - 4;
            // The big handle goes on into a run of several blocks: its count opens it.
            const int32_t next = static_cast<int32_t>(loadBigEndian32(*image + int64_t(at.lastBlock) * 1024 - 4));
            ASSERT_LT(next, 0);
            if (offset == -3) offset = int64_t(-next - 1) * 1024;
        }
        storeBigEndian32(c.value, *image + offset);
        try {
            BlockDocumentFile file(nullptr, image, false, newFormatHandler('D'), 2, kBigEndianOrder);
            EXPECT_TRUE(c.opens);
            if (file.openPart(w.first) == noErr) {
                OSErr err = noErr;
                for (int i = 0; i < 4 && err == noErr; ++i) {
                    Handle h = nullptr;
                    err = file.readHandle(w.first, &h, i == 2 ? 0 : 1);
                    HandleDispose(h);
                }
                EXPECT_NE(err, noErr);
            }
        } catch (const FileError& e) {
            EXPECT_FALSE(c.opens) << "code " << e.code();
        }
        HandleDispose(image);
    }
}

TEST(BigEndianContainer, TheConverterRefusesAFileItCannotWalk) {
    for (int64_t at : {1024 + 8, 1024 + 40 + 8}) {
        SCOPED_TRACE(at);
        Written w;
        Handle image = writeFile('C', w);
        const std::vector<StoredHandlePlace> places = placesOf(image, 'C', w);
        storeLittleEndian32(0x10000000, *image + at);
        EXPECT_EQ(convertContainerToBigEndian(image, places, 'C'), eofErr);
        HandleDispose(image);
    }
}

}  // namespace
