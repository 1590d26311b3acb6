/*
 * Turns input changes, posted messages, pending paints and due timers into one stream that callers
 * take from. Nothing arrives by itself: PeekMessageA, and findEvent for the event calls, first run
 * feedInput, which appends mouse and key messages for the input due, and then search. Paint and
 * timer messages are made up at that moment, after posted ones have been tried. GetMessageA,
 * PumpUntilIdle and PumpFor are loops around PeekMessageA; GetMessageA and PumpFor also move the
 * virtual clock when nothing is waiting. All of them share the one Queue behind queue(), which has
 * no lock.
 */
#include "toolbox/ui/message_queue.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <vector>

#include "toolbox/clock.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/mdi_windows.h"
#include "toolbox/script_exhausted.h"
#include "toolbox/ui/window_controls.h"
#include "toolbox/ui/windows.h"
#include "toolbox/user_cancel.h"
#include "toolbox/windows_charset.h"

namespace {
// A timer is identified by hwnd and id together. due is an absolute tick on the clock, elapse the
// distance to the next one.
struct Timer {
    HWND hwnd;
    uintptr_t id;
    uint32_t elapse;
    uint32_t due;
    TimerProc proc;
};

// The candidate for the first half of a double click. Window 0 means none is remembered, which no
// press can match because mouseChange returns early without a target.
struct LastPress {
    HWND window = 0;
    uint8_t button = 0;
    uint32_t time = 0;
    SysPoint point{0, 0};
};

struct Queue {
    LastPress lastPress;
    std::deque<QueuedMessage> posted;
    std::vector<Timer> timers;
    uintptr_t nextTimerId = 1;
    bool quit = false;
    int exitCode = 0;
    bool quitDelivered = false;
};
Queue& queue() {
    static Queue q;
    return q;
}

// PumpUntilIdle throws on the message after this many, so windows or timers that keep producing
// work end in an error, not a hang.
constexpr int32_t kPumpLimit = 100000;

bool matches(const QueuedMessage& m, HWND w, uint32_t first, uint32_t last) {
    // A message without a window, such as the WM_QUIT of PostQuitMessage, passes this test only
    // when w is 0.
    if (w && m.hwnd != w) return false;
    if (first == 0 && last == 0) return true;
    return m.message >= first && m.message <= last;
}

void post(HWND w, uint32_t message, WPARAM wParam, LPARAM lParam) {
    // A message made while another is handled, or while an input change is fed, keeps the
    // keys of that one.
    InputEvent keys = InputStateOfMessage();
    const SysPoint point = InputStateNow().point;
    // The keys are always filled in here, so DispatchMessageA can later restore the state of this
    // moment even if the keys have changed since.
    queue().posted.push_back({w, message, wParam, lParam, TickCountMillis(), point, std::move(keys)});
}

uint32_t keyState(const InputEvent& s) {
    uint32_t k = 0;
    if (s.buttons & kButtonLeft) k |= MK_LBUTTON;
    if (s.buttons & kButtonRight) k |= MK_RBUTTON;
    if (s.buttons & kButtonMiddle) k |= MK_MBUTTON;
    if (s.modifiers & kModShift) k |= MK_SHIFT;
    if (s.modifiers & kModControl) k |= MK_CONTROL;
    return k;
}

// The window under the mouse, or the capture, with the point in its client coordinates.
HWND mouseTarget(SysPoint screen, SysPoint* client) {
    // The capture wins even when the mouse is outside it, so the client point may be negative or
    // beyond the window's size.
    HWND w = GetCapture();
    if (!w) w = WindowFromPoint(screen);
    *client = screen;
    if (w) ScreenToClient(w, client);
    return w;
}

// A button press first asks the window whether it activates; an MDI child is made the
// active child of its client.
bool activateForClick(HWND target, uint32_t message) {
    // With the mouse captured the press belongs to the capturing window, so activation is not
    // asked about.
    if (GetCapture()) return true;
    HWND top = GetAncestorTopLevel(target);
    LRESULT r = SendMessageA(target, WM_MOUSEACTIVATE, top, MakeLParam(HTCLIENT, static_cast<int32_t>(message)));
    if (r == MA_ACTIVATE || r == MA_ACTIVATEANDEAT) {
        if (HWND child = MdiChildOf(target)) SendMessageA(GetParent(child), WM_MDIACTIVATE, child, 0);
        if (top != GetActiveWindow()) SetActiveWindow(top);
    }
    // The two answers are independent: MA_ACTIVATEANDEAT activates but drops the press,
    // MA_NOACTIVATE leaves activation alone but lets the press through.
    return r != MA_ACTIVATEANDEAT && r != MA_NOACTIVATEANDEAT;
}

// One change can hold a wheel turn, a move and several buttons; they are handled in that order,
// all aimed at the window found for the new point.
void mouseChange(const InputEvent& before, const InputEvent& after) {
    SysPoint client;
    HWND target = mouseTarget(after.point, &client);
    if (!target) return;
    uint32_t keys = keyState(after);
    if (after.wheel) {
        // The wheel turns the window with the focus; the point stays in screen coordinates.
        HWND focus = GetFocus() ? GetFocus() : target;
        // The cast to 16 bits keeps a negative turn in the high word: -120 becomes 0xFF88, giving
        // 0xFF880000 with the key bits below.
        post(focus, WM_MOUSEWHEEL, (static_cast<uint32_t>(static_cast<uint16_t>(after.wheel)) << 16) | keys,
             MakeLParam(after.point.x, after.point.y));
    }
    if (!(before.point == after.point)) {
        // A window that tracks the mouse's leaving hears of it once the mouse is elsewhere.
        MouseTrackingMovedOver(WindowFromPoint(after.point));
        if (!GetCapture() || WindowFromPoint(after.point) == target) SendMessageA(target, WM_NCHITTEST, 0, MakeLParam(after.point.x, after.point.y));
        // The messages above are sent, not posted, so their handlers have already run and may have
        // destroyed the target.
        if (!IsWindow(target)) return;
        if (!GetCapture()) SendMessageA(target, WM_SETCURSOR, target, MakeLParam(HTCLIENT, WM_MOUSEMOVE));
        // Moves coalesce: a move that waits last in the queue takes the new point.
        auto& q = queue().posted;
        // Only the last entry is replaced, so a move never crosses a press or key: move, press,
        // move stays three messages, while move, move becomes one.
        if (!q.empty() && q.back().message == WM_MOUSEMOVE && q.back().hwnd == target) q.pop_back();
        post(target, WM_MOUSEMOVE, keys, MakeLParam(client.x, client.y));
    }
    struct Button { uint8_t bit; uint32_t down, up, twice; } buttons[] = {
        {kButtonLeft, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK},
        {kButtonRight, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK},
        {kButtonMiddle, WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDOWN},
    };
    for (const Button& b : buttons) {
        bool was = before.buttons & b.bit, is = after.buttons & b.bit;
        if (was == is) continue;
        // A refused press is neither posted nor remembered for a double click. Its release is
        // still posted, since only presses ask.
        if (is && !activateForClick(target, b.down)) continue;
        uint32_t message = is ? b.down : b.up;
        if (is) {
            // The press remembered for double clicks; a double click starts afresh.
            LastPress& last = queue().lastPress;
            uint32_t now = TickCountMillis();
            // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to
            // 0x10 gives 32.
            bool twice = (WindowClassStyle(target) & CS_DBLCLKS) && last.window == target && last.button == b.bit &&
                         now - last.time <= GetDoubleClickTime() && std::abs(last.point.x - after.point.x) <= 4 &&
                         std::abs(last.point.y - after.point.y) <= 4;
            if (twice) message = b.twice;
            // Clearing after a double click makes the third of four quick presses a plain one and
            // the fourth a double click again.
            last = twice ? LastPress{} : LastPress{target, b.bit, now, after.point};
        }
        post(target, message, keys, MakeLParam(client.x, client.y));
    }
}

// Compares the two key lists: a key only in the new one went down, a key only in the old one went
// up. A key in both gives nothing, so holding a key does not repeat it.
void keyChange(const InputEvent& before, const InputEvent& after) {
    HWND target = GetFocus();
    if (!target) target = GetActiveWindow();
    if (!target) return;
    // Alt is read from the new state, so a key released in the same change as Alt comes as
    // WM_KEYUP, not WM_SYSKEYUP.
    bool alt = after.modifiers & kModAlt;
    for (uint8_t k : after.keys)
        if (std::find(before.keys.begin(), before.keys.end(), k) == before.keys.end())
            post(target, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, k, 1);
    for (uint8_t k : before.keys)
        if (std::find(after.keys.begin(), after.keys.end(), k) == after.keys.end())
            post(target, alt ? WM_SYSKEYUP : WM_KEYUP, k, static_cast<LPARAM>(0xC0000001));
}

void feedInput() {
    InputReadLiveSource(false);
    for (const InputChange& c : InputTakeDue()) {
        // The messages an entry makes keep its keys, though later entries come due with it.
        MessageKeyState keys(c.after);
        // The mouse goes first because a press can activate another window at once, and keyChange
        // looks up the focus after that.
        mouseChange(c.before, c.after);
        keyChange(c.before, c.after);
    }
}

// The oldest match wins; messages passed over keep their places. Without remove the message stays
// and is found again.
bool takePosted(QueuedMessage* out, HWND w, uint32_t first, uint32_t last, bool remove) {
    auto& q = queue().posted;
    for (auto it = q.begin(); it != q.end(); ++it) {
        if (!matches(*it, w, first, last)) continue;
        *out = *it;
        if (remove) q.erase(it);
        return true;
    }
    return false;
}

// There is no remove argument because nothing is stored: the paint message comes back until the
// window no longer needs painting.
bool takePaint(QueuedMessage* out, HWND w, uint32_t first, uint32_t last) {
    if (!(first == 0 && last == 0) && (WM_PAINT < first || WM_PAINT > last)) return false;
    HWND p = WindowNeedingPaint();
    if (!p || (w && p != w)) return false;
    *out = {p, WM_PAINT, 0, 0, TickCountMillis(), InputStateNow().point, InputStateNow()};
    return true;
}

bool takeTimer(QueuedMessage* out, HWND w, uint32_t first, uint32_t last, bool remove) {
    if (!(first == 0 && last == 0) && (WM_TIMER < first || WM_TIMER > last)) return false;
    uint32_t now = TickCountMillis();
    for (Timer& t : queue().timers) {
        if (t.due > now || (w && t.hwnd != w)) continue;
        *out = {t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), now, InputStateNow().point, InputStateNow()};
        // The next tick counts from now, not from the missed one: a timer of 100 due at 100 but
        // taken at 130 is next due at 230, so late ticks merge.
        if (remove) t.due = now + t.elapse;
        return true;
    }
    return false;
}

