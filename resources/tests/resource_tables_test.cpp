/*
 * Checks the life of a set of resource tables: the hooks sent as it is made and destroyed, its
 * change state and saved states, and how removing a resource rewrites the ids that other resources
 * hold. A recording handler is registered for three hooks before each test and appends what it
 * sees to a global list, which tests clear before the step they measure. Most tests make their own
 * tables in quiet mode and destroy them at the end. The program-wide tables are instead destroyed
 * by the clean-up callbacks, which also run after each test.
 */
#include "resources/resource_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/document_listener.h"
#include "modules/hook_bus.h"
#include "toolbox/object_refs.h"

namespace {

// What a hook saw is copied here while it runs, because by the time a test looks, the tables may
// be destroyed.
struct HookSeen {
    int16_t hook;
    uint32_t tables;
    uint8_t mode;
    uint8_t withDefaults;
    bool resolves;
    int32_t styles;  // paragraph styles held when the hook ran, -1 when unresolved
};
std::vector<HookSeen> gHooks;

// One handler serves all three hooks: SetUp registers the hook number itself as the user pointer,
// and the cast here turns it back into a number.
int32_t recordHook(void* block, void* hook) {
    const auto* b = static_cast<const ResourceTablesHookBlock*>(block);
    // The reference is looked up afresh on each call. It gives null once the tables are gone, so
    // the style count is read only when the lookup succeeds.
    auto* tables = static_cast<ResourceTables*>(ObjectFromRef(b->tables));
    gHooks.push_back({static_cast<int16_t>(reinterpret_cast<intptr_t>(hook)), b->tables, b->mode, b->withDefaults,
                      tables != nullptr, tables ? tables->paragraphStyles.count() : -1});
    return 0;
}

class StateProbe : public ModifiedStateListener {
public:
    std::vector<uint8_t> states;
    void modifiedStateChanged(uint8_t state) override { states.push_back(state); }
};

class ResourceTablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        gHooks.clear();
        startHookBus();
        for (int16_t hook : {kHookResourceTablesMade, kHookResourceTablesGoing, kHookResourceTablesGone})
            ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, hook, recordHook, kHookModeInTurn, kHookPriorityProgram,
                                          nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(hook))),
                      0);
    }
    void TearDown() override {
        // The callbacks have to run while the hook bus is still up, since destroying the
        // program-wide tables sends hooks of its own.
        runCleanupCallbacks();
        stopHookBus();
    }
};

CharacterStyleRecord characterStyle(const char* name, int32_t basedOn = 0) {
    CharacterStyleRecord r{};
    setRecordName(r.header.name, name);
    r.header.basedOnId = basedOn;
    // A placeholder for the style's own id, which is not known until the list has taken the
    // record.
    r.header.nextStyleId = kSelfStyleId;
    return r;
}

ParagraphStyleRecord paragraphStyle(const char* name) {
    ParagraphStyleRecord r{};
    setRecordName(r.header.name, name);
    return r;
}

template <class Resource, class Record>
int32_t add(ResourceList& list, const Record& record) {
    int32_t at = -1;
    EXPECT_EQ(list.addResource(Resource(record), -1, &at), 0);
    return list.resourceAtIndex(at)->id;
}

TEST_F(ResourceTablesTest, HooksFollowTheModeAndTheLastComesAfterTheTablesAreGone) {
    struct Case {
        uint8_t mode;
        size_t hooks;
    };
    // Modes 1 and 2 send made, going and gone, three hooks in all; mode 3 sends none and leaves
    // the tables unannounced.
    for (const Case c : {Case{1, 3}, Case{2, 3}, Case{3, 0}}) {
        SCOPED_TRACE(c.mode);
        gHooks.clear();
        ResourceTables* tables = createResourceTables(c.mode, 0);
        EXPECT_EQ(tables->announced, c.mode != 3);
        EXPECT_EQ(tables->tablesWatcher().attached(), c.mode != 2) << "mode 2 waits for the read";
        destroyResourceTables(tables);
        ASSERT_EQ(gHooks.size(), c.hooks);
        // Mode 3 recorded nothing, so indexing the list below would run past its end.
        if (!c.hooks) continue;
        EXPECT_EQ(gHooks[0].hook, kHookResourceTablesMade);
        EXPECT_EQ(gHooks[0].mode, c.mode);
        EXPECT_EQ(gHooks[1].hook, kHookResourceTablesGoing);
        EXPECT_TRUE(gHooks[1].resolves);
        EXPECT_EQ(gHooks[2].hook, kHookResourceTablesGone);
        EXPECT_EQ(gHooks[2].tables, gHooks[1].tables) << "the same word names the tables";
        EXPECT_FALSE(gHooks[2].resolves) << "the word no longer leads to the tables";
    }

    // Default tables are announced while still empty, with withDefaults set.
    gHooks.clear();
    ResourceTables* defaults = createDefaultResourceTables(kTablesModeNew);
    // Only the made hook has run at this point. It saw 0 paragraph styles, although the colours
    // are filled in by the time the call returns.
    ASSERT_EQ(gHooks.size(), 1u);
    EXPECT_EQ(gHooks[0].withDefaults, 1);
    EXPECT_EQ(gHooks[0].styles, 0);
    EXPECT_EQ(defaults->changeStateValue(), kTablesUnchanged);
    EXPECT_FALSE(defaults->colourTable.currentTable()->entries.empty()) << "the built-in colours";
    destroyResourceTables(defaults);
}

