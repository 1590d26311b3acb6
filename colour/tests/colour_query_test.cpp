/*
 * Walks the colours of a table by id, first from its list alone and then with a hook handler that
 * may answer before the list does. Further tests take the exported data out of a table, which uses
 * the table up, and fill a query block that held other numbers. Hook and table work on the same
 * block: the handler reads the step and the flags from it and leaves its answer there.
 */
#include "colour/colour_query.h"

#include <vector>

#include "colour/colour_list.h"
#include "colour/colour_list_records.h"
#include "colour/colour_objects.h"
#include "colour/colour_table.h"
#include "colour/colour_table_queries.h"
#include "colour/colour_value_text.h"
#include "colour/tests/colour_test_support.h"
#include "modules/hook_bus.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "resources/resource_tables.h"

namespace {

class ColourQueryTest : public ColourTest {};

// A failed ASSERT returns from this helper only, so the calling test would go on without the
// colour.
void addNamed(ColourTable* table, int16_t id, const char* name, uint32_t flags = 0) {
    OrdinaryColour c;
    c.setName(name);
    c.setFlags(flags);
    int32_t out = 0;
    ASSERT_EQ(table->ownedList->addColourDefinition(c, id, &out), kResourceDone);
}

// An id with bit 15 set ends the walk. The limit of 100 ids stops it even if the next function
// should lead round in a circle.
std::vector<int16_t> walk(ColourTable* table, uint32_t flag, bool filtered = false) {
    std::vector<int16_t> ids;
    auto first = filtered ? firstFilteredColourId : firstColourId;
    auto next = filtered ? nextFilteredColourId : nextColourId;
    for (int16_t id = first(table, flag); !(id & 0x8000) && ids.size() < 100; id = next(table, flag, id))
        ids.push_back(id);
    return ids;
}

int32_t answerSeven(void* block) {
    auto* b = static_cast<ColourQueryBlock*>(block);
    // Only the first step, walked forward; the flags come back in the answer.
    if (b->colourId != kNoColour || b->args[1] != 1) return 0;
    // The answer is built from the flags, so flags 0 give 7 and flags 2 give 9. Without handled
    // set to 1 the list would answer instead.
    b->value = 7 + b->args[0];
    b->handled = 1;
    return 0;
}

TEST_F(ColourQueryTest, TablesAreWalkedInNameOrderAndModulesMayAnswerFirst) {
    ColourTable* table = newColourTable();
    // The names go in out of order. By byte value the capital P would also come before the small
    // a, so amber in first place shows that neither decides.
    addNamed(table, 12, "Plum");
    addNamed(table, 10, "amber");
    addNamed(table, 11, "hidden", kColourFlagHidden);
    EXPECT_EQ(walk(table, 0), (std::vector<int16_t>{10, 12}));
    EXPECT_EQ(walk(table, kWalkAllowHidden), (std::vector<int16_t>{10, 11, 12}));
    EXPECT_EQ(walk(table, 0, true), (std::vector<int16_t>{10, 12})) << "the filtered walk goes the same way";
    EXPECT_EQ(walk(table, kWalkAllowHidden, true), (std::vector<int16_t>{10, 11, 12}));

    startHookBus();
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookColourIds, answerSeven, 1, 100, &handle), 0);
    EXPECT_EQ(firstColourId(table, 0), 7) << "the module's answer";
    EXPECT_EQ(firstColourId(table, 2), 9) << "the module sees the flags";
    EXPECT_EQ(nextColourId(table, 0, 10), 12) << "not handled: the list answers";
    EXPECT_EQ(firstFilteredColourId(table, 0), 10) << "the module sees word 0 and leaves it to the list";
    unregisterHookHandler(kHookColourIds, handle);
    stopHookBus();

    // With no table the current document's is taken, or the application's.
    ColourTable* application = currentColourTable();
    ASSERT_TRUE(application);
    EXPECT_EQ(firstColourId(nullptr, 0), firstColourId(application, 0));
    EXPECT_EQ(disposeColourTable(&table), 1);
    EXPECT_EQ(table, nullptr);
}

TEST_F(ColourQueryTest, ATablesDataIsHandedOverOnce) {
    EXPECT_EQ(takeColourListData(nullptr), nullptr);
    EXPECT_EQ(colourErrorWord(), 22);
    ColourTable* table = newColourTable();
    EXPECT_EQ(colourListData(table), nullptr);
    // A failed take must not dispose the table, because the test goes on to fill this same one.
    EXPECT_EQ(takeColourListData(table), nullptr);
    EXPECT_EQ(colourErrorWord(), 29) << "no data: the table stays";
    ASSERT_TRUE(addBuiltInColours(*table->ownedList));
    table->data = exportColourList(*table->ownedList);
    ASSERT_TRUE(table->data);
    EXPECT_EQ(colourListData(table), table->data);
    Handle data = takeColourListData(table);  // the table is gone now
    ASSERT_TRUE(data);
    EXPECT_EQ(BlockStoreType(data), kColourListType);
    // The data no longer belongs to a table, so the caller has to dispose it.
    BlockStoreDispose(data);
}

TEST(ColourQueryBlock, IsClearedAndFilled) {
    ColourQueryBlock block;
    block.args[3] = 99;
    block.handled = 1;
    ColourTable* table = newScratchColourTable();
    EXPECT_EQ(initColourQueryBlock(&block, 172, table, 5, -4), 1);
    // The unary plus passes a copy of the field, since EXPECT_EQ would otherwise bind a reference
    // to the field itself.
    EXPECT_EQ(+block.hook, 172);
    EXPECT_EQ(ObjectFromRef(block.table), table);
    EXPECT_EQ(+block.colourId, 5);
    EXPECT_EQ(+block.value, -4);
    EXPECT_EQ(+block.handled, 0);
    EXPECT_EQ(+block.args[3], 0);
    // The reference that went into the block is given back before the table it leads to is
    // deleted.
    ObjectRefRelease(table);
    deleteColourTableHolder(&table);
}

}  // namespace
