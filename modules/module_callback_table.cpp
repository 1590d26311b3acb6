#include "modules/module_callback_table.h"

#include "modules/slot_families.h"

namespace {
template <class Fn>
void store(ModuleCallbackTable* table, uint16_t slot, Fn* fn) {
    table->slots[slot] = ObjectRefOf(reinterpret_cast<const void*>(fn));
}
}  // namespace

void fillModuleCallbackTable(ModuleCallbackTable* table) {
    if (!table) return;
#define STORE_SLOT(number, name) store(table, number, &::name);
#define SLOT(number, name, family, convention) SLOT_STORE_IF_BUILT(family, number, name)
#include "modules/slots.def"
#undef SLOT
#undef STORE_SLOT
}

void fillModuleCallbackTableVia(ModuleCallbackTable** tableVar) {
    if (tableVar) fillModuleCallbackTable(*tableVar);
}
