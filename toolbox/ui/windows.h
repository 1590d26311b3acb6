// Headless windows: window classes and procedures, the window tree with its z-order,
// window data, showing, moving and sizing, focus, activation, mouse capture, update
// regions and painting, and sent messages. Each window has its own 32-bit raster
// (toolbox/raster.h) that its device contexts draw into. Window thread only.
#pragma once

#include <string>
#include <vector>

#include "toolbox/platform_types.h"
#include "toolbox/raster.h"
#include "toolbox/ui/window_messages.h"

using WindowProc = LRESULT (*)(HWND, uint32_t message, WPARAM, LPARAM);

struct WindowClass {
    uint32_t style = 0;
    WindowProc proc = nullptr;
    int32_t classExtra = 0, windowExtra = 0;
    uint32_t instance = 0;
    uint32_t icon = 0, cursor = 0;
    HBRUSH background = 0;
    const char* menuName = nullptr;
    const char* className = nullptr;
};

// What WM_NCCREATE and WM_CREATE carry in lParam.
struct CreateInfo {
    void* createParams;
    uint32_t instance;
    HMENU menu;
    HWND parent;
    int32_t cy, cx, y, x;
    uint32_t style;
    const char* name;
    const char* className;
    uint32_t exStyle;
};

// What WM_WINDOWPOSCHANGING and WM_WINDOWPOSCHANGED carry in lParam.
struct WindowPos {
    HWND hwnd, insertAfter;
    int32_t x, y, cx, cy;
    uint32_t flags;
};

// What WM_GETMINMAXINFO carries in lParam.
struct MinMaxInfo {
    SysPoint reserved, maxSize, maxPosition, minTrackSize, maxTrackSize;
};

struct PaintInfo {
    HDC dc;
    bool erase;
    SysRect paint;  // the update box, in client coordinates
};

constexpr int32_t CW_USEDEFAULT = static_cast<int32_t>(0x80000000);

// Answers the class atom (0 when the name is taken or missing).
uint16_t RegisterClassA(const WindowClass* cls);
bool UnregisterClassA(const char* name, uint32_t instance);
// Registers a class of the layer itself (no extra bytes, no background) unless a class
// of that name exists.
void RegisterSystemClass(const char* name, WindowProc proc);
bool GetClassInfoA(uint32_t instance, const char* name, WindowClass* out);

HWND CreateWindowExA(uint32_t exStyle, const char* className, const char* title, uint32_t style, int32_t x,
                     int32_t y, int32_t width, int32_t height, HWND parent, HMENU menuOrId, uint32_t instance,
                     void* param);
bool DestroyWindow(HWND w);
bool IsWindow(HWND w);

