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
#include <new>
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
#include "toolbox/ui/tests/xdnd_test_peers.h"
#include "toolbox/ui/windows.h"
#include "toolbox/ui/x11_selection.h"
#include "toolbox/ui/x11_windows.h"

namespace {
const bool gThreadedXlib = XInitThreads() != 0;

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
    // A drag loop that throws (a drop target's handling) lets the source and data go.
    struct Throwing : DragSourceBackend {
        HRESULT runDrag(OleDataObject*, DropSource*, uint32_t, uint32_t*) override { throw std::bad_alloc(); }
    } throwing;
    SetDragSourceBackend(&throwing);
    EXPECT_THROW(DoDragDrop(&data, &source, kDropEffectCopy, &effect), std::bad_alloc);
    SetDragSourceBackend(nullptr);
    EXPECT_EQ(source.refs, 0u);
    EXPECT_EQ(data.AddRef(), 1u) << "the data object's count back where it was";
    data.Release();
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
