/*
 * Rewrites shortcut fields in place through a table resource, fetched once per call and released
 * at the end. Both entry points hand each field to remapWithTable, which takes the first pair with
 * the field's key and lets mappingApplies decide whether the new key is used or the field is only
 * marked as unmapped.
 */
#include "fileformat/shortcut_keys.h"

#include "toolbox/resources.h"

namespace {

constexpr int16_t kShortcutTableId = 6;
constexpr int32_t kShortcutFieldOffset = 64;

// Whether the Windows key that a Mac key maps to is taken with these modifiers: plain F1
// is Help and F10 the menu key on Windows, and keypad digits with shift are other keys.
bool mappingApplies(uint8_t target, uint16_t modifiers) {
    if (target >= 0x60 && target <= 0x69) return modifiers != kMacOptionKey && !(modifiers & kMacShiftKey);
    switch (target) {
        // 0x0B00 is command, shift and option together: one of them must be held. The 0x0900 below
        // is command and option, neither of which may be.
        case 0x70: return (modifiers & 0x0B00) != 0;
        case 0x73:
        case 0x75: return (modifiers & 0x0900) == 0;
        case 0x79:
        case 0xFF: return false;
        default: return true;
    }
}

// The table is ShortcutMapping pairs in host order.
int16_t remapWithTable(uint8_t* field, Handle table) {
    ShortcutField shortcut = readRecord<ShortcutField>(field, false);
    if (shortcut.key == 0) return 0;
    // Control shortcuts keep their key and count as handled without a look at the table.
    if (shortcut.modifiers & kMacControlKey) {
        shortcut.modifiers |= kShortcutUnmapped;
        writeRecord(shortcut, field, false);
        return 0;
    }
    int32_t pairs = table ? HandleSize(table) / int32_t(sizeof(ShortcutMapping)) : 0;
    for (int32_t i = 0; i < pairs; ++i) {
        const ShortcutMapping pair = readRecord<ShortcutMapping>(*table + sizeof(ShortcutMapping) * i, false);
        if (pair.macKey != shortcut.key) continue;
        uint8_t target = static_cast<uint8_t>(pair.mapping);
        uint16_t modifiers = shortcut.modifiers;
        if (mappingApplies(target, modifiers)) {
            shortcut.key = target;
            modifiers |= pair.mapping & 0xFF00;
            // Tested after the pair's high byte is added, so modifiers from the table get their
            // low bits too. Key mapping 0x0070 with command (0x0100) gives key 0x70 and modifiers
            // 0x0108.
            if (modifiers & kMacCommandKey) modifiers |= 0x0008;
            if (modifiers & kMacOptionKey) modifiers |= 0x0020;
            if (modifiers & kMacShiftKey) modifiers |= 0x0004;
        } else {
            modifiers |= kShortcutUnmapped;
        }
        shortcut.modifiers = modifiers;
        writeRecord(shortcut, field, false);
        return 0;
    }
    return 1;
}

}  // namespace

int16_t remapShortcutKey(uint8_t* field) {
    if (!field) return 1;
    // An empty field is answered before the resource is fetched.
    if (readRecord<ShortcutField>(field, false).key == 0) return 0;
    Handle table = ResourceGet1(fourCC("CONV"), kShortcutTableId);
    int16_t result = remapWithTable(field, table);
    if (table) ResourceRelease(table);
    return result;
}

void remapShortcutKeys(Handle block, int32_t recordSize, int direction) {
    // The size check also keeps the division below from a zero record size. A 150-byte block of
    // 70-byte records has two fields, at 64 and 134; the last 10 bytes are left alone.
    if (!block || recordSize < kShortcutFieldOffset + int32_t(sizeof(ShortcutField))) return;
    Handle table = ResourceGet1(fourCC("CONV"), kShortcutTableId);
    int32_t records = HandleSize(block) / recordSize;
    for (int32_t r = 0; r < records; ++r) remapWithTable(*block + r * recordSize + kShortcutFieldOffset, table);
    if (table) ResourceRelease(table);
}
