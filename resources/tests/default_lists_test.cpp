/*
 * Stores resource lists as the defaults of the current resource file and loads them back, into
 * edit sessions and into plain lists. The fixture opens a new file in a temporary folder, and
 * since the store and load calls name no file, the tests depend on that file being the current
 * one. One test follows the references to the shared default dash list, whose users are counted in
 * program-wide state, so references have to be gone before the count is expected to be 0. The last
 * test has no fixture and reads the program's own resources instead.
 */
#include "resources/default_lists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "resources/tests/program_resources.h"
#include "resources/tests/test_colours.h"
#include "toolbox/api_error.h"
#include "toolbox/files.h"
#include "toolbox/resources.h"
#include "toolbox/tests/temp_folder.h"

namespace {

// A scratch resource file, current while the test runs.
class DefaultListsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The current file is noted before the new one is opened, so that TearDown can make it
        // current again.
        saved_ = ResourceCurrentFile();
        ResourceCreateFile(0, folder_.folder(), "defaults");
        ASSERT_EQ(ResourceLastError(), noErr);
        file_ = ResourceOpenFile(0, folder_.folder(), "defaults", kFilePermissionReadWrite);
        // A fatal failure here ends SetUp and the test body is not run, but TearDown still is.
        ASSERT_GT(file_, 0);
    }
    void TearDown() override {
        // file_ starts as -1, so a SetUp that failed before the open leaves nothing to close here.
        if (file_ > 0) ResourceCloseFile(file_);
        ResourceUseFile(saved_);
    }
    // Closes the file and opens it again, so that later loads read what was written out and not
    // resources still in memory. The assertion returns from this helper alone; the calling test
    // would go on after a failure.
    void reopen() {
        ResourceCloseFile(file_);
        file_ = ResourceOpenFile(0, folder_.folder(), "defaults", kFilePermissionReadWrite);
        ASSERT_GT(file_, 0);
    }

    TempFolder folder_;
    int16_t file_ = -1;
    int16_t saved_ = -1;
};

// Makes an otherwise default resource with the given name. Some records keep the name in a header
// and others directly in the record; the requires test picks the member that exists, and the other
// branch is not compiled for that type.
template <class Resource>
Resource named(const std::string& name) {
    Resource r;
    if constexpr (requires { r.record.header.name; })
        setRecordName(r.record.header.name, name);
    else
        setRecordName(r.record.name, name);
    return r;
}

// Builds a block of tab stops laid end to end and hands it to the caller, who has to dispose of it
// or pass it on. Two positions give a block of 2 * sizeof(TabStop) bytes, with the second stop at
// offset sizeof(TabStop).
Handle tabHandle(std::initializer_list<int32_t> positions) {
    Handle h = HandleNewClear(static_cast<int32_t>(positions.size() * sizeof(TabStop)));
    int32_t i = 0;
    for (int32_t p : positions) {
        TabStop stop;
        stop.position = p;
        // The index counts whole stops, and the postfix increment moves it on after the offset has
        // been worked out.
        std::memcpy(*h + i++ * sizeof(TabStop), &stop, sizeof stop);
    }
    return h;
}

