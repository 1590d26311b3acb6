// The program's menu bar: items under 16-bit command ids, each with a text (empty for a
// blank entry) and an optional submenu, which holds items the same way. Menus are numbered
// handles owned by this layer; `mainMenuBar` is the frame window's. Window thread only.
#pragma once

#include <cstdint>
#include <string>

#include "toolbox/platform_types.h"

extern HMENU mainMenuBar;

// A command id no item of this run has had.
uint16_t MenuBarNewCommandId();
// An empty menu (the main menu bar is made on first use of mainMenuBar's handle 0).
HMENU MenuBarNewSubmenu();
bool MenuBarAppendItem(HMENU menu, uint16_t commandId, const std::string& text);
bool MenuBarAppendBlank(HMENU menu, uint16_t commandId);
bool MenuBarAttachSubmenu(HMENU menuBar, uint16_t commandId, HMENU submenu);
bool MenuBarSetItemText(HMENU menu, uint16_t commandId, const std::string& text);
// What a menu holds, for the interface that draws it and for tests.
bool MenuBarItemText(HMENU menu, uint16_t commandId, std::string* out);
HMENU MenuBarItemSubmenu(HMENU menu, uint16_t commandId);
int32_t MenuBarItemCount(HMENU menu);
// The command id of the item at a position (0-based), 0 past the end.
uint16_t MenuBarItemAt(HMENU menu, int32_t position);
// Forgets every menu but an empty main bar (tests and the end of the program).
void MenuBarReset();
