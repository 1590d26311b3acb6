/*
 * Undo and redo of a record with several entries: the done flag must fit the direction, or the
 * call returns false and runs no entry.
 */
#include "undo/multi_target_undo_record.h"

uint8_t undoMergeSuppressed = 0;

bool MultiTargetUndoRecord::applyUndo(int16_t) {
    if (!isDone()) return false;
    setDone(false);
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) (*it)->undoEntry();
    return true;
}

bool MultiTargetUndoRecord::applyRedo() {
    if (isDone()) return false;
    setDone(true);
    for (auto& entry : entries_) entry->redoEntry();
    return true;
}

void MultiTargetUndoRecord::takeEntriesOf(MultiTargetUndoRecord& other) {
    for (auto& entry : other.entries_) entries_.push_back(std::move(entry));
    // The moves left null pointers behind; they go here.
    other.entries_.clear();
}
