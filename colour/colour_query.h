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

// The add-on-first step of a query: when the hook has handlers, a zeroed block carries the
// hook, the table, the colour id, the starting answer and the arguments (from offset 20) to
// every module. Pointers given as arguments travel as object references for the time of the
// call.
class ColourHookCall {
public:
    ColourHookCall(int16_t hook, ColourTable* table, int16_t colourId, int32_t initialAnswer);
    ~ColourHookCall();
    ColourHookCall(const ColourHookCall&) = delete;
    ColourHookCall& operator=(const ColourHookCall&) = delete;

    bool wanted() const { return wanted_; }
    void arg(int index, int32_t value) { block.args[index] = value; }
    void pointerArg(int index, const void* pointer);
    // True when a module handled the call; the block then holds its answer.
    bool offer();

    ColourQueryBlock block;

private:
    ObjectRef pointerArgRef(const void* pointer);

    bool wanted_;
    const void* refs_[6] = {};
    int refCount_ = 0;
};


ColourTable* newColourTable();
// The add-on entry of newColourTable: a name of its own, as the bitmap code's colour
// tables share the name.
ColourTable* apiNewColourTable();
// Deletes the table and its list and clears the variable; 1.
int disposeColourTable(ColourTable** table);
// The table's 'CLST' block; takeColourListData hands it to the caller and disposes the
// table (errors 22 no table, 29 no data).
Handle colourListData(ColourTable* table);
Handle takeColourListData(ColourTable* table);
