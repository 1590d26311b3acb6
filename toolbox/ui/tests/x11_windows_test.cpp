// A real window on an X server of the test's own: shown, its screen equal to its picture,
// clicked, turned with the wheel, typed into through XTEST, sized by the server and closed
// by the window manager's message.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "toolbox/alerts.h"
#include "toolbox/drawing_port.h"
#include "toolbox/solid_fills.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/ui/document_chooser.h"
#include "toolbox/ui/modal_windows.h"

#include "toolbox/tests/x11_peer.h"
#include "toolbox/ui/tests/x11_test_display.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/native_windows.h"
#include "toolbox/ui/tests/x11_pump.h"
#include "toolbox/ui/popup_menus.h"
#include "toolbox/ui/text_controls.h"
#include "toolbox/ui/windows.h"
#include "toolbox/ui/x11_windows.h"

namespace {
std::vector<std::string> gHeard;

// A pattern that differs in every row and column, so that a picture put in the wrong
// place or order shows.
void paintPattern(HWND w, uint32_t base) {
    PaintInfo ps;
    BeginPaint(w, &ps);
    Raster* r = WindowRaster(w);
    for (int32_t y = 0; y < r->height(); ++y)
        for (int32_t x = 0; x < r->width(); ++x)
            r->setRaw(x, y, base ^ static_cast<uint32_t>((x * 3) & 0xFF) ^ (static_cast<uint32_t>((y * 5) & 0xFF) << 8));
    EndPaint(w, &ps);
}

LRESULT topProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    switch (m) {
    case WM_PAINT: paintPattern(w, 0x400000); return 0;
    case WM_LBUTTONDOWN:
        gHeard.push_back("down " + std::to_string(static_cast<int16_t>(lp & 0xFFFF)) + "," +
                         std::to_string(static_cast<int16_t>(lp >> 16)));
        return 0;
    case WM_LBUTTONUP: gHeard.push_back("up"); return 0;
    case WM_MOUSEWHEEL: gHeard.push_back("wheel " + std::to_string(static_cast<int16_t>(wp >> 16))); return 0;
    case WM_KEYDOWN: gHeard.push_back("keydown " + std::to_string(wp)); return 0;
    case WM_CHAR: gHeard.push_back("char " + std::to_string(wp)); return 0;
    case WM_SIZE: gHeard.push_back("size " + std::to_string(lp & 0xFFFF) + "x" + std::to_string(lp >> 16)); break;
    case WM_CLOSE: gHeard.push_back("close"); return 0;
    default: break;
    }
    return DefWindowProcA(w, m, wp, lp);
}

LRESULT childProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    if (m == WM_PAINT) {
        paintPattern(w, 0xC000C0);
        return 0;
    }
    return DefWindowProcA(w, m, wp, lp);
}

class X11WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(x11.start());
        WindowClass c;
        c.proc = topProc;
        c.className = "X11Top";
        RegisterClassA(&c);
        c.proc = childProc;
        c.className = "X11Child";
        RegisterClassA(&c);
        gHeard.clear();
    }
    void TearDown() override {
        x11.stop();
        InputScriptClear();
    }

    // Reads, dispatches and puts until the condition holds, for a few seconds at most.
    bool pumpUntil(const std::function<bool()>& done) { return pumpX11Until(x11.system(), done); }

    // The window as the server shows it, against its picture; empty when they agree.
    std::string screenAgainstPicture(HWND w) {
        Raster picture, shot;
        ComposeWindowPicture(w, &picture);
        if (!peer.screenshot(x11.system().nativeWindowOf(w), &shot)) return "no screenshot";
        if (shot.width() != picture.width() || shot.height() != picture.height()) return "another size";
        for (int32_t y = 0; y < picture.height(); ++y)
            for (int32_t x = 0; x < picture.width(); ++x)
                if (shot.rgb(x, y) != picture.rgb(x, y))
                    return "first difference at " + std::to_string(x) + "," + std::to_string(y);
        return {};
    }

    bool heard(const std::string& what) {
        return pumpUntil([&] {
            for (const std::string& h : gHeard)
                if (h == what) return true;
            return false;
        });
    }

    Display* display() const { return peer.display(); }

    X11TestDisplay x11;
    X11Peer& peer = x11.peer();
};

