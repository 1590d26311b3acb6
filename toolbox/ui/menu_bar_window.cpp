#include "toolbox/ui/menu_bar_window.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "toolbox/device_context.h"
#include "toolbox/solid_fills.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/menu_bar.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/text_controls.h"
#include "toolbox/ui/window_controls.h"
#include "toolbox/ui/window_messages.h"
#include "toolbox/ui/windows.h"

namespace {

constexpr const char* kBarClass = "GalleyMenuBar";
constexpr const char* kDropClass = "GalleyMenuDrop";
constexpr int32_t kTitlePadding = 8, kRowHeight = 18, kSeparatorHeight = 8, kRowPadding = 20, kShortcutGap = 24;
constexpr ColorRef kHighlightColour = 0x800000, kGreyTextColour = 0x808080, kLineColour = 0x808080;

struct Bar {
    HWND window = 0;
    HMENU menu = 0;
    MenuBarOwner owner;
    std::vector<MenuAccelerator> accelerators;
    int32_t open = -1;     // the open title
    int32_t row = -1;      // the highlighted row of its menu
    HWND drop = 0;         // the open menu's window
};
Bar& bar() {
    static Bar b;
    return b;
}

int32_t textWidth(HWND w, const std::string& text) {
    HDC dc = GetDC(w);
    SysSize size{0, 0};
    if (dc) {
        GetTextExtentPoint32A(dc, text.c_str(), static_cast<int32_t>(text.size()), &size);
        ReleaseDC(w, dc);
    }
    return size.cx;
}

std::string itemText(HMENU menu, uint16_t id) {
    std::string text;
    MenuBarItemText(menu, id, &text);
    return text;
}

// The titles' left and right edges in the bar.
std::vector<std::pair<int32_t, int32_t>> titleSpans() {
    const Bar& b = bar();
    std::vector<std::pair<int32_t, int32_t>> spans;
    int32_t x = 2;
    for (int32_t i = 0; i < MenuBarItemCount(b.menu); ++i) {
        const int32_t w = textWidth(b.window, itemText(b.menu, MenuBarItemAt(b.menu, i))) + 2 * kTitlePadding;
        spans.emplace_back(x, x + w);
        x += w;
    }
    return spans;
}

int32_t titleAt(int32_t x) {
    const auto spans = titleSpans();
    for (size_t i = 0; i < spans.size(); ++i)
        if (x >= spans[i].first && x < spans[i].second) return static_cast<int32_t>(i);
    return -1;
}

HMENU openMenu() {
    const Bar& b = bar();
    return b.open < 0 ? 0 : MenuBarItemSubmenu(b.menu, MenuBarItemAt(b.menu, b.open));
}

bool isSeparator(HMENU menu, int32_t row) { return itemText(menu, MenuBarItemAt(menu, row)).empty(); }
bool rowEnabled(HMENU menu, int32_t row) {
    const uint16_t id = MenuBarItemAt(menu, row);
    return id && !isSeparator(menu, row) && (GetMenuState(menu, id) & (MF_GRAYED | MF_DISABLED)) == 0;
}

// The first key of the command that runs it: a key an earlier entry of another command
// also has runs that command, and showing it here would promise what it does not do.
std::string shortcutOf(uint16_t id) {
    const std::vector<MenuAccelerator>& table = bar().accelerators;
    for (auto a = table.begin(); a != table.end(); ++a) {
        if (a->commandId != id) continue;
        const bool taken = std::any_of(table.begin(), a, [&](const MenuAccelerator& earlier) {
            return earlier.virtualKey == a->virtualKey && earlier.modifiers == a->modifiers;
        });
        if (!taken) return MenuAcceleratorText(*a);
    }
    return {};
}

// The rows' tops in the menu's window, and its bottom last.
std::vector<int32_t> rowTops(HMENU menu) {
    std::vector<int32_t> tops;
    int32_t y = 2;
    for (int32_t i = 0; i < MenuBarItemCount(menu); ++i) {
        tops.push_back(y);
        y += isSeparator(menu, i) ? kSeparatorHeight : kRowHeight;
    }
    tops.push_back(y);
    return tops;
}

int32_t rowAt(HMENU menu, int32_t y) {
    const auto tops = rowTops(menu);
    for (size_t i = 0; i + 1 < tops.size(); ++i)
        if (y >= tops[i] && y < tops[i + 1]) return static_cast<int32_t>(i);
    return -1;
}

void closeMenu() {
    Bar& b = bar();
    const HWND drop = b.drop;
    b.drop = 0;
    b.open = b.row = -1;
    if (drop && IsWindow(drop)) DestroyWindow(drop);
    if (b.window && IsWindow(b.window)) InvalidateRect(b.window, nullptr, false);
}

// The first row at or past `from` going by `step` that is no separator (wrapping), -1 none.
int32_t nextRow(HMENU menu, int32_t from, int32_t step) {
    const int32_t count = MenuBarItemCount(menu);
    for (int32_t n = 0; n < count; ++n) {
        const int32_t row = ((from + step * n) % count + count) % count;
        if (!isSeparator(menu, row)) return row;
    }
    return -1;
}

void openTitle(int32_t title, bool highlightFirst) {
    Bar& b = bar();
    closeMenu();
    if (title < 0 || title >= MenuBarItemCount(b.menu)) return;
    if (b.owner.refresh) b.owner.refresh();
    if (b.owner.opening) b.owner.opening();
    b.open = title;
    const HMENU menu = openMenu();
    b.row = highlightFirst && menu ? nextRow(menu, 0, 1) : -1;
    InvalidateRect(b.window, nullptr, false);
    if (!menu) return;
    int32_t width = 0, shortcut = 0;
    for (int32_t i = 0; i < MenuBarItemCount(menu); ++i) {
        const uint16_t id = MenuBarItemAt(menu, i);
        width = std::max(width, textWidth(b.window, itemText(menu, id)));
        const std::string keys = shortcutOf(id);
        if (!keys.empty()) shortcut = std::max(shortcut, textWidth(b.window, keys) + kShortcutGap);
    }
    const auto spans = titleSpans();
    SysRect place{};
    GetWindowRect(b.window, &place);
    SysPoint at{spans[static_cast<size_t>(title)].first, kMenuBarWindowHeight};
    const HWND parent = GetParent(b.window);
    MapWindowPoints(b.window, parent, &at, 1);
    const int32_t height = rowTops(menu).back() + 2;
    b.drop = CreateWindowExA(0, kDropClass, "", WS_CHILD | WS_VISIBLE, at.x, at.y, width + shortcut + 2 * kRowPadding,
                             height, parent, 0, 0, nullptr);
    if (b.drop) BringWindowToTop(b.drop);
}

// Runs the owner's choice on a copy of it: the command may destroy the bar (and the owner
// with it) while it runs.
void runChoice(uint16_t id) {
    if (const auto choose = bar().owner.choose) choose(id);
}

void setRow(int32_t row) {
    Bar& b = bar();
    if (row == b.row) return;
    b.row = row;
    if (b.drop) InvalidateRect(b.drop, nullptr, false);
}

void chooseRow(int32_t row) {
    const HMENU menu = openMenu();
    if (!menu || row < 0 || !rowEnabled(menu, row)) return;
    const uint16_t id = MenuBarItemAt(menu, row);
    closeMenu();
    runChoice(id);
}

void drawText(HDC dc, int32_t x, int32_t y, const std::string& text) {
    TextOutA(dc, x, y, text.c_str(), static_cast<int32_t>(text.size()));
}

// Paints the window: its face filled, then what `draw` draws over it with the client rectangle.
template <typename Draw>
void paintWith(HWND w, ColorRef face, const Draw& draw) {
    PaintInfo info{};
    HDC dc = BeginPaint(w, &info);
    if (!dc) return;
    SysRect r{};
    GetClientRect(w, &r);
    FillRectWithColour(dc, r, face);
    SetBkMode(dc, kBkTransparent);
    draw(dc, r);
    EndPaint(w, &info);
}

void drawBar(HDC dc, const SysRect& r) {
    const Bar& b = bar();
    FillRectWithColour(dc, SysRect{r.left, r.bottom - 1, r.right, r.bottom}, kLineColour);
    const auto spans = titleSpans();
    for (size_t i = 0; i < spans.size(); ++i) {
        const bool open = static_cast<int32_t>(i) == b.open;
        if (open) FillRectWithColour(dc, SysRect{spans[i].first, 1, spans[i].second, r.bottom - 1}, kHighlightColour);
        SetTextColor(dc, open ? 0xFFFFFF : 0);
        drawText(dc, spans[i].first + kTitlePadding, 3, itemText(b.menu, MenuBarItemAt(b.menu, static_cast<int32_t>(i))));
    }
}

void drawDrop(HWND w, HDC dc, const SysRect& r) {
    const Bar& b = bar();
    FrameRectWithColour(dc, r, kLineColour);
    const HMENU menu = openMenu();
    const auto tops = rowTops(menu);
    for (int32_t i = 0; menu && i < MenuBarItemCount(menu); ++i) {
        const int32_t top = tops[static_cast<size_t>(i)];
        if (isSeparator(menu, i)) {
            FillRectWithColour(dc, SysRect{4, top + kSeparatorHeight / 2, r.right - 4, top + kSeparatorHeight / 2 + 1},
                               kLineColour);
            continue;
        }
        const uint16_t id = MenuBarItemAt(menu, i);
        const bool lit = i == b.row;
        if (lit) FillRectWithColour(dc, SysRect{2, top, r.right - 2, top + kRowHeight}, kHighlightColour);
        SetTextColor(dc, !rowEnabled(menu, i) ? kGreyTextColour : lit ? 0xFFFFFF : 0);
        if (GetMenuState(menu, id) & MF_CHECKED) drawText(dc, 6, top + 2, "\xD7");
        drawText(dc, kRowPadding, top + 2, itemText(menu, id));
        const std::string keys = shortcutOf(id);
        if (!keys.empty()) drawText(dc, r.right - kRowPadding / 2 - textWidth(w, keys), top + 2, keys);
    }
}

SysPoint pointOf(LPARAM lp) {
    return SysPoint{static_cast<int16_t>(lp & 0xFFFF), static_cast<int16_t>((lp >> 16) & 0xFFFF)};
}

LRESULT barProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    Bar& b = bar();
    switch (m) {
    case WM_PAINT: paintWith(w, kFrameFaceColour, drawBar); return 0;
    case WM_LBUTTONDOWN: {
        const int32_t title = titleAt(pointOf(lp).x);
        if (title >= 0 && title == b.open) closeMenu();
        else if (title >= 0) openTitle(title, false);
        else closeMenu();
        return 0;
    }
    case WM_MOUSEMOVE: {
        // With a menu open, the menu under the mouse opens instead.
        const int32_t title = titleAt(pointOf(lp).x);
        if (b.open >= 0 && title >= 0 && title != b.open) openTitle(title, false);
        return 0;
    }
    case WM_NCDESTROY:
        if (w == b.window) {
            closeMenu();
            b = Bar{};
        }
        break;
    default: break;
    }
    return DefWindowProcA(w, m, wp, lp);
}

