/*
 * Finds layout types by linear search of one shared vector; only the settings copy falls back to
 * the default kind.
 */
#include "document/layout_type_table.h"

#include <cstring>

std::vector<LayoutTypeRecord>& presetTable() {
    static std::vector<LayoutTypeRecord> table;
    return table;
}

// The pointer goes stale when the vector reallocates.
const LayoutTypeRecord* PresetFind(FourCharCode typeId) {
    for (const LayoutTypeRecord& r : presetTable())
        if (r.typeId == typeId) return &r;
    return nullptr;
}

bool PresetCopySettings(FourCharCode code, uint8_t* buffer) {
    std::memset(buffer, 0, kPresetSettingsCopySize);
    const LayoutTypeRecord* r = PresetFind(code);
    if (!r) r = PresetFind(kDefaultLayoutKind);
    if (!r) return false;
    std::memcpy(buffer, &r->ownerModule, 4);
    std::memcpy(buffer + 4, &r->typeId, 4);
    // The record's head bytes are skipped, so the settings move from offset 16 to 8.
    std::memcpy(buffer + 8, &r->settings, sizeof r->settings);
    return true;
}
