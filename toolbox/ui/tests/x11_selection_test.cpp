// The X clipboard and drags from other clients, on an X server of the test's own, with
// another client of its own (in a thread of its own, so that it answers while the program
// waits): text and pictures copied here and read there, owned there and pasted here (in
// pieces when large, nothing from an owner that never answers), and files dropped through
// XDND reaching the drop target registered for the window.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "toolbox/clipboard.h"
#include "toolbox/drop_data.h"
#include "toolbox/raster.h"
#include "toolbox/tests/x11_other_client.h"
#include "toolbox/tests/x11_peer.h"
#include "toolbox/tests/xvfb_server.h"
#include "toolbox/ui/drop_targets.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/native_windows.h"
#include "toolbox/ui/windows.h"
#include "toolbox/ui/x11_selection.h"
#include "toolbox/ui/x11_windows.h"

namespace {
// Before any other Xlib call: the other client runs in a thread of its own.
const bool gThreadedXlib = XInitThreads() != 0;

// A picture that differs in every pixel.
Raster patternRaster(int32_t w, int32_t h) {
    // Each column has its own low bits and each row flips bits from 20 up: (0,0) is 0x102030,
    // (1,0) is 0x204060 and (0,1) is 0x002030. A picture that came back mirrored, shifted or with
    // its rows swapped would therefore fail the comparisons.
    Raster r(w, h, 32);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) r.setRaw(x, y, 0x102030u * static_cast<uint32_t>(x + 1) ^ (static_cast<uint32_t>(y) << 20));
    return r;
}

// The bytes come as a string because the other client's offers are given as strings. EXPECT is
// used since gtest's ASSERT macros return without a value and cannot stand in a function that
// returns one.
std::string pngBytes(const Raster& r) {
    std::vector<uint8_t> bytes;
    EXPECT_EQ(RasterEncodePng(r, &bytes), noErr);
    return std::string(bytes.begin(), bytes.end());
}

Handle textBlock(const std::u16string& text) {
    // One unit more than the text, from cleared memory, so the block ends in a zero: "ours" takes
    // 10 bytes, of which 8 are copied. The tests hand the block to SetClipboardData and do not
    // dispose of it themselves.
    Handle h = HandleNewClear(static_cast<int32_t>((text.size() + 1) * 2));
    std::memcpy(*h, text.data(), text.size() * 2);
    return h;
}

