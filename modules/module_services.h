// ModuleServices: the record of entry points that the module loader hands to a module's
// entry routine and again to its main routine, one record per module, owned by the loader.
// Add-on modules include this header (and modules/module_slots.h) to build against.
#pragma once

#include <cstdint>

#include "modules/module_slots.h"

struct ModuleServices;

using ModuleMain = int32_t (*)(ModuleServices* services);
// The routine that every add-on module exports under kModuleEntrySymbol, as extern "C".
// It fills moduleCode and apiLevel, registers its main routine (slot 6) and answers 0.
using ModuleEntry = int32_t (*)(ModuleServices* services);
#define GALLEY_MODULE_ENTRY_SYMBOL "galleyModuleEntry"
constexpr const char* kModuleEntrySymbol = GALLEY_MODULE_ENTRY_SYMBOL;

// Slots 0 to 8 in this order; handlers that slot 2 registers belong to the calling module.
struct ModuleServices {
    // 0: the variable that holds the add-on function table's address.
    ModuleCallbackTable** callbackTable;
    // 1: the number of handlers of a hook.
    int16_t (*countHookHandlers)(int16_t hook);
    // 2: registers a handler (hook, handler, mode 1 or 5, priority, handle out or null).
    int32_t (*registerHookHandler)(int16_t hook, int32_t (*handler)(void* block), int16_t mode,
                                   int16_t priority, uint16_t* handleOut);
    // 3: unregisters a handler that slot 2 registered.
    int32_t (*unregisterHookHandler)(int16_t hook, uint16_t handle);
    // 4: calls the handlers of a hook (target, hook, block, 0, after-each or null).
    int32_t (*callHookHandlers)(int16_t target, int16_t hook, void* block, int32_t reserved,
                                int32_t (*afterEach)(int16_t, int16_t, void*, int32_t));
    // 5: calls one module's handlers of a message, by its module id.
    int32_t (*moduleSend)(uint32_t moduleId, int16_t message, void* block, int32_t, int32_t);
    // 6: registers the module's main routine (main, mode 1, priority, 0); mains run once
    // every module has been entered, by mode, then priority, then load order.
    int32_t (*registerModuleMain)(ModuleMain main, int16_t mode, int16_t priority,
                                  int32_t reserved);
    // 7: the index of a module by its id, or -1.
    int16_t (*moduleIndexOf)(uint32_t moduleId);
    // 8: the object of a 32-bit reference, as held in parameter blocks and in the
    // function table.
    void* (*objectFromRef)(uint32_t ref);

    // The module's index in the module table (set by the loader).
    int16_t moduleIndex;
    // Filled by the entry routine: the module's four-character code (as it lies in memory;
    // the first three characters are its id) and the interface level it was built for.
    uint32_t moduleCode;
    uint8_t apiLevel;
};

// A module's view of a slot: its entry function, of the type that slots.def declares for
// it, or null for an empty slot (moduleEntry<moduleSlot::shapeBounds>(services)). A slot
// whose line has no signature cannot be taken.
template <uint16_t Slot>
    requires ModuleSlotIsTyped<Slot>
ModuleSlotFunction<Slot> moduleEntry(const ModuleServices& services) {
    static_assert(Slot < kModuleCallbackSlotCount);
    if (!services.callbackTable || !*services.callbackTable || !services.objectFromRef) return nullptr;
    return reinterpret_cast<ModuleSlotFunction<Slot>>(
        services.objectFromRef((*services.callbackTable)->slots[Slot]));
}
