// What the tests that read the recomposition queue share: a chain's queued change taken
// out as one value, and a change in place queued for a box.
#pragma once

#include "text/composition/recomposition_queue.h"

// The entry of the box's chain, taken out of the queue; start and end -1 without one.
inline RecompositionEntry takeQueued(const ItemObject* box) {
    RecompositionEntry e;
    e.start = e.end = -1;
    takePendingRecomposition(box, &e);
    return e;
}
inline void queueChange(ItemObject* box, int32_t from, int32_t to, int16_t kind = kChangeInPlace) {
    queueRecomposition(box, from, to - from, to, kind);
}
