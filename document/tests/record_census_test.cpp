// The census of the document layer's records declared from field lists: one table gives
// the size checks and the round trips of each.
#include <gtest/gtest.h>

#include <string>

#include "document/document_record.h"
#include "document/layout_type_settings.h"
#include "shell/layout_type_table.h"
#include "toolbox/tests/record_census.h"

namespace {

#define DOCUMENT_RECORDS(RECORD)        \
    RECORD(LayoutTypeSettings, 48)      \
    RECORD(LayoutTypeRecord, 88)        \
    RECORD(DocumentClosedBlock, 532)

#define RECORD(Name, size) static_assert(sizeof(Name) == size && RecordLayout<Name>::kSize == size);
DOCUMENT_RECORDS(RECORD)
#undef RECORD

TEST(RecordCensus, DocumentRecordsFollowTheirFieldLists) {
#define RECORD(Name, size)                                   \
    EXPECT_EQ(std::string(RecordLayout<Name>::kName), #Name); \
    expectRecordFollowsFieldList<Name>();
    DOCUMENT_RECORDS(RECORD)
#undef RECORD
}

}  // namespace
