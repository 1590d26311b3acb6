/*
 * Drives the resource entry functions against two fresh sets of tables and checks the returned
 * code, the last error, the error reporter and the out value together. A table of bad arguments
 * comes first; the later tests rename, delete, compare, look up references and walk lists, several
 * of them kind by kind. The hook bus and the error reporter live outside the fixture, so they are
 * set up before the tables and taken down after them. Ids and list positions are kept apart: an
 * add yields a position, which is turned at once into the id the entries take.
 */
#include "resources/resource_entries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modules/hook_bus.h"
#include "resources/resource_tables.h"
#include "resources/tests/program_resources.h"
#include "resources/tests/test_colours.h"
#include "resources/tests/test_entries.h"
#include "toolbox/api_error.h"
#include "toolbox/resources.h"

namespace {

constexpr int32_t kRegisteredKind = 0x54455354;  // a kind a test module registers
constexpr int32_t kUnknownKind = 99;

// Holds two sets of tables. The registered kind is added to the first set alone, which lets the
// compare cases tell a kind missing from one side from a kind missing from both.
class ResourceEntriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        startHookBus();
        // The reporter captures this fixture, so TearDown has to clear it before the object goes.
        setApiErrorReporter([this](int32_t code, int32_t) { reported.push_back(code); });
        tables = apiNewResourceTables();
        other = apiNewResourceTables();
        ASSERT_EQ(registerResourceKind(tables, kRegisteredKind), 0);
    }
    void TearDown() override {
        // A test that disposes a set itself puts null in the member, and the loop passes over it.
        // The bus and the reporter are still up here, so disposal runs under the same conditions
        // as in a test.
        for (ResourceTables* t : {tables, other})
            if (t) apiDisposeResourceTables(t);
        setApiErrorReporter(nullptr);
        runCleanupCallbacks();
        stopHookBus();
    }

    // Wraps the record in its entry type and adds it at -1. The list writes the position it chose
    // to `at`, and the id is read from that position, because the entries under test take ids.
    template <class Entry, class Record>
    int32_t add(ResourceList& list, const Record& record) {
        int32_t at = -1;
        EXPECT_EQ(list.addResource(Entry(record), -1, &at), 0);
        return list.resourceAtIndex(at)->id;
    }
    // Colours go in through addColourDefinition instead of the general addResource, so they need a
    // helper of their own.
    int32_t addColour(const std::string& name) {
        int32_t at = -1;
        EXPECT_EQ(tables->colours.addColourDefinition(TestColour(name), -1, &at), 0);
        return tables->colours.resourceAtIndex(at)->id;
    }

    ResourceTables* tables = nullptr;
    ResourceTables* other = nullptr;
    std::vector<int32_t> reported;
};

std::string textOf(StringRef ref) {
    const String* s = String::fromRef(ref);
    std::string text = s ? s->str() : std::string("<none>");
    delete s;
    return text;
}

