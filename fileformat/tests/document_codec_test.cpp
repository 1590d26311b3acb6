/*
 * Runs DocumentCodec over a document file held in memory and checks selection by key, round trips,
 * exact stored bytes, conversion from big-endian files and the errors for bad input. A test makes
 * parts through TestFile, fills them through the codec or byte by byte with putRaw, then selects a
 * part and reads its values in the order they were stored. The codec works through a plain pointer
 * to the file, and the file works on the image, so they must be destroyed in that order: codec,
 * file, image.
 */
#include "fileformat/document_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "fileformat/block_document_file.h"
#include "fileformat/byte_order.h"
#include "fileformat/handle_stream.h"
#include "fileformat/part_directory.h"

namespace {

// A document file over a memory image that reports the given byte order; its own block
// structures stay little-endian (no-swap), so that a test can write the parts of a
// big-endian file byte by byte.
struct TestFile {
    // Declared before file because members are initialised in this order and the file is built on
    // the image.
    Handle image = HandleNew(0);
    std::unique_ptr<BlockDocumentFile> file;
    explicit TestFile(ByteOrderWord order)
        : file(std::make_unique<BlockDocumentFile>(nullptr, image, true, newFormatHandler('D'), 2, order)) {}
    ~TestFile() {
        // The file must go while its image still exists. Left to the member destructors, it would
        // be destroyed only after this body had disposed of the image.
        file.reset();
        HandleDispose(image);
    }
    int32_t newPart() {
        int32_t id = file->newPartId();
        // EXPECT is used because gtest's ASSERT macros return without a value, which a function
        // returning an id can't do.
        EXPECT_EQ(file->createPart(id, file->blockSize() - 4, false), noErr);
        return id;
    }
    void putRaw(int32_t part, std::vector<uint8_t> bytes) {
        // Calls on the same part append, so a test can lay out one value after another. A failed
        // ASSERT leaves only this function, not the test that called it.
        ASSERT_EQ(file->writeBytes(part, static_cast<int32_t>(bytes.size()), bytes.data(), 0), noErr);
    }
};

std::unique_ptr<DocumentCodec> codecOn(TestFile& f) {
    return std::make_unique<DocumentCodec>(f.file.get(), nullptr, nullptr, 'D', 0, false);
}

// A streamable object of two fields. Both methods must visit a and then b, because the stream
// stores no names or tags to match them by.
struct Pair : Streamable {
    int32_t a = 0;
    uint16_t b = 0;
    TypedStream& read(TypedStream& s) override { return s.read(a).read(b); }
    TypedStream& write(TypedStream& s) override { return s.write(a).write(b); }
};


}  // namespace

TEST(DocumentCodec, PartsAreSelectedByDirectoryKey) {
    for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
        SCOPED_TRACE(order == kLittleEndianOrder ? "II" : "MM");
        TestFile f(order);
        // Parts under keys 3, 7 and 12, each holding its key's square; the directory goes
        // into a part of its own.
        PartDirectory written;
        // Made first so that its id is known, but filled last, once the ids of the keyed parts are
        // in the directory.
        int32_t directoryPart = f.newPart();
        for (int16_t key : {3, 7, 12}) {
            int32_t part = f.newPart();
            written.entries.push_back({key, part});
            // Values of a big-endian file are stored big-endian (a writer never converts).
            int32_t square = key * key;
            uint8_t bytes[4];
            // The cast to void gives both branches of the conditional the same type. For key 7 the
            // square 49 is stored as 31 00 00 00 in an II file and as 00 00 00 31 in an MM file.
            order == kLittleEndianOrder ? (void)memcpy(bytes, &square, 4) : storeBigEndian32(uint32_t(square), bytes);
            f.putRaw(part, {bytes[0], bytes[1], bytes[2], bytes[3]});
        }
        HandleStream out(0, HandleStream::kDefaultGrowthStep);
        out.write(written);
        Handle dir = out.fitHandleToData();
        ASSERT_EQ(f.file->writeHandle(directoryPart, dir, 0, 1), noErr);
        HandleDispose(dir);

        auto codec = codecOn(f);
        codec->selectPart(directoryPart, false);
        Handle stored;
        codec->read(stored);
        PartDirectory directory;
        HandleStream in(stored, true);
        in.read(directory);
        // The keys are looked up in another order than they were written, so going through the
        // parts in sequence would not pass. The value must equal the square in host order for both
        // kinds of file.
        for (int16_t key : {12, 3, 7}) {
            SCOPED_TRACE(key);
            codec->selectPart(directory.partOf(key), true);
            EXPECT_EQ(codec->currentPart(), written.partOf(key));
            int32_t value = 0;
            codec->read(value);
            EXPECT_EQ(value, key * key);
        }
    }
}

