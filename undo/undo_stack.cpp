#include "undo/undo_stack.h"

namespace {
int32_t gSuspensionCount = 0;
}

void suspendUndo(int16_t flag) {
    if (flag) {
        ++gSuspensionCount;
    } else if (gSuspensionCount > 0) {
        // An unmatched resume must not leave recording suspended for ever after.
        --gSuspensionCount;
    }
}

bool isUndoSuspended() { return gSuspensionCount > 0; }
