// The program-wide table of layout types (`presetTable`): one 88-byte record per type
// that a module registers, with the type's default settings. Built on first use; the
// shell owns it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "document/layout_type_settings.h"
#include "toolbox/types.h"

#pragma pack(push, 1)
struct LayoutTypeRecord {
    int32_t ownerModule;          // module index of the provider (0: the program)
    FourCharCode typeId;          // 'VDOC' for print layouts
    uint8_t head[8];
    LayoutTypeSettings settings;  // the defaults of the type's layouts
    uint8_t further[24];
};
#pragma pack(pop)
static_assert(sizeof(LayoutTypeRecord) == 88);
static_assert(offsetof(LayoutTypeRecord, settings) == 16);

std::vector<LayoutTypeRecord>& presetTable();
// The record of a type, or null when no module registered it.
const LayoutTypeRecord* layoutTypeRecord(FourCharCode typeId);
