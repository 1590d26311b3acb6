// Filling the add-on function table (modules/module_slots.h): each slot gets the 32-bit
// reference (toolbox/object_refs.h) of its entry function, at the slot numbers of
// modules/slots.def. The module loader owns the one table and hands modules the address of
// the variable that holds its address.
#pragma once

#include <cstdint>
#include <type_traits>

#include "modules/module_slots.h"
#include "toolbox/object_refs.h"

// Writes every entry of slots.def that the program has built, and the outside entry
// (modules/outside_entries.h) in every other written slot; the slots that are never
// written keep what the loader put there.
void fillModuleCallbackTable(ModuleCallbackTable* table);
// The loader's form: the address of the variable that holds the table's address.
void fillModuleCallbackTableVia(ModuleCallbackTable** tableVar);
// The interface's entries (its windows and dialogs) are written by a filler the interface
// installs (shell/interface_slots.h), called after the model's; none: they keep the
// outside entry.
using InterfaceSlotFiller = void (*)(ModuleCallbackTable* table);
void setInterfaceSlotFiller(InterfaceSlotFiller filler);

// Stores an entry at its slot once its type is the one the slot's line declares, so that
// a module taking the slot through moduleEntry calls it as it really is.
template <uint16_t Slot, class Fn>
void storeModuleSlot(ModuleCallbackTable* table, Fn* fn) {
    if constexpr (!ModuleSlotIsTyped<Slot>) {
        static_assert(ModuleSlotIsTyped<Slot>, "slots.def: an entry of a built family needs its signature");
    } else {
        static_assert(std::is_same_v<Fn*, ModuleSlotFunction<Slot>>,
                      "slots.def: the entry's type is not the signature of its line");
        table->slots[Slot] = ObjectRefOf(reinterpret_cast<const void*>(fn));
    }
}

// The function a slot holds, of the type its line declares, or null for an empty slot.
template <uint16_t Slot>
    requires ModuleSlotIsTyped<Slot>
ModuleSlotFunction<Slot> moduleSlotFunction(const ModuleCallbackTable& table) {
    static_assert(Slot < kModuleCallbackSlotCount);
    return reinterpret_cast<ModuleSlotFunction<Slot>>(ObjectFromRef(table.slots[Slot]));
}
// What a slot holds, untyped (for the census of the table); null for an empty slot or a
// bad number.
const void* moduleSlotObject(const ModuleCallbackTable& table, uint16_t slot);
