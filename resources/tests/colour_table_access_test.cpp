#include "resources/colour_table_access.h"

#include <gtest/gtest.h>

#include "resources/colour_store.h"
#include "resources/resource_tables.h"

namespace {

TEST(ColourTableAccess, NullTablesAreHarmless) {
    EXPECT_EQ(colourListOf(static_cast<ColourTable*>(nullptr)), nullptr);
    EXPECT_EQ(colourTableCoreOf(nullptr), nullptr);
    ColourTable* none = nullptr;
    releaseColourExchange(&none);
    EXPECT_EQ(none, nullptr);
    releaseColourExchange(nullptr);
    deleteColourTableHolder(&none);
    deleteColourTableHolder(nullptr);
}

TEST(ColourTableAccess, ADocumentTableReachesItsTablesList) {
    ResourceTables* tables = createResourceTables(kTablesModeQuiet, 0);
    ColourTable* table = tables->colourTable.currentTable();
    EXPECT_EQ(colourListOf(table), &tables->colours.exchange());
    EXPECT_EQ(colourTableCoreOf(table), &tables->colours.store().colourTableCore);
    // Releasing a document's table leaves the list with its tables.
    ColourTable* copy = table;
    releaseColourExchange(&copy);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(colourListOf(table), &tables->colours.exchange());
    destroyResourceTables(tables);
}

TEST(ColourTableAccess, AScratchTableOwnsItsList) {
    ColourTable* table = newScratchColourTable();
    ASSERT_TRUE(table);
    ColourListExchange* list = colourListOf(table);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->colourCount(), 0);
    // Released through a copy of the pointer: the caller's pointer still holds the table,
    // whose list is gone and no longer named.
    ColourTable* copy = table;
    releaseColourExchange(&copy);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(colourListOf(table), nullptr);
    EXPECT_EQ(colourTableCoreOf(table), nullptr);
    deleteColourTableHolder(&table);
    EXPECT_EQ(table, nullptr);
}

}  // namespace
