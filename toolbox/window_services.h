// What the layers below the window layer ask of windows: whether a window exists, its
// device context and client area, the invalidating and validating of a region of it,
// whether a typed character waits (a redraw stops for it), and the news that the display
// palette changed. The window layer (toolbox/ui/windows.cpp) installs its answers when
// it is linked in; with none installed there are no windows, and the answers are those of
// a program without them (no window, no context, an empty area, nothing to redraw, nothing typed).
#pragma once

#include "toolbox/platform_types.h"

class WindowServices {
public:
    virtual ~WindowServices() = default;
    virtual bool exists(HWND window) const = 0;
    virtual HDC deviceContext(HWND window) = 0;
    // 0, 0, width, height; false for no window.
    virtual bool clientRect(HWND window, SysRect* out) const = 0;
    virtual void invalidateRegion(HWND window, HRGN region) = 0;
    virtual void validateRegion(HWND window, HRGN region) = 0;
    // A typed character (above 31, or backspace) waits in the message queue.
    virtual bool characterWaiting() const = 0;
    // Tells the window that entries of the display palette changed (its palette-changed
    // message, sent at once).
    virtual void paletteChanged(HWND window) = 0;
};

// The installed services (null: none), and their installer.
WindowServices* windowServices();
void setWindowServices(WindowServices* services);

// The same questions asked of the installed services, with the answers of a program
// without windows when none is installed.
bool WindowExists(HWND window);
HDC WindowDeviceContext(HWND window);
bool WindowClientRect(HWND window, SysRect* out);
void WindowRegionInvalidate(HWND window, HRGN region);
void WindowRegionValidate(HWND window, HRGN region);
bool WindowCharacterWaiting();
void WindowPaletteChanged(HWND window);