LRESULT dropProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    switch (m) {
    case WM_PAINT:
        paintWith(w, 0xFFFFFF, [w](HDC dc, const SysRect& r) { drawDrop(w, dc, r); });
        return 0;
    case WM_MOUSEMOVE:
        if (HMENU menu = openMenu()) setRow(rowAt(menu, pointOf(lp).y));
        return 0;
    case WM_LBUTTONDOWN: return 0;
    case WM_LBUTTONUP:
        if (HMENU menu = openMenu()) chooseRow(rowAt(menu, pointOf(lp).y));
        return 0;
    default: break;
    }
    return DefWindowProcA(w, m, wp, lp);
}

uint8_t modifiersOf(const QueuedMessage& m) {
    if (m.held) return m.held->modifiers & (kModShift | kModControl | kModAlt);
    uint8_t mods = 0;
    if (GetKeyState(VK_SHIFT) < 0) mods |= kModShift;
    if (GetKeyState(VK_CONTROL) < 0) mods |= kModControl;
    if (GetKeyState(VK_MENU) < 0) mods |= kModAlt;
    return mods;
}

// The keys of an open menu.
void menuKey(int vk) {
    Bar& b = bar();
    const HMENU menu = openMenu();
    const int32_t titles = MenuBarItemCount(b.menu);
    switch (vk) {
    case VK_ESCAPE: closeMenu(); break;
    case VK_UP:
        if (menu) setRow(nextRow(menu, b.row < 0 ? MenuBarItemCount(menu) - 1 : b.row - 1, -1));
        break;
    case VK_DOWN:
        if (menu) setRow(nextRow(menu, b.row + 1, 1));
        break;
    case VK_LEFT: openTitle((b.open + titles - 1) % titles, true); break;
    case VK_RIGHT: openTitle((b.open + 1) % titles, true); break;
    case VK_RETURN: chooseRow(b.row); break;
    default: break;
    }
}