TEST(DocumentCodec, ValuesRoundTripThroughParts) {
    TestFile f(kLittleEndianOrder);
    auto codec = codecOn(f);
    EXPECT_EQ(codec->byteOrder(), kLittleEndianOrder);
    int32_t first = f.newPart(), second = f.newPart();
    Handle h = HandleNew(3000);
    for (int i = 0; i < 3000; ++i) (*h)[i] = static_cast<uint8_t>(i * 13);
    Pair pair;
    pair.a = -99;
    pair.b = 0xABCD;
    // The length starts at 0 and is filled in by writeViewRecord, as the check for 28 below shows:
    // 4 bytes each for length, format and opaque, and 16 for the eight values.
    ViewRecord view{};
    view.format = DocumentCodec::kViewRecordFormat;
    memcpy(view.opaque, "VIEW", 4);
    for (int i = 0; i < 8; ++i) view.values[i] = static_cast<int16_t>(-i * 1000);

    codec->selectPart(first, false);
    EXPECT_EQ(codec->currentPart(), first);
    codec->write(int64_t{-1234567890123}).write(uint64_t{0x8877665544332211}).write(int32_t{-5}).write(uint32_t{7});
    codec->write(int16_t{-300}).write(uint16_t{0xFEED}).write(int8_t{-1}).write(uint8_t{200});
    // The cast picks the text overload, since a bare nullptr could also mean a Handle. The null
    // text and null handle sit between other values, so a writer that skipped them would put the
    // later reads out of step.
    codec->write("caf\xE9").write(static_cast<const char*>(nullptr)).write(h).write(Handle()).write(pair);
    codec->writeString(String("\x80 \xE9t\xE9")).writeString(String("")).writeViewRecord(view);
    codec->selectPart(second, false);
    codec->write(int32_t{42});
    EXPECT_EQ(view.length, 28);

    // Reading has to begin at the first value again, although writing left this part at its end
    // and another part was selected in between.
    codec->selectPart(first, true);
    int64_t i64; uint64_t u64; int32_t i32; uint32_t u32; int16_t i16; uint16_t u16; int8_t i8; uint8_t u8;
    codec->read(i64).read(u64).read(i32).read(u32).read(i16).read(u16).read(i8).read(u8);
    EXPECT_EQ(i64, -1234567890123);
    EXPECT_EQ(u64, 0x8877665544332211u);
    EXPECT_EQ(i32, -5);
    EXPECT_EQ(u32, 7u);
    EXPECT_EQ(i16, -300);
    EXPECT_EQ(u16, 0xFEED);
    EXPECT_EQ(i8, -1);
    EXPECT_EQ(u8, 200);
    // The codec allocates the text it reads into a char pointer, and the caller frees it with
    // delete[].
    char* text = nullptr;
    codec->read(text);
    EXPECT_STREQ(text, "caf\xE9");
    delete[] text;
    // The old content makes sure that an untouched buffer fails the check. The "old" strings
    // further down serve the same end.
    char empty[4] = "xyz";
    codec->read(CTextBuffer{empty, sizeof empty});
    EXPECT_STREQ(empty, "") << "a null text comes back empty and the values behind it stay in step";
    Handle back, null;
    codec->read(back).read(null);
    ASSERT_TRUE(back);
    ASSERT_EQ(HandleSize(back), 3000);
    EXPECT_EQ(memcmp(*back, *h, 3000), 0);
    // Either a null handle or an empty one is accepted for a stored null, which is why it is
    // disposed of below only if it is set.
    EXPECT_TRUE(!null || HandleSize(null) == 0);
    Pair again;
    codec->read(again);
    EXPECT_EQ(again.a, -99);
    EXPECT_EQ(again.b, 0xABCD);
    StringBuffer s1("old"), s2("old");
    codec->readString(s1).readString(s2);
    EXPECT_EQ(s1.str(), "\x80 \xE9t\xE9");
    EXPECT_EQ(s2.str(), "");
    ViewRecord viewBack{};
    codec->readViewRecord(viewBack);
    EXPECT_EQ(memcmp(&viewBack, &view, sizeof view), 0);
    codec->selectPart(second, true);
    codec->read(i32);
    EXPECT_EQ(i32, 42);
    HandleDispose(h);
    HandleDispose(back);
    if (null) HandleDispose(null);
}