TEST_F(ResourceEntriesTest, EachBadArgumentGivesItsCodeIsReportedAndPresetsTheOutValue) {
    const int32_t style = add<CharacterStyleResource>(tables->characterStyles, named<CharacterStyleRecord>("Body"));
    const String name("New");
    struct Case {
        const char* what;
        std::function<int32_t()> call;
        int32_t code;
        // False for the two positions outside the list: they give code 6 and set the last error,
        // but the reporter must stay silent.
        bool reportedToo;
        std::function<bool()> preset;  // the out value as the failure left it
    };
    // The out values start as something no failure should leave behind, 99 or 9, so a reset to 0
    // or -1 by the callee shows.
    StringRef nameOut = 99;
    uint8_t byteOut = 9;
    int32_t idOut = 99;
    // A non-null marker that is compared with nullptr and not followed.
    ResourceIterator* iteratorOut = reinterpret_cast<ResourceIterator*>(1);
    // Rows with two bad arguments fix the order of the checks. getResourceName with neither tables
    // nor an out value gives 7, not 4, so the out value is tested first. For
    // compareResourceContents a kind missing from both sides gives 6 and one missing from the
    // second side gives 7, so the first tables are looked at first.
    const std::vector<Case> cases = {
        {"dispose no tables", [&] { return apiDisposeResourceTables(nullptr); }, 4, true, nullptr},
        {"register no tables", [&] { return registerResourceKind(nullptr, 8); }, 4, true, nullptr},
        {"delete no tables", [&] { return deleteResource(nullptr, 1, style, 0); }, 4, true, nullptr},
        {"delete unknown kind", [&] { return deleteResource(tables, kUnknownKind, style, 0); }, 5, true, nullptr},
        {"delete id -1", [&] { return deleteResource(tables, 1, -1, 0); }, 6, true, nullptr},
        {"delete missing id", [&] { return deleteResource(tables, 1, 777, 0); }, 6, true, nullptr},
        {"name: no out beats no tables", [&] { return getResourceName(nullptr, 1, style, nullptr); }, 7, true, nullptr},
        {"name no tables", [&] { return getResourceName(nullptr, 1, style, &nameOut); }, 4, true,
         [&] { return nameOut == 0; }},
        {"name kind 0", [&] { return getResourceName(tables, 0, style, &nameOut); }, 5, true,
         [&] { return nameOut == 0; }},
        {"name id -1", [&] { return getResourceName(tables, 1, -1, &nameOut); }, 6, true,
         [&] { return nameOut == 0; }},
        {"name of registered kind, none held", [&] { return getResourceName(tables, kRegisteredKind, 3, &nameOut); },
         6, true, [&] { return nameOut == 0; }},
        {"set name no tables", [&] { return setResourceName(nullptr, 1, style, name.ref()); }, 4, true, nullptr},
        {"set name kind", [&] { return setResourceName(tables, kUnknownKind, style, name.ref()); }, 5, true, nullptr},
        {"set name id -1", [&] { return setResourceName(tables, 1, -1, name.ref()); }, 6, true, nullptr},
        {"set name no name", [&] { return setResourceName(tables, 1, style, 0); }, 7, true, nullptr},
        {"compare no tables", [&] { return compareResourceContents(nullptr, other, 1, style, style, &byteOut); }, 4,
         true, [&] { return byteOut == 0; }},
        {"compare no other", [&] { return compareResourceContents(tables, nullptr, 1, style, style, &byteOut); }, 5,
         true, [&] { return byteOut == 0; }},
        {"compare kind only in first",
         [&] { return compareResourceContents(tables, other, kRegisteredKind, 1, 1, &byteOut); }, 7, true,
         [&] { return byteOut == 0; }},
        {"compare kind in neither", [&] { return compareResourceContents(tables, other, 0, 1, 1, &byteOut); }, 6, true,
         [&] { return byteOut == 0; }},
        {"compare first id -1", [&] { return compareResourceContents(tables, other, 1, -1, 1, &byteOut); }, 8, true,
         nullptr},
        {"compare second id -1", [&] { return compareResourceContents(tables, other, 1, 1, -1, &byteOut); }, 9, true,
         nullptr},
        {"compare no out", [&] { return compareResourceContents(tables, other, 1, 1, 1, nullptr); }, 10, true,
         nullptr},
        {"referenced no tables", [&] { return isResourceReferenced(nullptr, 1, style, &byteOut); }, 4, true,
         [&] { return byteOut == 0; }},
        {"referenced kind", [&] { return isResourceReferenced(tables, 8, style, &byteOut); }, 5, true, nullptr},
        {"referenced id -1", [&] { return isResourceReferenced(tables, 1, -1, &byteOut); }, 6, true, nullptr},
        {"referenced no out", [&] { return isResourceReferenced(tables, 1, style, nullptr); }, 7, true, nullptr},
        {"index: no out first", [&] { return resourceIdAtIndex(nullptr, 1, 0, nullptr); }, 7, true, nullptr},
        {"index no tables", [&] { return resourceIdAtIndex(nullptr, 1, 0, &idOut); }, 4, true,
         [&] { return idOut == -1; }},
        {"index kind", [&] { return resourceIdAtIndex(tables, kUnknownKind, 0, &idOut); }, 5, true,
         [&] { return idOut == -1; }},
        {"index = count", [&] { return resourceIdAtIndex(tables, 1, 1, &idOut); }, 6, false,
         [&] { return idOut == -1; }},
        {"index negative", [&] { return resourceIdAtIndex(tables, 1, -1, &idOut); }, 6, false,
         [&] { return idOut == -1; }},
        {"begin: no out first", [&] { return beginResourceIteration(nullptr, 1, nullptr); }, 6, true, nullptr},
        {"begin no tables", [&] { return beginResourceIteration(nullptr, 1, &iteratorOut); }, 4, true,
         [&] { return iteratorOut == nullptr; }},
        {"begin kind", [&] { return beginResourceIteration(tables, kUnknownKind, &iteratorOut); }, 5, true,
         [&] { return iteratorOut == nullptr; }},
        {"next no iterator", [&] { return nextResource(nullptr); }, 4, true, nullptr},
        {"current: no out first", [&] { return currentResourceId(nullptr, nullptr); }, 5, true, nullptr},
        {"current no iterator", [&] { return currentResourceId(nullptr, &idOut); }, 4, true,
         [&] { return idOut == -1; }},
        {"end no iterator", [&] { return endResourceIteration(nullptr); }, 4, true, nullptr},
        {"describe no tables", [&] { return describeResource(nullptr, 1, style, 0, &nameOut); }, 4, true,
         [&] { return nameOut == 0; }},
        {"describe kind", [&] { return describeResource(tables, kUnknownKind, style, 0, &nameOut); }, 5, true,
         [&] { return nameOut == 0; }},
        {"describe id -1", [&] { return describeResource(tables, 1, -1, 0, &nameOut); }, 6, true, nullptr},
        {"describe no out", [&] { return describeResource(tables, 1, style, 0, nullptr); }, 7, true, nullptr},
        {"defaults no tables", [&] { return storeResourcesAsDefaults(nullptr, 1); }, 4, true, nullptr},
        {"defaults kind", [&] { return storeResourcesAsDefaults(tables, kUnknownKind); }, 5, true, nullptr},
        {"defaults locked", [&] {
             tables->dashes.listeners().setLocked(true);
             // The code is held in a local so that the lock can be lifted before the lambda
             // returns; a list left locked would spill into later rows.
             const int32_t code = storeResourcesAsDefaults(tables, 4);
             tables->dashes.listeners().setLocked(false);
             return code;
         }, 13, true, nullptr},
        {"refresh no tables", [&] { return refreshResourceTables(nullptr, 0, 0); }, 4, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reported.clear();
        // Each row starts from the markers again, since the row before may have reset them and a
        // callee that wrote nothing would then pass.
        nameOut = 99;
        byteOut = 9;
        idOut = 99;
        iteratorOut = reinterpret_cast<ResourceIterator*>(1);
        // Plants a stale error. The checks below expect the row's code and a secondary value of 0,
        // so a call that set just one of the two would leave 55 or 5 behind and fail.
        setLastError(55, 5);
        EXPECT_EQ(c.call(), c.code);
        EXPECT_EQ(lastErrorCode(), c.code);
        EXPECT_EQ(lastErrorSecondary(), 0);
        // Compares the whole list of reports, so a second report of the same failure is an error
        // too.
        EXPECT_EQ(reported, c.reportedToo ? std::vector<int32_t>{c.code} : std::vector<int32_t>{});
        // Rows without a preset check say nothing about the out value.
        if (c.preset) {
            EXPECT_TRUE(c.preset());
        }
    }
    // Nothing was changed by a failing call.
    EXPECT_EQ(tables->characterStyles.count(), 1);
}

TEST_F(ResourceEntriesTest, RenamingGoesThroughTheListForEveryKindAndBoundsTheName) {
    ProgramResources resources;  // an output style's name is an attribute keyed by list 505
    // Records the ids a list reports as changed, which shows whether the rename went through the
    // list or straight into the entry.
    struct Probe : ResourceListHandler {
        std::vector<int32_t> changedIds;
        void changed(ResourceList&, int32_t id, uint8_t) override { changedIds.push_back(id); }
    };
    struct Case {
        int32_t kind;
        ResourceList* list;
        int32_t id;
    };
    // One row for each built-in kind, each with its own list, so the same names can be used seven
    // times without a clash.
    const std::vector<Case> cases = {
        {1, &tables->characterStyles, add<CharacterStyleResource>(tables->characterStyles, named<CharacterStyleRecord>("A"))},
        {2, &tables->paragraphStyles, add<ParagraphStyleResource>(tables->paragraphStyles, named<ParagraphStyleRecord>("A"))},
        {3, &tables->colours, addColour("A")},
        {4, &tables->dashes, add<DashResource>(tables->dashes, named<DashStripeRecord>("A"))},
        {5, &tables->hyphenationSets, add<HyphenationSetResource>(tables->hyphenationSets, named<HjSetRecord>("A"))},
        {6, &tables->listDefinitions, add<ListDefinitionResource>(tables->listDefinitions, named<ListDefinitionRecord>("A"))},
        {7, &tables->outputStyles, add<OutputSettingsDocument>(tables->outputStyles, SettingsDocument{})},
    };
    // 63 characters is the longest name accepted. The 64 characters further down are refused with
    // 7.
    const std::string longest(63, 'n');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Probe probe;
        c.list->addHandler(&probe);
        // The state is put back for each kind; otherwise the first rename would satisfy the check
        // for the six that follow.
        tables->setChangeState(kTablesUnchanged);
        const String renamed(longest);
        EXPECT_EQ(setResourceName(tables, c.kind, c.id, renamed.ref()), 0);
        StringRef out = 0;
        EXPECT_EQ(getResourceName(tables, c.kind, c.id, &out), 0);
        EXPECT_EQ(textOf(out), longest);
        // Compares two lookups and not a fixed position, so the check holds wherever the renamed
        // resource stands in its list.
        EXPECT_EQ(c.list->findResourceByName(longest), c.list->resourceIndexOfId(c.id));
        // Exactly one change is expected for a rename, carrying the id of the renamed resource.
        EXPECT_EQ(probe.changedIds, std::vector<int32_t>{c.id});
        EXPECT_EQ(tables->changeStateValue(), kTablesChanged);

        const String tooLong(std::string(64, 'x'));
        reported.clear();
        EXPECT_EQ(setResourceName(tables, c.kind, c.id, tooLong.ref()), 7);
        EXPECT_EQ(reported, std::vector<int32_t>{7});

        c.list->listeners().setLocked(true);
        // A locked list refuses with 13 even though the name asked for is the one the resource
        // already has.
        EXPECT_EQ(setResourceName(tables, c.kind, c.id, renamed.ref()), 13);
        c.list->listeners().setLocked(false);
        // The list holds a pointer to the probe, which goes out of scope at the end of this pass,
        // so it has to be removed first.
        c.list->removeHandler(&probe);
    }
    // The colour name index follows the rename.
    EXPECT_EQ(tables->colours.exchange().findColourIdByName(longest, 0), cases[2].id);
    // The old name must be gone from the index as well; a name that is not found gives -4.
    EXPECT_EQ(tables->colours.exchange().findColourIdByName("A", 0), -4);
}

