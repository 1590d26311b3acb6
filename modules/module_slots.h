// The add-on function table as modules see it: its 4,437 slots, each the 32-bit reference
// of an entry function (resolved through ModuleServices::objectFromRef), and the slot
// numbers (moduleSlot::switchToDocumentIndex is the slot of that entry), made from
// modules/slots.def. Includes nothing of the program, so that modules can include it alone.
#pragma once

#include <cstdint>

constexpr uint16_t kModuleCallbackSlotCount = 4437;

namespace moduleSlot {
enum : uint16_t {
#define SLOT(number, name, family, convention) name = number,
#include "modules/slots.def"
#undef SLOT
};
}  // namespace moduleSlot

#pragma pack(push, 1)
struct ModuleCallbackTable {
    uint32_t slots[kModuleCallbackSlotCount];  // 0: a slot that was never written
};
#pragma pack(pop)
static_assert(sizeof(ModuleCallbackTable) == 17748);
