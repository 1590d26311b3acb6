/*
 * Builds, enables and frees the menus that list special characters, with their contents read from
 * the tables of text/special_characters.h. Each item carries its command number as its data, and
 * enabling finds items by that number, so other items may stand among them in the command menu.
 * The builder returns a new set by value, while enabling works on the one shared set, so the
 * caller must store the result there first.
 */
#include "text/ui/special_character_menus.h"

#include "text/special_characters.h"
#include "toolbox/ui/popup_menus.h"

namespace {

// Matched by index with the entries of kSubmenuTable, so both need the same length and order.
const char* const kSubmenuTexts[] = {"Special", "Non-breaking special"};

// The item of a menu whose data is the command; 0 for none.
int32_t itemOfCommand(HMENU menu, int32_t command) {
    const int32_t count = MenuCount(menu);
    // Items count from 1, which leaves 0 free to mean not found.
    for (int32_t i = 1; i <= count; ++i) {
        int64_t data = 0;
        if (MenuGetItemData(menu, i, &data) && data == command) return i;
    }
    return 0;
}

void enableCommand(HMENU menu, int32_t command, bool enable) {
    // Before the menus are built and after they are disposed the handles are 0, and enabling then
    // does nothing.
    if (!menu) return;
    if (const int32_t item = itemOfCommand(menu, command)) MenuEnableCommand(menu, item, enable);
}

// A submenu of a table's characters: each item's text, with its item number as data.
HMENU buildSubmenu(int32_t table) {
    const HMENU menu = MenuNew();
    const uint16_t* items = specialCharacterItems(table);
    for (int32_t i = 0; i < specialCharacterCount(table); ++i)
        MenuAppendDataItem(menu, specialCharacterText(items[i]), items[i]);
    return menu;
}

void enableTable(HMENU menu, int32_t table, bool enable) {
    const uint16_t* items = specialCharacterItems(table);
    for (int32_t i = 0; i < specialCharacterCount(table); ++i) enableCommand(menu, items[i], enable);
}

}  // namespace

SpecialCharacterMenus& specialCharacterMenus() {
    static SpecialCharacterMenus menus;
    return menus;
}

SpecialCharacterMenus buildSpecialCharacterMenus(HMENU commandMenu) {
    SpecialCharacterMenus menus;
    menus.commandMenu = commandMenu;
    const uint16_t* submenuItems = specialCharacterItems(kSubmenuTable);
    for (int32_t i = 0; i < specialCharacterCount(kSubmenuTable); ++i)
        MenuAppendDataItem(commandMenu, kSubmenuTexts[i], submenuItems[i]);
    menus.breaking = buildSubmenu(kBreakingTable);
    menus.nonBreaking = buildSubmenu(kNonBreakingTable);
    return menus;
}

void disposeSpecialCharacterMenus(SpecialCharacterMenus& menus) {
    if (menus.breaking) MenuDispose(menus.breaking);
    if (menus.nonBreaking) MenuDispose(menus.nonBreaking);
    // The command menu is not freed here, only forgotten. With the handles cleared, a second call
    // frees nothing twice.
    menus = SpecialCharacterMenus{};
}

void enableSpecialCharacterMenus(bool enable) {
    const SpecialCharacterMenus& menus = specialCharacterMenus();
    enableCommand(menus.commandMenu, kInsertCharacterCommand, enable);
    enableCommand(menus.commandMenu, kBreakingSubmenuItem, enable);
    enableTable(menus.breaking, kBreakingTable, enable);
    enableCommand(menus.commandMenu, kNonBreakingSubmenuItem, enable);
    enableTable(menus.nonBreaking, kNonBreakingTable, enable);
}