uint32_t nextTimerDue() {
    // This value stands for no timer at all; GetMessageA and PumpFor test for it after taking the
    // minimum with the next input time.
    uint32_t next = UINT32_MAX;
    for (const Timer& t : queue().timers) next = std::min(next, t.due);
    return next;
}
}  // namespace

bool PostMessageA(HWND w, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (w == HWND_BROADCAST) {
        for (HWND top : AllTopLevelWindows()) post(top, message, wParam, lParam);
        return true;
    }
    // Window 0 is accepted: the message is queued for no window, and a loop must look at it
    // itself, as DispatchMessageA does not send it.
    if (w && !IsWindow(w)) return false;
    post(w, message, wParam, lParam);
    return true;
}

void PostQuitMessage(int exitCode) {
    Queue& q = queue();
    // The flag stays set after WM_QUIT has been taken, so QuitPosted can be asked at any time
    // until MessageQueueReset.
    q.quit = true;
    q.exitCode = exitCode;
    post(0, WM_QUIT, static_cast<WPARAM>(exitCode), 0);
}

bool QuitPosted(int* exitCode) {
    if (exitCode) *exitCode = queue().exitCode;
    return queue().quit;
}

bool PeekMessageA(QueuedMessage* out, HWND w, uint32_t first, uint32_t last, uint32_t remove) {
    if (!out) return false;
    feedInput();
    bool take = (remove & PM_REMOVE) != 0;
    // The first source that answers ends the search, so timers wait while a matching message or
    // paint is there.
    return takePosted(out, w, first, last, take) || takePaint(out, w, first, last) ||
           takeTimer(out, w, first, last, take);
}

