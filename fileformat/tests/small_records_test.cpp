// File kinds, the fixed-pair record and wide-string values.
#include <gtest/gtest.h>

#include <cmath>

#include "fileformat/byte_order.h"
#include "fileformat/file_kinds.h"
#include "fileformat/fixed_pair_record.h"
#include "fileformat/wide_string_value.h"

namespace {

// Each row is looked up three times: by kind, by suffix and by type. A variable holding 0 is not a
// key but a place for the answer, so each lookup leaves just one of the three non-zero.
TEST(FileKinds, EveryKindMapsToItsSuffixAndTypeAndBack) {
    struct Row { const char* kind; FourCharCode type; uint32_t suffix; const char* name; };
    const Row rows[] = {
        {"DC", fourCC("VDOC"), fileSuffixCode("JVD"), "document"},
        {"TP", fourCC("VTMP"), fileSuffixCode("JVT"), "template"},
        {"LB", fourCC("VLIB"), fileSuffixCode("JVL"), "library"},
        {"BK", fourCC("VBOK"), fileSuffixCode("JVB"), "book"},
        {"VK", fourCC("VKWJ"), fileSuffixCode("JVK"), "project"},
        {"VT", fourCC("VKWT"), fileSuffixCode("JPT"), "project template"},
        {"WD", fourCC("VWEB"), fileSuffixCode("JWD"), "web document"},
        {"WT", fourCC("VWTP"), fileSuffixCode("JWT"), "web template"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.kind);
        // The first letter goes in the low byte: "DC" is 0x44 and 0x43, which gives 0x4344. The
        // uint8_t casts keep a signed char from spreading its sign into the high byte.
        FileKindWord kind = FileKindWord(uint8_t(r.kind[0]) | uint8_t(r.kind[1]) << 8);
        ASSERT_NE(fileKindName(kind), nullptr);
        EXPECT_STREQ(fileKindName(kind), r.name);
        uint32_t suffix = 0, type = 0;
        ASSERT_TRUE(mapFileKind(&kind, &suffix, &type));
        EXPECT_EQ(suffix, r.suffix);
        EXPECT_EQ(type, r.type);
        // Back from the suffix, then from the type held in the type variable.
        FileKindWord back = 0;
        uint32_t t2 = 0;
        // The suffix still holds the first lookup's answer, and the kind is 0, so the suffix is
        // the key here.
        ASSERT_TRUE(mapFileKind(&back, &suffix, &t2));
        EXPECT_EQ(back, kind);
        EXPECT_EQ(t2, r.type);
        back = 0;
        uint32_t s2 = 0, t3 = r.type;
        // With kind and suffix both 0, only the type is left to search by.
        ASSERT_TRUE(mapFileKind(&back, &s2, &t3));
        EXPECT_EQ(back, kind);
        EXPECT_EQ(s2, r.suffix);
    }
}

TEST(FileKinds, LooksUpEitherFormInEitherVariable) {
    // A type code in the suffix variable.
    FileKindWord kind = 0;
    uint32_t suffix = fourCC("VKWT"), type = 0;
    ASSERT_TRUE(mapFileKind(&kind, &suffix, &type));
    EXPECT_EQ(kind, fileKindWord("VT"));
    EXPECT_EQ(type, fourCC("VKWT"));
    // A suffix code in the type variable, no suffix variable: the type variable keeps it.
    kind = 0;
    type = fileSuffixCode("JWT");
    ASSERT_TRUE(mapFileKind(&kind, nullptr, &type));
    EXPECT_EQ(kind, fileKindWord("WT"));
    EXPECT_EQ(type, fileSuffixCode("JWT"));
    // A suffix variable holding 0 falls through to the type variable.
    kind = 0;
    suffix = 0;
    type = fourCC("VLIB");
    ASSERT_TRUE(mapFileKind(&kind, &suffix, &type));
    EXPECT_EQ(kind, fileKindWord("LB"));
    EXPECT_EQ(suffix, fileSuffixCode("JVL"));
}

// The 7 and 9 are markers that match no kind, so a failed lookup that wrote to either variable
// would show.
TEST(FileKinds, UnknownValuesWriteNothing) {
    FileKindWord kind = fileKindWord("XX");
    uint32_t suffix = 7, type = 9;
    EXPECT_FALSE(mapFileKind(&kind, &suffix, &type));
    EXPECT_EQ(suffix, 7u);
    EXPECT_EQ(type, 9u);
    kind = 0;
    // The kind is now 0, so the search moves on to the suffix variable, whose code belongs to no
    // kind. The type marker must still come through unchanged.
    suffix = fourCC("ABCD");
    EXPECT_FALSE(mapFileKind(&kind, &suffix, &type));
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(type, 9u);
    // A zero kind with neither pointer given leaves nothing to search by, and the answer is false.
    EXPECT_FALSE(mapFileKind(&kind, nullptr, nullptr));
    EXPECT_EQ(fileKindName(0), nullptr);
    EXPECT_EQ(fileKindName(fileKindWord("XX")), nullptr);
}

// The values differ from field to field, so swapped fields show up. Two are negative to test sign
// handling in both widths, the four bytes of the fifth all differ to expose a wrong byte order,
// and the seventh has only its top bit set.
FixedPairStoredRecord sampleStored() {
    FixedPairStoredRecord r;
    r.first = 0x00018000;
    r.second = -0x00020000;
    r.third = -3;
    r.fourth = 0x1234;
    r.fifth = 0xA1B2C3D4;
    r.sixth = 6;
    r.seventh = 0x80000000;
    return r;
}

// The equality test covers the first four fields, so the last three are compared one by one.
void expectSameStored(const FixedPairStoredRecord& a, const FixedPairStoredRecord& b) {
    EXPECT_TRUE(a.equals(b));
    EXPECT_EQ(a.fifth, b.fifth);
    EXPECT_EQ(a.sixth, b.sixth);
    EXPECT_EQ(a.seventh, b.seventh);
}

TEST(FixedPairRecord, ComparesAndCopiesTheFourFields) {
    FixedPairRecord a{0x10000, 0x20000, 3, 4}, b = a;
    EXPECT_TRUE(a.equals(b));
    b.fourth = 5;
    EXPECT_FALSE(a.equals(b));
    FixedPairRecord c;
    // assign hands back the record it filled, which lets the comparison follow in the same
    // expression.
    EXPECT_TRUE(c.assign(b).equals(b));
}

TEST(FixedPairRecord, StoredFormRoundTripsInBothByteOrders) {
    FixedPairStoredRecord r = sampleStored();
    // Saving with 3 gives no handle and with 4 gives one, so 4 is the lowest of these that has a
    // stored form.
    EXPECT_FALSE(r.save(3));
    Handle h = r.save(4);
    ASSERT_TRUE(h);
    // Four, four, two, two, four, four and four bytes make 24, with no padding between fields.
    ASSERT_EQ(HandleSize(h), 24);
    // The stored bytes are little-endian at their offsets.
    EXPECT_EQ(loadLittleEndian16(*h + 10), 0x1234);
    // The fifth field starts at offset 12, and the lowest byte of 0xA1B2C3D4 comes first.
    EXPECT_EQ((*h)[12], 0xD4);
    FixedPairStoredRecord back;
    back.load(h, 'D', kLittleEndianOrder);
    expectSameStored(back, r);
    // A big-endian copy read with "MM".
    Handle big = HandleNew(24);
    const int widths[] = {4, 4, 2, 2, 4, 4, 4};
    // Builds the big-endian copy by reversing the bytes inside each field while the fields keep
    // their places. The step adds the width of the field just done and then moves to the next: the
    // third field starts at 8 with width 2, so bytes 8 and 9 take bytes 9 and 8 of the original.
    for (int i = 0, at = 0; i < 7; at += widths[i++])
        for (int k = 0; k < widths[i]; ++k) (*big)[at + k] = (*h)[at + widths[i] - 1 - k];
    FixedPairStoredRecord fromBig;
    fromBig.load(big, 'E', kBigEndianOrder);
    expectSameStored(fromBig, r);
    // Both handles were only read by load, so the test still has to dispose of them.
    HandleDispose(big);
    HandleDispose(h);
}

// A refused load must leave the record as it was. The target starts with default values and is
// compared with another default record, while the handle holds the sample, so even a partly filled
// record would fail.
TEST(FixedPairRecord, LoadIgnoresOldVersionsAndShortHandles) {
    FixedPairStoredRecord r = sampleStored();
    Handle h = r.save(5);
    FixedPairStoredRecord untouched;
    untouched.load(h, 'C', kLittleEndianOrder);
    expectSameStored(untouched, FixedPairStoredRecord{});
    untouched.load(nullptr, 'D', kLittleEndianOrder);
    // One byte short of the 24-byte stored form. The check after it covers both the null handle
    // and this one.
    HandleSetSize(h, 23);
    untouched.load(h, 'D', kLittleEndianOrder);
    expectSameStored(untouched, FixedPairStoredRecord{});
    HandleDispose(h);
}

// Each width is tried at an end of its range, where a lost sign or a conversion through too narrow
// a type would show.
TEST(WideStringValue, NumbersRoundTripAtEveryWidth) {
    EXPECT_EQ(WideStringValue(int8_t(-128)).toInt8(), -128);
    EXPECT_EQ(WideStringValue(uint8_t(255)).toUInt8(), 255);
    EXPECT_EQ(WideStringValue(int16_t(-32768)).toInt16(), -32768);
    EXPECT_EQ(WideStringValue(uint16_t(65535)).toUInt16(), 65535);
    EXPECT_EQ(WideStringValue(int32_t(INT32_MIN)).toInt32(), INT32_MIN);
    EXPECT_EQ(WideStringValue(uint32_t(UINT32_MAX)).toUInt32(), UINT32_MAX);
    EXPECT_EQ(WideStringValue(int64_t(INT64_MIN)).toInt64(), INT64_MIN);
    EXPECT_EQ(WideStringValue(uint64_t(UINT64_MAX)).toUInt64(), UINT64_MAX);
    EXPECT_EQ(std::u16string(WideStringValue(int32_t(-42)).get()), u"-42");
    // Reading stops at the first other character and saturates like the run time.
    EXPECT_EQ(WideStringValue(u"  17px").toInt32(), 17);
    EXPECT_EQ(WideStringValue(u"99999999999").toInt32(), INT32_MAX);
    EXPECT_EQ(WideStringValue(u"abc").toInt32(), 0);
    // A value that was given no text reads as 0.
    EXPECT_EQ(WideStringValue().toUInt64(), 0u);
}

// A setting wider than the width it is read into gives the nearest value of the width's
// range and says so, never the number's low bits.
TEST(WideStringValue, NumbersPastAWidthClampAndReportIt) {
    struct Case {
        const char16_t* text;
        // 64 bits wide so that both INT32_MIN and UINT32_MAX fit and compare without wrapping.
        int64_t want;
        bool clamped;
        int width;  // 8, 16, 32 signed; -8, -16, -32 unsigned
    };
    // The rows pair limits with values just past them: 32767 passes unflagged, while -32769
    // becomes -32768 and is flagged. 70000 must give 32767, not 4464, which is what its low 16
    // bits hold. The twenty nines exceed even an unsigned 64-bit number, so the digits themselves
    // must not wrap while being read.
    const Case cases[] = {
        {u"70000", 32767, true, 16},      {u"32767", 32767, false, 16},  {u"-32768", -32768, false, 16},
        {u"-32769", -32768, true, 16},    {u"65535", 65535, false, -16}, {u"65536", 65535, true, -16},
        {u"-1", 0, true, -16},            {u"128", 127, true, 8},        {u"-129", -128, true, 8},
        {u"256", 255, true, -8},          {u"0", 0, false, -8},          {u"2147483648", INT32_MAX, true, 32},
        {u"-2147483648", INT32_MIN, false, 32}, {u"4294967296", UINT32_MAX, true, -32},
        {u"99999999999999999999", INT32_MAX, true, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)) + " as " +
                     std::to_string(c.width));
        WideStringValue v(c.text);
        // Starts as the opposite of the expected answer, so a conversion that never writes the
        // flag fails, even where no clamping is expected.
        bool clamped = !c.clamped;
        int64_t got = 0;
        switch (c.width) {
        case 8: got = v.toInt8(&clamped); break;
        case 16: got = v.toInt16(&clamped); break;
        case 32: got = v.toInt32(&clamped); break;
        case -8: got = v.toUInt8(&clamped); break;
        case -16: got = v.toUInt16(&clamped); break;
        // Stands for -32, the one width in the table without a case of its own.
        default: got = v.toUInt32(&clamped); break;
        }
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(clamped, c.clamped);
    }
}

