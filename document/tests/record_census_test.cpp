// The census of the document layer's records declared from field lists: one table gives
// the size checks and the round trips of each.
#include <gtest/gtest.h>

#include "document/document_record.h"
#include "document/document_settings_record.h"
#include "document/layout_type_settings.h"
#include "document/layout_type_table.h"
#include "document/open/document_file_job.h"
#include "document/ruler_guides.h"
#include "toolbox/tests/record_census.h"

namespace {

#define DOCUMENT_RECORDS(RECORD)        \
    RECORD(LayoutTypeSettings, 48)      \
    RECORD(LayoutTypeRecord, 88)        \
    RECORD(DocumentClosedBlock, 532)    \
    RECORD(LayoutOpenedBlock, 24)       \
    RECORD(ProjectReadBlock, 16)        \
    RECORD(DocumentSettingsRecord, 492) \
    RECORD(GuideRecord, 40)

GALLEY_RECORD_CENSUS(DocumentRecordsFollowTheirFieldLists, DOCUMENT_RECORDS)

}  // namespace
