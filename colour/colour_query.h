// The block through which colour functions offer a call to add-on modules first, and the
// add-on entries that make, dispose and walk colour tables and hand out a table's data.
#pragma once

#include <cstdint>

#include "toolbox/memory.h"
#include "toolbox/object_refs.h"
#include "toolbox/record_layout.h"

class ColourTable;

// table is the object reference of the ColourTable; the arguments of each hook follow
// from offset 20.
#define COLOUR_QUERY_BLOCK_FIELDS(FIELD)    \
    FIELD(hook, 0, int32_t, swap)           \
    FIELD(error, 4, int32_t, swap)          \
    FIELD(table, 8, ObjectRef, swap)        \
    FIELD(colourId, 12, int16_t, swap)      \
    FIELD(handled, 14, uint8_t, keep)       \
    FIELD(padding, 15, uint8_t, keep)       \
    FIELD(value, 16, int32_t, swap)         \
    FIELD(args, 20, int32_t[8], swap)
GALLEY_RECORD(ColourQueryBlock, 52, COLOUR_QUERY_BLOCK_FIELDS)

constexpr int16_t kHookTakeColourListData = 168;
constexpr int16_t kHookColourListData = 170;
constexpr int16_t kHookColourIds = 172;

int initColourQueryBlock(ColourQueryBlock* block, int32_t hook, ColourTable* table, int16_t colourId, int32_t value);
// Calls the hook's handlers of all modules; whether one handled it.
int offerColourQuery(ColourQueryBlock* block);

// The current document's colour table, else the application's.
ColourTable* currentOrApplicationColourTable();

ColourTable* newColourTable();
// Deletes the table and its list and clears the variable; 1.
int disposeColourTable(ColourTable** table);
// The first colour id in name order that the flag lets through, -4 at the end or without
// a table; the next after `previous`.
int16_t firstColourId(ColourTable* table, uint32_t flag);
int16_t nextColourId(ColourTable* table, uint32_t flag, int16_t previous);
// The table's 'CLST' block; takeColourListData hands it to the caller and disposes the
// table (errors 22 no table, 29 no data).
Handle colourListData(ColourTable* table);
Handle takeColourListData(ColourTable* table);
