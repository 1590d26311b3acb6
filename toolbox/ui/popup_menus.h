// Popup menus built in code: items with texts, styles and row data, and a pop-up whose
// choice comes from a responder that a test (or, later, the interface) installs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "toolbox/platform_types.h"

// Item style bits.
enum : uint32_t { kMenuItemDisabled = 1, kMenuItemChecked = 2, kMenuItemSeparator = 4 };

HMENU MenuNew();
void MenuDispose(HMENU menu);
// Items are numbered from 1; each answers its number (0 on failure).
int32_t MenuAppendItem(HMENU menu, const std::string& text);
int32_t MenuAppendStringId(HMENU menu, int32_t stringId);
int32_t MenuAppendDataItem(HMENU menu, const std::string& text, int64_t data);
// Data items: bytes of a type, measured and drawn by the drawer registered for the type
// (registering again replaces it). The item keeps its own copy of the data.
int32_t MenuAppendDataItem(HMENU menu, uint32_t type, const void* data, int32_t size);
// The type and data of a data item (at most capacity bytes copied): its size, 0 for an
// item that holds no data.
int32_t MenuGetDataItem(HMENU menu, int32_t item, uint32_t* type, void* out, int32_t capacity);

// What a drawer is told: message 0 draw, 1 measure (it sets handled when it handled it);
// the item's device context, state (bit 0x20: highlighted) and rectangle; the item's copy
// of its data.
struct MenuItemContext {
    HDC dc;
    uint8_t state;
    SysRect rect;
};
constexpr uint8_t kMenuItemHighlighted = 0x20;
struct MenuDataDrawParams {
    int16_t message;
    uint8_t handled;
    MenuItemContext* item;
    void* data;
};
using MenuDataDrawer = int32_t (*)(MenuDataDrawParams* params);
void MenuRegisterDataDrawer(uint32_t type, MenuDataDrawer drawer);
// Sends the drawer of a data item a message; whether it handled it.
bool MenuSendDataItem(HMENU menu, int32_t item, int16_t message, MenuItemContext* context);

// Swatch items: data items of the layer's swatch type with 32 bytes of data.
constexpr uint32_t kMenuSwatchType = 0x73776368;  // 'swch'
constexpr int32_t kMenuSwatchDataSize = 32;
int32_t MenuAppendSwatchItem(HMENU menu, uint32_t style, const void* data);
// The data of a swatch item; false for an item that is no swatch.
bool MenuGetSwatchData(HMENU menu, int32_t item, void* data);

// The standard swatch: its size (width, height in the first two values), and a swatch
// drawn into a device context with an optional fill and frame colour. Draw flags: 2 the
// item is highlighted, 4 the swatch stands for no colour (crossed out).
constexpr uint32_t kSwatchHighlighted = 2, kSwatchNoColour = 4;
void MenuSwatchSize(HDC dc, int32_t reserved, SysRect* size);
void MenuDrawSwatch(HDC dc, const SysRect* rect, const ColorRef* fill, const ColorRef* frame, uint32_t flags);

bool MenuSetItemStyle(HMENU menu, int32_t item, uint32_t style);
uint32_t MenuGetItemStyle(HMENU menu, int32_t item);
bool MenuEnableCommand(HMENU menu, int32_t item, bool enable);
bool MenuGetItemText(HMENU menu, int32_t item, std::string* out);
bool MenuGetItemData(HMENU menu, int32_t item, int64_t* out);
int32_t MenuCount(HMENU menu);
void MenuClear(HMENU menu);
// A new menu holding copies of the menu's items (0 for no menu).
HMENU MenuDuplicate(HMENU menu);
// How a popup holding the menu shows it (0 for a new menu): 0 the chosen entry, as any
// popup; 2 the first entry, whatever is chosen: the popup stands for a choice made in
// another item. False for no menu.
constexpr int32_t kMenuModeChosenEntry = 0, kMenuModeFirstEntry = 2;
bool MenuSetMode(HMENU menu, int32_t mode);
int32_t MenuGetMode(HMENU menu);

// Shows the menu at a screen point and answers the chosen item, 0 for none. A choice of
// a disabled item or separator counts as none. Without a responder it throws ScriptExhausted.
using MenuResponder = std::function<int32_t(HMENU menu, SysPoint at)>;
void MenuSetResponder(MenuResponder responder);
int32_t MenuPopUp(HMENU menu, SysPoint at);
