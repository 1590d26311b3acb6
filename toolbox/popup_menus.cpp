/*
 * Keeps popup menus as plain data in one shared table, where a handle leads to a list of items.
 * Appending answers an item's number, counted from 1, and later calls use that number to read or
 * change the item. Nothing is drawn here: MenuPopUp hands the menu to the installed responder and
 * checks the answer against the items. A responder therefore has to be installed before an
 * existing menu is popped up.
 */
#include "toolbox/popup_menus.h"

#include <array>
#include <cstring>
#include <map>
#include <vector>

#include "toolbox/interface_texts.h"
#include "toolbox/script_exhausted.h"

namespace {
struct MenuItem {
    std::string text;
    uint32_t style = 0;
    int64_t data = 0;
    uint32_t swatchType = 0;  // 0: no swatch
    std::array<uint8_t, kMenuSwatchDataSize> swatch{};
};
struct Menus {
    std::map<HMENU, std::vector<MenuItem>> menus;
    HMENU next = 1;
    MenuResponder responder;
};
Menus& menus() {
    static Menus m;
    return m;
}

// Null for an unknown handle. Map nodes stay in place, so the pointer survives the adding of other
// menus, but not MenuDispose of this one.
std::vector<MenuItem>* itemsOf(HMENU m) {
    auto it = menus().menus.find(m);
    return it == menus().menus.end() ? nullptr : &it->second;
}

// The pointer leads into the menu's vector, so use it before the next append or clear. The range
// test comes before the cast because item 0 would turn into a huge index.
MenuItem* itemOf(HMENU m, int32_t item) {
    auto* items = itemsOf(m);
    if (!items || item < 1 || item > static_cast<int32_t>(items->size())) return nullptr;
    return &(*items)[static_cast<size_t>(item - 1)];
}
}  // namespace

HMENU MenuNew() {
    HMENU h = menus().next++;
    // Indexing the map is what creates the empty list and so makes the handle known to itemsOf.
    menus().menus[h];
    return h;
}

void MenuDispose(HMENU menu) { menus().menus.erase(menu); }

int32_t MenuAppendDataItem(HMENU menu, const std::string& text, int64_t data) {
    auto* items = itemsOf(menu);
    if (!items) return 0;
    MenuItem item;
    item.text = text;
    item.data = data;
    // A lone hyphen gets style 4 | 1 = 5; its text is kept.
    if (text == "-") item.style = kMenuItemSeparator | kMenuItemDisabled;
    items->push_back(item);
    return static_cast<int32_t>(items->size());
}

int32_t MenuAppendSwatchItem(HMENU menu, uint32_t type, uint32_t style, const void* data) {
    auto* items = itemsOf(menu);
    if (!items || type == 0) return 0;
    MenuItem item;
    item.style = style;
    item.swatchType = type;
    // This reads a full 32 bytes, so the caller's block must be that long. Null data leaves the
    // swatch zeroed.
    if (data) std::memcpy(item.swatch.data(), data, item.swatch.size());
    items->push_back(item);
    return static_cast<int32_t>(items->size());
}

bool MenuGetSwatchData(HMENU menu, int32_t item, uint32_t* type, void* data) {
    MenuItem* i = itemOf(menu, item);
    if (!i || i->swatchType == 0) return false;
    if (type) *type = i->swatchType;
    if (data) std::memcpy(data, i->swatch.data(), i->swatch.size());
    return true;
}

int32_t MenuAppendItem(HMENU menu, const std::string& text) { return MenuAppendDataItem(menu, text, 0); }

int32_t MenuAppendStringId(HMENU menu, int32_t stringId) {
    return MenuAppendDataItem(menu, InterfaceStringText(stringId), 0);
}

bool MenuSetItemStyle(HMENU menu, int32_t item, uint32_t style) {
    MenuItem* i = itemOf(menu, item);
    if (!i) return false;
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
    // Only the disabled bit changes: enabling a separator takes its style from 5 to 4, and
    // MenuPopUp still turns it down by the separator bit.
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
    if (auto* items = itemsOf(menu)) items->clear();
}

void MenuSetResponder(MenuResponder responder) { menus().responder = std::move(responder); }

int32_t MenuPopUp(HMENU menu, SysPoint at) {
    if (!itemsOf(menu)) return 0;
    if (!menus().responder) throw ScriptExhausted("popup menu " + std::to_string(menu) + " has no answer");
    int32_t choice = menus().responder(menu, at);
    // The item is looked up after the responder has run, so changes it made to the menu count. An
    // answer of 0 or past the last item finds nothing and ends as no choice.
    MenuItem* i = itemOf(menu, choice);
    if (!i || (i->style & (kMenuItemDisabled | kMenuItemSeparator))) return 0;
    return choice;
}
