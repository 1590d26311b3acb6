// The line composer: composes one line of a story into the main scratch line, from the
// box's glyph items, and answers where the next line starts. The composition driver calls
// it once for every line of a text box.
#pragma once

#include <cstdint>

class ItemObject;
class LineItemList;
class LineSlotFinder;
class LinePhase;
struct LineState;
struct ScratchLines;

// Composes the line that starts at startPosition into scratchLines.main, updates the
// LineState and the phase's LineBreakStatus, and answers the position at which the next
// line starts (the line's own start when it must be composed again).
int32_t composeLines(ItemObject* box, int32_t startPosition, LineState& lineState, ScratchLines& scratchLines,
                     LineSlotFinder& slotFinder, LineItemList& lineItems, LinePhase& phase);
