// The macros by which a filler of the add-on function table stores the lines of
// modules/slots.def whose family it has built (modules/slot_families.h for the model's
// families; an interface filler defines its own families' marks).
#pragma once

// A built family:  #define SLOT_BUILT_family SLOT_FAMILY_BUILT
#define SLOT_FAMILY_BUILT ~, 1

// SLOT_STORE_IF_BUILT(family, number, name) expands to STORE_SLOT(number, name) for a
// built family and to nothing for any other.
#define SLOT_SECOND_(a, b, ...) b
#define SLOT_IS_BUILT_(...) SLOT_SECOND_(__VA_ARGS__, 0, ~)
#define SLOT_IS_BUILT(family) SLOT_IS_BUILT_(SLOT_BUILT_##family)
#define SLOT_IF_0(...)
#define SLOT_IF_1(...) __VA_ARGS__
#define SLOT_IF_(condition) SLOT_IF_##condition
#define SLOT_IF(condition) SLOT_IF_(condition)
#define SLOT_STORE_IF_BUILT(family, number, name) \
    SLOT_IF(SLOT_IS_BUILT(family))(STORE_SLOT(number, name))
