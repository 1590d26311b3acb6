/*
 * Keeps a tree of windows in memory and carries out the Win32-style window calls on it, from class
 * registration to painting. A handle is an index into one shared table of slots, next to which the
 * stacking order, focus, activation and capture are kept. Changes are announced through
 * SendMessageA, which runs the window's procedure at once; a procedure may destroy windows, so a
 * Window pointer is good only until the next message and the handle must then be looked up again.
 * Invalid areas gather in a window's update region until WindowNeedingPaint or UpdateWindow finds
 * them, and BeginPaint empties that region and hands out a context on the window's own raster.
 */
#include "toolbox/ui/windows.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "toolbox/device_context.h"
#include "toolbox/display.h"
#include "toolbox/ui/mdi_windows.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/regions.h"
#include "toolbox/ui/scroll_bars.h"
#include "toolbox/window_services.h"

namespace {
struct ClassRecord {
    // After registration its className and menuName point into the two strings below, so the
    // record must stay where it is in memory.
    WindowClass cls;
    std::string name, menuName;
    uint16_t atom;
};

// One live window, owned by its slot. There is no separate frame: the client area is the whole of
// rect, so client and window coordinates share one origin and one size.
struct Window {
    HWND id = 0;
    const ClassRecord* cls = nullptr;
    WindowProc proc = nullptr;
    std::string title;
    uint32_t style = 0, exStyle = 0;
    int32_t controlId = 0;
    HWND parent = 0;
    HWND owner = 0;  // a top-level window made with a parent: it floats above that one
    std::vector<HWND> children;  // front-most first
    SysRect rect{};              // in the parent's client coordinates (screen for top-level)
    // The normal rectangle, saved when the window leaves the normal state and used again by
    // SW_RESTORE.
    SysRect restoreRect{};
    bool minimized = false, maximized = false;
    std::vector<uint8_t> extra;
    intptr_t userData = 0;
    // The area still to be painted, in client coordinates. The window owns this region from
    // creation until DestroyWindow deletes it.
    HRGN update = 0;
    bool erase = false;
    // Cleared by WM_SETREDRAW. Invalid areas still gather while it is false; needingPaint just
    // passes the window over.
    bool redraw = true;
    // Set for the length of DestroyWindow, so that a second call from within WM_DESTROY is
    // refused.
    bool destroying = false;
    Raster raster;
};

struct WindowSystem {
    // Keyed by the lower-case name. Map nodes do not move, so the cls pointers held by windows
    // survive the registration of further classes.
    std::map<std::string, ClassRecord> classes;
    uint16_t nextAtom = 0xC000;
    // Starts with one empty slot, so that the first window gets handle 1 and 0 can mean no window.
    // The table holds pointers, so a Window keeps its address when the vector grows.
    std::vector<std::unique_ptr<Window>> slots = std::vector<std::unique_ptr<Window>>(1);
    std::vector<HWND> topLevel;  // front-most first
    HWND focus = 0, active = 0, capture = 0;
};
WindowSystem& sys() {
    static WindowSystem s;
    return s;
}

// Gives null for 0, for a handle past the end and for a destroyed window, whose slot stays empty.
Window* win(HWND h) {
    auto& slots = sys().slots;
    return h < slots.size() ? slots[h].get() : nullptr;
}

std::string lower(const char* s) {
    std::string out = s ? s : "";
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The list that holds the window's place in the stacking order. It is chosen by w->parent, so a
// window must be taken out of its old list before parent is changed.
std::vector<HWND>& siblingsOf(Window* w) {
    if (Window* p = win(w->parent)) return p->children;
    return sys().topLevel;
}

int32_t widthOf(const SysRect& r) { return r.right - r.left; }
int32_t heightOf(const SysRect& r) { return r.bottom - r.top; }

// The raster follows the window's size (up to a bound, beyond which nothing is kept) and
// keeps what was drawn where the sizes overlap. Device contexts hold the raster object,
// which stays the same, so they draw into the new pixels.
constexpr int32_t kMaxRasterSide = 16384;

void resizeRaster(Window* w) {
    int32_t cw = std::clamp(widthOf(w->rect), 0, kMaxRasterSide), ch = std::clamp(heightOf(w->rect), 0, kMaxRasterSide);
    // A pure move ends here and copies no pixels.
    if (w->raster.width() == cw && w->raster.height() == ch) return;
    Raster fresh(cw, ch, 32);
    fresh.fillRaw(0xFFFFFF);
    // Going from 100x50 to 120x40 copies the 100x40 overlap; the 20 new columns keep the fill
    // value.
    for (int32_t y = 0; y < std::min(ch, w->raster.height()); ++y)
        for (int32_t x = 0; x < std::min(cw, w->raster.width()); ++x) fresh.setRaw(x, y, w->raster.raw(x, y));
    w->raster = std::move(fresh);
}

// Adds up the offsets along the parent chain: a child at (10, 20) in a top-level window at (100,
// 50) gives (110, 70). For a null window the result is (0, 0), the screen's own origin.
SysPoint screenOrigin(Window* w) {
    SysPoint p{0, 0};
    for (; w; w = win(w->parent)) {
        p.x += w->rect.left;
        p.y += w->rect.top;
    }
    return p;
}

// A window counts as shown only if it and each of its ancestors have WS_VISIBLE. The minimized
// flag plays no part.
bool shown(Window* w) {
    for (; w; w = win(w->parent))
        if (!(w->style & WS_VISIBLE)) return false;
    return true;
}

void invalidateAll(Window* w, bool erase) {
    SysRect r{0, 0, widthOf(w->rect), heightOf(w->rect)};
    InvalidateRect(w->id, &r, erase);
}

// The area a maximized window fills, in the coordinates its rect uses: the parent's client area
// for a child, the screen for a top-level window.
SysRect parentClient(Window* w) {
    if (Window* p = win(w->parent)) return {0, 0, widthOf(p->rect), heightOf(p->rect)};
    return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}
}  // namespace

// Names are compared without regard to case, and a name already taken yields 0, leaving the first
// registration as it was.
uint16_t RegisterClassA(const WindowClass* cls) {
    if (!cls || !cls->className || !cls->proc) return 0;
    auto& classes = sys().classes;
    std::string key = lower(cls->className);
    if (classes.count(key)) return 0;
    ClassRecord& rec = classes[key];
    rec.cls = *cls;
    rec.name = cls->className;
    rec.menuName = cls->menuName ? cls->menuName : "";
    // The copied pointers still lead to the caller's strings; they are turned to the record's own,
    // so the caller may free its buffers after the call.
    rec.cls.className = rec.name.c_str();
    rec.cls.menuName = cls->menuName ? rec.menuName.c_str() : nullptr;
    rec.atom = sys().nextAtom++;
    return rec.atom;
}

// Does nothing if the name is already registered, so it can be called repeatedly.
void RegisterSystemClass(const char* name, WindowProc proc) {
    if (GetClassInfoA(0, name, nullptr)) return;
    WindowClass c;
    c.proc = proc;
    c.className = name;
    RegisterClassA(&c);
}

bool UnregisterClassA(const char* name, uint32_t) {
    std::string key = lower(name);
    auto& s = sys();
    auto it = s.classes.find(key);
    if (it == s.classes.end()) return false;
    // Windows point straight at the class record, so it may be erased only when no live window
    // uses it. Destroyed windows have empty slots and do not count.
    for (auto& w : s.slots)
        if (w && w->cls == &it->second) return false;  // still in use
    s.classes.erase(it);
    return true;
}

bool GetClassInfoA(uint32_t, const char* name, WindowClass* out) {
    auto& classes = sys().classes;
    auto it = classes.find(lower(name));
    if (it == classes.end()) return false;
    // The name pointers in the copy lead into the class record and last until the class is
    // unregistered. With a null out the call is a plain test for existence.
    if (out) *out = it->second.cls;
    return true;
}

HWND CreateWindowExA(uint32_t exStyle, const char* className, const char* title, uint32_t style, int32_t x,
                     int32_t y, int32_t width, int32_t height, HWND parent, HMENU menuOrId, uint32_t instance,
                     void* param) {
    // Both calls come before the class lookup, so that a class they register can be found by this
    // very call.
    MdiRegisterClientClass();
    ScrollBarRegisterClass();
    auto& s = sys();
    auto it = s.classes.find(lower(className));
    if (it == s.classes.end()) return 0;
    if ((style & WS_CHILD) && !win(parent)) return 0;
    auto w = std::make_unique<Window>();
    w->cls = &it->second;
    w->proc = w->cls->cls.proc;
    w->title = title ? title : "";
    // WS_VISIBLE is held back until the creation messages are over. ShowWindow at the end then
    // sees a real change from hidden to shown, and so sends WM_SHOWWINDOW and invalidates the
    // window.
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    // The parent argument has two meanings: with WS_CHILD it is the parent, and the menu argument
    // is the control id; without it, it is only the owner and the window joins the top-level list.
    w->parent = (style & WS_CHILD) ? parent : 0;
    w->owner = (style & WS_CHILD) ? 0 : parent;
    w->controlId = (style & WS_CHILD) ? static_cast<int32_t>(menuOrId) : 0;
    w->extra.assign(static_cast<size_t>(std::max(0, w->cls->cls.windowExtra)), 0);
    if (x == CW_USEDEFAULT) x = y = 0;
    // A default width sets the height as well, whatever height was passed, just as a default x
    // also sets y.
    if (width == CW_USEDEFAULT) {
        width = 400;
        height = 300;
    }
    w->rect = {x, y, x + std::max(0, width), y + std::max(0, height)};
    w->restoreRect = w->rect;
    w->update = CreateRectRgn(0, 0, 0, 0);
    // The raster and the update region must exist before the first message, since a procedure may
    // draw or invalidate while it handles WM_NCCREATE or WM_CREATE.
    resizeRaster(w.get());
    // The handle is the index that push_back is about to fill, so nothing may add a slot in
    // between.
    HWND h = static_cast<HWND>(s.slots.size());
    w->id = h;
    Window* raw = w.get();
    s.slots.push_back(std::move(w));
    siblingsOf(raw).insert(siblingsOf(raw).begin(), h);

    // Carries the caller's style with WS_VISIBLE still in it, but the position and size after the
    // defaults were applied. It lives on the stack, so a procedure must not keep the pointer.
    CreateInfo ci{param, instance, menuOrId, raw->parent, height, width, y, x, style, title, className, exStyle};
    // Creation fails if WM_NCCREATE gives 0 or WM_CREATE gives -1. A procedure must therefore pass
    // WM_NCCREATE to DefWindowProcA, which answers 1, or return nonzero itself.
    if (!SendMessageA(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&ci)) ||
        SendMessageA(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&ci)) == -1) {
        DestroyWindow(h);
        return 0;
    }
    // SW_MAXIMIZE also makes the window visible. If WS_VISIBLE is set too, the next call finds it
    // already shown and changes no size.
    if (style & WS_MAXIMIZE) ShowWindow(h, SW_MAXIMIZE);
    if (style & WS_VISIBLE) ShowWindow(h, SW_SHOW);
    return h;
}

