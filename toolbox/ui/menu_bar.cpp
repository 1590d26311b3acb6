#include "toolbox/ui/menu_bar.h"

#include <map>
#include <set>
#include <vector>

HMENU mainMenuBar = 1;

namespace {

struct MenuItem {
    uint16_t commandId;
    std::string text;
    int64_t data = 0;
    uint32_t state = 0;
    HMENU submenu = 0;
};

struct MenuBarState {
    std::map<HMENU, std::vector<MenuItem>> menus{{1, {}}};
    HMENU nextMenu = 2;
    uint16_t nextCommand = 0x8000;  // above the fixed commands of the program's menus
};

MenuBarState& state() {
    static MenuBarState s;
    return s;
}

MenuItem* findItem(HMENU menu, uint16_t commandId) {
    auto it = state().menus.find(menu);
    if (it == state().menus.end()) return nullptr;
    for (MenuItem& item : it->second)
        if (item.commandId == commandId) return &item;
    return nullptr;
}

// The item in the menu or any submenu below it, and the menu that holds it; each menu is
// searched once, so a submenu attached in two places (or under itself) ends the search.
MenuItem* findItemBelow(HMENU menu, int32_t commandId, std::set<HMENU>& seen, HMENU* holder) {
    if (commandId < 0 || commandId > 0xFFFF || !seen.insert(menu).second) return nullptr;
    auto it = state().menus.find(menu);
    if (it == state().menus.end()) return nullptr;
    for (MenuItem& item : it->second)
        if (item.commandId == commandId) {
            if (holder) *holder = menu;
            return &item;
        }
    for (MenuItem& item : it->second)
        if (item.submenu)
            if (MenuItem* found = findItemBelow(item.submenu, commandId, seen, holder)) return found;
    return nullptr;
}

MenuItem* findItemBelow(HMENU menu, int32_t commandId, HMENU* holder = nullptr) {
    std::set<HMENU> seen;
    return findItemBelow(menu, commandId, seen, holder);
}

}  // namespace

uint16_t MenuBarNewCommandId() {
    uint16_t& next = state().nextCommand;
    if (next == 0xFFFF) return 0;  // used up: 0 is no command
    return next++;
}

HMENU MenuBarNewSubmenu() {
    const HMENU menu = state().nextMenu++;
    state().menus[menu];
    return menu;
}

bool MenuBarAppendItem(HMENU menu, uint16_t commandId, const std::string& text, int64_t data) {
    auto it = state().menus.find(menu);
    if (it == state().menus.end() || findItem(menu, commandId)) return false;
    it->second.push_back({commandId, text, data});
    return true;
}

bool MenuBarAppendBlank(HMENU menu, uint16_t commandId) { return MenuBarAppendItem(menu, commandId, std::string()); }

bool MenuBarAttachSubmenu(HMENU menuBar, uint16_t commandId, HMENU submenu) {
    MenuItem* item = findItem(menuBar, commandId);
    if (!item || !state().menus.count(submenu)) return false;
    item->submenu = submenu;
    return true;
}

bool MenuBarSetItemText(HMENU menu, uint16_t commandId, const std::string& text) {
    MenuItem* item = findItem(menu, commandId);
    if (!item) return false;
    item->text = text;
    return true;
}

bool MenuBarRemoveItems(HMENU menu, int32_t from) {
    auto it = state().menus.find(menu);
    if (it == state().menus.end()) return false;
    if (from < 0) from = 0;
    if (static_cast<size_t>(from) < it->second.size()) it->second.resize(static_cast<size_t>(from));
    return true;
}

bool MenuBarItemText(HMENU menu, uint16_t commandId, std::string* out) {
    const MenuItem* item = findItem(menu, commandId);
    if (!item) return false;
    if (out) *out = item->text;
    return true;
}

HMENU MenuBarItemSubmenu(HMENU menu, uint16_t commandId) {
    const MenuItem* item = findItem(menu, commandId);
    return item ? item->submenu : 0;
}

int32_t MenuBarItemCount(HMENU menu) {
    auto it = state().menus.find(menu);
    return it == state().menus.end() ? 0 : static_cast<int32_t>(it->second.size());
}

uint16_t MenuBarItemAt(HMENU menu, int32_t position) {
    auto it = state().menus.find(menu);
    if (it == state().menus.end() || position < 0 || position >= static_cast<int32_t>(it->second.size())) return 0;
    return it->second[static_cast<size_t>(position)].commandId;
}

HMENU MenuBarMenuHolding(HMENU menu, int32_t commandId) {
    HMENU holder = 0;
    return findItemBelow(menu, commandId, &holder) ? holder : 0;
}

void MenuBarReset() { state() = MenuBarState{}; }

void MenuBarBuildSwitchSubmenu(const SwitchSubmenuTexts& texts, HMENU* submenu, uint16_t* submenuCommandId,
                               uint16_t* itemId) {
    *submenuCommandId = MenuBarNewCommandId();
    MenuBarAppendItem(mainMenuBar, *submenuCommandId, texts.title);
    *submenu = MenuBarNewSubmenu();
    *itemId = MenuBarNewCommandId();
    MenuBarAppendItem(*submenu, *itemId, texts.offText);
    MenuBarAttachSubmenu(mainMenuBar, *submenuCommandId, *submenu);
}

void MenuBarShowSwitchState(const SwitchSubmenuTexts& texts, HMENU submenu, uint16_t itemId, bool on) {
    if (!submenu) return;
    MenuBarSetItemText(submenu, itemId, on ? texts.onText : texts.offText);
}

uint32_t GetMenuState(HMENU menu, int32_t commandId) {
    const MenuItem* item = findItemBelow(menu, commandId);
    return item ? item->state : kNoMenuItem;
}

bool SetMenuState(HMENU menu, int32_t commandId, uint32_t state) {
    MenuItem* item = findItemBelow(menu, commandId);
    if (!item) return false;
    item->state = state;
    return true;
}

bool EnableMenuItem(HMENU menu, int32_t commandId, bool enable) {
    MenuItem* item = findItemBelow(menu, commandId);
    if (!item) return false;
    item->state = enable ? item->state & ~(MF_GRAYED | MF_DISABLED) : item->state | MF_GRAYED;
    return true;
}

bool GetMenuItemData(HMENU menu, int32_t commandId, int64_t* out) {
    const MenuItem* item = findItemBelow(menu, commandId);
    if (!item) return false;
    if (out) *out = item->data;
    return true;
}
