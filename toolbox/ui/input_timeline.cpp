/*
 * Keeps mouse and key states as entries sorted by time and answers from them both direct polls and
 * the message queue. A poll first lets the live source append entries, then reads the state in
 * force and moves a virtual clock on. The queue takes due entries through its own delivered index,
 * so polling does not consume them. While a message is handled, a pointer to the state kept with
 * it overrides the current one for key and modifier queries.
 */
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/event_modifiers.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "toolbox/clock.h"
#include "toolbox/script_exhausted.h"
#include "toolbox/ui/window_messages.h"
#include "toolbox/ui/windows.h"

namespace {
struct Timeline {
    std::vector<InputEvent> events;
    void (*liveSource)(bool polled) = nullptr;
    void (*liveWait)(uint32_t millis) = nullptr;
    size_t delivered = 0;  // entries handed to the queue
    int32_t pollsPastEnd = 0;
};
Timeline& timeline() {
    static Timeline t;
    return t;
}

// The state kept with the message being handled, null outside one.
const InputEvent*& messageState() {
    // Points into the MessageKeyState that set it, so those objects have to end in the reverse
    // order of their making.
    static const InputEvent* state = nullptr;
    return state;
}

// The last entry not later than now wins, also among entries of equal time; before the first entry
// it is the default state. The early break relies on the entries being sorted.
InputEvent stateAt(uint32_t now) {
    const auto& e = timeline().events;
    InputEvent s;
    for (const InputEvent& ev : e) {
        if (ev.atMillis > now) break;
        s = ev;
    }
    return s;
}

// Every poll reads the state in force and then lets time pass; past the end of the
// timeline a waiting loop is stopped.
template <class Read>
auto poll(Read read) {
    InputReadLiveSource(true);
    Timeline& t = timeline();
    if (ClockIsVirtual()) {
        uint32_t last = t.events.empty() ? 0 : t.events.back().atMillis;
        // Only polls at or after the last entry's time count, and the 1001st throws. InputTakeDue
        // sets the count back, so a loop that also looks at the queue is not stopped.
        if (TickCountMillis() >= last && ++t.pollsPastEnd > kInputPollsPastEnd)
            throw ScriptExhausted("input polled " + std::to_string(kInputPollsPastEnd) +
                                  " times past the end of the input timeline");
    }
    auto value = read(stateAt(TickCountMillis()));
    // Time moves after the read: a poll at 40 ms answers for 40 and leaves the clock at 50.
    if (ClockIsVirtual()) ClockAdvanceMillis(kInputPollMillis);
    return value;
}

bool held(const InputEvent& s, int vk) {
    switch (vk) {
    case VK_LBUTTON: return s.buttons & kButtonLeft;
    case VK_RBUTTON: return s.buttons & kButtonRight;
    case VK_MBUTTON: return s.buttons & kButtonMiddle;
    case VK_SHIFT: return s.modifiers & kModShift;
    case VK_CONTROL: return s.modifiers & kModControl;
    case VK_MENU: return s.modifiers & kModAlt;
    default: return std::find(s.keys.begin(), s.keys.end(), vk) != s.keys.end();
    }
}
}  // namespace

void InputScriptSet(std::vector<InputEvent> events) {
    // A stable sort keeps entries of equal time in the order given, which decides the one in
    // force.
    std::stable_sort(events.begin(), events.end(),
                     [](const InputEvent& a, const InputEvent& b) { return a.atMillis < b.atMillis; });
    Timeline& t = timeline();
    t.events = std::move(events);
    t.delivered = 0;
    t.pollsPastEnd = 0;
}

void InputScriptClear() { InputScriptSet({}); }

void InputAppendNow(InputEvent event) {
    Timeline& t = timeline();
    constexpr size_t kKeptDelivered = 64;
    if (t.delivered > kKeptDelivered) {
        // The last delivered entry stays, as it is still the state in force and the "before" of
        // the next change. With 65 delivered, 64 go and the index becomes 1.
        t.events.erase(t.events.begin(), t.events.begin() + static_cast<ptrdiff_t>(t.delivered - 1));
        t.delivered = 1;
    }
    event.atMillis = TickCountMillis();
    // Never earlier than the last entry, which keeps the order that stateAt and InputTakeDue rely
    // on.
    if (!t.events.empty()) event.atMillis = std::max(event.atMillis, t.events.back().atMillis);
    t.events.push_back(std::move(event));
}

void InputSetLiveSource(void (*source)(bool polled), void (*wait)(uint32_t millis)) {
    timeline().liveSource = source;
    timeline().liveWait = wait;
}

bool InputWaitLiveSource(uint32_t millis) {
    Timeline& t = timeline();
    if (!t.liveWait) return false;
    t.liveWait(millis);
    return true;
}