// Takes a window down in a fixed order: hide, WM_DESTROY, children, WM_NCDESTROY, then its
// resources and slot. The handle stays valid through both messages, so the procedure can still ask
// about its window.
bool DestroyWindow(HWND h) {
    Window* w = win(h);
    if (!w || w->destroying) return false;
    w->destroying = true;
    auto& s = sys();
    if (w->style & WS_VISIBLE) ShowWindow(h, SW_HIDE);
    HWND parent = w->parent;
    SendMessageA(h, WM_DESTROY, 0, 0);
    // Children go after their parent has heard WM_DESTROY; the list changes as they go.
    while (Window* ww = win(h)) {
        if (ww->children.empty()) break;
        HWND child = ww->children.front();
        // A child that refuses, for instance because its own destruction is already under way
        // further up the stack, is only unlinked. Without that the loop would meet the same child
        // for ever.
        if (!DestroyWindow(child)) {
            auto& c = ww->children;
            c.erase(std::remove(c.begin(), c.end(), child), c.end());
        }
    }
    SendMessageA(h, WM_NCDESTROY, 0, 0);
    w = win(h);
    if (s.capture == h) s.capture = 0;
    if (s.focus == h) s.focus = 0;
    // An owned window that goes hands the activation (and the keys) back to its owner.
    const HWND owner = s.active == h ? w->owner : 0;
    if (s.active == h) s.active = 0;
    auto& sib = siblingsOf(w);
    sib.erase(std::remove(sib.begin(), sib.end(), h), sib.end());
    // Device contexts refer to the raster inside the Window, so they must let go of it before the
    // slot is reset and the memory freed.
    DeviceContextsForgetRaster(&w->raster);
    DeleteObject(w->update);
    MessageQueueForgetWindow(h);
    ScrollBarsForgetWindow(h);
    s.slots[h].reset();  // the handle is not reused, so stale handles name nothing
    // The MDI client is told only after the slot is empty and the window has left the sibling
    // list, so it no longer finds the child there.
    if (Window* p = win(parent); p && MdiIsClient(parent)) MdiChildDestroyed(parent, h);
    if (win(owner) && !s.active) SetActiveWindow(owner);
    return true;
}

