/*
 * Checks the queries and edits on a colour table: names, values, properties, settings, halftones,
 * comparison, walks, counts, ids and the choice of the current table. The fixture builds a scratch
 * table with known colours and attaches a log to its list, so a case can see which edits were
 * committed and with which notify byte. One table-driven case runs the queries twice, without a
 * module and with a handler on the hook, to show that the module's answer wins. Unknown colours
 * and bad arguments lead to 0, an error code or the error word, depending on the call.
 */
#include "colour/colour_table_queries.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "colour/colour_list.h"
#include "colour/colour_list_records.h"
#include "colour/colour_objects.h"
#include "colour/colour_table.h"
#include "colour/colour_value_text.h"
#include "colour/tests/colour_test_support.h"
#include "resources/listener_registry.h"
#include "document/tests/scoped_test_document.h"
#include "modules/hook_bus.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "toolbox/api_error.h"

namespace {

constexpr int16_t kAmber = 10, kBlue = 11, kTwin = 12, kMix = 20;

// ASSERT_EQ needs a function that returns void, and on a failure it leaves this helper alone, not
// the case that called it.
void add(ColourTable* table, int16_t id, const ColourDefinition& colour) {
    int32_t out = 0;
    ASSERT_EQ(table->ownedList->addColourDefinition(colour, id, &out), kResourceDone);
}

// Records the change notifications of a list.
struct ChangeLog : ResourceListHandler {
    // Id and notify byte in order of arrival, so a case can check both how many commits there were
    // and how each was announced.
    std::vector<std::pair<int32_t, uint8_t>> changes;
    void changed(ResourceList&, int32_t id, uint8_t notify) override { changes.emplace_back(id, notify); }
};

// A table of the standard colours, two RGB colours, a twin of Blue, and a multi-ink colour
// of cyan (half) and Amber (a quarter).
class ColourTableQueriesTest : public ColourTest {
protected:
    void SetUp() override {
        ColourTest::SetUp();
        table = newScratchColourTable();
        ASSERT_TRUE(addBuiltInColours(*table->ownedList));
        add(table, kAmber, modelColour("Amber", kRgbModel, {0xFFFF, 0xBF00, 0}));
        add(table, kBlue, modelColour("Blue", kRgbModel, {0, 0, 0xFFFF}));
        add(table, kTwin, modelColour("Twin", kRgbModel, {0, 0, 0xFFFF}));
        MultiInkColour mix;
        mix.setName("Mix");
        addInk(mix, 1, 5, 0x8000);
        addInk(mix, 2, kAmber, 0x4000);
        add(table, kMix, mix);
        // Attached last, so the colours added above do not show and a case starts with an empty
        // log.
        table->ownedList->addHandler(&log);
    }
    void TearDown() override {
        // The handler must go while the list still exists: table is not usable for this after the
        // holder is deleted.
        table->ownedList->removeHandler(&log);
        deleteColourTableHolder(&table);
        ColourTest::TearDown();
    }
    // Shares are parts of 0x10000: 0x8000 is a half and 0x4000 a quarter. The four bytes are
    // copied because shareData is raw storage inside the record.
    static void addInk(MultiInkColour& mix, int32_t sourceId, int16_t ink, int32_t share) {
        InkSourceRecord r{};
        r.colourId = kMix;
        r.inkColourId = ink;
        memcpy(r.shareData, &share, 4);
        mix.addInkSourceRecord(sourceId, r);
    }