TEST_F(ResourceEntriesTest, DeleteRedirectsReferencesAndALockedEntryRefuses) {
    const int32_t kept = add<HyphenationSetResource>(tables->hyphenationSets, named<HjSetRecord>("Kept"));
    const int32_t gone = add<HyphenationSetResource>(tables->hyphenationSets, named<HjSetRecord>("Gone"));
    auto style = named<ParagraphStyleRecord>("P");
    // The record keeps this id in 16 bits, hence the cast from the 32-bit id the list hands out.
    style.hjSetId = static_cast<int16_t>(gone);
    const int32_t p = add<ParagraphStyleResource>(tables->paragraphStyles, style);

    // Clearing removable on the entry itself is enough to have deleteResource refuse it with 13;
    // the list is not locked.
    tables->hyphenationSets.resourceAtIndex(tables->hyphenationSets.resourceIndexOfId(kept))->removable = 0;
    reported.clear();
    EXPECT_EQ(deleteResource(tables, 5, kept, 0), 13);
    EXPECT_TRUE(tables->hyphenationSets.containsId(kept));

    // The last argument names the replacement. The paragraph style pointed at Gone and must point
    // at Kept once Gone is deleted.
    EXPECT_EQ(deleteResource(tables, 5, gone, kept), 0);
    EXPECT_FALSE(tables->hyphenationSets.containsId(gone));
    auto* entry = static_cast<ParagraphStyleResource*>(
        tables->paragraphStyles.resourceAtIndex(tables->paragraphStyles.resourceIndexOfId(p)));
    // The unary plus hands EXPECT_EQ a plain value; the macro takes its arguments by reference and
    // would otherwise bind to the record's field.
    EXPECT_EQ(+entry->record.hjSetId, kept);
}

