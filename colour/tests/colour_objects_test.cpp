/*
 * Builds ordinary and multi-ink colours, changes them through values, flags and properties, and
 * checks what they answer, how they compare and what reading returns after writing. Values go in
 * and out as texts with a model code beside them. The stored form is tried in memory and through
 * document files of both byte orders, and streams made by hand must give their fields in exactly
 * the order the reader takes them. The last tests mark colour ids in a table that lives in a
 * handle and grows on demand.
 */
#include "colour/colour_objects.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "colour/colour_model_calls.h"
#include "colour/colour_model_registry.h"
#include "colour/colour_usage.h"
#include "colour/tests/colour_test_support.h"
#include "fileformat/block_document_file.h"
#include "fileformat/byte_order.h"
#include "fileformat/document_codec.h"
#include "fileformat/handle_stream.h"
#include "fileformat/tests/document_part_writer.h"
#include "resources/colour_table_access.h"

namespace {

class ColourObjectsTest : public ColourTest {};

// A model that carries no second values (message 300 answers 0).
constexpr uint32_t kFirstOnlyModel = fourCC("T1ST");
// The result is 0 whatever message comes in, so the question for second values gets a no.
// ValuesByKind needs that answer to see a second value in this model refused with 38.
int32_t firstOnlyModel(void* block) {
    auto* call = static_cast<ColourModelCall*>(block);
    call->result = 0;
    return 0;
}

// A missing value comes back as a fixed text, so a test can check presence and content in one
// comparison. The tests look at model only after a call that found a value.
std::string valueOf(const ColourObject& c, int32_t which, uint32_t* model) {
    char text[kColourValueTextBytes] = {};
    int32_t w = which;
    return c.getValue(&w, model, text) ? std::string(text) : std::string("(none)");
}

TEST_F(ColourObjectsTest, ANewOrdinaryColourIsWhiteInRgb) {
    OrdinaryColour c;
    uint32_t model = 0;
    EXPECT_EQ(valueOf(c, kColourValueAutomatic, &model), colourValue(kRgbModel, {0xFFFF, 0xFFFF, 0xFFFF}));
    EXPECT_EQ(model, kRgbModel);
    EXPECT_EQ(valueOf(c, kColourValueReference, &model), "(none)");
    int32_t settings[6];
    c.settings(settings);
    EXPECT_EQ(settings[0], -1);
    uint8_t halftone[24];
    c.halftone(halftone);
    EXPECT_EQ(halftone[0], 4);
    EXPECT_EQ(c.kind(), 1);
}

TEST_F(ColourObjectsTest, ValuesByKind) {
    OrdinaryColour c;
    uint32_t cmyk = kCmykModel, lab = kLabModel, none = 0, rgb = kRgbModel;
    int32_t second = kColourValueSecond, reference = kColourValueReference, first = kColourValueFirst;
    const std::string ink = colourValue(kCmykModel, {1, 2, 3, 4});
    EXPECT_EQ(c.setValue(&second, &cmyk, ink.c_str()), 1);
    uint32_t model = 0;
    EXPECT_EQ(valueOf(c, kColourValueSecond, &model), ink);
    EXPECT_EQ(model, kCmykModel);
    const std::string l = colourValue(kLabModel, {50000, 30000, 20000});
    EXPECT_EQ(c.setValue(&reference, &lab, l.c_str()), 1);
    EXPECT_EQ(valueOf(c, kColourValueReference, &model), l);
    EXPECT_EQ(model, kLabModel);
    // The answer is 1 although nothing can be read back afterwards: the Lab text stored just
    // before is gone and no RGB text takes its place. A caller cannot conclude from the 1 that its
    // value was kept.
    EXPECT_EQ(c.setValue(&reference, &rgb, l.c_str()), 1);
    EXPECT_EQ(valueOf(c, kColourValueReference, &model), "(none)") << "a reference is XYZ or Lab";
    // Without a registered first model the automatic kind falls to the second value.
    EXPECT_EQ(c.setValue(&first, &none, nullptr), 1);
    EXPECT_EQ(valueOf(c, kColourValueAutomatic, &model), ink);

    ASSERT_EQ(registerColourModelCallback(kFirstOnlyModel, firstOnlyModel), 1);
    uint32_t firstOnly = kFirstOnlyModel;
    // The refusal must come before the old value is touched, so the CMYK text set at the start of
    // the test is still there.
    EXPECT_EQ(c.setValue(&second, &firstOnly, "x"), 38);
    EXPECT_EQ(valueOf(c, kColourValueSecond, &model), ink) << "unchanged";
    // 7 is not a kind of value at all. That is answered with 0, apart from the 38 for a model that
    // lacks the kind.
    int32_t bad = 7;
    EXPECT_EQ(c.setValue(&bad, &rgb, "x"), 0);
}

TEST_F(ColourObjectsTest, ComparisonIgnoresTheCaseOfNamesOnly) {
    OrdinaryColour a;
    a.setName("Ocean");
    OrdinaryColour b(a);
    b.setName("OCEAN");
    EXPECT_TRUE(a.isEqual(b));
    uint32_t rgb = kRgbModel;
    int32_t first = kColourValueFirst;
    std::string value = colourValue(kRgbModel, {10, 20, 30});
    a.setValue(&first, &rgb, value.c_str());
    // Turns the case of each letter by adding or taking 32, the distance between the two ASCII
    // cases, but leaves a capital in first place alone. The text then differs from the one in a by
    // case only.
    for (char& ch : value)
        if (ch >= 'a' && ch <= 'z') ch = char(ch - 32);
        else if (ch >= 'A' && ch <= 'Z' && &ch != value.data()) ch = char(ch + 32);
    b.setValue(&first, &rgb, value.c_str());
    EXPECT_FALSE(a.isEqual(b)) << "value texts compare with their case";
    // The copy brings over the value text with its case, so the two are equal again and the flag
    // set next is the only difference left between them.
    b.copyColourDefinitionFrom(a);
    EXPECT_TRUE(a.isEqual(b));
    b.setFlags(1);
    EXPECT_FALSE(a.isEqual(b));
    MultiInkColour m;
    EXPECT_FALSE(a.isEqual(m));
    MultiInkColour n;
    n.setName("x");
    m.setName("X");
    EXPECT_TRUE(m.isEqual(n));
    // The names x and X have just compared as equal, so it is this one number in extra that makes
    // the two colours differ.
    n.extra[1] = 3;
    EXPECT_FALSE(m.isEqual(n));
    // Copying keeps the target's kind byte.
    OrdinaryColour k;
    // The source has the kind 1 of a new colour. Setting 2 here first makes the two differ, or a
    // copied kind byte would go unnoticed.
    k.setKind(2);
    k.copyColourDefinitionFrom(a);
    EXPECT_EQ(k.kind(), 2);
}

TEST_F(ColourObjectsTest, PropertiesOfBothClasses) {
    struct Case {
        uint32_t flags, marks, property;
        bool ordinary, multiInk;
    };
    // Each row gives flags and marks, the property asked for, and the answers of an ordinary and a
    // multi-ink colour. Some properties need a certain bit: 106 holds for an ordinary colour with
    // 0x42 but not with 0x2 alone. 108 is found through the marks with the flags at 0, and the
    // unknown property 42 is refused even with every flag set.
    const Case cases[] = {
        {0, 0, 1, true, false},         {0x400, 0, 1, false, false},    {0x2, 0, 2, true, false},
        {0x40, 0, 2, false, false},     {0x100, 0, 3, true, false},     {0x80, 0, 4, true, true},
        {0x200, 0, 5, true, true},      {0x1, 0, 6, true, false},       {0x4, 0, 100, false, true},
        {0xC, 0, 101, false, true},     {0x8, 0, 102, false, true},     {0x400, 0, 103, false, true},
        {0x8, 0, 104, true, false},     {0x10, 0, 105, true, true},     {0x42, 0, 106, true, false},
        {0x2, 0, 106, false, false},    {0x40, 0, 107, true, false},    {0, 0x4, 108, true, true},
        {0x20, 0, 109, true, true},     {0x40, 0, 110, true, false},    {0x2, 0, 110, false, false},
        {0x400, 0, 111, true, false},   {0xFFFFFFFF, 0, 42, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags << " property " << std::dec << c.property);
        OrdinaryColour o;
        MultiInkColour m;
        o.setFlags(c.flags);
        o.setMarks(c.marks);
        m.setFlags(c.flags);
        m.setMarks(c.marks);
        EXPECT_EQ(o.hasProperty(&c.property), c.ordinary);
        EXPECT_EQ(m.hasProperty(&c.property), c.multiInk);
    }
    struct Set {
        uint32_t property;
        int32_t value;
        uint32_t flagsAfter;
        bool answer;
    };
    // The answer does not tell whether the flags changed. Setting property 1 to 1 leaves them at 0
    // and answers true, while setting 104 to 1 adds 0x8 and answers false. Property 1 works in
    // reverse: giving it 0 sets the bit 0x2.
    const Set ordinarySets[] = {
        {1, 1, 0x0, true}, {1, 0, 0x2, true}, {3, 1, 0x100, true}, {101, 1, 0x0, false}, {101, 0, 0x4, false},
        {104, 1, 0x8, false}, {109, 0, 0x20, false}, {111, 1, 0x400, false}, {2, 1, 0x0, false},
    };
    for (const Set& s : ordinarySets) {
        SCOPED_TRACE(testing::Message() << "set " << s.property << " to " << s.value);
        OrdinaryColour o;
        // Property 101 set to 1 clears 0x4, so that row must start with the bit on. From 0 the
        // result would be 0 in any case and show nothing.
        o.setFlags(s.property == 101 && s.value ? 0x4 : 0);
        EXPECT_EQ(o.setProperty(&s.property, &s.value), s.answer);
        EXPECT_EQ(o.flags(), s.flagsAfter);
    }
    // The two classes read 0x4 in opposite ways for property 100. An ordinary colour has the
    // property once the bit is cleared, as happens here through 101, while the table above finds
    // it in a multi-ink colour with the bit set.
    OrdinaryColour o;
    o.setFlags(0x4);
    const uint32_t p101 = 101, p100 = 100;
    const int32_t one = 1, zero = 0;
    EXPECT_FALSE(o.setProperty(&p101, &one));
    EXPECT_TRUE(o.hasProperty(&p100));
    MultiInkColour m;
    m.setFlags(0x4);
    EXPECT_FALSE(m.setProperty(&p101, &zero)) << "0 changes nothing";
    EXPECT_EQ(m.flags(), 0x4u);
    // The same call that answers false on an ordinary colour answers true on a multi-ink one,
    // though both lose the bit 0x4.
    EXPECT_TRUE(m.setProperty(&p101, &one));
    EXPECT_EQ(m.flags(), 0u);
}

// The new handle belongs to the caller, who either disposes it or passes it on, as the tests do
// with setAttachedData.
Handle handleOf(std::initializer_list<uint8_t> bytes) {
    Handle h = HandleNew(int32_t(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), *h);
    return h;
}

TEST_F(ColourObjectsTest, TheStreamFormRoundTrips) {
    OrdinaryColour c;
    c.setName("Harbour Blue");
    uint32_t cmyk = kCmykModel, lab = kLabModel;
    int32_t first = kColourValueFirst, second = kColourValueSecond, reference = kColourValueReference;
    const std::string v = colourValue(kCmykModel, {0xFFFF, 0x8000, 0, 0x1000});
    c.setValue(&first, &cmyk, v.c_str());
    c.setValue(&second, &lab, colourValue(kLabModel, {1, 2, 3}).c_str());
    c.setValue(&reference, &lab, colourValue(kLabModel, {4, 5, 6}).c_str());
    c.setFlags(0x12345);
    c.setMarks(0x80004);
    const int32_t settings[6] = {-1, 2, 3, 4, 5, 6};
    c.setSettings(settings);
    uint8_t halftone[24];
    // Gives 24 different bytes, from 0 to 161, so a halftone byte that is lost or moved can be
    // seen.
    for (int i = 0; i < 24; ++i) halftone[i] = uint8_t(i * 7);
    c.setHalftone(halftone);
    c.setAttachedData(handleOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));

