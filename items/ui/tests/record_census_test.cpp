// The census of the blocks the trackers hand add-on modules: the tool-shape hook's and
// the module tracker's messages, declared from field lists.
#include <gtest/gtest.h>

#include "colour/ui/module_mouse_tracker.h"
#include "items/ui/tracker_base.h"
#include "toolbox/tests/record_census.h"

namespace {

#define TRACKER_RECORDS(RECORD)    \
    RECORD(ToolShapeBlock, 16)     \
    RECORD(ModuleTrackerBlock, 24)

GALLEY_RECORD_CENSUS(TrackerRecordsFollowTheirFieldLists, TRACKER_RECORDS)

}  // namespace