// What a drop target heard, and the effect it gives.
struct RecordingTarget : DropTarget {
    // The calls in the order they came, as "enter 90,60" or "leave". Tests compare the whole list,
    // so a call too many fails them as surely as a missing one.
    std::vector<std::string> heard;
    std::vector<std::string> paths;
    std::u16string text;
    // Written to *effect by enter, over and drop alike. kDropEffectNone makes the target refuse
    // the drag, which the source then sees in its status message.
    uint32_t give = kDropEffectCopy;
    static std::string at(SysPoint p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
    // Asks for the three forms independently, so a test can tell which of them the drag offered.
    // It runs on enter and again on drop. A block that getData fills in belongs to the target:
    // files and text are disposed of here once read, the picture is kept.
    void take(DropDataObject* data) {
        DropDataRequest files;
        files.format = kClipDroppedFiles;
        DropDataMedium m;
        // Without this the second call, on drop, would append the same files again and two paths
        // would become four.
        paths.clear();
        if (data && data->getData(files, &m)) {
            // The index 0xFFFFFFFF asks for the number of files instead of a name.
            const uint32_t count = DragQueryFileA(m.memory, 0xFFFFFFFF, nullptr, 0);
            for (uint32_t i = 0; i < count; ++i) {
                char name[4100];
                DragQueryFileA(m.memory, i, name, sizeof name);
                paths.emplace_back(name);
            }
            HandleDispose(m.memory);
        }
        DropDataRequest textRequest;
        textRequest.format = kClipUnicodeText;
        if (data && data->getData(textRequest, &m)) {
            // Unlike the paths, the text is not cleared when none is offered, so it keeps the
            // words of an earlier drag. A test that reuses the target has to clear it first.
            text = droppedTextOfBlock(m.memory);
            HandleDispose(m.memory);
        }
        DropDataRequest pictureRequest;
        pictureRequest.format = kClipDib;
        HandleDispose(picture);
        // Set to null before asking again: if no picture is offered this time, a stale handle
        // would be disposed of a second time by the next call or the destructor.
        picture = nullptr;
        if (data && data->getData(pictureRequest, &m)) picture = m.memory;
    }
    ~RecordingTarget() override { HandleDispose(picture); }
    Handle picture = nullptr;  // the packed bitmap dropped, when one was
    // The data are read as soon as the drag enters, so tests can check paths and text before any
    // drop. The object itself is not kept after the call.
    HRESULT dragEnter(DropDataObject* data, uint32_t, SysPoint p, uint32_t* effect) override {
        heard.push_back("enter " + at(p));
        take(data);
        *effect = give;
        return S_OK;
    }
    HRESULT dragOver(uint32_t, SysPoint p, uint32_t* effect) override {
        heard.push_back("over " + at(p));
        *effect = give;
        return S_OK;
    }
    HRESULT dragLeave() override {
        heard.push_back("leave");
        return S_OK;
    }
    // Reads the data anew instead of relying on what enter found, so the paths checked after a
    // drop are those the drop itself delivered.
    HRESULT drop(DropDataObject* data, uint32_t, SysPoint p, uint32_t* effect) override {
        heard.push_back("drop " + at(p));
        take(data);
        *effect = give;
        return S_OK;
    }
};

// Holds the three parties of each test: the server, the program's own connection to it (system)
// and a bare connection (peer) that sends messages as a stranger would. The test's thread plays
// the program and, in the helpers, the asking client too, so whatever waits for an answer must
// call pump() meanwhile.
class X11SelectionTest : public ::testing::Test {
protected:
    // Nothing works before the server runs and the program is connected, so these are fatal
    // checks: gtest then skips the test body but still calls TearDown. The backend and the
    // clipboard link are raw pointers into system, which must outlive their use.
    void SetUp() override {
        ASSERT_TRUE(gThreadedXlib);
        ASSERT_FALSE(server.display().empty()) << server.error();
        std::string error;
        system = X11WindowSystem::connect(server.display().c_str(), &error);
        ASSERT_TRUE(system) << error;
        SetNativeWindowBackend(system.get());
        SetClipboardSystemLink(system->clipboardLink());
        // The clipboard is state of the whole process, so what an earlier test left in it is
        // dropped before this one starts.
        ClipboardReset();
        WindowClass c;
        c.proc = DefWindowProcA;
        c.className = "X11DropTop";
        RegisterClassA(&c);
    }
    // The link and the backend are withdrawn before system is destroyed, or the toolbox would keep
    // pointers to a dead object. The drag tests neither revoke their targets nor destroy their
    // windows; the resets in between clear both.
    void TearDown() override {
        SetClipboardSystemLink(nullptr);
        ClipboardReset();
        DropTargetsReset();
        SetNativeWindowBackend(nullptr);
        WindowsReset();
        MessageQueueReset();
        system.reset();
    }
    // One turn of the program's event loop: X events are read, the messages queued are dispatched,
    // and window changes are carried to the server. Selection requests are answered in such turns,
    // so a wait loop without it would run into its deadline.
    void pump() {
        system->readEvents(5);
        QueuedMessage m;
        while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        NativeWindowsSync();
    }
    // A top-level window of the program shown on the server, and its X window.
    HWND shownWindow(const char* title, int32_t x, int32_t y, int32_t w, int32_t h, Window* native) {
        HWND top = CreateWindowExA(0, "X11DropTop", title, WS_VISIBLE, x, y, w, h, 0, 0, 0, nullptr);
        // The X window has to exist before its id can be asked for, and the server has to know it
        // before other connections use that id.
        NativeWindowsSync();
        system->sync();
        *native = system->nativeWindowOf(top);
        return top;
    }
    // The property on the asking client's window in which the owner leaves its answer. The three
    // helpers below share the one name, so one answer must be read before the next is asked for.
    static constexpr const char* kProperty = "OTHER_PROPERTY";
    // Asks the clipboard's owner for the target as the other client, while the program's
    // side answers: true when it answered with the property.
    bool request(OtherClient& other, const char* target) {
        // The owner is the program, in this same thread, so a blocking wait for the answer would
        // never end; the loop polls and pumps instead. The clients passed here were not started,
        // so their events are left for this loop to read.
        Display* d = other.display();
        XConvertSelection(d, other.atom("CLIPBOARD"), other.atom(target), other.atom(kProperty), other.window(),
                          CurrentTime);
        XFlush(d);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        XEvent e;
        while (!XCheckTypedWindowEvent(d, other.window(), SelectionNotify, &e)) {
            if (std::chrono::steady_clock::now() > end) return false;
            pump();
        }
        // An owner that refuses a target answers with the property None. A refusal and a timeout
        // thus both give false.
        return e.xselection.property != None;
    }
    // The answer's type and bytes (items of format 32 as longs).
    bool convert(OtherClient& other, const char* target, Atom* type, std::string* bytes) {
        if (!request(other, target)) return false;
        Display* d = other.display();
        const Atom property = other.atom(kProperty);
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        // The length counts units of 4 bytes, so 1 << 24 allows 64 MB, far above what these tests
        // send. True deletes the property once it is read to its end, which leaves it clear for
        // the next request.
        XGetWindowProperty(d, other.window(), property, 0, 1 << 24, True, AnyPropertyType, type, &format, &items,
                           &after, &data);
        // Xlib hands out items of format 32 as C longs, even where a long has 8 bytes: four atoms
        // then fill 32 bytes, not 16. Reading them as 32-bit values would give wrong atoms there.
        bytes->assign(reinterpret_cast<char*>(data), format == 32 ? items * sizeof(long) : items);
        if (data) XFree(data);
        return true;
    }
    // The same for an answer in pieces: after INCR, each piece read (and deleted) as it comes.
    bool convertInPieces(OtherClient& other, const char* target, Atom* type, std::string* bytes) {
        // For answers sent by INCR alone. One that came whole would be read and then waited on for
        // the closing empty value, ending in false after 20 seconds.
        if (!request(other, target)) return false;
        Display* d = other.display();
        const Atom property = other.atom(kProperty);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        XEvent e;
        bytes->clear();
        // Set once a first value was read, so that an empty value is taken for the end of the
        // transfer and not for its beginning.
        bool started = false;
        for (;;) {
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            // Stays None when the property does not exist. That happens here: the notice for the
            // first INCR value may still be queued when the value has already been read and
            // deleted, and the next read then finds nothing and must not count as the end.
            Atom got = None;
            // Deleting the value is part of the protocol: it tells the owner that the piece was
            // taken and that the next may be written. With False the transfer would stall after
            // its first value.
            XGetWindowProperty(d, other.window(), property, 0, 1 << 24, True, AnyPropertyType, &got, &format, &items,
                               &after, &data);
            if (data) {
                // The value of type INCR announces the transfer and carries no text, so it is not
                // added to the bytes.
                if (got != other.atom("INCR")) {
                    *type = got;
                    // Xlib can return a buffer even for an empty property, so the closing piece is
                    // recognised here as well as by null data below.
                    if (started && items == 0) {
                        XFree(data);
                        return true;
                    }
                    bytes->append(reinterpret_cast<char*>(data), items);
                }
                started = true;
                XFree(data);
            } else if (started && got != None) {
                return true;  // the empty last piece
            }
            // The next piece: a new value of the property.
            while (!XCheckTypedWindowEvent(d, other.window(), PropertyNotify, &e) ||
                   e.xproperty.state != PropertyNewValue || e.xproperty.atom != property) {
                // The deadline covers the whole transfer, not one piece.
                if (std::chrono::steady_clock::now() > end) return false;
                pump();
            }
        }
    }
    // A client message of the drag protocol from the other client to the program's window.
    void sendDrag(Window to, const char* type, long l0, long l1, long l2, long l3, long l4) {
        // Sent over peer's connection though l0 names the source's window: the protocol identifies
        // the source by that word. Atoms belong to the server, so those interned here equal those
        // the program and the source use.
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = to;
        e.xclient.message_type = XInternAtom(peer.display(), type, False);
        e.xclient.format = 32;
        const long words[5] = {l0, l1, l2, l3, l4};
        std::memcpy(e.xclient.data.l, words, sizeof words);
        // With an empty event mask the server delivers the event to the client that created the
        // window, whatever events that client selected.
        XSendEvent(peer.display(), to, False, NoEventMask, &e);
        // Nothing else need use this connection soon, so without the flush the message could stay
        // in its buffer while the test waits for the reply.
        XFlush(peer.display());
    }

