// User input as a timeline that a test gives: from each entry's time on, the mouse is at
// its point with its buttons, modifier keys and keys held. The same timeline answers the
// posted input messages and the direct polls of mouse and keys. Each poll advances the
// virtual clock, so a loop that waits for the mouse moves through the timeline, and a
// loop that polls on past its end throws ScriptExhausted.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "toolbox/platform_types.h"

enum : uint8_t { kButtonLeft = 1, kButtonRight = 2, kButtonMiddle = 4 };
enum : uint8_t { kModShift = 1, kModControl = 2, kModAlt = 4 };

struct InputEvent {
    uint32_t atMillis = 0;     // on the clock of toolbox/clock.h
    SysPoint point{0, 0};      // screen coordinates
    uint8_t buttons = 0;
    uint8_t modifiers = 0;
    std::vector<uint8_t> keys{}; // virtual key codes held down
    int16_t wheel = 0;         // wheel turn at this entry, 120 a notch (away from the user > 0)
    uint32_t typed = 0;        // the character the key pressed at this entry types (Unicode), 0 none
};

// Installs a timeline (entries in time order); the state before its first entry is all up
// at (0, 0). The clock should be virtual.
void InputScriptSet(std::vector<InputEvent> events);
void InputScriptClear();
// The state in force now.
InputEvent InputStateNow();
// Live input from a window system: an entry that happens now, after every other (at the
// last entry's time when the clock reads earlier). Entries already handed to the queue are
// dropped but the last, so that a long session keeps a short timeline.
void InputAppendNow(InputEvent event);
// A reader of live input that each poll (polled true) and each look at the queue (false)
// calls first, and its wait for input, which a message loop on the real clock calls while
// nothing is queued; null: none.
void InputSetLiveSource(void (*source)(bool polled), void (*wait)(uint32_t millis));
void InputReadLiveSource(bool polled);
// Waits up to the time for live input; false, at once, without a live source.
bool InputWaitLiveSource(uint32_t millis);

// How far each poll advances the virtual clock, and how many polls may follow the last
// entry before the script counts as used up.
constexpr uint32_t kInputPollMillis = 10;
constexpr int32_t kInputPollsPastEnd = 1000;

// Polls.
bool GetCursorPos(SysPoint* out);
int16_t GetAsyncKeyState(int vk);  // 0x8000 while held, now
// 0x8000 while held: while a message is handled, as it was when the message was queued
// (read without polling, so a key typed ahead lends it nothing); otherwise now, polled.
int16_t GetKeyState(int vk);
// The mouse in screen coordinates, and the left button.
void MouseLocation(SysPoint* out);
// The mouse in the client coordinates of the window (screen coordinates without one).
SysPoint MouseInWindow(HWND window);
bool MouseButtonDown();
bool MouseStillDown();
// Waits up to the given ticks for a button change; answers whether one came.
bool WaitMouseEvent(uint32_t ticks);
// The drag test: follows the mouse while the left button is down and answers true once it
// leaves the drag rectangle (SM_CXDRAG by SM_CYDRAG pixels) around the point (screen
// coordinates), false when the button is released first.
bool DragDetect(HWND w, SysPoint point);

// The program's modifier byte of the current event, from the Shift, Control and Alt keys
// held when the message being handled was queued (held now outside a message). The live
// byte reads them now, for a drag loop that asks while the mouse is down.
enum : uint8_t { kEventShift = 0x04, kEventControl = 0x08, kEventAlt = 0x20 };
uint8_t EventModifierByte();
uint8_t LiveModifierByte();
// The byte of a given state, as of a message taken from the queue and handled in place.
uint8_t ModifierByteOf(const InputEvent& state);

// The keys and buttons held for the message being handled: those kept with it when it was
// queued, or the state now outside a message.
InputEvent InputStateOfMessage();
// While one lives, the given state (when known) is the one of the message being handled;
// the one before comes back when it ends. Dispatching a queued message makes one.
class MessageKeyState {
public:
    explicit MessageKeyState(const std::optional<InputEvent>& state);
    ~MessageKeyState();
    MessageKeyState(const MessageKeyState&) = delete;
    MessageKeyState& operator=(const MessageKeyState&) = delete;

private:
    std::optional<InputEvent> state_;
    const InputEvent* outer_;
};
// While one lives, the keys asked for are those held now, as in a modal run that takes its
// own input inside a message; the state of that message comes back when it ends.
class LiveKeyState {
public:
    LiveKeyState();
    ~LiveKeyState();
    LiveKeyState(const LiveKeyState&) = delete;
    LiveKeyState& operator=(const LiveKeyState&) = delete;

private:
    const InputEvent* outer_;
};

// For the message queue: the entries that became due since the last call, each with the
// state before it. The queue resets the count of polls past the end.
struct InputChange {
    InputEvent before, after;
};
std::vector<InputChange> InputTakeDue();
// The time of the next entry not yet due, or UINT32_MAX.
uint32_t InputNextTime();
