// The ink colours of a colour table: one colour per component of every model made of inks
// (message 400), found or made by model and component; the process colours cyan, magenta,
// yellow and black mapped to the ink colours of the four-plate model; and the check and
// repair of a table's colour objects.
#pragma once

#include <cstdint>

#include "colour/colour_usage.h"
#include "toolbox/memory.h"

class ColourTable;

constexpr int16_t kHookColourOfLibraryByIndex = 200;
constexpr int16_t kHookCheckColourTable = 236;
// The flag word of an ink colour made here: bits 2 and 6.
constexpr uint32_t kInkColourFlags = 68;

// The ink colour of component `index` of the model; with flags bit 0 one is made when the
// table has none. -4 when none (error word 26 for a model that is not made of inks).
int16_t colourOfLibraryByIndex(ColourTable* table, uint32_t model, int32_t index, uint32_t flags);
// The ink colour that stands for a process colour id (1, 5, 6, 7); other ids unchanged.
int16_t resolveProcessColourId(ColourTable* table, int16_t colourId);

// What an output job prints: its plate flag word and a Handle of further colour ids (u16
// each) that it uses.
struct OutputPlateRecord {
    uint32_t plateFlags = 0;
    Handle colourIds = nullptr;
};
// Marks (usage bit 64) the current table's colours that the plates of the output use: the
// process colours for JCMK or unseparated output, else the model's ink colours that the
// plate flags select, and the record's further ids. 0, or 12 when a mark could not be made.
int32_t markPlateColours(uint32_t model, const OutputPlateRecord* record, ColourUsageTable usage);

// Codes of checkColourTable (low 16 bits; bit 16 when something was mended).
enum : uint32_t {
    kTableCheckNoTable = 1,
    kTableCheckCount = 4,
    kTableCheckMissingInk = 16,
    kTableCheckComponentCount = 17,
    kTableCheckNoFirstModel = 20,
    kTableCheckSecondValue = 21,
    kTableCheckMultiInkFlags = 22,
    kTableCheckNoFirstValue = 23,
    kTableCheckInkModel = 24,
    kTableCheckInkSpot = 25,
    kTableCheckRepeatedId = 28,
    kTableCheckMended = 0x10000,
};
// Flags bit 0 allows mending.
uint32_t checkColourTable(ColourTable* table, uint32_t flags);

// Usage bit of a colour that is output or used.
constexpr uint16_t kUsedForOutput = 64;
constexpr int16_t kHookColourUsedByModule = 17;
// Asks the modules (hook 17) about every colour of the current table that the usage table
// does not mark yet and marks those a module says it uses. 0.
int32_t markColoursUsedByModules(Handle usage);
