#include "toolbox/ui/native_windows.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include "toolbox/clock.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/window_messages.h"
#include "toolbox/ui/windows.h"

namespace {
struct NativeState {
    NativeWindowBackend* backend = nullptr;
    // What was last put on the screen for each native window, and where the window was.
    struct Shown {
        Raster picture;
        SysRect screen;
        std::string title;
    };
    std::map<HWND, Shown> shown;
    uint32_t lastLivePut = 0;
    NativeMessageFilter filter = nullptr;
};
// How often the pictures are put while input is read inside a message (a tracking loop's
// polls): about once a frame of the screen.
constexpr uint32_t kLivePutMillis = 15;
NativeState& state() {
    static NativeState s;
    return s;
}

// Draws the window's raster at (x, y) of the picture, cut to the clip, then its shown
// children over it, back to front.
void drawInto(HWND w, int32_t x, int32_t y, SysRect clip, Raster* out) {
    const Raster* r = WindowRaster(w);
    if (!r) return;
    clip.left = std::max(clip.left, x);
    clip.top = std::max(clip.top, y);
    clip.right = std::min(clip.right, x + r->width());
    clip.bottom = std::min(clip.bottom, y + r->height());
    if (clip.left >= clip.right || clip.top >= clip.bottom) return;
    for (int32_t py = clip.top; py < clip.bottom; ++py)
        for (int32_t px = clip.left; px < clip.right; ++px) out->setRaw(px, py, r->rgb(px - x, py - y) & 0xFFFFFF);
    HWND first = GetWindow(w, GW_CHILD);
    for (HWND c = first ? GetWindow(first, GW_HWNDLAST) : 0; c; c = GetWindow(c, GW_HWNDPREV)) {
        if (!(static_cast<uint32_t>(GetWindowLongA(c, GWL_STYLE)) & WS_VISIBLE)) continue;
        SysRect rc;
        GetWindowRect(c, &rc);
        SysPoint at{rc.left, rc.top};
        ScreenToClient(w, &at);
        drawInto(c, x + at.x, y + at.y, clip, out);
    }
}

// The rows and columns in which two pictures of the same size differ; empty when equal.
SysRect changedBox(const Raster& before, const Raster& after) {
    SysRect box{after.width(), after.height(), 0, 0};
    for (int32_t y = 0; y < after.height(); ++y) {
        const auto* a = reinterpret_cast<const uint32_t*>(before.row(y));
        const auto* b = reinterpret_cast<const uint32_t*>(after.row(y));
        for (int32_t x = 0; x < after.width(); ++x) {
            if (a[x] == b[x]) continue;
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x + 1);
            box.top = std::min(box.top, y);
            box.bottom = std::max(box.bottom, y + 1);
        }
    }
    return box;
}

bool isShown(HWND w) { return IsWindow(w) && IsWindowVisible(w) && !IsIconic(w); }

void readLive(bool polled) {
    NativeState& s = state();
    if (!s.backend) return;
    s.backend->readEvents(0);
    // A loop that tracks the mouse draws without painting: what it drew is put as it polls.
    // The queue's own looks put nothing: between two messages a window may be erased and
    // not yet painted, and the message loop puts once the queue is done.
    if (!polled) return;
    const uint32_t now = TickCountMillis();
    if (now - s.lastLivePut < kLivePutMillis) return;
    s.lastLivePut = now;
    NativeWindowsSync();
}
void waitLive(uint32_t millis) {
    NativeState& s = state();
    if (!s.backend) return;
    NativeWindowsSync();
    s.backend->readEvents(static_cast<int32_t>(std::min<uint32_t>(millis, 1000)));
}
}  // namespace

void SetNativeMessageFilter(NativeMessageFilter filter) { state().filter = filter; }

void SetNativeWindowBackend(NativeWindowBackend* backend) {
    NativeState& s = state();
    if (s.backend)
        for (auto& [w, picture] : s.shown) s.backend->close(w);
    s.shown.clear();
    s.backend = backend;
    InputSetLiveSource(backend ? readLive : nullptr, backend ? waitLive : nullptr);
}

NativeWindowBackend* NativeWindowBackendInstalled() { return state().backend; }

void ComposeWindowPicture(HWND window, Raster* out) {
    const Raster* r = WindowRaster(window);
    if (!r || !r->valid()) {
        *out = Raster();
        return;
    }
    *out = Raster(r->width(), r->height(), 32);
    drawInto(window, 0, 0, SysRect{0, 0, r->width(), r->height()}, out);
}