bool IsWindow(HWND h) { return win(h) != nullptr; }

// Calls the window's procedure directly and returns its result; nothing is queued. An unknown
// handle gives 0, and a broadcast gives 0 whatever the windows answer.
LRESULT SendMessageA(HWND h, uint32_t message, WPARAM wParam, LPARAM lParam) {
    Window* w = win(h);
    if (h == HWND_BROADCAST) {
        // The loop runs over a copy of the list, since a procedure may create, destroy or reorder
        // windows. Each handle is checked again before its turn.
        for (HWND t : AllTopLevelWindows())
            if (win(t)) SendMessageA(t, message, wParam, lParam);
        return 0;
    }
    if (!w || !w->proc) return 0;
    return w->proc(h, message, wParam, lParam);
}

LRESULT CallWindowProcA(WindowProc proc, HWND h, uint32_t message, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(h, message, wParam, lParam) : 0;
}

LRESULT DefWindowProcA(HWND h, uint32_t message, WPARAM wParam, LPARAM lParam) {
    Window* w = win(h);
    if (!w) return 0;
    switch (message) {
    case WM_NCCREATE: return 1;
    case WM_CLOSE: DestroyWindow(h); return 0;
    // An empty paint cycle still has a purpose: BeginPaint clears the update region. Without it
    // WindowNeedingPaint would keep returning this window.
    case WM_PAINT: {
        PaintInfo ps;
        BeginPaint(h, &ps);
        EndPaint(h, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        // Answering 0 tells BeginPaint that nothing was erased, and it passes that on in
        // PaintInfo::erase.
        if (!w->cls->cls.background) return 0;
        SysRect r;
        GetClientRect(h, &r);
        FillRect(static_cast<HDC>(wParam), &r, w->cls->cls.background);
        return 1;
    }
    case WM_SETREDRAW: w->redraw = wParam != 0; return 0;
    case WM_SETTEXT: w->title = lParam ? reinterpret_cast<const char*>(lParam) : ""; return 1;
    case WM_GETTEXT: return GetWindowTextA(h, reinterpret_cast<char*>(lParam), static_cast<int32_t>(wParam));
    case WM_NCACTIVATE: return 1;
    case WM_NCHITTEST: return HTCLIENT;
    case WM_RBUTTONUP: {
        // A right click asks for the context menu, at the point on the screen.
        SysPoint p{LowWordSigned(lParam), HighWordSigned(lParam)};
        ClientToScreen(h, &p);
        SendMessageA(h, WM_CONTEXTMENU, h, MakeLParam(p.x, p.y));
        return 0;
    }
    case WM_CONTEXTMENU:
    case WM_SETCURSOR:
    case WM_MOUSEWHEEL:
        // Unhandled, they go on to the parent.
        if (w->parent && (w->style & WS_CHILD)) return SendMessageA(w->parent, message, wParam, lParam);
        return 0;
    case WM_GETMINMAXINFO: return 0;
    case WM_MOUSEACTIVATE:
        // The parents are asked first, and a nonzero answer from them wins.
        if (w->parent && (w->style & WS_CHILD)) {
            if (LRESULT r = SendMessageA(w->parent, message, wParam, lParam)) return r;
        }
        return MA_ACTIVATE;
    // WM_MOVE and WM_SIZE arise here, not in SetWindowPos. A procedure that handles
    // WM_WINDOWPOSCHANGED without passing it on gets neither.
    case WM_WINDOWPOSCHANGED: {
        auto* pos = reinterpret_cast<const WindowPos*>(lParam);
        if (pos && !(pos->flags & SWP_NOMOVE)) SendMessageA(h, WM_MOVE, 0, MakeLParam(w->rect.left, w->rect.top));
        if (pos && !(pos->flags & SWP_NOSIZE)) {
            uint32_t kind = w->minimized ? SIZE_MINIMIZED : w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
            SendMessageA(h, WM_SIZE, kind, MakeLParam(widthOf(w->rect), heightOf(w->rect)));
        }
        return 0;
    }
    default: return 0;
    }
}

int32_t GetWindowLongA(HWND h, int index) { return static_cast<int32_t>(GetWindowLongPtrA(h, index)); }

int32_t SetWindowLongA(HWND h, int index, int32_t value) {
    if (index == GWL_WNDPROC) return 0;  // a procedure does not fit in 32 bits
    return static_cast<int32_t>(SetWindowLongPtrA(h, index, value));
}

intptr_t GetWindowLongPtrA(HWND h, int index) {
    Window* w = win(h);
    if (!w) return 0;
    switch (index) {
    case GWL_WNDPROC: return reinterpret_cast<intptr_t>(w->proc);
    case GWL_ID: return w->controlId;
    case GWL_STYLE: return static_cast<int32_t>(w->style);
    case GWL_EXSTYLE: return static_cast<int32_t>(w->exStyle);
    case GWL_USERDATA: return w->userData;
    default:
        // An index that is not a GWL constant is a byte offset to a 4-byte value in the extra
        // bytes. With 8 extra bytes, offset 4 is accepted (4 + 4 = 8) and offset 5 gives 0. The
        // offset need not be aligned, hence memcpy.
        if (index < 0 || static_cast<size_t>(index) + 4 > w->extra.size()) return 0;
        int32_t v;
        std::memcpy(&v, w->extra.data() + index, 4);
        return v;
    }
}

// Returns the previous value, and 0 on failure, so a 0 may also mean that the old value was 0.
intptr_t SetWindowLongPtrA(HWND h, int index, intptr_t value) {
    Window* w = win(h);
    if (!w) return 0;
    intptr_t old = GetWindowLongPtrA(h, index);
    switch (index) {
    case GWL_WNDPROC:
        if (!value) return 0;
        w->proc = reinterpret_cast<WindowProc>(value);
        break;
    case GWL_ID: w->controlId = static_cast<int32_t>(value); break;
    // Stores the bits and nothing more: no message is sent, nothing is invalidated and the window
    // is not shown or hidden.
    case GWL_STYLE: w->style = static_cast<uint32_t>(value); break;
    case GWL_EXSTYLE: w->exStyle = static_cast<uint32_t>(value); break;
    case GWL_USERDATA: w->userData = value; break;
    default: {
        if (index < 0 || static_cast<size_t>(index) + 4 > w->extra.size()) return 0;
        auto v = static_cast<int32_t>(value);
        std::memcpy(w->extra.data() + index, &v, 4);
    }
    }
    return old;
}

int32_t GetClassNameA(HWND h, char* out, int32_t size) {
    Window* w = win(h);
    if (!w || !out || size <= 0) return 0;
    // One byte is kept for the terminator: with size 5, "Button" becomes "Butt" and the result is
    // 4.
    auto n = static_cast<int32_t>(std::min<size_t>(w->cls->name.size(), static_cast<size_t>(size - 1)));
    std::memcpy(out, w->cls->name.data(), static_cast<size_t>(n));
    out[n] = 0;
    return n;
}

uint32_t WindowClassStyle(HWND h) {
    Window* w = win(h);
    return w ? w->cls->cls.style : 0;
}

std::string WindowClassName(HWND h) {
    Window* w = win(h);
    return w ? w->cls->name : std::string();
}

// Goes through the procedure, so a window class can take over how its text is stored. A null text
// reaches DefWindowProcA as 0 and empties the title.
bool SetWindowTextA(HWND h, const char* text) {
    return win(h) && SendMessageA(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0;
}

// Reads the stored title without sending WM_GETTEXT. DefWindowProcA answers that message by
// calling this function, so sending it from here would recurse.
int32_t GetWindowTextA(HWND h, char* out, int32_t size) {
    Window* w = win(h);
    if (!w || !out || size <= 0) return 0;
    auto n = static_cast<int32_t>(std::min<size_t>(w->title.size(), static_cast<size_t>(size - 1)));
    std::memcpy(out, w->title.data(), static_cast<size_t>(n));
    out[n] = 0;
    return n;
}

HWND GetParent(HWND h) {
    Window* w = win(h);
    return w ? w->parent : 0;
}

// Moves the window to the front of its new parent's children. Its rect keeps its numbers, which
// from then on count from the new parent's origin. A result of 0 means failure or that the window
// was top-level before.
HWND SetParent(HWND h, HWND newParent) {
    Window* w = win(h);
    // Making a window its own parent or the child of a descendant would close a loop, and the
    // walks up the parent chain would never end.
    if (!w || (newParent && !win(newParent)) || newParent == h || IsChild(h, newParent)) return 0;
    const HWND old = w->parent;
    // What the window covered needs painting in the parent it leaves.
    if (Window* p = win(old); p && shown(w)) InvalidateRect(old, &w->rect, true);
    auto& from = siblingsOf(w);
    from.erase(std::remove(from.begin(), from.end(), h), from.end());
    // An MDI client hands activation on, as when the child goes.
    if (old && MdiIsClient(old)) MdiChildDestroyed(old, h);
    w->parent = newParent;
    auto& to = siblingsOf(w);
    to.insert(to.begin(), h);
    if (shown(w)) invalidateAll(w, true);
    return old;
}

HWND GetWindow(HWND h, uint32_t relation) {
    Window* w = win(h);
    if (!w) return 0;
    if (relation == GW_CHILD) return w->children.empty() ? 0 : w->children.front();
    // An owner that has since been destroyed is reported as none.
    if (relation == GW_OWNER) return win(w->owner) ? w->owner : 0;
    auto& sib = siblingsOf(w);
    auto it = std::find(sib.begin(), sib.end(), h);
    switch (relation) {
    case GW_HWNDFIRST: return sib.front();
    case GW_HWNDLAST: return sib.back();
    // The list runs from front to back, so the next window is the one behind.
    case GW_HWNDNEXT: return it + 1 < sib.end() ? *(it + 1) : 0;
    case GW_HWNDPREV: return it > sib.begin() ? *(it - 1) : 0;
    default: return 0;
    }
}

HWND GetTopWindow(HWND parent) {
    if (!parent) return sys().topLevel.empty() ? 0 : sys().topLevel.front();
    return GetWindow(parent, GW_CHILD);
}

// True for descendants at any depth, but not for the window itself.
bool IsChild(HWND parent, HWND h) {
    for (Window* w = win(h); w && w->parent; w = win(w->parent))
        if (w->parent == parent) return true;
    return false;
}

// Follows parents only, not owners: an owned window is its own top level.
HWND GetAncestorTopLevel(HWND h) {
    Window* w = win(h);
    while (w && w->parent) w = win(w->parent);
    return w ? w->id : 0;
}

// Returns whether the window was visible before, not whether the call succeeded. Size changes are
// worked out here and carried out by SetWindowPos, which sends the position messages.
bool ShowWindow(HWND h, int command) {
    Window* w = win(h);
    if (!w) return false;
    bool was = (w->style & WS_VISIBLE) != 0;
    bool show = command != SW_HIDE;
    if (show != was) SendMessageA(h, WM_SHOWWINDOW, show, 0);
    if (!win(h)) return was;
    SysRect target = w->rect;
    bool sizeChange = false;
    switch (command) {
    case SW_MAXIMIZE:
        if (!w->maximized) {
            // The rectangle is saved only from the normal state. A window that is minimized and
            // then maximized still restores to its normal rectangle.
            if (!w->minimized) w->restoreRect = w->rect;
            target = parentClient(w);
            MinMaxInfo info{};
            info.maxSize = {widthOf(target), heightOf(target)};
            info.maxTrackSize = info.maxSize;
            // The procedure may change the maximum size in place; a size that is not positive in
            // both directions is ignored and the parent's whole area is used.
            SendMessageA(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
            if (!(w = win(h))) return was;
            if (info.maxSize.x > 0 && info.maxSize.y > 0)
                target = {target.left, target.top, target.left + info.maxSize.x, target.top + info.maxSize.y};
            w->maximized = true;
            w->minimized = false;
            sizeChange = true;
        }
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
        if (!w->minimized) {
            if (!w->maximized) w->restoreRect = w->rect;
            w->minimized = true;
            w->maximized = false;
            sizeChange = true;
        }
        break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
        if (w->minimized || w->maximized) {
            target = w->restoreRect;
            w->minimized = w->maximized = false;
            sizeChange = true;
        }
        break;
    default: break;
    }
    if (show) w->style |= WS_VISIBLE;
    else w->style &= ~WS_VISIBLE;
    // The stacking order is left alone, and activation is held back because the end of this
    // function decides on it from the command.
    if (sizeChange)
        SetWindowPos(h, 0, target.left, target.top, widthOf(target), heightOf(target), SWP_NOZORDER | SWP_NOACTIVATE);
    if (show && !was) invalidateAll(w, true);
    if (!show && was) {
        // What the window covered needs painting in its parent.
        if (Window* p = win(w->parent)) InvalidateRect(p->id, &w->rect, true);
        if (sys().focus == h || IsChild(h, sys().focus)) sys().focus = 0;
    }
    bool activate = show && w->parent == 0 && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE &&
                    command != SW_SHOWMINNOACTIVE;
    if (activate) SetActiveWindow(h);
    return was;
}

bool IsWindowVisible(HWND h) { return shown(win(h)); }
bool IsIconic(HWND h) { Window* w = win(h); return w && w->minimized; }
bool IsZoomed(HWND h) { Window* w = win(h); return w && w->maximized; }

bool EnableWindow(HWND h, bool enable) {
    Window* w = win(h);
    if (!w) return false;
    bool wasDisabled = (w->style & WS_DISABLED) != 0;
    if (enable) w->style &= ~WS_DISABLED;
    else w->style |= WS_DISABLED;
    // The two being equal means a real change: disabled (true) and enable (true), or enabled
    // (false) and disable (false). Otherwise no message is sent.
    if (wasDisabled == enable) SendMessageA(h, WM_ENABLE, enable, 0);
    return wasDisabled;
}

bool IsWindowEnabled(HWND h) { Window* w = win(h); return w && !(w->style & WS_DISABLED); }

// The path that moves, resizes and restacks windows. The request goes into a WindowPos that the
// procedure may edit during WM_WINDOWPOSCHANGING, so the code after it reads pos and not the
// arguments.
bool SetWindowPos(HWND h, HWND after, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t flags) {
    Window* w = win(h);
    if (!w) return false;
    WindowPos pos{h, after, x, y, cx, cy, flags};
    // Fields the flags exclude are filled with the current values, so the procedure sees real
    // numbers and the new rectangle can be built without looking at the flags again.
    if (flags & SWP_NOMOVE) { pos.x = w->rect.left; pos.y = w->rect.top; }
    if (flags & SWP_NOSIZE) { pos.cx = widthOf(w->rect); pos.cy = heightOf(w->rect); }
    if (!(flags & SWP_NOSENDCHANGING)) SendMessageA(h, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    if (!(w = win(h))) return false;
    SysRect old = w->rect;
    SysRect fresh{pos.x, pos.y, pos.x + std::max(0, pos.cx), pos.y + std::max(0, pos.cy)};
    // Records what in fact changed, whatever was asked for. A call that gives the same position
    // and a new size gains SWP_NOMOVE here, so DefWindowProcA sends WM_SIZE but no WM_MOVE.
    uint32_t done = pos.flags;
    if (fresh.left == old.left && fresh.top == old.top) done |= SWP_NOMOVE;
    if (widthOf(fresh) == widthOf(old) && heightOf(fresh) == heightOf(old)) done |= SWP_NOSIZE;
    w->rect = fresh;
    resizeRaster(w);
    if (!(pos.flags & SWP_NOZORDER)) {
        auto& sib = siblingsOf(w);
        sib.erase(std::remove(sib.begin(), sib.end(), h), sib.end());
        auto at = pos.insertAfter == HWND_TOP ? sib.begin()
                  : pos.insertAfter == HWND_BOTTOM ? sib.end()
                                                  : std::find(sib.begin(), sib.end(), pos.insertAfter);
        // insertAfter names the window that will lie in front, so the place is one past it. Moving
        // C behind A in {A, B, C} leaves {A, B}, steps from A to B and inserts there: {A, C, B}.
        // An unknown handle gives the end of the list, which must not be stepped past.
        if (at != sib.end() && pos.insertAfter != HWND_TOP) ++at;
        sib.insert(at, h);
    }
    if (pos.flags & SWP_SHOWWINDOW) ShowWindow(h, SW_SHOWNA);
    if (pos.flags & SWP_HIDEWINDOW) ShowWindow(h, SW_HIDE);
    if (!(done & SWP_NOSIZE) && !(pos.flags & SWP_NOREDRAW)) invalidateAll(w, true);
    // The old rectangle is in the parent's client coordinates, as the parent's InvalidateRect
    // needs; this uncovers what lay beneath the window.
    if ((done & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE))
        if (Window* p = win(w->parent)) InvalidateRect(p->id, &old, true);
    WindowPos changed = pos;
    changed.flags = done;
    SendMessageA(h, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&changed));
    if (!(pos.flags & SWP_NOACTIVATE) && win(h) && !w->parent && shown(w)) SetActiveWindow(h);
    return true;
}

bool MoveWindow(HWND h, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint) {
    return SetWindowPos(h, 0, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : uint32_t{SWP_NOREDRAW}));
}

// Without SWP_NOACTIVATE, a visible top-level window is also activated.
bool BringWindowToTop(HWND h) { return SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

bool GetWindowRect(HWND h, SysRect* out) {
    Window* w = win(h);
    if (!w || !out) return false;
    SysPoint o = screenOrigin(w);
    *out = {o.x, o.y, o.x + widthOf(w->rect), o.y + heightOf(w->rect)};
    return true;
}

bool GetClientRect(HWND h, SysRect* out) {
    Window* w = win(h);
    if (!w || !out) return false;
    *out = {0, 0, widthOf(w->rect), heightOf(w->rect)};
    return true;
}

bool ClientToScreen(HWND h, SysPoint* p) {
    Window* w = win(h);
    if (!w || !p) return false;
    SysPoint o = screenOrigin(w);
    p->x += o.x;
    p->y += o.y;
    return true;
}

bool ScreenToClient(HWND h, SysPoint* p) {
    Window* w = win(h);
    if (!w || !p) return false;
    SysPoint o = screenOrigin(w);
    p->x -= o.x;
    p->y -= o.y;
    return true;
}

// A handle of 0 stands for the screen. From an origin of (110, 70) to one of (100, 50), each point
// moves by (10, 20), and the same offset is returned packed.
int32_t MapWindowPoints(HWND from, HWND to, SysPoint* pts, int32_t count) {
    SysPoint a = from ? screenOrigin(win(from)) : SysPoint{0, 0};
    SysPoint b = to ? screenOrigin(win(to)) : SysPoint{0, 0};
    for (int32_t i = 0; pts && i < count; ++i) {
        pts[i].x += a.x - b.x;
        pts[i].y += a.y - b.y;
    }
    return MakeLParam(a.x - b.x, a.y - b.y);
}

namespace {
// Searches front to back and then into the children, with the point made relative at each level.
// The right and bottom edges lie outside: a window from 10 to 20 contains 10 but not 20.
HWND hitTest(const std::vector<HWND>& list, SysPoint p) {
    for (HWND h : list) {
        Window* w = win(h);
        if (!w || !(w->style & WS_VISIBLE) || w->minimized) continue;
        if (p.x < w->rect.left || p.x >= w->rect.right || p.y < w->rect.top || p.y >= w->rect.bottom) continue;
        // A disabled window takes the hit itself, and its children are not searched.
        if (w->style & WS_DISABLED) return h;
        SysPoint inner{p.x - w->rect.left, p.y - w->rect.top};
        if (HWND c = hitTest(w->children, inner)) return c;
        return h;
    }
    return 0;
}
}  // namespace

HWND WindowFromPoint(SysPoint screen) { return hitTest(sys().topLevel, screen); }

HWND SetFocus(HWND h) {
    auto& s = sys();
    HWND old = s.focus;
    if (h && !win(h)) return 0;
    if (old == h) return old;
    if (h) {
        // Focus lies in the active top-level window, so that window is activated first.
        HWND top = GetAncestorTopLevel(h);
        if (top != s.active) SetActiveWindow(top);
    }
    if (old && win(old)) SendMessageA(old, WM_KILLFOCUS, h, 0);
    // Changed between the two messages: the window losing the focus is told before GetFocus
    // changes, the one gaining it after.
    s.focus = h;
    if (h && win(h)) SendMessageA(h, WM_SETFOCUS, old, 0);
    return old;
}

HWND GetFocus() { return sys().focus; }

// Works on top-level windows: a child stands for its top-level ancestor, and 0 leaves no window
// active. It also raises the window and brings the focus into it.
HWND SetActiveWindow(HWND h) {
    auto& s = sys();
    HWND old = s.active;
    if (h) h = GetAncestorTopLevel(h);
    if (old == h) return old;
    if (old && win(old)) {
        SendMessageA(old, WM_NCACTIVATE, 0, 0);
        SendMessageA(old, WM_ACTIVATE, 0, static_cast<LPARAM>(h));
    }
    // Must be set before SetFocus is called below; SetFocus then finds the window already active
    // and does not call back into this function.
    s.active = h;
    if (h && win(h)) {
        auto& top = s.topLevel;
        top.erase(std::remove(top.begin(), top.end(), h), top.end());
        top.insert(top.begin(), h);
        // The windows it owns (its palettes) stay in front of it, as the screen shows them.
        std::vector<HWND> owned;
        for (HWND t : top)
            if (Window* o = win(t); o && o->owner == h) owned.push_back(t);
        // Each is put at the very front, so going backwards keeps their order. With H active and
        // owning P and Q, {H, P, X, Q} becomes {Q, H, P, X} and then {P, Q, H, X}.
        for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
            top.erase(std::remove(top.begin(), top.end(), *it), top.end());
            top.insert(top.begin(), *it);
        }
        SendMessageA(h, WM_NCACTIVATE, 1, 0);
        SendMessageA(h, WM_ACTIVATE, 1, static_cast<LPARAM>(old));
        if (!s.focus || GetAncestorTopLevel(s.focus) != h) SetFocus(h);
    }
    return old;
}

HWND GetActiveWindow() { return sys().active; }

HWND SetCapture(HWND h) {
    auto& s = sys();
    HWND old = s.capture;
    // An unknown handle, 0 included, leaves the capture as it is; ReleaseCapture is the way to end
    // it.
    if (!win(h)) return old;
    s.capture = h;
    if (old && old != h && win(old)) SendMessageA(old, WM_CAPTURECHANGED, 0, static_cast<LPARAM>(h));
    return old;
}

bool ReleaseCapture() {
    auto& s = sys();
    HWND old = s.capture;
    s.capture = 0;
    if (old && win(old)) SendMessageA(old, WM_CAPTURECHANGED, 0, 0);
    return true;
}

HWND GetCapture() { return sys().capture; }

// Adds the region, or the whole client area if it is 0, to what awaits painting. No message is
// sent.
bool InvalidateRgn(HWND h, HRGN rgn, bool erase) {
    Window* w = win(h);
    if (!w) return false;
    // Clipping to the client area keeps the update region from naming pixels the window does not
    // have.
    HRGN client = CreateRectRgn(0, 0, widthOf(w->rect), heightOf(w->rect));
    if (rgn) CombineRgn(client, client, rgn, kCombineAnd);
    CombineRgn(w->update, w->update, client, kCombineOr);
    DeleteObject(client);
    // Once asked for, erasing stays due: a later call with erase false does not cancel it.
    w->erase |= erase;
    return true;
}

bool InvalidateRect(HWND h, const SysRect* r, bool erase) {
    Window* w = win(h);
    if (!w) return false;
    SysRect all{0, 0, widthOf(w->rect), heightOf(w->rect)};
    HRGN area = CreateRectRgnIndirect(r ? r : &all);
    bool ok = InvalidateRgn(h, area, erase);
    DeleteObject(area);
    return ok;
}

bool ValidateRgn(HWND h, HRGN rgn) {
    Window* w = win(h);
    if (!w) return false;
    if (rgn) CombineRgn(w->update, w->update, rgn, kCombineDiff);
    else SetRectRgn(w->update, 0, 0, 0, 0);
    // With nothing left to paint, a pending erase is dropped too, so it does not carry over to the
    // next invalidation.
    if (RegionIsEmpty(w->update)) w->erase = false;
    return true;
}

bool ValidateRect(HWND h, const SysRect* r) {
    if (!r) return ValidateRgn(h, 0);
    HRGN area = CreateRectRgnIndirect(r);
    bool ok = ValidateRgn(h, area);
    DeleteObject(area);
    return ok;
}

bool GetUpdateRect(HWND h, SysRect* out, bool) {
    Window* w = win(h);
    if (!w) return false;
    SysRect box;
    GetRgnBox(w->update, &box);
    if (out) *out = box;
    return !RegionIsEmpty(w->update);
}

int GetUpdateRgn(HWND h, HRGN rgn, bool) {
    Window* w = win(h);
    if (!w) return kRegionError;
    return CombineRgn(rgn, w->update, 0, kCombineCopy);
}

void WindowInvalidateRegion(HWND h, HRGN rgn) { InvalidateRgn(h, rgn, true); }
void WindowValidateRegion(HWND h, HRGN rgn) { ValidateRgn(h, rgn); }

// Sends WM_PAINT at once, without waiting for the queue, but only if something is invalid and the
// window is shown. The redraw flag is not consulted here.
bool UpdateWindow(HWND h) {
    Window* w = win(h);
    if (!w) return false;
    if (!RegionIsEmpty(w->update) && shown(w)) SendMessageA(h, WM_PAINT, 0, 0);
    return true;
}

bool RedrawWindow(HWND h, const SysRect* r, HRGN region, uint32_t flags) {
    if (!win(h)) return false;
    const bool erase = (flags & RDW_ERASE) != 0;
    if (flags & RDW_INVALIDATE) {
        // The region takes precedence over the rectangle; with neither, the whole client area is
        // invalidated.
        if (region) InvalidateRgn(h, region, erase);
        else InvalidateRect(h, r, erase);
    }
    if (flags & RDW_UPDATENOW) UpdateWindow(h);
    return true;
}

// Each context draws into the raster of its own window, or into the display's raster for handle 0.
// ReleaseDC deletes the context, so each one obtained here needs its own release.
HDC GetDC(HWND h) {
    if (!h) return DeviceContextForRaster(DisplayRaster(), 0);  // the screen
    Window* w = win(h);
    return w ? DeviceContextForRaster(&w->raster, h) : 0;
}

int ReleaseDC(HWND, HDC dc) { return DeleteDC(dc) ? 1 : 0; }

HDC BeginPaint(HWND h, PaintInfo* info) {
    Window* w = win(h);
    if (!w || !info) return 0;
    HDC dc = GetDC(h);
    HRGN area = CreateRectRgn(0, 0, 0, 0);
    // The region and the erase flag are copied before ValidateRgn clears both. Validating at the
    // start means that whatever is invalidated during painting stays for the next WM_PAINT.
    CombineRgn(area, w->update, 0, kCombineCopy);
    bool erase = w->erase;
    ValidateRgn(h, 0);
    // Set before WM_ERASEBKGND is sent, so that the background too is filled only within the
    // invalid area.
    DeviceContextSetSystemClip(dc, area);
    SysRect box;
    GetRgnBox(area, &box);
    DeleteObject(area);
    info->dc = dc;
    info->paint = box;
    info->erase = erase;
    // Ends up true only if erasing was due and the procedure answered 0, which leaves the
    // background to the painting code.
    if (erase) info->erase = SendMessageA(h, WM_ERASEBKGND, dc, 0) == 0;
    return dc;
}

bool EndPaint(HWND h, const PaintInfo* info) {
    if (!info) return false;
    ReleaseDC(h, info->dc);
    return true;
}

Raster* WindowRaster(HWND h) {
    Window* w = win(h);
    return w ? &w->raster : nullptr;
}

int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXSCREEN: return 1280;
    case SM_CYSCREEN: return 1024;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 16;
    case SM_CYCAPTION: return 19;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXICON:
    case SM_CYICON: return 32;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    // The rectangle of a double click (as the message queue makes them) and of a drag.
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG: return 4;
    default: return 0;
    }
}

