// Another client of a test's X server that owns a selection and answers requests for its
// data from a thread of its own (so that it answers while the program waits for it), in
// pieces (INCR) above a piece's size, or never; it keeps the client messages sent to its
// window (a drag source hears the drop target's answers so). The process must have called
// XInitThreads before any other Xlib call. Links libX11.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Another X client: owns a selection with data under targets and answers requests for them
// from its own thread (in pieces, INCR, above the piece size), or never answers; keeps the
// client messages sent to its window.
class OtherClient {
public:
    explicit OtherClient(const std::string& name) : display_(XOpenDisplay(name.c_str())) {
        if (!display_) return;
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(display_, window_, PropertyChangeMask);
    }
    ~OtherClient() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (display_) XCloseDisplay(display_);
    }
    Display* display() const { return display_; }
    Window window() const { return window_; }
    Atom atom(const char* name) const { return XInternAtom(display_, name, False); }

    // Before start: owns the selection with these data; answers nothing when asked not to.
    // `since` (not 0) is the time it answers TIMESTAMP with.
    void own(const char* selection, std::map<std::string, std::string> data, bool answer = true,
             long since = 0) {
        data_ = std::move(data);
        answer_ = answer;
        since_ = since;
        XSetSelectionOwner(display_, atom(selection), window_, CurrentTime);
        XSync(display_, False);
    }
    // Before start: the first request for the target is answered only after the delay.
    void answerFirstLate(const std::string& target, int millis) {
        lateTarget_ = target;
        lateMillis_ = millis;
    }
    // Before start: the target's data are put in items of this format (8, 16 or 32) instead
    // of bytes, as a client that gets the protocol wrong would.
    void answerInFormat(const std::string& target, int format) { formats_[target] = format; }
    void start() {
        thread_ = std::thread([this] { serve(); });
    }
    // How often a target was asked for.
    int asked(const std::string& target) {
        std::lock_guard<std::mutex> hold(lock_);
        return asked_[target];
    }
    std::vector<XClientMessageEvent> messages() {
        std::lock_guard<std::mutex> hold(lock_);
        return messages_;
    }
    // Waits for a client message of the type, while the program's side is pumped.
    bool heardMessage(Atom type, const std::function<void()>& pump, XClientMessageEvent* out) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            pump();
            for (const XClientMessageEvent& m : messages())
                if (m.message_type == type) {
                    *out = m;
                    return true;
                }
        }
        return false;
    }
    static constexpr size_t kPiece = 100000;

private:
    void serve() {
        while (!stop_) {
            while (XPending(display_)) {
                XEvent e;
                XNextEvent(display_, &e);
                if (e.type == SelectionRequest && answer_) answer(e.xselectionrequest);
                if (e.type == PropertyNotify && e.xproperty.state == PropertyDelete && e.xproperty.window == incrTo_ &&
                    e.xproperty.atom == incrProperty_)
                    nextPiece();
                if (e.type == ClientMessage) {
                    std::lock_guard<std::mutex> hold(lock_);
                    messages_.push_back(e.xclient);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    void answer(const XSelectionRequestEvent& r) {
        XSelectionEvent n{};
        n.type = SelectionNotify;
        n.requestor = r.requestor;
        n.selection = r.selection;
        n.target = r.target;
        n.time = r.time;
        n.property = None;
        char* name = XGetAtomName(display_, r.target);
        const std::string target = name ? name : "";
        if (name) XFree(name);
        {
            std::lock_guard<std::mutex> hold(lock_);
            ++asked_[target];
        }
        if (target == lateTarget_) {
            lateTarget_.clear();
            std::this_thread::sleep_for(std::chrono::milliseconds(lateMillis_));
        }
        if (target == "TIMESTAMP" && since_) {
            XChangeProperty(display_, r.requestor, r.property, XA_INTEGER, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&since_), 1);
            n.property = r.property;
        } else if (target == "TARGETS") {
            std::vector<long> list{static_cast<long>(atom("TARGETS"))};
            for (auto& [t, bytes] : data_) list.push_back(static_cast<long>(atom(t.c_str())));
            const bool inBytes = formats_.count("TARGETS") && formats_["TARGETS"] == 8;
            XChangeProperty(display_, r.requestor, r.property, XA_ATOM, inBytes ? 8 : 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(list.data()),
                            static_cast<int>(inBytes ? list.size() * sizeof(long) : list.size()));
            n.property = r.property;
        } else if (auto it = data_.find(target); it != data_.end()) {
            if (it->second.size() > kPiece) {
                // In pieces: announced by INCR, each piece put once the last was deleted.
                incrTo_ = r.requestor;
                incrProperty_ = r.property;
                incrType_ = r.target;
                incrData_ = it->second;
                incrAt_ = 0;
                XSelectInput(display_, r.requestor, PropertyChangeMask);
                const long size = static_cast<long>(it->second.size());
                XChangeProperty(display_, r.requestor, r.property, atom("INCR"), 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&size), 1);
            } else {
                const auto f = formats_.find(target);
                const int format = f == formats_.end() ? 8 : f->second;
                // Items of 32 bits are longs in Xlib's hands.
                std::vector<long> longs(it->second.begin(), it->second.end());
                const auto* bytes = format == 32 ? reinterpret_cast<const unsigned char*>(longs.data())
                                                 : reinterpret_cast<const unsigned char*>(it->second.data());
                XChangeProperty(display_, r.requestor, r.property, r.target, format, PropModeReplace, bytes,
                                static_cast<int>(format == 16 ? it->second.size() / 2 : it->second.size()));
            }
            n.property = r.property;
        }
        XSendEvent(display_, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&n));
        XFlush(display_);
    }
    void nextPiece() {
        const size_t n = std::min(kPiece, incrData_.size() - incrAt_);
        XChangeProperty(display_, incrTo_, incrProperty_, incrType_, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(incrData_.data() + incrAt_), static_cast<int>(n));
        XFlush(display_);
        incrAt_ += n;
        if (n == 0) incrTo_ = 0;
    }

    Display* display_;
    Window window_ = 0;
    std::map<std::string, std::string> data_;
    bool answer_ = true;
    long since_ = 0;
    std::map<std::string, int> formats_;
    std::string lateTarget_;
    int lateMillis_ = 0;
    std::map<std::string, int> asked_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex lock_;
    std::vector<XClientMessageEvent> messages_;
    Window incrTo_ = 0;
    Atom incrProperty_ = 0, incrType_ = 0;
    std::string incrData_;
    size_t incrAt_ = 0;
};

