/*
 * Checks how colour records, a fixed part followed by a name, are turned into colours of a table
 * and back. The main fixture builds a scratch table of the built-in colours plus one RGB colour,
 * Sea, which the cases redefine by record, change in kind or send through a record list. Expected
 * values are produced by the colour model call itself and compared as text. Two further cases use
 * other fixtures: one adds a colour to the application's table and rereads the defaults, the other
 * verifies a table against a colour library.
 */
#include "colour/colour_spec_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "colour/colour_model.h"
#include "colour/colour_model_calls.h"
#include "colour/colour_objects.h"
#include "colour/colour_table.h"
#include "colour/colour_table_queries.h"
#include "colour/colour_value_text.h"
#include "colour/multi_ink_colours.h"
#include "colour/tests/colour_test_support.h"
#include "colour/tests/library_books.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "resources/default_lists.h"

namespace {

constexpr int16_t kSea = 10, kMix = 11;

// A record with a name, in a buffer of its own.
struct RecordBuffer {
    // The vector fills with zeros, so a field that a case does not set is 0. The name follows
    // straight after the fixed part with its ending zero: Moss adds 5 bytes.
    explicit RecordBuffer(const std::string& name = "") : bytes(kColourSpecRecordBytes + name.size() + 1) {
        std::memcpy(bytes.data() + kColourSpecRecordBytes, name.c_str(), name.size() + 1);
    }
    // Points into bytes, so the pointer holds until the vector is resized or the buffer is
    // destroyed.
    ColourSpecRecord* operator->() { return reinterpret_cast<ColourSpecRecord*>(bytes.data()); }
    ColourSpecRecord* get() { return reinterpret_cast<ColourSpecRecord*>(bytes.data()); }
    std::vector<uint8_t> bytes;
};

// All thirteen components differ, from 0x1000 to 0xD000, so a value taken from the wrong group
// cannot match the expected text.
RecordBuffer sampleRecord(uint8_t selector, const std::string& name = "") {
    RecordBuffer r(name);
    r->selector = selector;
    const uint16_t rgb[3] = {0x1000, 0x2000, 0x3000}, cmyk[4] = {0x4000, 0x5000, 0x6000, 0x7000};
    const uint16_t lab[3] = {0x8000, 0x9000, 0xA000}, hsb[3] = {0xB000, 0xC000, 0xD000};
    std::memcpy(r->rgb, rgb, sizeof rgb);
    std::memcpy(r->cmyk, cmyk, sizeof cmyk);
    std::memcpy(r->lab, lab, sizeof lab);
    std::memcpy(r->hsb, hsb, sizeof hsb);
    return r;
}

// Letting the model write the expected text keeps the cases independent of its format; they
// compare the components that went in.
std::string expectedValue(uint32_t model, const uint16_t* components) {
    char value[kColourValueTextBytes] = {};
    callColourModel301(model, components, value);
    return value;
}

struct FirstValue {
    uint32_t model = 0;
    std::string value;
};
// An unknown id gives model 0 and an empty text instead of a failure, so callers must compare with
// something that is not empty.
FirstValue firstValueOf(ColourTable* table, int16_t id, int32_t which = kColourValueFirst) {
    const ColourObject* object = colourObjectOf(table, id);
    char value[kColourValueTextBytes] = {};
    FirstValue v;
    if (object) object->getValue(&which, &v.model, value);
    v.value = value;
    return v;
}

class ColourSpecRecordsTest : public ColourTest {
protected:
    void SetUp() override {
        ColourTest::SetUp();
        table = newScratchColourTable();
        // The built-in colours must be there, since one case redefines id 5, Cyan. Sea is then
        // added beside them at id 10.
        ASSERT_TRUE(addBuiltInColours(*table->ownedList));
        OrdinaryColour sea = modelColour("Sea", kRgbModel, {0, 0x8000, 0xFFFF});
        int16_t id = kSea;
        ASSERT_EQ(colourListOf(table)->addColourDefinition(sea, &id), kResourceDone);
    }
    void TearDown() override {
        deleteColourTableHolder(&table);
        ColourTest::TearDown();
    }
    ColourTable* table = nullptr;
};

TEST_F(ColourSpecRecordsTest, ARecordDefinesTheValueByItsSelector) {
    // labPresent goes into the record's legacyFlag, while lab is the expected state of mark 0x100
    // on the colour.
    struct Case {
        const char* what;
        int16_t id;
        uint8_t selector;
        uint16_t labPresent;
        uint32_t model;
        bool lab;
    };
    // Selector 15 takes the Lab components when legacyFlag is 2 and the CMYK ones when it is 0.
    // Selector 0 gives HSB for Sea but CMYK for id 5, because the process ink overrides it.
    const Case cases[] = {
        {"RGB", kSea, 1, 0, kRgbModel, false},
        {"HSB", kSea, 0, 0, kHsbModel, false},
        {"CMYK", kSea, 2, 0, kCmykModel, false},
        {"Lab present", kSea, 15, 2, kLabModel, true},
        {"Lab absent falls back to CMYK", kSea, 15, 0, kCmykModel, false},
        {"no library of the selector falls back to CMYK", kSea, 12, 0, kCmykModel, false},
        {"a process ink is kept in CMYK", 5, 0, 0, kCmykModel, false},
    };
    // The rows share one table, so each starts from what the row before left. The row after "Lab
    // present" therefore also shows that mark 0x100 is taken away again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordBuffer r = sampleRecord(c.selector, "Named");
        r->legacyFlag = c.labPresent;
        r->halftoneCode = 6;
        r->flagBits[0] = 1;
        r->flagBit4 = 1;
        ASSERT_TRUE(setColourFromRecord(table, c.id, r.get()));
        const FirstValue v = firstValueOf(table, c.id);
        EXPECT_EQ(v.model, c.model);
        const uint16_t* components = c.model == kRgbModel   ? r->rgb
                                     : c.model == kHsbModel ? r->hsb
                                     : c.model == kLabModel ? r->lab
                                                            : r->cmyk;
        EXPECT_EQ(v.value, expectedValue(c.model, components));
        const auto* object = static_cast<const OrdinaryColour*>(colourObjectOf(table, c.id));
        const bool standard = c.id == 5;
        // Bit 0 comes from flagBits[0] and bit 4 from flagBit4, together 0x11. The standard colour
        // has 0x102 on top, so Sea gives 0x011 and Cyan 0x113 within the mask.
        EXPECT_EQ(object->flags() & 0x11F, 0x11u | (standard ? 0x102u : 0u));
        EXPECT_EQ((object->marks() & 0x100) != 0, c.lab);
        uint8_t screen[24];
        object->halftone(screen);
        // The first four bytes of the 24 hold the halftone number: the record's code 6 comes back
        // as 2, so the two numberings are not the same.
        int32_t halftone;
        std::memcpy(&halftone, screen, 4);
        EXPECT_EQ(halftone, 2);
        // The standard colours keep their names.
        char name[256];
        object->name(name);
        EXPECT_STREQ(name, standard ? "Cyan" : "Named");
    }
    // The temporary record lives to the end of the full expression, so its pointer holds for the
    // whole call.
    EXPECT_FALSE(setColourFromRecord(table, 99, sampleRecord(1).get()));
    EXPECT_EQ(colourErrorWord(), 24);
}

