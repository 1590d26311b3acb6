// The frame's menu bar without a display: titles opened by a click and by Alt, the keys of
// an open menu, greyed rows that choose nothing, clicks elsewhere, and the accelerators.
#include "toolbox/ui/menu_bar_window.h"

#include <gtest/gtest.h>

#include <vector>

#include "toolbox/clipboard.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/menu_bar.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/text_controls.h"
#include "toolbox/ui/window_messages.h"
#include "toolbox/ui/windows.h"

namespace {

LPARAM at(int32_t x, int32_t y) { return static_cast<LPARAM>((y << 16) | (x & 0xFFFF)); }

class MenuBarWindow : public ::testing::Test {
protected:
    void SetUp() override {
        WindowClass c;
        c.proc = DefWindowProcA;
        c.className = "MenuBarTestFrame";
        RegisterClassA(&c);
        frame = CreateWindowExA(0, "MenuBarTestFrame", "Frame", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400, 0, 0, 0, nullptr);
        other = CreateWindowExA(0, "MenuBarTestFrame", "", WS_CHILD | WS_VISIBLE, 0, 100, 600, 300, frame, 0, 0, nullptr);
        // Alpha: One, a separator, Two (greyed), Three; Beta: Four.
        const uint16_t alpha = MenuBarNewCommandId(), beta = MenuBarNewCommandId();
        const HMENU a = MenuBarNewSubmenu(), b = MenuBarNewSubmenu();
        MenuBarAppendItem(mainMenuBar, alpha, "Alpha");
        MenuBarAppendItem(mainMenuBar, beta, "Beta");
        MenuBarAttachSubmenu(mainMenuBar, alpha, a);
        MenuBarAttachSubmenu(mainMenuBar, beta, b);
        MenuBarAppendItem(a, 10, "One");
        MenuBarAppendBlank(a, MenuBarNewCommandId());
        MenuBarAppendItem(a, 11, "Two");
        MenuBarAppendItem(a, 12, "Three");
        MenuBarAppendItem(b, 20, "Four");
        MenuBarOwner owner{[this] {
                               ++refreshes;
                               EnableMenuItem(mainMenuBar, 11, false);
                           },
                           [this](uint16_t id) {
                               chosen.push_back(id);
                               bytes.push_back(EventModifierByte());
                           },
                           [this] { ++openings; }};
        bar = MenuBarWindowCreate(frame, mainMenuBar, std::move(owner),
                                  {{'S', kModControl, 10}, {'S', kModControl | kModShift, 12}, {VK_F1 + 4, kModControl, 20}});
        ASSERT_TRUE(bar);
    }
    void TearDown() override {
        WindowsReset();
        MessageQueueReset();
        MenuBarReset();
        ClipboardReset();
    }
    // A message as the main loop hands it to the filter, with the modifiers held.
    bool filter(uint32_t message, WPARAM wParam, uint8_t modifiers = 0, HWND to = 0) {
        InputEvent held;
        held.modifiers = modifiers;
        return MenuBarFilterMessage(QueuedMessage{to ? to : other, message, wParam, 0, 0, {}, held});
    }
    bool key(int vk, uint8_t modifiers = 0) {
        return filter(modifiers & kModAlt ? WM_SYSKEYDOWN : WM_KEYDOWN, static_cast<WPARAM>(vk), modifiers);
    }
    // The open menu's window: the frame's front child.
    HWND drop() const { return MenuBarOpenTitle() >= 0 ? GetTopWindow(frame) : 0; }
    void clickRow(int32_t row) {
        const int32_t y = row < 2 ? 2 + 18 * row + 5 : 2 + 18 + 8 + 18 * (row - 2) + 5;  // row 1 is the separator
        SendMessageA(drop(), WM_LBUTTONDOWN, 0, at(30, y));
        SendMessageA(drop(), WM_LBUTTONUP, 0, at(30, y));
    }