// Sends a message: the window procedure runs at once, nested in the caller.
LRESULT SendMessageA(HWND w, uint32_t message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcA(WindowProc proc, HWND w, uint32_t message, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProcA(HWND w, uint32_t message, WPARAM wParam, LPARAM lParam);

// 32-bit window data: GWL_USERDATA, GWL_ID, GWL_STYLE, GWL_EXSTYLE or an offset into the
// window's extra bytes. A missing window or an offset outside them answers 0.
int32_t GetWindowLongA(HWND w, int index);
int32_t SetWindowLongA(HWND w, int index, int32_t value);
// Pointer-sized data: GWL_WNDPROC subclasses the window (answering the previous
// procedure), GWL_USERDATA holds a pointer-sized value.
intptr_t GetWindowLongPtrA(HWND w, int index);
intptr_t SetWindowLongPtrA(HWND w, int index, intptr_t value);
int32_t GetClassNameA(HWND w, char* out, int32_t size);
std::string WindowClassName(HWND w);
uint32_t WindowClassStyle(HWND w);

bool SetWindowTextA(HWND w, const char* text);
int32_t GetWindowTextA(HWND w, char* out, int32_t size);

HWND GetParent(HWND w);
// Moves the window under another parent (0: among the top-level windows), in front of its
// new siblings; its rectangle keeps its numbers, now in the new parent's coordinates, and
// its style is left as it is. Answers the previous parent; 0, changing nothing, for a
// missing window or parent, or a parent that is the window itself or lies inside it.
HWND SetParent(HWND w, HWND newParent);
HWND GetWindow(HWND w, uint32_t relation);
HWND GetTopWindow(HWND parent);  // 0: the front-most top-level window
bool IsChild(HWND parent, HWND w);
HWND GetAncestorTopLevel(HWND w);

bool ShowWindow(HWND w, int command);  // answers whether it was visible before
bool IsWindowVisible(HWND w);          // it and all its parents are shown
bool IsIconic(HWND w);
bool IsZoomed(HWND w);
bool EnableWindow(HWND w, bool enable);
bool IsWindowEnabled(HWND w);

bool SetWindowPos(HWND w, HWND insertAfter, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t flags);
bool MoveWindow(HWND w, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint);
bool BringWindowToTop(HWND w);
// Windows have no frame of their own here: the client area is the whole window.
bool GetWindowRect(HWND w, SysRect* out);  // screen coordinates
bool GetClientRect(HWND w, SysRect* out);  // 0, 0, width, height
bool ClientToScreen(HWND w, SysPoint* p);
bool ScreenToClient(HWND w, SysPoint* p);
int32_t MapWindowPoints(HWND from, HWND to, SysPoint* points, int32_t count);
// The deepest shown and enabled window under a screen point, front-most first.
HWND WindowFromPoint(SysPoint screen);

HWND SetFocus(HWND w);  // answers the previous focus
HWND GetFocus();
HWND SetActiveWindow(HWND w);  // top-level windows
HWND GetActiveWindow();
HWND SetCapture(HWND w);
bool ReleaseCapture();
HWND GetCapture();

// Update regions, in client coordinates. A null rectangle or region means the whole client area.
bool InvalidateRect(HWND w, const SysRect* r, bool erase);
bool InvalidateRgn(HWND w, HRGN rgn, bool erase);
bool ValidateRect(HWND w, const SysRect* r);
bool ValidateRgn(HWND w, HRGN rgn);
bool GetUpdateRect(HWND w, SysRect* out, bool erase);
int GetUpdateRgn(HWND w, HRGN rgn, bool erase);
// Toolbox names of the same services.
void WindowInvalidateRegion(HWND w, HRGN rgn);
void WindowValidateRegion(HWND w, HRGN rgn);
// Sends WM_PAINT at once when the window has something to update.
bool UpdateWindow(HWND w);
// Invalidates the rectangle (null: the client area) and, with RDW_UPDATENOW, paints at once.
enum : uint32_t { RDW_INVALIDATE = 0x0001, RDW_ERASE = 0x0004, RDW_UPDATENOW = 0x0100 };
bool RedrawWindow(HWND w, const SysRect* r, HRGN region, uint32_t flags);

HDC GetDC(HWND w);  // 0: the screen (toolbox/display.h)
int ReleaseDC(HWND w, HDC dc);
// Gives a device context clipped to the update region, sends WM_ERASEBKGND when the
// update asked for it, and validates the window.
HDC BeginPaint(HWND w, PaintInfo* info);
bool EndPaint(HWND w, const PaintInfo* info);

Raster* WindowRaster(HWND w);
int GetSystemMetrics(int index);
// Dialog base units: width in the low word, height in the high word.
int32_t GetDialogBaseUnits();

// For the message queue: the windows in need of painting, front-most first, and
// whether a window currently draws (WM_SETREDRAW).
HWND WindowNeedingPaint();
bool WindowRedrawEnabled(HWND w);
// Every top-level window, front-most first.
int32_t TopLevelWindows(HWND* out, int32_t max);
// The same, however many there are.
std::vector<HWND> AllTopLevelWindows();
// Destroys every window (between tests).
void WindowsReset();
