/*
 * Exercises trap records at three levels: a bare store that hands out ids, the stream and legacy
 * forms it is filled from, and the lookups that turn an object and background colour into a trap
 * value or its text. Tests that need a colour table take it from the fixture and reach the same
 * records through its store. The application's trap settings and the automatic trap callback are
 * shared by the whole program, so the fixture puts them back after each test. The legacy tests
 * build their input bytes by hand and can also write them out as fuzz seeds.
 */
#include "colour/trap_records.h"

#include <cstring>
#include <string>
#include <vector>

#include "colour/colour_state_stack.h"
#include "colour/colour_table_queries.h"
#include "colour/tests/colour_test_support.h"
#include "document/trap_settings.h"
#include "fileformat/file_error.h"
#include "fileformat/handle_stream.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "toolbox/fuzz/seed_files.h"

namespace {

// Flags default to 0 here, while records read from a stream or imported in these tests are
// expected with 1, so those expectations must pass it explicitly.
TrapRecord trap(int16_t object, int16_t background, uint16_t variant, int32_t value, int32_t flags = 0) {
    return makeTrapRecord(object, background, variant, value, flags);
}

// The pointer is good only until the end of the full expression when the argument is a temporary,
// as in ptr(trap(...)). Use it directly in a call and never keep it in a variable.
const TrapRecord* ptr(const TrapRecord& r) { return &r; }

// A table of the standard colours, whose trap store starts empty; the trapping preferences
// are the program's defaults.
class TrapRecordsTest : public ColourTest {
protected:
    void SetUp() override {
        ColourTest::SetUp();
        table = newScratchColourTable();
        ASSERT_TRUE(addBuiltInColours(*table->ownedList));
        applicationTrapSettings() = TrapSettings{};
    }
    // The table goes before the base fixture is torn down, and the settings and callback are reset
    // so that a later test does not inherit them.
    void TearDown() override {
        deleteColourTableHolder(&table);
        applicationTrapSettings() = TrapSettings{};
        setAutomaticTrapValue(nullptr);
        ColourTest::TearDown();
    }
    TrapStore& store() { return *trapStoreOf(table); }
    ColourTable* table = nullptr;
};

TEST_F(TrapRecordsTest, TheStoreKeepsItsIdsAndRecordsInStep) {
    TrapStore s;
    EXPECT_EQ(s.addTrapRecordWithNewId(trap(1, 2, kGeneralTrapVariant, 5)), 1);
    EXPECT_EQ(s.addTrapRecordWithNewId(trap(1, 3, kGeneralTrapVariant, 6)), 2);
    // Ids are passed by address, so each value needs a variable of its own. At this point ids 1
    // and 2 are taken.
    const int32_t taken = 2, zero = 0, seven = 7, nine = 9, one = 1;
    EXPECT_EQ(s.insertTrapRecord(&taken, trap(9, 9, 0, 0)), 0) << "an id in use";
    EXPECT_EQ(s.insertTrapRecord(&zero, trap(9, 9, 0, 0)), 0) << "ids are positive";
    EXPECT_EQ(s.insertTrapRecord(&seven, trap(4, 5, 6, 7)), 7);
    EXPECT_EQ(s.removeTrapRecordFromStore(&one), 1);
    EXPECT_EQ(s.removeTrapRecordFromStore(&nine), 0);
    EXPECT_EQ(s.addTrapRecordWithNewId(trap(8, 8, 0, 0)), 1) << "a removed id is free again";
    // With 1, 2 and 7 in use the lowest free id is 3, not one past the highest.
    EXPECT_EQ(s.addTrapRecordWithNewId(trap(8, 9, 0, 0)), 3);
    EXPECT_FALSE(s.replaceTrapRecord(&nine, trap(0, 0, 0, 0)));
    EXPECT_TRUE(s.replaceTrapRecord(&seven, trap(4, 5, 6, 70)));
    // The unary plus passes a copy of the value, so the macro does not bind a reference to the
    // record's field.
    EXPECT_EQ(+s.find(7)->second.word6, 70);

    TrapStore copy;
    copy.assignTrapStore(s);
    // Assigning a store to itself must leave it whole. The next checks would see 0 records, and 1
    // as the next id, if the assignment cleared the target first.
    copy.assignTrapStore(copy);
    ASSERT_EQ(copy.size(), 4u);
    // The copy holds ids 1, 2, 3 and 7, so the next one given is 4.
    EXPECT_EQ(copy.addTrapRecordWithNewId(trap(0, 0, 0, 0)), 4) << "the copy's ids are taken as well";
}

TEST_F(TrapRecordsTest, TheStoreReadsItsStreamForm) {
    HandleStream out(0, HandleStream::kDefaultGrowthStep);
    // The stream form is a 32-bit count, then for each record its id, object, background, variant,
    // value and flags. The variant goes out as -4 and is expected back as kGeneralTrapVariant.
    out.write(int32_t(3));
    for (int32_t id : {5, 5, 8}) {
        out.write(id);
        out.write(int16_t(id)).write(int16_t(-4)).write(int16_t(-4)).write(int32_t(id * 10)).write(int32_t(1));
    }
    Handle stored = out.fitHandleToData();
    {
        HandleStream in(stored, false);
        TrapStore s;
        s.readTrapStore(in);
        ASSERT_EQ(s.size(), 2u) << "the second record of id 5 is refused";
        EXPECT_EQ(s.find(5)->second, trap(5, -4, kGeneralTrapVariant, 50, 1));
        EXPECT_EQ(+s.find(8)->second.word6, 80);
    }
    {
        // A count larger than the records ends the read at the stream's end.
        HandleStream in(stored, false);
        TrapStore s;
        // The count is changed after the stream was made but before it is read, so this relies on
        // the stream reading the handle's bytes in place.
        HandleAs<int32_t>(stored)[0] = 1000;
        EXPECT_THROW(s.readTrapStore(in), FileErrorB);
        HandleAs<int32_t>(stored)[0] = -1;
        HandleStream again(stored, false);
        // A negative count is told apart from a short stream: it raises TrapStoreDamaged, not the
        // stream's own error.
        EXPECT_THROW(s.readTrapStore(again), TrapStoreDamaged);
    }
    // Three streams have read this handle and it is disposed once here, so none of them may take
    // it over.
    HandleDispose(stored);
}

TEST_F(TrapRecordsTest, RecordsAreFoundAddedAndWrittenByTheirPair) {
    // Records are built with the unsigned variant while the lookups take a signed one, hence the
    // cast.
    const int16_t general = int16_t(kGeneralTrapVariant);
    const int32_t pair = addTrapRecord(table, ptr(trap(5, 6, kGeneralTrapVariant, 100)));
    ASSERT_GT(pair, 0);
    EXPECT_EQ(findTrapRecord(table, 5, 6, 7), pair) << "a variant colour falls back on the general record";
    EXPECT_EQ(findTrapRecord(table, 5, 6, general), pair);
    // A pair has a direction: a record for 5 over 6 does not answer for 6 over 5.
    EXPECT_EQ(findTrapRecord(table, 6, 5, general), 0);
    EXPECT_EQ(findTrapRecord(table, -2, 6, general), 0);

    // A variant colour over a pair with only a general record gets a record of its own.
    const int32_t variant = addTrapRecord(table, ptr(trap(5, 6, 7, 200)));
    EXPECT_NE(variant, pair);
    EXPECT_EQ(findTrapRecord(table, 5, 6, 7), variant);
    EXPECT_EQ(findTrapRecord(table, 5, 6, general), pair);
    // A general record over a general record is written over it.
    EXPECT_EQ(addTrapRecord(table, ptr(trap(5, 6, kGeneralTrapVariant, 300))), pair);
    EXPECT_EQ(store().size(), 2u);

    TrapRecord got;
    EXPECT_EQ(readTrapRecord(table, pair, &got), 1);
    EXPECT_EQ(+got.word6, 300);
    EXPECT_EQ(readTrapRecord(table, 0, &got), 0);
    EXPECT_EQ(peekColourThirdError(), 9);
    EXPECT_EQ(readTrapRecord(table, 99, &got), 0);
    // An id that is merely absent fails without an error code, whereas 0 or a negative id gives 9.
    // Callers must look at the return value, not just at the error.
    EXPECT_EQ(peekColourThirdError(), 0);

    EXPECT_EQ(writeTrapRecord(table, pair, ptr(trap(5, 7, kGeneralTrapVariant, 1))), 0);
    EXPECT_EQ(peekColourThirdError(), 11) << "a write may not change the pair";
    EXPECT_EQ(writeTrapRecord(table, variant, ptr(trap(5, 6, 8, 1))), 0);
    EXPECT_EQ(peekColourThirdError(), 11) << "nor a variant colour";
    EXPECT_EQ(writeTrapRecord(table, pair, ptr(trap(5, 6, 8, 1))), 1) << "a general record takes any variant";
    EXPECT_EQ(writeTrapRecord(table, -1, ptr(trap(5, 6, 8, 1))), 0);
    EXPECT_EQ(peekColourThirdError(), 9);

    EXPECT_EQ(removeTrapRecord(table, &variant), 1);
    EXPECT_EQ(removeTrapRecord(table, &variant), 0);
    EXPECT_EQ(store().size(), 1u);
}

// The type column picks the form of the answer: 0 gives the value as recorded, 1 a code for the
// kind of trap and 2 an amount. The custom output is 1 when the pair's own record decides, so a
// recorded kTrapDefault still gives 0.
TEST_F(TrapRecordsTest, TheTrapOfAPair) {
    applicationTrapSettings().defaultAmount = 0x3000;
    applicationTrapSettings().unknownBackgroundAmount = 0x5000;
    // Static, so that the lambda below can read it without a capture. Each case sets it before
    // asking.
    static int32_t automatic;
    setAutomaticTrapValue([](ColourTable*, int16_t, Fixed, int16_t, Fixed) { return automatic; });
    struct Case {
        const char* what;
        int32_t recorded;  // 0: no record
        uint8_t preferenceFlags;
        int16_t background;
        int32_t automaticValue;
        int32_t type;
        int32_t want;
        int32_t custom;
    };
    // With kTrapAutoAmountReversed recorded and a default amount of 0x3000, type 2 gives -0x3000.
    // With no record and an automatic value of -0x1000, type 1 gives the reversed code and type 2
    // gives -0x1000 itself.
    const Case cases[] = {
        {"own amount, as stored", 0x10000, 0, 6, 0, 0, 0x10000, 1},
        {"own amount, as amount", 0x10000, 0, 6, 0, 2, 0x10000, 1},
        {"no record", 0, 0, 6, 0, 0, kTrapDefault, 0},
        {"no record, knock out by preference", 0, kTrapUnrecordedPairsKnockOut, 6, 0, 0, kTrapKnockout, 0},
        {"no record, knock out as amount", 0, kTrapUnrecordedPairsKnockOut, 6, 0, 2, 0, 0},
        {"unknown background, amount", 0, 0, -4, 0, 2, 0x5000, 0},
        {"unknown background, code", 0, 0, -4, 0, 1, kTrapIndeterminate, 0},
        {"automatic negative", 0, 0, 6, -0x1000, 1, kTrapAutoAmountReversed, 0},
        {"automatic positive", 0, 0, 6, 0x1000, 1, kTrapAutoAmount, 0},
        {"automatic zero", 0, 0, 6, 0, 1, kTrapKnockout, 0},
        {"automatic overprint", 0, 0, 6, kTrapOverprint, 1, kTrapOverprint, 0},
        {"automatic amount", 0, 0, 6, -0x1000, 2, -0x1000, 0},
        {"recorded reversed auto", kTrapAutoAmountReversed, 0, 6, 0, 2, -0x3000, 1},
        {"recorded auto", kTrapAutoAmount, 0, 6, 0, 2, 0x3000, 1},
        {"recorded knockout", kTrapKnockout, 0, 6, 0, 2, 0, 1},
        {"recorded default", kTrapDefault, 0, 6, 0x2000, 2, 0x2000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case uses object colour 5, so a record left from the case before would answer for
        // a case that wants none.
        store().assignTrapStore(TrapStore());
        if (c.recorded) addTrapRecord(table, ptr(trap(5, c.background, kGeneralTrapVariant, c.recorded)));
        applicationTrapSettings().flags = c.preferenceFlags;
        automatic = c.automaticValue;
        int32_t custom = 0;
        EXPECT_EQ(trapValue(int16_t(kGeneralTrapVariant), table, 5, c.background, c.type, &custom), c.want);
        EXPECT_EQ(custom, c.custom);
    }
}

TEST_F(TrapRecordsTest, TrapTexts) {
    struct Case {
        int32_t recorded;
        std::string want;
    };
    // Amounts are 16.16 fixed point: 0x8000 / 0x10000 is 0.5 and -0x24000 / 0x10000 is -2.25. The
    // star marks a trap that comes from the pair's own record, so kTrapDefault has none. For
    // 0x250000, which is 37, the number is left out and just the star remains.
    const Case cases[] = {
        {kTrapOverprint, "Overprint *"},   {kTrapOverprintShown, "Overprint *"}, {kTrapKnockout, "Knockout *"},
        {kTrapDefault, "Knockout"},        {0x8000, "0.5 *"},                    {-0x24000, "-2.25 *"},
        {0x250000, " *"},                  {kTrapIndeterminate, "Indeterminate *"},
    };
    // The default trap shows the automatic amount, which is 0 without an output layer.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        store().assignTrapStore(TrapStore());
        addTrapRecord(table, ptr(trap(5, 6, kGeneralTrapVariant, c.recorded)));
        char text[64];
        EXPECT_EQ(trapValueText(table, 5, 6, int16_t(kGeneralTrapVariant), sizeof text, text), 1);
        EXPECT_EQ(text, c.want);
    }

    char text[64];
    StringRef ref = 0;
    // This reads the record left by the last case of the loop, kTrapIndeterminate, so that case
    // must stay last.
    EXPECT_EQ(apiTrapValueText(table, 5, 6, 7, sizeof text, &ref, text), 0);
    EXPECT_EQ(StringRefText(ref), "Indeterminate *") << "the general record answers for the variant";
    delete String::fromRef(ref);
    struct Refusal {
        int16_t object, background, variant;
        StringRef* ref;
        char* out;
        int32_t code;
    };
    // Each row spoils one argument, and the code tells which. A background of -4 is refused here
    // although trapValue accepts it as the unknown background.
    const Refusal refusals[] = {
        {-1, 6, 7, &ref, text, 5}, {5, -4, 7, &ref, text, 6},       {5, 6, -4, &ref, text, 7},
        {5, 6, 7, nullptr, text, 9}, {5, 6, 7, &ref, nullptr, 10},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.code);
        EXPECT_EQ(apiTrapValueText(table, r.object, r.background, r.variant, sizeof text, r.ref, r.out), r.code);
    }
}

