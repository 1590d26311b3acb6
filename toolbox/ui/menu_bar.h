// The menu bar of a window: items named by command id, each with a text, a state
// (greyed, disabled, checked) and a data value. The window code keeps the states
// current; the command chain reads them before it runs a chosen command. Window thread
// only; a bar lives until it is disposed or its window goes.
#pragma once

#include <cstdint>
#include <string>

#include "toolbox/platform_types.h"

// Item state bits, as GetMenuState answers them.
enum : uint32_t { MF_GRAYED = 0x1, MF_DISABLED = 0x2, MF_CHECKED = 0x8 };
// GetMenuState of an id that no item of the bar carries.
constexpr uint32_t kNoMenuItem = 0xFFFFFFFFu;

HMENU MenuBarNew();
void MenuBarDispose(HMENU bar);
// Appends an item for the command id; false for an unknown bar or an id already there.
bool MenuBarAppendCommand(HMENU bar, int32_t commandId, const std::string& text, int64_t data = 0);
// The state bits of the item with the command id, kNoMenuItem when there is none.
uint32_t GetMenuState(HMENU bar, int32_t commandId);
// Sets the item's state bits; false when there is no such item.
bool SetMenuState(HMENU bar, int32_t commandId, uint32_t state);
bool EnableMenuItem(HMENU bar, int32_t commandId, bool enable);
// The item's data value; false when there is no such item.
bool GetMenuItemData(HMENU bar, int32_t commandId, int64_t* out);

// The bar of a window (0: none).
HMENU GetMenu(HWND window);
void SetMenu(HWND window, HMENU bar);
