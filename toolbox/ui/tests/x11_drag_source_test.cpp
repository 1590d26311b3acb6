// Drags out of the program (the XDND source), on an X server of the test's own: a small drop
// target of the test's own in another client (a thread of its own) hears the drag, asks for
// the data and says it is finished, while the mouse is moved and released through XTEST from
// a third connection; and a drop on one of the program's own windows reaches its target.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "toolbox/clipboard.h"
#include "toolbox/ole_data_object.h"
#include "toolbox/raster.h"
#include "toolbox/ui/drop_targets.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/native_windows.h"
#include "toolbox/ui/tests/x11_test_display.h"
#include "toolbox/ui/windows.h"
#include "toolbox/ui/x11_selection.h"
#include "toolbox/ui/x11_windows.h"

namespace {
const bool gThreadedXlib = XInitThreads() != 0;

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
    // What it heard once it has heard as many messages (or a moment has passed).
    std::vector<std::string> heardAtLeast(size_t count) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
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

// The program's side of the drag: the standard answers, with what it was told.
struct TestDropSource : DropSource {
    uint32_t refs = 0;
    std::vector<uint32_t> feedback;
    uint32_t lastKeys = 0xFFFFFFFF;
    bool escapeSeen = false;
    HRESULT QueryInterface(OleInterface, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    HRESULT QueryContinueDrag(bool escape, uint32_t keys) override {
        lastKeys = keys;
        escapeSeen = escapeSeen || escape;
        if (escape) return DRAGDROP_S_CANCEL;
        return (keys & MK_LBUTTON) ? S_OK : DRAGDROP_S_DROP;
    }
    HRESULT GiveFeedback(uint32_t effect) override {
        if (feedback.empty() || feedback.back() != effect) feedback.push_back(effect);
        return DRAGDROP_S_USEDEFAULTCURSORS;
    }
};

// A packed bitmap of w x h 32-bit pixels, each a different colour.
Handle patternDib(int32_t w, int32_t h) {
    Raster r(w, h, 32);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) r.setRaw(x, y, 0x102030u * static_cast<uint32_t>(x + 1) ^ (uint32_t(y) << 20));
    std::vector<uint8_t> png;
    EXPECT_EQ(RasterEncodePng(r, &png), noErr);
    return dibOfPng(png.data(), png.size());
}

// A drop target of the program's own that takes copies, with what it heard.
struct OwnTarget : DropTarget {
    std::vector<std::string> heard;
    std::vector<uint8_t> picture;
    HRESULT dragEnter(DropDataObject*, uint32_t, SysPoint, uint32_t* effect) override {
        heard.push_back("enter");
        *effect = kDropEffectCopy;
        return S_OK;
    }
    HRESULT dragOver(uint32_t, SysPoint, uint32_t* effect) override {
        if (heard.back() != "over") heard.push_back("over");
        *effect = kDropEffectCopy;
        return S_OK;
    }
    HRESULT dragLeave() override {
        heard.push_back("leave");
        return S_OK;
    }
    HRESULT drop(DropDataObject* data, uint32_t keys, SysPoint, uint32_t* effect) override {
        heard.push_back(keys & MK_LBUTTON ? "drop held" : "drop");
        DropDataRequest request;
        request.format = kClipDib;
        DropDataMedium m;
        if (data->getData(request, &m)) {
            picture.assign(*m.memory, *m.memory + HandleSize(m.memory));
            HandleDispose(m.memory);
        }
        *effect = kDropEffectCopy;
        return S_OK;
    }
};

class X11DragSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gThreadedXlib);
        ASSERT_TRUE(x.start());
        system = &x.system();
        SetDragSourceBackend(system->dragSource());
        WindowClass c;
        c.proc = DefWindowProcA;
        c.className = "X11DragTop";
        RegisterClassA(&c);
        // The window the drag starts from, the button pressed over it.
        from = CreateWindowExA(0, "X11DragTop", "Drag from", WS_VISIBLE, 10, 10, 100, 100, 0, 0, 0, nullptr);
        NativeWindowsSync();
        system->sync();
        press = x.peer().display();
        XTestFakeMotionEvent(press, -1, 50, 50, CurrentTime);
        XTestFakeButtonEvent(press, 1, True, CurrentTime);
        XSync(press, False);
        // The data: a picture and a text.
        StorageMedium bitmap;
        bitmap.tymed = TYMED_HGLOBAL;
        bitmap.global = dib = patternDib(5, 3);
        FormatEtc f;
        f.format = kClipDib;
        f.tymed = TYMED_HGLOBAL;
        ASSERT_EQ(data.SetData(&f, &bitmap, true), S_OK);
        StorageMedium text;
        text.tymed = TYMED_HGLOBAL;
        text.global = HandleNewClear(8);
        std::memcpy(*text.global, u"box", 6);
        f.format = kClipUnicodeText;
        ASSERT_EQ(data.SetData(&f, &text, true), S_OK);
        // A metafile picture, whose metafile goes out as it is.
        StorageMedium picture;
        picture.tymed = TYMED_MFPICT;
        picture.global = HandleNewClear(sizeof(MetafilePict));
        MetafilePict pict{8, 2540, 1270, HandleNewClear(int32_t(kMetafile.size()))};
        std::memcpy(*pict.metafile, kMetafile.data(), kMetafile.size());
        std::memcpy(*picture.global, &pict, sizeof pict);
        f.format = kClipMetafilePicture;
        f.tymed = TYMED_MFPICT;
        ASSERT_EQ(data.SetData(&f, &picture, true), S_OK);
    }
    const std::string kMetafile = std::string("\x01\x00\x09\x00\x00\x03", 6) + "metafile records";
    void TearDown() override {
        if (press) XTestFakeButtonEvent(press, 1, False, CurrentTime);
        SetDragSourceBackend(nullptr);
        DropTargetsReset();
        data.SetData(nullptr, nullptr, true);
        x.stop();
    }
    // The button pressed again over the window the drag starts from, what came before read.
    void pressAgain() {
        XTestFakeMotionEvent(press, -1, 50, 50, CurrentTime);
        XTestFakeButtonEvent(press, 1, True, CurrentTime);
        XSync(press, False);
        system->sync();
        system->readEvents(0);
    }
    // The bytes of the data object's bitmap as PNG, as another client is given them.
    std::string pngOfData() {
        FormatEtc f;
        f.format = kClipDib;
        f.tymed = TYMED_HGLOBAL;
        StorageMedium m;
        EXPECT_EQ(data.GetData(&f, &m), S_OK);
        std::vector<uint8_t> png;
        EXPECT_TRUE(pngOfDib(m.global, &png));
        ReleaseStgMedium(&m);
        return std::string(png.begin(), png.end());
    }

    X11TestDisplay x;
    X11WindowSystem* system = nullptr;
    HWND from = 0;
    Display* press = nullptr;
    OleDataObject data;
    Handle dib = nullptr;
    TestDropSource source;
};

