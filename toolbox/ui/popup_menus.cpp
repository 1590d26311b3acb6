/*
 * Keeps menus as lists of items in one shared store, under handles counted up from 1, and runs a
 * popup by asking the installed responder for the choice. Text items with a 64-bit value and data
 * items with typed bytes share a list, and the type picks the drawer that gets a data item's
 * messages. Swatch items are data items of one fixed type and size, made and read through the
 * general data item calls.
 */
#include "toolbox/ui/popup_menus.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "toolbox/device_context.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/gdi_objects.h"
#include "toolbox/interface_texts.h"
#include "toolbox/script_exhausted.h"

namespace {
constexpr int32_t kSwatchWidth = 24, kSwatchHeight = 12;

struct MenuItem {
    std::string text;
    uint32_t style = 0;
    int64_t data = 0;
    uint32_t dataType = 0;  // 0: no data item
    std::vector<uint8_t> bytes;
};
struct Menus {
    std::map<HMENU, std::vector<MenuItem>> menus;
    std::map<HMENU, int32_t> modes;  // menus of a mode other than 0
    HMENU next = 1;
    MenuResponder responder;
    std::map<uint32_t, MenuDataDrawer> drawers;
};
Menus& menus() {
    static Menus m;
    return m;
}

std::vector<MenuItem>* itemsOf(HMENU m) {
    auto it = menus().menus.find(m);
    return it == menus().menus.end() ? nullptr : &it->second;
}

// Turns an item number counted from 1 into a pointer into the vector: with three items, 3 gives
// index 2, while 0 and 4 give null. Appending to the menu or clearing it can leave the pointer
// dangling, so it is fetched anew for each call.
MenuItem* itemOf(HMENU m, int32_t item) {
    auto* items = itemsOf(m);
    if (!items || item < 1 || item > static_cast<int32_t>(items->size())) return nullptr;
    return &(*items)[static_cast<size_t>(item - 1)];
}
}  // namespace

HMENU MenuNew() {
    HMENU h = menus().next++;
    // The indexing alone creates the empty item list, and that entry is what makes the handle
    // known to itemsOf.
    menus().menus[h];
    return h;
}

void MenuDispose(HMENU menu) {
    menus().menus.erase(menu);
    // Modes live in a map of their own, so without this the mode would outlive the menu.
    menus().modes.erase(menu);
}

int32_t MenuAppendDataItem(HMENU menu, const std::string& text, int64_t data) {
    auto* items = itemsOf(menu);
    if (!items) return 0;
    MenuItem item;
    item.text = text;
    item.data = data;
    // A text of a single hyphen makes a separator. It is disabled as well, so a popup never
    // answers it as long as that style stays.
    if (text == "-") item.style = kMenuItemSeparator | kMenuItemDisabled;
    items->push_back(item);
    return static_cast<int32_t>(items->size());
}

int32_t MenuAppendDataItem(HMENU menu, uint32_t type, const void* data, int32_t size) {
    auto* items = itemsOf(menu);
    // Type 0 marks an item without data, so it cannot be used as a type. A null pointer is
    // accepted with size 0 only.
    if (!items || type == 0 || size < 0 || (size > 0 && !data)) return 0;
    MenuItem item;
    item.dataType = type;
    const auto* from = static_cast<const uint8_t*>(data);
    item.bytes.assign(from, from + size);
    items->push_back(std::move(item));
    return static_cast<int32_t>(items->size());
}

int32_t MenuGetDataItem(HMENU menu, int32_t item, uint32_t* type, void* out, int32_t capacity) {
    MenuItem* i = itemOf(menu, item);
    if (!i || i->dataType == 0) return 0;
    if (type) *type = i->dataType;
    // Copies the smaller of the two sizes, but the answer is the full size: a 32-byte item read
    // with capacity 8 copies 8 bytes and answers 32. A caller can therefore pass a null buffer
    // first to learn the size.
    if (out && capacity > 0) std::memcpy(out, i->bytes.data(), std::min(size_t(capacity), i->bytes.size()));
    return static_cast<int32_t>(i->bytes.size());
}

void MenuRegisterDataDrawer(uint32_t type, MenuDataDrawer drawer) { menus().drawers[type] = drawer; }

bool MenuSendDataItem(HMENU menu, int32_t item, int16_t message, MenuItemContext* context) {
    MenuItem* i = itemOf(menu, item);
    if (!i || i->dataType == 0) return false;
    auto drawer = menus().drawers.find(i->dataType);
    if (drawer == menus().drawers.end() || !drawer->second) return false;
    // The drawer gets the item's own bytes, not a copy, so what it writes there stays in the menu.
    // Its return value is ignored; handled starts at 0 and alone decides the answer.
    MenuDataDrawParams params{message, 0, context, i->bytes.data()};
    drawer->second(&params);
    return params.handled != 0;
}

int32_t MenuAppendSwatchItem(HMENU menu, uint32_t style, const void* data) {
    // Null data gives an item of zero bytes; any other pointer must have kMenuSwatchDataSize
    // readable bytes behind it.
    uint8_t bytes[kMenuSwatchDataSize] = {};
    if (data) std::memcpy(bytes, data, sizeof bytes);
    const int32_t item = MenuAppendDataItem(menu, kMenuSwatchType, bytes, sizeof bytes);
    if (item) MenuSetItemStyle(menu, item, style);
    return item;
}

