// The module data type registry: the (kind, type code) pairs of data that modules and the
// program keep with documents, projects and items, each with its owner's code and two
// flag bits. Start-up enters the program's own types; program-wide, window thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "toolbox/types.h"

// The kind of a project's module data (the timed-update record 'TIMR' is one).
constexpr int16_t kModuleDataOfProject = 6;

struct ModuleDataType {
    int16_t kind = 0;
    FourCharCode type = 0;
    FourCharCode owner = 0;  // 0: no owner
    bool firstFlag = false;
    bool secondFlag = false;
};

// Enters (kind, type) with the owner and the flags; a pair entered before takes the new
// owner and flags, so that a start-up run again leaves one entry for it.
void registerModuleDataType(FourCharCode owner, int16_t kind, FourCharCode type, bool firstFlag, bool secondFlag);
// The entry of (kind, type), or null.
const ModuleDataType* moduleDataType(int16_t kind, FourCharCode type);
// Every entry, in the order first entered.
const std::vector<ModuleDataType>& moduleDataTypes();
