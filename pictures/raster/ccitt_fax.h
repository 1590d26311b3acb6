// CCITT fax decoding of bilevel TIFF rows: Modified Huffman (Compression 2), T.4 group 3
// one- and two-dimensional (3) and T.6 group 4 (4). Rows come out most significant bit
// first, 1 for ink; the bit position and the reference line are kept between rows in the
// reader state.
#pragma once

#include <cstdint>

#include "toolbox/types.h"

// Empties both lines of changing elements and the bit position for rows of `width` pixels.
void resetCcittLines(int32_t width);
// Starts a strip: the reference line white, the bit position at the strip's first byte.
void startCcittStrip();
// The next row of the current strip into `row` (lineBytes bytes). A row that cannot be
// decoded answers 68 (a mode code that does not exist, or a read error) or 69 (a run code
// that does not exist, or a position behind the last one or past the width) and comes out
// white, and so do the rows after it in the strip.
OSErr decodeCcittRow(uint8_t* row);