    // The same colour is written under both kinds with the same attached bytes. Only the kind byte
    // tells the reader whether to turn the words round, and it comes back unchanged after the
    // turning.
    for (uint8_t kind : {uint8_t(1), uint8_t(2)}) {
        SCOPED_TRACE(int(kind));
        c.setKind(kind);
        HandleStream out(0, HandleStream::kDefaultGrowthStep);
        c.write(out);
        Handle stored = out.fitHandleToData();
        // The model codes lie reversed in the stream.
        const std::string bytes(reinterpret_cast<char*>(*stored), size_t(HandleSize(stored)));
        EXPECT_NE(bytes.find("KMCJ"), std::string::npos);
        HandleStream in(stored, true);
        OrdinaryColour back;
        back.readColourDefinition(in);
        // Equality holds under kind 2 as well, where the attached bytes come back in another
        // order. isEqual therefore says nothing about them, and they need the check of their own
        // below.
        EXPECT_TRUE(back.isEqual(c));
        EXPECT_EQ(back.marks(), c.marks());
        EXPECT_EQ(back.kind(), kind);
        ASSERT_TRUE(back.attachedData());
        std::vector<uint8_t> data(*back.attachedData(), *back.attachedData() + 13);
        if (kind == 1)
            EXPECT_EQ(data, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
        else
            EXPECT_EQ(data, (std::vector<uint8_t>{4, 3, 2, 1, 5, 6, 7, 8, 12, 11, 10, 9, 13})) << "words 0 and 8 reversed";
    }
}


TEST_F(ColourObjectsTest, DefinitionsReadFromDocumentFilesOfEitherByteOrder) {
    for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
        SCOPED_TRACE(order == kLittleEndianOrder ? "II" : "MM");
        const bool big = order == kBigEndianOrder;
        OrdinaryColour c;
        c.setName("Slate");
        uint32_t cmyk = kCmykModel;
        int32_t first = kColourValueFirst;
        c.setValue(&first, &cmyk, colourValue(kCmykModel, {100, 200, 300, 400}).c_str());
        c.setFlags(0x10203);
        c.setMarks(0x70004);
        const int32_t settings[6] = {-1, -2, 3, 0x12345678, 5, 6};
        c.setSettings(settings);
        // Attached data whose words at 0 and 8 a big-endian writer stored in its order;
        // kind 2 says so.
        c.setKind(big ? 2 : 1);
        Handle data = HandleNew(12);
        const uint32_t words[3] = {0x01020304, 0xAABBCCDD, 0x05060708};
        memcpy(*data, words, 12);
        if (big) {
            // On a little-endian machine 0x01020304 lies as 04 03 02 01 and becomes 01 02 03 04
            // here. The middle word, bytes 4 to 7, must stay as it is, because a reader of kind 2
            // turns only the words at 0 and 8.
            std::reverse(*data, *data + 4);
            std::reverse(*data + 8, *data + 12);
        }
        c.setAttachedData(data);

        throughDocumentFile(order, [&](TypedStream& writer) { c.write(writer); }, [&](TypedStream& codec) {
            OrdinaryColour back;
            back.readColourDefinition(codec);
            EXPECT_TRUE(back.isEqual(c));
            EXPECT_EQ(back.marks(), c.marks());
            uint32_t model = 0;
            EXPECT_EQ(valueOf(back, kColourValueFirst, &model), valueOf(c, kColourValueFirst, &model));
            EXPECT_EQ(model, kCmykModel);
            // A failed ASSERT leaves only this lambda, not the test, so the loop would still go on
            // to the next byte order. It has to stand before the memcmp, which reads through the
            // handle.
            ASSERT_TRUE(back.attachedData());
            EXPECT_EQ(memcmp(*back.attachedData(), words, 12), 0) << "the words in the machine's order";
        });
    }
}

