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
// A swatch item: drawn by the owner of its type from 32 bytes of data; no text.
constexpr int32_t kMenuSwatchDataSize = 32;
int32_t MenuAppendSwatchItem(HMENU menu, uint32_t type, uint32_t style, const void* data);
// The swatch type and data of an item; false for an item that is no swatch.
bool MenuGetSwatchData(HMENU menu, int32_t item, uint32_t* type, void* data);
bool MenuSetItemStyle(HMENU menu, int32_t item, uint32_t style);
uint32_t MenuGetItemStyle(HMENU menu, int32_t item);
bool MenuEnableCommand(HMENU menu, int32_t item, bool enable);
bool MenuGetItemText(HMENU menu, int32_t item, std::string* out);
bool MenuGetItemData(HMENU menu, int32_t item, int64_t* out);
int32_t MenuCount(HMENU menu);
void MenuClear(HMENU menu);

// Shows the menu at a screen point and answers the chosen item, 0 for none. A choice of
// a disabled item or separator counts as none. Without a responder it throws ScriptExhausted.
using MenuResponder = std::function<int32_t(HMENU menu, SysPoint at)>;
void MenuSetResponder(MenuResponder responder);
int32_t MenuPopUp(HMENU menu, SysPoint at);
