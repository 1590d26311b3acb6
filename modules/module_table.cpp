#include "modules/module_table.h"

#include <cstring>

#include "modules/hook_bus.h"

bool ModuleTable::matchesId(int16_t index, uint32_t moduleId) const {
    if (!contains(index)) return false;
    const char* c = ids_[index].code;
    return static_cast<uint8_t>(c[0]) == (moduleId >> 24 & 0xFF) &&
           static_cast<uint8_t>(c[1]) == (moduleId >> 16 & 0xFF) &&
           static_cast<uint8_t>(c[2]) == (moduleId >> 8 & 0xFF);
}

int16_t ModuleTable::indexOfId(uint32_t moduleId) const {
    for (int16_t i = 0; i < count(); ++i) {
        if (matchesId(i, moduleId)) return i;
    }
    return -1;
}

int16_t ModuleTable::indexOfCode(FourCharCode code) const {
    for (int16_t i = 0; i < count(); ++i) {
        if (records_[i].code == code) return i;
    }
    return -1;
}

int16_t ModuleTable::add(FourCharCode code, uint8_t apiLevel) {
    if (count() >= kModuleTableLimit) return -1;
    ModuleIdEntry id{};
    std::memcpy(id.code, &code, 4);
    ModuleRecord record{};
    record.callable = 1;
    record.code = code;
    record.apiLevel = apiLevel;
    ids_.push_back(id);
    records_.push_back(record);
    return static_cast<int16_t>(count() - 1);
}

void ModuleTable::removeLast() {
    if (count() <= 1) return;  // the program stays
    ids_.pop_back();
    records_.pop_back();
}

void ModuleTable::reset(bool withProgram) {
    ids_.clear();
    records_.clear();
    if (withProgram) {
        add(kProgramOwnerCode, kModuleApiLevel);
        records_[0].state = kModuleRunning;
    }
}

ModuleTable& moduleTable() {
    static ModuleTable table;
    return table;
}
