// Progress of long shape operations. There is no progress window in this build: a step is
// recorded, and the cancel word stands for the user's Escape.
#include "pictures/trace_progress.h"

namespace {

uint32_t gTraceFlags = 0;
int16_t gCancelWord = 0;
int32_t gShown = 0;

}  // namespace

uint32_t traceFlags() { return gTraceFlags; }
void setTraceFlags(uint32_t flags) { gTraceFlags = flags; }
bool traceProgressEnabled() { return gTraceFlags & kTraceShowsProgress; }

OSErr traceProgressAndCancel(int32_t done, int32_t total) {
    if (gCancelWord == -27) return -27;
    if (!traceProgressEnabled()) return noErr;
    if (done != -1 && total != 0) gShown = static_cast<int32_t>(static_cast<int64_t>(done) * 100 / total);
    return noErr;
}

int16_t traceCancelWord() { return gCancelWord; }
void setTraceCancelWord(int16_t word) { gCancelWord = word; }
int32_t traceProgressShown() { return gShown; }