TEST(DocumentCodec, StoredFormsAreLittleEndian) {
    TestFile f(kLittleEndianOrder);
    auto codec = codecOn(f);
    int32_t part = f.newPart();
    codec->selectPart(part, false);
    // A String's characters are 16-bit Unicode code units; 0x80 is the euro sign.
    codec->write(uint32_t{0x11223344}).write("ab");
    codec->writeString(String("\x80z"));
    codec->selectPart(part, true);
    // The number takes 4 bytes, the text a 4-byte length and 2 characters, and the String a 4-byte
    // length and two 16-bit units. The String's length counts units, so it is 2 and not 4. Reading
    // through the file instead of the codec shows the bytes as they are stored.
    std::vector<uint8_t> bytes(4 + 6 + 8);
    ASSERT_EQ(f.file->readBytes(part, static_cast<int32_t>(bytes.size()), bytes.data()), noErr);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11, 2, 0, 0, 0, 'a', 'b', 2, 0, 0, 0, 0xAC, 0x20,
                                           'z', 0}));
}

TEST(DocumentCodec, BigEndianFilesAreReadInHostOrder) {
    TestFile f(kBigEndianOrder);
    int32_t part = f.newPart();
    f.putRaw(part, {0x11, 0x22, 0x33, 0x44});                          // 32-bit
    f.putRaw(part, {1, 2, 3, 4, 5, 6, 7, 8});                          // 64-bit
    f.putRaw(part, {0xFE, 0xDC});                                      // 16-bit
    f.putRaw(part, {0x9C});                                            // byte
    f.putRaw(part, {0, 0, 0, 3, 'x', 'y', 'z'});                       // C string
    f.putRaw(part, {0, 0, 0, 2, 0x20, 0xAC, 0, 'q'});                  // String
    f.putRaw(part, {0, 0, 0, 28, 0, 0, 0, 67, 'o', 'p', 'a', 'q'});   // view record
    // These eight 16-bit values complete the view record: 12 bytes above and 16 here make the 28
    // that its length states, the length field included.
    for (int i = 0; i < 8; ++i) f.putRaw(part, {0, static_cast<uint8_t>(i + 1)});
    auto codec = codecOn(f);
    EXPECT_EQ(codec->byteOrder(), kBigEndianOrder);
    EXPECT_FALSE(codec->littleEndian());
    codec->selectPart(part, true);
    uint32_t u32; uint64_t u64; int16_t i16; uint8_t u8;
    codec->read(u32).read(u64).read(i16).read(u8);
    EXPECT_EQ(u32, 0x11223344u);
    EXPECT_EQ(u64, 0x0102030405060708u);
    EXPECT_EQ(i16, static_cast<int16_t>(0xFEDC));
    EXPECT_EQ(u8, 0x9C);
    char* text = nullptr;
    codec->read(text);
    EXPECT_STREQ(text, "xyz");
    delete[] text;
    StringBuffer s;
    codec->readString(s);
    EXPECT_EQ(s.str(), "\x80q");
    ViewRecord view{};
    codec->readViewRecord(view);
    EXPECT_EQ(view.length, 28);
    EXPECT_EQ(view.format, 67);
    // The opaque bytes are not numbers, so they must come through in file order while the fields
    // around them are swapped.
    EXPECT_EQ(memcmp(view.opaque, "opaq", 4), 0);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(view.values[i], i + 1);

    // The same bytes in a little-endian file read reversed.
    TestFile little(kLittleEndianOrder);
    int32_t p = little.newPart();
    little.putRaw(p, {0x11, 0x22, 0x33, 0x44});
    auto c2 = codecOn(little);
    c2->selectPart(p, true);
    c2->read(u32);
    EXPECT_EQ(u32, 0x44332211u);
}