    XvfbServer server;
    // Declared after the server because it connects to the server's display, and so destroyed
    // before it.
    X11Peer peer{server.display()};
    std::unique_ptr<X11WindowSystem> system;
};

TEST_F(X11SelectionTest, TextAndAPictureCopiedHereAreReadByAnotherClient) {
    const Raster picture = patternRaster(5, 3);
    // The pointer and the size come from two encodings of the same picture, which give equal
    // bytes; both temporaries live until the end of the statement.
    Handle dib = dibOfPng(reinterpret_cast<const uint8_t*>(pngBytes(picture).data()), pngBytes(picture).size());
    ASSERT_TRUE(dib);
    // Opened with no window, which is why GetClipboardOwner gives 0 further down.
    ASSERT_TRUE(OpenClipboard(0));
    EmptyClipboard();
    // Umlauts, a line end of two characters and a character beyond 16 bits: the three things that
    // change on the way to UTF-8 with plain newlines.
    SetClipboardData(kClipUnicodeText, textBlock(u"Gr\u00FC\u00DFe\r\nzwei \U0001F600"));
    SetClipboardData(kClipDib, dib);
    CloseClipboard();

    OtherClient other(server.display());
    Atom type = 0;
    std::string bytes;
    ASSERT_TRUE(convert(other, "TARGETS", &type, &bytes));
    EXPECT_EQ(type, XA_ATOM);
    std::vector<long> targets(bytes.size() / sizeof(long));
    // The atoms arrive as longs packed into a string; they are copied out because the string's
    // storage need not be aligned for a long.
    std::memcpy(targets.data(), bytes.data(), targets.size() * sizeof(long));
    for (const char* name : {"TARGETS", "UTF8_STRING", "text/plain;charset=utf-8", "image/png"})
        EXPECT_NE(std::find(targets.begin(), targets.end(), static_cast<long>(other.atom(name))), targets.end()) << name;

    for (const char* name : {"UTF8_STRING", "text/plain;charset=utf-8"}) {
        ASSERT_TRUE(convert(other, name, &type, &bytes)) << name;
        // The literal is split before the "e" because a hex escape takes all hex digits that
        // follow, and "\x9Fe" would be read as one character too large.
        EXPECT_EQ(bytes, "Gr\xC3\xBC\xC3\x9F" "e\nzwei \xF0\x9F\x98\x80") << name;
    }
    ASSERT_TRUE(convert(other, "image/png", &type, &bytes));
    Raster back;
    ASSERT_EQ(RasterDecodePng(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &back), noErr);
    ASSERT_EQ(back.width(), 5);
    ASSERT_EQ(back.height(), 3);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(back.rgb(x, y), picture.rgb(x, y)) << x << "," << y;
    // A target the program does not offer is refused.
    EXPECT_FALSE(convert(other, "text/html", &type, &bytes));
    // The program's own data are read back as they were, without asking itself.
    EXPECT_EQ(droppedTextOfBlock(GetClipboardData(kClipUnicodeText)), u"Gr\u00FC\u00DFe\r\nzwei \U0001F600");
    EXPECT_EQ(GetClipboardOwner(), 0);

    // Text larger than one piece goes out in pieces (INCR), which the other client takes.
    std::u16string large;
    // A row is 7 units, so the text ends at exactly 700000 units after 100000 rows. Its line ends
    // go out as single newlines, which makes 600000 bytes. The changing letter shows a lost or
    // swapped piece.
    for (int i = 0; large.size() < 700000; ++i) large += u"row " + std::u16string(1, char16_t(u'a' + i % 26)) + u"\r\n";
    ASSERT_TRUE(OpenClipboard(0));
    EmptyClipboard();
    SetClipboardData(kClipUnicodeText, textBlock(large));
    SetClipboardData(kClipDib, dibOfPng(reinterpret_cast<const uint8_t*>(pngBytes(picture).data()), pngBytes(picture).size()));
    CloseClipboard();
    ASSERT_TRUE(convertInPieces(other, "UTF8_STRING", &type, &bytes));
    EXPECT_EQ(type, other.atom("UTF8_STRING"));
    // Compared inside EXPECT_TRUE so that a failure prints the size and not the whole text.
    EXPECT_TRUE(bytes == utf8OfText(large)) << bytes.size();
}

TEST_F(X11SelectionTest, ARequestForgedForTheProgramsOwnWindowIsRefused) {
    Window native = 0;
    HWND top = shownWindow("Own", 10, 10, 100, 80, &native);
    ASSERT_TRUE(native);
    ASSERT_TRUE(OpenClipboard(0));
    EmptyClipboard();
    SetClipboardData(kClipUnicodeText, textBlock(std::u16string(300000, u'x')));
    CloseClipboard();
    // Another client sends the owner a request of its own making that names the program's
    // window: nothing is written there (nor its events taken for a transfer in pieces).
    OtherClient other(server.display());
    Display* d = other.display();
    for (const char* target : {"UTF8_STRING", "TARGETS"}) {
        // A true request comes from the server on XConvertSelection, with the asker's own window
        // as requestor. Sending the event directly is what lets another client name any window
        // there.
        XEvent e{};
        e.xselectionrequest.type = SelectionRequest;
        e.xselectionrequest.owner = XGetSelectionOwner(d, other.atom("CLIPBOARD"));
        e.xselectionrequest.requestor = native;
        e.xselectionrequest.selection = other.atom("CLIPBOARD");
        e.xselectionrequest.target = other.atom(target);
        e.xselectionrequest.property = other.atom(kProperty);
        e.xselectionrequest.time = CurrentTime;
        ASSERT_TRUE(e.xselectionrequest.owner);
        XSendEvent(d, e.xselectionrequest.owner, False, NoEventMask, &e);
        XFlush(d);
    }
    // A refusal gives this window nothing to wait for, so the program simply gets a fixed number
    // of turns to do the wrong thing.
    for (int i = 0; i < 20; ++i) pump();
    // Anything the program wrote must have reached the server before another connection looks for
    // it.
    system->sync();
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // Only the type matters: None says that the property does not exist. It is read without
    // deleting, as the window is not this client's.
    XGetWindowProperty(d, native, other.atom(kProperty), 0, 16, False, AnyPropertyType, &type, &format, &items,
                       &after, &data);
    if (data) XFree(data);
    EXPECT_EQ(type, static_cast<Atom>(None));
    // A real request is still answered.
    std::string bytes;
    ASSERT_TRUE(convert(other, "TARGETS", &type, &bytes));
    DestroyWindow(top);
}

TEST_F(X11SelectionTest, ACopyTakesTheClipboardBackWhateverTimeAForgedEventCarried) {
    Window native = 0;
    HWND top = shownWindow("Copy", 10, 10, 100, 80, &native);
    ASSERT_TRUE(native);
    OtherClient other(server.display());
    other.own("CLIPBOARD", {{"UTF8_STRING", "theirs"}});
    other.start();
    // Presses another client sent, with times before the other's copy and past the server's
    // clock: the program's copy still becomes the clipboard, here and for other clients.
    for (long when : {1L, 0x7FFFFFF0L}) {
        // The server ignores a claim to a selection whose time is before the last change of owner
        // or after its own clock. A program that took the time of this press for its claim would
        // fail with 1 for the first reason and with 0x7FFFFFF0 for the second.
        XEvent e{};
        e.xbutton.type = ButtonPress;
        e.xbutton.window = native;
        e.xbutton.time = static_cast<Time>(when);
        e.xbutton.button = Button1;
        XSendEvent(peer.display(), native, False, ButtonPressMask, &e);
        XFlush(peer.display());
        // The press has to be read by the program before it copies, or its time could not have any
        // influence.
        for (int i = 0; i < 5; ++i) pump();
        ASSERT_TRUE(OpenClipboard(0));
        EmptyClipboard();
        SetClipboardData(kClipUnicodeText, textBlock(u"ours"));
        CloseClipboard();
        EXPECT_EQ(droppedTextOfBlock(GetClipboardData(kClipUnicodeText)), u"ours") << when;
        // Asked over a third connection, so the answer is the server's view and not what the
        // program believes about itself.
        EXPECT_NE(XGetSelectionOwner(peer.display(), XInternAtom(peer.display(), "CLIPBOARD", False)), other.window());
        // Gives the selection back to the other client, so the second time is tried from the same
        // state as the first. The sync makes sure the server has done so before the next round.
        XSetSelectionOwner(other.display(), other.atom("CLIPBOARD"), other.window(), CurrentTime);
        XSync(other.display(), False);
    }
    DestroyWindow(top);
}

TEST_F(X11SelectionTest, AnotherClientsTextAndPictureArePastedHereLargeOnesInPieces) {
    const Raster picture = patternRaster(7, 4);
    {
        OtherClient other(server.display());
        // The last byte, 0xFF, cannot occur in UTF-8. It must come out as U+FFFD with the text
        // before it kept, and the single newline as a carriage return and newline.
        other.own("CLIPBOARD", {{"UTF8_STRING", "one\ntwo \xC3\xA9\xFF"}, {"image/png", pngBytes(picture)}});
        other.start();
        ASSERT_TRUE(OpenClipboard(0));
        EXPECT_EQ(droppedTextOfBlock(GetClipboardData(kClipUnicodeText)), u"one\r\ntwo \u00E9\uFFFD");
        EXPECT_EQ(GetClipboardOwner(), kForeignClipboardOwner);
        // The handle stays the clipboard's, so it is not disposed of here. The bitmap is turned
        // back into a PNG only to compare its pixels with those sent.
        Handle dib = GetClipboardData(kClipDib);
        ASSERT_TRUE(dib);
        std::vector<uint8_t> png;
        ASSERT_TRUE(pngOfDib(dib, &png));
        Raster back;
        ASSERT_EQ(RasterDecodePng(png.data(), png.size(), &back), noErr);
        ASSERT_EQ(back.width(), 7);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 7; ++x) EXPECT_EQ(back.rgb(x, y), picture.rgb(x, y));
        CloseClipboard();
    }
    {
        // Three megabytes come in thirty pieces.
        std::string large;
        // Numbered lines make each stretch of the text different, so a piece lost, doubled or out
        // of order cannot go unseen.
        for (int i = 0; large.size() < 3000000; ++i) large += "line " + std::to_string(i) + "\n";
        OtherClient other(server.display());
        other.own("CLIPBOARD", {{"text/plain;charset=utf-8", large}});
        other.start();
        const std::u16string got = droppedTextOfBlock(GetClipboardData(kClipUnicodeText));
        const std::string back = utf8OfText(got);
        EXPECT_EQ(back.size(), large.size());
        EXPECT_TRUE(back == large);
        // This owner offers text alone, so no picture may be left over from the client before it.
        EXPECT_FALSE(GetClipboardData(kClipDib));
    }
}

