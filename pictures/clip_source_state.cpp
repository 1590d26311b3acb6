// The program-wide clip source state and its reset.
#include "pictures/clip_source_state.h"

namespace {

ClipSourceState gState;
OffscreenBitmap gClippingMask = nullptr;
OffscreenBitmap gRunaroundMask = nullptr;

// Takes the variable's address so it can null it after disposal; a second call through another
// pointer to the same variable then does nothing.
void disposeMask(OffscreenBitmap* mask) {
    if (mask && *mask) {
        disposeOffscreenBitmap(*mask);
        *mask = nullptr;
    }
}

}  // namespace

ClipSourceState& clipSourceState() { return gState; }
OffscreenBitmap& cachedClippingMask() { return gClippingMask; }
OffscreenBitmap& cachedRunaroundMask() { return gRunaroundMask; }

// Returns a reference so that callers can assign the scale; the clipping bit alone picks which
// one.
Fixed& clipModeScale(ClipSourceState* state) {
    return (state->flags & kClipSourceClipping) ? state->clippingScale : state->runaroundScale;
}

void freeTracingMemory(ClipSourceState* state) {
    state->pointBuffer = {};
    state->curveBuffer = {};
    if (state->chainTable.records) HandleUnlock(state->chainTable.records);
    HandleDisposeClear(&state->chainTable.records);
    state->chainTable = TraceRecordList{};
    releaseTraceBlockPool();
}

uint16_t resetClipPathState(bool clearAll, ClipSourceState* state) {
    if (!state) return 0;
    const uint16_t flags = state->flags;
    if (clearAll) {
        freeTracingMemory(state);
        // A borrowed block is only forgotten, since the picture still owns it.
        if (state->resourceBlock && state->ownsResourceBlock) HandleDispose(state->resourceBlock);
        state->resourceBlock = nullptr;
        state->resourceBlockSize = 0;
        HandleDisposeClear(&state->pathList);
    }
    // Must precede the zeroing below, which would lose this pointer. It may point at one of the
    // two program-wide masks, which is then already null when disposed of below.
    disposeMask(state->cachedMask);
    clipModeScale(state) = kFixedOne;
    if (!clearAll) return flags;
    // These go even when the caller passed its own state.
    disposeMask(&gClippingMask);
    disposeMask(&gRunaroundMask);
    state->fileOpened = 0;
    *state = ClipSourceState{};
    return flags;
}