bool GetMessageA(QueuedMessage* out, HWND w, uint32_t first, uint32_t last) {
    while (!PeekMessageA(out, w, first, last, PM_REMOVE)) {
        uint32_t next = std::min(nextTimerDue(), InputNextTime());
        // On the real clock with a window system, the wait is for its input or the next
        // timer, a short time at once so that the screen keeps up.
        constexpr uint32_t kLongestWait = 50;
        if (!ClockIsVirtual()) {
            const uint32_t now = TickCountMillis();
            // The inner min stops an overdue time from wrapping. Due in 30 ms waits 30, overdue
            // waits 1, due in 1000 waits 50.
            const uint32_t wait = next == UINT32_MAX ? kLongestWait : std::clamp(next - std::min(next, now), 1u, kLongestWait);
            if (InputWaitLiveSource(wait)) continue;
        }
        if (!ClockIsVirtual() || next == UINT32_MAX)
            throw ScriptExhausted("waiting for a message that nothing will send");
        uint32_t now = TickCountMillis();
        // Even when next is already past, the clock moves 1 ms, so a due timer that the filter
        // excludes cannot hold the loop at one instant.
        ClockAdvanceMillis(next > now ? next - now : 1);
    }
    return out->message != WM_QUIT;
}

bool TranslateMessage(const QueuedMessage* m) {
    if (!m || m->message != WM_KEYDOWN) return false;
    auto vk = static_cast<int>(m->wParam);
    // The Shift of the key-down itself, read without polling: a key typed after it lends
    // it nothing.
    const bool shift = (m->held ? m->held->modifiers : InputStateOfMessage().modifiers) & kModShift;
    int ch = 0;
    uint8_t typed = 0;
    // A character the window system typed with the key comes as it is, in the program's
    // code page; one outside it types nothing.
    if (m->held && m->held->typed) {
        // A character that comes with the key may be a control character from 0x08 up, such as Tab
        // or Return; lower ones post nothing.
        if (!windowsCharOfCodePoint(m->held->typed, &typed) || typed < 0x08) return false;
        ch = typed;
    } else if (vk >= 'A' && vk <= 'Z') ch = shift ? vk : vk - 'A' + 'a';
    else if (vk >= '0' && vk <= '9') ch = vk;
    else if (vk == VK_SPACE || vk == VK_RETURN || vk == VK_BACK || vk == VK_TAB || vk == VK_ESCAPE) ch = vk;
    if (!ch) return false;
    // Put at the front so the character follows its own key-down: with key-downs for A and B both
    // waiting, A's character is handled before B's key-down.
    queue().posted.push_front({m->hwnd, WM_CHAR, static_cast<WPARAM>(ch), m->lParam, m->time, m->point, m->held});
    return true;
}