    HWND frame = 0, other = 0, bar = 0;
    int refreshes = 0, openings = 0;
    std::vector<uint16_t> chosen;
    std::vector<uint8_t> bytes;  // the modifier byte each choice ran with
};

TEST_F(MenuBarWindow, AltOpensATitleAndTheKeysMoveChooseAndClose) {
    EXPECT_FALSE(key('X', kModAlt)) << "no title with that letter";
    const int before = refreshes;
    EXPECT_TRUE(key('B', kModAlt));
    EXPECT_EQ(MenuBarOpenTitle(), 1);
    EXPECT_EQ(MenuBarHighlightedRow(), 0);
    EXPECT_GT(refreshes, before) << "refreshed as it opened";
    EXPECT_EQ(openings, 1);
    EXPECT_TRUE(key(VK_RIGHT));
    EXPECT_EQ(MenuBarOpenTitle(), 0) << "past the last title comes the first";
    struct Step {
        int vk;
        int32_t row;
    };
    // Down skips the separator; up from the first row wraps to the last.
    for (const Step& s : {Step{VK_DOWN, 2}, Step{VK_DOWN, 3}, Step{VK_DOWN, 0}, Step{VK_UP, 3}, Step{VK_UP, 2}}) {
        EXPECT_TRUE(key(s.vk));
        EXPECT_EQ(MenuBarHighlightedRow(), s.row);
    }
    // Two is greyed: Return chooses nothing and the menu stays open.
    EXPECT_TRUE(key(VK_RETURN));
    EXPECT_TRUE(chosen.empty());
    EXPECT_EQ(MenuBarOpenTitle(), 0);
    // While a menu is open its keys go nowhere else; releases do.
    EXPECT_TRUE(filter(WM_CHAR, 'a'));
    EXPECT_FALSE(filter(WM_KEYUP, VK_DOWN));
    key(VK_DOWN);
    EXPECT_TRUE(key(VK_RETURN));
    EXPECT_EQ(chosen, std::vector<uint16_t>{12});
    EXPECT_EQ(MenuBarOpenTitle(), -1) << "closed as its item ran";
    EXPECT_FALSE(IsWindow(GetTopWindow(frame)) && GetTopWindow(frame) != bar && GetTopWindow(frame) != other);
    key('A', kModAlt);
    EXPECT_TRUE(key(VK_ESCAPE));
    EXPECT_EQ(MenuBarOpenTitle(), -1);
    EXPECT_FALSE(key(VK_DOWN)) << "no menu open: the key is the window's";
}

TEST_F(MenuBarWindow, AClickOpensATitleAndAnEnabledRowChooses) {
    SendMessageA(bar, WM_LBUTTONDOWN, 0, at(4, 8));
    ASSERT_EQ(MenuBarOpenTitle(), 0);
    EXPECT_EQ(MenuBarHighlightedRow(), -1) << "a click lights nothing yet";
    ASSERT_TRUE(drop());
    SysRect r{};
    GetWindowRect(drop(), &r);
    EXPECT_EQ(r.top, kMenuBarWindowHeight) << "under the bar";
    SendMessageA(bar, WM_LBUTTONDOWN, 0, at(4, 8));
    EXPECT_EQ(MenuBarOpenTitle(), -1) << "a second click closes it";
    SendMessageA(bar, WM_LBUTTONDOWN, 0, at(4, 8));
    clickRow(2);
    EXPECT_TRUE(chosen.empty()) << "Two is greyed";
    EXPECT_EQ(MenuBarOpenTitle(), 0);
    clickRow(1);
    EXPECT_TRUE(chosen.empty()) << "a separator";
    clickRow(0);
    EXPECT_EQ(chosen, std::vector<uint16_t>{10});
    EXPECT_EQ(MenuBarOpenTitle(), -1);
    // A click on another window closes an open menu and goes no further; without one it goes on.
    SendMessageA(bar, WM_LBUTTONDOWN, 0, at(4, 8));
    EXPECT_TRUE(filter(WM_LBUTTONDOWN, 0, 0, other));
    EXPECT_EQ(MenuBarOpenTitle(), -1);
    EXPECT_FALSE(filter(WM_LBUTTONDOWN, 0, 0, other));
}

TEST_F(MenuBarWindow, AcceleratorsNeedTheirExactModifiers) {
    struct Case {
        int vk;
        uint8_t modifiers;
        bool taken;
        uint16_t id;
    };
    const Case cases[] = {
        {'S', kModControl, true, 10},
        {'S', kModControl | kModShift, true, 12},
        {'S', kModControl | kModAlt, false, 0},
        {'S', 0, false, 0},
        {VK_F1 + 4, kModControl, true, 20},
        {'T', kModControl, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vk + 1000 * c.modifiers);
        chosen.clear();
        EXPECT_EQ(key(c.vk, c.modifiers), c.taken);
        EXPECT_EQ(chosen, c.taken ? std::vector<uint16_t>{c.id} : std::vector<uint16_t>{});
    }
    // Each command runs with the keys of its own stroke, not those held now.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{kEventControl, kEventControl | kEventShift, kEventControl}));
    // A greyed item's key goes to the owner too: the command chain refuses it there.
    EXPECT_GT(refreshes, 0) << "the states are made current before each key";
    EXPECT_EQ(openings, 0) << "no menu opened";
    EXPECT_EQ(MenuAcceleratorText({'S', kModControl | kModShift, 0}), "Ctrl+Shift+S");
    EXPECT_EQ(MenuAcceleratorText({VK_F1 + 4, kModControl, 0}), "Ctrl+F5");
}

// A key two commands have runs the first of them; the second's row shows no key while the
// first holds it, and shows it again once the first has another.
TEST_F(MenuBarWindow, ARowShowsOnlyAKeyThatRunsItsCommand) {
    std::vector<MenuAccelerator> table;
    ASSERT_TRUE(MenuBarAccelerators(&table));
    EXPECT_EQ(MenuBarShortcutText(12), "Ctrl+Shift+S");
    table[0] = {'S', kModControl | kModShift, 10};
    ASSERT_TRUE(MenuBarSetAccelerators(table));
    EXPECT_EQ(key('S', kModControl | kModShift), true);
    EXPECT_EQ(chosen, std::vector<uint16_t>{10});
    EXPECT_EQ(MenuBarShortcutText(10), "Ctrl+Shift+S");
    EXPECT_EQ(MenuBarShortcutText(12), "");
    // A later key of the same command that no one else has is shown instead.
    table.push_back({'T', kModControl, 12});
    ASSERT_TRUE(MenuBarSetAccelerators(table));
    EXPECT_EQ(MenuBarShortcutText(12), "Ctrl+T");
    table[0] = {'S', kModControl, 10};
    ASSERT_TRUE(MenuBarSetAccelerators(table));
    EXPECT_EQ(MenuBarShortcutText(12), "Ctrl+Shift+S");
    EXPECT_EQ(MenuBarShortcutText(11), "");
}

TEST_F(MenuBarWindow, AFocusedEditFieldKeepsItsEditKeys) {
    // Accelerators on every edit key, as the program's Edit menu has them.
    bar = MenuBarWindowCreate(frame, mainMenuBar, MenuBarOwner{{}, [this](uint16_t id) { chosen.push_back(id); }, {}},
                              {{'A', kModControl, 1}, {'C', kModControl, 2}, {'X', kModControl, 3},
                               {'V', kModControl, 4}, {'Z', kModControl, 5}, {'S', kModControl, 6}});
    ASSERT_TRUE(bar);
    TextControlsRegisterClasses();
    const HWND edit = CreateWindowExA(0, kEditClassName, "hello", WS_CHILD | WS_VISIBLE, 0, 30, 100, 20, frame, 0, 0, nullptr);
    ASSERT_TRUE(edit);
    SetFocus(edit);
    // A key down as the main loop runs it: the filter first, then translated and dispatched.
    const auto press = [&](HWND to, int vk, uint8_t modifiers) {
        InputEvent held;
        held.modifiers = modifiers;
        const QueuedMessage down{to, WM_KEYDOWN, static_cast<WPARAM>(vk), 0, 0, {}, held};
        if (MenuBarFilterMessage(down)) return;
        TranslateMessage(&down);
        DispatchMessageA(&down);
        QueuedMessage m{};
        while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    };
    const auto text = [&] {
        char buffer[64] = {};
        GetWindowTextA(edit, buffer, sizeof buffer);
        return std::string(buffer);
    };
    const auto selection = [&] {
        int32_t start = -1, end = -1;
        EditGetSelection(edit, &start, &end);
        return std::pair{start, end};
    };
    press(edit, 'A', kModControl);
    EXPECT_EQ(selection(), (std::pair{0, 5}));
    press(edit, 'C', kModControl);
    EXPECT_EQ(text(), "hello") << "a copy changes nothing";
    press(edit, 'X', kModControl);
    EXPECT_EQ(text(), "");
    press(edit, 'V', kModControl);
    press(edit, 'V', kModControl);
    EXPECT_EQ(text(), "hellohello");
    EXPECT_EQ(selection(), (std::pair{10, 10}));
    press(edit, 'Z', kModControl);
    EXPECT_EQ(text(), "hello") << "the last paste undone";
    press(edit, 'Z', kModControl);
    EXPECT_EQ(text(), "hellohello") << "and redone";
    EXPECT_TRUE(chosen.empty()) << "no edit key ran a command";
    press(edit, 'S', kModControl);
    EXPECT_EQ(chosen, std::vector<uint16_t>{6}) << "other accelerators still run";
    EXPECT_EQ(text(), "hellohello") << "and type nothing";
    // Outside an edit field the edit keys are the menus' commands.
    chosen.clear();
    press(other, 'C', kModControl);
    EXPECT_EQ(chosen, std::vector<uint16_t>{2});
}

TEST_F(MenuBarWindow, ACommandThatDestroysTheBarEndsSafely) {
    // The choice's own state outlives the bar it destroys (read after it, under the sanitizer).
    const std::string name(64, 'q');
    std::string heard;
    bar = MenuBarWindowCreate(frame, mainMenuBar, MenuBarOwner{{}, [this, name, &heard](uint16_t) {
                                                                  DestroyWindow(bar);
                                                                  heard = name;
                                                              }, {}},
                              {{'Q', kModControl, 7}});
    ASSERT_TRUE(bar);
    EXPECT_TRUE(key('Q', kModControl));
    EXPECT_EQ(heard, name);
    EXPECT_FALSE(IsWindow(bar));
    EXPECT_FALSE(key('Q', kModControl)) << "no bar: nothing is taken";
}
}  // namespace
