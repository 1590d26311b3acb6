// The one message queue of the window thread: posted messages, input from the input
// timeline, paint messages for windows with something to update and timer messages on the
// clock of toolbox/clock.h; peeking with filters, dispatching, and pumping until idle.
#pragma once

#include <optional>

#include "toolbox/clock.h"
#include "toolbox/platform_types.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/window_messages.h"

struct QueuedMessage {
    HWND hwnd;
    uint32_t message;
    WPARAM wParam;
    LPARAM lParam;
    uint32_t time;
    SysPoint point;
    // The keys and buttons held when the message was queued; none for a message made by
    // hand, whose handling keeps the state around it.
    std::optional<InputEvent> held{};
};

using TimerProc = void (*)(HWND, uint32_t message, uintptr_t id, uint32_t time);

// HWND_BROADCAST posts to every top-level window. A message for a window that is gone
// is refused.
bool PostMessageA(HWND w, uint32_t message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// Looks for a message for the window (0: any) whose number lies in [first, last] (both
// 0: any): posted and input messages first, then paint, then timers.
bool PeekMessageA(QueuedMessage* out, HWND w, uint32_t first, uint32_t last, uint32_t remove);
// Like PeekMessageA with removal, but when nothing is waiting the virtual clock moves on
// to the next timer or input entry. Answers false for WM_QUIT; throws ScriptExhausted
// when nothing can ever arrive.
bool GetMessageA(QueuedMessage* out, HWND w, uint32_t first, uint32_t last);
// Posts WM_CHAR after a key-down of a character key, its case from the Shift held with the
// key-down.
bool TranslateMessage(const QueuedMessage* m);
// While the message is handled, GetKeyState answers the keys kept with it.
LRESULT DispatchMessageA(const QueuedMessage* m);

// Input events by mask, as tracking code asks for them: 2 button down, 4 button up,
// 8 key down, 16 key up. EventAvailable looks, EventTake removes the first one.
enum : uint16_t { kEventMouseDown = 2, kEventMouseUp = 4, kEventKeyDown = 8, kEventKeyUp = 16 };
bool EventAvailable(uint16_t mask);
bool EventTake(uint16_t mask, QueuedMessage* out);

// Milliseconds on the clock of toolbox/clock.h.
uint32_t GetTickCount();
// A second press of a button on a window whose class has CS_DBLCLKS, within this time
// and 4 pixels of the first, comes as a double click.
uint32_t GetDoubleClickTime();
// The caret's blink time is kept with the clock (toolbox/clock.h).

// Timers fire once due and then every elapse milliseconds (at least 10). Setting a
// window's timer of the same id again restarts it. With a null window the answer is a new
// id and the message carries the procedure. Answers the id, 0 for a window that is gone.
uintptr_t SetTimer(HWND w, uintptr_t id, uint32_t elapseMillis, TimerProc proc);
bool KillTimer(HWND w, uintptr_t id);

// Dispatches until nothing is waiting, nothing needs painting and no timer is due; the
// clock does not move. Answers the number of messages dispatched; throws ScriptExhausted
// when it does not become idle (a window that never validates, a timer storm).
int32_t PumpUntilIdle();
// Moves the virtual clock forward by the given time, stopping at each timer and input
// entry on the way to pump until idle.
void PumpFor(uint32_t millis);
// Whether WM_QUIT was posted, and its exit code.
bool QuitPosted(int* exitCode);

// Drops everything queued for a window that is destroyed.
void MessageQueueForgetWindow(HWND w);
// Empties the queue and the timers (between tests).
void MessageQueueReset();