TEST_F(X11SelectionTest, TheSameCopyOfAnotherClientIsFetchedOnce) {
    OtherClient other(server.display());
    other.own("CLIPBOARD", {{"UTF8_STRING", "first"}}, true, 1000);
    other.start();
    EXPECT_EQ(droppedTextOfBlock(GetClipboardData(kClipUnicodeText)), u"first");
    EXPECT_TRUE(IsClipboardFormatAvailable(kClipUnicodeText));
    EXPECT_EQ(CountClipboardFormats(), 1);
    // Three clipboard calls came before this: the read, the format query and the count. Each asked
    // the owner for its TIMESTAMP, hence 3 below, and since that had not changed the text was
    // fetched just the first time.
    EXPECT_EQ(other.asked("UTF8_STRING"), 1) << "the same copy is not fetched again";
    EXPECT_EQ(other.asked("TIMESTAMP"), 3);
    // The program's own copy takes the clipboard back.
    ASSERT_TRUE(OpenClipboard(0));
    EmptyClipboard();
    SetClipboardData(kClipUnicodeText, textBlock(u"ours"));
    CloseClipboard();
    EXPECT_EQ(droppedTextOfBlock(GetClipboardData(kClipUnicodeText)), u"ours");
    // The program answers TIMESTAMP as an owner must.
    OtherClient reader(server.display());
    Atom type = 0;
    std::string bytes;
    ASSERT_TRUE(convert(reader, "TIMESTAMP", &type, &bytes));
    EXPECT_EQ(type, XA_INTEGER);
}

