// The name registry's numbering, and the test of a history's owning document.
#include "undo/history_owner.h"
#include "undo/name_registry.h"
#include "undo/tests/undo_test_support.h"

namespace {

// A passed number of 0 leaves the choice to the registry, whose counter gives 100001 first. For a
// name already entered the passed number, such as the 7 below, is ignored.
TEST(NameRegistry, NewNamesTakeTheNextNumberAndKnownNamesKeepTheirs) {
    NameRegistry registry;
    NameRegistryEntry* first = registry.registerName("Spot Varnish", 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->number, 100001);
    EXPECT_STREQ(first->name, "Spot Varnish");

    EXPECT_EQ(registry.registerName("Spot Varnish", 7), first) << "the existing entry, not a new number";
    EXPECT_EQ(registry.counter(), 100001);
    EXPECT_EQ(registry.registerName("Given", 55)->number, 55) << "a given number leaves the counter";
    EXPECT_EQ(registry.registerName("Next", 0)->number, 100002);

    EXPECT_EQ(registry.find("Project")->number, 3) << "entered at construction";
    // Forty characters is the longest name accepted. It is read back with an explicit length, so
    // the check needs no terminator after it.
    const std::string limit(40, 'x');
    ASSERT_NE(registry.registerName(limit, 0), nullptr);
    EXPECT_EQ(std::string(registry.find(limit)->name, 40), limit);
    EXPECT_EQ(registry.registerName(limit + "y", 0), nullptr);
    // Next took 100002 and the 40-character name 100003; the 41-character one left the counter
    // there.
    EXPECT_EQ(registry.counter(), 100003) << "a refused name takes no number";

    EXPECT_EQ(nameRegistry(), nameRegistry());
    EXPECT_EQ(registerName("Galley", 0)->number, 1);
}

TEST_F(UndoTest, AHistoryBelongsToTheDocumentThatTheIdNames) {
    const DocumentId id = record(a_).documentId;
    EXPECT_TRUE(ownsDocumentHistory(id, record(a_).undoHistory));
    EXPECT_FALSE(ownsDocumentHistory(id, record(b_).undoHistory));
    EXPECT_FALSE(ownsDocumentHistory(id, nullptr));
    const DocumentId gone = 9999;
    // An unknown id is treated as having a null history, so null matches it and a real history
    // does not.
    EXPECT_TRUE(ownsDocumentHistory(gone, nullptr)) << "an id of no document owns no history";
    EXPECT_FALSE(ownsDocumentHistory(gone, record(a_).undoHistory));
}

}  // namespace
