// Keyboard shortcuts stored with named resources in Mac documents: the conversion of a
// {key, modifiers} field from Mac keys to Windows virtual keys by the table 'CONV' 6.
#pragma once

#include <cstdint>

#include "toolbox/memory.h"
#include "toolbox/record_layout.h"

// Modifier bits of the Mac side, and the bits the conversion adds.
constexpr uint16_t kMacCommandKey = 0x0100;
constexpr uint16_t kMacShiftKey = 0x0200;
constexpr uint16_t kMacOptionKey = 0x0800;
constexpr uint16_t kMacControlKey = 0x1000;
constexpr uint16_t kShortcutUnmapped = 0x0080;  // the key stays the Mac one

// A shortcut as a record holds it, and a pair of the table: the Mac key and the mapping
// word (the Windows key in the low byte, modifier bits to add in the high byte).
#define SHORTCUT_FIELD_FIELDS(FIELD) FIELD(key, 0, uint16_t, swap) FIELD(modifiers, 2, uint16_t, swap)
GALLEY_RECORD(ShortcutField, 4, SHORTCUT_FIELD_FIELDS)
#define SHORTCUT_MAPPING_FIELDS(FIELD) FIELD(macKey, 0, uint16_t, swap) FIELD(mapping, 2, uint16_t, swap)
GALLEY_RECORD(ShortcutMapping, 4, SHORTCUT_MAPPING_FIELDS)

// The field's two 16-bit words in host order at `field` (any alignment): 0 when handled,
// 1 when the key is not in the table.
int16_t remapShortcutKey(uint8_t* field);
// The field at + 64 of every whole record of the block; the same in both directions.
void remapShortcutKeys(Handle block, int32_t recordSize, int direction);