TEST_F(X11SelectionTest, AnOwnerThatNeverAnswersLeavesTheClipboardEmptyInTime) {
    // The program's own text goes in first, so that a read which fell back on old data would
    // return "ours" and fail the test.
    ASSERT_TRUE(OpenClipboard(0));
    EmptyClipboard();
    SetClipboardData(kClipUnicodeText, textBlock(u"ours"));
    CloseClipboard();
    OtherClient other(server.display());
    // The false makes this client own the selection but leave requests unanswered.
    other.own("CLIPBOARD", {{"UTF8_STRING", "never given"}}, false);
    other.start();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(GetClipboardData(kClipUnicodeText));
    const auto took = std::chrono::steady_clock::now() - start;
    // The bound leaves room for slow machines, yet fails if the read waits anew for many targets
    // in turn.
    EXPECT_LT(took, std::chrono::milliseconds(3 * X11WindowSystem::kSelectionWaitMillis));
    EXPECT_EQ(CountClipboardFormats(), 0);
    // Copying again makes the program the owner: its data are read without asking.
    ASSERT_TRUE(OpenClipboard(0));
    EmptyClipboard();
    SetClipboardData(kClipUnicodeText, textBlock(u"again"));
    CloseClipboard();
    EXPECT_EQ(droppedTextOfBlock(GetClipboardData(kClipUnicodeText)), u"again");
}

TEST_F(X11SelectionTest, DataInTheWrongFormatAreRefused) {
    // Text and pictures come in bytes: the same data in items of 16 or 32 bits are none,
    // and a TARGETS answer in bytes offers nothing.
    struct Case {
        const char* target;
        int format;
    };
    // The first letter of the target picks the data: 'U' for UTF8_STRING gives text, otherwise a
    // small PNG. The content is valid in each case, so the item format is the sole reason to
    // refuse it.
    for (const Case c : {Case{"UTF8_STRING", 16}, Case{"UTF8_STRING", 32}, Case{"image/png", 32}}) {
        OtherClient other(server.display());
        other.own("CLIPBOARD", {{c.target, c.target[0] == 'U' ? "text" : pngBytes(patternRaster(2, 2))}});
        other.answerInFormat(c.target, c.format);
        other.start();
        EXPECT_EQ(CountClipboardFormats(), 0) << c.target << " " << c.format;
        // Shows that the data were asked for and then refused; a count of 0 alone would also come
        // from never asking.
        EXPECT_EQ(other.asked(c.target), 1);
    }
    OtherClient other(server.display());
    other.own("CLIPBOARD", {{"UTF8_STRING", "text"}});
    other.answerInFormat("TARGETS", 8);
    other.start();
    EXPECT_EQ(CountClipboardFormats(), 0);
    // With the list of targets refused, nothing counts as offered, so the text must not even be
    // asked for.
    EXPECT_EQ(other.asked("UTF8_STRING"), 0);
}

