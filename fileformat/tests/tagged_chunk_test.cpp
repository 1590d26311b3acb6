/*
 * Checks the two passes over a block of tagged chunks, normalizeTextChunks and swapTextChunks, by
 * comparing whole blocks of bytes. Small builders make the input: chunk lays out one chunk with
 * its head, operator+ strings chunks together, and handleOf copies them into a handle that the
 * test has to dispose of. Normalising takes the handle's address because it can clear the
 * variable; the swap takes the handle itself. Expected blocks mostly come from the same builders,
 * so heads, padding and the place of later chunks are checked along with the data.
 */
#include "fileformat/tagged_chunk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fileformat/jhyf_records.h"
#include "fileformat/byte_order.h"
#include "fileformat/tests/program_resources.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One chunk in the layout of the format version, its length in the given byte order.
Bytes chunk(int version, bool bigEndian, const char (&tag)[5], Bytes data) {
    // The head is 6 bytes below version 64 (16-bit length, tag) and 12 bytes from 64 on (32-bit
    // length, tag, four more bytes). Three data bytes in a little-endian version 60 chunk give 3,
    // 0, the tag, the data and a pad byte, 10 bytes in all.
    Bytes c;
    uint32_t n = static_cast<uint32_t>(data.size());
    if (version < 64) {
        c = bigEndian ? Bytes{uint8_t(n >> 8), uint8_t(n)} : Bytes{uint8_t(n), uint8_t(n >> 8)};
    } else {
        c.resize(4);
        // The plain copy gives a little-endian length on a little-endian host, which these tests
        // take for granted.
        bigEndian ? storeBigEndian32(n, c.data()) : (void)memcpy(c.data(), &n, 4);
    }
    c.insert(c.end(), tag, tag + 4);
    // A nonzero filler, so that a pass which cleared these bytes of the head would fail the
    // comparison of whole blocks.
    if (version >= 64) c.insert(c.end(), {0xEE, 0xEE, 0xEE, 0xEE});
    c.insert(c.end(), data.begin(), data.end());
    // The pad byte keeps the next head at an even offset and is not counted in the stored length.
    if (data.size() & 1) c.push_back(0);
    return c;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Handle handleOf(const Bytes& b) {
    Handle h = HandleNew(static_cast<int32_t>(b.size()));
    // An empty vector may give a null data pointer, which memcpy must not be handed even for zero
    // bytes.
    if (!b.empty()) memcpy(*h, b.data(), b.size());
    return h;
}

// Copies the bytes out, so the result stays valid when the handle's block moves or is disposed of.
Bytes contents(Handle h) { return Bytes(*h, *h + HandleSize(h)); }

class TaggedChunks : public testing::Test {
protected:
    void SetUp() override { useProgramResources(); }
};

}  // namespace

TEST_F(TaggedChunks, NormaliseEndsTextsAndWidensRecords) {
    // VJAA of even length without its NUL, in an "II" file: the chunk grows by 2 and the
    // chunk behind it is still found.
    Bytes vjaa(16, 1);
    memcpy(vjaa.data() + 14, "ab", 2);
    Bytes after = chunk(68, false, "VKV0", {7, 0});
    Handle h = handleOf(chunk(68, false, "VJAA", vjaa) + after);
    // The first chunk goes from 12 + 16 to 12 + 17 + 1 bytes, so VKV0 moves from offset 28 to 30.
    EXPECT_EQ(normalizeTextChunks(68, kLittleEndianOrder, &h), 0);
    Bytes grown = vjaa;
    grown.push_back(0);  // the NUL, length 17: the text at + 14 is "ab"
    EXPECT_EQ(contents(h), chunk(68, false, "VJAA", grown) + after);
    HandleDispose(h);

    // JHYF of two 44-byte records in a version-65 file becomes two 48-byte records with 3 at
    // + 44; an "MM" file stores that 3 big-endian. Names take the wanted form.
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "MM" : "II");
        Bytes records(88, 0);
        for (int r = 0; r < 2; ++r) {
            records[r * 44] = static_cast<uint8_t>(0x10 + r);
            // The input holds the form that is not wanted: a NUL-terminated name for "MM", a
            // length byte in front for "II". Six letters take 7 bytes either way, so the name can
            // be converted in place.
            if (bigEndian) memcpy(records.data() + r * 44 + 8, "hyphen", 7);
            else memcpy(records.data() + r * 44 + 8, "\x06hyphen", 7);
        }
        Handle j = handleOf(chunk(65, bigEndian, "JHYF", records));
        EXPECT_EQ(normalizeTextChunks(65, bigEndian ? kBigEndianOrder : kLittleEndianOrder, &j), 0);
        Bytes wide(96, 0);
        for (int r = 0; r < 2; ++r) {
            wide[r * 48] = static_cast<uint8_t>(0x10 + r);
            memcpy(wide.data() + r * 48 + 8, bigEndian ? "\x06hyphen" : "hyphen", 7);
            // A 16-bit 3 lies as 03 00 or as 00 03, so the big-endian record has its nonzero byte
            // at + 45.
            wide[r * 48 + 44 + (bigEndian ? 1 : 0)] = 3;
        }
        EXPECT_EQ(contents(j), chunk(65, bigEndian, "JHYF", wide));
        HandleDispose(j);
    }
}

