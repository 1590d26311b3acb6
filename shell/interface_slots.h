// The interface's part of the add-on function table: the entries on windows and dialogs
// (the families of shell/interface_slot_families.h), written after the model's.
#pragma once

#include "modules/module_slots.h"

// Writes the interface's entries of slots.def; other slots keep what they hold.
void fillInterfaceSlots(ModuleCallbackTable* table);
// Makes the table's filler write them too (the program calls it before start-up).
void installInterfaceSlots();
