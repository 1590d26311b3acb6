// The geometry services of item creation: the geometry step of a new box or line (a working copy dragged out from the press), the
// constrained end of a line, the block that tells modules a box's geometry, and the
// making of a document item from the working copy as one undo step. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/record_layout.h"
#include "toolbox/types.h"

class ItemObject;
class SpreadRecord;
struct TrackerShapeRecord;

// The end point a line dragged from start to end takes: constrained (a constraint mode
// other than 0) on the nearest multiple of 45 degrees from start, else end itself.
FixedPoint lineEndConstraint(FixedPoint start, FixedPoint end, int16_t constraint);

// One geometry step of a working copy being dragged out: the record's handle (a box's
// handle 8, a line's second end) goes to the page point, from the state the edit began in
// (the item edit state), with the constraint mode (1 Shift: a square, or a line at
// multiples of 45 degrees). Answers the geometry call's low byte.
int32_t trackGeometryStep(TrackerShapeRecord* record, FixedPoint page, int16_t constraint);

// The block modules are given with a box's geometry during a drag (hook 463's block): the
// working copy at +8 and its bounds at +12, written at each pass.
#define TRACK_GEOMETRY_BLOCK_FIELDS(FIELD)  \
    FIELD(reserved, 0, uint32_t[2], swap)   \
    FIELD(item, 8, uint32_t, swap)          \
    FIELD(bounds, 12, FixedRect, swap)      \
    FIELD(more, 28, uint32_t[5], swap)
GALLEY_RECORD(TrackGeometryBlock, 48, TRACK_GEOMETRY_BLOCK_FIELDS)
void recordTrackBoxGeometry(TrackGeometryBlock* block, ItemObject* copy);

// A copy of the item that belongs to no document (its shape duplicated), for a drag to
// start again from; null without memory. disposeScratchCopy destroys it.
ItemObject* scratchCopyOfItem(const ItemObject* item);
void disposeScratchCopy(ItemObject* copy);

// Makes an item of the spread's document from the working copy: in front of the spread's
// items, with a story of its own for a text box, as one undo step of creation. The new
// item, or null (nothing is left then) without memory or a document.
ItemObject* createItemFromCopy(const ItemObject& copy, SpreadRecord* spread);
