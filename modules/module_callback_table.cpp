#include "modules/module_callback_table.h"

#include <algorithm>
#include <vector>

#include "modules/slot_families.h"

namespace {
std::vector<ModuleSlotFiller>& slotFillers() {
    static std::vector<ModuleSlotFiller> fillers;
    return fillers;
}
}  // namespace

void addModuleSlotFiller(ModuleSlotFiller filler) {
    auto& fillers = slotFillers();
    if (filler && std::find(fillers.begin(), fillers.end(), filler) == fillers.end()) fillers.push_back(filler);
}

void fillInstalledSlotFamilies(ModuleCallbackTable* table) {
    if (!table) return;
    for (ModuleSlotFiller filler : slotFillers()) filler(table);
}

void fillModuleCallbackTable(ModuleCallbackTable* table) {
    if (!table) return;
#define STORE_SLOT(number, name) storeModuleSlot<number>(table, &::name);
#define SLOT(number, name, family, convention, ...) SLOT_STORE_IF_BUILT(family, number, name)
#include "modules/slots.def"
#undef SLOT
#undef STORE_SLOT
    fillInstalledSlotFamilies(table);
}

void fillModuleCallbackTableVia(ModuleCallbackTable** tableVar) {
    if (tableVar) fillModuleCallbackTable(*tableVar);
}

const void* moduleSlotObject(const ModuleCallbackTable& table, uint16_t slot) {
    if (slot >= kModuleCallbackSlotCount) return nullptr;
    return ObjectFromRef(table.slots[slot]);
}