TEST_F(ResourceEntriesTest, ReferencesAreFoundInTheOtherListsOfTheTables) {
    auto character = named<CharacterStyleRecord>("C");
    character.header.basedOnId = 40;
    // The next style refers to the style itself, so the based-on id 40 is the one style reference
    // this record adds to the cases.
    character.header.nextStyleId = kSelfStyleId;
    character.character.colourId = 7;
    add<CharacterStyleResource>(tables->characterStyles, character);

    auto paragraph = named<ParagraphStyleRecord>("P");
    paragraph.characterStyleId = 21;
    paragraph.header.nextStyleId = 22;
    // With the second rule alone switched on, its colour 13 and dash 14 count as references, while
    // 11 and 12 of the first rule do not.
    paragraph.paragraphFlags = kParagraphSecondRule;
    paragraph.firstRule.colourId = 11;  // the first rule is off
    paragraph.firstRule.dashId = 12;
    paragraph.secondRule.colourId = 13;
    paragraph.secondRule.dashId = 14;
    paragraph.character.colourId = 15;
    paragraph.hjSetId = 16;
    add<ParagraphStyleResource>(tables->paragraphStyles, paragraph);

    // A full list definition (no end mark) names a character style in its last entry; in
    // another, an end mark hides what follows it.
    auto full = named<ListDefinitionRecord>("Full");
    // Entry i names paragraph style 500 + i and format style 600 + i, so an id in the cases tells
    // which entry and which field it came from.
    for (int32_t i = 0; i < kListDefinitionEntries; ++i) {
        full.entries[i].styleId = 500 + i;
        full.entries[i].styleKind = kListEntryParagraphStyle;
        full.entries[i].formatStyleId = 600 + i;
    }
    // Makes 531 a character style. It must then be found under kind 1 and no longer under kind 2.
    full.entries[31].styleKind = kListEntryCharacterStyle;
    add<ListDefinitionResource>(tables->listDefinitions, full);
    auto ended = named<ListDefinitionRecord>("Ended");
    ended.entries[0].styleId = kListEntriesEnd;
    ended.entries[1].styleId = 700;
    ended.entries[1].styleKind = kListEntryParagraphStyle;
    add<ListDefinitionResource>(tables->listDefinitions, ended);

    struct Case {
        int32_t kind;
        int32_t id;
        uint8_t referenced;
    };
    // Ids found under kind 1 are 21 from the paragraph style, 40 from the character style and 531
    // from entry 31; 530 is a paragraph style and is not found there. Under kind 2, 630 is the
    // format style of entry 30, and 700 stands behind an end mark. The ids need no resource of
    // their own: the colour list is empty, yet 7 is found, because the search reads references and
    // not the list of the kind asked for.
    const Case cases[] = {
        {1, 21, 1},  {1, 40, 1},  {1, 531, 1}, {1, 530, 0}, {1, 999, 0},
        {2, 22, 1},  {2, 500, 1}, {2, 630, 1}, {2, 531, 0}, {2, 700, 0},
        {3, 7, 1},   {3, 13, 1},  {3, 15, 1},  {3, 11, 0},
        {4, 14, 1},  {4, 12, 0},
        {5, 16, 1},  {5, 15, 0},
        {6, 1, 0},   {7, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " id " << c.id);
        // Starts at 9 so that an answer of 0 is known to have been written by the call.
        uint8_t out = 9;
        EXPECT_EQ(isResourceReferenced(tables, c.kind, c.id, &out), 0);
        EXPECT_EQ(out, c.referenced);
    }
}

