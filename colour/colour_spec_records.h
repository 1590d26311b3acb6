// Colours defined as a whole: from a fixed-layout colour record, as add-on modules and
// older colour lists give them; whole tables built from a list of such records; a colour
// changed between the two kinds (defined in a model, multi-ink); and the spot colours of
// a table repaired after reading. A null table is the current document's.
#pragma once

#include <cstdint>

#include "colour/colour_lookup.h"
#include "toolbox/memory.h"

class ColourTable;

// The records are the ColourSpecRecord of colour_lookup.h; a record's name follows its 50
// bytes.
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
