// Test helpers of drags between clients of an X server of a test's own: a small XDND drop
// target in a client and a thread of its own, and a hand that moves the mouse and lets its
// button go through XTEST from a connection of its own. Links libX11 and libXtst; Xlib's
// threads must be set up (XInitThreads) before the first connection.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A drop target of another client: a top-level window that speaks the given version, answers
// each position (accepting or not, or never), and at the drop asks for one form of the data
// and says it is finished.
class XdndTarget {
public:
    enum Answer { kAccepts, kRefuses, kSilent };
    XdndTarget(const std::string& name, int x, int y, long version, Answer answer, const char* form)
        : display_(XOpenDisplay(name.c_str())), answer_(answer), form_(form) {
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.event_mask = PropertyChangeMask;
        window_ = XCreateWindow(display_, DefaultRootWindow(display_), x, y, 120, 80, 0, CopyFromParent, InputOutput,
                                CopyFromParent, CWOverrideRedirect | CWEventMask, &a);
        XChangeProperty(display_, window_, atom("XdndAware"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&version), 1);
        XMapWindow(display_, window_);
        XSync(display_, False);
        thread_ = std::thread([this] { serve(); });
    }
    ~XdndTarget() {
        stop_ = true;
        thread_.join();
        XCloseDisplay(display_);
    }
    std::vector<std::string> heard() {
        std::lock_guard<std::mutex> hold(lock_);
        return heard_;
    }
    // What it heard once it has heard as many messages (or some seconds have passed).
    std::vector<std::string> heardAtLeast(size_t count) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (heard().size() < count && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return heard();
    }
    std::vector<std::string> types() {
        std::lock_guard<std::mutex> hold(lock_);
        return types_;
    }
    std::string data() {
        std::lock_guard<std::mutex> hold(lock_);
        return data_;
    }
    long enterVersion() const { return enterVersion_; }

private:
    Atom atom(const char* name) const { return XInternAtom(display_, name, False); }
    std::string nameOf(Atom a) const {
        char* n = a ? XGetAtomName(display_, a) : nullptr;
        std::string s = n ? n : "";
        if (n) XFree(n);
        return s;
    }
    void note(const std::string& what) {
        std::lock_guard<std::mutex> hold(lock_);
        heard_.push_back(what);
    }
    void send(Window to, const char* type, long l1, long l2) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = to;
        e.xclient.message_type = atom(type);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(window_);
        e.xclient.data.l[1] = l1;
        e.xclient.data.l[2] = std::string(type) == "XdndFinished" ? l2 : 0;
        e.xclient.data.l[4] = std::string(type) == "XdndStatus" ? l2 : 0;
        XSendEvent(display_, to, False, NoEventMask, &e);
        XFlush(display_);
    }
    void serve() {
        Window source = 0;
        while (!stop_) {
            while (XPending(display_)) {
                XEvent e;
                XNextEvent(display_, &e);
                if (e.type != ClientMessage) continue;
                const XClientMessageEvent& c = e.xclient;
                const std::string type = nameOf(c.message_type);
                source = static_cast<Window>(c.data.l[0]);
                if (type == "XdndEnter") {
                    enterVersion_ = (c.data.l[1] >> 24) & 0xFF;
                    std::vector<std::string> list;
                    if (c.data.l[1] & 1) {
                        Atom t = None;
                        int f = 0;
                        unsigned long items = 0, after = 0;
                        unsigned char* d = nullptr;
                        XGetWindowProperty(display_, source, atom("XdndTypeList"), 0, 64, False, XA_ATOM, &t, &f,
                                           &items, &after, &d);
                        for (unsigned long i = 0; d && i < items; ++i)
                            list.push_back(nameOf(reinterpret_cast<const long*>(d)[i]));
                        if (d) XFree(d);
                    } else {
                        for (int i = 2; i < 5; ++i)
                            if (c.data.l[i]) list.push_back(nameOf(static_cast<Atom>(c.data.l[i])));
                    }
                    std::lock_guard<std::mutex> hold(lock_);
                    types_ = list;
                    heard_.push_back("enter");
                } else if (type == "XdndPosition") {
                    // One entry for the positions in a row.
                    if (heard().empty() || heard().back() != "position") note("position");
                    if (answer_ == kSilent) continue;
                    const bool accepts = answer_ == kAccepts;
                    send(source, "XdndStatus", accepts ? 3 : 2, accepts ? static_cast<long>(atom("XdndActionCopy")) : 0);
                } else if (type == "XdndLeave") {
                    note("leave");
                } else if (type == "XdndDrop") {
                    note("drop");
                    const std::string got = fetch(static_cast<Time>(c.data.l[2]));
                    {
                        std::lock_guard<std::mutex> hold(lock_);
                        data_ = got;
                    }
                    send(source, "XdndFinished", got.empty() ? 0 : 1,
                         got.empty() ? 0 : static_cast<long>(atom("XdndActionCopy")));
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // The dropped data in the target's form, read whole or in pieces.
    std::string fetch(Time time) {
        const Atom property = atom("TARGET_DROP");
        XConvertSelection(display_, atom("XdndSelection"), atom(form_), property, window_, time);
        XFlush(display_);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        XEvent e;
        while (!XCheckTypedWindowEvent(display_, window_, SelectionNotify, &e)) {
            if (std::chrono::steady_clock::now() > end) return {};
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (e.xselection.property == None) return {};
        auto read = [&](Atom* type) {
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* d = nullptr;
            XGetWindowProperty(display_, window_, property, 0, 1 << 24, True, AnyPropertyType, type, &format, &items,
                               &after, &d);
            std::string bytes(reinterpret_cast<char*>(d), d ? items : 0);
            if (d) XFree(d);
            return bytes;
        };
        Atom type = None;
        std::string bytes = read(&type);
        if (type != atom("INCR")) return bytes;
        bytes.clear();
        for (;;) {
            if (!XCheckTypedWindowEvent(display_, window_, PropertyNotify, &e)) {
                if (std::chrono::steady_clock::now() > end) return {};
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            if (e.xproperty.atom != property || e.xproperty.state != PropertyNewValue) continue;
            const std::string piece = read(&type);
            if (piece.empty()) return bytes;
            bytes += piece;
        }
    }

    Display* display_;
    Window window_ = 0;
    Answer answer_;
    const char* form_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<long> enterVersion_{0};
    std::mutex lock_;
    std::vector<std::string> heard_, types_;
    std::string data_;
};

// The person at the mouse, through XTEST from a connection of its own: after a moment, moves
// the mouse in steps to each point and then releases the button or presses Escape.
class Hand {
public:
    struct Point { int x, y; };
    Hand(const std::string& name, std::vector<Point> path, bool escape) {
        thread_ = std::thread([name, path, escape] {
            Display* d = XOpenDisplay(name.c_str());
            auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(60)); };
            pause();
            for (const Point& p : path) {
                XTestFakeMotionEvent(d, -1, p.x, p.y, CurrentTime);
                XFlush(d);
                pause();
            }
            pause();
            if (escape) {
                const KeyCode code = XKeysymToKeycode(d, XK_Escape);
                XTestFakeKeyEvent(d, code, True, CurrentTime);
                XTestFakeKeyEvent(d, code, False, CurrentTime);
            }
            XTestFakeButtonEvent(d, 1, False, CurrentTime);
            XFlush(d);
            XSync(d, False);
            XCloseDisplay(d);
        });
    }
    ~Hand() { thread_.join(); }

private:
    std::thread thread_;
};
