// Whether a colour is on a document's plate list: the list is the document's 'JPCL' module
// data, a colour usage table whose non-zero words mark the colours that print on a plate.
#pragma once

#include <cstdint>

#include "toolbox/types.h"

constexpr FourCharCode kPlateListCode = fourCC("JPCL");

// Error pair: 4 for document -1 or an index of no open document, 5 for a colour id with
// bit 15 set, 6 for a null out, 12 when the document has no plate list; else 0 with out
// 1 when the list marks the colour, 0 when not.
int32_t colourIsOnPlateList(int16_t documentIndex, int16_t colourId, uint8_t* out);