// Legacy colour records (50 bytes and a name each, from byte 34) and their 10-byte trap
// entries.
struct LegacyRecords {
    std::vector<uint8_t> records = std::vector<uint8_t>(34);
    std::vector<uint8_t> entries;
    // The colour id is byte 0 and the index of the first trap entry is bytes 48 and 49, in the
    // machine's own byte order. A chain head of -1 means no entries.
    void record(uint8_t colourId, int16_t chainHead, const std::string& name) {
        std::vector<uint8_t> r(50);
        r[0] = colourId;
        memcpy(&r[48], &chainHead, 2);
        r.insert(r.end(), name.begin(), name.end());
        r.push_back(0);
        // Keeps each record at an even length: "Red" and its zero take 4 bytes, while "Ab" and its
        // zero take 3 and need one more.
        if (name.size() % 2 == 0) r.push_back(0);
        records.insert(records.end(), r.begin(), r.end());
    }
    // Layout: flags in bytes 0-1, value in 2-5, background in 6, and the index of the next entry
    // in 8-9, with -1 ending the chain. Byte 7 stays zero.
    void entry(uint16_t flags, int32_t value, uint8_t background, int16_t next) {
        uint8_t e[10] = {};
        memcpy(e, &flags, 2);
        memcpy(e + 2, &value, 4);
        e[6] = background;
        memcpy(e + 8, &next, 2);
        entries.insert(entries.end(), e, e + 10);
    }
    // The legacy_traps_fuzz input: the records' length in two bytes, high first, then the
    // records and the entries.
    bool writeSeed(const std::string& name) const {
        // The length has just two bytes, so a seed's records must stay below 65536 bytes.
        std::vector<uint8_t> input{uint8_t(records.size() >> 8), uint8_t(records.size())};
        input.insert(input.end(), records.begin(), records.end());
        input.insert(input.end(), entries.begin(), entries.end());
        return writeSeedIfAsked("colour/fuzz/seeds", "legacy_traps_fuzz", name, input);
    }
};

