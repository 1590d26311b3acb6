/*
 * Writes values, texts, handles and Streamable objects through a stream over a resizable Handle,
 * checks the exact byte layout and reads the same things back. Data moves from one stream to the
 * next by fitHandleToData, which hands the caller a handle cut to the bytes written. Failures
 * arrive by two routes: bad data throws FileErrorB, while a lack of memory throws a plain int on
 * writing and gives a null handle on reading.
 */
#include "fileformat/handle_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fileformat/file_error.h"

namespace {

std::vector<uint8_t> bytesOf(Handle h, int32_t n) { return std::vector<uint8_t>(*h, *h + n); }

// An object that stores a pair of values through whatever stream it is given.
struct Pair : Streamable {
    int16_t a = 0;
    uint32_t b = 0;
    // Fields are read in the order write stores them, 2 bytes for a and then 4 for b; changing one
    // method alone breaks the round trip.
    TypedStream& read(TypedStream& s) override { return s.read(a).read(b); }
    TypedStream& write(TypedStream& s) override { return s.write(a).write(b); }
};

}  // namespace

TEST(HandleStream, TypedValuesRoundTripLittleEndian) {
    HandleStream out(0, 64);
    char text[] = "mutable";
    Handle h = HandleNew(5);
    memcpy(*h, "bytes", 5);
    Pair pair;
    pair.a = -7;
    pair.b = 0xCAFEF00D;
    out.write(int64_t{-2}).write(uint64_t{0x0102030405060708}).write(int32_t{-3}).write(uint32_t{0x01020304});
    out.write(int16_t{-4}).write(uint16_t{0xBEEF}).write(int8_t{-5}).write(uint8_t{0xFE});
    // A text or handle is stored as a 4-byte length and its bytes without a terminator, so "abc"
    // takes 4 + 3 = 7. A null text and a null handle are both stored as a bare zero length.
    out.write("abc").write(text).write(static_cast<const char*>(nullptr)).write(h).write(Handle()).write(pair);
    HandleDispose(h);

    Handle data = out.fitHandleToData();
    EXPECT_EQ(out.count(), 0);
    // 8 + 8 + 4 + 4 + 2 + 2 + 1 + 1, then 7 + 11 + 4 text bytes, 9 + 4 handle bytes, 6 pair bytes.
    ASSERT_EQ(HandleSize(data), 30 + 22 + 13 + 6);
    // Least significant byte first on every host.
    EXPECT_EQ(bytesOf(data, 8), (std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(std::vector<uint8_t>(*data + 16, *data + 20), (std::vector<uint8_t>{0xFD, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(std::vector<uint8_t>(*data + 20, *data + 24), (std::vector<uint8_t>{4, 3, 2, 1}));
    EXPECT_EQ(std::vector<uint8_t>(*data + 30, *data + 37), (std::vector<uint8_t>{3, 0, 0, 0, 'a', 'b', 'c'}));

    // The second stream takes ownership of data, hence no HandleDispose for it here. The reads
    // must follow the order of the writes, since the data carries no type marks.
    HandleStream in(data, true);
    int64_t i64; uint64_t u64; int32_t i32; uint32_t u32; int16_t i16; uint16_t u16; int8_t i8; uint8_t u8;
    in.read(i64).read(u64).read(i32).read(u32).read(i16).read(u16).read(i8).read(u8);
    EXPECT_EQ(i64, -2);
    EXPECT_EQ(u64, 0x0102030405060708u);
    EXPECT_EQ(i32, -3);
    EXPECT_EQ(u32, 0x01020304u);
    EXPECT_EQ(i16, -4);
    EXPECT_EQ(u16, 0xBEEF);
    EXPECT_EQ(i8, -5);
    EXPECT_EQ(u8, 0xFE);
    char buffer[8];
    in.read(CTextBuffer{buffer, sizeof buffer});
    EXPECT_STREQ(buffer, "abc");
    char* allocated = nullptr;
    in.read(allocated);
    EXPECT_STREQ(allocated, "mutable");
    delete[] allocated;
    // The null text comes back as an allocated empty string that still needs delete[], while the
    // null handle below comes back as null.
    in.read(allocated);
    EXPECT_STREQ(allocated, "");
    delete[] allocated;
    Handle back, null;
    in.read(back).read(null);
    ASSERT_TRUE(back);
    EXPECT_EQ(bytesOf(back, HandleSize(back)), (std::vector<uint8_t>{'b', 'y', 't', 'e', 's'}));
    EXPECT_FALSE(null);
    HandleDispose(back);
    Pair again;
    in.read(again);
    EXPECT_EQ(again.a, -7);
    EXPECT_EQ(again.b, 0xCAFEF00Du);
    EXPECT_EQ(in.count(), HandleSize(data));
}

TEST(HandleStream, GrowsByTheStepAndFitsToTheData) {
    HandleStream s(0, 64);
    s.write(int32_t{1});
    // Growth adds the bytes needed and the step to what is there: 0 + 4 + 64 = 68.
    EXPECT_EQ(s.capacity(), 68);
    EXPECT_EQ(HandleSize(s.handle()), 68);
    Handle fitted = s.fitHandleToData();
    EXPECT_EQ(HandleSize(fitted), 4);
    HandleDispose(fitted);

    // With 4 bytes of room a 64-bit value grows the handle first.
    HandleStream four(4, 64);
    four.write(int64_t{1});
    EXPECT_EQ(four.capacity(), 4 + 8 + 64);
    // writeValue of widths other than 1, 2, 4 and 8 moves nothing.
    uint8_t three[3] = {1, 2, 3};
    four.writeValue(three, 3);
    EXPECT_EQ(four.count(), 8);
}

TEST(HandleStream, FitOfABorrowedHandleReturnsACopy) {
    Handle mine = HandleNew(16);
    {
        HandleStream s(mine, false);
        s.write(uint16_t{0x1234});
        Handle copy = s.fitHandleToData();
        ASSERT_NE(copy, mine);
        EXPECT_EQ(HandleSize(mine), 2);
        EXPECT_EQ(bytesOf(copy, HandleSize(copy)), (std::vector<uint8_t>{0x34, 0x12}));
        // The stream now reports owning a handle, yet mine must survive its destructor, which the
        // check after this block confirms.
        EXPECT_TRUE(s.ownsHandle());
        HandleDispose(copy);
    }
    EXPECT_TRUE(HandleIsValid(mine));
    HandleDispose(mine);

    HandleStream empty(Handle(), true);
    EXPECT_EQ(empty.capacity(), 0);
    EXPECT_EQ(empty.growthStep(), 0);
    EXPECT_FALSE(empty.ownsHandle());
}

TEST(HandleStream, ReadsPastTheEndThrowAndReadNothing) {
    auto streamOf = [](std::vector<uint8_t> bytes) {
        Handle h = HandleNew(static_cast<int32_t>(bytes.size()));
        if (!bytes.empty()) memcpy(*h, bytes.data(), bytes.size());
        return h;
    };
    struct Case {
        std::vector<uint8_t> bytes;
        int what;  // 0 a 32-bit value, 1 an allocating text, 2 a handle, 3 a text into 4 bytes
        int32_t code;
        const char* why;
    };
    // Lengths are little-endian and signed: FF FF FF 7F is 2147483647 and FF FF FF FF is -1. In
    // the last case four letters leave no room for the terminator in 4 bytes; the data itself is
    // complete, so the code is paramErr and not eofErr.
    const Case cases[] = {
        {{1, 2, 3}, 0, eofErr, "three bytes for a 32-bit value"},
        {{}, 0, eofErr, "an empty handle"},
        {{5, 0, 0, 0, 'a', 'b'}, 1, eofErr, "a text longer than the data"},
        {{0xFF, 0xFF, 0xFF, 0x7F}, 1, eofErr, "a huge text length allocates nothing"},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 1, eofErr, "a negative text length"},
        {{9, 0, 0, 0, 1}, 2, eofErr, "a handle longer than the data"},
        {{4, 0, 0, 0, 'a', 'b', 'c', 'd'}, 3, paramErr, "a text that does not fit its buffer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Handle h = streamOf(c.bytes);
        HandleStream s(h, true);
        try {
            int32_t v;
            char* text = nullptr;
            Handle out;
            char small[4];
            switch (c.what) {
                case 0: s.read(v); break;
                case 1: s.read(text); delete[] text; break;
                case 2: s.read(out); HandleDispose(out); break;
                case 3: s.read(CTextBuffer{small, sizeof small}); break;
            }
            ADD_FAILURE() << "no throw";
        } catch (const FileErrorB& e) {
            EXPECT_EQ(e.code(), c.code);
        }
        // A failed read gives back the length prefix as well, so the count is 0 even where those
        // four bytes were present.
        EXPECT_EQ(s.count(), 0);
    }
    // Skipping is bounded in the same way.
    HandleStream s(HandleNew(2), true);
    EXPECT_THROW(s.skip(3), FileErrorB);
}

TEST(HandleStream, OutOfMemoryThrowsZeroAndWritesNothing) {
    HandleStream s(0, 64);
    // Sixteen spare bytes cannot hold the 4 + 64 bytes that the first growth asks for.
    MemorySetAllocationLimit(MemoryBytesInUse() + 16);
    try {
        s.write(int32_t{7});
        ADD_FAILURE() << "no throw";
    } catch (int code) {
        EXPECT_EQ(code, 0);
    }
    MemorySetAllocationLimit(0);
    EXPECT_EQ(s.count(), 0);

    // A handle that cannot be made reads as null and leaves its bytes unread.
    Handle data = HandleNew(4 + 1000);
    // E8 03 is 0x03E8 = 1000, which matches the bytes that follow, so only the allocation can
    // fail. The limit is set after the source handle has been made.
    memcpy(*data, "\xE8\x03\0\0", 4);
    HandleStream in(data, true);
    MemorySetAllocationLimit(MemoryBytesInUse() + 16);
    // A non-null start value proves that the read itself stores the null.
    Handle out = Handle::fromRef(1);
    in.read(out);
    MemorySetAllocationLimit(0);
    EXPECT_FALSE(out);
    EXPECT_EQ(in.count(), 0);
}
