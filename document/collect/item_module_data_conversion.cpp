#include "document/collect/item_module_data_conversion.h"

#include "items/item_object.h"

namespace {

struct ConverterEntry {
    int16_t moduleId;
    bool drops;
};

std::map<uint32_t, ConverterEntry>& converters() {
    static std::map<uint32_t, ConverterEntry> table;
    return table;
}

}  // namespace

void registerModuleDataConverter(int16_t moduleId, uint32_t owner, bool drops) {
    converters()[owner] = {moduleId, drops};
}

void clearModuleDataConverters() { converters().clear(); }

bool keepsModuleRecords(uint32_t owner, uint8_t targetLetter) {
    if (targetLetter >= 'D') return true;
    const auto found = converters().find(owner);
    return found == converters().end() || !found->second.drops;
}

ItemModuleData convertItemModuleData(const ItemObject& item, uint8_t targetLetter) {
    if (targetLetter >= 'D') return item.moduleData;
    ItemModuleData out;
    for (const auto& [owner, bytes] : item.moduleData)
        if (keepsModuleRecords(owner, targetLetter)) out.emplace(owner, bytes);
    return out;
}