TEST_F(X11SelectionTest, AnAnswerThatCameTooLateIsNotTakenForTheNextRequest) {
    // The first TIMESTAMP is answered after the wait ended: that read finds nothing, and
    // every later one reads the owner's data, not the late answer of the request before.
    OtherClient other(server.display());
    other.own("CLIPBOARD", {{"UTF8_STRING", "late"}}, true, 1000);
    // The answer comes 300 ms after the program stopped waiting. The sleep of 500 ms below then
    // ensures that it has arrived before the next read begins, where it could be mistaken for that
    // read's answer.
    other.answerFirstLate("TIMESTAMP", X11WindowSystem::kSelectionWaitMillis + 300);
    other.start();
    EXPECT_FALSE(GetClipboardData(kClipUnicodeText));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Read twice, since an answer taken for the wrong request could leave the one after it off by
    // one as well.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(OpenClipboard(0));
        EXPECT_EQ(droppedTextOfBlock(GetClipboardData(kClipUnicodeText)), u"late") << i;
        CloseClipboard();
    }
}

TEST_F(X11SelectionTest, FilesDroppedThroughXdndReachTheWindowsDropTarget) {
    Window native = 0;
    HWND top = shownWindow("Drop here", 60, 40, 200, 120, &native);
    ASSERT_TRUE(native);
    RecordingTarget target;
    ASSERT_EQ(RegisterDragDrop(top, &target), S_OK);
    // A second registration is refused and must leave the first in force, which the drop below
    // relies on.
    EXPECT_EQ(RegisterDragDrop(top, &target), kDragDropAlreadyRegistered);

    // The window says it takes drags of the protocol's version.
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // A source looks at this property before it sends any message of the protocol. Its value is
    // one item of format 32, so it is read back as a long.
    XGetWindowProperty(peer.display(), native, XInternAtom(peer.display(), "XdndAware", False), 0, 1, False,
                       XA_ATOM, &type, &format, &items, &after, &data);
    ASSERT_TRUE(data);
    EXPECT_EQ(*reinterpret_cast<long*>(data), kXdndVersion);
    XFree(data);

    OtherClient source(server.display());
    // Two of these lines name local files: the first, whose %20 becomes a space, and the one with
    // the host localhost. The comment, the web address, the other host, the broken escape and the
    // escaped zero, which would cut a C string short, are to be left out.
    source.own("XdndSelection", {{"text/uri-list",
                                  "file:///tmp/a%20b.txt\r\n# a comment\r\nhttp://example.com/x\r\n"
                                  "file://elsewhere/etc/passwd\r\nfile://localhost/home/u/pic.png\r\n"
                                  "file:///bad%zz\r\nfile:///cut%00short\r\n"}});
    source.start();
    const long from = static_cast<long>(source.window());
    const long uris = static_cast<long>(XInternAtom(peer.display(), "text/uri-list", False));
    // The protocol version stands in the top byte of the second word. Its lowest bit is clear,
    // which says that the types are all in the last three words, here one and two empty.
    sendDrag(native, "XdndEnter", from, 5L << 24, uris, 0, 0);
    // The position is packed with x in the upper 16 bits and y in the lower, in screen
    // coordinates: the window's corner 60,40 plus 30,20 gives 90,60, which is what the target
    // hears.
    sendDrag(native, "XdndPosition", from, 0, ((60L + 30) << 16) | (40 + 20), CurrentTime, 0);
    XClientMessageEvent status;
    ASSERT_TRUE(source.heardMessage(source.atom("XdndStatus"), [&] { pump(); }, &status));
    EXPECT_EQ(static_cast<Window>(status.data.l[0]), native);
    EXPECT_EQ(status.data.l[1] & 1, 1) << "accepted";
    EXPECT_EQ(static_cast<Atom>(status.data.l[4]), source.atom("XdndActionCopy"));
    const std::vector<std::string> local = {"/tmp/a b.txt", "/home/u/pic.png"};
    // The paths are known before the drop, because the target reads the data when the drag enters.
    EXPECT_EQ(target.paths, local);

    // A message of another source meanwhile changes nothing.
    sendDrag(native, "XdndDrop", from + 1, 0, CurrentTime, 0, 0);
    sendDrag(native, "XdndDrop", from, 0, CurrentTime, 0, 0);
    XClientMessageEvent finished;
    ASSERT_TRUE(source.heardMessage(source.atom("XdndFinished"), [&] { pump(); }, &finished));
    EXPECT_EQ(finished.data.l[1] & 1, 1);
    // XdndEnter carries no position, so the target hears of the drag with the first XdndPosition:
    // one message gives both "enter" and "over".
    const std::vector<std::string> heard = {"enter 90,60", "over 90,60", "drop 90,60"};
    EXPECT_EQ(target.heard, heard);
    EXPECT_EQ(target.paths, local);
}

