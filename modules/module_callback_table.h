// The add-on function table: 4,437 slots, each the 32-bit reference (toolbox/object_refs.h)
// of an entry function, at the slot numbers of modules/slots.def. The module loader owns
// the one table and hands modules the address of the variable that holds its address.
#pragma once

#include <cstdint>

#include "modules/module_slots.h"
#include "toolbox/object_refs.h"

#pragma pack(push, 1)
struct ModuleCallbackTable {
    ObjectRef slots[kModuleCallbackSlotCount];  // 0: a slot that was never written
};
#pragma pack(pop)
static_assert(sizeof(ModuleCallbackTable) == 17748);

// Writes every entry of slots.def that the program has built; other slots keep what the
// loader put there.
void fillModuleCallbackTable(ModuleCallbackTable* table);
// The loader's form: the address of the variable that holds the table's address.
void fillModuleCallbackTableVia(ModuleCallbackTable** tableVar);

// The function a slot holds, or null for an empty slot or a bad number.
template <class Fn>
Fn moduleSlotFunction(const ModuleCallbackTable& table, uint16_t slot) {
    if (slot >= kModuleCallbackSlotCount) return nullptr;
    return reinterpret_cast<Fn>(ObjectFromRef(table.slots[slot]));
}
