/*
 * Checks a table that hands out ids and keeps a record for some of them. Used ids and records are
 * streamed together, and a read accepts a record only for an id in use.
 */
#include <gtest/gtest.h>

#include "attributes/document_id_table.h"
#include "attributes/tests/attribute_test_support.h"
#include "fileformat/file_error.h"

namespace {

TEST(DocumentIdTable, HandsOutReleasesAndReservesIdsWithoutRecords) {
    DocumentIdTable table;
    EXPECT_EQ(table.tableId(), 0x424C4743u);
    EXPECT_EQ(table.allocateId(), 0u);
    EXPECT_EQ(table.allocateId(), 1u);
    EXPECT_TRUE(table.isEmpty());
    table.releaseId(0);
    EXPECT_EQ(table.allocateId(), 0u);
    table.reserveId(5);
    // The lowest free id comes first, so the reserved 5 is stepped over.
    for (uint32_t want : {2u, 3u, 4u, 6u}) EXPECT_EQ(table.allocateId(), want);
    EXPECT_THROW(table.reserveId(5), IdNotFree);
}

TEST(DocumentIdTable, TravelsWithItsRecordsAndRefusesRecordsOfFreeIds) {
    DocumentIdTable table;
    const uint32_t id = table.allocateId();
    table.records[id] = {1, 2, 3, 4};
    auto stream = writtenStream([&](HandleStream& s) { table.write(s); });
    DocumentIdTable back;
    back.read(*stream);
    DocumentIdTable::Record record{};
    ASSERT_TRUE(back.lookup(id, &record));
    EXPECT_EQ(record, (DocumentIdTable::Record{1, 2, 3, 4}));
    EXPECT_FALSE(back.lookup(id + 1, &record));
    // Id 0 came back as used, not merely as a record.
    EXPECT_EQ(back.allocateId(), 1u);

    DocumentIdTable freed;
    // Id 7 was never allocated; writing does not object, only reading does.
    freed.records[7] = {};
    auto bad = writtenStream([&](HandleStream& s) { freed.write(s); });
    EXPECT_THROW(back.read(*bad), FileErrorB);
    EXPECT_TRUE(back.lookup(id, nullptr)) << "a refused read keeps the table";
}

}  // namespace
