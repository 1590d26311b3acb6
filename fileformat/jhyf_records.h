// The hyphenation exception records of tagged chunk 'JHYF': documents before format 66
// keep them in 44 bytes, later ones in 48.
#pragma once

#include "toolbox/memory.h"
#include "toolbox/types.h"

constexpr int32_t kOldJHYFRecordSize = 44;
constexpr int32_t kJHYFRecordSize = 48;

// Widens a block of 44-byte records to 48-byte records in place: the handle grows to
// count x 48, each record keeps its bytes and gains the 16-bit value 3 at + 44 (and two
// zero bytes behind it). Bytes behind the last whole record are dropped; a block without
// a whole record is left as it is. 0, or the memory error (the block unchanged).
OSErr widenJHYFRecords(Handle records);
