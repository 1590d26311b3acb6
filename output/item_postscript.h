// Small routines of the PostScript code for items (pictures, colour spaces and
// separations, frames and rules): a scope of the colour states an item pushes, an item's
// colour in a wanted model, the halftone screen procedure, lists of number pairs, the
// pending PostScript piece and two small tests.
#pragma once

#include <cstdint>

#include "colour/colour_state_stack.h"
#include "toolbox/memory.h"
#include "toolbox/record_layout.h"

class ColourTable;

// The colour state an item pushes: its size, the caller's value, the code 'XOBJ' and the
// item's object reference; the rest zero (the stack keeps its level at byte 24).
#define ITEM_COLOUR_STATE_FIELDS(FIELD) \
    FIELD(size, 0, uint32_t, swap)      \
    FIELD(value, 4, int32_t, swap)      \
    FIELD(zero, 8, uint32_t, swap)      \
    FIELD(code, 12, uint32_t, swap)     \
    FIELD(item, 16, uint32_t, swap)     \
    FIELD(rest, 20, uint8_t[36], keep)
GALLEY_RECORD(ItemColourState, 56, ITEM_COLOUR_STATE_FIELDS)
constexpr FourCharCode kItemColourStateCode = fourCC("XOBJ");

// Counts the states it pushed, so that popItemColourStates takes off exactly those.
struct ItemColourScope {
    int32_t pushed = 0;
};
// 1 when pushed; a refused push (the stack is full) answers 0 and is not counted.
int32_t pushItemColourState(ItemColourScope& scope, int32_t value, const void* item);
void popItemColourStates(ItemColourScope& scope);

// The colour's components in `model` (room for kMaxColourComponents): its value for the
// current output colour space on the composite plate, converted into the model when it is
// in another. Null table: the current document's. 1 when out holds the value, 0 without a
// table or out.
int32_t colourValueForOutputModel(ColourTable* table, int16_t colourId, Fixed shade, uint32_t model, uint16_t* out);

// Writes "a b [1 on | off] a at b setscreen": the halftone screen procedure.
void psWriteScreenProc(int32_t a, int32_t b, bool flag);
// The pair list: a 16-bit count at byte 2 and, from byte 20, that many pairs of 32-bit
// 16.16 numbers. Writes the list's operator and count, then each pair second number
// first, breaking lines before they pass 255 characters. A list shorter than its count
// says writes nothing and answers paramErr.
OSErr psWritePairList(Handle list);
constexpr int32_t kPairListHeader = 20;

// Set by the PostScript code when the piece that closes (string 19 of list 800) is owed.
uint8_t& pendingPsPiece();
void writePendingPsPiece();

// Whether any of bits 12, 14 and 15 is set.
constexpr bool hasFlagsD000(uint32_t word) { return (word & 0xD000u) != 0; }
// The arc tangent, which the frames and rules code turns into an angle of at most 45
// degrees.
double runtimeFloat(double x);