bool MenuGetSwatchData(HMENU menu, int32_t item, void* data) {
    uint32_t type = 0;
    // The first call passes no buffer and checks size and type, so the caller's data stays
    // untouched when the item is no swatch.
    if (MenuGetDataItem(menu, item, &type, nullptr, 0) != kMenuSwatchDataSize || type != kMenuSwatchType) return false;
    MenuGetDataItem(menu, item, nullptr, data, kMenuSwatchDataSize);
    return true;
}

void MenuSwatchSize(HDC, int32_t, SysRect* size) {
    if (size) *size = SysRect{kSwatchWidth, kSwatchHeight, 0, 0};
}

void MenuDrawSwatch(HDC dc, const SysRect* rect, const ColorRef* fill, const ColorRef* frame, uint32_t flags) {
    if (!rect) return;
    if (fill) {
        HBRUSH brush = CreateSolidBrush(*fill);
        FillRect(dc, rect, brush);
        DeleteObject(brush);
    }
    // The frame: the given colour, black by default; a highlighted swatch gets a second one inside.
    HBRUSH pen = CreateSolidBrush(frame ? *frame : ColorRefOf(0, 0, 0));
    FrameRect(dc, rect, pen);
    if (flags & kSwatchHighlighted) {
        // One pixel further in on each side: a 24 by 12 swatch gets a second frame of 22 by 10.
        const SysRect inner{rect->left + 1, rect->top + 1, rect->right - 1, rect->bottom - 1};
        FrameRect(dc, &inner, pen);
    }
    DeleteObject(pen);
    if (flags & kSwatchNoColour) {
        // The stroke from the bottom left to the top right uses the pen selected in the context,
        // not the frame's brush.
        MoveToEx(dc, rect->left, rect->bottom - 1, nullptr);
        LineTo(dc, rect->right - 1, rect->top);
    }
}

int32_t MenuAppendItem(HMENU menu, const std::string& text) { return MenuAppendDataItem(menu, text, 0); }

int32_t MenuAppendStringId(HMENU menu, int32_t stringId) {
    // The item keeps its string id as its data, so that a reader can tell which it is.
    return MenuAppendDataItem(menu, InterfaceStringText(stringId), stringId);
}

bool MenuSetItemStyle(HMENU menu, int32_t item, uint32_t style) {
    MenuItem* i = itemOf(menu, item);
    if (!i) return false;
    // Replaces all the bits, so a separator or disabled bit set earlier is lost unless the caller
    // passes it again.
    i->style = style;
    return true;
}

uint32_t MenuGetItemStyle(HMENU menu, int32_t item) {
    MenuItem* i = itemOf(menu, item);
    return i ? i->style : 0;
}

bool MenuEnableCommand(HMENU menu, int32_t item, bool enable) {
    MenuItem* i = itemOf(menu, item);
    if (!i) return false;
    // Touches the disabled bit alone: a checked, disabled item of style 3 becomes 2 when enabled
    // and 3 again when disabled.
    i->style = enable ? (i->style & ~kMenuItemDisabled) : (i->style | kMenuItemDisabled);
    return true;
}

bool MenuGetItemText(HMENU menu, int32_t item, std::string* out) {
    MenuItem* i = itemOf(menu, item);
    if (!i || !out) return false;
    *out = i->text;
    return true;
}

bool MenuGetItemData(HMENU menu, int32_t item, int64_t* out) {
    MenuItem* i = itemOf(menu, item);
    if (!i || !out) return false;
    *out = i->data;
    return true;
}

int32_t MenuCount(HMENU menu) {
    auto* items = itemsOf(menu);
    return items ? static_cast<int32_t>(items->size()) : 0;
}

void MenuClear(HMENU menu) {
    // The handle and the menu's mode survive; only the items go.
    if (auto* items = itemsOf(menu)) items->clear();
}

HMENU MenuDuplicate(HMENU menu) {
    const auto* items = itemsOf(menu);
    if (!items) return 0;
    const std::vector<MenuItem> copy = *items;
    HMENU h = MenuNew();
    // The items are copied but not the mode, so the new menu starts with the chosen entry mode.
    menus().menus[h] = copy;
    return h;
}

bool MenuSetMode(HMENU menu, int32_t mode) {
    if (!itemsOf(menu)) return false;
    // The default mode is stored as no entry, which MenuGetMode reads back as the default.
    if (mode == kMenuModeChosenEntry) menus().modes.erase(menu);
    else menus().modes[menu] = mode;
    return true;
}

int32_t MenuGetMode(HMENU menu) {
    auto it = menus().modes.find(menu);
    return it == menus().modes.end() ? kMenuModeChosenEntry : it->second;
}

void MenuSetResponder(MenuResponder responder) { menus().responder = std::move(responder); }

int32_t MenuPopUp(HMENU menu, SysPoint at) {
    // Tested before the responder, so an unknown menu answers 0 and does not throw.
    if (!itemsOf(menu)) return 0;
    if (!menus().responder) throw ScriptExhausted("popup menu " + std::to_string(menu) + " has no answer");
    int32_t choice = menus().responder(menu, at);
    // The item is looked up after the responder has run, so the choice is judged by the items and
    // styles of that moment. A number outside the menu finds no item and counts as none.
    MenuItem* i = itemOf(menu, choice);
    if (!i || (i->style & (kMenuItemDisabled | kMenuItemSeparator))) return 0;
    return choice;
}
