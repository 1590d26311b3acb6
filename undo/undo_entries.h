// The entries of the add-on function table that lead to the undo stack, for the table's
// filler. Entries of the error-pair convention clear the pair on entry and set and report
// it on failure.
#pragma once

#include <cstdint>

#include "undo/undo_commands.h"
#include "undo/undo_kinds.h"
#include "undo/undo_stack.h"

// Answers 0 (a slot kept for modules that call it).
int32_t undoSlotNoOperation();
// 12 when nothing matches.
int32_t discardLastIfMatchingEntry(int16_t kind, int16_t detail, ItemObject* item);
// Stores the serial counter and increments it; 4 for a null pointer.
int32_t nextUndoSerial(uint32_t* out);
// Starts a new run of folded commits; 4 when the flag is 0.
int32_t breakUndoMerge(int32_t flag);
// 12 when discardUndo refuses.
int32_t discardUndoEntry(int16_t mode, int16_t topOnly);
// Stores the suspension count; 4 for a null pointer.
int32_t undoSuspendDepth(int16_t* out);
