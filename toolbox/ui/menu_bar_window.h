// The frame window's menu bar on the screen: a child window along the top of its parent
// that shows the titles of a menu bar (toolbox/ui/menu_bar.h) and opens each title's
// pull-down menu under it, drawn by the program itself. A click on a title or Alt with its
// first letter opens a menu; within it the arrows move, Return chooses and Escape closes;
// Control accelerators choose their commands without a menu. Before a menu opens (and
// before an accelerator runs) the owner refreshes the item states; a choice of an item
// that is neither greyed nor disabled goes to the owner with its command id. One bar at a
// time. Window thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "toolbox/platform_types.h"

struct QueuedMessage;

constexpr int32_t kMenuBarWindowHeight = 20;

// A key with modifiers (kModControl, kModShift of the input timeline) that chooses a command.
struct MenuAccelerator {
    uint8_t virtualKey;
    uint8_t modifiers;
    uint16_t commandId;
};

struct MenuBarOwner {
    std::function<void()> refresh;                 // the item states, made current
    std::function<void(uint16_t commandId)> choose;  // an enabled item or an accelerator
    std::function<void()> opening;                 // as a menu opens, after refresh (the texts)
};

// The bar as a child of the parent at its top, the width of the parent's client area.
// Answers the bar window (0 on failure). Destroying the bar closes its menu.
HWND MenuBarWindowCreate(HWND parent, HMENU menu, MenuBarOwner owner, std::vector<MenuAccelerator> accelerators);
// Sizes the bar to the parent's new client width.
void MenuBarWindowFit(HWND bar);
// The bar's accelerator table: a copy of it, false while there is no bar; and a new
// table taking its place (the menus' shortcut texts follow), false without a bar.
bool MenuBarAccelerators(std::vector<MenuAccelerator>* out);
bool MenuBarSetAccelerators(std::vector<MenuAccelerator> accelerators);

// Looks at a message before it is dispatched: accelerators, Alt with a title's letter, the
// keys of an open menu, and a click outside an open menu (which closes it). True when the
// message was the menus' and must not be dispatched.
bool MenuBarFilterMessage(const QueuedMessage& m);

// What the bar shows, for tests: the index of the open title (-1 none), the highlighted
// row of its menu (-1 none), the key a command's row shows (empty without one that runs
// it), and the text an accelerator shows ("Ctrl+S").
int32_t MenuBarOpenTitle();
int32_t MenuBarHighlightedRow();
std::string MenuBarShortcutText(uint16_t commandId);
std::string MenuAcceleratorText(const MenuAccelerator& accelerator);