bool takesEditKeys(HWND w) { return w && IsWindow(w) && IsWindowEnabled(w) && WindowClassName(w) == kEditClassName; }

bool isKeyMessage(uint32_t message) { return message >= WM_KEYDOWN && message <= 0x0109; }
bool isButtonDown(uint32_t message) {
    return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN ||
           message == WM_LBUTTONDBLCLK;
}

}  // namespace

HWND MenuBarWindowCreate(HWND parent, HMENU menu, MenuBarOwner owner, std::vector<MenuAccelerator> accelerators) {
    RegisterSystemClass(kBarClass, barProc);
    RegisterSystemClass(kDropClass, dropProc);
    Bar& b = bar();
    if (b.window && IsWindow(b.window)) DestroyWindow(b.window);
    SysRect client{};
    if (!GetClientRect(parent, &client)) return 0;
    b = Bar{};
    b.menu = menu;
    b.owner = std::move(owner);
    b.accelerators = std::move(accelerators);
    b.window = CreateWindowExA(0, kBarClass, "", WS_CHILD | WS_VISIBLE, 0, 0, client.right, kMenuBarWindowHeight,
                               parent, 0, 0, nullptr);
    return b.window;
}

bool MenuBarAccelerators(std::vector<MenuAccelerator>* out) {
    const Bar& b = bar();
    if (!b.window || !IsWindow(b.window)) return false;
    *out = b.accelerators;
    return true;
}

