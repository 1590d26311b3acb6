// The menus of the Insert Character commands (text/special_characters.h): the two
// submenu items in the command menu, the two submenus of breaking and non-breaking
// characters, and their enabling. The menus are the program's; window thread only.
#pragma once

#include <cstdint>

#include "toolbox/platform_types.h"

// The menus the enabling routine works on: the menu holding command 904 and the two
// submenu items, and the two submenus. Items are found by command (their data).
struct SpecialCharacterMenus {
    HMENU commandMenu = 0;
    HMENU breaking = 0;
    HMENU nonBreaking = 0;
};
// The program's menus (none until the menus are built).
SpecialCharacterMenus& specialCharacterMenus();
// Appends the two submenu items to the command menu and builds both submenus; the
// caller disposes the submenus (disposeSpecialCharacterMenus).
SpecialCharacterMenus buildSpecialCharacterMenus(HMENU commandMenu);
void disposeSpecialCharacterMenus(SpecialCharacterMenus& menus);
// Enables or disables command 904, then item 3301 and each breaking item, then item
// 3302 and each non-breaking item, in the program's menus.
void enableSpecialCharacterMenus(bool enable);
