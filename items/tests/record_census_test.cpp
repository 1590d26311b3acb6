// The census of the item records that add-on modules read by layout or that keep a fixed
// layout in memory, declared from field lists: one table gives the size checks and the
// round trips of each.
#include <gtest/gtest.h>

#include "items/item_delete.h"
#include "items/item_edit_state.h"
#include "items/item_hit_testing.h"
#include "items/replacement_items.h"
#include "items/tracked_item_state.h"
#include "toolbox/tests/record_census.h"

namespace {

#define ITEM_RECORDS(RECORD)          \
    RECORD(TrackedRegion, 8)          \
    RECORD(TrackedItemState, 76)      \
    RECORD(TrackLimitsNotice, 92)     \
    RECORD(ItemEditEntry, 44)         \
    RECORD(ReplacementItemsQuery, 16) \
    RECORD(ReplacementItemEntry, 16)  \
    RECORD(ItemReplacedNotice, 16)    \
    RECORD(DeleteHookBlock, 16)       \
    RECORD(DeletionNoticeBlock, 16)   \
    RECORD(ItemHitRecord, 24)

GALLEY_RECORD_CENSUS(ItemRecordsFollowTheirFieldLists, ITEM_RECORDS)

}  // namespace
