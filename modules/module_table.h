// The module table: the program (index 0) and the loaded add-on modules, as a module
// count, an array of 8-byte id entries and an array of 64-byte module records that other
// subsystems read by layout. The hook bus and the module loader own it; window thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/record_layout.h"
#include "toolbox/types.h"

// The first three bytes are the module's id characters; the fourth completes its code.
#define MODULE_ID_ENTRY_FIELDS(FIELD) FIELD(code, 0, char[4], keep) FIELD(reserved, 4, uint32_t, swap)
GALLEY_RECORD(ModuleIdEntry, 8, MODULE_ID_ENTRY_FIELDS)

// callable: non-zero when the module's handlers may be called; state: a ModuleState;
// code: the module's four-character code, as in its id entry; apiLevel: the interface
// level the module was built for.
#define MODULE_RECORD_FIELDS(FIELD)           \
    FIELD(callable, 0, int16_t, swap)         \
    FIELD(state, 2, int16_t, swap)            \
    FIELD(code, 4, FourCharCode, keep)        \
    FIELD(apiLevel, 8, uint8_t, keep)         \
    FIELD(reserved1, 9, uint8_t[3], keep)     \
    FIELD(reserved2, 12, uint8_t[52], keep)
GALLEY_RECORD(ModuleRecord, 64, MODULE_RECORD_FIELDS)

enum ModuleState : int16_t {
    kModuleEntered = 1,   // its entry routine ran and registered its main routine
    kModuleRunning = 2,   // its main routine ran and answered 0
    kModuleFailed = 3,    // its main routine failed; it is not callable
};

// The interface level of this program; modules built for a higher level are refused.
constexpr uint8_t kModuleApiLevel = 4;
// The most modules (the program among them) the table holds.
constexpr int16_t kModuleTableLimit = 256;

class ModuleTable {
public:
    int16_t count() const { return static_cast<int16_t>(records_.size()); }
    const ModuleIdEntry* idEntries() const { return ids_.data(); }
    const ModuleRecord* records() const { return records_.data(); }
    const ModuleIdEntry& idEntry(int16_t index) const { return ids_[index]; }
    ModuleRecord& record(int16_t index) { return records_[index]; }
    const ModuleRecord& record(int16_t index) const { return records_[index]; }
    bool contains(int16_t index) const { return index >= 0 && index < count(); }
    bool isCallable(int16_t index) const { return contains(index) && records_[index].callable; }

    // Whether the module's three id characters are those of the module id (bits 24 to 8).
    bool matchesId(int16_t index, uint32_t moduleId) const;
    // The first module whose three id characters are those of the module id (bits 24 to 8).
    int16_t indexOfId(uint32_t moduleId) const;
    // The module with exactly this four-character code, or -1.
    int16_t indexOfCode(FourCharCode code) const;

    // Adds a module at the end, callable; answers its index, or -1 when the table is full.
    int16_t add(FourCharCode code, uint8_t apiLevel);
    // Sets the code (id entry and record) and the interface level of a module.
    void setIdentity(int16_t index, FourCharCode code, uint8_t apiLevel);
    // The module's name as the loader gave it (its file's name), empty when none was given.
    const std::string& name(int16_t index) const { return names_[index]; }
    void setName(int16_t index, std::string name);
    // Takes the last module out again (a module refused while loading).
    void removeLast();
    // Leaves only the program (or nothing).
    void reset(bool withProgram);

private:
    std::vector<ModuleIdEntry> ids_;
    std::vector<ModuleRecord> records_;
    std::vector<std::string> names_;
};

ModuleTable& moduleTable();
// The name of the module at the index: the loader's name for it, else the printable
// characters of its code; empty for no module there.
std::string ModuleNameAt(int16_t index);