// A multi-ink colour of two components with all its fields set.
MultiInkColour sampleMultiInk() {
    MultiInkColour c;
    c.setName("Duo");
    c.setFlags(0x22);
    const int32_t settings[6] = {-1, 7, -8, 0x01020304, 0, 6};
    c.setSettings(settings);
    c.reference[0] = kReferenceLab;
    c.reference[1] = 100;
    // With bit 15 set this would be negative as a signed 16-bit number, so it tries the top of the
    // range on the way through the file.
    c.reference[2] = 0x8001;
    c.reference[3] = 3;
    c.extra[0] = 0x1234;
    // Makes the components 50 and 60, with the share words 0x8005, -5 and 0x8006, -6.
    // expectSameMultiInk counts on exactly these two ids, so both places must change together.
    for (int16_t ink : {5, 6}) {
        InkSourceRecord r{};
        r.colourId = 20;
        r.inkColourId = ink;
        const int32_t words[6] = {0x8000 + ink, -ink, 0, 0, 0, 0};
        memcpy(r.shareData, words, sizeof words);
        c.putComponent(ink * 10, r);
    }
    return c;
}

void expectSameMultiInk(const MultiInkColour& back, const MultiInkColour& c) {
    EXPECT_TRUE(back.isEqual(c));
    // The reference numbers are compared byte by byte on their own, so that a difference in them
    // is reported apart from the general comparison.
    EXPECT_EQ(memcmp(back.reference, c.reference, sizeof c.reference), 0);
    ASSERT_EQ(back.inkSourceCount(), 2);
    for (int32_t id : {50, 60}) {
        InkSourceRecord a, b;
        EXPECT_TRUE(back.getComponent(id, &a));
        c.getComponent(id, &b);
        EXPECT_EQ(a, b);
    }
}

