/*
 * Runs edit sessions against the lists they were copied from. A session takes copies of a list's
 * entries, collects edits, additions, merges and deletions without touching the list, and then
 * applies them in one go. A table of kinds puts the same scenario through six list types, and
 * further tests cover what is special to styles, colours, tabs and list definitions. The list's
 * handler and the removal hook write to one shared log, which is how the order of the applied
 * steps is checked.
 */
#include "resources/edit_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modules/hook_bus.h"
#include "resources/tests/test_colours.h"
#include "resources/tests/test_entries.h"
#include "resources/tests/program_resources.h"
#include "toolbox/resources.h"

namespace {

// Both the hook and the Watcher append here, so their calls appear in the order they happened. It
// has to be cleared before each stretch whose calls are compared.
std::vector<std::string> gLog;

// A plain function, since the hook bus calls it with an untyped block; the cast relies on its
// being registered for the resource-removed hook alone.
int32_t logRemovalHook(void* block, void*) {
    const auto* b = static_cast<const ResourceRemovedBlock*>(block);
    gLog.push_back("hook " + std::to_string(b->removedId) + " " + std::to_string(b->replacementId));
    return 0;
}

// Logs what a list tells and refuses the removal of one id.
class Watcher : public ResourceListHandler {
public:
    // The default is an id that the tests do not use, so nothing is refused until a test sets it.
    int32_t refuseRemoval = -100;
    // A refusal writes no log line, so a removal that was turned down leaves no trace in the log.
    bool allowRemove(ResourceList&, int32_t id) override { return id != refuseRemoval; }
    void willRemove(ResourceList&, int32_t id, int32_t r) override { say("willRemove", id, r); }
    void removed(ResourceList&, int32_t id, int32_t r) override { say("removed", id, r); }
    void changed(ResourceList&, int32_t id, uint8_t n) override { say("changed", id, n); }
    void added(ResourceList&, int32_t id) override { gLog.push_back("added " + std::to_string(id)); }

private:
    static void say(const char* what, int32_t a, int32_t b) {
        gLog.push_back(std::string(what) + " " + std::to_string(a) + " " + std::to_string(b));
    }
};

// One kind: its list, its session, an entry of a name, and the same entry changed.
struct Kind {
    const char* name;
    int32_t firstSessionId;  // the lowest id a session of the kind hands out
    std::function<std::unique_ptr<ResourceList>()> makeList;
    std::function<std::unique_ptr<ResourceEditSession>()> makeSession;
    std::function<std::unique_ptr<ResourceObject>(const std::string&)> makeEntry;
    // Has to alter something that the record comparison sees, or the session would not mark the
    // entry as changed.
    std::function<void(ResourceObject&)> change;
};

// Builds the table row for kinds whose entries are plain records. The change is wrapped with a
// cast from the base type, so a row's change may be given only entries made by the same row.
// Colours hold a definition object instead of a record and are therefore written out by hand in
// kinds().
template <class List, class Session, class Entry>
Kind recordKind(const char* name, int32_t firstId, std::function<void(Entry&)> change) {
    return {name,
            firstId,
            [] { return std::make_unique<List>(); },
            [] { return std::make_unique<Session>(); },
            recordEntry<Entry>,
            [change](ResourceObject& e) { change(static_cast<Entry&>(e)); }};
}

// The two style kinds hand out ids from 1 and the other four from 0, which is why the expected
// first id is part of the row.
std::vector<Kind> kinds() {
    return {
        recordKind<CharacterStyleList, CharacterStyleEditSession, CharacterStyleResource>(
            "character styles", 1, [](CharacterStyleResource& e) { e.record.character.fontSize = 99; }),
        recordKind<ParagraphStyleList, ParagraphStyleEditSession, ParagraphStyleResource>(
            "paragraph styles", 1, [](ParagraphStyleResource& e) { e.record.hjSetId = 3; }),
        recordKind<DashStyleList, DashEditList, DashResource>("dashes", 0,
                                                                 [](DashResource& e) { e.record.patternLength = 7; }),
        recordKind<HyphenationSetList, HyphenationSetEditSession, HyphenationSetResource>(
            "H&J sets", 0, [](HyphenationSetResource& e) { e.record.value8 = 4; }),
        recordKind<ListDefinitionList, ListDefinitionEditSession, ListDefinitionResource>(
            "list definitions", 0, [](ListDefinitionResource& e) { e.record.word64 = 2; }),
        {"colours", 0, [] { return std::make_unique<ColourResourceList>(); },
         [] { return std::make_unique<ColourEditSession>(); },
         [](const std::string& n) { return std::make_unique<ColourResource>(std::make_unique<TestColour>(n)); },
         [](ResourceObject& e) { static_cast<ColourResource&>(e).definition->setColourDefinitionName("B renamed"); }},
    };
}

class EditSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        gLog.clear();
        // The bus is started anew for each test and the logging hook registered on it, so TearDown
        // stops it to leave nothing running for the next test.
        startHookBus();
        ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, kResourceRemovedHook, logRemovalHook, kHookModeInTurn,
                                      kHookPriorityProgram, nullptr, nullptr),
                  0);
    }
    void TearDown() override {
        stopHookBus();
    }

