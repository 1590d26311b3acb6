// The extents of a spread that add-on modules supply, and the scrollable extent of a
// spread: how far right and down its pasteboard reaches, with the module's extents and
// the items on it, for layouts that show one spread at a time. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/record_layout.h"
#include "toolbox/types.h"

class ItemObject;

// Bit 0x01 of the merged settings' second byte: modules keep extents for each spread.
constexpr uint8_t kSpreadExtentsFlag = 0x01;
// Bits 0x40 and 0x80 of the first byte: the layout scrolls over its spreads' extents.
constexpr uint8_t kScrollExtentFlags = 0xC0;
// The answer of the two extent entries for an item that has none to give.
constexpr int32_t kNoSpreadExtents = 0x51000410;

// Hook 356: a spread's extents asked of the modules, while either stored one is 0.
constexpr int16_t kHookAskSpreadExtents = 356;
#define SPREAD_EXTENTS_ASK_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)      \
    FIELD(spread, 8, uint32_t, swap)           \
    FIELD(first, 12, int32_t, swap)            \
    FIELD(second, 16, int32_t, swap)
GALLEY_RECORD(SpreadExtentsAskBlock, 20, SPREAD_EXTENTS_ASK_BLOCK_FIELDS)
// Hook 892: a module set a spread's extents.
constexpr int16_t kHookSpreadExtentsSet = 892;
#define SPREAD_EXTENTS_SET_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t, swap)         \
    FIELD(documentId, 4, uint32_t, swap)       \
    FIELD(spread, 8, uint32_t, swap)           \
    FIELD(first, 12, int32_t, swap)            \
    FIELD(second, 16, int32_t, swap)           \
    FIELD(last, 20, uint32_t, swap)
GALLEY_RECORD(SpreadExtentsSetBlock, 24, SPREAD_EXTENTS_SET_BLOCK_FIELDS)

// Add-on slot 2934: the spread's stored extents into the outputs that are given; 0, or
// kNoSpreadExtents for a null item, an item of no open layout, a layout without the
// extents flag, or two null outputs. No error pair.
int32_t apiGetSpreadExtents(ItemObject* spread, int32_t* first, int32_t* second);
// Add-on slot 2935: stores both extents, then tells the modules (hook 892); the answers
// as apiGetSpreadExtents's.
int32_t apiSetSpreadExtents(ItemObject* spread, int32_t first, int32_t second);
// The spread's extents: asked of the modules first (hook 356) while either stored one is
// 0, the answers stored even when 0. False when apiGetSpreadExtents has none.
bool spreadExtents(ItemObject* spread, int32_t* first, int32_t* second);

// Add-on slot 2552: widens *first (rightwards) and *second (downwards) to the spread's
// scrollable extent, in whole points with inPoints, else in pixels at the scale: the
// module's extents from the layout's origins, and each item on the spread that is neither
// anchored nor hidden, with the start step of the scroll arrows below the lowest. Changes
// nothing unless the layout has one of kScrollExtentFlags. Error pair: 4 null item, 5 null
// first, 6 null second.
int32_t apiScrollExtent(ItemObject* spread, int32_t* first, int32_t* second, Fixed scale, uint8_t inPoints);

// The start step of the scroll arrows (16-bit word 75 of the preferences; 16 without one).
int32_t arrowStartStepPreference();