// Fills one list of each of five kinds, stores them, destroys the tables and loads from the
// reopened file. The ids differ from kind to kind, so a list loaded from the wrong resource would
// show.
TEST_F(DefaultListsTest, EveryKindIsStoredAndLoadedBack) {
    ResourceTables* tables = createResourceTables(kTablesModeQuiet, 0);
    ASSERT_EQ(tables->characterStyles.addResource(named<CharacterStyleResource>("Emphasis"), 7, nullptr), 0);
    ASSERT_EQ(tables->hyphenationSets.addResource(named<HyphenationSetResource>("Tight"), 8, nullptr), 0);
    ASSERT_EQ(tables->dashes.addResource(named<DashResource>("Dots"), 12, nullptr), 0);
    ASSERT_EQ(tables->listDefinitions.addResource(named<ListDefinitionResource>("Steps"), 3, nullptr), 0);
    auto body = named<ParagraphStyleResource>("Body");
    body.record.header.nextStyleId = kSelfStyleId;
    Handle tabs = tabHandle({0x10000, 0x20000, 0x30000});
    body.record.tabs = tabs.ref();
    body.record.tabCount = 3;
    ASSERT_EQ(tables->paragraphStyles.addResource(body, 4, nullptr), 0);
    // The list needs tabs of its own by now: this block goes away, yet the store further down
    // still has to write three stops.
    HandleDispose(tabs);
    // Clears the local record's reference, which would otherwise name a disposed block.
    body.record.tabs = 0;

    // The number picks the list to store; 4, for one, is the dashes. Streaming the number into the
    // expectation tells which kind failed.
    for (int32_t kind : {1, 2, 4, 5, 6}) EXPECT_EQ(storeResourcesAsDefaults(tables, kind), 0) << kind;
    EXPECT_EQ(storeResourcesAsDefaults(tables, 7), 0) << "output styles: only the lock test";
    EXPECT_EQ(ResourceCount(kResourceCharacterStyles), 1);
    // With the tables gone and the file reopened, what the sessions show below can come from the
    // stored resources alone.
    destroyResourceTables(tables);
    reopen();

    // Loaded back into sessions, each kind by its own resource.
    CharacterStyleEditSession characters;
    loadDefaultCharacterStyles(characters);
    ASSERT_EQ(characters.count(), 1);
    EXPECT_EQ(characters.resourceAt(0)->name(), "Emphasis");
    EXPECT_EQ(characters.resourceAt(0)->id, 7);
    HyphenationSetEditSession hj;
    loadDefaultHjSets(hj);
    ASSERT_EQ(hj.count(), 1);
    EXPECT_EQ(hj.resourceAt(0)->id, 8);
    DashEditList dashes;
    loadDefaultDashes(dashes);
    ASSERT_EQ(dashes.count(), 1);
    EXPECT_EQ(dashes.resourceAt(0)->name(), "Dots");
    ListDefinitionEditSession lists;
    loadDefaultListDefinitions(lists);
    ASSERT_EQ(lists.count(), 1);
    EXPECT_EQ(lists.resourceAt(0)->id, 3);
    ParagraphStyleEditSession paragraphs;
    loadDefaultParagraphStyles(paragraphs);
    ASSERT_EQ(paragraphs.count(), 1);
    // resourceAt gives the base type, so the cast has to match the session's kind.
    const auto& stored = static_cast<ParagraphStyleResource*>(paragraphs.resourceAt(0))->record;
    EXPECT_EQ(+stored.tabCount, 3);
    ASSERT_TRUE(+stored.tabs);
    TabStop third;
    // The third stop starts after two whole ones. Checking the last position shows that the full
    // block came back and not just its beginning.
    std::memcpy(&third, *Handle::fromRef(stored.tabs) + 2 * sizeof(TabStop), sizeof third);
    EXPECT_EQ(+third.position, 0x30000) << "the tab stops travel in the stream form";
}

TEST_F(DefaultListsTest, ParagraphDefaultsTakeTheirTabResourcesByFlag) {
    // Two styles: one names "PTAB" 300, one names none.
    ParagraphStyleList source;
    auto withTabs = named<ParagraphStyleResource>("Tabbed");
    // The style names a tab resource but holds no stops itself, so a count of 2 below can come
    // only from resource 300.
    withTabs.record.tabResourceId = 300;
    withTabs.record.header.nextStyleId = kSelfStyleId;
    auto plain = named<ParagraphStyleResource>("Plain");
    plain.record.header.nextStyleId = kSelfStyleId;
    ASSERT_EQ(source.addResource(withTabs, 2, nullptr), 0);
    ASSERT_EQ(source.addResource(plain, 3, nullptr), 0);
    ASSERT_EQ(storeListAsDefault(source, kResourceParagraphStyles), 0);
    // The new handle becomes the resource's data and belongs to the resource file from here on, so
    // the test does not dispose of it.
    ResourceAdd(tabHandle({0x50000, 0x60000}), kResourceParagraphTabs, 300, nullptr);

    struct Case {
        bool attach, clear;
        int16_t tabId;
        uint16_t tabCount;
        const char* why;
    };
    const Case cases[] = {
        {false, false, 300, 0, "no flag: the styles stay exactly as loaded"},
        {false, true, 0, 0, "clearing only: no tabs, the id goes"},
        {true, false, 300, 2, "attaching only: the tabs come, the id stays"},
        {true, true, 0, 2, "both"},
    };
    // Each case loads into a new list, so no tabs or ids are left over from the case before. With
    // both flags set, id 300 has to be used to fetch the two stops before it is set to 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ParagraphStyleList list;
        EXPECT_EQ(loadDefaultParagraphStyles(list, c.attach, c.clear), 2);
        const auto& first = static_cast<ParagraphStyleResource*>(list.resourceAtIndex(0))->record;
        const auto& second = static_cast<ParagraphStyleResource*>(list.resourceAtIndex(1))->record;
        EXPECT_EQ(+first.tabResourceId, c.tabId);
        EXPECT_EQ(+first.tabCount, +c.tabCount);
        EXPECT_EQ(+first.header.nextStyleId, 2) << "the list read makes a next style of -1 the style itself";
        EXPECT_EQ(+second.tabCount, 0) << "a style without a tab id is left as loaded";
    }
}