TEST_F(ColourObjectsTest, MultiInkColoursStreamThroughDocumentFilesOfEitherByteOrder) {
    for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
        SCOPED_TRACE(order == kLittleEndianOrder ? "II" : "MM");
        MultiInkColour c = sampleMultiInk();
        throughDocumentFile(order, [&](TypedStream& writer) { multiInkColourWrite(c, writer); }, [&](TypedStream& codec) {
            MultiInkColour back;
            back.readMultiInkColour(codec);
            expectSameMultiInk(back, c);
            EXPECT_EQ(back.extra[0], 0x1234);
        });
    }
}

TEST_F(ColourObjectsTest, MultiInkColoursMarkOnlyAttachedDataThatHoldsAWord) {
    for (int size : {3, 4}) {
        SCOPED_TRACE(size);
        MultiInkColour c = sampleMultiInk();
        c.setKind(2);
        // A word takes four bytes. With three there is no room for the mark, and the data must
        // come back as it was.
        c.setAttachedData(size == 4 ? handleOf({0, 0, 0, 0}) : handleOf({0, 0, 0}));
        HandleStream out(0, HandleStream::kDefaultGrowthStep);
        multiInkColourWrite(c, out);
        Handle stored = out.fitHandleToData();
        HandleStream in(stored, true);
        MultiInkColour back;
        back.readMultiInkColour(in);
        expectSameMultiInk(back, c);
        ASSERT_TRUE(back.attachedData());
        ASSERT_EQ(HandleSize(back.attachedData()), size);
        // Starts at 0 because in the three-byte case memcpy leaves the last byte unwritten. With
        // four bytes the marked word reads 0x10000, which is bit 16 alone.
        uint32_t first = 0;
        memcpy(&first, *back.attachedData(), size_t(size));
        EXPECT_EQ(first, size == 4 ? 0x10000u : 0u);
    }
    // A negative component count is refused; the members answer absent ids plainly.
    HandleStream out(0, HandleStream::kDefaultGrowthStep);
    // A name, seven 32-bit zeros and five 16-bit zeros precede the component count. If one were
    // missing or too many, the reader would take its count from the wrong bytes and not meet the
    // -1.
    out.write("Bad");
    for (int i = 0; i < 7; ++i) out.write(int32_t(0));
    for (int i = 0; i < 5; ++i) out.write(int16_t(0));
    out.write(int32_t(-1));
    Handle stored = out.fitHandleToData();
    HandleStream in(stored, true);
    MultiInkColour bad;
    EXPECT_THROW(bad.readMultiInkColour(in), MultiInkColourDamaged);
    MultiInkColour c = sampleMultiInk();
    // The record is filled with other numbers first, so the check can see that a failed
    // getComponent clears it and does not leave the old content.
    InkSourceRecord r{};
    r.colourId = r.inkColourId = 77;
    r.shareData[5] = 0xAB;
    EXPECT_FALSE(c.getComponent(1, &r));
    EXPECT_EQ(r, InkSourceRecord{});
    EXPECT_EQ(c.nextComponentId(60), 0);
    // Only 50 and 60 exist. Before 60 comes 50, before 50 nothing, and 55 is not in the list, so
    // it has no predecessor either, although 50 is smaller.
    EXPECT_EQ(c.previousComponentId(60), 50);
    EXPECT_EQ(c.previousComponentId(50), 0);
    EXPECT_EQ(c.previousComponentId(55), 0);
    InkSourceRecord negative{};
    negative.colourId = -1;
    c.updateComponent(50, negative);
    EXPECT_TRUE(c.getComponent(50, &r));
    EXPECT_EQ(r.colourId, 20) << "a record with a negative id is ignored";
    // The answer tells whether there was anything to remove, so the second call on the now empty
    // list gives false.
    EXPECT_TRUE(c.clearComponents());
    EXPECT_FALSE(c.clearComponents());
}