private:
    // As a member it is made before SetUp and destroyed after TearDown, so it outlives the hook
    // bus of the test.
    ProgramResources resources_;
};

// Sorted, so that a comparison does not depend on the order in which a kind of list keeps its
// entries.
std::vector<int32_t> idsOf(const ResourceList& list) {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < list.count(); ++i) ids.push_back(list.resourceAtIndex(i)->id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

TEST_F(EditSessionTest, EveryKindCopiesEditsMergesDeletesAndAppliesInOneStep) {
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.name);
        gLog.clear();
        auto list = k.makeList();
        // The ids start at 11 and leave gaps, so the lowest unused id is the kind's first one. In
        // the session A, B and C are at indices 0, 1 and 2.
        for (auto [name, id] : {std::pair{"A", 11}, {"B", 15}, {"C", 19}})
            ASSERT_EQ(list->addResource(*k.makeEntry(name), id, nullptr), 0);
        Watcher watcher;
        // C's id: the list will refuse to let it go when the session is applied.
        watcher.refuseRemoval = 19;
        list->addHandler(&watcher);

        auto session = k.makeSession();
        copyListIntoSession(*session, *list);
        ASSERT_EQ(session->count(), 3);
        EXPECT_FALSE(session->hasChangedEntry() || session->hasAddedEntry());

        // A new entry takes the lowest id the list does not use.
        auto made = k.makeEntry("D");
        session->addEntry(session->makeEntryFromRaw(session->recordOf(*made), nullptr));
        EXPECT_EQ(session->resourceAt(3)->id, k.firstSessionId);
        EXPECT_TRUE(session->hasAddedEntry());

        // B is edited and takes the place of A; C goes without a replacement.
        auto changed = std::unique_ptr<ResourceObject>(session->resourceAt(1)->copy());
        k.change(*changed);
        ASSERT_EQ(session->setEntryData(1, *changed), 0);
        EXPECT_TRUE(session->entryAt(1)->isChanged());
        session->markEntry(0);
        // B's entry takes over A's id 11 as a replaced id. A itself stays in the session until it
        // is removed below.
        session->mergeMarkedInto(1);
        // The higher index goes first: removing index 0 before it would move C down to index 1.
        session->removeEntryAt(2);
        session->removeEntryAt(0);
        // Removed copies are kept in this list, because the apply still has to remove them from
        // the list they came from.
        EXPECT_EQ(session->deletedEntries.size(), 2u);
        IntKeyMap map;
        session->replacementMap(map);
        // C has no replacement and so does not appear in the map, although it is deleted too.
        ASSERT_EQ(map.size(), 1u);
        EXPECT_EQ(map[11], 15u) << "A's id maps to B's";

        gLog.clear();
        applyEditSession(*session, *list);
        // Additions and changes come before removals, so the replacement 15 is up to date when 11
        // goes. The hook runs between the handler's willRemove and removed.
        const std::vector<std::string> want = {
            "added " + std::to_string(k.firstSessionId), "changed 15 1", "willRemove 11 15", "hook 11 15", "removed 11 15"};
        EXPECT_EQ(gLog, want) << "C's refused removal is skipped without a word";
        // 11 is gone, while 19 is still there because its removal was refused.
        EXPECT_EQ(idsOf(*list), (std::vector<int32_t>{k.firstSessionId, 15, 19}));
        EXPECT_TRUE(list->resourceAtIndex(list->resourceIndexOfId(15))->recordEquals(*changed));
        // The watcher is declared after the list and so is destroyed before it; without this call
        // the list would hold a pointer to a dead handler.
        list->removeHandler(&watcher);

        // Cleared, the session starts its ids again.
        clearEditSession(*session);
        EXPECT_EQ(session->count(), 0);
        EXPECT_TRUE(session->deletedEntries.empty());
        session->addEntry(session->makeEntryFromRaw(session->recordOf(*made), nullptr));
        // The same id as in the first round shows that clearing also resets the pool, not just the
        // entries.
        EXPECT_EQ(session->resourceAt(0)->id, k.firstSessionId);
    }
}