TEST_F(ColourSpecRecordsTest, ASpotInkMadeProcessLeavesTheMultiInkColoursThatUsedIt) {
    MultiInkColour mix;
    mix.setName("Mix");
    int16_t id = kMix;
    ASSERT_EQ(colourListOf(table)->addColourDefinition(mix, &id), kResourceDone);
    InkSourceRecord ink{};
    ink.colourId = kMix;
    ink.inkColourId = kSea;
    // Has to succeed, or the count of 0 at the end would prove nothing about the removal.
    ASSERT_NE(addComponent(table, &ink), 0);
    RecordBuffer r = sampleRecord(1);
    // The setting that makes Sea a process colour, and with that strikes it from the inks of Mix.
    r->flagBits[1] = 1;
    ASSERT_TRUE(setColourFromRecord(table, kSea, r.get()));
    EXPECT_EQ(componentCount(table, kMix), 0);
}

TEST_F(ColourSpecRecordsTest, KindsChangeBetweenModelAndMultiInk) {
    // Kind 1 is a model colour and kind 2 a multi-ink one. A kind outside these and an unknown
    // colour are told apart by the error word.
    EXPECT_FALSE(setColourKind(table, kSea, 3));
    EXPECT_EQ(colourErrorWord(), kColourErrorBadKind);
    EXPECT_FALSE(setColourKind(table, 99, 2));
    EXPECT_EQ(colourErrorWord(), 24);

    const FirstValue before = firstValueOf(table, kSea);
    EXPECT_TRUE(setColourKind(table, kSea, 1));
    EXPECT_EQ(firstValueOf(table, kSea).value, before.value) << "already of the kind: unchanged";

    // The object may be replaced by the change, so it is fetched again afterwards; the name
    // carries over.
    ASSERT_TRUE(setColourKind(table, kSea, 2));
    const ColourObject* mix = colourObjectOf(table, kSea);
    ASSERT_NE(mix, nullptr);
    EXPECT_EQ(mix->colourDefinitionType(), ColourDefinitionType::multiInk);
    EXPECT_EQ(mix->colourDefinitionName(), "Sea");
    EXPECT_TRUE(mix->flags() & 0x2);

    // Going back does not restore the old value. The colour returns as RGB white, all components
    // 0xFFFF, and keeps just its name from before.
    ASSERT_TRUE(setColourKind(table, kSea, 1));
    const FirstValue white = firstValueOf(table, kSea);
    const uint16_t full[3] = {0xFFFF, 0xFFFF, 0xFFFF};
    EXPECT_EQ(white.model, kRgbModel);
    EXPECT_EQ(white.value, expectedValue(kRgbModel, full));
    EXPECT_EQ(colourObjectOf(table, kSea)->colourDefinitionName(), "Sea");
}

