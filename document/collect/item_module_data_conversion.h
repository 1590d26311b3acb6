// Module data as a save of an older format keeps it: an item's records and a layout's
// blocks. A module registers, per owner code, whether its records are dropped from older
// files or converted by the module itself (hook 529); records of owners that did not
// register go as they are.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "toolbox/types.h"

class ItemObject;

using ItemModuleData = std::map<uint32_t, std::vector<uint8_t>>;

// Registers (or replaces) the converter entry of an owner code for older formats: with
// converts the module's hook-529 handlers convert each record, else with drops its records
// are left out.
void registerModuleDataConverter(int16_t moduleId, uint32_t owner, bool drops, bool converts = false);
// Forgets every registered entry.
void clearModuleDataConverters();

// A record of the owner as a file of the target letter keeps it (none: left out). From 'D'
// on every record as it is. Below, a converting owner's module gets the record through
// hook 529 (a TaggedBlockConversion with the target letter and a copy of the record) and
// the block it leaves is kept, a block it clears leaves the record out; a dropping owner's
// record is left out; others go as they are.
std::optional<std::vector<uint8_t>> convertModuleRecord(uint32_t owner, const std::vector<uint8_t>& bytes,
                                                        uint8_t targetLetter);
// The item's module data as a file of the target letter keeps it, record by record; below
// 'D' with its property index ('Vbst', when it has one) and a text box's ('Vtbs') as 16-bit
// records, unless it is a group or in a constrained group.
ItemModuleData convertItemModuleData(const ItemObject& item, uint8_t targetLetter);

// The code of the program's block records.
constexpr FourCharCode kBlockRecordCode = fourCC("VJBK");

// The program's own converter of its block records ('VJBK') for 'C' files (a hook-529
// handler): the newer record (at least 28 bytes) becomes the 24-byte record of the older
// form, its value word -3 (none) becoming 0; a shorter record, a record of another code or
// a conversion for another letter is left as it is. A record whose older form cannot be
// made is left out (the block disposed and cleared).
int32_t convertModuleBlockForC(void* conversion);
// Registers the block records as converted by the program (module 0) and the converter on
// hook 529; the hook bus's answer.
int32_t registerModuleBlockConverter();