TEST_F(ResourceTablesTest, ChangeStateTellsListenersOnceAndRestoresSavedStates) {
    ResourceTables* tables = createResourceTables(kTablesModeQuiet, 0);
    StateProbe probe;
    tables->addStateListener(&probe);
    // From state 0, the calls set 3, 3 and 0. The second changes nothing and is not passed on, so
    // the probe holds 3, 0.
    tables->setChangeState(kTablesChanged);
    tables->setChangeState(kTablesChanged);
    tables->setChangeState(kTablesUnchanged);
    EXPECT_EQ(probe.states, (std::vector<uint8_t>{3, 0}));

    // Saved states form a stack, and only the token on top can be restored; 12 is the answer for
    // any other token, and for an empty stack.
    EXPECT_EQ(tables->restoreSavedState(1), 12) << "nothing saved";
    tables->pushSavedState(1);  // holds 0
    tables->setChangeState(kTablesChanged);
    tables->pushSavedState(2);  // holds 3
    tables->setChangeState(kTablesUnchanged);
    // The refused call must leave the stack as it was, or token 2 could not be restored on the
    // next line.
    EXPECT_EQ(tables->restoreSavedState(1), 12) << "a token below the top";
    EXPECT_EQ(tables->restoreSavedState(2), 0);
    EXPECT_EQ(tables->changeStateValue(), kTablesChanged);
    // Two calls before the saves and two among them make four notes. The restore moved the state
    // from 0 to 3 without adding a fifth.
    EXPECT_EQ(probe.states.size(), 4u) << "restoring tells no one";
    EXPECT_EQ(tables->restoreSavedState(1), 0);

    // Fifty-one pushes drop the first.
    for (int32_t token = 100; token <= 150; ++token) tables->pushSavedState(token);
    // Tokens 100 to 150 are 51 pushes on a stack that keeps 50. Restoring from the top gives 150
    // down to 101, after which 100 is no longer there.
    for (int32_t token = 150; token > 100; --token) ASSERT_EQ(tables->restoreSavedState(token), 0);
    EXPECT_EQ(tables->restoreSavedState(100), 12);
    tables->removeStateListener(&probe);
    destroyResourceTables(tables);
}

TEST_F(ResourceTablesTest, TheWatcherMarksChangesOnceAttachedAfterARead) {
    ResourceTables* tables = createResourceTables(kTablesModeReading, 0);
    StateProbe probe;
    tables->addStateListener(&probe);
    // In reading mode the watcher is not attached yet, so filling the lists leaves the state alone
    // and the probe silent.
    const int32_t plain = add<CharacterStyleResource>(tables->characterStyles, characterStyle("Plain"));
    add<CharacterStyleResource>(tables->characterStyles, characterStyle("Bold"));
    EXPECT_EQ(tables->changeStateValue(), kTablesUnchanged) << "filling the lists while reading";

    // These three calls end the read, and must not themselves count as a change. Only afterwards
    // does an edit to a list reach the change state.
    setResourceTablesLoading(tables, 0);
    resourceTablesReadDone(tables);
    resourceTablesAfterRead(tables);
    EXPECT_EQ(tables->changeStateValue(), kTablesUnchanged);
    tables->characterStyles.removeRecord(tables->characterStyles.findResourceById(plain), 0, 0);
    EXPECT_EQ(tables->changeStateValue(), kTablesChanged) << "an edit after the read";
    EXPECT_EQ(probe.states, (std::vector<uint8_t>{3}));
    tables->removeStateListener(&probe);
    destroyResourceTables(tables);
}

