// An item's module data as a save of an older format keeps it. A module registers, per
// owner code, whether its records are dropped from older files; records of owners that did
// not register go as they are.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

class ItemObject;

using ItemModuleData = std::map<uint32_t, std::vector<uint8_t>>;

// Registers (or replaces) the converter entry of an owner code for older formats: drops
// set, its records are left out of them.
void registerModuleDataConverter(int16_t moduleId, uint32_t owner, bool drops);
// Forgets every registered entry.
void clearModuleDataConverters();

// Whether a file of the target letter keeps the records of an owner: from 'D' on all; below,
// all but those of owners registered as dropped.
bool keepsModuleRecords(uint32_t owner, uint8_t targetLetter);
// The item's module data as a file of the target letter keeps it: from 'D' on all of it;
// below, without the records of owners registered as dropped.
ItemModuleData convertItemModuleData(const ItemObject& item, uint8_t targetLetter);