TEST_F(ResourceEntriesTest, ContentsCompareAcrossTablesAndAMissingResourceIsNotEqual) {
    // Each dash lives in its own tables; the first and second share the name Dots and must compare
    // equal, while Lines must not.
    const int32_t a = add<DashResource>(tables->dashes, named<DashStripeRecord>("Dots"));
    const int32_t b = add<DashResource>(other->dashes, named<DashStripeRecord>("Dots"));
    const int32_t c = add<DashResource>(other->dashes, named<DashStripeRecord>("Lines"));
    struct Case {
        int32_t second;
        uint8_t equal;
    };
    // Id 555 is held by neither side. The call still returns 0 and answers "not equal", unlike id
    // -1, which is refused with 8 or 9 in the bad-argument table.
    for (const Case k : {Case{b, 1}, Case{c, 0}, Case{555, 0}}) {
        uint8_t out = 9;
        EXPECT_EQ(compareResourceContents(tables, other, 4, a, k.second, &out), 0);
        EXPECT_EQ(out, k.equal);
    }
}

TEST_F(ResourceEntriesTest, EveryKindIteratesAndSkipsWhatIsRemovedDuringTheWalk) {
    struct Case {
        int32_t kind;
        ResourceList* list;
        std::function<int32_t(int)> addOne;
    };
    const std::vector<Case> cases = {
        {1, &tables->characterStyles, [&](int i) { return add<CharacterStyleResource>(tables->characterStyles, named<CharacterStyleRecord>(std::to_string(i).c_str())); }},
        {2, &tables->paragraphStyles, [&](int i) { return add<ParagraphStyleResource>(tables->paragraphStyles, named<ParagraphStyleRecord>(std::to_string(i).c_str())); }},
        {3, &tables->colours, [&](int i) { return addColour(std::to_string(i)); }},
        {4, &tables->dashes, [&](int i) { return add<DashResource>(tables->dashes, named<DashStripeRecord>(std::to_string(i).c_str())); }},
        {5, &tables->hyphenationSets, [&](int i) { return add<HyphenationSetResource>(tables->hyphenationSets, named<HjSetRecord>(std::to_string(i).c_str())); }},
        {6, &tables->listDefinitions, [&](int i) { return add<ListDefinitionResource>(tables->listDefinitions, named<ListDefinitionRecord>(std::to_string(i).c_str())); }},
        {7, &tables->outputStyles, [&](int) { return add<OutputSettingsDocument>(tables->outputStyles, SettingsDocument{}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // An empty list still hands out an iterator.
        ResourceIterator* it = nullptr;
        // Code 14 means there is nothing to stand on. It comes with an iterator all the same, so a
        // caller that gets 14 still has to end it.
        EXPECT_EQ(beginResourceIteration(tables, c.kind, &it), 14);
        ASSERT_NE(it, nullptr);
        EXPECT_EQ(endResourceIteration(it), 0);

        std::vector<int32_t> ids;
        for (int i = 0; i < 5; ++i) ids.push_back(c.addOne(i));
        ASSERT_EQ(beginResourceIteration(tables, c.kind, &it), 0);
        std::vector<int32_t> seen;
        int32_t id = -1;
        // A new iterator already stands on the first resource; calling nextResource first would
        // skip it.
        ASSERT_EQ(currentResourceId(it, &id), 0);
        seen.push_back(id);
        // Remove the current resource and the one after it while standing on the first.
        ResourceObject* current = c.list->resourceAtIndex(c.list->resourceIndexOfId(id));
        // Takes ids[1], or ids[2] if the walk happens to start on ids[1], so the two resources to
        // be removed differ whatever order the list keeps.
        ResourceObject* following = c.list->resourceAtIndex(c.list->resourceIndexOfId(ids[1] == id ? ids[2] : ids[1]));
        // Read before the removal, since the entry may not be used once it has left the list.
        const int32_t followingId = following->id;
        ASSERT_EQ(c.list->removeResource(current, 0), 0);
        ASSERT_EQ(c.list->removeResource(following, 0), 0);
        EXPECT_EQ(currentResourceId(it, &id), 0);  // the current id is still held
        EXPECT_EQ(id, seen.front());
        // Each step that lands on a resource returns 0; running off the end returns 14 and ends
        // the loop.
        while (nextResource(it) == 0) {
            ASSERT_EQ(currentResourceId(it, &id), 0);
            seen.push_back(id);
        }
        EXPECT_EQ(lastErrorCode(), 14);
        // Reaching the end is an ordinary result. It sets the last error, but neither call below
        // may send a report.
        reported.clear();
        EXPECT_EQ(currentResourceId(it, &id), 14);  // at the end: no read past it
        EXPECT_EQ(id, -1);
        EXPECT_EQ(nextResource(it), 14);
        EXPECT_TRUE(reported.empty());
        EXPECT_EQ(endResourceIteration(it), 0);

        // Five were added and two removed, so the walk sees the first one, read before its
        // removal, and the three that are left.
        EXPECT_EQ(seen.size(), 4u);
        // Starts at 1 because the resource at seen[0] has been removed.
        for (size_t i = 1; i < seen.size(); ++i) EXPECT_TRUE(c.list->containsId(seen[i]));
        EXPECT_EQ(std::count(seen.begin(), seen.end(), followingId), 0);

        // The index entry reaches the same resources.
        int32_t at = -1;
        EXPECT_EQ(resourceIdAtIndex(tables, c.kind, 0, &at), 0);
        // With the first resource gone, position 0 holds the one the walk reached second.
        EXPECT_EQ(at, seen[1]);
    }
}

TEST_F(ResourceEntriesTest, TablesOwnedByTheDefaultHolderAreNotDisposed) {
    ResourceTables* held = defaultResourceTablesHolder()->tables();
    reported.clear();
    // Tables owned by the default holder are refused with 4, the code a null argument gives, and
    // the holder keeps them.
    EXPECT_EQ(apiDisposeResourceTables(held), 4);
    EXPECT_EQ(reported, std::vector<int32_t>{4});
    EXPECT_EQ(defaultResourceTablesHolder()->tables(), held);

    // A lock on the registry stops both disposal and the registering of a kind, with 13 each time;
    // once it is lifted the same disposal succeeds.
    tables->registry.setLocked(true);
    EXPECT_EQ(apiDisposeResourceTables(tables), 13);
    EXPECT_EQ(registerResourceKind(tables, 12), 13);
    tables->registry.setLocked(false);
    EXPECT_EQ(apiDisposeResourceTables(tables), 0);
    // Keeps TearDown from disposing the tables a second time.
    tables = nullptr;
}

TEST_F(ResourceEntriesTest, OutputStylesGoOnlyWhenMarkedDeletableAndDescribeThemselves) {
    ProgramResources resources;
    SettingsDocument element;
    OutputSettingsDocument set(element);
    setSettingsAttribute(set, kOutputSettingNameKey, "Proof");
    setSettingsAttribute(set, kOutputSettingTypeKey, "PSCR");
    // Added before the deletable flag is set, so this entry lacks it. The same document then gets
    // the flag and a new name and serves for the second entry.
    const int32_t kept = add<OutputSettingsDocument>(tables->outputStyles, set.record);
    setSettingsNodeKind(set, kOutputSettingDeletableFlag, true);
    setSettingsAttribute(set, kOutputSettingNameKey, "Draft");
    const int32_t deletable = add<OutputSettingsDocument>(tables->outputStyles, set.record);
    ASSERT_TRUE(set.record.attribute("deletable").has_value());
    // The flag is stored as the text "true" in an attribute, not as a number.
    EXPECT_EQ(*set.record.attribute("deletable"), "true");

    reported.clear();
    // The refusal is code 12 and is not reported, so a caller learns of it from the returned code.
    EXPECT_EQ(deleteResource(tables, 7, kept, 0), 12);
    EXPECT_TRUE(reported.empty());
    EXPECT_TRUE(tables->outputStyles.containsId(kept));
    EXPECT_EQ(deleteResource(tables, 7, deletable, 0), 0);
    EXPECT_FALSE(tables->outputStyles.containsId(deletable));

    // The current resource file is noted so that the checks below can demand the same one after
    // the descriptions and the refused names.
    const int16_t current = ResourceCurrentFile();
    StringRef text = 0;
    ASSERT_EQ(describeResource(tables, 7, kept, 0, &text), 0);
    EXPECT_EQ(textOf(text), "Output style: Proof\r\nOutput type: PSCR");
    // A set's name with a control character could not come back from its file.
    for (const char* bad : {"tab\there", "", "new\nline"}) {
        const String name(bad);
        EXPECT_EQ(setResourceName(tables, 7, kept, name.ref()), 7) << bad;
    }
    StringRef still = 0;
    ASSERT_EQ(getResourceName(tables, 7, kept, &still), 0);
    EXPECT_EQ(textOf(still), "Proof");
    EXPECT_EQ(ResourceCurrentFile(), current);

    auto style = named<CharacterStyleRecord>("Caption");
    // The size is 9 in the upper 16 bits, which is 589824 as a plain integer.
    style.character.fontSize = 9 << 16;
    const int32_t caption = add<CharacterStyleResource>(tables->characterStyles, style);
    ASSERT_EQ(describeResource(tables, 1, caption, 1, &text), 0);
    const std::string described = textOf(text);
    // Looks for the name alone and leaves the rest of the description open; the whole text is
    // printed if the name is absent.
    EXPECT_NE(described.find("Caption"), std::string::npos) << described;
    ASSERT_EQ(describeResource(tables, 3, addColour("Red"), 0, &text), 0);
    EXPECT_EQ(textOf(text), "") << "colours are described by the colour code";

    reported.clear();
    // A marker: the failing call has to reset it to 0 and report 6 once.
    text = 5;
    EXPECT_EQ(describeResource(tables, 1, 999, 0, &text), 6);
    EXPECT_EQ(text, 0u);
    EXPECT_EQ(reported, std::vector<int32_t>{6});
    EXPECT_EQ(ResourceCurrentFile(), current);
}

}  // namespace