TEST_F(X11SelectionTest, APictureDraggedFromAnotherClientReachesTheTargetAsAPackedBitmap) {
    Window native = 0;
    HWND top = shownWindow("Drop here", 60, 40, 200, 120, &native);
    RecordingTarget target;
    ASSERT_EQ(RegisterDragDrop(top, &target), S_OK);
    const Raster picture = patternRaster(7, 4);
    OtherClient source(server.display());
    // A browser's drag: a list of no local file first, then the picture, then its address.
    source.own("XdndSelection", {{"text/uri-list", "http://example.com/pic.png\r\n"},
                                 {"image/png", pngBytes(picture)},
                                 {"UTF8_STRING", "http://example.com/pic.png"}});
    source.start();
    const long from = static_cast<long>(source.window());
    auto atom = [&](const char* name) { return static_cast<long>(XInternAtom(peer.display(), name, False)); };
    // Three types fit into the message itself, in the source's order of preference, so no type
    // list is needed.
    sendDrag(native, "XdndEnter", from, 5L << 24, atom("text/uri-list"), atom("image/png"), atom("UTF8_STRING"));
    sendDrag(native, "XdndPosition", from, 0, (70L << 16) | 50, CurrentTime, 0);
    XClientMessageEvent status;
    ASSERT_TRUE(source.heardMessage(source.atom("XdndStatus"), [&] { pump(); }, &status));
    EXPECT_EQ(status.data.l[1] & 1, 1);
    sendDrag(native, "XdndDrop", from, 0, CurrentTime, 0, 0);
    XClientMessageEvent finished;
    ASSERT_TRUE(source.heardMessage(source.atom("XdndFinished"), [&] { pump(); }, &finished));
    // The web address in the list must neither appear as a file nor end the search, or the picture
    // behind it would never be reached.
    EXPECT_TRUE(target.paths.empty()) << "no local file";
    EXPECT_TRUE(target.text.empty()) << "the picture came before the text";
    ASSERT_TRUE(target.picture);
    std::vector<uint8_t> png;
    ASSERT_TRUE(pngOfDib(target.picture, &png));
    Raster back;
    ASSERT_EQ(RasterDecodePng(png.data(), png.size(), &back), noErr);
    ASSERT_EQ(back.width(), 7);
    ASSERT_EQ(back.height(), 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 7; ++x) EXPECT_EQ(back.rgb(x, y), picture.rgb(x, y));
}

// A dragged PNG is refused by the sides its header gives, before it is decoded: up to
// 256 MB as 32-bit pixels, however large the sides (no product overflows).
TEST(DraggedPictureBound, TheSidesInThePngHeaderAreBoundedBeforeDecoding) {
    // A valid file of 3 x 2 pixels whose header is then overwritten. The chunk's checksum is not
    // redone, so the sides are judged without it.
    std::string png = pngBytes(patternRaster(3, 2));
    auto withSides = [&](uint32_t width, uint32_t height) {
        std::string bytes = png;
        for (int i = 0; i < 4; ++i) {
            // A PNG starts with 8 bytes of signature, then the header chunk's length and type of 4
            // bytes each; width is at 16 and height at 20, high byte first. A width of 8193
            // (0x2001) is written as 00 00 20 01.
            bytes[16 + i] = static_cast<char>(width >> (24 - 8 * i));
            bytes[20 + i] = static_cast<char>(height >> (24 - 8 * i));
        }
        return pngSidesWithin(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), kMaxDroppedPictureBytes);
    };
    struct Case {
        uint32_t width, height;
        bool fits;
    };
    // 8192 x 8192 pixels of 4 bytes are exactly 256 MB and fit; one more column adds 32768 bytes
    // and does not. For 0x7FFFFFFF squared, times 4, a signed 64-bit product would wrap to a
    // negative number and pass. In the last case the product is 0, yet a side beyond 31 bits is
    // refused.
    for (const Case& c : {Case{3, 2, true}, Case{0, 0, true}, Case{8192, 8192, true}, Case{8193, 8192, false},
                          Case{1, 1u << 26, true}, Case{1, (1u << 26) + 1, false}, Case{0x7FFFFFFF, 0x7FFFFFFF, false},
                          Case{0xFFFFFFFF, 0xFFFFFFFF, false}, Case{0x80000000, 0, false}})
        EXPECT_EQ(withSides(c.width, c.height), c.fits) << c.width << " x " << c.height;
    EXPECT_EQ(kMaxDroppedPictureBytes, int64_t{256} << 20);
    // The height ends with byte 23, so 24 bytes are needed to read both sides; 23 is one too few.
    EXPECT_FALSE(pngSidesWithin(reinterpret_cast<const uint8_t*>(png.data()), 23, kMaxDroppedPictureBytes)) << "no header";
    EXPECT_FALSE(pngSidesWithin(nullptr, 0, kMaxDroppedPictureBytes));
}

TEST_F(X11SelectionTest, ADraggedPictureBeyondTheBoundGivesWayToTheNextForm) {
    Window native = 0;
    HWND top = shownWindow("Drop here", 60, 40, 200, 120, &native);
    RecordingTarget target;
    ASSERT_EQ(RegisterDragDrop(top, &target), S_OK);
    std::string huge = pngBytes(patternRaster(2, 2));
    // 8193 x 8193 pixels need 268500996 bytes, just over the bound of 268435456. The pixel data
    // are still those of the 2 x 2 picture; the header alone is changed.
    for (int i = 0; i < 4; ++i) huge[16 + i] = huge[20 + i] = static_cast<char>(i == 2 ? 0x20 : (i == 3 ? 0x01 : 0));  // 8193 x 8193
    OtherClient source(server.display());
    source.own("XdndSelection", {{"image/png", huge}, {"UTF8_STRING", "caption"}});
    source.start();
    const long from = static_cast<long>(source.window());
    auto atom = [&](const char* name) { return static_cast<long>(XInternAtom(peer.display(), name, False)); };
    sendDrag(native, "XdndEnter", from, 5L << 24, atom("image/png"), atom("UTF8_STRING"), 0);
    sendDrag(native, "XdndPosition", from, 0, (70L << 16) | 50, CurrentTime, 0);
    XClientMessageEvent status;
    ASSERT_TRUE(source.heardMessage(source.atom("XdndStatus"), [&] { pump(); }, &status));
    sendDrag(native, "XdndDrop", from, 0, CurrentTime, 0, 0);
    XClientMessageEvent finished;
    ASSERT_TRUE(source.heardMessage(source.atom("XdndFinished"), [&] { pump(); }, &finished));
    EXPECT_EQ(target.picture, nullptr);
    // The text is taken here because the picture was turned down; with an acceptable picture the
    // target gets no text at all.
    EXPECT_EQ(target.text, u"caption");
}

