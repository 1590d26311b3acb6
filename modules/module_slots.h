// The add-on function table as modules see it: its 4,437 slots, each the 32-bit reference
// of an entry function (resolved through ModuleServices::objectFromRef), the slot numbers
// (moduleSlot::switchToDocumentIndex is the slot of that entry) and each slot's function
// type, made from modules/slots.def. Includes nothing of the program, so that modules can
// include it alone.
#pragma once

#include <cstdint>

#include "modules/slot_types.h"

constexpr uint16_t kModuleCallbackSlotCount = 4437;

namespace moduleSlot {
enum : uint16_t {
#define SLOT(number, name, family, convention, ...) name = number,
#include "modules/slots.def"
#undef SLOT
};
}  // namespace moduleSlot

// The function type of a slot whose line gives a signature; other slots have none, and
// cannot be taken as a function.
template <uint16_t Slot>
struct ModuleSlotType;
#define SLOT(number, name, family, convention, ...) \
    __VA_OPT__(template <> struct ModuleSlotType<number> { using type = __VA_ARGS__; };)
#include "modules/slots.def"
#undef SLOT

template <uint16_t Slot>
concept ModuleSlotIsTyped = requires { typename ModuleSlotType<Slot>::type; };

// The pointer to a slot's entry function, as its line declares it.
template <uint16_t Slot>
    requires ModuleSlotIsTyped<Slot>
using ModuleSlotFunction = typename ModuleSlotType<Slot>::type*;

#pragma pack(push, 1)
struct ModuleCallbackTable {
    uint32_t slots[kModuleCallbackSlotCount];  // 0: a slot that was never written
};
#pragma pack(pop)
static_assert(sizeof(ModuleCallbackTable) == 17748);
