#include "toolbox/ui/menu_bar.h"

#include <map>
#include <vector>

#include "toolbox/ui/popup_menus.h"

namespace {
struct CommandItem {
    int32_t commandId;
    std::string text;
    uint32_t state = 0;
    int64_t data = 0;
};
struct Bars {
    std::map<HMENU, std::vector<CommandItem>> bars;
    std::map<HWND, HMENU> windows;
};
Bars& bars() {
    static Bars b;
    return b;
}

CommandItem* itemOf(HMENU bar, int32_t commandId) {
    auto it = bars().bars.find(bar);
    if (it == bars().bars.end()) return nullptr;
    for (CommandItem& item : it->second)
        if (item.commandId == commandId) return &item;
    return nullptr;
}
}  // namespace

// The handle comes from the popup menus, so that no bar and menu share a number.
HMENU MenuBarNew() {
    const HMENU bar = MenuNew();
    bars().bars[bar];
    return bar;
}

void MenuBarDispose(HMENU bar) {
    bars().bars.erase(bar);
    std::erase_if(bars().windows, [bar](const auto& entry) { return entry.second == bar; });
    MenuDispose(bar);
}

bool MenuBarAppendCommand(HMENU bar, int32_t commandId, const std::string& text, int64_t data) {
    auto it = bars().bars.find(bar);
    if (it == bars().bars.end() || itemOf(bar, commandId)) return false;
    it->second.push_back({commandId, text, 0, data});
    return true;
}

uint32_t GetMenuState(HMENU bar, int32_t commandId) {
    const CommandItem* item = itemOf(bar, commandId);
    return item ? item->state : kNoMenuItem;
}

bool SetMenuState(HMENU bar, int32_t commandId, uint32_t state) {
    CommandItem* item = itemOf(bar, commandId);
    if (!item) return false;
    item->state = state;
    return true;
}

bool EnableMenuItem(HMENU bar, int32_t commandId, bool enable) {
    CommandItem* item = itemOf(bar, commandId);
    if (!item) return false;
    item->state = enable ? item->state & ~(MF_GRAYED | MF_DISABLED) : item->state | MF_GRAYED;
    return true;
}

bool GetMenuItemData(HMENU bar, int32_t commandId, int64_t* out) {
    const CommandItem* item = itemOf(bar, commandId);
    if (!item) return false;
    if (out) *out = item->data;
    return true;
}

HMENU GetMenu(HWND window) {
    auto it = bars().windows.find(window);
    return it == bars().windows.end() ? 0 : it->second;
}

void SetMenu(HWND window, HMENU bar) {
    if (bar) bars().windows[window] = bar;
    else bars().windows.erase(window);
}