TEST_F(X11SelectionTest, ADragThatLeavesOrIsRefusedDropsNothing) {
    Window native = 0;
    HWND top = shownWindow("Drop here", 60, 40, 200, 120, &native);
    RecordingTarget target;
    // The target takes part in the drag but gives no effect, which is how a drop target refuses.
    target.give = kDropEffectNone;
    ASSERT_EQ(RegisterDragDrop(top, &target), S_OK);
    OtherClient source(server.display());
    source.own("XdndSelection", {{"UTF8_STRING", "dragged words"}});
    source.start();
    const long from = static_cast<long>(source.window());
    const long utf8 = static_cast<long>(XInternAtom(peer.display(), "UTF8_STRING", False));
    sendDrag(native, "XdndEnter", from, 5L << 24, utf8, 0, 0);
    sendDrag(native, "XdndPosition", from, 0, (70L << 16) | 50, CurrentTime, 0);
    XClientMessageEvent status;
    ASSERT_TRUE(source.heardMessage(source.atom("XdndStatus"), [&] { pump(); }, &status));
    EXPECT_EQ(status.data.l[1] & 1, 0) << "refused";
    // The target still read the data on entering: the refusal lies in the effect it gave, not in
    // missing data.
    EXPECT_EQ(target.text, u"dragged words");
    sendDrag(native, "XdndDrop", from, 0, CurrentTime, 0, 0);
    XClientMessageEvent finished;
    ASSERT_TRUE(source.heardMessage(source.atom("XdndFinished"), [&] { pump(); }, &finished));
    // The source is told that the drag ended even though nothing was dropped, with the bit for
    // success clear; otherwise it would go on waiting.
    EXPECT_EQ(finished.data.l[1] & 1, 0);
    // A refused drop is not handed over; the target heard the drag leave.
    const std::vector<std::string> refused = {"enter 70,50", "over 70,50", "leave"};
    EXPECT_EQ(target.heard, refused);

    // A drag that leaves: its target hears so. A source of a version below 3 is not heard.
    target.heard.clear();
    target.give = kDropEffectCopy;
    // Version 2 in the top byte. Were this drag heard, the list would begin with "enter 70,50"
    // from the next message; the accepted one uses 80,50 so that the two can be told apart.
    sendDrag(native, "XdndEnter", from, 2L << 24, utf8, 0, 0);
    sendDrag(native, "XdndPosition", from, 0, (70L << 16) | 50, CurrentTime, 0);
    sendDrag(native, "XdndEnter", from, 5L << 24, utf8, 0, 0);
    sendDrag(native, "XdndPosition", from, 0, (80L << 16) | 50, CurrentTime, 0);
    sendDrag(native, "XdndLeave", from, 0, 0, 0, 0);
    ASSERT_TRUE(peer.display());
    // XdndLeave gets no reply, so the wait watches what the target has heard, with a limit in case
    // the call never comes.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (target.heard.size() < 3 && std::chrono::steady_clock::now() < end) pump();
    const std::vector<std::string> left = {"enter 80,50", "over 80,50", "leave"};
    EXPECT_EQ(target.heard, left);

    // More than three types: the source's type list names them.
    target.heard.clear();
    // The words from the drag before are still there and would make the check below pass without
    // anything being read.
    target.text.clear();
    // The usable type stands fourth, after three others, so it is missed unless more than three
    // entries of the list are read.
    const long listed[4] = {1, 2, 3, utf8};
    XChangeProperty(peer.display(), source.window(), XInternAtom(peer.display(), "XdndTypeList", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(listed), 4);
    XSync(peer.display(), False);
    // The lowest bit of the second word says that there are more than three types; the words for
    // types are left 0, so the property is the one place to find them.
    sendDrag(native, "XdndEnter", from, (5L << 24) | 1, 0, 0, 0);
    sendDrag(native, "XdndPosition", from, 0, (90L << 16) | 50, CurrentTime, 0);
    ASSERT_TRUE(source.heardMessage(source.atom("XdndStatus"), [&] { pump(); }, &status));
    EXPECT_EQ(target.text, u"dragged words");
    sendDrag(native, "XdndLeave", from, 0, 0, 0, 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (target.heard.size() < 3 && std::chrono::steady_clock::now() < until) pump();
    const std::vector<std::string> listedDrag = {"enter 90,50", "over 90,50", "leave"};
    EXPECT_EQ(target.heard, listedDrag);

    // A source that never gives its data is answered, refused, after one wait.
    target.heard.clear();
    OtherClient silent(server.display());
    // Two types are offered and neither is ever delivered. Waiting for both in turn would take two
    // full waits and break the bound checked below.
    silent.own("XdndSelection", {{"text/uri-list", "file:///x"}, {"UTF8_STRING", "x"}}, false);
    silent.start();
    const long quiet = static_cast<long>(silent.window());
    sendDrag(native, "XdndEnter", quiet, 5L << 24, static_cast<long>(silent.atom("text/uri-list")), utf8, 0);
    sendDrag(native, "XdndPosition", quiet, 0, (80L << 16) | 50, CurrentTime, 0);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(silent.heardMessage(silent.atom("XdndStatus"), [&] { pump(); }, &status));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2 * X11WindowSystem::kSelectionWaitMillis));
    EXPECT_EQ(status.data.l[1] & 1, 0);
    // Without data the target is not entered at all, so it has no leave to hear either.
    EXPECT_TRUE(target.heard.empty());
}
}  // namespace
