#include "view/context_menu.h"

#include <string>

#include "shell/commands/main_menus.h"
#include "shell/project_window_object.h"
#include "toolbox/ui/popup_menus.h"
#include "toolbox/ui/window_messages.h"
#include "toolbox/ui/windows.h"

std::vector<uint16_t> contextMenuCommands(int16_t kind) {
    // Cut, Copy, Paste, Clear; Modify, Duplicate, Delete; Bring to Front, Send to Back.
    static const std::vector<uint16_t> item{204, 205, 206, 209, 0, 501, 506, 508, 0, 519, 520, 0};
    // Paste In Place, Select All; Fit in Window, Actual Size.
    static const std::vector<uint16_t> view{207, 210, 0, 801, 804};
    std::vector<uint16_t> commands = kind == kContextMenuItem ? item : std::vector<uint16_t>{206};
    commands.insert(commands.end(), view.begin(), view.end());
    return commands;
}

uint16_t ShowContextMenu(LayoutView&, HWND window, SysPoint client, int16_t kind, bool) {
    // The rows take the states the menu bar would show now.
    refreshMainMenuStates();
    // The menu goes when the choice is made, also when the popup throws.
    struct MenuHolder {
        HMENU menu = MenuNew();
        ~MenuHolder() { MenuDispose(menu); }
    } held;
    const HMENU menu = held.menu;
    const std::vector<uint16_t> commands = contextMenuCommands(kind);
    for (uint16_t command : commands) {
        const MainMenuItem* entry = command ? mainMenuItemOf(command) : nullptr;
        const int32_t row = MenuAppendItem(menu, entry && entry->text ? entry->text : "-");
        if (!entry) MenuSetItemStyle(menu, row, kMenuItemSeparator);
        else if (!menuNeedMet(entry->need)) MenuSetItemStyle(menu, row, kMenuItemDisabled);
    }
    SysPoint at = client;
    if (window) ClientToScreen(window, &at);
    const int32_t chosen = MenuPopUp(menu, at);
    const uint16_t command = chosen >= 1 && chosen <= static_cast<int32_t>(commands.size()) ? commands[chosen - 1] : 0;
    // The window's own command path: the command chain, as for a menu choice.
    if (const HWND target = window ? window : frameWindow; command && target) SendMessageA(target, WM_COMMAND, command, 0);
    return command;
}