TEST_F(X11WindowTest, AWindowIsShownClickedTypedIntoSizedAndClosed) {
    HWND top = CreateWindowExA(0, "X11Top", "Galley test", WS_VISIBLE, 40, 30, 200, 120, 0, 0, 0, nullptr);
    CreateWindowExA(0, "X11Child", "", WS_CHILD | WS_VISIBLE, 10, 10, 50, 20, top, 0, 0, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return NativeWindowOpen(top) && screenAgainstPicture(top).empty(); }))
        << screenAgainstPicture(top);
    EXPECT_EQ(peer.title(x11.system().nativeWindowOf(top)), "Galley test");
    // A popup is left alone by the window manager; the window is not.
    HWND popup = CreateWindowExA(0, "X11Child", "", WS_POPUP | WS_VISIBLE, 300, 30, 40, 60, 0, 0, 0, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return NativeWindowOpen(popup) && screenAgainstPicture(popup).empty(); }));
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display(), x11.system().nativeWindowOf(popup), &attributes));
    EXPECT_TRUE(attributes.override_redirect);
    ASSERT_TRUE(XGetWindowAttributes(display(), x11.system().nativeWindowOf(top), &attributes));
    EXPECT_FALSE(attributes.override_redirect);
    DestroyWindow(popup);

    // The window lies where its rectangle says: without a window manager nothing moves it.
    peer.moveTo(40 + 100, 30 + 60);
    peer.click(1);
    EXPECT_TRUE(heard("up"));
    EXPECT_EQ(gHeard.front(), "down 100,60");
    peer.click(5);
    EXPECT_TRUE(heard("wheel -120"));

    gHeard.clear();
    peer.typeKey(XK_a, true);
    peer.typeKey(XK_a, false);
    peer.typeKey(XK_Left, false);
    EXPECT_TRUE(heard("keydown 37"));
    const std::vector<std::string> typed = {"keydown 65", "char 65", "keydown 65", "char 97", "keydown 37"};
    EXPECT_EQ(gHeard, typed);

    // An edit field clicked and typed into takes the text: the click gives it the focus,
    // the whole text selected is replaced, and Backspace takes back a character.
    TextControlsRegisterClasses();
    HWND edit = CreateWindowExA(0, kEditClassName, "100%", WS_CHILD | WS_VISIBLE, 10, 80, 60, 14, top, 0, 0, nullptr);
    peer.moveTo(40 + 20, 30 + 85);
    peer.click(1);
    ASSERT_TRUE(pumpUntil([&] { return GetFocus() == edit; }));
    SendMessageA(edit, EM_SETSEL, 0, -1);
    peer.typeKey(XK_2, false);
    peer.typeKey(XK_0, false);
    peer.typeKey(XK_0, false);
    peer.typeKey(XK_BackSpace, false);
    // Control with a letter is a command, not typing: only the 3 after it is typed.
    peer.typeKeyWith(XK_Control_L, XK_c);
    peer.typeKeyWith(XK_Control_L, XK_v);
    peer.typeKey(XK_3, false);
    // Until the last key is taken: "200" shows before the Backspace is.
    EXPECT_TRUE(pumpUntil([&] {
        char text[16] = {};
        GetWindowTextA(edit, text, sizeof text);
        return std::string(text) == "203";
    }));
    char text[16] = {};
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_STREQ(text, "203");

    // Sized by another client, as a window manager would: the window follows, paints
    // again, and the server shows the new picture.
    gHeard.clear();
    XResizeWindow(display(), x11.system().nativeWindowOf(top), 300, 150);
    XFlush(display());
    EXPECT_TRUE(heard("size 300x150"));
    EXPECT_TRUE(pumpUntil([&] { return screenAgainstPicture(top).empty(); })) << screenAgainstPicture(top);
    SysRect r;
    GetClientRect(top, &r);
    EXPECT_EQ(r, (SysRect{0, 0, 300, 150}));
    // Moved by another client, as a window manager would: the window's rectangle follows
    // (where the server says it lies), and a click lands where it is now.
    XMoveWindow(display(), x11.system().nativeWindowOf(top), 90, 70);
    XFlush(display());
    EXPECT_TRUE(pumpUntil([&] {
        GetWindowRect(top, &r);
        return r == SysRect{90, 70, 390, 220};
    })) << r.left << "," << r.top;
    gHeard.clear();
    peer.moveTo(90 + 120, 70 + 50);
    peer.click(1);
    EXPECT_TRUE(heard("up"));
    EXPECT_EQ(gHeard.front(), "down 120,50");
    // Sized by the program: the X window follows and shows the whole new picture.
    SetWindowPos(top, 0, 40, 30, 260, 170, SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(pumpUntil([&] { return screenAgainstPicture(top).empty(); })) << screenAgainstPicture(top);
    // Placed by the program where it already lies, which the server never reports, then
    // sized by another client away and back: the size back is the user's, not the program's.
    SysRect placed;
    GetWindowRect(top, &placed);
    x11.system().place(top, placed);
    for (const auto& [width, height] : {std::pair{300, 150}, std::pair{260, 170}}) {
        gHeard.clear();
        XResizeWindow(display(), x11.system().nativeWindowOf(top), width, height);
        XFlush(display());
        EXPECT_TRUE(heard("size " + std::to_string(width) + "x" + std::to_string(height)));
        EXPECT_TRUE(pumpUntil([&] { return screenAgainstPicture(top).empty(); })) << screenAgainstPicture(top);
    }

    // The window manager's close comes as WM_CLOSE.
    peer.askToClose(x11.system().nativeWindowOf(top));
    EXPECT_TRUE(heard("close"));

    // A destroyed window takes its native window with it.
    const Window native = x11.system().nativeWindowOf(top);
    DestroyWindow(top);
    EXPECT_EQ(NativeWindowsSync(), 0);
    x11.system().sync();
    XWindowAttributes a;
    EXPECT_EQ(XGetWindowAttributes(display(), native, &a), 0) << "the X window is gone";
}

// The server's report of a move the program made is no move of another client's: a window
// the program moved on again before it heard of the first move stays where it went last.
TEST_F(X11WindowTest, AWindowMovedTwiceByTheProgramStaysWhereItWentLast) {
    HWND top = CreateWindowExA(0, "X11Top", "Galley test", WS_VISIBLE, 40, 30, 200, 120, 0, 0, 0, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return NativeWindowOpen(top) && screenAgainstPicture(top).empty(); }));
    for (int step = 1; step <= 3; ++step) {
        SCOPED_TRACE(step);
        // The first move reaches the server, which reports it; the second is the program's
        // alone when that report is read.
        SetWindowPos(top, 0, 40 + 20 * step, 30, 200, 120, SWP_NOZORDER | SWP_NOACTIVATE);
        NativeWindowsSync();
        x11.system().sync();
        const SysRect last{100 + 20 * step, 60, 300 + 20 * step, 180};
        SetWindowPos(top, 0, last.left, last.top, 200, 120, SWP_NOZORDER | SWP_NOACTIVATE);
        x11.system().readEvents(0);
        SysRect r;
        GetWindowRect(top, &r);
        EXPECT_EQ(r, last) << r.left << "," << r.top;
        EXPECT_TRUE(pumpUntil([&] {
            int x = 0, y = 0, w = 0, h = 0;
            return peer.placeOf(x11.system().nativeWindowOf(top), &x, &y, &w, &h) && x == last.left && y == last.top;
        }));
    }
    DestroyWindow(top);
}

// A person at the server, on a thread of its own while the program's modal loop runs: for
// each act, finds the question's window by its title, puts the pointer over it, acts there
// and waits for it to go (the next question comes in a new window).
using Act = std::function<void(X11Peer&, int x, int y, int width, int height)>;
class Person {
public:
    explicit Person(const std::string& display) : peer_(display) {}
    ~Person() { finish(); }
    void actOn(const std::string& title, std::vector<Act> acts) {
        finish();
        thread_ = std::thread([this, title, acts] {
            for (const Act& act : acts) {
                const Window w = peer_.findTopLevelTitled(title, 10000);
                if (!w) return;
                int x = 0, y = 0, width = 0, height = 0;
                peer_.placeOf(w, &x, &y, &width, &height);
                // Keys go to the window under the pointer (the server has no window manager).
                // Input that reaches a window in the moment it is shown, before the program
                // reads its events, may be dropped as a person's would be: the person tries
                // again while the window stays.
                for (int attempt = 0; attempt < 5; ++attempt) {
                    peer_.moveTo(x + 5, y + 5);
                    act(peer_, x, y, width, height);
                    if (peer_.waitGone(w, 2000)) break;
                }
            }
        });
    }
    void finish() {
        if (thread_.joinable()) thread_.join();
    }

private:
    X11Peer peer_;
    std::thread thread_;
};

// Where the n-th button from the right lies in a question's window (as it lays them out).
void clickButton(X11Peer& peer, int x, int y, int width, int height, int fromRight) {
    peer.moveTo(x + width - 16 - 42 - fromRight * (84 + 8), y + height - 16 - 12);
    peer.click(1);
}