int32_t GetDialogBaseUnits() { return MakeLParam(8, 16); }

namespace {
// Goes from front to back, each window before its children. A hidden window hides its whole
// subtree from the search, while one with redraw off is skipped but its children are still looked
// at.
HWND needingPaint(const std::vector<HWND>& list) {
    for (HWND h : list) {
        Window* w = win(h);
        if (!w || !(w->style & WS_VISIBLE)) continue;
        if (w->redraw && !RegionIsEmpty(w->update)) return h;
        if (HWND c = needingPaint(w->children)) return c;
    }
    return 0;
}
}  // namespace

HWND WindowNeedingPaint() { return needingPaint(sys().topLevel); }

bool WindowRedrawEnabled(HWND h) {
    Window* w = win(h);
    return w && w->redraw;
}

// Writes at most max handles but returns the full count, so a call with max 0 tells how large the
// array must be.
int32_t TopLevelWindows(HWND* out, int32_t max) {
    auto& top = sys().topLevel;
    for (int32_t i = 0; i < max && i < static_cast<int32_t>(top.size()); ++i) out[i] = top[static_cast<size_t>(i)];
    return static_cast<int32_t>(top.size());
}

std::vector<HWND> AllTopLevelWindows() { return sys().topLevel; }

void WindowsReset() {
    // The front is fetched anew each time, because destroying one window may remove or reorder
    // others. A window that refuses is dropped from the list so that the loop ends. Registered
    // classes stay, and handles go on counting up.
    while (!sys().topLevel.empty()) {
        HWND h = sys().topLevel.front();
        if (!DestroyWindow(h)) sys().topLevel.erase(sys().topLevel.begin());
    }
    auto& s = sys();
    s.focus = s.active = s.capture = 0;
}

