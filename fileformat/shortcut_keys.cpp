#include "fileformat/shortcut_keys.h"

#include <cstring>

#include "toolbox/resources.h"

namespace {

constexpr int16_t kShortcutTableId = 6;
constexpr int32_t kShortcutFieldOffset = 64;

// Whether the Windows key that a Mac key maps to is taken with these modifiers: plain F1
// is Help and F10 the menu key on Windows, and keypad digits with shift are other keys.
bool mappingApplies(uint8_t target, uint16_t modifiers) {
    if (target >= 0x60 && target <= 0x69) return modifiers != kMacOptionKey && !(modifiers & kMacShiftKey);
    switch (target) {
        case 0x70: return (modifiers & 0x0B00) != 0;
        case 0x73:
        case 0x75: return (modifiers & 0x0900) == 0;
        case 0x79:
        case 0xFF: return false;
        default: return true;
    }
}

// The table is 16-bit pairs in host order: {Mac key, mapping word}.
int16_t remapWithTable(uint8_t* field, Handle table) {
    uint16_t key, modifiers;
    memcpy(&key, field, 2);
    memcpy(&modifiers, field + 2, 2);
    if (key == 0) return 0;
    if (modifiers & kMacControlKey) {
        modifiers |= kShortcutUnmapped;
        memcpy(field + 2, &modifiers, 2);
        return 0;
    }
    int32_t pairs = table ? HandleSize(table) / 4 : 0;
    for (int32_t i = 0; i < pairs; ++i) {
        uint16_t macKey, mapping;
        memcpy(&macKey, *table + 4 * i, 2);
        if (macKey != key) continue;
        memcpy(&mapping, *table + 4 * i + 2, 2);
        uint8_t target = static_cast<uint8_t>(mapping);
        if (mappingApplies(target, modifiers)) {
            key = target;
            modifiers |= mapping & 0xFF00;
            if (modifiers & kMacCommandKey) modifiers |= 0x0008;
            if (modifiers & kMacOptionKey) modifiers |= 0x0020;
            if (modifiers & kMacShiftKey) modifiers |= 0x0004;
        } else {
            modifiers |= kShortcutUnmapped;
        }
        memcpy(field, &key, 2);
        memcpy(field + 2, &modifiers, 2);
        return 0;
    }
    return 1;
}

}  // namespace

int16_t remapShortcutKey(uint8_t* field) {
    if (!field) return 1;
    uint16_t key;
    memcpy(&key, field, 2);
    if (key == 0) return 0;
    Handle table = ResourceGet1(fourCC("CONV"), kShortcutTableId);
    int16_t result = remapWithTable(field, table);
    if (table) ResourceRelease(table);
    return result;
}

void remapShortcutKeys(Handle block, int32_t recordSize, int direction) {
    if (!block || recordSize < kShortcutFieldOffset + 4) return;
    Handle table = ResourceGet1(fourCC("CONV"), kShortcutTableId);
    int32_t records = HandleSize(block) / recordSize;
    for (int32_t r = 0; r < records; ++r) remapWithTable(*block + r * recordSize + kShortcutFieldOffset, table);
    if (table) ResourceRelease(table);
}
