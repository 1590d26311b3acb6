// Another client of a test's X server, that looks at the program's windows as a person or
// a window manager would: finds a top-level window by its title, takes its picture, moves
// the pointer, clicks and types through XTEST (as the server's own input), and asks a
// window to close (WM_DELETE_WINDOW). Links libX11 and libXtst.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "toolbox/raster.h"

class X11Peer {
public:
    explicit X11Peer(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
        // A window the program closed meanwhile answers a request with an error: the
        // request fails (it is gone) and the test goes on.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~X11Peer() {
        if (display_) XCloseDisplay(display_);
    }
    X11Peer(const X11Peer&) = delete;
    X11Peer& operator=(const X11Peer&) = delete;

    Display* display() const { return display_; }

    // The first shown child of the root whose title starts with the text, waiting for one
    // up to the time; 0 when none came.
    Window findTopLevel(const std::string& titleStart, int waitMillis) const {
        return findTopLevelWhere(titleStart, false, waitMillis);
    }
    // The same for a title that is the text itself.
    Window findTopLevelTitled(const std::string& title, int waitMillis) const {
        return findTopLevelWhere(title, true, waitMillis);
    }
    // Whether the window is shown on the screen now.
    bool shown(Window w) const {
        XWindowAttributes a;
        return XGetWindowAttributes(display_, w, &a) && a.map_state == IsViewable;
    }
    // Waits up to the time for the window to leave the screen; false when it stayed.
    bool waitGone(Window w, int waitMillis) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMillis);
        while (shown(w)) {
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    // The window's rectangle on the screen (a child of the root: its own position).
    bool placeOf(Window w, int* x, int* y, int* width, int* height) const {
        XWindowAttributes a;
        if (!XGetWindowAttributes(display_, w, &a)) return false;
        *x = a.x;
        *y = a.y;
        *width = a.width;
        *height = a.height;
        return true;
    }

private:
    Window findTopLevelWhere(const std::string& titleStart, bool whole, int waitMillis) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMillis);
        do {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            Window found = 0;
            if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
                for (unsigned i = 0; i < count && !found; ++i) {
                    XWindowAttributes a;
                    char* name = nullptr;
                    if (!XGetWindowAttributes(display_, children[i], &a) || a.map_state != IsViewable) continue;
                    if (XFetchName(display_, children[i], &name) && name) {
                        const std::string title = name;
                        if (whole ? title == titleStart : title.rfind(titleStart, 0) == 0) found = children[i];
                        XFree(name);
                    }
                }
                if (children) XFree(children);
            }
            if (found) return found;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < end);
        return 0;
    }

public:
    std::string title(Window w) const {
        char* name = nullptr;
        if (!XFetchName(display_, w, &name) || !name) return {};
        std::string out = name;
        XFree(name);
        return out;
    }

    // The window's pixels as the server shows them (0x00RRGGBB); false when it has none.
    bool screenshot(Window w, Raster* out) const {
        XWindowAttributes a;
        if (!XGetWindowAttributes(display_, w, &a) || a.width <= 0 || a.height <= 0) return false;
        XImage* shot = XGetImage(display_, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                                 AllPlanes, ZPixmap);
        if (!shot) return false;
        *out = Raster(a.width, a.height, 32);
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) out->setRaw(x, y, static_cast<uint32_t>(XGetPixel(shot, x, y) & 0xFFFFFF));
        XDestroyImage(shot);
        return true;
    }

    // Whether the server offers XTEST, which the input below goes through.
    bool canFakeInput() const {
        int event, error, major, minor;
        return XTestQueryExtension(display_, &event, &error, &major, &minor);
    }
    // The pointer to a point of the screen; a press and release of a button there (4 and 5
    // turn the wheel); a key pressed and released, with Shift (or another modifier key)
    // held around it when asked.
    void moveTo(int x, int y) const {
        XTestFakeMotionEvent(display_, -1, x, y, 0);
        XFlush(display_);
    }
    void click(unsigned button) const {
        press(button);
        release(button);
    }
    // A button pressed, and let go later (a drag between the two).
    void press(unsigned button) const {
        XTestFakeButtonEvent(display_, button, True, 0);
        XFlush(display_);
    }
    void release(unsigned button) const {
        XTestFakeButtonEvent(display_, button, False, 0);
        XFlush(display_);
    }
    void typeKey(KeySym sym, bool shift) const { typeKeyWith(shift ? XK_Shift_L : NoSymbol, sym); }
    void typeKeyWith(KeySym modifier, KeySym sym) const { typeKeyWithAll({modifier}, sym); }
    // The modifier keys held in their order around the key, let go in the other order.
    void typeKeyWithAll(std::initializer_list<KeySym> modifiers, KeySym sym) const {
        std::vector<KeyCode> held;
        for (KeySym m : modifiers)
            if (m != NoSymbol) held.push_back(XKeysymToKeycode(display_, m));
        const KeyCode code = XKeysymToKeycode(display_, sym);
        for (KeyCode h : held) XTestFakeKeyEvent(display_, h, True, 0);
        XTestFakeKeyEvent(display_, code, True, 0);
        XTestFakeKeyEvent(display_, code, False, 0);
        for (auto h = held.rbegin(); h != held.rend(); ++h) XTestFakeKeyEvent(display_, *h, False, 0);
        XFlush(display_);
    }

    // What a window manager sends when the user closes the window.
    void askToClose(Window w) const {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        XSendEvent(display_, w, False, NoEventMask, &e);
        XFlush(display_);
    }

private:
    Display* display_;
};
