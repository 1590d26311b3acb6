/*
 * Wraps undo stack operations as add-on table entries, each opening an ApiCall where it can fail
 * and turning a refusal or bad argument into an error code.
 */
#include "undo/undo_entries.h"

#include "toolbox/api_error.h"

int32_t undoSlotNoOperation() { return 0; }

int32_t discardLastIfMatchingEntry(int16_t kind, int16_t detail, ItemObject* item) {
    ApiCall call;
    if (!discardLastIfMatching(kind, detail, item)) return call.fail(kApiStorageFailure);
    return 0;
}

// The caller gets the value before the increment: a counter at 7 stores 7 and is left at 8.
int32_t nextUndoSerial(uint32_t* out) {
    ApiCall call;
    if (!out) return call.fail(kApiNoObject);
    *out = undoSerialCounter++;
    return 0;
}

int32_t breakUndoMerge(int32_t flag) {
    ApiCall call;
    if (flag == 0) return call.fail(kApiNoObject);
    undoCommitCount = 0;
    return 0;
}

int32_t discardUndoEntry(int16_t mode, int16_t topOnly) {
    ApiCall call;
    if (!discardUndo(mode, topOnly != 0)) return call.fail(kApiStorageFailure);
    return 0;
}

int32_t undoSuspendDepth(int16_t* out) {
    ApiCall call;
    if (!out) return call.fail(kApiNoObject);
    *out = undoSuspendCount;
    return 0;
}
