// Colours moving between colour tables: with items, text or whole lists going from one
// document to another, every colour they use must exist in the destination table.
// transferColour finds or makes the matching colour there, may overwrite one with the
// source's definition, and says what it did; a module may do the transfer itself (hook
// 300). transferAllColours moves a whole table into the current document's.
#pragma once

#include <cstdint>

#include "toolbox/memory.h"

class ColourTable;

// Source colour id -> destination colour id, 16 bits each; written only for transfers
// that were not refused.
using ColourIdMap = Handle;

// Flags of a transfer.
enum : uint32_t {
    kTransferOverwrite = 0x2,
    kTransferRemoveInkUses = 0x4,
    kTransferInksAsCaller = 0x8,
    kTransferAllowKindChange = 0x10,
    kTransferGivenId = 0x20,
    kTransferNoComponents = 0x40,
    kTransferNoCreate = 0x80,
    kTransferKeepKind = 0x10000,
    kTransferLookFurther = 0x40000,
    kTransferMark800 = 0x80000,
    kTransferMark1000 = 0x100000,
};

// What a transfer did. Any answer with bit 2 set is a refusal; answers above 0x100 mean
// the destination colour now holds the source's definition.
enum TransferResult : int32_t {
    kTransferUsedAsIs = 1,
    kTransferInkUsesKept = 2,
    kTransferFailed = 3,
    kTransferRefused = 4,
    kTransferNameRefused = 0x104,
    kTransferMade = 0x300,
    kTransferOverwritten = 0x500,
    kTransferInkInUse = 0x504,
    kTransferInkUsesRemoved = 0xD00,
};

constexpr int16_t kHookTransferColour = 300;

// A null source is the current document's table; the map and the destination id are
// optional (with kTransferGivenId the id says which destination colour to take).
int32_t transferColour(ColourTable* source, int16_t colourId, ColourTable* destination, uint32_t flags,
                       ColourIdMap idMap, int16_t* destinationId);
// Every colour of the source into the current document's table (looking further for
// names): the destination id of the last colour that carried marks 0x80000 or 0x100000 in
// its flag word (taken off the source colour as it goes), else bit 19 of the flags.
int16_t transferAllColours(ColourTable* source, uint32_t flags);