TEST_F(EditSessionTest, StyleSessionsKeepIdsApartTrackChangesAndHonourLocks) {
    CharacterStyleList list;
    for (int32_t id : {1, 5, 9}) {
        CharacterStyleResource style;
        setRecordName(style.record.header.name, "S" + std::to_string(id));
        ASSERT_EQ(list.addResource(style, id, nullptr), 0);
    }
    CharacterStyleEditSession session;
    copyListIntoSession(session, list);
    CharacterStyleRecord fresh{};
    setRecordName(fresh.header.name, "New");
    session.addEntry(session.makeEntryFromRaw(&fresh, nullptr));
    EXPECT_EQ(session.resourceAt(3)->id, 2) << "ids 1, 5 and 9 are the list's";

    // Removing an added entry gives its id back; a copied one keeps its id out.
    session.removeEntryAt(3);
    EXPECT_TRUE(session.pool.isFree(2));
    // Index 1 is the style with id 5. That id stays out of the pool because the list uses it until
    // the apply.
    session.removeEntryAt(1);
    EXPECT_FALSE(session.pool.isFree(5));

    // With id 5 removed, index 1 now holds the style with id 9. The cast gives access to the typed
    // record and to the raw-pointer setData.
    auto& entry = static_cast<EditedSessionEntry<CharacterStyleResource>&>(*session.entryAt(1));
    CharacterStyleRecord same = entry.record;
    EXPECT_EQ(entry.setData(&same), 0);
    EXPECT_FALSE(entry.isChanged()) << "an equal record is no change";
    same.header.keyEquivalentChar = 'k';
    EXPECT_FALSE(entry.sameAs(&same)) << "the key equivalent counts for sameAs";
    same.header.nextStyleId = kSelfStyleId;
    EXPECT_EQ(entry.setData(&same), 0);
    EXPECT_TRUE(entry.isChanged());
    // Setting the session's own lock stands in for a lock that came with the list, and makes the
    // next store fail.
    session.registry.lockedFlag = 1;
    same.header.keyEquivalentChar = 'j';
    EXPECT_EQ(entry.setData(&same), kResourceRefused);
    EXPECT_FALSE(entry.isChanged()) << "a refused store clears the change mark";
    session.registry.lockedFlag = 0;
    // The refused store took the mark away, so the record has to be stored again for the apply to
    // find a change in this entry.
    EXPECT_EQ(entry.setData(&same), 0);

    applyEditSession(session, list);
    const auto* stored = static_cast<CharacterStyleResource*>(list.resourceAtIndex(list.resourceIndexOfId(9)));
    EXPECT_EQ(+stored->record.header.nextStyleId, 9) << "a next style of -1 becomes the style itself";
    EXPECT_FALSE(list.containsId(5)) << "removed with replacement 0";

    // A locked list makes a locked session.
    list.listeners().lockedFlag = 1;
    // The lock is taken over during the copy, so it has to be set on the list before the session
    // is filled.
    CharacterStyleEditSession locked;
    copyListIntoSession(locked, list);
    CharacterStyleRecord change = static_cast<CharacterStyleResource*>(locked.resourceAt(0))->record;
    change.character.fontSize = 5;
    EXPECT_EQ(locked.entryAt(0)->setData(&change), kResourceRefused);
}