TEST_F(ColourObjectsTest, StoredTextsAndDataAreReadWithinBounds) {
    // A hand-made stream: a 300-byte name, empty values, and an attached handle of 6 bytes
    // under kind 2 (only the word at 0 lies within it).
    HandleStream out(0, HandleStream::kDefaultGrowthStep);
    // The name buffer has 256 bytes, which leaves 255 characters and the closing zero. The reader
    // must still go past all 300, or each field behind the name would be read from the wrong
    // place.
    const std::string longName(300, 'n');
    out.write(uint8_t(1));
    out.write(longName.c_str());
    out.write("");
    out.write("");
    // The casts decide how many bytes each zero takes in the stream. A changed width would shift
    // the kind byte and the attached handle that follow.
    out.write(uint32_t(0));
    out.write(uint32_t(0));
    for (int i = 0; i < 1 + 6 + 1; ++i) out.write(int32_t(0));
    for (int i = 0; i < 4; ++i) out.write(uint8_t(0));
    for (int i = 0; i < 4; ++i) out.write(int32_t(0));
    for (int i = 0; i < 5; ++i) out.write(int16_t(0));
    out.write(uint32_t(0));
    out.write(uint8_t(2));
    Handle six = handleOf({1, 2, 3, 4, 5, 6});
    out.write(six);
    // The handle can go as soon as it is written, before the stream is read, so the stream does
    // not lean on it.
    HandleDispose(six);
    Handle stored = out.fitHandleToData();
    HandleStream in(stored, true);
    OrdinaryColour c;
    c.readColourDefinition(in);
    char name[256];
    c.name(name);
    EXPECT_EQ(std::string(name), std::string(255, 'n'));
    ASSERT_TRUE(c.attachedData());
    EXPECT_EQ(std::vector<uint8_t>(*c.attachedData(), *c.attachedData() + 6), (std::vector<uint8_t>{4, 3, 2, 1, 5, 6}));
    // Both a null handle behind a valid pointer and a null pointer must be let through without
    // touching memory. The test is that the calls return.
    Handle none = nullptr;
    swapLongsAtZeroAndEight(&none);
    swapLongsAtZeroAndEight(nullptr);
}