TEST_F(X11DragSourceTest, AnotherClientTakesTheDropInTheFormItAsksFor) {
    // Of each version: a version 3 target's finish carries no answer of its own.
    struct Case {
        long version;
        const char* form;
    };
    for (const Case& c : {Case{5, "image/png"}, Case{3, "UTF8_STRING"}, Case{4, "text/plain;charset=utf-8"},
                          Case{5, "image/wmf"}}) {
        SCOPED_TRACE(c.version);
        XdndTarget target(x.display(), 300, 200, c.version, XdndTarget::kAccepts, c.form);
        uint32_t effect = 99;
        HRESULT result;
        {
            pressAgain();
            Hand hand(x.display(), {{120, 120}, {320, 220}, {340, 230}}, false);
            result = DoDragDrop(&data, &source, kDropEffectCopy | kDropEffectMove | kDropEffectLink, &effect);
        }
        EXPECT_EQ(result, DRAGDROP_S_DROP);
        EXPECT_EQ(effect, kDropEffectCopy);
        EXPECT_EQ(source.refs, 0u) << "the source is held for the drag only";
        EXPECT_EQ(source.lastKeys & MK_LBUTTON, 0u);
        EXPECT_EQ(target.enterVersion(), c.version);
        const std::vector<std::string> heard = {"enter", "position", "drop"};
        EXPECT_EQ(target.heard(), heard);
        // More than three forms: the whole list is in the source's type list.
        const std::vector<std::string> types = {"image/png", "UTF8_STRING", "text/plain;charset=utf-8", "image/wmf"};
        EXPECT_EQ(target.types(), types);
        const std::string form = c.form;
        EXPECT_EQ(target.data(), form == "image/png" ? pngOfData() : form == "image/wmf" ? kMetafile : "box");
        ASSERT_FALSE(source.feedback.empty());
        EXPECT_EQ(source.feedback.back(), kDropEffectCopy);
    }
}