// A record merged by name has three outcomes: equal contents leave the entry alone, different
// contents edit it, and an unknown name adds an entry. The second part merges entries within the
// session and follows their ids.
TEST_F(EditSessionTest, MergingByNameEditsAddsOrLeavesAlone) {
    ParagraphStyleList list;
    ParagraphStyleResource a, b;
    setRecordName(a.record.header.name, "A");
    setRecordName(b.record.header.name, "B");
    b.record.hjSetId = 2;
    ASSERT_EQ(list.addResource(a, 3, nullptr), 0);
    ASSERT_EQ(list.addResource(b, 4, nullptr), 0);
    ParagraphStyleEditSession session;
    copyListIntoSession(session, list);

    ParagraphStyleRecord equal = static_cast<ParagraphStyleResource*>(list.resourceAtIndex(0))->record;
    mergeRecordIntoSession(session, &equal, nullptr);
    EXPECT_FALSE(session.hasChangedEntry() || session.hasAddedEntry()) << "same name, same contents";

    ParagraphStyleRecord other = equal;
    other.hjSetId = 9;
    // The name is still "A", so the entry at index 0 is edited and no new one appears.
    mergeRecordIntoSession(session, &other, nullptr);
    EXPECT_TRUE(session.entryAt(0)->isChanged());

    ParagraphStyleRecord incoming{};
    setRecordName(incoming.header.name, "C");
    mergeRecordIntoSession(session, &incoming, nullptr);
    ASSERT_EQ(session.count(), 3);
    EXPECT_TRUE(session.entryAt(2)->isAdded());

    // Marked entries merged into one: a copied entry's id and an added entry's own
    // replaced ids.
    session.entryAt(2)->addReplacedId(40);
    session.markEntry(1);
    session.markEntry(2);
    session.mergeMarkedInto(0);
    // B was copied from the list and gives its id 4. C was added in the session, so the list has
    // never known its id, and it passes on only the 40 recorded for it.
    EXPECT_EQ(session.entryAt(0)->replacedIds(), (IntSet{4, 40}));
    IntKeyMap map;
    session.replacementIndexMap(map);
    // This map leads to the index of the replacing entry, here 0, where replacementMap gives its
    // id.
    EXPECT_EQ(map[4], 0u);
}

TEST_F(EditSessionTest, ColourSessionsCarryTheComponentIndexBothWays) {
    ColourResourceList list;
    ASSERT_EQ(list.addColourDefinition(TestColour("Ink"), 20, nullptr), 0);
    ASSERT_EQ(list.addColourDefinition(TestColour("Other"), 21, nullptr), 0);
    ASSERT_EQ(list.addColourDefinition(TestColour("Duo", ColourDefinitionType::multiInk), 30, nullptr), 0);
    // Makes multi-ink colour 30 use ink 20, which is the relation the component index has to
    // report after the copy. The returned id is nonzero on success.
    const int32_t inkSource = list.exchange().addColourInkSource(30, 20);
    ASSERT_NE(inkSource, 0);
    // A setting of the list as a whole and not of a colour, so it shows whether the copy and the
    // apply carry such values too.
    list.store().tableValue = 77;

    ColourEditSession session;
    copyColoursIntoSession(session, list);
    EXPECT_EQ(session.count(), 3);
    EXPECT_EQ(session.settings.tableValue, 77);
    EXPECT_EQ(session.componentIndex.coloursUsing(20), (std::vector<int16_t>{30}));

    // A multi-ink colour made in the session gets its ink sources numbered by the list.
    TestColour trio("Trio", ColourDefinitionType::multiInk);
    InkSourceRecord share;
    share.inkColourId = 21;
    // The ink source is numbered 1 within this colour alone, a number that may already be in use
    // in the list.
    trio.addInkSourceRecord(1, share);
    session.addEntry(session.makeEntryFromRaw(&trio, nullptr));

    // The list's index held another key; after the apply it holds the session's.
    list.exchange().componentIndex().addComponentUse(21, 99);
    session.settings.tableValue = 78;
    applyColourSession(session, list);
    EXPECT_EQ(list.store().tableValue, 78);
    EXPECT_FALSE(list.exchange().componentIndex().hasComponentKey(21));
    EXPECT_EQ(list.exchange().componentIndex().coloursUsing(20), (std::vector<int16_t>{30}));
    // Walks each colour's ink sources until the id 0 that ends the chain. An id still free in the
    // pool could be given out again for another ink source.
    for (const auto& [id, colour] : list.store().colours)
        for (int32_t s = colour->definition->firstInkSourceId(); s != 0; s = colour->definition->nextInkSourceId(s))
            EXPECT_FALSE(list.store().inkSourceIdPool.isFree(s)) << "the list keeps the pool its colours' ink sources use";
    // The three colours from the start and Trio.
    ASSERT_EQ(list.count(), 4);

    // Merging by name: a new name comes under the source's id when the session has it free.
    ColourResourceList source;
    ASSERT_EQ(source.addColourDefinition(TestColour("Ink"), 20, nullptr), 0);
    ASSERT_EQ(source.addColourDefinition(TestColour("Fresh"), 40, nullptr), 0);
    source.resourceAtIndex(0)->listeners.lockedFlag = 1;
    // The session was not cleared after the apply, so it still has "Ink" to match by name, while
    // "Fresh" is unknown to it.
    mergeColoursByName(session, source);
    const int32_t fresh = session.indexOfName("Fresh");
    ASSERT_GE(fresh, 0);
    EXPECT_EQ(session.resourceAt(fresh)->id, 40);
    EXPECT_TRUE(session.entryAt(fresh)->isAdded());
    const int32_t ink = session.indexOfName("Ink");
    EXPECT_FALSE(session.entryAt(ink)->isChanged()) << "an equal colour is left as it is";
    EXPECT_EQ(session.resourceAt(ink)->listeners.lockedFlag, 1) << "but takes the source's registry state";
}