TEST_F(ColourObjectsTest, ObjectsAreMadeByKind) {
    for (int32_t kind : {0, 1, 2, -1}) {
        // This number selects the class and comes back from colourDefinitionType. It is not the
        // byte that kind() answers: 2 is in use there, but makes no object here.
        auto o = newColourObject(&kind);
        EXPECT_EQ(bool(o), kind == 0 || kind == 1) << kind;
        if (o) {
            EXPECT_EQ(int32_t(o->colourDefinitionType()), kind);
        }
    }
    uint32_t w = 5;
    EXPECT_EQ(*setBit16(&w), 0x10005u);
}

TEST(ColourUsageTable, GrowsBySixtyFourIds) {
    ColourUsageTable t = newColourUsageTable();
    ASSERT_TRUE(t);
    // The head is read anew through the handle at each call, since growth can move the block and a
    // kept pointer would then be stale.
    auto capacity = [&] { return readRecord<ColourUsageHead>(*t, false).capacity; };
    EXPECT_EQ(capacity(), 64u);
    EXPECT_EQ(markColourUsage(t, 63, 1), 0);
    EXPECT_EQ(capacity(), 64u);
    EXPECT_EQ(markColourUsage(t, 64, 2), 0);
    EXPECT_EQ(capacity(), 128u);
    // The capacity goes up to the next multiple of 64 above the id, not by one step: 192 would be
    // too small for id 200, so it becomes 256.
    EXPECT_EQ(markColourUsage(t, 200, 4), 0);
    EXPECT_EQ(capacity(), 256u);
    // A second mark is added to the first: 4 and 0x40 give 0x44.
    EXPECT_EQ(markColourUsage(t, 200, 0x40), 0);
    EXPECT_EQ(handleTableEntry(t, 200), 0x44);
    EXPECT_EQ(handleTableEntry(t, 199), 0) << "new entries are clear";
    EXPECT_EQ(handleTableEntry(t, 64), 2);
    // Marking a negative id is an error, while reading one, or one beyond the capacity, just
    // answers 0.
    EXPECT_EQ(markColourUsage(t, -4, 1), -50);
    EXPECT_EQ(handleTableEntry(t, -4), 0);
    EXPECT_EQ(handleTableEntry(t, 5000), 0);
    setUsageTableFlags(t, 0x3);
    setUsageTableFlags(t, 0x10);
    EXPECT_EQ(usageTableFlags(t), 0x13u);
    // Growth that the memory refuses leaves the table as it was.
    MemorySetAllocationLimit(HandleSize(t) + 10);
    // Id 3000 would need 3008 entries, far more than the 10 spare bytes allow.
    EXPECT_NE(markColourUsage(t, 3000, 1), 0);
    MemorySetAllocationLimit(0);
    EXPECT_EQ(capacity(), 256u);
    disposeHandleAt(t);
}

