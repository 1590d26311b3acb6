// The progress display of long contour and shape operations, its cancel word and the
// result word of picture operations. Everything runs on the window thread: long loops poll
// traceProgressAndCancel between steps. The status text and bar position are recorded and
// shown in the dialog that the interface's ProgressDisplay names; the cancel word stands
// for the user's Escape or click (the progress dialog's Cancel sets it too).
#pragma once

#include <cstdint>
#include <string>

#include "toolbox/types.h"

// Bits of the progress flags.
constexpr uint8_t kProgressMouseCancels = 0x01;
constexpr uint8_t kProgressKeysCancel = 0x02;
constexpr uint8_t kProgressShown = 0x04;
// Kept under the older name of the shape engine.
constexpr uint32_t kTraceShowsProgress = kProgressShown;

constexpr OSErr kUserCancelled = -27;

// The progress flags (bits above) and the tick (1/60 second) of the last bar update.
uint8_t progressFlags();
void setProgressFlags(uint8_t flags);
uint32_t lastProgressTick();
bool traceProgressEnabled();

// Switch the display on (with the ways of cancelling) or off; both clear the status text.
void progressOn(bool keysCancel, bool mouseCancels);
void progressOff();
void setProgressShown(bool on);
void hideProgress();
int16_t progressEnabled();
// The share of the bar the current sub-step covers: 0 to 1.0, anything else stores 0.
void setProgressScale(Fixed scale);
Fixed progressScale();
// A non-negative fraction of the whole, a negative one (above -1.0) of the current
// sub-step, or -1.0 to hide the bar.
void setProgressFraction(Fixed value);
void setProgressStatus(const char* text);
void setProgressStatusFromString(const std::string& text);

// -27 once the cancel word is set; 0 while progress is not shown; otherwise the bar
// follows done of total (done -1 or total 0 only poll; negative done values are
// throttled to one update every 15 ticks).
OSErr traceProgressAndCancel(int32_t done, int32_t total);

// The program-wide cancel word (0, or -27 after a cancel); only it cancels, so a result
// kept in pictureOperationError stops nothing.
int16_t traceCancelWord();
void setTraceCancelWord(int16_t word);
// The user cancelled: the cancel word and (when it holds nothing) the result word
// become -27.
void cancelTraceOperation();

// The result of the last picture operation: 0, -27, 80 after a trace that was too
// complex, or the TIFF reader's codes. Owners of an operation clear it when done.
int16_t pictureOperationError();
void setPictureOperationError(int16_t error);

// What the display shows: the bar position in units of 1/0x8000 (-1 hidden), the
// status text, and the last fraction, for tests and the progress dialog.
int32_t traceProgressShown();
const std::string& progressStatusText();
Fixed lastProgress();

// The modal progress dialog's events (dialog 255): answers whether it handled one.
// Cancel (0x08000004) cancels the operation.
bool progressDialogHandler(uint32_t event);

// Where the display goes: the dialog that started the work, reached through answers the
// interface installs (the model knows no dialog). `paneHidden` answers whether the current
// item's tab is open but not shown (nothing is drawn then); `begin` finds the dialog's
// items and makes their dialog current (false: no dialog shows progress), `end` restores
// the dialog that was current. `setStatus` sets the status text and redraws it; `setBar`
// sets the bar to a position out of 0x8000 and shows it, or (-1) hides it. Without an
// installed display only the recorded values change.
struct ProgressDisplay {
    bool (*paneHidden)() = nullptr;
    bool (*begin)() = nullptr;
    void (*end)() = nullptr;
    void (*setStatus)(const std::string& text) = nullptr;
    void (*setBar)(int32_t position) = nullptr;
};
// Installs the display (all null: none); answers the one it replaces.
ProgressDisplay setProgressDisplay(const ProgressDisplay& display);