TEST_F(ColourSpecRecordsTest, ATableIsBuiltFromAListOfRecordsWithinItsBytes) {
    // Names of odd and even length: records are rounded up to even sizes.
    std::vector<uint8_t> list(34, 0);
    for (const char* name : {"Moss", "Sand", "Ochre"}) {
        RecordBuffer r = sampleRecord(1, name);
        list.insert(list.end(), r.bytes.begin(), r.bytes.end());
        // With their zeros Moss takes 5 bytes and Ochre 6, so one of the two needs this padding
        // whatever the size of the fixed part. The 34 bytes before the records are even already.
        if (list.size() % 2) list.push_back(0);
    }
    // The number of records goes into byte 1 of the leading bytes.
    list[1] = 3;
    Handle block = HandleNew(int32_t(list.size()));
    std::memcpy(*block, list.data(), list.size());
    ColourTable* built = colourTableFromRecords(block);
    ASSERT_NE(built, nullptr);
    for (const char* name : {"Moss", "Sand", "Ochre"}) EXPECT_NE(colourIdOfName(built, name, 0), kNoColour) << name;
    deleteColourTableHolder(&built);

    // A count past the bytes stops at the end; a name without its zero ends with them.
    list[1] = 9;
    list.resize(list.size() - 1);
    // The handle is the sole argument of the reader, so its size is the limit the reader has to
    // keep to and must shrink with the list.
    HandleSetSize(block, int32_t(list.size()));
    std::memcpy(*block, list.data(), list.size());
    built = colourTableFromRecords(block);
    ASSERT_NE(built, nullptr);
    // Just the first record is looked up, as it lies well before the cut.
    EXPECT_NE(colourIdOfName(built, "Moss", 0), kNoColour);
    deleteColourTableHolder(&built);
    // Building a table does not take over the handle: the case used it for two tables and disposes
    // of it itself.
    HandleDispose(block);
}

TEST_F(ColourSpecRecordsTest, ATableIsRebuiltFromTheRecordListItGives) {
    Handle list = nullptr;
    // The caller owns the list it gets. It is disposed of before the built table is read, so the
    // table must not depend on it.
    ASSERT_NE(legacyColourList(table, &list), 0);
    ColourTable* built = colourTableFromRecords(list);
    HandleDispose(list);
    ASSERT_NE(built, nullptr);
    // Found by name, because the rebuilt table need not give Sea its old id.
    const FirstValue sea = firstValueOf(built, colourIdOfName(built, "Sea", 0));
    EXPECT_EQ(sea.model, kRgbModel);
    EXPECT_EQ(sea.value, firstValueOf(table, kSea).value);
    deleteColourTableHolder(&built);
}

using NewColourFromRecordTest = ApplicationColoursTest;

TEST_F(NewColourFromRecordTest, ANewColourGivesItsIdAndIsKeptInTheDefaults) {
    RecordBuffer r = sampleRecord(2, "Fresh");
    ASSERT_TRUE(newColourFromRecord(r.get()));
    const int16_t id = colourIdOfName(application, "Fresh", 0);
    ASSERT_NE(id, kNoColour);
    // The record gets the low byte of the id: an id of 300 would have to read 44 here.
    EXPECT_EQ(r->colourId, uint8_t(id));
    // Reading into a fresh list shows that the colour was stored in the defaults and not merely
    // added to the table in memory.
    ColourResourceList reread;
    ASSERT_TRUE(loadDefaultColourList(reread));
    EXPECT_NE(reread.findColourByName("Fresh"), reread.end());
}

TEST_F(LibraryBooksTest, VerifyingATableBringsSpotColoursToTheirLibrary) {
    OrdinaryColour named = modelColour("Swatchbook 101 C", kRgbModel, {0x1000, 0x2000, 0x3000});
    const uint32_t spot = 1;
    const int32_t on = 1;
    named.setProperty(&spot, &on);
    const int16_t id = addColour(named);
    // Read before verifying, which replaces the first value of the colour.
    const FirstValue before = firstValueOf(table, id);
    EXPECT_EQ(verifyColourTable(table), 1);
    const FirstValue primary = firstValueOf(table, id);
    // The number 101 in the name becomes the key in the library model. The RGB value the colour
    // had is not lost but moves to the second value.
    EXPECT_EQ(primary.model, kCoated);
    EXPECT_EQ(primary.value, "NAM=101");
    const FirstValue alternate = firstValueOf(table, id, kColourValueSecond);
    EXPECT_EQ(alternate.model, before.model);
    EXPECT_EQ(alternate.value, before.value);
}

}  // namespace