    ColourTable* table = nullptr;
    ChangeLog log;
};

// One row is one call made twice. Calls that return a value expect 42 from the module, calls that
// return an error code expect 9; the ink share row reduces its answer to a sign and expects 1 both
// times.
struct Query {
    const char* name;
    int16_t hook;
    std::function<int32_t(ColourTable*)> call;
    int32_t without;      // the program's answer
    int32_t with;         // the answer while a module handles the hook
    bool errorPair;       // the module's error becomes lastErrorCode
};

TEST_F(ColourTableQueriesTest, EveryQueryOffersItsHookFirstAndAnswersItselfOtherwise) {
    // Static because the lambdas capture nothing. It also keeps what the module wrote into equal
    // and newId for the checks after the loop.
    static char text[256];
    static int32_t settings[6];
    static uint8_t halftone[24];
    static uint8_t equal;
    static int16_t newId;
    static ReferenceColour reference;
    static uint32_t model;
    // The rows run in order on one table, so their order matters. addColourObject really adds a
    // colour when no module answers, and countColours after it expects 11: six built-in colours,
    // the four of the fixture and the new one. highestColourId stands before that row and still
    // finds kMix.
    const std::vector<Query> queries = {
        {"getColourInfo", 180, [](ColourTable* t) { return getColourInfo(t, kAmber, 0, 256, text); }, 6, 42, false},
        {"setColourName", 181, [](ColourTable* t) { return setColourName(t, kAmber, 0, "Amber"); }, 1, 42, false},
        {"getColourValue", 178,
         [](ColourTable* t) { return getColourValue(t, kAmber, kColourValueFirst, &model, text); }, 1, 42, false},
        {"getColourReference", 182, [](ColourTable* t) { return getColourReference(t, kAmber, &reference); }, 0, 42,
         false},
        {"getColourSettings", 183, [](ColourTable* t) { return getColourSettings(t, kAmber, settings); }, 0, 9, true},
        {"setColourSettings", 184, [](ColourTable* t) { return setColourSettings(t, kAmber, settings); }, 0, 9, true},
        {"getColourHalftone", 185, [](ColourTable* t) { return getColourHalftone(t, kAmber, halftone); }, 0, 9, true},
        {"setColourHalftone", 186, [](ColourTable* t) { return setColourHalftone(t, kAmber, halftone); }, 0, 9, true},
        {"colourHasProperty", 187, [](ColourTable* t) { return colourHasProperty(t, kAmber, 1); }, 1, 42, false},
        {"setColourProperty", 188, [](ColourTable* t) { return setColourProperty(t, kAmber, 4, 0); }, 1, 42, false},
        {"colourFlagsOf", 202, [](ColourTable* t) { return int32_t(colourFlagsOf(t, kAmber)); }, 0, 42, false},
        {"compareColours", 201, [](ColourTable* t) { return compareColours(t, kBlue, t, kTwin, &equal); }, 0, 9, true},
        {"highestColourId", 234, [](ColourTable* t) { return int32_t(highestColourId(t)); }, kMix, 42, false},
        {"firstColourId", 172, [](ColourTable* t) { return int32_t(firstColourId(t, 0)); }, kAmber, 42,
         false},
        {"colourIdOfName", 173, [](ColourTable* t) { return int32_t(colourIdOfName(t, "blue", 0)); }, kBlue, 42,
         false},
        {"addColourObject", 174, [](ColourTable* t) { return addColourObject(t, 0, &newId); }, 0, 9, true},
        {"removeMarkedColours", 177, [](ColourTable* t) { return removeMarkedColours(t); }, 0, 42, false},
        {"countColours", 171, [](ColourTable* t) { return countColours(t, 0x10); }, 11, 42, false},
        {"colourKind", 189, [](ColourTable* t) { return colourKind(t, kMix); }, 2, 42, false},
        {"inkShareOfColour", 195, [](ColourTable* t) { return inkShareOfColour(t, kMix, kAmber) > 0 ? 1 : -1; }, 1,
         1, false},
    };
    for (const Query& q : queries) {
        SCOPED_TRACE(q.name);
        // Without handlers no block is made and the table answers.
        EXPECT_EQ(q.call(table), q.without);
        // The bus runs for the second call alone and is stopped at the end of each row, so the
        // next row begins without handlers again.
        startHookBus();
        uint16_t handle = 0;
        ASSERT_EQ(registerHookHandler(q.hook, handleEveryColourQuery, 1, 100, &handle), 0);
        // Cleared so that a code left by an earlier call cannot pass for the module's error.
        clearLastError();
        EXPECT_EQ(q.call(table), q.with);
        EXPECT_EQ(lastErrorCode(), q.errorPair ? 9 : 0) << "value queries leave the error pair alone";
        unregisterHookHandler(q.hook, handle);
        stopHookBus();
    }
    EXPECT_EQ(equal, 42) << "the module's low byte is the comparison";
    EXPECT_EQ(newId, 42) << "the module's id is the new colour's";
    EXPECT_EQ(countColours(table, 0x10), 11) << "only the program's own addition";
}

TEST_F(ColourTableQueriesTest, InfoTextsFitTheirBufferAndNameTheProcessInks) {
    char out[256] = "untouched";
    // The size must include the ending zero. Amber needs 6 bytes, so 5 gives 0 and leaves the
    // buffer as it was, and 6 is just enough.
    EXPECT_EQ(getColourInfo(table, kAmber, 0, 5, out), 0);
    EXPECT_STREQ(out, "untouched");
    EXPECT_EQ(getColourInfo(table, kAmber, 0, 6, out), 6);
    EXPECT_STREQ(out, "Amber");
    // Info 3 gives the name of a process ink: 12 characters and the zero make 13. Info 1 on the
    // same colour falls back to its plain name.
    EXPECT_EQ(getColourInfo(table, 5, 3, 256, out), int32_t(strlen("Process Cyan")) + 1);
    EXPECT_STREQ(out, "Process Cyan");
    char name[256] = {};
    colourObjectOf(table, 5)->name(name);
    EXPECT_EQ(getColourInfo(table, 5, 1, 256, out), int32_t(strlen(name)) + 1) << "cyan is no ink colour";
    EXPECT_STREQ(out, name);
    // An info number that is not known answers 0, as an unknown colour does, but the colour also
    // sets the error word.
    EXPECT_EQ(getColourInfo(table, kAmber, 7, 256, out), 0);
    EXPECT_EQ(getColourInfo(table, 99, 0, 256, out), 0);
    EXPECT_EQ(colourErrorWord(), 24);
}

TEST_F(ColourTableQueriesTest, NamesChangeOnlyToFreeNames) {
    EXPECT_EQ(setColourName(table, kAmber, 0, "Amber"), 1);
    EXPECT_TRUE(log.changes.empty()) << "its own name: nothing committed";
    EXPECT_EQ(setColourName(table, kAmber, 0, "Blue"), 0);
    // With a third argument of 1 nothing is committed even though Gold is free: the later lookup
    // still finds Amber under its old name.
    EXPECT_EQ(setColourName(table, kAmber, 1, "Gold"), 0) << "only a check";
    EXPECT_EQ(setColourName(table, kAmber, 0, nullptr), 0);
    EXPECT_EQ(colourErrorWord(), 30);
    EXPECT_EQ(setColourName(table, 99, 0, "Gold"), 0);
    EXPECT_EQ(colourErrorWord(), 24);
    // A name takes at most 255 bytes: a longer one is refused whole, never cut.
    const std::string full(255, 'g'), over(256, 'g');
    EXPECT_EQ(setColourName(table, kAmber, 0, over.c_str()), 0);
    EXPECT_EQ(colourErrorWord(), kColourErrorNameTooLong);
    EXPECT_EQ(colourIdOfName(table, over.c_str(), 0), kNoColour);
    EXPECT_EQ(colourIdOfName(table, "Amber", 0), kAmber) << "the old name stays";
    EXPECT_TRUE(log.changes.empty());
    // The longest name accepted: with its zero it fills the 256 bytes of out exactly.
    EXPECT_EQ(setColourName(table, kAmber, 0, full.c_str()), 1);
    char out[256] = {};
    EXPECT_EQ(getColourInfo(table, kAmber, 0, 256, out), 256) << "the length with its end";
    EXPECT_EQ(std::string(out), full);
    // Drops the entry of the rename to the long name, so the count of 1 below belongs to Gold
    // alone.
    log.changes.clear();
    EXPECT_EQ(setColourName(table, kAmber, 0, "Gold"), 1);
    // Lookup by name ignores case, so gold finds Gold.
    EXPECT_EQ(colourIdOfName(table, "gold", 0), kAmber);
    EXPECT_EQ(colourIdOfName(table, "Amber", 0), kNoColour);
    ASSERT_EQ(log.changes.size(), 1u);
    EXPECT_EQ(log.changes[0], std::make_pair(int32_t(kAmber), uint8_t(1)));
}

TEST_F(ColourTableQueriesTest, ALockedRecordOrListKeepsItsName) {
    ColourResource* amber = colourEntryOf(table, kAmber);
    ASSERT_TRUE(amber);
    amber->registry().setLocked(true);
    // A lock has its own answer, 4, apart from 1 for done and 0 for a refused name. The attempt
    // must leave neither a new name nor a log entry.
    EXPECT_EQ(setColourName(table, kAmber, 0, "Gold"), 4) << "the record alone is locked";
    EXPECT_EQ(colourIdOfName(table, "Amber", 0), kAmber);
    EXPECT_TRUE(log.changes.empty());
    // Unlocked first so that the next refusals come from the lock on the list alone.
    amber->registry().setLocked(false);
    ColourResource* cyan = colourEntryOf(table, 5);
    ASSERT_TRUE(cyan);
    listOf(table).listeners().setLocked(true);
    // The lock of cyan's own record is not touched here. The record counts as locked through its
    // list and is free again once the list is.
    EXPECT_TRUE(colourRecordLocked(*cyan)) << "a locked list locks its records";
    EXPECT_EQ(setColourName(table, kAmber, 0, "Gold"), 4);
    listOf(table).listeners().setLocked(false);
    EXPECT_FALSE(colourRecordLocked(*cyan));
    EXPECT_EQ(setColourName(table, kAmber, 0, "Gold"), 1);
}

TEST_F(ColourTableQueriesTest, PropertiesCommitQuietlyOnlyForTheirOwnSet) {
    // Property 101 answers 0 although it is committed, as the first log entry shows, so this
    // answer alone does not mean that nothing happened.
    EXPECT_EQ(setColourProperty(table, kAmber, 101, 1), 0);
    EXPECT_EQ(setColourProperty(table, kAmber, 4, 1), 1);
    EXPECT_EQ(colourHasProperty(table, kAmber, 4), 1);
    EXPECT_EQ(setColourProperty(table, 99, 4, 1), 0);
    EXPECT_EQ(colourHasProperty(table, 99, 4), 0);
    // Two entries for three calls: the unknown colour 99 commits nothing. Property 101 arrives
    // with notify byte 0 and property 4 with 1.
    ASSERT_EQ(log.changes.size(), 2u);
    EXPECT_EQ(log.changes[0].second, 0);
    EXPECT_EQ(log.changes[1].second, 1);
}

TEST_F(ColourTableQueriesTest, SettingsAndHalftoneRecordsCheckTheirArguments) {
    const int32_t in[6] = {1, 2, 3, 4, 5, 6};
    int32_t out[6] = {};
    EXPECT_EQ(setColourSettings(table, kAmber, in), 0);
    EXPECT_EQ(getColourSettings(table, kAmber, out), 0);
    EXPECT_EQ(memcmp(in, out, sizeof in), 0);
    uint8_t halftone[24] = {2, 0, 0, 0, 9};
    uint8_t back[24] = {};
    EXPECT_EQ(setColourHalftone(table, kBlue, halftone), 0);
    EXPECT_EQ(getColourHalftone(table, kBlue, back), 0);
    EXPECT_EQ(memcmp(halftone, back, sizeof back), 0);
    // Holds an answer already given: the calls run while the array is built, not in the loop.
    struct Case {
        int32_t answer;
        int32_t expected;
    };
    // A bad colour gives 5, whether negative, unknown or of a kind without a halftone such as
    // kMix, and a null record gives 6. The calls run in the order written, so the last error
    // checked below comes from the kMix row.
    const Case cases[] = {
        {getColourSettings(table, int16_t(-4), out), 5},
        {getColourSettings(table, kAmber, nullptr), 6},
        {getColourSettings(table, 99, out), 5},
        {setColourSettings(table, 99, in), 5},
        {getColourHalftone(table, kMix, back), 5},
    };
    for (const Case& c : cases) EXPECT_EQ(c.answer, c.expected);
    EXPECT_EQ(lastErrorCode(), 5);
}

TEST_F(ColourTableQueriesTest, ComparisonLooksAtKindValuesAndRecords) {
    // Starts at 9, which is neither answer, so a comparison that wrote nothing would show.
    uint8_t equal = 9;
    EXPECT_EQ(compareColours(table, kBlue, table, kBlue, &equal), 0);
    EXPECT_EQ(equal, 1);
    EXPECT_EQ(compareColours(table, kBlue, table, kTwin, &equal), 0);
    EXPECT_EQ(equal, 1) << "the names differ, the colours do not";
    EXPECT_EQ(compareColours(table, kBlue, table, kAmber, &equal), 0);
    EXPECT_EQ(equal, 0);
    EXPECT_EQ(compareColours(table, kBlue, table, kMix, &equal), 0);
    EXPECT_EQ(equal, 0) << "different kinds";
    // Just the first setting is 7 and the other five are 0. One differing record is enough to make
    // Blue and Twin unequal although their values still agree.
    const int32_t in[6] = {7};
    setColourSettings(table, kTwin, in);
    EXPECT_EQ(compareColours(table, kBlue, table, kTwin, &equal), 0);
    EXPECT_EQ(equal, 0) << "the settings differ";

    // Comparison works across tables: id 3 here has another id and name than Blue but the same
    // value, and counts as equal.
    ColourTable* other = newScratchColourTable();
    add(other, 3, modelColour("Also blue", kRgbModel, {0, 0, 0xFFFF}));
    EXPECT_EQ(compareColours(table, kBlue, other, 3, &equal), 0);
    EXPECT_EQ(equal, 1);
    // The code is the position of the bad argument plus 3: 5 for the first colour, 7 for the
    // second, 8 for the missing result.
    EXPECT_EQ(compareColours(table, 99, other, 3, &equal), 5);
    EXPECT_EQ(compareColours(table, kBlue, other, 4, &equal), 7);
    EXPECT_EQ(compareColours(table, kBlue, other, int16_t(-4), &equal), 7);
    EXPECT_EQ(compareColours(table, kBlue, other, 3, nullptr), 8);
    deleteColourTableHolder(&other);
}

TEST_F(ColourTableQueriesTest, WalksCountsAndRemovalOfMarkedColours) {
    // An empty table is no error for a walk: it answers kNoColour, and the removal answers 0.
    ColourTable* empty = newScratchColourTable();
    EXPECT_EQ(highestColourId(empty), kNoColour);
    EXPECT_EQ(removeMarkedColours(empty), 0);
    EXPECT_EQ(firstColourId(empty, 0), kNoColour);
    deleteColourTableHolder(&empty);

    EXPECT_EQ(nextColourId(table, 0, kAmber), 1) << "name order: Black after Amber";
    // 0x08 asks for colours that have one of the properties named by the low bits; with no such
    // bit nothing can match.
    EXPECT_EQ(countColours(table, 0x08), 0) << "no property selected";
    setColourProperty(table, kAmber, 4, 1);
    setColourProperty(table, kBlue, 107, 1);
    // Bit 0x02 finds one of the two colours just changed, and adding 0x04 finds both.
    EXPECT_EQ(countColours(table, 0x08 | 0x02), 1);
    EXPECT_EQ(countColours(table, 0x08 | 0x02 | 0x04), 2);
    // Those with none of the three and those with any of them make up the table.
    EXPECT_EQ(countColours(table, 0) + countColours(table, 0x08 | 0x07), countColours(table, 0x10));
    // At least two colours have a property now, so those without one number at most the total
    // minus 2.
    EXPECT_LT(countColours(table, 0), countColours(table, 0x10) - 1);

    // Properties do not make a colour removable; the deletable mark does, and no colour has it
    // yet.
    EXPECT_EQ(removeMarkedColours(table), 0);
    // Blue, with id 11, lies between the marked ids 10 and 12, so the removal must go on past the
    // first deletion and still spare an unmarked neighbour.
    for (int16_t id : {kAmber, kTwin}) {
        ColourObject* object = colourObjectOf(table, id);
        object->setMarks(object->marks() | kColourMarkDeletable);
    }
    EXPECT_EQ(removeMarkedColours(table), 2);
    EXPECT_FALSE(colourIdExists(table, kAmber));
    EXPECT_FALSE(colourIdExists(table, kTwin));
    EXPECT_TRUE(colourIdExists(table, kBlue));
}

TEST_F(ColourTableQueriesTest, KindsSharesAndNewColourObjects) {
    EXPECT_EQ(colourKind(table, kAmber), 1);
    EXPECT_EQ(colourKind(table, 99), 0);
    EXPECT_EQ(colourErrorWord(), 24);
    // The fixture stores kMix as a multi-ink colour, which the dereference relies on.
    const auto& mix = *dynamic_cast<MultiInkColour*>(colourObjectOf(table, kMix));
    // A share is the component of the ink.
    const int32_t cyanShare = inkShareOfColour(table, kMix, 5);
    InkSourceRecord component;
    ASSERT_TRUE(mix.inkSourceRecord(cyanShare, component));
    EXPECT_EQ(component.inkColourId, 5);
    // 0 stands for no component, both for a colour that is not among the inks and for one that has
    // no inks.
    EXPECT_EQ(inkShareOfColour(table, kMix, kBlue), 0) << "not an ink of the mix";
    EXPECT_EQ(inkShareOfColour(table, kAmber, 5), 0) << "not a multi-ink colour";
    EXPECT_EQ(inkCount(mix), 2);
    // Cyan with id 5 comes before Amber with id 10.
    EXPECT_EQ(firstInkShare(mix), cyanShare) << "the lowest ink id";
    // As 16 bits this is negative, but its low bits are cyan's id 5, so the lookup must compare
    // the whole value.
    const int16_t noInk = int16_t(0x8005);
    EXPECT_EQ(inkShare(mix, &noInk), 0);

    int16_t id = 0;
    EXPECT_EQ(addColourObject(table, 2, &id), 5);
    EXPECT_EQ(addColourObject(table, 1, nullptr), 6);
    EXPECT_EQ(addColourObject(table, 1, &id), 0);
    // The numbering differs: 1 passed to addColourObject makes a multi-ink colour, which
    // colourKind reports as 2.
    EXPECT_EQ(colourKind(table, id), 2);
}

TEST_F(ColourTableQueriesTest, ReferencesSplitTheReferenceValue) {
    // Filled beforehand so that the failed query is seen to clear the record.
    ReferenceColour ref{7, {1, 2, 3}};
    EXPECT_EQ(getColourReference(table, kAmber, &ref), 0) << "no reference value";
    EXPECT_EQ(ref, ReferenceColour{});
    const std::string lab = colourValue(kLabModel, {100, 200, 300});
    // Addresses the reference slot, so the colour's first value stays as it is and the query finds
    // something to split.
    int32_t which = kColourValueReference;
    uint32_t labModel = kLabModel;
    colourObjectOf(table, kAmber)->setValue(&which, &labModel, lab.c_str());
    EXPECT_NE(getColourReference(table, kAmber, &ref), 0);
    EXPECT_EQ(ref.kind, kReferenceLab);
    EXPECT_EQ(ref.c[0], 100);
    EXPECT_EQ(ref.c[2], 300);
}

TEST_F(ColourTableQueriesTest, TablesOfDocumentsAndOfTheApplication) {
    ColourTable* application = applicationColourTable();
    ASSERT_TRUE(application);
    // 0x8000 in place of a document index selects the application's table.
    EXPECT_EQ(colourTableOfDocument(int16_t(0x8000)), application);
    EXPECT_EQ(currentColourTable(), application) << "no document open";
    EXPECT_EQ(colourTableOfDocument(300), nullptr) << "no such document";
    {
        // Lives until the end of the block, and meanwhile its table is the current one.
        ScopedTestDocument document;
        ColourTable* own = colourTableOfDocument(document.index());
        ASSERT_TRUE(own);
        EXPECT_NE(own, application);
        EXPECT_EQ(currentColourTable(), own);
        // One past the open document gives null, not the current or the application's table.
        EXPECT_EQ(colourTableOfDocument(int16_t(document.index() + 1)), nullptr);
        EXPECT_EQ(highestColourId(nullptr), highestColourId(own)) << "a null table is the current one";
        ColourTable* none = nullptr;
        // A null pointer is filled in with the current table.
        EXPECT_TRUE(ensureColourTable(&none));
        EXPECT_EQ(none, own);
    }
}

TEST_F(ColourTableQueriesTest, IdsComeFromTheTablesPool) {
    const int32_t first = allocateColourId(table);
    EXPECT_GT(first, 0);
    const int32_t wanted = first + 5;
    // Reserving answers with the id when it was free and with 0 when it was not.
    EXPECT_EQ(reserveColourId(table, &wanted), wanted);
    EXPECT_EQ(reserveColourId(table, &wanted), 0) << "taken already";
    // A negative id lies outside the pool and is refused like a taken one.
    const int32_t outside = -3;
    EXPECT_EQ(reserveColourId(table, &outside), 0);
    // Reserving an id further on does not move the allocation: if first were 21, 26 is taken and
    // the next one is still 22.
    EXPECT_EQ(allocateColourId(table), first + 1);
}

}  // namespace
