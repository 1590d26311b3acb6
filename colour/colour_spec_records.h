// Colours defined as a whole: from a fixed-layout colour record, as add-on modules and
// older colour lists give them; whole tables built from a list of such records; a colour
// changed between the two kinds (defined in a model, multi-ink); and the spot colours of
// a table repaired after reading. A null table is the current document's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolbox/memory.h"

class ColourTable;

#pragma pack(push, 1)
// A colour record: 50 bytes, then the colour's zero-terminated name.
struct ColourSpecRecord {
    uint8_t newId;          // the low byte of a new colour's id
    uint8_t halftone;       // 5, 6, 7: screens 1, 2, 3; else screen 4
    uint16_t rgb[3];        // selector 1
    uint16_t cmyk[4];       // selector 2, and the fallback
    uint16_t lab[3];        // selector 15 when labPresent is 2
    uint16_t labPresent;
    uint16_t hsb[3];        // selector 0
    uint8_t unused30[5];
    uint8_t selector;       // 0 HSB, 1 RGB, 2 CMYK, 15 Lab, else a colour library
    uint8_t stateBytes[4];  // 36 to 39: state bits 0x1, 0x2, 0x4, 0x8
    uint8_t unused40;
    uint8_t stateByte41;    // state bit 0x10
    uint8_t unused42[8];
    char name[1];           // as long as its zero says
};
#pragma pack(pop)
static_assert(offsetof(ColourSpecRecord, selector) == 35 && offsetof(ColourSpecRecord, name) == 50);
constexpr int32_t kColourSpecRecordBytes = 50;

enum : int16_t { kHookSetColourKind = 190 };
// The colour error word of a kind that is neither 1 nor 2.
constexpr int16_t kColourErrorBadKind = 46;

// Defines the colour from the record: false when the table or the colour is missing
// (colour error word 24).
bool setColourFromRecord(ColourTable* table, int16_t colourId, const ColourSpecRecord* record);
// The add-on entries: the current table's colour defined from the record, then the change
// kept (the document marked changed, or the application's colours stored); a new colour
// (error 4 without a table) whose id's low byte goes into the record's first byte.
bool setColourFromRecordEntry(int16_t colourId, const ColourSpecRecord* record);
bool newColourFromRecord(ColourSpecRecord* record);
// A new table of one colour per record of the list (byte 1 the count, the first record at
// offset 34, each record's size its name's rounded up to an even number), with the four
// process inks. The records are read only within the list's bytes; null without memory.
ColourTable* colourTableFromRecords(Handle list);
// Changes the colour to kind 1 (defined in a model; white in RGB) or 2 (multi-ink): false
// for another kind (colour error word 46), a missing table or colour (24). A module may
// answer first (hook 190).
bool setColourKind(ColourTable* table, int16_t colourId, int32_t kind);
// Brings every spot colour named after a library colour to the library's value and name,
// and moves an unusable primary value aside: 1.
int32_t verifyColourTable(ColourTable* table);
