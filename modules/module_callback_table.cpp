#include "modules/module_callback_table.h"

#include <type_traits>

#include "modules/slot_families.h"

namespace {
// Stores an entry at its slot once its type is the one the slot's line declares, so that
// a module taking the slot through moduleEntry calls it as it really is.
template <uint16_t Slot, class Fn>
void store(ModuleCallbackTable* table, Fn* fn) {
    if constexpr (!ModuleSlotIsTyped<Slot>) {
        static_assert(ModuleSlotIsTyped<Slot>, "slots.def: an entry of a built family needs its signature");
    } else {
        static_assert(std::is_same_v<Fn*, ModuleSlotFunction<Slot>>,
                      "slots.def: the entry's type is not the signature of its line");
        table->slots[Slot] = ObjectRefOf(reinterpret_cast<const void*>(fn));
    }
}
}  // namespace

void fillModuleCallbackTable(ModuleCallbackTable* table) {
    if (!table) return;
#define STORE_SLOT(number, name) store<number>(table, &::name);
#define SLOT(number, name, family, convention, ...) SLOT_STORE_IF_BUILT(family, number, name)
#include "modules/slots.def"
#undef SLOT
#undef STORE_SLOT
}

void fillModuleCallbackTableVia(ModuleCallbackTable** tableVar) {
    if (tableVar) fillModuleCallbackTable(*tableVar);
}

const void* moduleSlotObject(const ModuleCallbackTable& table, uint16_t slot) {
    if (slot >= kModuleCallbackSlotCount) return nullptr;
    return ObjectFromRef(table.slots[slot]);
}
