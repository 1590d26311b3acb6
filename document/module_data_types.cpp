#include "document/module_data_types.h"

namespace {

std::vector<ModuleDataType>& registry() {
    static std::vector<ModuleDataType> entries;
    return entries;
}

ModuleDataType* find(int16_t kind, FourCharCode type) {
    for (ModuleDataType& e : registry())
        if (e.kind == kind && e.type == type) return &e;
    return nullptr;
}

}  // namespace

void registerModuleDataType(FourCharCode owner, int16_t kind, FourCharCode type, bool firstFlag, bool secondFlag) {
    const ModuleDataType entry{kind, type, owner, firstFlag, secondFlag};
    if (ModuleDataType* known = find(kind, type)) *known = entry;
    else registry().push_back(entry);
}

const ModuleDataType* moduleDataType(int16_t kind, FourCharCode type) { return find(kind, type); }

const std::vector<ModuleDataType>& moduleDataTypes() { return registry(); }