TEST_F(X11DragSourceTest, ARefusalEscapeASilentTargetAndNoTargetEndWithNoEffect) {
    struct Case {
        const char* name;
        XdndTarget::Answer answer;
        bool escape;
        bool overTarget;
        HRESULT result;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {"refused", XdndTarget::kRefuses, false, true, DRAGDROP_S_DROP, {"enter", "position", "leave"}},
        {"escape", XdndTarget::kAccepts, true, true, DRAGDROP_S_CANCEL, {"enter", "position", "leave"}},
        {"silent", XdndTarget::kSilent, false, true, DRAGDROP_S_DROP, {"enter", "position", "leave"}},
        {"no target", XdndTarget::kAccepts, false, false, DRAGDROP_S_DROP, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XdndTarget target(x.display(), 300, 200, 5, c.answer, "image/png");
        uint32_t effect = 99;
        HRESULT result;
        const auto start = std::chrono::steady_clock::now();
        {
            pressAgain();
            const Hand::Point end = c.overTarget ? Hand::Point{340, 230} : Hand::Point{250, 400};
            Hand hand(x.display(), {{120, 120}, end}, c.escape);
            result = DoDragDrop(&data, &source, kDropEffectCopy, &effect);
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(effect, kDropEffectNone);
        EXPECT_EQ(target.heardAtLeast(c.heard.size()), c.heard);
        EXPECT_EQ(source.escapeSeen, c.escape);
        // The drag let the pointer and keyboard go: another client can take them.
        const Window root = DefaultRootWindow(press);
        EXPECT_EQ(XGrabPointer(press, root, False, 0, GrabModeAsync, GrabModeAsync, None, None, CurrentTime), GrabSuccess);
        EXPECT_EQ(XGrabKeyboard(press, root, False, GrabModeAsync, GrabModeAsync, CurrentTime), GrabSuccess);
        XUngrabKeyboard(press, CurrentTime);
        XUngrabPointer(press, CurrentTime);
        XSync(press, False);
        // A target that never answers holds the drop up for one wait at most.
        EXPECT_LT(std::chrono::steady_clock::now() - start,
                  std::chrono::milliseconds(X11WindowSystem::kSelectionWaitMillis + 3000));
        source.escapeSeen = false;
    }
}

TEST_F(X11DragSourceTest, ADropOnTheProgramsOwnWindowReachesItsTargetWithThePicture) {
    HWND own = CreateWindowExA(0, "X11DragTop", "Drop here", WS_VISIBLE, 300, 200, 120, 80, 0, 0, 0, nullptr);
    NativeWindowsSync();
    system->sync();
    OwnTarget target;
    ASSERT_EQ(RegisterDragDrop(own, &target), S_OK);
    uint32_t effect = 99;
    HRESULT result;
    {
        Hand hand(x.display(), {{120, 120}, {320, 220}, {340, 230}}, false);
        result = DoDragDrop(&data, &source, kDropEffectCopy | kDropEffectMove, &effect);
    }
    EXPECT_EQ(result, DRAGDROP_S_DROP);
    EXPECT_EQ(effect, kDropEffectCopy);
    const std::vector<std::string> heard = {"enter", "over", "drop"};
    EXPECT_EQ(target.heard, heard);
    ASSERT_EQ(target.picture.size(), size_t(HandleSize(dib)));
    EXPECT_EQ(std::memcmp(target.picture.data(), *dib, target.picture.size()), 0);
    ASSERT_FALSE(source.feedback.empty());
    EXPECT_EQ(source.feedback.back(), kDropEffectCopy);
}

TEST(DragSourceSeam, WithoutAWindowSystemOrWithNullsNothingIsDragged) {
    OleDataObject data;
    TestDropSource source;
    uint32_t effect = 99;
    EXPECT_EQ(DoDragDrop(&data, &source, kDropEffectCopy, &effect), E_UNEXPECTED);
    EXPECT_EQ(effect, kDropEffectNone);
    EXPECT_EQ(source.refs, 0u);
    EXPECT_EQ(DoDragDrop(nullptr, &source, kDropEffectCopy, &effect), E_POINTER);
    EXPECT_EQ(DoDragDrop(&data, nullptr, kDropEffectCopy, &effect), E_POINTER);
    EXPECT_EQ(DoDragDrop(&data, &source, kDropEffectCopy, nullptr), E_POINTER);
}
}  // namespace

namespace {
// A drop source that asks where the mouse is at each answer, as the program's own does.
struct LookingDropSource : TestDropSource {
    std::vector<SysPoint> seen;
    HRESULT GiveFeedback(uint32_t effect) override {
        SysPoint at{};
        GetCursorPos(&at);
        seen.push_back(at);
        return TestDropSource::GiveFeedback(effect);
    }
};

TEST_F(X11DragSourceTest, ASourceThatLooksAtTheMouseMissesNoAnswerAndTheReleaseIsKnownAfter) {
    XdndTarget target(x.display(), 300, 200, 5, XdndTarget::kAccepts, "image/png");
    LookingDropSource looking;
    uint32_t effect = 99;
    HRESULT result;
    const auto start = std::chrono::steady_clock::now();
    {
        pressAgain();
        Hand hand(x.display(), {{120, 120}, {320, 220}, {340, 230}}, false);
        result = DoDragDrop(&data, &looking, kDropEffectCopy, &effect);
    }
    EXPECT_EQ(result, DRAGDROP_S_DROP);
    EXPECT_EQ(effect, kDropEffectCopy);
    EXPECT_EQ(target.data(), pngOfData());
    // Each answer of the target was heard by the loop, none waited out.
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(X11WindowSystem::kSelectionWaitMillis));
    ASSERT_FALSE(looking.seen.empty());
    EXPECT_EQ(looking.seen.back().x, 340) << "the mouse where it is, not where the drag began";
    EXPECT_EQ(looking.seen.back().y, 230);
    // The release went to the drag's grab; the program knows of it all the same.
    EXPECT_EQ(InputStateNow().buttons & kButtonLeft, 0);
}
}  // namespace