// "-0.25" is the delicate row: its whole part is zero, and an integer zero has no sign, so the
// minus must be kept separately. Empty and null texts both read as 0.
TEST(WideStringValue, FloatsReadByTheirPartsAndRoundTrip) {
    struct Case { const char16_t* text; float want; };
    const Case cases[] = {{u"-1.5", -1.5f}, {u"2", 2.0f}, {u"", 0.0f}, {nullptr, 0.0f}, {u"-0.25", -0.25f},
                          {u"10.125", 10.125f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(WideStringValue(c.text).toFloat(), c.want);
    // The tolerance grows with the value, about 0.012 for -12345.678, and the fixed 1e-6 keeps it
    // above zero when the value is 0. The last two values lie far beyond a 32-bit integer.
    for (float v : {0.0f, -0.5f, 3.14159f, -12345.678f, 1e12f, -3e30f})
        EXPECT_NEAR(WideStringValue(v).toFloat(), v, std::fabs(v) * 1e-6 + 1e-6) << v;
}

TEST(WideStringValue, FlagsAndTexts) {
    EXPECT_FALSE(WideStringValue(false).toBool());
    EXPECT_TRUE(WideStringValue(true).toBool());
    // The text is not read as a word: "no" counts as true, and so does a value without text,
    // though that one reads as 0 when taken as a number.
    EXPECT_TRUE(WideStringValue(u"no").toBool());
    EXPECT_TRUE(WideStringValue().toBool());
    // An empty String gives a real pointer to a terminator, unlike the null C string at the end of
    // this test, which stays null.
    ASSERT_TRUE(WideStringValue(String("")).get());
    EXPECT_EQ(WideStringValue(String("")).get()[0], 0);
    // Text of the code page goes to UTF-16 and back, whatever wchar_t is.
    WideStringValue caf(String("caf\xE9 \x80"));
    EXPECT_EQ(std::u16string(caf.get()), u"caf\u00E9 \u20AC");
    String back;
    caf.toString(back);
    EXPECT_EQ(back.str(), "caf\xE9 \x80");
    // Room for three characters and the terminator, so the longer text is cut to "caf" and still
    // ends properly.
    char small[4];
    caf.toCString(small, sizeof small);
    EXPECT_STREQ(small, "caf");
    // The Chinese character has no code in the code page and becomes a single question mark.
    EXPECT_STREQ(WideStringValue(u"\u4E2D!").toNewCString().get(), "?!");
    EXPECT_EQ(WideStringValue(static_cast<const char*>(nullptr)).get(), nullptr);
}

}  // namespace
