// The program's menu bar: items under command ids, each with a text (empty for a blank
// entry), a state (greyed, disabled, checked), a data value and an optional submenu, which
// holds items the same way. Menus are numbered handles owned by this layer; `mainMenuBar`
// is the frame window's: the window code keeps its item states current and the command
// chain reads them before it runs a chosen command. Window thread only.
#pragma once

#include <cstdint>
#include <string>

#include "toolbox/platform_types.h"

extern HMENU mainMenuBar;

// Item state bits, as GetMenuState answers them.
enum : uint32_t { MF_GRAYED = 0x1, MF_DISABLED = 0x2, MF_CHECKED = 0x8 };
// GetMenuState of an id that no item of the menu (or its submenus) carries.
constexpr uint32_t kNoMenuItem = 0xFFFFFFFFu;

// A command id no item of this run has had.
uint16_t MenuBarNewCommandId();
// An empty menu.
HMENU MenuBarNewSubmenu();
// Appends an item; false for an unknown menu or an id the menu already has.
bool MenuBarAppendItem(HMENU menu, uint16_t commandId, const std::string& text, int64_t data = 0);
bool MenuBarAppendBlank(HMENU menu, uint16_t commandId);
bool MenuBarAttachSubmenu(HMENU menuBar, uint16_t commandId, HMENU submenu);
bool MenuBarSetItemText(HMENU menu, uint16_t commandId, const std::string& text);
// Takes the items from a position (0-based) to the end out of the menu (a list the
// program fills again as it changes); the submenus they held stay as menus of their own.
// False for an unknown menu.
bool MenuBarRemoveItems(HMENU menu, int32_t from = 0);
// What a menu holds, for the interface that draws it and for tests.
bool MenuBarItemText(HMENU menu, uint16_t commandId, std::string* out);
HMENU MenuBarItemSubmenu(HMENU menu, uint16_t commandId);
int32_t MenuBarItemCount(HMENU menu);
// The command id of the item at a position (0-based), 0 past the end.
uint16_t MenuBarItemAt(HMENU menu, int32_t position);
// The menu or submenu below it that holds the item (0 when none does).
HMENU MenuBarMenuHolding(HMENU menu, int32_t commandId);
// Forgets every menu but an empty main bar (tests and the end of the program).
void MenuBarReset();

// A submenu of the main bar that holds one on/off item, whose text tells the state.
struct SwitchSubmenuTexts {
    const char* title;
    const char* onText;
    const char* offText;
};
// Appends the title item to the main bar, makes the submenu with the item (its off text) and
// attaches it; the submenu and both new command ids come back.
void MenuBarBuildSwitchSubmenu(const SwitchSubmenuTexts& texts, HMENU* submenu, uint16_t* submenuCommandId,
                               uint16_t* itemId);
// Gives the item the text of the state (nothing while the submenu is not built).
void MenuBarShowSwitchState(const SwitchSubmenuTexts& texts, HMENU submenu, uint16_t itemId, bool on);

// The states of items by command id; an item of a submenu counts as the menu's own.
// The state bits of the item, kNoMenuItem when there is none.
uint32_t GetMenuState(HMENU menu, int32_t commandId);
// Sets the item's state bits; false when there is no such item.
bool SetMenuState(HMENU menu, int32_t commandId, uint32_t state);
bool EnableMenuItem(HMENU menu, int32_t commandId, bool enable);
// The item's data value; false when there is no such item.
bool GetMenuItemData(HMENU menu, int32_t commandId, int64_t* out);
