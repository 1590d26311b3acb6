// The program-wide table of layout types (`presetTable`): one 88-byte record per type
// that a module registers, with the type's default settings. Built on first use; the
// shell owns it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "document/layout_type_settings.h"
#include "toolbox/types.h"

// ownerModule: the module index of the provider (0: the program); typeId: 'VDOC' for
// print layouts; settings: the defaults of the type's layouts.
#define LAYOUT_TYPE_RECORD_FIELDS(FIELD)              \
    FIELD(ownerModule, 0, int32_t, swap)              \
    FIELD(typeId, 4, FourCharCode, keep)              \
    FIELD(head, 8, uint8_t[8], keep)                  \
    FIELD(settings, 16, LayoutTypeSettings, swap)     \
    FIELD(further, 64, uint8_t[24], keep)
GALLEY_RECORD(LayoutTypeRecord, 88, LAYOUT_TYPE_RECORD_FIELDS)

std::vector<LayoutTypeRecord>& presetTable();
// The record of a type, or null when no module registered it.
const LayoutTypeRecord* PresetFind(FourCharCode typeId);
// Fills 56 bytes: the record's owner and type words, then its settings block, of the
// code's record, or of 'VDOC' when no record has the code. False when neither exists
// (the buffer is cleared).
constexpr FourCharCode kDefaultLayoutKind = fourCC("VDOC");
constexpr size_t kPresetSettingsCopySize = 8 + sizeof(LayoutTypeSettings);
bool PresetCopySettings(FourCharCode code, uint8_t* buffer);