TEST_F(X11WindowTest, AnAlertAsksInAWindowAndEachAnswerIsItsButton) {
    AlertSetResponder(ModalAlertResponder({{700, {"Save", "Cancel", "Don't Save"}}}));
    struct Case {
        const char* how;
        Act act;
        int16_t answer;
    };
    const std::vector<Case> cases = {
        {"Return", [](X11Peer& p, int, int, int, int) { p.typeKey(XK_Return, false); }, 1},
        {"Escape", [](X11Peer& p, int, int, int, int) { p.typeKey(XK_Escape, false); }, 2},
        {"the letter of Don't Save", [](X11Peer& p, int, int, int, int) { p.typeKey(XK_d, false); }, 3},
        {"a click on Save, rightmost", [](X11Peer& p, int x, int y, int w, int h) { clickButton(p, x, y, w, h, 0); }, 1},
        {"a click on Cancel", [](X11Peer& p, int x, int y, int w, int h) { clickButton(p, x, y, w, h, 1); }, 2},
        {"a click on Don't Save", [](X11Peer& p, int x, int y, int w, int h) { clickButton(p, x, y, w, h, 2); }, 3},
        {"the close box", [](X11Peer& p, int, int, int, int) {
             p.askToClose(p.findTopLevelTitled("Galley", 1000));
         }, 2},
    };
    Person person(x11.display());
    for (const Case& c : cases) {
        person.actOn("Galley", {c.act});
        EXPECT_EQ(ShowAlertWithText("Save changes to \"Leaflet\" before closing?", 0, 0, 700, 0), c.answer) << c.how;
        person.finish();
    }
    // An alert of another id asks OK and Cancel; one that only informs shows OK.
    person.actOn("Galley", {[](X11Peer& p, int, int, int, int) { p.typeKey(XK_Escape, false); }});
    EXPECT_EQ(ShowAlertWithText("Go on?", 0, 0, 701, 0), 2);
    person.finish();
    person.actOn("Galley", {[](X11Peer& p, int, int, int, int) { p.typeKey(XK_Escape, false); }});
    EXPECT_EQ(ShowMessageBox(512, 0, "Done.", 0), 1);
    person.finish();
    // Headless, the question cannot be shown: it answers as its cancel button.
    SetNativeWindowBackend(nullptr);
    EXPECT_EQ(ShowAlertWithText("Go on?", 0, 0, 700, 0), 2);
    AlertLogClear();
}

