// Which families of the add-on function table the program has built: for every family of
// modules/slots.def one line, an empty store until the family's entries exist, then the
// store of its entries (and the include of the header that declares them). Included only
// by the filler (modules/module_callback_table.cpp) and the slot census test.
#pragma once

// A family with nothing built yet:   #define SLOT_STORE_family(number, name)
// A family whose entries exist:      #define SLOT_STORE_family(number, name) STORE_SLOT(number, name)
#define SLOT_STORE_documents(number, name)
