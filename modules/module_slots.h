// The slot numbers of the add-on function table, for add-on modules and the program:
// moduleSlot::switchToDocumentIndex is the slot of that entry. Made from modules/slots.def;
// includes nothing of the program, so that modules can include it alone.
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