// Escape is the cancel button's key: with that button disabled it ends nothing, and the
// form goes on to its default button.
TEST_F(X11WindowTest, EscapeLeavesAFormWhoseCancelButtonIsDisabled) {
    ModalForm form;
    form.title = "Galley";
    ModalField cancel = ModalField::of(ModalField::kButton, 2, "Cancel");
    cancel.enabled = false;
    form.fields = {ModalField::of(ModalField::kButton, 1, "OK"), cancel};
    form.defaultButton = 1;
    form.cancelButton = 2;
    Person person(x11.display());
    person.actOn("Galley", {[](X11Peer& p, int, int, int, int) {
        p.typeKey(XK_Escape, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        p.typeKey(XK_Return, false);
    }});
    EXPECT_EQ(RunModalForm(form), 1);
    person.finish();
}

// A dialog of a text field, a check box and a popup whose OK is refused while the box is
// off; what it reads in its OK is what the person left.
class OptionsPane : public DialogPane {
public:
    OptionsPane() : DialogPane(900) {}
    int32_t handleEvent(DialogEvent& e) override {
        switch (e.code) {
        case kDlgEventTitle: return describe(e, "Options", true);
        case kDlgEventDefineItems:
            DlgDefineItem(1, DlgItemKind::button);
            DlgDefineItem(2, DlgItemKind::button);
            DlgDefineItem(3, DlgItemKind::text);
            DlgDefineItem(4, DlgItemKind::checkBox);
            DlgDefineItem(5, DlgItemKind::popup);
            return 1;
        case kDlgEventSetUp:
            DlgSetItemText(3, "abc");
            DlgSetItemText(4, "Wide");
            for (const char* name : {"C", "D"}) {
                int32_t added = 0;
                DlgListAddRow(5, kDlgRowEnd, &added);
                DlgListSetRowText(5, added, name);
            }
            DlgSetItemValue(5, 0);
            return 1;
        case kDlgEventItemHit: hits.push_back(e.item); return 1;
        case kDlgEventCheckOk:
            if (!DlgGetCheck(4)) {
                e.result = kDlgRefuse;
                ++refused;
            }
            return 1;
        case kDlgEventOk:
            text = DlgGetItemText(3);
            row = DlgGetItemValue(5);
            return 1;
        default: return 0;
        }
    }
    std::vector<int16_t> hits;
    int32_t refused = 0;
    std::string text;
    int32_t row = -1;
};

TEST_F(X11WindowTest, AModalDialogRunsInAWindowUntilItsOkIsTaken) {
    DlgSetPresenter(RunDialogWindow);
    Person person(x11.display());
    // The first text field opens with its text selected: typing replaces it. OK with the
    // box off is refused, and the dialog asks again.
    // The fields lie one under the other from the top: text, check box, popup.
    person.actOn("Options", {[](X11Peer& p, int, int, int, int) {
                                 p.typeKey(XK_x, false);
                                 p.typeKey(XK_y, false);
                                 p.typeKey(XK_Return, false);
                             },
                             [](X11Peer& p, int x, int y, int, int) {
                                 p.moveTo(x + 20, y + 16 + 30 + 10);
                                 p.click(1);
                                 p.moveTo(x + 100, y + 16 + 60 + 11);
                                 p.click(1);
                                 p.moveTo(x + 5, y + 5);
                                 p.typeKey(XK_Return, false);
                             }});
    OptionsPane pane;
    EXPECT_EQ(DlgRunModal(&pane), 1);
    person.finish();
    EXPECT_EQ(pane.refused, 1);
    EXPECT_EQ(pane.text, "xy");
    EXPECT_EQ(pane.row, 1);
    EXPECT_NE(std::find(pane.hits.begin(), pane.hits.end(), 4), pane.hits.end()) << "the check box's hit";
    DlgSetPresenter(nullptr);
    DialogLogClear();
}
// A dialog whose items have rectangles of their own, one a user item that paints itself.
class PlacedPane : public DialogPane {
public:
    PlacedPane() : DialogPane(901) {}
    static int32_t drawSwatch(int16_t item, const DialogEvent& e) {
        IntRect r{};
        if ((e.code != kUserItemDraw && e.code != kUserItemMouseDown) || !PortCurrent() || !DlgGetItemRect(item, &r))
            return 0;
        if (e.code == kUserItemMouseDown) {
            pressedAt = DlgValuePoint(e.value);
            DlgCallItemHit(item, 1, 0);
            return 1;
        }
        ++draws;
        PortSetForeColor(ColorRefOf(0x20, 0x80, 0x40));
        PaintPenRect(&r);
        return 1;
    }
    int32_t handleEvent(DialogEvent& e) override {
        switch (e.code) {
        case kDlgEventTitle: return describe(e, "Placed", true);
        case kDlgEventDefineItems:
            DlgDefineItem(1, DlgItemKind::button);
            DlgDefineItem(2, DlgItemKind::button);
            DlgDefineItem(3, DlgItemKind::user);
            DlgDefineItem(4, DlgItemKind::checkBox);
            return 1;
        case kDlgEventSetUp:
            DlgSetItemRect(1, IntRect{380, 150, 460, 174});
            DlgSetItemRect(2, IntRect{290, 150, 370, 174});
            DlgSetItemRect(3, IntRect{300, 20, 360, 60});
            DlgSetItemRect(4, IntRect{20, 90, 200, 112});
            DlgSetItemText(4, "Placed box");
            DlgInstallUserItem(3, drawSwatch, 0);
            return 1;
        case kDlgEventOk: checked = DlgGetCheck(4) != 0; return 1;
        case kDlgEventItemHit: hits.push_back(e.item); return 1;
        default: return 0;
        }
    }
    static inline int draws = 0;
    static inline SysPoint pressedAt{};
    std::vector<int16_t> hits;
    bool checked = false;
};

TEST_F(X11WindowTest, ADialogWindowShowsItsItemsAtTheirRectanglesAndDrawsUserItems) {
    DlgSetPresenter(RunDialogWindow);
    Person person(x11.display());
    uint32_t swatch = 0, beside = 0;
    int width = 0;
    person.actOn("Placed", {[&](X11Peer& p, int x, int y, int w, int) {
        width = w;
        const Window shown = p.findTopLevelTitled("Placed", 1000);
        Raster shot;
        for (int i = 0; i < 100 && swatch != 0x208040; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (p.screenshot(shown, &shot)) swatch = shot.rgb(330, 40), beside = shot.rgb(290, 40);
        }
        // The user item pressed, the check box where its rectangle says, then OK at its own place.
        p.moveTo(x + 310, y + 30);
        p.click(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        p.moveTo(x + 26, y + 100);
        p.click(1);
        p.moveTo(x + 420, y + 162);
        p.click(1);
    }});
    PlacedPane pane;
    EXPECT_EQ(DlgRunModal(&pane), 1);
    person.finish();
    EXPECT_EQ(swatch, 0x208040u) << "the user item drew itself";
    EXPECT_NE(beside, 0x208040u) << "only within its rectangle";
    EXPECT_GT(PlacedPane::draws, 0);
    EXPECT_EQ(width, 476) << "wide enough for the rightmost item";
    EXPECT_TRUE(pane.checked);
    EXPECT_EQ(PlacedPane::pressedAt.x, 310);
    EXPECT_EQ(PlacedPane::pressedAt.y, 30);
    EXPECT_NE(std::find(pane.hits.begin(), pane.hits.end(), 3), pane.hits.end()) << "the user item's hit";
    DlgSetPresenter(nullptr);
    DialogLogClear();
}

// A dialog of two pages in one pane area, each with a check box of the same number.
class BoxPage : public DialogPane {
public:
    // The dialog owns its pages: what a page read at OK goes to `checked`.
    BoxPage(const char* title, bool* checked) : DialogPane(903), title_(title), checked_(checked) {}
    int32_t handleEvent(DialogEvent& e) override {
        switch (e.code) {
        case kDlgEventTitle: return describe(e, title_);
        case kDlgEventDefineItems: DlgDefineItem(4, DlgItemKind::checkBox); return 1;
        case kDlgEventSetUp: DlgSetItemText(4, title_); return 1;
        case kDlgEventOk: *checked_ = DlgGetCheck(4) != 0; return 1;
        default: return 0;
        }
    }

private:
    const char* title_;
    bool* checked_;
};

class PagedPane : public DialogPane {
public:
    PagedPane() : DialogPane(902) {}
    int32_t handleEvent(DialogEvent& e) override {
        switch (e.code) {
        case kDlgEventTitle: return describe(e, "Paged", true);
        case kDlgEventDefineItems:
            DlgDefineItem(1, DlgItemKind::button);
            DlgDefineItem(2, DlgItemKind::button);
            DlgDefineItem(3, DlgItemKind::paneArea);
            return 1;
        case kDlgEventSetUp:
            DlgAddPane(3, new BoxPage("First", &firstChecked));
            DlgAddPane(3, new BoxPage("Second", &secondChecked));
            DlgSetPane(3, 0);
            return 1;
        case kDlgEventOk: shown = DlgGetPane(3); return 1;
        default: return 0;
        }
    }
    bool firstChecked = false, secondChecked = false;
    int32_t shown = -1;
};

TEST_F(X11WindowTest, APaneAreaOfSeveralPagesOffersThemInAChoice) {
    DlgSetPresenter(RunDialogWindow);
    Person person(x11.display());
    // The choice of pages comes first, the shown page's box under it.
    person.actOn("Paged", {[](X11Peer& p, int x, int y, int, int) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        p.moveTo(x + 40, y + 16 + 11);
        p.click(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        p.moveTo(x + 20, y + 16 + 30 + 10);
        p.click(1);
        p.moveTo(x + 5, y + 5);
        p.typeKey(XK_Return, false);
    }});
    PagedPane pane;
    EXPECT_EQ(DlgRunModal(&pane), 1);
    person.finish();
    EXPECT_EQ(pane.shown, 1) << "the second page was chosen";
    EXPECT_FALSE(pane.firstChecked) << "the first page's box was out of sight";
    EXPECT_TRUE(pane.secondChecked) << "the box of the page shown";
    DlgSetPresenter(nullptr);
    DialogLogClear();
}

TEST_F(X11WindowTest, AFileDialogTakesThePathTypedInItsWindow) {
    Person person(x11.display());
    // The field opens with the folder and a name selected: what is typed replaces it.
    person.actOn("Save", {[](X11Peer& p, int, int, int, int) {
        for (KeySym key : {XK_slash, XK_t, XK_m, XK_p, XK_slash, XK_a}) p.typeKey(key, false);
        p.typeKey(XK_BackSpace, false);
        p.typeKey(XK_b, false);
        p.typeKey(XK_Return, false);
    }});
    std::string chosen;
    EXPECT_TRUE(ModalFileDialog(true, "Save the layout as:", ".gdoc", "/home", &chosen));
    person.finish();
    EXPECT_EQ(chosen, "/tmp/b");
    // A name the caller offers stands in the folder, and Return takes it.
    person.actOn("Save", {[](X11Peer& p, int, int, int, int) { p.typeKey(XK_Return, false); }});
    chosen = "Layout 1_1.eps";
    EXPECT_TRUE(ModalFileDialog(true, "", ".eps", "/home", &chosen));
    person.finish();
    EXPECT_EQ(chosen, "/home/Layout 1_1.eps");
    person.actOn("Open", {[](X11Peer& p, int, int, int, int) { p.typeKey(XK_Escape, false); }});
    chosen = "kept";
    EXPECT_FALSE(ModalFileDialog(false, "", ".gdoc", "/home", &chosen));
    person.finish();
    EXPECT_EQ(chosen, "kept") << "a cancelled dialog chooses nothing";
}
}  // namespace

// A floating palette: a field whose Return is heard, a button, and a list whose rows are
// dragged; what lies under the pointer as a drag goes on is where a drop would go.
class FloatingPane : public DialogPane {
public:
    FloatingPane() : DialogPane(902) {}
    int32_t handleEvent(DialogEvent& e) override {
        switch (e.code) {
        case kDlgEventTitle: return describe(e, "Floating", true);
        case kDlgEventDefineItems:
            DlgDefineItem(3, DlgItemKind::text);
            DlgDefineItem(4, DlgItemKind::button);
            DlgDefineItem(5, DlgItemKind::list);
            return 1;
        case kDlgEventSetUp:
            DlgSetItemRect(3, IntRect{20, 20, 200, 42});
            DlgSetItemRect(4, IntRect{220, 20, 300, 44});
            DlgSetItemText(4, "Apply");
            DlgSetItemRect(5, IntRect{20, 60, 200, 110});
            for (const char* name : {"Alpha", "Beta"}) {
                int32_t added = 0;
                DlgListAddRow(5, kDlgRowEnd, &added);
                DlgListSetRowText(5, added, name);
            }
            return 1;
        case kDlgEventItemHit: heard.push_back("hit " + std::to_string(e.item)); return 1;
        case kDlgEventEnter: heard.push_back("enter " + DlgGetItemText(3)); return 1;
        case kDlgEventClosing: heard.push_back("closing"); return 1;
        case kDlgEventClose: heard.push_back("close"); return 1;
        case kDlgEventListPopup: {
            // The row's popup, shown where the request says.
            heard.push_back("popup " + std::to_string(e.detail));
            HMENU menu = MenuNew();
            MenuAppendItem(menu, "Rename");
            MenuEnableCommand(menu, MenuAppendItem(menu, "Greyed"), false);
            MenuAppendItem(menu, "Delete");
            heard.push_back("chose " + std::to_string(MenuPopUp(menu, *reinterpret_cast<const SysPoint*>(e.extra))));
            MenuDispose(menu);
            return 1;
        }
        case kDlgEventListMouseMoved:
        case kDlgEventListMouseUp: {
            SysPoint at{};
            GetCursorPos(&at);
            (e.code == kDlgEventListMouseUp ? releasedOver : movedOver) = WindowFromPoint(at);
            return 1;
        }
        default: return 0;
        }
    }
    static inline std::vector<std::string> heard;
    static inline HWND movedOver = 0, releasedOver = 0;
};

bool heardFloating(const std::string& what) {
    return std::find(FloatingPane::heard.begin(), FloatingPane::heard.end(), what) != FloatingPane::heard.end();
}

// A popup showing the colour chosen in the list at its side, and a list of the same rows
// that shows a menu attached to it as its face, at the same size.
class AttachedFacePane : public DialogPane {
public:
    AttachedFacePane() : DialogPane(903) {}
    static constexpr int16_t kPopup = 3, kList = 5;
    static constexpr int32_t kTop = 20, kListTop = 60, kHeight = 22;
    int32_t handleEvent(DialogEvent& e) override {
        switch (e.code) {
        case kDlgEventTitle: return describe(e, "Faces", true);
        case kDlgEventDefineItems:
            DlgDefineItem(kPopup, DlgItemKind::popup);
            DlgDefineItem(kList, DlgItemKind::list);
            return 1;
        case kDlgEventSetUp:
            DlgSetItemRect(kPopup, IntRect{20, kTop, 200, kTop + kHeight});
            DlgSetItemRect(kList, IntRect{20, kListTop, 200, kListTop + kHeight});
            for (int16_t item : {kPopup, kList})
                for (const char* name : {"Paper", "Red", "Blue"}) {
                    int32_t added = 0;
                    DlgListAddRow(item, kDlgRowEnd, &added);
                    DlgListSetRowText(item, added, name);
                }
            return 1;
        default: return 0;
        }
    }
};

// The list with a menu attached draws as a popup: in the first-entry mode its face is the
// menu's first entry of text, whatever row it has chosen; in the chosen-entry mode, its
// chosen row. Each face is drawn pixel for pixel as a popup showing that row.
TEST_F(X11WindowTest, AnAttachedMenuIsTheFaceOfItsItem) {
    DlgSetModelessPresenter(ModelessPresenter{ShowDialogWindow, HideDialogWindow});
    DialogRecord* dialog = DlgOpenModeless(new AttachedFacePane);
    ASSERT_TRUE(dialog);
    const HWND window = DialogWindowOf(dialog);
    ASSERT_TRUE(window);
    ASSERT_TRUE(pumpUntil([&] { return NativeWindowOpen(window); }));
    using P = AttachedFacePane;
    auto inDialog = [&](const std::function<void()>& act) {
        DialogRecord* previous = DlgSetCurrent(dialog);
        act();
        DlgRestoreCurrent(previous);
    };
    // Whether the two items look alike once the window has drawn them again.
    auto alike = [&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
        pumpUntil([&] { return std::chrono::steady_clock::now() >= until; });
        Raster shot;
        ComposeWindowPicture(window, &shot);
        if (shot.width() < 200 || shot.height() < P::kListTop + P::kHeight) return false;
        for (int32_t y = 0; y < P::kHeight; ++y)
            for (int32_t x = 20; x < 200; ++x)
                if (shot.rgb(x, P::kTop + y) != shot.rgb(x, P::kListTop + y)) return false;
        return true;
    };
    HMENU face = 0;
    inDialog([&] {
        DlgSetItemValue(P::kPopup, 1);  // "Red"
        DlgListSelectRow(P::kList, 2);  // "Blue"
        face = MenuNew();
        MenuAppendItem(face, "");  // a swatch's entry, with no text of its own
        MenuAppendItem(face, "Red");
        MenuAppendItem(face, "Other");
        MenuSetMode(face, kMenuModeFirstEntry);
        ASSERT_TRUE(DlgAttachPopupMenu(P::kList, face));
    });
    EXPECT_TRUE(alike()) << "the list shows the menu's \"Red\" as a popup would";
    inDialog([&] { MenuSetMode(face, kMenuModeChosenEntry); });
    EXPECT_FALSE(alike()) << "now its own chosen row, \"Blue\"";
    inDialog([&] { DlgSetItemValue(P::kPopup, 2); });
    EXPECT_TRUE(alike()) << "both show \"Blue\"";
    // Nothing chosen and no entry of text: the face is a popup's with nothing chosen.
    inDialog([&] {
        DlgSetItemValue(P::kPopup, -1);
        DlgListSelectRow(P::kList, -1);
        MenuClear(face);
        MenuAppendItem(face, "");
        MenuSetMode(face, kMenuModeFirstEntry);
    });
    EXPECT_TRUE(alike());
    DlgClose(dialog);
    HideDialogWindows();
    DlgSetModelessPresenter(ModelessPresenter{});
}

TEST_F(X11WindowTest, AModelessDialogFloatsInAWindowOfItsOwnWithoutALoopOfItsOwn) {
    FloatingPane::heard.clear();
    FloatingPane::movedOver = FloatingPane::releasedOver = 0;
    // Headless as before without the presenter: a record, no window.
    DialogRecord* bare = DlgOpenModeless(new FloatingPane);
    ASSERT_TRUE(bare);
    EXPECT_EQ(DialogWindowOf(bare), 0);
    DlgClose(bare);
    FloatingPane::heard.clear();

    DlgSetModelessPresenter(ModelessPresenter{ShowDialogWindow, HideDialogWindow});
    DialogRecord* dialog = DlgOpenModeless(new FloatingPane);
    ASSERT_TRUE(dialog);
    const HWND palette = DialogWindowOf(dialog);
    ASSERT_TRUE(palette);
    EXPECT_EQ(DialogOfWindow(palette), dialog) << "the window names its dialog";
    EXPECT_EQ(DialogOfWindow(0), nullptr);
    SysRect at{};
    GetWindowRect(palette, &at);
    // Another window below the palette, where a drag out of it ends.
    HWND target = CreateWindowExA(0, "X11Top", "Target", WS_VISIBLE, at.left, at.bottom + 40, 300, 150, 0, 0, 0, nullptr);
    const SysPoint drop{at.left + 150, at.bottom + 40 + 75};
    ASSERT_TRUE(pumpUntil([&] { return NativeWindowOpen(palette) && NativeWindowOpen(target); }));
    char title[64] = {};
    GetWindowTextA(palette, title, sizeof title);
    EXPECT_STREQ(title, "Floating");
    EXPECT_GE(at.right - at.left, 300) << "as wide as its items";

    // Typed into its field and taken with Return; its button is the dialog's own.
    peer.moveTo(at.left + 40, at.top + 30);
    peer.click(1);
    peer.typeKey(XK_7, false);
    peer.typeKey(XK_5, false);
    peer.typeKey(XK_Return, false);
    EXPECT_TRUE(pumpUntil([] { return heardFloating("enter 75"); }));
    peer.moveTo(at.left + 250, at.top + 30);
    peer.click(1);
    EXPECT_TRUE(pumpUntil([] { return heardFloating("hit 4"); }));
    EXPECT_TRUE(DialogWindowOf(dialog)) << "no button ends a modeless dialog";

    // A row pressed, dragged out over another window and let go there: the pointer and
    // the window under it are the real ones all the way.
    const std::string name = x11.display();
    std::thread person([name, at, drop] {
        X11Peer hand(name);
        hand.moveTo(at.left + 40, at.top + 60 + 2 + 16 + 6);
        XTestFakeButtonEvent(hand.display(), 1, True, 0);
        XFlush(hand.display());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (int step = 1; step <= 5; ++step) {
            hand.moveTo(at.left + 40 + (drop.x - at.left - 40) * step / 5, at.top + 85 + (drop.y - at.top - 85) * step / 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        XTestFakeButtonEvent(hand.display(), 1, False, 0);
        XFlush(hand.display());
    });
    EXPECT_TRUE(pumpUntil([] { return FloatingPane::releasedOver != 0; }));
    person.join();
    EXPECT_EQ(FloatingPane::releasedOver, target) << "released over the other window";
    EXPECT_EQ(FloatingPane::movedOver, target) << "followed while held";
    {
        DlgPaneScope scope(dialog->main());
        EXPECT_EQ(DlgListSelectedRows(5), std::vector<int32_t>{1}) << "the pressed row is chosen";
    }

    // The right button on the first row asks for that row's popup, which shows its rows
    // in a window at the pointer: the greyed one takes no click, the third is chosen.
    MenuSetResponder(ModalPopupMenu);
    const SysPoint rowPoint{at.left + 40, at.top + 60 + 2 + 6};
    std::thread chooser([name, rowPoint] {
        X11Peer hand(name);
        hand.moveTo(rowPoint.x, rowPoint.y);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        XTestFakeButtonEvent(hand.display(), 3, True, 0);
        XTestFakeButtonEvent(hand.display(), 3, False, 0);
        XFlush(hand.display());
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        for (const int row : {1, 2}) {
            hand.moveTo(rowPoint.x + 60, rowPoint.y + 8 + 26 * row + 12);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            hand.click(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    });
    EXPECT_TRUE(pumpUntil([] { return heardFloating("chose 3"); }));
    chooser.join();
    MenuSetResponder(nullptr);
    EXPECT_TRUE(heardFloating("popup 0")) << "the row under the mouse";
    EXPECT_FALSE(heardFloating("chose 2"));
    {
        DlgPaneScope scope(dialog->main());
        EXPECT_EQ(DlgListSelectedRows(5), std::vector<int32_t>{1}) << "the popup leaves the selection";
    }

    // Closed by its window: it hears that it closes, and its window goes with it.
    peer.askToClose(x11.system().nativeWindowOf(palette));
    EXPECT_TRUE(pumpUntil([] { return heardFloating("close"); }));
    EXPECT_TRUE(heardFloating("closing"));
    EXPECT_FALSE(IsWindow(palette));
    // Opened again it comes back where it was; closed by the program, its window goes.
    DialogRecord* again = DlgOpenModeless(new FloatingPane);
    const HWND second = DialogWindowOf(again);
    ASSERT_TRUE(second);
    SysRect back{};
    GetWindowRect(second, &back);
    EXPECT_EQ(back.left, at.left);
    EXPECT_EQ(back.top, at.top);
    ASSERT_TRUE(pumpUntil([&] { return NativeWindowOpen(second); }));
    DlgClose(again);
    EXPECT_FALSE(IsWindow(second));
    EXPECT_TRUE(pumpUntil([&] { return !NativeWindowOpen(second); }));
    // The presenter taken away with a palette open: its window goes, its dialog stays.
    DialogRecord* left = DlgOpenModeless(new FloatingPane);
    const HWND third = DialogWindowOf(left);
    ASSERT_TRUE(third);
    HideDialogWindows();
    EXPECT_FALSE(IsWindow(third));
    EXPECT_EQ(DialogWindowOf(left), 0);
    DlgSetModelessPresenter(ModelessPresenter{});
    DlgClose(left);
    DestroyWindow(target);
}

// A floating dialog that gives its window size limits: six stacked fields, or one.
class LimitedPane : public DialogPane {
public:
    LimitedPane() : DialogPane(906) {}
    int32_t handleEvent(DialogEvent& e) override {
        switch (e.code) {
        case kDlgEventTitle:
            if (auto* d = reinterpret_cast<DialogPaneDescription*>(e.value)) d->windowEvents = 1;
            return describe(e, "Limited", true);
        case kDlgEventDefineItems:
            for (int16_t i = 1; i <= 6; ++i) DlgDefineItem(i, DlgItemKind::text);
            return 1;
        case kDlgEventSetUp:
            for (int16_t i = 2; i <= 6; ++i) DlgShowItem(i, !few);
            return 1;
        case kDlgEventSizeLimits:
            if (auto* size = reinterpret_cast<int32_t*>(e.value)) std::copy(limits, limits + 4, size);
            return 1;
        default: return 0;
        }
    }
    static inline int32_t limits[4] = {};
    static inline bool few = false;
};

// The size limits a dialog answers hold its window's inside: never narrower or lower than
// the least, no larger than the greatest unless its fields need the room; without limits
// the window takes its form's size.
TEST_F(X11WindowTest, AFloatingDialogsSizeLimitsHoldItsWindowAroundItsFields) {
    DlgSetModelessPresenter(ModelessPresenter{ShowDialogWindow, HideDialogWindow});
    struct Case {
        int32_t limits[4];
        bool few;
        int32_t width, height;  // 0: the form's own
        const char* why;
    };
    const auto inside = [&](const int32_t (&limits)[4], bool few) {
        std::copy(limits, limits + 4, LimitedPane::limits);
        LimitedPane::few = few;
        DialogRecord* dialog = DlgOpenModeless(new LimitedPane);
        SysRect r{};
        if (HWND w = DialogWindowOf(dialog)) {
            pumpUntil([&] { return NativeWindowOpen(w); });
            GetClientRect(w, &r);
        }
        DlgClose(dialog);
        return SysPoint{r.right, r.bottom};
    };
    const SysPoint many = inside({0, 0, 0, 0}, false), one = inside({0, 0, 0, 0}, true);
    ASSERT_GT(many.y, one.y);
    const Case cases[] = {
        {{926, 51, 926, 51}, true, 926, std::max<int32_t>(51, one.y), "one field: the fixed size"},
        {{926, 51, 926, 51}, false, 926, many.y, "six fields: the greatest height gives way"},
        {{0, 0, 200, 0}, true, one.x, one.y, "a greatest width below the fields' gives way"},
        {{0, 400, 0, 0}, true, one.x, 400, "the least height"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const SysPoint got = inside(c.limits, c.few);
        EXPECT_EQ(got.x, c.width);
        EXPECT_EQ(got.y, c.height);
    }
    DlgSetModelessPresenter(ModelessPresenter{});
}

// A list of owner-drawn rows: each row is drawn by its owner at the height it measured, in
// the colour its data names, and a click on a row (22 pixels high) chooses that row.
class SwatchListPane : public DialogPane {
public:
    SwatchListPane() : DialogPane(905) {}
    int32_t handleEvent(DialogEvent& e) override {
        switch (e.code) {
        case kDlgEventTitle: return describe(e, "Swatches", true);
        case kDlgEventDefineItems:
            DlgDefineItem(1, DlgItemKind::button);
            DlgDefineItem(2, DlgItemKind::button);
            DlgDefineItem(5, DlgItemKind::list);
            return 1;
        case kDlgEventSetUp:
            DlgSetItemRect(1, IntRect{380, 150, 460, 174});
            DlgSetItemRect(2, IntRect{290, 150, 370, 174});
            DlgSetItemRect(5, IntRect{20, 20, 220, 120});
            for (const uint32_t colour : kColours) {
                int32_t row = 0;
                DlgListAddRow(5, kDlgRowEnd, &row);
                DlgListSetRowText(5, row, "text that an owner-drawn row does not show");
                DlgListSetRowData(5, row, colour);
            }
            DlgListSelectRow(5, 0);
            DlgListSetRowDrawer(5, [](int16_t, int32_t, const OwnerDrawItem& d) {
                const uint32_t c = static_cast<uint32_t>(d.itemData);
                FillRectWithColour(d.dc, d.rect, ColorRefOf(uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)));
                // A selected row is framed in black.
                if (d.state & kOwnerStateSelected) FrameRectWithColour(d.dc, d.rect, 0);
            }, 22);
            return 1;
        case kDlgEventOk: chosen = DlgListSelectedRows(5); return 1;
        default: return 0;
        }
    }
    static constexpr uint32_t kColours[] = {0xC02020, 0x20A040, 0x2040C0};
    std::vector<int32_t> chosen;
};

TEST_F(X11WindowTest, AnOwnerDrawnListShowsTheRowsItsOwnerDraws) {
    DlgSetPresenter(RunDialogWindow);
    Person person(x11.display());
    Raster before, after;
    // A pixel of a screenshot (none yet: a colour no row has).
    auto pixel = [](const Raster& shot, int32_t x, int32_t y) {
        return x < shot.width() && y < shot.height() ? shot.rgb(x, y) : 0xFF000000u;
    };
    person.actOn("Swatches", {[&](X11Peer& p, int x, int y, int, int) {
        const Window shown = p.findTopLevelTitled("Swatches", 1000);
        for (int i = 0; i < 100 && pixel(before, 120, 22 + 2 * 22 + 11) != 0x2040C0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            p.screenshot(shown, &before);
        }
        // The third row chosen: its frame shows before OK.
        p.moveTo(x + 120, y + 22 + 2 * 22 + 11);
        p.click(1);
        for (int i = 0; i < 100 && pixel(after, 22, 22 + 2 * 22 + 11) != 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            p.screenshot(shown, &after);
        }
        p.moveTo(x + 420, y + 162);
        p.click(1);
    }});
    SwatchListPane pane;
    EXPECT_EQ(DlgRunModal(&pane), 1);
    person.finish();
    for (int32_t row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        const int32_t middle = 22 + row * 22 + 11;
        EXPECT_EQ(pixel(before, 120, middle), SwatchListPane::kColours[row]) << "the row's own colour";
        EXPECT_EQ(pixel(before, 22, middle), row == 0 ? 0u : SwatchListPane::kColours[row]) << "the selected row framed";
    }
    EXPECT_EQ(pixel(before, 120, 22 + 3 * 22 + 11), 0xFFFFFFu) << "the list's background below the rows";
    EXPECT_EQ(pixel(after, 22, 22 + 2 * 22 + 11), 0u) << "the chosen row drawn selected";
    EXPECT_EQ(pixel(after, 22, 22 + 11), SwatchListPane::kColours[0]) << "the first row no longer selected";
    EXPECT_EQ(pane.chosen, (std::vector<int32_t>{2}));
    DlgSetPresenter(nullptr);
    DialogLogClear();
}

// The document chooser in its window: a folder row opens the folder, a document's row puts
// its path into the field, and Open takes it; Escape chooses nothing.
TEST_F(X11WindowTest, TheDocumentChooserOpensAFolderAndTakesTheDocumentClicked) {
    namespace fs = std::filesystem;
    const std::string folder = "/tmp/galley-chooser-" + std::to_string(getpid());
    fs::remove_all(folder);
    fs::create_directories(folder + "/Projects");
    std::ofstream(folder + "/Projects/Brochure.gly") << "document";
    std::ofstream(folder + "/Projects/notes.txt") << "text";
    DocumentChooserSetup setup;
    setup.suffixes = {".gly"};
    setup.folder = folder;
    // Rows: the prompt and the folder's line above the list, each 16 pixels with 8 between.
    const int rowTop = 16 + 16 + 8 + 16 + 8 + 2;
    Person person(x11.display());
    person.actOn("Open", {[&](X11Peer& p, int x, int y, int, int) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        p.moveTo(x + 60, y + rowTop + 16 + 8);  // "Projects/"
        p.click(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        p.moveTo(x + 60, y + rowTop + 16 + 8);  // then "Brochure.gly" in it
        p.click(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        p.moveTo(x + 5, y + 5);
        p.typeKey(XK_Return, false);
    }});
    std::string chosen;
    EXPECT_TRUE(ModalDocumentChooser(setup, &chosen));
    person.finish();
    EXPECT_EQ(chosen, folder + "/Projects/Brochure.gly");
    person.actOn("Open", {[](X11Peer& p, int, int, int, int) { p.typeKey(XK_Escape, false); }});
    chosen = "kept";
    EXPECT_FALSE(ModalDocumentChooser(setup, &chosen));
    person.finish();
    EXPECT_EQ(chosen, "kept");
    fs::remove_all(folder);
}

// A folder of more documents than the chooser's list shows: the wheel scrolls the rows,
// and a click takes the row shown under the mouse, not the row that was first before.
TEST_F(X11WindowTest, TheDocumentChooserScrollsAFullFolderWithTheWheel) {
    namespace fs = std::filesystem;
    const std::string folder = "/tmp/galley-chooser-full-" + std::to_string(getpid());
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (int i = 0; i < 30; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/doc%02d.gly", i);
        std::ofstream(folder + name) << "document";
    }
    DocumentChooserSetup setup;
    setup.suffixes = {".gly"};
    setup.folder = folder;
    const int rowTop = 16 + 16 + 8 + 16 + 8 + 2;
    Person person(x11.display());
    person.actOn("Open", {[&](X11Peer& p, int x, int y, int, int) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        p.moveTo(x + 60, y + rowTop + 8);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        p.click(5);  // one notch down: three rows on
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        p.click(1);  // the top row shown: row 3 ("../", then doc00 on)
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        p.moveTo(x + 5, y + 5);
        p.typeKey(XK_Return, false);
    }});
    std::string chosen;
    EXPECT_TRUE(ModalDocumentChooser(setup, &chosen));
    person.finish();
    EXPECT_EQ(chosen, folder + "/doc02.gly");
    fs::remove_all(folder);
}

// Owner-drawn rows of a list that holds more than it shows: the wheel scrolls them, a click
// chooses the row shown under the mouse, and the list keeps its scroll once the dialog has
// heard the click.
class LongSwatchListPane : public DialogPane {
public:
    LongSwatchListPane() : DialogPane(906) {}
    int32_t handleEvent(DialogEvent& e) override {
        switch (e.code) {
        case kDlgEventTitle: return describe(e, "Long swatches", true);
        case kDlgEventDefineItems:
            DlgDefineItem(1, DlgItemKind::button);
            DlgDefineItem(2, DlgItemKind::button);
            DlgDefineItem(5, DlgItemKind::list);
            return 1;
        case kDlgEventSetUp:
            DlgSetItemRect(1, IntRect{380, 150, 460, 174});
            DlgSetItemRect(2, IntRect{290, 150, 370, 174});
            DlgSetItemRect(5, IntRect{20, 20, 220, 120});  // four rows of 22 pixels show
            for (int32_t i = 0; i < kRows; ++i) {
                int32_t row = 0;
                DlgListAddRow(5, kDlgRowEnd, &row);
                DlgListSetRowData(5, row, colourOf(i));
            }
            DlgListSetRowDrawer(5, [](int16_t, int32_t, const OwnerDrawItem& d) {
                const uint32_t c = static_cast<uint32_t>(d.itemData);
                FillRectWithColour(d.dc, d.rect, ColorRefOf(uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)));
            }, 22);
            return 1;
        case kDlgEventOk: chosen = DlgListSelectedRows(5); return 1;
        default: return 0;
        }
    }
    static constexpr int32_t kRows = 10;
    static uint32_t colourOf(int32_t row) { return 0x102030u + static_cast<uint32_t>(row) * 0x140A00u; }
    std::vector<int32_t> chosen;
};

TEST_F(X11WindowTest, AScrolledOwnerDrawnListChoosesTheRowShownAndKeepsItsScroll) {
    DlgSetPresenter(RunDialogWindow);
    Person person(x11.display());
    Raster scrolled, clicked;
    auto pixel = [](const Raster& shot, int32_t x, int32_t y) {
        return x < shot.width() && y < shot.height() ? shot.rgb(x, y) : 0xFF000000u;
    };
    const int32_t topMiddle = 22 + 11;
    person.actOn("Long swatches", {[&](X11Peer& p, int x, int y, int, int) {
        const Window shown = p.findTopLevelTitled("Long swatches", 1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        p.moveTo(x + 120, y + topMiddle);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        p.click(5);  // one notch down: three rows on
        for (int i = 0; i < 100 && pixel(scrolled, 120, topMiddle) != LongSwatchListPane::colourOf(3); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            p.screenshot(shown, &scrolled);
        }
        p.click(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        p.screenshot(shown, &clicked);
        p.moveTo(x + 420, y + 162);
        p.click(1);
    }});
    LongSwatchListPane pane;
    EXPECT_EQ(DlgRunModal(&pane), 1);
    person.finish();
    EXPECT_EQ(pixel(scrolled, 120, topMiddle), LongSwatchListPane::colourOf(3)) << "scrolled by three rows";
    EXPECT_EQ(pixel(clicked, 120, topMiddle), LongSwatchListPane::colourOf(3)) << "the scroll kept after the click";
    EXPECT_EQ(pane.chosen, (std::vector<int32_t>{3}));
    DlgSetPresenter(nullptr);
    DialogLogClear();
}