namespace {

// The windows' answers to the drawing ports and regions below this layer, installed
// whenever this layer is part of the program.
class PlatformWindowServices final : public WindowServices {
public:
    bool exists(HWND window) const override { return IsWindow(window); }
    HDC deviceContext(HWND window) override { return GetDC(window); }
    bool clientRect(HWND window, SysRect* out) const override { return GetClientRect(window, out); }
    void invalidateRegion(HWND window, HRGN region) override { WindowInvalidateRegion(window, region); }
    void validateRegion(HWND window, HRGN region) override { WindowValidateRegion(window, region); }
    bool characterWaiting() const override {
        QueuedMessage m;
        // The last argument leaves the message in the queue. Only the first WM_CHAR found is
        // judged: printable codes and backspace (8) count, while Enter (13) gives false.
        if (!PeekMessageA(&m, 0, WM_CHAR, WM_CHAR, 0)) return false;
        return m.wParam > 31 || m.wParam == 8;
    }
    void paletteChanged(HWND window) override { SendMessageA(window, WM_PALETTECHANGED, 0, 0); }
};

PlatformWindowServices gWindowServices;
// Its initializer runs at program start, and after gWindowServices, because objects in one file
// are initialized in the order they are defined.
const bool gWindowServicesInstalled = (setWindowServices(&gWindowServices), true);

}  // namespace
