// The entries of the add-on function table that the program offers no operation for: each
// written slot without an entry of its own holds the outside entry of its number, which
// sets error 12 with the slot number as the secondary word, reports the pair and answers
// 12, so that a module calling any written slot gets an answer, never a null pointer.
// Slots that are never written keep what the loader put there.
#pragma once

#include <cstdint>

#include "modules/module_slots.h"

// The 196 slots the table never writes.
bool slotIsNeverWritten(uint16_t slot);
// The 24 slots written at fill time with the module-data service's value.
bool slotIsFilledAtFillTime(uint16_t slot);
// Written slots: every slot but the never-written ones (4,241).
constexpr int kWrittenSlotCount = 4241;

// The outside entry of a slot (null for a slot number out of range).
const void* outsideEntryOf(uint16_t slot);
// The value of a fill-time slot: the module-data service's answer for the slot number
// plus 128 (its outside entry until that service is built).
const void* moduleDataServiceValue(int32_t key);
// Stores the outside entry in every written slot, and the module-data service's value in
// the fill-time slots; the fillers then write the entries that the program has.
void fillOutsideEntries(ModuleCallbackTable* table);