void InputReadLiveSource(bool polled) {
    // A reader that itself polls (a window it shows while reading) does not read again.
    static bool reading = false;
    Timeline& t = timeline();
    if (!t.liveSource || reading) return;
    reading = true;
    try {
        t.liveSource(polled);
    } catch (...) {
        // Without this reset, one throwing reader would block live input from then on.
        reading = false;
        throw;
    }
    reading = false;
}

InputEvent InputStateNow() { return stateAt(TickCountMillis()); }

bool GetCursorPos(SysPoint* out) {
    SysPoint p = poll([](const InputEvent& s) { return s.point; });
    if (out) *out = p;
    return out != nullptr;
}

int16_t GetAsyncKeyState(int vk) {
    return poll([vk](const InputEvent& s) { return held(s, vk) ? static_cast<int16_t>(0x8000) : int16_t{0}; });
}

int16_t GetKeyState(int vk) {
    // A message's state is read without a poll, so the clock stands still here.
    if (const InputEvent* s = messageState()) return held(*s, vk) ? static_cast<int16_t>(0x8000) : int16_t{0};
    return GetAsyncKeyState(vk);
}

InputEvent InputStateOfMessage() {
    const InputEvent* s = messageState();
    return s ? *s : InputStateNow();
}

MessageKeyState::MessageKeyState(const std::optional<InputEvent>& state) : state_(state), outer_(messageState()) {
    // An unknown state leaves the pointer alone, so an enclosing message's state remains in force.
    if (state_) messageState() = &*state_;
}

MessageKeyState::~MessageKeyState() { messageState() = outer_; }

// Clearing the pointer sends key queries back to the timeline until the destructor restores it.
LiveKeyState::LiveKeyState() : outer_(messageState()) { messageState() = nullptr; }

LiveKeyState::~LiveKeyState() { messageState() = outer_; }

void MouseLocation(SysPoint* out) { GetCursorPos(out); }

SysPoint MouseInWindow(HWND window) {
    SysPoint p{0, 0};
    GetCursorPos(&p);
    if (window) ScreenToClient(window, &p);
    return p;
}

bool MouseButtonDown() {
    return poll([](const InputEvent& s) { return (s.buttons & kButtonLeft) != 0; });
}

bool MouseStillDown() { return MouseButtonDown(); }

bool WaitMouseEvent(uint32_t ticks) {
    // Read without polling, so the comparison starts from the state before any time passes.
    uint8_t start = InputStateNow().buttons;
    // Ticks are sixtieths of a second: 30 ticks make 500 ms. The loop polls at least once, even
    // for 0 ticks.
    uint32_t until = TickCountMillis() + ticks * 1000 / 60;
    do {
        if (poll([](const InputEvent& s) { return s.buttons; }) != start) return true;
    } while (TickCountMillis() < until);
    return false;
}

bool DragDetect(HWND, SysPoint point) {
    const int32_t halfWidth = GetSystemMetrics(SM_CXDRAG) / 2, halfHeight = GetSystemMetrics(SM_CYDRAG) / 2;
    // Each full round polls twice, button and then point, so it takes 20 ms of virtual time. For a
    // drag width of 4 the half is 2, and a move of 3 pixels counts as a drag.
    while (MouseButtonDown()) {
        SysPoint now{0, 0};
        GetCursorPos(&now);
        if (std::abs(now.x - point.x) > halfWidth || std::abs(now.y - point.y) > halfHeight) return true;
    }
    return false;
}

uint8_t ModifierByteOf(const InputEvent& state) {
    const uint8_t held = state.modifiers;
    // The timeline's flags have other values than the event byte: Control and Alt, 2 and 4 there,
    // give 0x28.
    return uint8_t(((held & kModShift) ? kEventShift : 0) | ((held & kModControl) ? kEventControl : 0) |
                   ((held & kModAlt) ? kEventAlt : 0));
}

uint8_t EventModifierByte() { return ModifierByteOf(InputStateOfMessage()); }

uint32_t eventModifierFlags() { return uint32_t(EventModifierByte()) << 16; }

uint8_t LiveModifierByte() { return ModifierByteOf(InputStateNow()); }

std::vector<InputChange> InputTakeDue() {
    Timeline& t = timeline();
    t.pollsPastEnd = 0;
    std::vector<InputChange> out;
    uint32_t now = TickCountMillis();
    while (t.delivered < t.events.size() && t.events[t.delivered].atMillis <= now) {
        InputChange c;
        // The very first entry keeps the default "before": nothing held, at (0, 0).
        if (t.delivered > 0) c.before = t.events[t.delivered - 1];
        c.after = t.events[t.delivered];
        out.push_back(std::move(c));
        ++t.delivered;
    }
    return out;
}

uint32_t InputNextTime() {
    Timeline& t = timeline();
    return t.delivered < t.events.size() ? t.events[t.delivered].atMillis : UINT32_MAX;
}