TEST(DocumentCodec, AShortBigEndianViewRecordIsSwappedAsFarAsItGoes) {
    TestFile f(kBigEndianOrder);
    int32_t part = f.newPart();
    // A length of 17 covers the 12 bytes up to the values and 5 bytes of values: two whole ones
    // and the first byte of a third.
    f.putRaw(part, {0, 0, 0, 17, 0, 0, 0, 67, 'o', 'p', 'a', 'q', 0, 1, 0, 2, 3});
    auto codec = codecOn(f);
    codec->selectPart(part, true);
    ViewRecord view{};
    // Distinct starting values show what the read touches. values[2] starts as 0x0A02 and has its
    // low byte, the first in host memory, replaced by 3, giving 0x0A03. values[3] starts as 0x0A03
    // and keeps it, so the two checks below expect the same number for different reasons.
    for (int i = 0; i < 8; ++i) view.values[i] = static_cast<int16_t>(0x0A00 + i);
    codec->readViewRecord(view);
    EXPECT_EQ(view.length, 17);
    EXPECT_EQ(view.format, 67);
    EXPECT_EQ(view.values[0], 1);
    EXPECT_EQ(view.values[1], 2);
    EXPECT_EQ(view.values[2], 0x0A03) << "half a value read: its low byte replaced, nothing swapped";
    EXPECT_EQ(view.values[3], 0x0A03) << "past the record the caller's values stay";
}

TEST(DocumentCodec, BadPartsAndLengthsThrow) {
    TestFile f(kLittleEndianOrder);
    auto codec = codecOn(f);
    int32_t part = f.newPart();
    // A part that does not exist: FilePartError, caught as either error, part unchanged.
    codec->selectPart(part, true);
    try {
        codec->selectPart(9999, true);
        FAIL() << "no throw";
    } catch (const FileErrorB& e) {
        EXPECT_EQ(e.line(), DocumentCodec::kSelectFailureLine);
        EXPECT_NE(dynamic_cast<const FilePartError*>(&e), nullptr);
    }
    EXPECT_EQ(codec->currentPart(), part);
    EXPECT_THROW(codec->selectPart(9999, false), FileError);

    struct Case {
        std::vector<uint8_t> bytes;
        int what;  // 0 C string, 1 view record, 2 String, 3 C string into 8 bytes
        const char* why;
    };
    // The bytes are little-endian lengths with no data behind them. FE FF FF FF is -2 as a signed
    // number. 0x3FFFFFFF units double to 0x7FFFFFFE bytes, still positive in 32 bits, so a test
    // for a negative size would miss it. A text of 8 characters needs 9 bytes with its terminator,
    // one more than its buffer has.
    const Case cases[] = {
        {{0xFF, 0xFF, 0xFF, 0x7F}, 0, "a text length far beyond the part asks for no memory"},
        {{0xFE, 0xFF, 0xFF, 0xFF}, 0, "a negative text length"},
        {{0xFF, 0xFF, 0xFF, 0x3F}, 2, "a String length beyond the part"},
        {{29, 0, 0, 0}, 1, "a view record longer than 28 bytes"},
        {{3, 0, 0, 0}, 1, "a view record shorter than its length field"},
        {{8, 0, 0, 0}, 3, "a text that does not fit its buffer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case gets its own part but shares the codec, so the codec must still work after the
        // error of the case before.
        int32_t p = f.newPart();
        f.putRaw(p, c.bytes);
        codec->selectPart(p, false);
        try {
            char* text = nullptr;
            ViewRecord view{};
            StringBuffer s;
            char small[8];
            switch (c.what) {
                case 0: codec->read(text); delete[] text; break;
                case 1: codec->readViewRecord(view); break;
                case 2: codec->readString(s); break;
                case 3: codec->read(CTextBuffer{small, sizeof small}); break;
            }
            // ADD_FAILURE records the failure and goes on, where FAIL would return and leave the
            // remaining cases untried.
            ADD_FAILURE() << "no throw";
        } catch (const FileErrorB& e) {
            // The line value tells a failed read from a failed selection, which reports
            // kSelectFailureLine above.
            EXPECT_EQ(e.line(), DocumentCodec::kReadFailureLine);
            EXPECT_NE(e.code(), 0);
        }
    }
}
