/*
 * Follows a working copy of the application's colours from duplication through editing to its
 * commit, and checks which table holds which colours at each stage. A commit that succeeds changes
 * the application's table and, with no document open, the stored defaults, which are checked by
 * loading them into a fresh list. A commit that is refused, or answered by a module, must leave
 * both tables and the defaults alone. Immediate deletion and filling a list from the current
 * colours are checked against the same application table.
 */
#include "colour/working_colour_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "colour/colour_objects.h"
#include "colour/colour_table.h"
#include "colour/colour_table_queries.h"
#include "colour/colour_value_text.h"
#include "colour/multi_ink_colours.h"
#include "colour/tests/colour_test_support.h"
#include "modules/hook_bus.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "resources/default_lists.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"
#include "toolbox/resources.h"

namespace {

constexpr int16_t kGold = 10, kRust = 11, kSky = 12, kMix = 13;
const uint32_t kRgb = fourCC("RGB ");

// The assertion leaves only this helper: a failed add marks the test as failed, but the calling
// test goes on.
void addColour(ColourResourceList& list, int16_t id, const ColourDefinition& colour) {
    int32_t out = 0;
    ASSERT_EQ(list.addColourDefinition(colour, id, &out), kResourceDone);
}

// The colour names by id.
std::vector<std::pair<int32_t, std::string>> namesOf(const ColourResourceList& list) {
    std::vector<std::pair<int32_t, std::string>> names;
    for (const auto& [id, colour] : list.store().colours) names.emplace_back(id, colour->name());
    return names;
}

// Whether the list holds each (id, name) pair. A list read back from its stored form
// also holds the ink colours its models make, so the tests look only for their own.
bool holdsAll(const ColourResourceList& list, const std::vector<std::pair<int32_t, std::string>>& names) {
    const auto held = namesOf(list);
    return std::all_of(names.begin(), names.end(),
                       [&](const auto& n) { return std::find(held.begin(), held.end(), n) != held.end(); });
}

bool holdsName(const ColourResourceList& list, const std::string& name) {
    return list.findColourByName(name) != list.end();
}

// Null stands for two cases, an id that is not in the list and a definition that is not a
// ColourObject.
const ColourObject* objectOf(ColourResourceList& list, int16_t id) {
    ColourResource* entry = list.store().colourById(id);
    return entry ? dynamic_cast<const ColourObject*>(entry->definition.get()) : nullptr;
}

// The application's colours hold Gold and Rust too.
class WorkingColourTablesTest : public ApplicationColoursTest {
protected:
    void SetUp() override {
        ApplicationColoursTest::SetUp();
        addColour(listOf(application), kGold, modelColour("Gold", kRgb, {0xFFFF, 0xC000, 0}));
        addColour(listOf(application), kRust, modelColour("Rust", kRgb, {0xB000, 0x4000, 0x1000}));
    }
};

TEST_F(WorkingColourTablesTest, ACommittedWorkingCopyBecomesTheApplicationsColoursAndItsDefaults) {
    ColourTable* working = nullptr;
    ASSERT_EQ(duplicateColourTable(application, 1, &working), 0);
    ASSERT_NE(working, nullptr);
    EXPECT_NE(working, application);
    // The commit is given just the working table. This link names the table that it later hands
    // back in out.
    EXPECT_EQ(colourListOf(working)->sourceLink(), application);

    ColourResourceList& copy = listOf(working);
    const OrdinaryColour paleGold = modelColour("Gold", kRgb, {0xFFFF, 0xE000, 0x8000});
    ASSERT_EQ(copy.exchange().replaceColourDefinition(*copy.store().colourById(kGold), paleGold, 1), kResourceDone);
    ASSERT_EQ(copy.exchange().removeColour(kRust), 1);
    addColour(copy, kSky, modelColour("Sky", kRgb, {0x8000, 0xC000, 0xFFFF}));
    MultiInkColour mix;
    mix.setName("Mix");
    addColour(copy, kMix, mix);
    InkSourceRecord ink{};
    ink.colourId = kMix;
    // One built-in ink and one colour edited above, so the mix must keep 2 components after the
    // commit. A component id of 0 means that the add failed.
    for (int16_t inkId : {int16_t(5), kGold}) {
        ink.inkColourId = inkId;
        ASSERT_NE(addComponent(working, &ink), 0);
    }
    // Nothing reaches the application's table before the commit.
    EXPECT_NE(listOf(application).store().colourById(kRust), nullptr);
    EXPECT_EQ(listOf(application).store().colourById(kSky), nullptr);

    // Taken before the commit, because the test does not touch the working table once a commit has
    // succeeded.
    const auto expected = namesOf(copy);
    ColourTable* out = nullptr;
    ASSERT_EQ(commitWorkingColourTable(working, &out), 0);
    EXPECT_EQ(out, application);
    ColourResourceList& result = listOf(application);
    // Compares ids, names and order, so Rust left behind or Sky under another id would fail here.
    EXPECT_EQ(namesOf(result), expected);
    ASSERT_NE(objectOf(result, kGold), nullptr);
    EXPECT_TRUE(objectOf(result, kGold)->isEqual(paleGold));
    EXPECT_EQ(componentCount(application, kMix), 2);
    // Ink source ids stay unique within the list after the move.
    std::set<int32_t> ids;
    int32_t inks = 0;
    // Walks each colour's chain of ink sources until id 0, counting every step. The set drops
    // repeats, so two colours sharing an id would make it smaller than the count.
    for (const auto& [id, colour] : result.store().colours)
        for (int32_t s = colour->definition->firstInkSourceId(); s != 0; s = colour->definition->nextInkSourceId(s), ++inks)
            ids.insert(s);
    EXPECT_EQ(int32_t(ids.size()), inks);

    // With no document open the commit stored the colours as the defaults.
    ColourResourceList reread;
    ASSERT_TRUE(loadDefaultColourList(reread));
    EXPECT_TRUE(holdsAll(reread, expected));
    // Needed besides holdsAll, which accepts extra colours and so would not notice that Rust was
    // still stored.
    EXPECT_FALSE(holdsName(reread, "Rust"));
}

TEST_F(WorkingColourTablesTest, RefusedAndModuleAnsweredCommitsLeaveBothTables) {
    ColourTable* out = nullptr;
    EXPECT_EQ(duplicateColourTable(nullptr, 1, &out), kApiNoObject);
    EXPECT_EQ(duplicateColourTable(application, 1, nullptr), kApiMissingArgument1);
    EXPECT_EQ(commitWorkingColourTable(nullptr, &out), kApiNoObject);
    // Set by the commit of a null table just above, so no other call may come between.
    EXPECT_EQ(colourErrorWord(), kColourErrorNoWorkingTable);

    const auto before = namesOf(listOf(application));
    ColourTable* working = nullptr;
    ASSERT_EQ(duplicateColourTable(application, 1, &working), 0);
    ASSERT_EQ(listOf(working).exchange().removeColour(kGold), 1);

    // The lock is on the target, not on the working table. It is lifted before the hook part, so
    // that the lock cannot be what stops the second commit.
    listOf(application).listeners().setLocked(true);
    EXPECT_EQ(commitWorkingColourTable(working, &out), kApiLocked);
    listOf(application).listeners().setLocked(false);
    EXPECT_EQ(namesOf(listOf(application)), before);

    startHookBus();
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookCommitWorkingColourTable, handleEveryColourQuery, 1, 100, &handle), 0);
    // The handler's answer becomes the commit's result, and the built-in move of colours does not
    // take place.
    EXPECT_EQ(commitWorkingColourTable(working, &out), 9);
    unregisterHookHandler(kHookCommitWorkingColourTable, handle);
    stopHookBus();
    EXPECT_EQ(namesOf(listOf(application)), before);
    // Covers both attempts: neither the locked commit nor the answered one wrote defaults.
    EXPECT_FALSE(storedDefaults());

    // The working table is still the caller's, with its change.
    EXPECT_EQ(listOf(working).store().colourById(kGold), nullptr);
    // After a commit that did not go through, the caller still owns the working table and has to
    // delete it.
    deleteColourTableHolder(&working);
}

TEST_F(WorkingColourTablesTest, DeletingAColourAtOnceKeepsTheDeletionInTheDefaults) {
    // An id that is not in the table returns false and writes no defaults.
    EXPECT_FALSE(deleteColourNow(77));
    EXPECT_FALSE(storedDefaults());

    ASSERT_TRUE(deleteColourNow(kRust));
    EXPECT_EQ(listOf(application).store().colourById(kRust), nullptr);
    ColourResourceList reread;
    ASSERT_TRUE(loadDefaultColourList(reread));
    EXPECT_TRUE(holdsAll(reread, namesOf(listOf(application))));
    EXPECT_FALSE(holdsName(reread, "Rust"));
}

TEST_F(WorkingColourTablesTest, AListIsFilledFromTheCurrentColours) {
    ColourResourceList list;
    // Id 30 is not among the application's colours, so the equality below shows that filling
    // replaces the list's contents and does not merge into them.
    addColour(list, 30, modelColour("Stray", kRgb, {1, 2, 3}));
    fillListFromCurrentColours(list);
    EXPECT_EQ(namesOf(list), namesOf(listOf(application)));
}

}  // namespace
