// Two documents' tables for the append, comparison and link tests, and small builders of
// the resources they hold: styles, H&J sets, dashes and colours by name, with the fields
// that refer to other resources cleared unless a test sets them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "resources/colour_store.h"
#include "resources/output_styles.h"
#include "resources/resource_nodes.h"
#include "resources/resource_record_entries.h"
#include "resources/resource_tables.h"
#include "resources/tests/program_resources.h"
#include "resources/tests/resource_api_fixture.h"
#include "resources/tests/test_colours.h"
#include "resources/tests/test_entries.h"
#include "resources/conflict_questions.h"

// The conflict dialogs replaced while it lives (null: none), and put back after.
class ScopedConflictDialogs {
public:
    // The initialiser reads the installed dialogs before the body replaces them; the other order
    // would save the new ones. Nested scopes must end in reverse order to restore the right
    // dialogs.
    explicit ScopedConflictDialogs(ConflictDialogs* dialogs) : previous_(installedConflictDialogs()) {
        setConflictDialogs(dialogs);
    }
    ~ScopedConflictDialogs() { setConflictDialogs(previous_); }
    // A copy would put the previous dialogs back a second time, perhaps over newer ones.
    ScopedConflictDialogs(const ScopedConflictDialogs&) = delete;
    ScopedConflictDialogs& operator=(const ScopedConflictDialogs&) = delete;

private:
    ConflictDialogs* previous_;
};

// Conflict dialogs that count how often they are asked and cancel each question.
class CountingConflictDialogs final : public ConflictDialogs {
public:
    // Leaves applyToAll false, so that one answer does not settle later questions and the count
    // shows how many were put.
    int16_t runChoice(ConflictDialogState&, bool, bool* applyToAll) override {
        ++asked;
        *applyToAll = false;
        // The answer that cancels the question; runRename cancels by returning false.
        return 2;
    }
    bool runRename(ConflictDialogState&, std::string*, int16_t) override {
        ++asked;
        return false;
    }
    int asked = 0;

private:
    // Creating the object installs it. As the last member it is destroyed first, so the previous
    // dialogs are back before the counter goes.
    ScopedConflictDialogs installed_{this};
};

class TwoTablesTest : public ResourceApiTest {
protected:
    // The base sets up first, since its set-up comes before the second tables are made, and
    // TearDown undoes the two in reverse. The program's resources are a member and so already
    // exist here.
    void SetUp() override {
        ResourceApiTest::SetUp();
        other = apiNewResourceTables();
    }
    void TearDown() override {
        apiDisposeResourceTables(other);
        ResourceApiTest::TearDown();
    }

    // The tables resources come from and the tables they go to.
    ResourceTables* src() { return tables; }
    ResourceTables* dst() { return other; }

    // -1 stands for no reference. A 0 would not do for the colours, where it is the id of a real
    // one, White.
    static ParagraphStyleRecord paragraph(const char* name) {
        auto r = named<ParagraphStyleRecord>(name);
        r.hjSetId = -1;
        r.character.colourId = -1;
        r.firstRule.dashId = r.firstRule.colourId = r.secondRule.dashId = r.secondRule.colourId = -1;
        return r;
    }
    static CharacterStyleRecord character(const char* name) {
        auto r = named<CharacterStyleRecord>(name);
        r.character.colourId = -1;
        return r;
    }

    // The list reports an index, which is turned into the id that tests work with. EXPECT is used
    // because ASSERT cannot stand in a function that returns a value; after a failure the index
    // stays -1 and the caller gets -1 instead of a read outside the list.
    template <class Entry, class Record>
    static int32_t add(ResourceList& list, const Record& record, int32_t wanted = -1) {
        int32_t at = -1;
        EXPECT_EQ(list.addResource(Entry(record), wanted, &at), 0);
        return at >= 0 && at < list.end() ? list.resourceAtIndex(at)->id : -1;
    }
    // The callback runs after the references are cleared, so a test can give back just the one it
    // needs, such as hjSetId.
    static int32_t addParagraph(ResourceTables* t, const char* name,
                                const std::function<void(ParagraphStyleRecord&)>& set = {}, int32_t wanted = -1) {
        auto r = paragraph(name);
        if (set) set(r);
        return add<ParagraphStyleResource>(t->paragraphStyles, r, wanted);
    }
    static int32_t addCharacter(ResourceTables* t, const char* name,
                                const std::function<void(CharacterStyleRecord&)>& set = {}, int32_t wanted = -1) {
        auto r = character(name);
        if (set) set(r);
        return add<CharacterStyleResource>(t->characterStyles, r, wanted);
    }
    static int32_t addHj(ResourceTables* t, const char* name, int32_t value = 0, int32_t wanted = -1) {
        auto r = named<HjSetRecord>(name);
        r.value8 = value;
        return add<HyphenationSetResource>(t->hyphenationSets, r, wanted);
    }
    static int32_t addDashStyle(ResourceTables* t, const char* name, int32_t wanted = -1) {
        return add<DashResource>(t->dashes, named<DashStripeRecord>(name), wanted);
    }
    // Colours are added as definitions and not as records, so this repeats the steps of add, with
    // the same -1 on failure.
    static int32_t addColour(ResourceTables* t, const char* name, uint8_t property = 0, int32_t wanted = -1) {
        TestColour colour(name);
        colour.property = property;
        int32_t at = -1;
        EXPECT_EQ(t->colours.addColourDefinition(colour, wanted, &at), 0);
        return at >= 0 && at < t->colours.end() ? t->colours.resourceAtIndex(at)->id : -1;
    }
    static int32_t addOutputStyle(ResourceTables* t, const char* name, const char* type, bool isDefault = false,
                                  bool deletable = false) {
        OutputSettingsDocument set;
        setSettingsAttribute(set, kOutputSettingNameKey, name);
        setSettingsAttribute(set, kOutputSettingTypeKey, type);
        setSettingsNodeKind(set, kOutputSettingDefaultFlag, isDefault);
        setSettingsNodeKind(set, kOutputSettingDeletableFlag, deletable);
        int32_t at = -1;
        EXPECT_EQ(t->outputStyles.addResource(set, -1, &at), 0);
        return t->outputStyles.resourceAtIndex(at)->id;
    }

    // The id must be in the list: the index found goes straight to resourceAtIndex without a
    // check.
    static const ParagraphStyleRecord& paragraphOf(ResourceTables* t, int32_t id) {
        return static_cast<const ParagraphStyleResource&>(*t->paragraphStyles.resourceAtIndex(
                   t->paragraphStyles.resourceIndexOfId(id)))
            .record;
    }
    static const CharacterStyleRecord& characterOf(ResourceTables* t, int32_t id) {
        return static_cast<const CharacterStyleResource&>(*t->characterStyles.resourceAtIndex(
                   t->characterStyles.resourceIndexOfId(id)))
            .record;
    }
    static int32_t idOf(const ResourceList& list, const std::string& name) { return findIdByName(list, name); }

    // The names of reserved ids and the keys of output-setting sets come from it.
    ProgramResources programResources;
    // Made in SetUp and disposed of in TearDown, so tests must not free it.
    ResourceTables* other = nullptr;
};
