// The entries of the add-on function table that read and step a document's undo history:
// the step counts of each side, one step by its place, the names of the next undo and
// redo steps, and the history's checkpoint. Each finds the layout by its id and follows
// the error-pair convention.
#pragma once

#include <cstdint>

#include "document/document_index.h"

class UndoHistory;

// The size of the names buffer: the next undo and redo steps' names, 256 bytes each, and
// one byte that says whether the newest undo step is a module's record.
constexpr int32_t kHistoryNamesBufferSize = 513;

// 4 when the id is -1 or names no open layout; 5 when out is null.
int32_t historyUndoStepCount(DocumentId id, int32_t* out);
int32_t historyRedoStepCount(DocumentId id, int32_t* out);
// The reference of a step (0 for none): the newest undo step and older ones with fromTop,
// the next redo step and later ones without. 4 as above; 7 when out is null.
int32_t historyStepAt(DocumentId id, uint8_t fromTop, int16_t depth, int32_t* out);
// 4 for a null history, 5 for a null buffer.
int32_t historyStepNames(UndoHistory* history, char* buffer513);
// 4 when the id is -1 or names no open layout.
int32_t historySetCheckpoint(DocumentId id);
int32_t historyRevertToCheckpoint(DocumentId id);
int32_t historyCommitCheckpoint(DocumentId id);
