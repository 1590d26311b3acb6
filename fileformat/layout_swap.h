// Swappers of the big-endian layouts that byte-swap templates do not describe: shapes,
// lists of 32-bit values, blocks with a word header, nested tables and the word table with
// 16-bit characters. Each brings its block into host order in place; a count or offset
// that leads outside the block ends the walk there.
#pragma once

#include "toolbox/memory.h"

// 16-bit flags and contour count, four 32-bit bounds, one 32-bit offset per contour; each
// contour: 16-bit flags and point count, four 32-bit bounds, then 8-byte points.
void swapShapeHandle(Handle shape);
// One 16-bit word, then 32-bit values to the end of the block.
void swapLongListHandle(Handle list);
// The first 4 bytes (version below 66) or 8 bytes as 16-bit words, the rest by template
// 13 (below 66) or 83.
void swapBlockWithWordHeader(int formatVersion, Handle block, int direction);
// 16-bit word and group count; each group a 16-bit list count and word, then its lists;
// each list a 32-bit entry count and word, then 16-byte entries (32, 32, 16, 16 bits and
// 4 bytes left as they are).
void swapNestedTable(Handle table);
// The word table with 16-bit characters: a 116-byte header of 32-bit values; a table whose
// first value is 0 is left as it is.
void swapWideWordTable(Handle table);
