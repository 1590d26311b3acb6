/*
 * Tests the calls that add, read and change resource records in the tables, and those that report
 * the tables' state, counts and registered kinds. One template runs the same steps for five record
 * kinds, taking each kind's functions from a small struct. Failures are checked by return code and
 * by the reported list, which is emptied before each call so that it shows that call alone. Locks
 * set by a test are released again before the steps that need to write.
 */
#include "resources/resource_record_entries.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "modules/hook_bus.h"
#include "resources/resource_entries.h"
#include "resources/resource_tables.h"
#include "resources/tests/resource_api_fixture.h"
#include "resources/tests/test_entries.h"
#include "toolbox/api_error.h"

namespace {

using ResourceRecordEntriesTest = ResourceApiTest;

// One kind's add and get entries over its list.
template <class Record>
struct RecordKind {
    const char* what;
    // The last argument works both ways: it brings the wanted id, -1 for any, and takes back the
    // id given.
    int32_t (*add)(ResourceTables*, const Record*, int32_t*);
    int32_t (*get)(ResourceTables*, int32_t, Record*);
    ResourceList& (*list)(ResourceTables&);
};

// Expects the kind's list to be empty at the start, as the count of two further down depends on
// it. A failed ASSERT leaves only this function, so the caller still goes on to the remaining
// kinds.
template <class Record>
void checkKind(const RecordKind<Record>& k, ResourceTables* tables, std::vector<int32_t>& reported) {
    SCOPED_TRACE(k.what);
    Record record = named<Record>("First");
    int32_t id = -1;
    ASSERT_EQ(k.add(tables, &record, &id), 0);
    EXPECT_NE(id, -1) << "any free id, written back";
    Record out;
    // Fills the record with a pattern, so a name that reads back correctly must have been written
    // by the call.
    std::memset(static_cast<void*>(&out), 0x5A, sizeof out);
    ASSERT_EQ(k.get(tables, id, &out), 0);
    EXPECT_EQ(recordName(nameFieldOf(out)), "First");
    EXPECT_EQ(k.get(tables, id, nullptr), 0) << "no out: nothing copied";

    int32_t wanted = 40;
    Record second = named<Record>("Second");
    ASSERT_EQ(k.add(tables, &second, &wanted), 0);
    EXPECT_EQ(wanted, 40);

    struct Case {
        const char* what;
        std::function<int32_t()> call;
        int32_t code;
        bool reportedToo;
    };
    Record empty{};
    Record taken = named<Record>("FIRST");
    int32_t any = -1;
    // The add codes follow argument position from 4 up, but the id pointer is tested first: with
    // all three null the answer is 6, not 4. A taken name gives 12, which is kept as the last
    // error without being reported. The order of the cases matters too, since the last one leaves
    // out zeroed for the check after the loop.
    const std::vector<Case> cases = {
        {"add: no id pointer first", [&] { return k.add(nullptr, nullptr, nullptr); }, 6, true},
        {"add: no tables", [&] { return k.add(nullptr, &record, &any); }, 4, true},
        {"add: no record", [&] { return k.add(tables, nullptr, &any); }, 5, true},
        {"add: empty name", [&] { return k.add(tables, &empty, &any); }, 5, true},
        {"add: name taken, letter case aside", [&] { return k.add(tables, &taken, &any); }, 12, false},
        {"get: no tables", [&] { return k.get(nullptr, id, &out); }, 4, true},
        {"get: id -1", [&] { return k.get(tables, -1, &out); }, 5, true},
        {"get: missing id zeroes out", [&] { return k.get(tables, 999, &out); }, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reported.clear();
        // The calls share this variable by reference, so it is set back to ask for any free id
        // each time.
        any = -1;
        EXPECT_EQ(c.call(), c.code);
        EXPECT_EQ(lastErrorCode(), c.code);
        EXPECT_EQ(reported, c.reportedToo ? std::vector<int32_t>{c.code} : std::vector<int32_t>{});
    }
    EXPECT_EQ(out, Record{});
    // Only First and Second are there: none of the refused adds left an entry behind.
    EXPECT_EQ(k.list(*tables).count(), 2);

    // While its listeners are locked the list refuses to grow and the add gives 13. The lock must
    // come off again, because the add further down has to succeed.
    k.list(*tables).listeners().setLocked(true);
    Record third = named<Record>("Third");
    EXPECT_EQ(k.add(tables, &third, &any), 13);
    k.list(*tables).listeners().setLocked(false);

    // A name field without its zero keeps 63 characters.
    Record full = named<Record>("");
    std::memset(nameFieldOf(full), 'w', sizeof nameFieldOf(full));
    any = -1;
    ASSERT_EQ(k.add(tables, &full, &any), 0);
    ASSERT_EQ(k.get(tables, any, &out), 0);
    const char* stored = nameFieldOf(out);
    // The length search is bounded by the field size, so a stored name without its zero would give
    // a wrong length here instead of reading past the record.
    EXPECT_EQ(std::string(stored, strnlen(stored, kResourceNameField)), std::string(63, 'w'));
}

TEST_F(ResourceRecordEntriesTest, EveryRecordKindIsAddedReadAndCheckedTheSameWay) {
    checkKind<HjSetRecord>({"H&J sets", addHyphenationSet, getHyphenationSet,
                            [](ResourceTables& t) -> ResourceList& { return t.hyphenationSets; }},
                           tables, reported);
    checkKind<DashStripeRecord>({"dashes", addDash, getDash, [](ResourceTables& t) -> ResourceList& { return t.dashes; }},
                                tables, reported);
    checkKind<CharacterStyleRecord>({"character styles", addCharacterStyle, getCharacterStyle,
                                     [](ResourceTables& t) -> ResourceList& { return t.characterStyles; }},
                                    tables, reported);
    checkKind<ParagraphStyleRecord>({"paragraph styles", addParagraphStyle, getParagraphStyle,
                                     [](ResourceTables& t) -> ResourceList& { return t.paragraphStyles; }},
                                    tables, reported);
    checkKind<ListDefinitionRecord>({"list definitions", addListDefinition, getListDefinition,
                                     [](ResourceTables& t) -> ResourceList& { return t.listDefinitions; }},
                                    tables, reported);
}

TEST_F(ResourceRecordEntriesTest, StateCountsAndRegisteredKinds) {
    uint8_t state = 9;
    int32_t kind = 0;
    // Starts as a pointer that is not null and is never followed, so the check after the loop can
    // show that the failing call cleared it.
    ColourTable* colourTable = reinterpret_cast<ColourTable*>(1);
    struct Case {
        const char* what;
        std::function<int32_t()> call;
        int32_t code;
    };
    // The order of checks differs between these calls. With both arguments null, the state call
    // complains of the tables (4) and the colour table call of its out pointer (5). For the
    // registered kinds a bad index gives 6 and a missing out pointer 5, although the index comes
    // first in the argument list.
    const std::vector<Case> cases = {
        {"state: no tables first", [&] { return getResourceTablesState(nullptr, nullptr); }, 4},
        {"state: no out", [&] { return getResourceTablesState(tables, nullptr); }, 5},
        {"set state: no tables", [&] { return setResourceTablesState(nullptr, 3); }, 4},
        {"kind at: no tables", [&] { return apiRegisteredKindAt(nullptr, 0, &kind); }, 4},
        {"kind at: no out", [&] { return apiRegisteredKindAt(tables, 0, nullptr); }, 5},
        {"kind at: index = count", [&] { return apiRegisteredKindAt(tables, 1, &kind); }, 6},
        {"kind at: negative", [&] { return apiRegisteredKindAt(tables, -1, &kind); }, 6},
        {"colour table: no out first", [&] { return colourTableOfTables(nullptr, nullptr); }, 5},
        {"colour table: no tables", [&] { return colourTableOfTables(nullptr, &colourTable); }, 4},
    };
    // Must come before the cases: with one kind registered, index 0 is valid and index 1 equals
    // the count.
    ASSERT_EQ(registerResourceKind(tables, 0x41424344), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reported.clear();
        EXPECT_EQ(c.call(), c.code);
        EXPECT_EQ(reported, std::vector<int32_t>{c.code});
    }
    EXPECT_EQ(colourTable, nullptr);

    EXPECT_EQ(setResourceTablesState(tables, kTablesChanged), 0);
    EXPECT_EQ(getResourceTablesState(tables, &state), 0);
    EXPECT_EQ(state, kTablesChanged);
    // The state is guarded by the registry's lock, not by that of a single list, and a refused
    // change gives 13.
    tables->registry.setLocked(true);
    EXPECT_EQ(setResourceTablesState(tables, kTablesUnchanged), 13);
    tables->registry.setLocked(false);

    EXPECT_EQ(registeredKindCount(tables), 1);
    EXPECT_EQ(registeredKindCount(nullptr), 0);
    EXPECT_EQ(apiRegisteredKindAt(tables, 0, &kind), 0);
    EXPECT_EQ(kind, 0x41424344);
    EXPECT_EQ(colourTableOfTables(tables, &colourTable), 0);
    EXPECT_EQ(colourTable, tables->colourTable.currentTable());

    int32_t id = -1;
    const auto dash = named<DashStripeRecord>("D");
    ASSERT_EQ(addDash(tables, &dash, &id), 0);
    EXPECT_EQ(resourceCount(tables, 4), 1);
    // An unknown kind gives -1, which can be told from an empty list; missing tables give 0.
    EXPECT_EQ(resourceCount(tables, 99), -1);
    EXPECT_EQ(resourceCount(nullptr, 4), 0);
    EXPECT_EQ(resourceTablesOfProject(-1), nullptr);
    EXPECT_EQ(resourceTablesOfProject(12345), nullptr);
    EXPECT_EQ(resourceTablesOfDocument(0), nullptr);
    EXPECT_EQ(resourceTablesOfDocument(12345), nullptr);
}

TEST_F(ResourceRecordEntriesTest, SettingACharacterStyleRecordStoresItsOwnIdForASelfNextStyle) {
    int32_t id = -1;
    const auto style = named<CharacterStyleRecord>("C");
    ASSERT_EQ(addCharacterStyle(tables, &style, &id), 0);
    // Counts the change notices sent by the list, to show which calls really stored something.
    struct Probe : ResourceListHandler {
        int changes = 0;
        void changed(ResourceList&, int32_t, uint8_t) override { ++changes; }
    } probe;
    tables->characterStyles.addHandler(&probe);
    auto record = named<CharacterStyleRecord>("C2");
    // The marker stands for the style itself, so the caller need not put the real id into the
    // record.
    record.header.nextStyleId = kSelfStyleId;
    record.character.fontSize = 0x000C0000;

    struct Case {
        const char* what;
        std::function<int32_t()> call;
        int32_t code;
    };
    const std::vector<Case> cases = {
        {"no tables", [&] { return setCharacterStyleRecord(nullptr, id, &record); }, 4},
        {"id -1", [&] { return setCharacterStyleRecord(tables, -1, &record); }, 5},
        {"no record", [&] { return setCharacterStyleRecord(tables, id, nullptr); }, 6},
        {"no such style", [&] { return setCharacterStyleRecord(tables, 999, &record); }, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reported.clear();
        EXPECT_EQ(c.call(), c.code);
        EXPECT_EQ(reported, std::vector<int32_t>{c.code});
    }
    ResourceObject* entry = tables->characterStyles.resourceAtIndex(tables->characterStyles.resourceIndexOfId(id));
    // Here the lock is on the single entry, not on the list, and it is enough to make the call
    // fail with 13.
    entry->listeners.setLocked(true);
    EXPECT_EQ(setCharacterStyleRecord(tables, id, &record), 13);
    entry->listeners.setLocked(false);
    // Neither the four bad calls nor the locked one may send a notice.
    EXPECT_EQ(probe.changes, 0);

    EXPECT_EQ(setCharacterStyleRecord(tables, id, &record), 0);
    CharacterStyleRecord out;
    ASSERT_EQ(getCharacterStyle(tables, id, &out), 0);
    // The marker has been replaced by the style's real id in the stored record.
    EXPECT_EQ(+out.header.nextStyleId, id);
    EXPECT_EQ(+out.character.fontSize, 0x000C0000);
    EXPECT_EQ(probe.changes, 1);
    // The list holds a pointer to this local object, so it has to be taken out before the function
    // ends.
    tables->characterStyles.removeHandler(&probe);
}

}  // namespace
