// The census of the records that add-on modules read by layout, declared from field
// lists: one table gives the size checks and the round trips of each.
#include <gtest/gtest.h>

#include "modules/hook_bus.h"
#include "modules/module_table.h"
#include "toolbox/tests/record_census.h"

namespace {

#define MODULE_RECORDS(RECORD)       \
    RECORD(ModuleIdEntry, 8)         \
    RECORD(ModuleRecord, 64)         \
    RECORD(HookParameterBlock, 8)

GALLEY_RECORD_CENSUS(ModuleRecordsFollowTheirFieldLists, MODULE_RECORDS)

}  // namespace
