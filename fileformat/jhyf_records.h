// The hyphenation exception records of tagged chunk 'JHYF': documents before format 66
// keep them in 44 bytes, later ones in 48.
#pragma once

#include <cstddef>

#include "toolbox/memory.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

// One hyphenation method entry. The method code is held as a 32-bit value, its first
// character the most significant byte; the name is NUL-terminated (length-prefixed in
// older tables); the handler means something only in memory.
#define HYPHENATION_METHOD_ENTRY_FIELDS(FIELD)      \
    FIELD(methodCode, 0, uint32_t, swap)            \
    FIELD(language, 4, int16_t, swap)               \
    FIELD(methodVersion, 6, int16_t, swap)          \
    FIELD(methodName, 8, char[32], keep)            \
    FIELD(handler, 40, uint32_t, swap)              \
    FIELD(methodOption, 44, int16_t, swap)          \
    FIELD(active, 46, uint8_t, keep)                \
    FIELD(secondFlag, 47, uint8_t, keep)
GALLEY_RECORD(HyphenationMethodEntry, 48, HYPHENATION_METHOD_ENTRY_FIELDS)

// The older records end before the method option.
constexpr int32_t kOldJHYFRecordSize = offsetof(HyphenationMethodEntry, methodOption);
constexpr int32_t kJHYFRecordSize = sizeof(HyphenationMethodEntry);

// Widens a block of 44-byte records to 48-byte records in place: the handle grows to
// count x 48, each record keeps its bytes and gains the 16-bit value 3 at + 44 (and two
// zero bytes behind it). Bytes behind the last whole record are dropped; a block without
// a whole record is left as it is. 0, or the memory error (the block unchanged).
OSErr widenJHYFRecords(Handle records);
