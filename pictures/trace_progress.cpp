// The progress display of long contour operations and its cancel and result words.
#include "pictures/trace_progress.h"

#include <algorithm>
#include <cstdlib>

#include "toolbox/clock.h"
#include "toolbox/interface_requests.h"
#include "toolbox/user_cancel.h"

namespace {

constexpr Fixed kWhole = 0x10000;
constexpr int32_t kSmallestStep = 150;   // raw fraction units, about 0.23 %
constexpr uint32_t kThrottleTicks = 15;  // 250 ms between sub-step updates
constexpr int32_t kBarMaximum = 0x8000;

uint8_t gProgressFlags = 0;
uint32_t gLastProgressTick = 0;
Fixed gScale = 0;
Fixed gLastProgress = 0;
int16_t gCancelWord = 0;
int16_t gOperationError = 0;
int32_t gBar = -1;
std::string gStatus;
ProgressDisplay gDisplay;

// The current item's tab is open but not shown: its items are not drawn.
bool paneHidden() { return gDisplay.paneHidden && gDisplay.paneHidden(); }

// Makes the dialog that shows progress current for one update; false when none does
// (without an installed display the update is only recorded).
bool beginDisplay() { return !gDisplay.begin || gDisplay.begin(); }
void endDisplay() { if (gDisplay.end) gDisplay.end(); }
void showBar(int32_t position) {
    gBar = position;
    if (gDisplay.setBar) gDisplay.setBar(position);
}

// Ticks of 1/60 second from the millisecond clock, unsigned.
uint32_t nowTicks() { return uint32_t(TickCountMillis() * 3u / 50u); }

}  // namespace

uint8_t progressFlags() { return gProgressFlags; }
void setProgressFlags(uint8_t flags) { gProgressFlags = flags; }
uint32_t lastProgressTick() { return gLastProgressTick; }
bool traceProgressEnabled() { return gProgressFlags & kProgressShown; }

void progressOn(bool keysCancel, bool mouseCancels) {
    gLastProgressTick = 0;
    // A new operation starts from nothing: the last one's end would hide its first steps.
    gLastProgress = 0;
    gProgressFlags = uint8_t((gProgressFlags & ~(kProgressMouseCancels | kProgressKeysCancel)) | kProgressShown |
                     (keysCancel ? kProgressKeysCancel : 0) | (mouseCancels ? kProgressMouseCancels : 0));
    setProgressStatus("");
}

void progressOff() {
    gProgressFlags &= uint8_t(~(kProgressMouseCancels | kProgressKeysCancel | kProgressShown));
    setProgressStatus("");
}

void setProgressShown(bool on) { if (on) gProgressFlags = uint8_t(gProgressFlags | kProgressShown);
    else gProgressFlags = uint8_t(gProgressFlags & ~kProgressShown); }
void hideProgress() { setProgressShown(false); }
int16_t progressEnabled() { return (gProgressFlags & kProgressShown) ? 1 : 0; }

void setProgressScale(Fixed scale) { gScale = (scale >= 0 && scale <= kWhole) ? scale : 0; }
Fixed progressScale() { return gScale; }

void setProgressFraction(Fixed value) {
    Fixed position = value;
    if (value < 0 && gScale != 0 && value > -kWhole)
        position = Fixed(std::min<int64_t>(int64_t(-value) * gScale / kWhole + gLastProgress, INT32_MAX));
    if (paneHidden()) return;
    if (position != 0 && value != -kWhole && std::abs(int64_t(position) - gLastProgress) < kSmallestStep) return;
    if ((gProgressFlags & kProgressShown) && beginDisplay()) {
        position = std::min(position, kWhole);
        showBar(position >= 0 ? int32_t(int64_t(position) * kBarMaximum / kWhole) : -1);
        endDisplay();
    }
    if (value >= 0) gLastProgress = value;
}

void setProgressStatus(const char* text) {
    if (paneHidden() || !beginDisplay()) return;
    if (gProgressFlags & kProgressShown) {
        gStatus = text ? text : "";
        if (gDisplay.setBar) gDisplay.setBar(gBar < 0 ? 0 : gBar);
        if (gDisplay.setStatus) gDisplay.setStatus(gStatus);
        endDisplay();
        setProgressFraction(gStatus.empty() ? -kWhole : 0);
    } else {
        gStatus.clear();
        if (gDisplay.setStatus) gDisplay.setStatus(gStatus);
        showBar(-1);
        endDisplay();
    }
}

ProgressDisplay setProgressDisplay(const ProgressDisplay& display) {
    const ProgressDisplay previous = gDisplay;
    gDisplay = display;
    return previous;
}

void setProgressStatusFromString(const std::string& text) { setProgressStatus(text.c_str()); }

OSErr traceProgressAndCancel(int32_t done, int32_t total) {
    const uint32_t now = nowTicks();
    if (gCancelWord == kUserCancelled) return kUserCancelled;
    if (!(gProgressFlags & kProgressShown)) return noErr;
    // A total of 0 gives no fraction: such a call only polls.
    if (done != -1 && total != 0 && (done >= 0 || done == total || now - gLastProgressTick >= kThrottleTicks)) {
        const int64_t fraction = int64_t(done) * kWhole / total;
        setProgressFraction(Fixed(std::clamp<int64_t>(fraction, INT32_MIN, INT32_MAX)));
        gLastProgressTick = now;
    }
    // The user cancels with Escape, Cancel or (when allowed) a click, typed meanwhile.
    if ((gProgressFlags & (kProgressMouseCancels | kProgressKeysCancel)) &&
        pollUserCancel(gProgressFlags & kProgressKeysCancel, gProgressFlags & kProgressMouseCancels)) {
        cancelTraceOperation();
        // The work stops here: the busy cursor goes at once.
        SetCursorById(0);
    }
    if (gCancelWord == kUserCancelled) return kUserCancelled;
    return noErr;
}

int16_t traceCancelWord() { return gCancelWord; }
void setTraceCancelWord(int16_t word) { gCancelWord = word; }

void cancelTraceOperation() {
    gCancelWord = kUserCancelled;
    if (gOperationError == 0) gOperationError = kUserCancelled;
}

int16_t pictureOperationError() { return gOperationError; }
void setPictureOperationError(int16_t error) { gOperationError = error; }

int32_t traceProgressShown() { return gBar; }
const std::string& progressStatusText() { return gStatus; }
Fixed lastProgress() { return gLastProgress; }

bool progressDialogHandler(uint32_t event) {
    switch (event) {
    case 0x80000000u:
    case 0x80000001u:
    case 0x80000002u:
    case 0x08000001u:
    case 0x48000000u: return true;
    case 0:
        gBar = 0;
        return true;
    case 0x08000004u:
        cancelTraceOperation();
        return true;
    default: return false;
    }
}
