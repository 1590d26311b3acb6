#include "toolbox/ui/mdi_windows.h"

#include <map>
#include <string>

#include "toolbox/ui/windows.h"

namespace {
struct ClientState {
    HWND active = 0;
    bool activeMaximized = false;
};
std::map<HWND, ClientState>& clients() {
    static std::map<HWND, ClientState> c;
    return c;
}

ClientState* stateOf(HWND client) {
    auto it = clients().find(client);
    return it == clients().end() ? nullptr : &it->second;
}

void activate(HWND client, HWND child) {
    ClientState* s = stateOf(client);
    if (!s || (child && GetParent(child) != client)) return;
    HWND old = s->active;
    if (old == child) {
        if (child) SetFocus(child);
        return;
    }
    bool maximized = old && IsWindow(old) && IsZoomed(old);
    if (old && IsWindow(old)) {
        SendMessageA(old, WM_NCACTIVATE, 0, 0);
        SendMessageA(old, WM_MDIACTIVATE, old, static_cast<LPARAM>(child));
    }
    s->active = child;
    if (!child) return;
    SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // A maximised child hands its state on to the child that takes its place.
    if (maximized) {
        ShowWindow(old, SW_RESTORE);
        ShowWindow(child, SW_MAXIMIZE);
    }
    SendMessageA(child, WM_NCACTIVATE, 1, 0);
    SendMessageA(child, WM_MDIACTIVATE, old, static_cast<LPARAM>(child));
    SetFocus(child);
}

// The next shown child after the given one in z-order (0: the front-most shown one).
HWND nextShownChild(HWND client, HWND after) {
    for (HWND c = GetWindow(client, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (c != after && IsWindowVisible(c) && !IsIconic(c)) return c;
    return 0;
}

LRESULT clientProc(HWND client, uint32_t message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: clients()[client] = ClientState{}; return 0;
    case WM_NCDESTROY: clients().erase(client); return 0;
    case WM_MDICREATE: {
        auto* info = reinterpret_cast<const MdiCreateInfo*>(lParam);
        if (!info) return 0;
        ClientState* s = stateOf(client);
        bool maximize = (info->style & WS_MAXIMIZE) || (s && s->active && IsZoomed(s->active));
        int32_t x = info->x, y = info->y, cx = info->cx, cy = info->cy;
        SysRect area;
        GetClientRect(client, &area);
        if (x == CW_USEDEFAULT) x = y = 0;
        if (cx == CW_USEDEFAULT) {
            cx = area.right * 3 / 4;
            cy = area.bottom * 3 / 4;
        }
        HWND child = CreateWindowExA(WS_EX_MDICHILD, info->className, info->title,
                                     (info->style & ~(WS_MAXIMIZE | WS_POPUP)) | WS_CHILD, x, y, cx, cy, client,
                                     0, info->instance, reinterpret_cast<void*>(info->lParam));
        if (!child) return 0;
        ShowWindow(child, maximize ? SW_MAXIMIZE : SW_SHOWNA);
        activate(client, child);
        return static_cast<LRESULT>(child);
    }
    case WM_MDIDESTROY: DestroyWindow(static_cast<HWND>(wParam)); return 0;
    case WM_MDIACTIVATE: activate(client, static_cast<HWND>(wParam)); return 0;
    case WM_MDIGETACTIVE: {
        ClientState* s = stateOf(client);
        HWND a = s ? s->active : 0;
        if (lParam) *reinterpret_cast<bool*>(lParam) = a && IsZoomed(a);
        return static_cast<LRESULT>(a);
    }
    case WM_MDIRESTORE: ShowWindow(static_cast<HWND>(wParam), SW_RESTORE); return 0;
    case WM_MDIMAXIMIZE: ShowWindow(static_cast<HWND>(wParam), SW_MAXIMIZE); return 0;
    case WM_MDINEXT: {
        ClientState* s = stateOf(client);
        HWND from = wParam ? static_cast<HWND>(wParam) : (s ? s->active : 0);
        HWND next = 0;
        for (HWND c = GetWindow(from, GW_HWNDNEXT); c && !next; c = GetWindow(c, GW_HWNDNEXT))
            if (IsWindowVisible(c)) next = c;
        if (!next) next = nextShownChild(client, from);
        if (next) activate(client, next);
        return 0;
    }
    case WM_SIZE: {
        ClientState* s = stateOf(client);
        if (s && s->active && IsZoomed(s->active))
            MoveWindow(s->active, 0, 0, LowWord(static_cast<uintptr_t>(lParam)), HighWord(static_cast<uintptr_t>(lParam)), true);
        return 0;
    }
    default: return DefWindowProcA(client, message, wParam, lParam);
    }
}
}  // namespace

void MdiRegisterClientClass() { RegisterSystemClass(kMdiClientClassName, clientProc); }

bool MdiIsClient(HWND w) { return stateOf(w) != nullptr; }

HWND MdiChildOf(HWND w) {
    for (; w; w = GetParent(w))
        if (MdiIsClient(GetParent(w))) return w;
    return 0;
}

void MdiChildDestroyed(HWND client, HWND child) {
    ClientState* s = stateOf(client);
    if (!s || s->active != child) return;
    s->active = 0;
    if (HWND next = nextShownChild(client, child)) activate(client, next);
}

LRESULT DefMDIChildProcA(HWND child, uint32_t message, WPARAM wParam, LPARAM lParam) {
    HWND client = GetParent(child);
    switch (message) {
    case WM_CLOSE: SendMessageA(client, WM_MDIDESTROY, child, 0); return 0;
    case WM_SETFOCUS: {
        ClientState* s = stateOf(client);
        if (s && s->active != child) activate(client, child);
        return 0;
    }
    case WM_CHILDACTIVATE: activate(client, child); return 0;
    case WM_GETMINMAXINFO: return 0;
    default: return DefWindowProcA(child, message, wParam, lParam);
    }
}

LRESULT DefFrameProcA(HWND frame, HWND client, uint32_t message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE:
        if (client)
            MoveWindow(client, 0, 0, LowWord(static_cast<uintptr_t>(lParam)), HighWord(static_cast<uintptr_t>(lParam)), true);
        return 0;
    case WM_SETFOCUS: {
        HWND active = client ? static_cast<HWND>(SendMessageA(client, WM_MDIGETACTIVE, 0, 0)) : 0;
        if (active) SetFocus(active);
        return 0;
    }
    default: return DefWindowProcA(frame, message, wParam, lParam);
    }
}