TEST_F(EditSessionTest, HandleReadersAddEveryWholeRecord) {
    HjSetRecord records[2]{};
    setRecordName(records[0].name, "One");
    setRecordName(records[1].name, "Two");
    // The size is not a multiple of the record size; dividing it gives two whole records, and the
    // five bytes left over are never filled.
    Handle h = HandleNew(sizeof records + 5);  // a partial record at the end is not read
    std::memcpy(*h, records, sizeof records);
    HyphenationSetEditSession session;
    readHjSetsFromHandle(session, h);
    HandleDispose(h);
    ASSERT_EQ(session.count(), 2);
    EXPECT_EQ(session.resourceAt(1)->name(), "Two");
    // Ids begin at 0 for this kind, so the second record gets 1.
    EXPECT_EQ(session.resourceAt(1)->id, 1);
    // A null handle has to be accepted and add nothing. The temporary session lives until the end
    // of this statement, long enough for the call.
    readListDefinitionsFromHandle(*std::make_unique<ListDefinitionEditSession>(), Handle());
}

}  // namespace

namespace {

TEST(EditSessionTabs, ParagraphEntriesAndListsEachHoldTabsOfTheirOwn) {
    ParagraphStyleList list;
    ParagraphStyleResource style;
    setRecordName(style.record.header.name, "Tabbed");
    ASSERT_EQ(list.addResource(style, 2, nullptr), 0);
    ParagraphStyleEditSession session;
    copyListIntoSession(session, list);

    // Copying the record copies just the reference to the tabs, not the stops, so it is given a
    // new block before the count is set.
    ParagraphStyleRecord edited = static_cast<ParagraphStyleResource*>(session.resourceAt(0))->record;
    Handle mine = HandleNewClear(2 * sizeof(TabStop));
    edited.tabs = mine.ref();
    edited.tabCount = 2;
    ASSERT_EQ(session.entryAt(0)->setData(&edited), 0);
    const auto& held = static_cast<ParagraphStyleResource*>(session.resourceAt(0))->record;
    EXPECT_NE(+held.tabs, mine.ref()) << "the entry keeps a duplicate";
    // This has to come before the dispose below, since edited still refers to that block.
    EXPECT_TRUE(session.entryAt(0)->sameAs(&edited)) << "tabs compare by what they hold";
    HandleDispose(mine);

    applyEditSession(session, list);
    const auto& stored = static_cast<ParagraphStyleResource*>(list.resourceAtIndex(0))->record;
    EXPECT_EQ(+stored.tabCount, 2);
    EXPECT_NE(+stored.tabs, +held.tabs) << "the list's entry holds its own tabs";
    // Clearing ends the session's entries, so held must not be used after this. The list's tabs
    // still have to be readable, which the size check on the next line shows.
    clearEditSession(session);
    EXPECT_EQ(HandleSize(Handle::fromRef(stored.tabs)), static_cast<int32_t>(2 * sizeof(TabStop)));
}

}  // namespace

namespace {

// Applies three new names to a list of two and reads the names back in order. Sorting by character
// code would put the capitals first and give "Alpha2;Delta;Gamma;alpha;beta;".
TEST(ListDefinitionSessionTest, ApplyingOrdersTheListByNameWithoutRegardToCase) {
    ListDefinitionList list;
    for (const char* name : {"beta", "Delta"}) {
        ListDefinitionRecord r{};
        setRecordName(r.name, name);
        list.addRawRecord(&r, -1, nullptr);
    }
    ListDefinitionEditSession session;
    copyListIntoSession(session, list);
    for (const char* name : {"alpha", "Gamma", "Alpha2"}) {
        ListDefinitionRecord r{};
        setRecordName(r.name, name);
        session.addEntry(session.makeEntryFromRaw(&r, nullptr));
    }
    applyListDefinitionSession(session, list);
    std::string names;
    for (int32_t i = 0; i < list.count(); ++i) names += list.resourceAtIndex(i)->name() + ";";
    EXPECT_EQ(names, "alpha;Alpha2;beta;Delta;Gamma;");
}

}  // namespace