TEST_F(DefaultListsTest, StoringRefusesWhatItMayNotStore) {
    clearLastError();
    EXPECT_EQ(storeResourcesAsDefaults(nullptr, 1), kApiNoObject);
    ResourceTables* tables = createResourceTables(kTablesModeQuiet, 0);
    EXPECT_EQ(storeResourcesAsDefaults(tables, 99), kApiOutOfRange);
    // The lock belongs to one list: kind 4 is refused while it is set, but kind 7 still returns 0
    // below.
    tables->dashes.listeners().lockedFlag = 1;
    EXPECT_EQ(storeResourcesAsDefaults(tables, 4), kApiLocked);
    EXPECT_EQ(ResourceCount(kResourceDashes), 0) << "nothing stored";
    EXPECT_EQ(storeResourcesAsDefaults(tables, 7), 0);

    // Colours: the application's list becomes a plain copy.
    ASSERT_EQ(tables->colours.addColourDefinition(TestColour("Teal"), 12, nullptr), 0);
    ColourResourceList application;
    ASSERT_EQ(application.addColourDefinition(TestColour("Old"), 20, nullptr), 0);
    EXPECT_EQ(storeColoursAsDefaults(tables, application), 0);
    // The single entry with id 12 shows that "Old", id 20, was replaced and not added to.
    ASSERT_EQ(application.count(), 1);
    EXPECT_EQ(application.resourceAtIndex(0)->id, 12);
    // The lock that counts here is the one on the tables' colour list, the source of the copy.
    tables->colours.listeners().lockedFlag = 1;
    EXPECT_EQ(storeColoursAsDefaults(tables, application), kApiLocked);
    destroyResourceTables(tables);
}

TEST_F(DefaultListsTest, DashListReferencesShareTheDefaultListAndReleaseItOnce) {
    DashStyleList defaults;
    ASSERT_EQ(defaults.addResource(named<DashResource>("Solid"), 0, nullptr), 0);
    ASSERT_EQ(storeListAsDefault(defaults, kResourceDashes), 0);

    {
        // The inner block ends the lives of a, b and c together, so that the count can be checked
        // at 0 afterwards. On the way it runs 2, 1, 2, 2, 3.
        DashListRef a, b;
        acquireDefaultDashList(a);
        acquireDefaultDashList(b);
        EXPECT_EQ(a.list, b.list);
        EXPECT_EQ(defaultDashListUsers(), 2);
        releaseDashListRef(a);
        releaseDashListRef(a);  // a second release counts nothing down
        EXPECT_EQ(a.mode, DashListRef::none);
        EXPECT_EQ(defaultDashListUsers(), 1);
        ASSERT_NE(sharedDefaultDashList(), nullptr) << "b still holds it";
        EXPECT_EQ(b.list->count(), 1);

        a = b;  // an assignment after a release counts once more
        EXPECT_EQ(defaultDashListUsers(), 2);
        DashListRef& self = b;
        b = self;  // and assigning a reference to itself changes nothing
        EXPECT_EQ(defaultDashListUsers(), 2);
        DashListRef c(b);
        EXPECT_EQ(defaultDashListUsers(), 3);
    }
    EXPECT_EQ(defaultDashListUsers(), 0);
    EXPECT_EQ(sharedDefaultDashList(), nullptr) << "the last release frees the list";

    // A later acquisition loads "LNDF" 1 again.
    DashStyleList changed;
    ASSERT_EQ(changed.addResource(named<DashResource>("Dotted"), 1, nullptr), 0);
    ASSERT_EQ(changed.addResource(named<DashResource>("Dash"), 12, nullptr), 0);
    ASSERT_EQ(storeListAsDefault(changed, kResourceDashes), 0);
    DashListRef again;
    acquireDefaultDashList(again);
    // The freed list had one dash, so a count of 2 proves that the newly stored default was read.
    EXPECT_EQ(again.list->count(), 2);

    // An owned list is copied, not shared.
    DashResource record = named<DashResource>("Mine");
    Handle raw = HandleNew(sizeof record.record);
    // The handle holds the bytes of exactly one dash record, which is enough to make a reference
    // with a list of its own. The handle can be disposed of at once because that list does not
    // depend on it.
    std::memcpy(*raw, &record.record, sizeof record.record);
    DashListRef owned;
    dashListRefFromHandle(owned, raw);
    HandleDispose(raw);
    EXPECT_EQ(owned.mode, DashListRef::owned);
    DashListRef copy;
    copyDashListRef(copy, owned);
    ASSERT_NE(copy.list, owned.list);
    ASSERT_EQ(copy.list->removeAll(1), 0);
    EXPECT_EQ(owned.list->count(), 1) << "changing the copy leaves the source alone";

    DashListRef none;
    // Without a document the reference falls back to the shared default. The two users counted are
    // again and none; owned and copy have their own lists and do not count.
    dashListRefFromDocument(none, nullptr);
    EXPECT_EQ(none.mode, DashListRef::sharedDefault);
    EXPECT_EQ(defaultDashListUsers(), 2);
}

// The program's own "Normal" style: a rule turned on in it prints in full, not in white.
TEST(DefaultListsOfTheProgram, TheNormalStylesRulesAreFull) {
    // Declared before the load so that the program's resources are there to be read; the style
    // checked is the first in the list.
    ProgramResources programResources;
    ParagraphStyleList list;
    ASSERT_GE(loadDefaultParagraphStyles(list, false, false), 1);
    const auto& normal = static_cast<ParagraphStyleResource*>(list.resourceAtIndex(0))->record;
    EXPECT_EQ(+normal.firstRule.shade, 0x10000);
    EXPECT_EQ(+normal.secondRule.shade, 0x10000);
}

}  // namespace
