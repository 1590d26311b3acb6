#include "toolbox/ui/mdi_windows.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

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

// The shown children, front to back: the minimised ones, or the others.
std::vector<HWND> shownChildren(HWND client, bool minimised) {
    std::vector<HWND> out;
    for (HWND c = GetWindow(client, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (IsWindowVisible(c) && IsIconic(c) == minimised) out.push_back(c);
    return out;
}

LRESULT arrangeChildren(HWND client, uint32_t message, WPARAM wParam) {
    SysRect area;
    GetClientRect(client, &area);
    const int32_t w = std::max(area.right - area.left, 1), h = std::max(area.bottom - area.top, 1);
    if (message == WM_MDIICONARRANGE) {
        const std::vector<HWND> icons = shownChildren(client, true);
        const int32_t perRow = std::max(w / kMdiIconWidth, 1);
        for (size_t i = 0; i < icons.size(); ++i) {
            const auto column = static_cast<int32_t>(i % static_cast<size_t>(perRow));
            const auto row = static_cast<int32_t>(i / static_cast<size_t>(perRow));
            MoveWindow(icons[i], column * kMdiIconWidth, h - (row + 1) * kMdiIconHeight, kMdiIconWidth, kMdiIconHeight, true);
        }
        return icons.empty() ? 0 : 1;
    }
    const std::vector<HWND> windows = shownChildren(client, false);
    const auto n = static_cast<int32_t>(windows.size());
    for (int32_t i = 0; i < n; ++i) {
        if (IsZoomed(windows[i])) ShowWindow(windows[i], SW_RESTORE);
        if (message == WM_MDICASCADE) {
            // Back to front, so that the front window stands last and lowest.
            const int32_t step = (n - 1 - i) * kMdiCascadeStep;
            const int32_t cx = std::max(w * 3 / 4, 1), cy = std::max(h * 3 / 4, 1);
            MoveWindow(windows[i], step % std::max(w - cx, 1), step % std::max(h - cy, 1), cx, cy, true);
        } else if (wParam == MDITILE_HORIZONTAL) {
            const int32_t top = h * i / n, bottom = h * (i + 1) / n;
            MoveWindow(windows[i], 0, top, w, bottom - top, true);
        } else {
            const int32_t left = w * i / n, right = w * (i + 1) / n;
            MoveWindow(windows[i], left, 0, right - left, h, true);
        }
    }
    return n > 0 ? 1 : 0;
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
    case WM_MDITILE: case WM_MDICASCADE: case WM_MDIICONARRANGE: return arrangeChildren(client, message, wParam);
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
