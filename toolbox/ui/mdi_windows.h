// The multiple-document interface: the MDI client window inside a frame, its child
// windows with one active child, and the default procedures of frames and children.
#pragma once

#include "toolbox/platform_types.h"

// The class name of the client window, registered by the layer itself.
constexpr const char* kMdiClientClassName = "MdiClient";

// What CreateWindowExA of an MDI client carries as its parameter.
struct MdiClientCreateInfo {
    HMENU windowMenu;
    uint32_t firstChildId;
};

// What WM_MDICREATE carries in lParam.
struct MdiCreateInfo {
    const char* className;
    const char* title;
    uint32_t instance;
    int32_t x, y, cx, cy;
    uint32_t style;
    LPARAM lParam;
};

// Messages to the client: WM_MDICREATE (answers the child), WM_MDIDESTROY (child),
// WM_MDIACTIVATE (child), WM_MDIGETACTIVE (lParam: bool* maximised, may be 0),
// WM_MDIRESTORE (child), WM_MDIMAXIMIZE (child), WM_MDINEXT (child or 0, wParam next),
// WM_MDITILE (wParam MDITILE_HORIZONTAL: one above the other, else side by side),
// WM_MDICASCADE and WM_MDIICONARRANGE: the shown children that are not minimised (restored
// first when maximised) share the client area in equal parts, or stand stepped down and to
// the right from the top-left, each three quarters of the area; the minimised ones stand
// in a row along the bottom. Each answers whether it arranged a window.
enum : WPARAM { MDITILE_VERTICAL = 0, MDITILE_HORIZONTAL = 1 };
// The step of a cascade, and the size of a minimised child's place.
constexpr int32_t kMdiCascadeStep = 24, kMdiIconWidth = 160, kMdiIconHeight = 24;
LRESULT DefMDIChildProcA(HWND child, uint32_t message, WPARAM wParam, LPARAM lParam);
LRESULT DefFrameProcA(HWND frame, HWND client, uint32_t message, WPARAM wParam, LPARAM lParam);

// For the window code.
void MdiRegisterClientClass();
bool MdiIsClient(HWND w);
// The MDI child that is the window or holds it, or 0.
HWND MdiChildOf(HWND w);
void MdiChildDestroyed(HWND client, HWND child);
