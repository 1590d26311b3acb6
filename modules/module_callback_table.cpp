#include "modules/module_callback_table.h"

#include "modules/outside_entries.h"
#include "modules/slot_families.h"

namespace {
InterfaceSlotFiller gInterfaceFiller = nullptr;
}  // namespace

void fillModuleCallbackTable(ModuleCallbackTable* table) {
    if (!table) return;
    // Every written slot first holds the outside entry of its number; the program's own
    // entries then take their slots.
    fillOutsideEntries(table);
#define STORE_SLOT(number, name) storeModuleSlot<number>(table, &::name);
#define SLOT(number, name, family, convention, ...) SLOT_STORE_IF_BUILT(family, number, name)
#include "modules/slots.def"
#undef SLOT
#undef STORE_SLOT
    if (gInterfaceFiller) gInterfaceFiller(table);
}

void setInterfaceSlotFiller(InterfaceSlotFiller filler) { gInterfaceFiller = filler; }

void fillModuleCallbackTableVia(ModuleCallbackTable** tableVar) {
    if (tableVar) fillModuleCallbackTable(*tableVar);
}

const void* moduleSlotObject(const ModuleCallbackTable& table, uint16_t slot) {
    if (slot >= kModuleCallbackSlotCount) return nullptr;
    return ObjectFromRef(table.slots[slot]);
}