TEST(ColourUsageTable, TextFormatsMarkTheirColours) {
    Handle characters = HandleNewClear(2 * kCharacterFormatBytes);
    Handle paragraphs = HandleNewClear(kParagraphFormatBytes + 10);  // a part record is no record
    // The offset counts bytes, and memcpy writes there whatever the alignment.
    auto put16 = [](Handle h, int64_t at, int16_t v) { memcpy(*h + at, &v, 2); };
    (*characters)[0] = 1;
    put16(characters, kCharacterColourOffset, 7);
    // The first byte of this record is still 0, so it counts as free and its colour 9 must not be
    // marked.
    put16(characters, kCharacterFormatBytes + kCharacterColourOffset, 9);  // not in use
    (*paragraphs)[0] = 1;
    // Id 70 lies beyond the first 64 entries, so marking it also makes the table grow in the
    // middle of the scan.
    put16(paragraphs, 64, 70);
    put16(paragraphs, 108, 3);
    ColourUsageTable t = newColourUsageTable();
    markColoursOfTextFormats(characters, paragraphs, t);
    EXPECT_EQ(handleTableEntry(t, 7), kUsedByTextFormat);
    EXPECT_EQ(handleTableEntry(t, 9), 0);
    EXPECT_EQ(handleTableEntry(t, 70), kUsedByTextFormat);
    EXPECT_EQ(handleTableEntry(t, 3), kUsedByTextFormat);
    disposeHandleAt(t);
    HandleDispose(characters);
    HandleDispose(paragraphs);
}

}  // namespace