bool MenuBarSetAccelerators(std::vector<MenuAccelerator> accelerators) {
    Bar& b = bar();
    if (!b.window || !IsWindow(b.window)) return false;
    b.accelerators = std::move(accelerators);
    return true;
}

void MenuBarWindowFit(HWND w) {
    SysRect client{};
    if (w != bar().window || !GetClientRect(GetParent(w), &client)) return;
    closeMenu();
    MoveWindow(w, 0, 0, client.right, kMenuBarWindowHeight, true);
}

bool MenuBarFilterMessage(const QueuedMessage& m) {
    Bar& b = bar();
    if (!b.window || !IsWindow(b.window)) return false;
    // The filter handles the message before it is dispatched: a command that a key chooses
    // here reads the keys of that stroke, as one chosen in a dispatched message does.
    MessageKeyState keys(m.held);
    const bool open = b.open >= 0;
    if (open && isButtonDown(m.message) && m.hwnd != b.window && m.hwnd != b.drop) {
        // A click elsewhere closes the menu and does nothing more.
        closeMenu();
        return true;
    }
    const bool down = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN;
    // The command chain reads the item states for any command a click or a key runs: they
    // are made current before each of them.
    if (!open && (down || isButtonDown(m.message)) && b.owner.refresh) b.owner.refresh();
    if (!isKeyMessage(m.message)) return false;
    if (open) {
        if (down) menuKey(static_cast<int>(m.wParam));
        return m.message != WM_KEYUP && m.message != WM_SYSKEYUP;
    }
    if (!down) return false;
    const uint8_t mods = modifiersOf(m);
    const auto vk = static_cast<int>(m.wParam);
    if (mods == kModAlt && ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))) {
        for (int32_t i = 0; i < MenuBarItemCount(b.menu); ++i) {
            const std::string title = itemText(b.menu, MenuBarItemAt(b.menu, i));
            if (!title.empty() && std::toupper(static_cast<unsigned char>(title[0])) == vk) {
                openTitle(i, true);
                return true;
            }
        }
        return false;
    }
    if (!(mods & kModControl)) return false;
    // An edit field with the focus keeps its own edit keys (select all, copy, cut, paste, undo).
    if (mods == kModControl && (vk == 'A' || vk == 'C' || vk == 'X' || vk == 'V' || vk == 'Z') && takesEditKeys(m.hwnd))
        return false;
    for (const MenuAccelerator& a : b.accelerators)
        if (a.virtualKey == vk && a.modifiers == mods) {
            runChoice(a.commandId);
            return true;
        }
    return false;
}

int32_t MenuBarOpenTitle() { return bar().open; }
int32_t MenuBarHighlightedRow() { return bar().row; }
std::string MenuBarShortcutText(uint16_t commandId) { return shortcutOf(commandId); }

std::string MenuAcceleratorText(const MenuAccelerator& a) {
    std::string text;
    if (a.modifiers & kModControl) text += "Ctrl+";
    if (a.modifiers & kModAlt) text += "Alt+";
    if (a.modifiers & kModShift) text += "Shift+";
    if ((a.virtualKey >= 'A' && a.virtualKey <= 'Z') || (a.virtualKey >= '0' && a.virtualKey <= '9'))
        text += static_cast<char>(a.virtualKey);
    else if (a.virtualKey >= VK_F1 && a.virtualKey <= VK_F1 + 23)
        text += "F" + std::to_string(a.virtualKey - VK_F1 + 1);
    else if (a.virtualKey == VK_OEM_COMMA)
        text += ",";
    return text;
}
