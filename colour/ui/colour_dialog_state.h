// The state the Colours dialog and the colour edit dialogs share while the dialog is open:
// one program-wide 180-byte record in a relocatable block, made zeroed on the first set-up
// and reused (not cleared) by later ones. Pointers are held as object references.
// Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/memory.h"
#include "toolbox/record_layout.h"

class ColourTable;

#define COLOUR_LIST_DIALOG_STATE_FIELDS(FIELD)  \
    FIELD(workingTable, 0, uint32_t, keep)      \
    FIELD(currentColourId, 4, int16_t, keep)    \
    FIELD(padding6, 6, uint8_t[2], keep)        \
    FIELD(dialogRecord, 8, uint32_t, keep)      \
    FIELD(accepted, 12, uint8_t, keep)          \
    FIELD(ready, 13, uint8_t, keep)             \
    FIELD(readOnly, 14, uint8_t, keep)          \
    FIELD(padding15, 15, uint8_t, keep)         \
    FIELD(trapAmount, 16, int32_t, keep)        \
    FIELD(reverseTrapAmount, 20, int32_t, keep) \
    FIELD(newColourKind, 24, int32_t, keep)     \
    FIELD(newColourSpot, 28, int32_t, keep)     \
    FIELD(newColourModel, 32, uint32_t, keep)   \
    FIELD(usageTable, 36, uint32_t, keep)       \
    FIELD(unused, 40, uint8_t[140], keep)
GALLEY_RECORD(ColourListDialogState, 180, COLOUR_LIST_DIALOG_STATE_FIELDS)

// Asked at set-up whether the dialog is read-only (its answer byte at offset 16).
constexpr int16_t kHookColourDialogReadOnly = 39;
// A working table may hold fewer colours than this.
constexpr int32_t kColourListWarningCount = 2000;
// The colour dialogs' questions and warnings, in string list 507: an ink in use, a colour
// in use, a document that needs colours of the kind.
constexpr int16_t kColourWarningList = 507;
enum : int16_t { kTextInkInUse = 68, kTextColourInUse = 72, kTextDocumentNeedsColours = 73 };

// The block of the state, null before the first set-up.
Handle colourListDialogStateHandle();
ColourListDialogState colourListDialogState();
// Makes the state when there is none and sets it up for the working table: true.
bool setUpColourListDialogState(ColourTable* workingTable);
// Frees the state's block (the dialog has closed for good).
void disposeColourListDialogState();
// True, after the warning is shown, when the working table holds too many colours.
bool warnWhenTooManyColours();
// The same for any table.
bool warnWhenTableFull(ColourTable* table);
