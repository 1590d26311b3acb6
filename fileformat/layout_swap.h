// Swappers of the big-endian layouts that byte-swap templates do not describe: shapes,
// lists of 32-bit values, blocks with a word header, nested tables and the word table with
// 16-bit characters. Each brings its block into host order in place; a count or offset
// that leads outside the block ends the walk there.
#pragma once

#include "toolbox/memory.h"
#include "toolbox/record_layout.h"

// 16-bit flags and contour count, four 32-bit bounds, one 32-bit offset per contour; each
// contour: 16-bit flags and point count, four 32-bit bounds, then 8-byte points.
void swapShapeHandle(Handle shape);
// The same shape from host order into the big-endian form.
void swapShapeHandleToBigEndian(Handle shape);
// One 16-bit word, then 32-bit values to the end of the block.
void swapLongListHandle(Handle list);
// The first 4 bytes (version below 66) or 8 bytes as 16-bit words, the rest by template
// 13 (below 66) or 83.
void swapBlockWithWordHeader(int formatVersion, Handle block, int direction);
// A 16-bit word and group count; each group a 16-bit list count and word, then its lists;
// each list a 32-bit entry count and word, then its 16-byte entries.
void swapNestedTable(Handle table);
#define NESTED_TABLE_HEAD_FIELDS(FIELD) FIELD(word, 0, uint16_t, swap) FIELD(groupCount, 2, uint16_t, swap)
GALLEY_RECORD(NestedTableHead, 4, NESTED_TABLE_HEAD_FIELDS)
#define NESTED_GROUP_HEAD_FIELDS(FIELD) FIELD(listCount, 0, uint16_t, swap) FIELD(word, 2, uint16_t, swap)
GALLEY_RECORD(NestedGroupHead, 4, NESTED_GROUP_HEAD_FIELDS)
#define NESTED_LIST_HEAD_FIELDS(FIELD) FIELD(entryCount, 0, uint32_t, swap) FIELD(word, 4, uint32_t, swap)
GALLEY_RECORD(NestedListHead, 8, NESTED_LIST_HEAD_FIELDS)
#define NESTED_TABLE_ENTRY_FIELDS(FIELD)      \
    FIELD(values, 0, uint32_t[2], swap)       \
    FIELD(words, 8, uint16_t[2], swap)        \
    FIELD(kept, 12, uint8_t[4], keep)
GALLEY_RECORD(NestedTableEntry, 16, NESTED_TABLE_ENTRY_FIELDS)
// The word table with 16-bit characters: a 116-byte header of 32-bit values; a table whose
// first value is 0 is left as it is.
void swapWideWordTable(Handle table);
