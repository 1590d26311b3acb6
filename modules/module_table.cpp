/*
 * Stores the module table as three parallel vectors (id entries, records, names) that grow and
 * shrink together, so one index addresses the same module in each. Modules are added and removed
 * only at the end, which keeps the indices of the others fixed. Lookups are linear scans from the
 * program at index 0.
 */
#include "modules/module_table.h"

#include <cstring>
#include <utility>

#include "modules/hook_bus.h"

// The lowest byte of the id is ignored: 0x41424300 and 0x41424344 both match a code starting ABC.
// The casts keep character bytes above 0x7F from being sign-extended and failing the comparison.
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

// The limit of 256 counts the program. Growing the vectors can move their contents, so references
// from record() or name() must not be kept across this call.
int16_t ModuleTable::add(FourCharCode code, uint8_t apiLevel) {
    if (count() >= kModuleTableLimit) return -1;
    ids_.push_back(ModuleIdEntry{});
    records_.push_back(ModuleRecord{});
    names_.emplace_back();
    int16_t index = static_cast<int16_t>(count() - 1);
    records_[index].callable = 1;
    setIdentity(index, code, apiLevel);
    return index;
}

// The bytes are copied as they lie in memory, so the id entry and the record hold the same code in
// the same order.
void ModuleTable::setIdentity(int16_t index, FourCharCode code, uint8_t apiLevel) {
    if (!contains(index)) return;
    std::memcpy(ids_[index].code, &code, 4);
    records_[index].code = code;
    records_[index].apiLevel = apiLevel;
}

void ModuleTable::removeLast() {
    if (count() <= 1) return;  // the program stays
    ids_.pop_back();
    records_.pop_back();
    names_.pop_back();
}

void ModuleTable::setName(int16_t index, std::string name) {
    if (contains(index)) names_[index] = std::move(name);
}

// Without a given name, 0x00434241 yields ABC: bytes are read lowest first and unprintable ones
// are skipped. A code of 0 yields an empty name.
std::string ModuleNameAt(int16_t index) {
    const ModuleTable& table = moduleTable();
    if (!table.contains(index)) return {};
    if (!table.name(index).empty()) return table.name(index);
    std::string name;
    const FourCharCode code = table.record(index).code;
    for (int shift = 0; shift < 32; shift += 8)
        if (const char c = static_cast<char>((code >> shift) & 0xFF); c > ' ' && c < 0x7F) name += c;
    return name;
}

// The vectors are empty at this point, so add puts the program at index 0. Its state is set
// directly to running, without passing through the entered state.
void ModuleTable::reset(bool withProgram) {
    ids_.clear();
    records_.clear();
    names_.clear();
    if (withProgram) {
        add(kProgramOwnerCode, kModuleApiLevel);
        records_[0].state = kModuleRunning;
    }
}

ModuleTable& moduleTable() {
    static ModuleTable table;
    return table;
}
