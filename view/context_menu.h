// The layout view's contextual menu: a right click in the pages, or the menu key, shows
// the commands a person reaches for there, each greyed as the program's menus grey it,
// and the one chosen runs as though it had been picked from the menu bar. Window thread
// only.
#pragma once

#include <cstdint>
#include <vector>

#include "toolbox/platform_types.h"

class LayoutView;

// Kind 0: the item's commands and the view's; kind 3 (the menu key with no current item,
// or the rulers' corner) and the rulers' kinds 1 and 2: the view's alone.
enum : int16_t {
    kContextMenuItem = 0,
    kContextMenuHorizontalRuler = 1,
    kContextMenuVerticalRuler = 2,
    kContextMenuView = 3
};

// The commands of a kind's menu in their order, 0 for a separator.
std::vector<uint16_t> contextMenuCommands(int16_t kind);
// Shows the menu of the kind at a point of the window (client pixels) and sends the
// chosen command to the window as a menu choice; answers it, 0 when none was chosen.
uint16_t ShowContextMenu(LayoutView& view, HWND window, SysPoint client, int16_t kind, bool fromKeyboard);