LRESULT DispatchMessageA(const QueuedMessage* m) {
    if (!m) return 0;
    // Holds the message's keys as the current state for the timer procedure or window procedure
    // called below.
    MessageKeyState keys(m->held);
    if (m->message == WM_TIMER && m->lParam) {
        // A timer with a procedure goes straight to it and not to the window, which is how timers
        // without a window work.
        reinterpret_cast<TimerProc>(m->lParam)(m->hwnd, WM_TIMER, m->wParam, m->time);
        return 0;
    }
    if (!m->hwnd) return 0;
    LRESULT r = SendMessageA(m->hwnd, m->message, m->wParam, m->lParam);
    return r;
}

namespace {
uint16_t eventKind(uint32_t message) {
    switch (message) {
    case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK: case WM_RBUTTONDBLCLK: return kEventMouseDown;
    case WM_LBUTTONUP: case WM_RBUTTONUP: case WM_MBUTTONUP: return kEventMouseUp;
    case WM_KEYDOWN: case WM_SYSKEYDOWN: return kEventKeyDown;
    case WM_KEYUP: case WM_SYSKEYUP: return kEventKeyUp;
    default: return 0;
    }
}

// Searches queued messages for every window and ignores paints and timers. The iterator holds only
// until the queue next changes.
std::deque<QueuedMessage>::iterator findEvent(uint16_t mask) {
    feedInput();
    auto& q = queue().posted;
    return std::find_if(q.begin(), q.end(), [mask](const QueuedMessage& m) { return eventKind(m.message) & mask; });
}
}  // namespace

bool EventAvailable(uint16_t mask) { return findEvent(mask) != queue().posted.end(); }

bool EventTake(uint16_t mask, QueuedMessage* out) {
    auto it = findEvent(mask);
    if (it == queue().posted.end()) return false;
    if (out) *out = *it;
    queue().posted.erase(it);
    return true;
}

uint32_t GetTickCount() { return TickCountMillis(); }
uint32_t GetDoubleClickTime() { return 500; }