TEST_F(TaggedChunks, NormaliseCutsChunksThatRunPastTheBlock) {
    struct Case {
        Bytes block;
        int version;
        int16_t result;
        size_t keptBytes;
        const char* why;
    };
    Bytes good = chunk(68, false, "Vtyp", {1, 2});
    Bytes oldGood = chunk(60, false, "Vtyp", {1, 2});
    Bytes liar = chunk(68, false, "Vtyp", {1, 2, 3, 4});
    // This is the low byte of the little-endian length: the head now claims 200 data bytes where 4
    // follow.
    liar[0] = 200;
    // Whole chunks in front of the damaged one stay and the result is -1. Three trailing bytes
    // cannot hold a 12-byte head, and FF FF in a short head claims 65,535 bytes with none behind
    // it.
    const Case cases[] = {
        {good + liar, 68, -1, good.size(), "a length past the end"},
        {good + Bytes{1, 2, 3}, 68, -1, good.size(), "a header cut short"},
        {oldGood + Bytes{0xFF, 0xFF, 'V', 't', 'y', 'p'}, 60, -1, oldGood.size(), "a short-form length"},
        {good + good, 68, 0, 2 * good.size(), "two whole chunks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Handle h = handleOf(c.block);
        EXPECT_EQ(normalizeTextChunks(c.version, kLittleEndianOrder, &h), c.result);
        ASSERT_TRUE(h);
        EXPECT_EQ(contents(h), Bytes(c.block.begin(), c.block.begin() + static_cast<long>(c.keptBytes)));
        HandleDispose(h);
    }
    // A list left empty is disposed and its variable cleared.
    Handle h = handleOf(liar);
    EXPECT_EQ(normalizeTextChunks(68, kLittleEndianOrder, &h), -1);
    EXPECT_FALSE(h);
}

namespace {
SwapChunkHookBlock seen;
int seenCalls = 0;
// Copies the block so that tag, length and version can be checked after the pass, then swaps the
// data's first 16-bit field in place, which turns AB CD into CD AB in the handle.
int32_t swapUnknownChunk(void* block) {
    seen = *static_cast<SwapChunkHookBlock*>(block);
    ++seenCalls;
    swapField16(seen.data);
    return 0;
}
}  // namespace

TEST_F(TaggedChunks, BigEndianChunksComeIntoHostOrder) {
    setUnknownChunkHandler([](SwapChunkHookBlock& block) { swapUnknownChunk(&block); });
    // Big-endian fields: 32 bits at + 4, 16 bits at + 8, 32 bits at + 10, then a length-prefixed
    // text at + 14. The three letters take 4 bytes in either form, so the chunk stays 18 bytes
    // long; 0x8E, the Mac Roman e acute, becomes 0xE9.
    Bytes vjaa = {0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0, 0, 0, 9, 3, 'c', 'a', 0x8E};
    Bytes vnam = {0x7F, 0xFF, 0xFF, 0xFF, 0, 'x', 0, 'y'};  // a count far beyond the chunk
    Bytes block = chunk(68, true, "VKV0", {0x12, 0x34}) + chunk(68, true, "VKT:", {1, 2, 3, 4}) +
                  chunk(68, true, "VJAA", vjaa) + chunk(68, true, "Vnam", vnam) +
                  chunk(68, true, "Vpgn", {2, 'i', 0x8E}) + chunk(68, true, "QQQQ", {0xAB, 0xCD});
    Handle h = handleOf(block);
    seenCalls = 0;
    EXPECT_EQ(swapTextChunks(68, h, 1), 1);
    Bytes host = chunk(68, false, "VKV0", {0x34, 0x12}) + chunk(68, false, "VKT:", {4, 3, 2, 1}) +
                 chunk(68, false, "VJAA", {0, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 0x66, 0x55, 9, 0, 0, 0, 'c', 'a',
                                           0xE9, 0}) +
                 chunk(68, false, "Vnam", {0xFF, 0xFF, 0xFF, 0x7F, 'x', 0, 'y', 0}) +
                 chunk(68, false, "Vpgn", {'i', 0xE9, 0}) + chunk(68, false, "QQQQ", {0xCD, 0xAB});
    EXPECT_EQ(contents(h), host);
    // One call shows that the five known tags did not reach the handler; without a call the fields
    // of seen would mean nothing.
    ASSERT_EQ(seenCalls, 1) << "the unknown tag went to the modules";
    EXPECT_EQ(seen.tag, fourCC("QQQQ"));
    EXPECT_EQ(seen.length, 2);
    EXPECT_EQ(seen.formatVersion, 68);
    HandleDispose(h);

    // The short header of old versions, and a length past the end that stops the pass.
    Handle old = handleOf(chunk(60, true, "VJSS", {9, 9, 9, 9, 0x01, 0x02}) + Bytes{0x7F, 0xFF, 'V', 'K', 'V', '0'});
    swapTextChunks(60, old, 1);
    Bytes oldHost = chunk(60, false, "VJSS", {9, 9, 9, 9, 0x02, 0x01}) + Bytes{0xFF, 0x7F, 'V', 'K', 'V', '0'};
    EXPECT_EQ(contents(old), oldHost);
    HandleDispose(old);
    // The handler outlives the test, so it is cleared for those that run later.
    setUnknownChunkHandler(nullptr);
}

TEST_F(TaggedChunks, BigEndianHyphenationRecordsComeIntoHostOrder) {
    HyphenationMethodEntry mac;
    mac.methodCode = 0x4A504448;  // as it lies: the bytes 48 44 50 4A
    mac.language = 0x0300;
    mac.methodVersion = 0x2300;
    // The literal is split because "\x02ab" would be read as one long hex escape.
    const char name[] = "\x02" "ab";
    memcpy(mac.methodName, name, sizeof name);
    mac.handler = 0x01020304;
    mac.methodOption = 0x0300;
    mac.active = 1;
    mac.secondFlag = 1;
    Bytes record(sizeof mac);
    memcpy(record.data(), &mac, sizeof mac);
    Handle h = handleOf(chunk(68, true, "JHYF", record + record));
    swapTextChunks(68, h, 1);
    const Bytes data(*h + sizeof(LongChunkHead), *h + HandleSize(h));
    for (size_t r = 0; r < 2; ++r) {
        SCOPED_TRACE(r);
        const HyphenationMethodEntry host = readRecord<HyphenationMethodEntry>(data.data() + r * sizeof mac, false);
        EXPECT_EQ(host.methodCode, 0x4844504Au);
        EXPECT_EQ(host.language, 3);
        EXPECT_EQ(host.methodVersion, 35);
        EXPECT_STREQ(host.methodName, "ab");
        EXPECT_EQ(host.handler, 0x04030201u);
        EXPECT_EQ(host.methodOption, 3);
        EXPECT_EQ(host.active + host.secondFlag, 2) << "flag bytes as they lie";
    }
    HandleDispose(h);
}

// A chunk whose normalised length the short head (below version 64) cannot hold is left as
// it was and the pass says so; one that just fits is normalised.
TEST_F(TaggedChunks, NormaliseNeverCutsALengthToTheHeadsField) {
    struct Case {
        const char* tag;
        size_t length;
        bool normalised;
        const char* why;
    };
    // 1365 is the largest number of 48-byte records a 16-bit length can hold, and 1489 the largest
    // of 44-byte ones, so the second case fits until it is widened.
    const Case cases[] = {
        {"JHYF", 1365 * 44, true, "1365 records widen to 65,520 bytes"},
        {"JHYF", 1489 * 44, false, "1489 records would widen to 71,472 bytes"},
        {"VJAA", 65533, true, "an odd text grows to 65,534 bytes"},
        {"VJAA", 65535, false, "an odd text of 65,535 bytes cannot take its NUL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Bytes data(c.length, 'x');
        // chunk takes a reference to an array of five chars, so the table's pointer has to be
        // copied into one, NUL included.
        char tag[5];
        memcpy(tag, c.tag, sizeof tag);
        Bytes block = chunk(60, false, tag, data) + chunk(60, false, "VKV0", {7, 0});
        Handle h = handleOf(block);
        EXPECT_EQ(normalizeTextChunks(60, kLittleEndianOrder, &h), c.normalised ? 0 : kChunkLengthTooLong);
        ASSERT_TRUE(h);
        const uint32_t stored = (*h)[0] | (*h)[1] << 8;
        if (c.normalised) {
            EXPECT_GT(stored, c.length);
        } else {
            EXPECT_EQ(stored, c.length);
            EXPECT_EQ(HandleSize(h), static_cast<int32_t>(block.size()));
            // The chunk behind is still where it was.
            EXPECT_EQ(memcmp(*h + block.size() - 8 + 2, "VKV0", 4), 0);
        }
        HandleDispose(h);
    }
}
