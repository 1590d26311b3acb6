#include "shell/interface_slots.h"

#include "modules/module_callback_table.h"
#include "shell/interface_slot_families.h"

void fillInterfaceSlots(ModuleCallbackTable* table) {
    if (!table) return;
// The line's signature picks the entry among overloads of its name (a helper of the
// same name may serve the program itself).
#define STORE_SLOT(number, name) storeModuleSlot<number>(table, static_cast<ModuleSlotFunction<number>>(&::name));
#define SLOT(number, name, family, convention, ...) SLOT_STORE_IF_INTERFACE(family, number, name)
#include "modules/slots.def"
#undef SLOT
#undef STORE_SLOT
}

void installInterfaceSlots() { setInterfaceSlotFiller(fillInterfaceSlots); }