TEST_F(ResourceTablesTest, RemovingAResourceRedirectsTheReferencesToItsReplacement) {
    ResourceTables* tables = createResourceTables(kTablesModeQuiet, 0);
    const int32_t body = add<CharacterStyleResource>(tables->characterStyles, characterStyle("Body"));
    const int32_t old = add<CharacterStyleResource>(tables->characterStyles, characterStyle("Old"));
    // Child is based on Old, so the removal has to redirect a reference inside the very list that
    // loses the entry.
    const int32_t child = add<CharacterStyleResource>(tables->characterStyles, characterStyle("Child", old));
    HjSetRecord hj{};
    setRecordName(hj.name, "Tight");
    const int32_t tight = add<HyphenationSetResource>(tables->hyphenationSets, hj);
    setRecordName(hj.name, "Loose");
    const int32_t loose = add<HyphenationSetResource>(tables->hyphenationSets, hj);
    ParagraphStyleRecord para = paragraphStyle("Para");
    // The paragraph style names a character style and an H&J set, so the two removals below can be
    // checked on one record.
    para.characterStyleId = old;
    para.hjSetId = static_cast<int16_t>(tight);
    para.firstRule.dashId = 6;
    para.character.colourId = 7;
    const int32_t paraId = add<ParagraphStyleResource>(tables->paragraphStyles, para);
    ListDefinitionRecord listDef{};
    setRecordName(listDef.name, "Steps");
    // A list entry's styleId means nothing without its styleKind. Both entries hold the same
    // number, but only the one marked as a character style may follow the removal.
    listDef.entries[0].styleKind = kListEntryCharacterStyle;
    listDef.entries[0].styleId = old;
    listDef.entries[1].styleKind = kListEntryParagraphStyle;
    listDef.entries[1].styleId = old;  // a paragraph style of the same number stays
    add<ListDefinitionResource>(tables->listDefinitions, listDef);

    tables->characterStyles.removeRecord(tables->characterStyles.findResourceById(old), body, 0);
    // Finds the style by id and returns a copy of its record, so each call shows the state at that
    // moment, not one from before a removal.
    auto paraRecord = [&] {
        return static_cast<ParagraphStyleResource*>(
                   tables->paragraphStyles.resourceAtIndex(tables->paragraphStyles.findResourceById(paraId)))
            ->record;
    };
    // The unary plus reads the field into a temporary value, so the macro binds its reference to
    // that and not to the field.
    EXPECT_EQ(+paraRecord().characterStyleId, body);
    const auto& l = static_cast<ListDefinitionResource*>(tables->listDefinitions.resourceAtIndex(0))->record;
    EXPECT_EQ(+l.entries[0].styleId, body);
    EXPECT_EQ(+l.entries[1].styleId, old);
    const auto& c = static_cast<CharacterStyleResource*>(
                        tables->characterStyles.resourceAtIndex(tables->characterStyles.findResourceById(child)))
                        ->record;
    EXPECT_EQ(+c.header.basedOnId, body);
    EXPECT_EQ(+c.header.nextStyleId, child) << "a next style of -1 becomes the style's own id";
    EXPECT_EQ(tables->changeStateValue(), kTablesChanged);

    // H&J sets redirect the paragraph styles' references of their kind.
    tables->hyphenationSets.removeRecord(tables->hyphenationSets.findResourceById(tight), loose, 0);
    EXPECT_EQ(+paraRecord().hjSetId, loose);
    // Id 4000 is in no list. The removal still goes ahead, and the style keeps the number of a set
    // that no longer exists.
    tables->hyphenationSets.removeRecord(tables->hyphenationSets.findResourceById(loose), 4000, 0);
    EXPECT_EQ(+paraRecord().hjSetId, loose) << "a replacement that is not in the list redirects nothing";
    destroyResourceTables(tables);
}

