// Lines moving between the boxes of a chain: the last lines of an overflowing box handed
// to the box after it (so that a keep-together holds across boxes), the boxes whose
// composition was left pending settled, and the keep-together with the following boxes
// resolved after a box is composed. These work on the LineItemList of each box.
#pragma once

#include <cstdint>

#include "toolbox/types.h"

class CompositionJob;
class ItemObject;

// From this composition version on, the indent of the lines handed over goes with them.
constexpr int16_t kHandOverIndentVersion = 8;

// Moves the last lines of the box before `box` in its chain (the first one, walking back,
// that starts at another position) into `box`, when that box's composition is pending:
// `count` works as the lines the box asks for. Every box from there to `box` then starts
// where the moved lines start. Answers the indent value (1/8 points) the moved lines carry
// on (0 when none, or before kHandOverIndentVersion).
int16_t returnLinesToNextBox(ItemObject* box, int32_t count, int16_t compositionVersion);

// Settles the box and, walking back, each box before it whose composition is pending: a
// list whose keep-together is pending is emptied to be composed again; one waiting for
// the vertical alignment gets it.
void settleBackward(ItemObject* box, Fixed gridIncrement);

struct ChainKeepResult {
    int16_t indent = 0;          // of lines handed over (1/8 points)
    bool compositionLeft = false;  // the boxes after this one must be composed again
};
// After a box is composed up to *position: resolves a pending keep-together between the
// box and the boxes after it, moving lines forward when the box after asks for them.
ChainKeepResult keepFollowingLines(ItemObject* box, int32_t* position, int16_t compositionVersion,
                                   Fixed gridIncrement);

// The text ends in `box` at `position`: every box after it to the chain's end starts
// there, counts as composed and has no lines moved back, with its list flag set. Boxes
// that still show lines are emptied (one story-end entry, kLineListEmptiedStatus, no
// glyph items) and told: to the change record of the flush when it is for the job's
// story, else to the job (noteChangedBox). Emptying stops at the first box already empty:
// the boxes after it only take the values. Answers how many boxes were emptied.
int32_t emptyFollowingBoxes(CompositionJob& job, ItemObject* box, int32_t position);