Handle handleOf(const std::vector<uint8_t>& bytes) {
    Handle h = HandleNew(int32_t(bytes.size()));
    memcpy(*h, bytes.data(), bytes.size());
    return h;
}

// Red starts at entry 0 and goes on to entry 1, Blue! has no chain, and Ab starts at entry 2,
// which names itself as next. A background byte of 0xFF comes in as -4.
TEST_F(TrapRecordsTest, LegacyTrapChainsAreImported) {
    LegacyRecords legacy;
    legacy.record(5, 0, "Red");
    legacy.record(6, -1, "Blue!");
    legacy.record(7, 2, "Ab");
    legacy.entry(0, 0x8000, 6, 1);
    legacy.entry(2, 0x1234, 0xFF, -1);  // overprint, whatever the value
    legacy.entry(0, 0x4000, 5, 2);      // a chain that meets itself
    EXPECT_TRUE(legacy.writeSeed("three-chains"));
    Handle records = handleOf(legacy.records), entries = handleOf(legacy.entries);
    // Without entries the import returns 0 and must add nothing, as the comparison below covers
    // the whole store.
    EXPECT_EQ(importLegacyTraps(table, records, nullptr), 0);
    EXPECT_EQ(importLegacyTraps(table, records, entries), 1);
    std::vector<TrapRecord> got;
    for (const auto& [id, r] : store()) got.push_back(r);
    const std::vector<TrapRecord> want = {
        trap(5, 6, kGeneralTrapVariant, 0x8000, 1),
        trap(5, -4, kGeneralTrapVariant, kTrapOverprint, 1),
        trap(7, 5, kGeneralTrapVariant, 0x4000, 1),
    };
    EXPECT_EQ(got, want) << "the looping chain adds its pair once, over the same record";

    // Records cut short and chain heads outside the entries stop the walk, not the program.
    LegacyRecords cut;
    // Chain head 9 lies past the single entry, so this colour adds nothing.
    cut.record(8, 9, "Far");
    cut.record(9, 0, "Cut");
    cut.entry(0, 1, 5, -1);
    // Takes away the "t" and the closing zero of "Cut". Its chain head is valid, so the store
    // stays empty only because the cut record itself is not used.
    cut.records.resize(cut.records.size() - 2);
    EXPECT_TRUE(cut.writeSeed("cut-records"));
    store().assignTrapStore(TrapStore());
    Handle cutRecords = handleOf(cut.records), cutEntries = handleOf(cut.entries);
    EXPECT_EQ(importLegacyTraps(table, cutRecords, cutEntries), 1);
    EXPECT_TRUE(store().empty());
    for (Handle h : {records, entries, cutRecords, cutEntries}) HandleDispose(h);
}

}  // namespace