// H&J sets, dashes and colours are named in 16-bit fields of the paragraph styles: a
// removed id or a replacement wider than that is never cut into a field's value.
TEST_F(ResourceTablesTest, RedirectsNeverCutAnIdIntoASixteenBitReference) {
    struct Case {
        int32_t removed, replacement;  // offsets from 0x10000 when wide
        bool removedWide, replacementWide;
        int16_t want;  // the reference afterwards, in terms of the ids named below
        const char* why;
    };
    // The style names set 10; sets 20 and 0x7FFF stand beside it, and each case adds the
    // wide twin it needs (0x10000 + a small id cuts to that small id).
    const Case cases[] = {
        {10, 20, false, false, 20, "both fit: redirected"},
        {10, 0x7FFF, false, false, 0x7FFF, "the largest replacement that fits"},
        {10, 20, true, false, 10, "a removed id past 16 bits names nothing the style holds"},
        {10, 20, false, true, 10, "a replacement past 16 bits is not cut into the field"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ResourceTables* tables = createResourceTables(kTablesModeQuiet, 0);
        HjSetRecord hj{};
        // Asks for a fixed id, unlike add, because the cases depend on exact numbers.
        auto addSet = [&](const char* name, int32_t id) {
            setRecordName(hj.name, name);
            int32_t at = -1;
            EXPECT_EQ(tables->hyphenationSets.addResource(HyphenationSetResource(hj), id, &at), 0);
        };
        addSet("Ten", 10);
        addSet("Twenty", 20);
        addSet("Largest", 0x7FFF);
        const int32_t removed = c.removedWide ? 0x10000 + c.removed : c.removed;
        const int32_t replacement = c.replacementWide ? 0x10000 + c.replacement : c.replacement;
        // The wide set has to be in the list before the removal. A missing replacement redirects
        // nothing anyway, so without it the last case would pass without testing the width.
        if (c.removedWide) addSet("Wide removed", removed);
        if (c.replacementWide) addSet("Wide replacement", replacement);
        ParagraphStyleRecord para = paragraphStyle("Para");
        para.hjSetId = 10;
        const int32_t paraId = add<ParagraphStyleResource>(tables->paragraphStyles, para);
        tables->hyphenationSets.removeRecord(tables->hyphenationSets.findResourceById(removed), replacement, 0);
        const auto& record = static_cast<ParagraphStyleResource*>(
                                 tables->paragraphStyles.resourceAtIndex(tables->paragraphStyles.findResourceById(paraId)))
                                 ->record;
        EXPECT_EQ(+record.hjSetId, c.want);
        destroyResourceTables(tables);
    }
}

TEST_F(ResourceTablesTest, RegisteredKindsAreFoundInOrderOfRegistration) {
    ResourceTables* tables = createResourceTables(kTablesModeQuiet, 0);
    EXPECT_EQ(tables->registeredListOfKind(5), nullptr) << "built-in kinds are not registered";
    EXPECT_TRUE(isResourceKindValid(tables, 5));
    EXPECT_FALSE(isResourceKindValid(tables, 0x41424344));
    // Adding a kind twice makes two lists, not one. Lookups by kind give the first, and the second
    // can be reached only by its index.
    tables->addResourceKind(0x41424344);
    tables->addResourceKind(0x41424344);
    ASSERT_EQ(tables->registeredListCount(), 2);
    EXPECT_EQ(tables->registeredListOfKind(0x41424344), tables->registeredLists[0].get());
    EXPECT_EQ(tables->registeredKindAt(1), 0x41424344);
    // Indexes run from 0 to 1 here; one past the end answers 0 and is not an error.
    EXPECT_EQ(tables->registeredKindAt(2), 0);
    EXPECT_TRUE(isResourceKindValid(tables, 0x41424344));
    EXPECT_EQ(tables->listOfKind(0x41424344), tables->registeredLists[0].get());

    Handle data = HandleNew(4);
    // From here the handle belongs to the tables, so the test must not dispose of it as well.
    tables->dataSlot()->set(data);
    EXPECT_EQ(tables->dataSlot()->get(), data) << "the tables dispose of it";
    destroyResourceTables(tables);
}

TEST_F(ResourceTablesTest, TheProgramsTablesAreBuiltOnceWithoutDefaultsAndGoAtCleanUp) {
    // The accessors accept null tables and pass the null on.
    EXPECT_EQ(outputStylesOf(nullptr), nullptr);
    EXPECT_EQ(dashesOf(nullptr), nullptr);
    EXPECT_EQ(listDefinitionsOf(nullptr), nullptr);
    // Other program-wide objects that earlier tests built may wait for the clean-up too.
    const size_t waiting = cleanupList().size();
    // The first call builds the holder and queues its clean-up; the second finds it built, so the
    // list grows by one, not two.
    ResourceTablesHolder* holder = defaultResourceTablesHolder();
    EXPECT_EQ(defaultResourceTablesHolder(), holder);
    EXPECT_EQ(cleanupList().size(), waiting + 1) << "one callback for two calls";
    EXPECT_TRUE(holder->tables()->paragraphStyles.isEmpty());
    EXPECT_EQ(holder->outputStyles(), &holder->tables()->outputStyles);
    // Drops the hooks sent when the holder's tables were made, so that only going and gone are
    // counted below.
    gHooks.clear();
    runCleanupCallbacks();
    ASSERT_EQ(gHooks.size(), 2u) << "the holder's tables are destroyed like any other";
    EXPECT_TRUE(cleanupList().empty());
}

// Kept at namespace scope because the callbacks below capture nothing and still need a place to
// write.
std::vector<int> gOrder;
TEST_F(ResourceTablesTest, CleanUpCallbacksKeepTheirOrder) {
    gOrder.clear();
    addCleanupCallback([] { gOrder.push_back(1); });
    addCleanupCallback([] { gOrder.push_back(2); });
    addCleanupCallback([] { gOrder.push_back(3); });
    runCleanupCallbacks();
    EXPECT_EQ(gOrder, (std::vector<int>{1, 2, 3}));
}

}  // namespace
