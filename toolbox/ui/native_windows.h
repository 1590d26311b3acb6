// Native windows: the seam between the headless window tree and a window system. A backend,
// once installed, gets one native top-level window for each shown toolbox top-level window,
// is handed each one's picture (its raster with its children's drawn over it) whenever that
// changed, and feeds the user's input into the input timeline as it comes. Without a
// backend (every test but the window system's own) nothing here runs. Window thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "toolbox/platform_types.h"
#include "toolbox/raster.h"
#include "toolbox/ui/input_timeline.h"

class NativeWindowBackend {
public:
    virtual ~NativeWindowBackend() = default;
    // A native window for the top-level window, at its screen rectangle, with its title.
    virtual bool open(HWND window, const SysRect& screen, const char* title) = 0;
    virtual void close(HWND window) = 0;
    // Moves or sizes the native window to the screen rectangle the program gave its window.
    virtual void place(HWND window, const SysRect& screen) = 0;
    // Gives the native window the title the program gave its window since it opened.
    virtual void retitle(HWND window, const char* title) = 0;
    // Puts the part of the picture inside `dirty` (window coordinates) on the screen.
    virtual void present(HWND window, const Raster& picture, const SysRect& dirty) = 0;
    // Reads what the window system sent, waiting up to the given time for the first of it
    // (0: only what is there), and turns it into input and window changes.
    virtual void readEvents(int32_t waitMillis) = 0;
};

// Installs the backend (null: headless again); the caller keeps it alive while installed.
void SetNativeWindowBackend(NativeWindowBackend* backend);
NativeWindowBackend* NativeWindowBackendInstalled();

// The picture of a top-level window: its raster with each shown child's raster drawn over
// it at its place, back to front, each cut to its parent. The size is the window's raster.
void ComposeWindowPicture(HWND window, Raster* out);

// Opens and closes native windows to match the shown top-level windows, and presents each
// picture that changed since it was last put. Answers the number of native windows open.
int32_t NativeWindowsSync();
// Whether the toolbox window has a native window now.
bool NativeWindowOpen(HWND window);
// The native side reports: its window was moved or sized (screen coordinates), or must be
// put again whole (exposed).
void NativeWindowConfigured(HWND window, const SysRect& screen);
// The native side reports where its window lies now (its top-left on the screen): a place
// other than the one the window was last given is a move made by another client (a window
// manager), which the window follows; the program's own moves, reported late, change nothing.
void NativeWindowLiesAt(HWND window, SysPoint at);
void NativeWindowExposed(HWND window);

// A look at each message of the main loop before it is dispatched (the menu bar's keys
// and clicks): true keeps it from being dispatched. Modal loops do not call it. Null: none.
struct QueuedMessage;
using NativeMessageFilter = bool (*)(const QueuedMessage& message);
void SetNativeMessageFilter(NativeMessageFilter filter);

// The native message loop: reads events, dispatches what is queued, and presents, until
// WM_QUIT (answering its exit code) or until no native window is left (answering 0).
int NativeMessageLoop();
// A modal window's loop: the same, but until `done` says so after a message, or the window
// goes; meanwhile input and closing meant for other windows are dropped. False when no
// backend is installed or the window is none, or when WM_QUIT came (posted again for the
// loop outside).
bool NativeModalLoop(HWND modal, const std::function<bool()>& done);