int32_t NativeWindowsSync() {
    NativeState& s = state();
    if (!s.backend) return 0;
    for (auto it = s.shown.begin(); it != s.shown.end();) {
        if (isShown(it->first) && !GetParent(it->first)) {
            ++it;
            continue;
        }
        s.backend->close(it->first);
        it = s.shown.erase(it);
    }
    for (HWND w : AllTopLevelWindows()) {
        if (!isShown(w)) continue;
        auto it = s.shown.find(w);
        if (it == s.shown.end()) {
            SysRect screen;
            GetWindowRect(w, &screen);
            char title[256] = {};
            GetWindowTextA(w, title, sizeof title);
            if (!s.backend->open(w, screen, title)) continue;
            it = s.shown.emplace(w, NativeState::Shown{Raster(), screen, title}).first;
        }
        // A window the program named again is named so on the screen too.
        char title[256] = {};
        GetWindowTextA(w, title, sizeof title);
        if (it->second.title != title) {
            s.backend->retitle(w, title);
            it->second.title = title;
        }
        // A window the program moved or sized moves its native window with it.
        SysRect screen;
        GetWindowRect(w, &screen);
        if (!(screen == it->second.screen)) {
            s.backend->place(w, screen);
            it->second.screen = screen;
        }
        Raster picture;
        ComposeWindowPicture(w, &picture);
        if (!picture.valid()) continue;
        Raster& before = it->second.picture;
        const bool sameSize = before.width() == picture.width() && before.height() == picture.height();
        const SysRect dirty = sameSize ? changedBox(before, picture) : SysRect{0, 0, picture.width(), picture.height()};
        if (dirty.left < dirty.right && dirty.top < dirty.bottom) s.backend->present(w, picture, dirty);
        before = std::move(picture);
    }
    return static_cast<int32_t>(s.shown.size());
}

bool NativeWindowOpen(HWND window) { return state().shown.count(window) != 0; }

void NativeWindowConfigured(HWND window, const SysRect& screen) {
    if (!IsWindow(window)) return;
    SysRect now;
    GetWindowRect(window, &now);
    if (!(now == screen))
        SetWindowPos(window, 0, screen.left, screen.top, screen.right - screen.left, screen.bottom - screen.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    // The native window is already where the window system put it: the next sync moves it
    // only when the window took another rectangle than that one.
    auto it = state().shown.find(window);
    if (it != state().shown.end()) it->second.screen = screen;
}

void NativeWindowLiesAt(HWND window, SysPoint at) {
    auto it = state().shown.find(window);
    if (!IsWindow(window) || it == state().shown.end()) return;
    const SysRect given = it->second.screen;
    if (at.x == given.left && at.y == given.top) return;
    SysRect now;
    GetWindowRect(window, &now);
    NativeWindowConfigured(window, SysRect{at.x, at.y, at.x + (now.right - now.left), at.y + (now.bottom - now.top)});
}

void NativeWindowExposed(HWND window) {
    // Forgetting what was put makes the next sync put the whole picture again.
    auto it = state().shown.find(window);
    if (it != state().shown.end()) it->second.picture = Raster();
}

namespace {
// Input and closing that reach another window than the modal one (or its children) while
// it runs: the person answers it first.
bool blockedByModal(const QueuedMessage& m, HWND modal) {
    if (!modal || m.hwnd == modal || IsChild(modal, m.hwnd)) return false;
    const bool input = (m.message >= WM_KEYDOWN && m.message <= 0x0109) || (m.message >= 0x0200 && m.message <= 0x020E);
    return input || m.message == WM_CLOSE;
}

// Reads, dispatches and presents until WM_QUIT (true, its code in *exitCode), until `done`
// says so, or until no native window is left. With a modal window, other windows hear no
// input, and the loop ends when the modal window goes.
bool runNativeMessages(HWND modal, const std::function<bool()>& done, int* exitCode) {
    NativeState& s = state();
    while (s.backend) {
        QueuedMessage m;
        int32_t handled = 0;
        // A bounded run of messages, then the screen: a window that never stops asking to
        // be painted still lets the user see it and close it.
        while (handled < 1000 && PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) {
                NativeWindowsSync();
                *exitCode = static_cast<int>(m.wParam);
                return true;
            }
            ++handled;
            if (blockedByModal(m, modal)) continue;
            if (!modal && s.filter && s.filter(m)) continue;
            TranslateMessage(&m);
            DispatchMessageA(&m);
            if (done && done()) return false;
            // The window system may have activated another window: the modal one keeps
            // the keys.
            if (modal && IsWindow(modal) && GetActiveWindow() != modal) SetActiveWindow(modal);
            if (modal && IsWindow(modal) && GetFocus() != modal && !IsChild(modal, GetFocus())) SetFocus(modal);
        }
        if (modal && !IsWindow(modal)) return false;
        if (NativeWindowsSync() == 0) return false;
        if (handled == 0) waitLive(50);
    }
    return false;
}
}  // namespace

int NativeMessageLoop() {
    int code = 0;
    runNativeMessages(0, nullptr, &code);
    return code;
}

bool NativeModalLoop(HWND modal, const std::function<bool()>& done) {
    if (!state().backend || !IsWindow(modal)) return false;
    int code = 0;
    if (!runNativeMessages(modal, done, &code)) return true;
    // The program is asked to end while the window asks: the loop that waits for it hears so.
    PostQuitMessage(code);
    return false;
}
