/*
 * Answers add-on calls by turning a layout id into its undo history and running one small
 * operation on it. Two templates hold the common path: open an ApiCall, find the history, fail
 * with kApiNoObject if there is none, then run the caller's lambda. The entry for step names is
 * handed the history itself, so it makes the same null check on its own.
 */
#include "undo/history_entries.h"

#include <cstring>
#include <string>

#include "document/document_operations.h"
#include "document/project_entries.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"
#include "undo/undo_history.h"
#include "undo/undo_kinds.h"

namespace {

// Two names of this size and the flag byte at offset 512 fill kHistoryNamesBufferSize, so both
// constants must change together.
constexpr int32_t kHistoryNameSize = 256;

// The history of an open layout, or null (the id -1 included).
UndoHistory* historyOfLayout(DocumentId id) {
    const DocumentRecord* record = layoutRecordOfId(id);
    return record ? documentUndoHistory(*record) : nullptr;
}

// The layout is checked before the pointer, so a bad id with a null out reports kApiNoObject. On
// either failure *out is left as it was.
template <typename Read>
int32_t readHistory(DocumentId id, int32_t* out, int32_t nullOutCode, Read read) {
    ApiCall call;
    UndoHistory* history = historyOfLayout(id);
    if (!history) return call.fail(kApiNoObject);
    if (!out) return call.fail(nullOutCode);
    *out = read(*history);
    return lastErrorCode();
}

template <typename Step>
int32_t stepHistory(DocumentId id, Step step) {
    ApiCall call;
    UndoHistory* history = historyOfLayout(id);
    if (!history) return call.fail(kApiNoObject);
    step(*history);
    return lastErrorCode();
}

// The step's name in 256 bytes, cut to 255 characters; all zero without a step.
void copyStepName(const UndoHistory& history, bool undoSide, char* out) {
    std::memset(out, 0, kHistoryNameSize);
    std::string name;
    if (!history.stepText(undoSide, name, 0)) return;
    // The zeros set above end the string: a 300-byte name fills offsets 0 to 254 and leaves 255
    // zero.
    std::memcpy(out, name.data(), std::min<size_t>(name.size(), kHistoryNameSize - 1));
}

}  // namespace

int32_t historyUndoStepCount(DocumentId id, int32_t* out) {
    return readHistory(id, out, kApiOutOfRange, [](UndoHistory& h) { return h.undoStepCount(); });
}

int32_t historyRedoStepCount(DocumentId id, int32_t* out) {
    return readHistory(id, out, kApiOutOfRange, [](UndoHistory& h) { return h.redoStepCount(); });
}

// A place without a step is no failure here: *out becomes 0.
int32_t historyStepAt(DocumentId id, uint8_t fromTop, int16_t depth, int32_t* out) {
    return readHistory(id, out, kApiMissingArgument2, [&](UndoHistory& h) {
        UndoRecord* step = h.visibleStep(fromTop != 0, depth);
        return step ? static_cast<int32_t>(ObjectRefOf(step)) : 0;
    });
}

int32_t historyStepNames(UndoHistory* history, char* buffer) {
    ApiCall call;
    if (!history) return call.fail(kApiNoObject);
    if (!buffer) return call.fail(kApiOutOfRange);
    copyStepName(*history, true, buffer);
    copyStepName(*history, false, buffer + kHistoryNameSize);
    const UndoRecord* top = history->visibleStep(true, 0);
    // With no undo step top is null, the cast gives null and the flag is 0.
    buffer[2 * kHistoryNameSize] = dynamic_cast<const ModuleUndoRecord*>(top) ? 1 : 0;
    return lastErrorCode();
}

int32_t historySetCheckpoint(DocumentId id) {
    return stepHistory(id, [](UndoHistory& h) { h.setCheckpoint(true); });
}

int32_t historyRevertToCheckpoint(DocumentId id) {
    return stepHistory(id, [](UndoHistory& h) { h.revertToCheckpoint(); });
}

int32_t historyCommitCheckpoint(DocumentId id) {
    return stepHistory(id, [](UndoHistory& h) { h.commitCheckpoint(true); });
}