uintptr_t SetTimer(HWND w, uintptr_t id, uint32_t elapseMillis, TimerProc proc) {
    if (w && !IsWindow(w)) return 0;
    Queue& q = queue();
    // With at least 10 ms, a timer just taken is not due again until the clock moves, which lets
    // PumpUntilIdle finish.
    uint32_t elapse = std::max<uint32_t>(elapseMillis, 10);
    // The caller's id is ignored without a window; a fresh number means the search below finds no
    // timer to restart.
    if (!w) id = q.nextTimerId++;
    else if (id == 0) id = 1;
    for (Timer& t : q.timers) {
        if (t.hwnd == w && t.id == id) {
            t.elapse = elapse;
            t.due = TickCountMillis() + elapse;
            t.proc = proc;
            return id;
        }
    }
    q.timers.push_back({w, id, elapse, TickCountMillis() + elapse, proc});
    // A window's timer keeps the number it was given; the answer is never 0 on success.
    return id ? id : 1;
}

bool KillTimer(HWND w, uintptr_t id) {
    auto& t = queue().timers;
    auto it = std::find_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == w && x.id == id; });
    if (it == t.end()) return false;
    t.erase(it);
    return true;
}

int32_t PumpUntilIdle() {
    int32_t count = 0;
    QueuedMessage m;
    while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) {
        if (++count > kPumpLimit) throw ScriptExhausted("the message pump does not become idle");
        if (m.message == WM_QUIT) {
            // WM_QUIT is counted but does not stop the pump; the messages behind it are still
            // dispatched.
            queue().quitDelivered = true;
            continue;
        }
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    return count;
}

void PumpFor(uint32_t millis) {
    // Fixed before the first pump, so time that handlers themselves spend on the clock counts
    // towards millis.
    uint32_t end = TickCountMillis() + millis;
    PumpUntilIdle();
    while (ClockIsVirtual()) {
        uint32_t next = std::min(nextTimerDue(), InputNextTime());
        uint32_t now = TickCountMillis();
        if (next > end || next == UINT32_MAX) break;
        // After a pump every timer lies in the future and every due entry was fed.
        ClockAdvanceMillis(next > now ? next - now : 1);
        PumpUntilIdle();
    }
    uint32_t now = TickCountMillis();
    // Covers what is left after the last stop: for 100 ms from 0 with a 40 ms timer the loop stops
    // at 40 and 80, then this adds 20.
    if (ClockIsVirtual() && end > now) ClockAdvanceMillis(end - now);
    PumpUntilIdle();
}

void MessageQueueForgetWindow(HWND w) {
    Queue& q = queue();
    q.posted.erase(std::remove_if(q.posted.begin(), q.posted.end(), [w](const QueuedMessage& m) { return m.hwnd == w; }),
                   q.posted.end());
    q.timers.erase(std::remove_if(q.timers.begin(), q.timers.end(), [w](const Timer& t) { return t.hwnd == w; }),
                   q.timers.end());
}

// The counter for timers without a window is not reset, so an id handed out earlier is not given
// to a new timer.
void MessageQueueReset() {
    Queue& q = queue();
    q.posted.clear();
    q.timers.clear();
    q.quit = q.quitDelivered = false;
    q.lastPress = LastPress{};
    q.exitCode = 0;
}

namespace {

// Long operations poll for a cancel here: a waiting left click (left for the window that
// gets it), or Escape or Cancel among the keys waiting, which are all taken (keystrokes
// typed during the operation are not kept for after it).
bool queueCancelPoll(bool keysCancel, bool mouseCancels) {
    bool cancelled = false;
    QueuedMessage m{};
    // Peeking also feeds new input, so a click made during the operation is seen although nothing
    // else pumps.
    if (mouseCancels && PeekMessageA(&m, 0, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_NOREMOVE)) cancelled = true;
    if (keysCancel) {
        // The range covers key-downs and key-ups alone, so paints, timers and characters stay out,
        // and a release of Escape cancels as well as a press.
        while (PeekMessageA(&m, 0, WM_KEYDOWN, WM_KEYUP, PM_REMOVE))
            if (m.wParam == WPARAM(VK_ESCAPE) || m.wParam == WPARAM(VK_CANCEL)) cancelled = true;
    }
    return cancelled;
}

// Installs the poll while the program's statics are initialised; the comma expression only gives
// the constant a value.
const bool gCancelPollInstalled = (setCancelPoll(&queueCancelPoll), true);

}  // namespace
