// The story text record of a document file: a buffer's character count, block table,
// id and counters, in the byte order of the file. The text blocks it names are blocks of
// the same file: 8-bit characters in version 67, 16-bit characters in the file's byte
// order from version 68.
#pragma once

#include <cstdint>

#include "toolbox/memory.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

class TextBuffer;

// The head of the record; the block table (8-byte entries) follows, then the two 16-bit
// counters (editCount, itemSerial).
#define STORY_TEXT_RECORD_HEAD_FIELDS(FIELD)  \
    FIELD(characterCount, 0, int32_t, swap)   \
    FIELD(blockCount, 4, uint32_t, swap)      \
    FIELD(bufferId, 8, uint32_t, swap)
GALLEY_RECORD(StoryTextRecordHead, 12, STORY_TEXT_RECORD_HEAD_FIELDS)
constexpr int32_t kStoryTextCountersSize = 4;
// The writer refuses a block table above 8 MB.
constexpr int32_t kStoryTextTableLimit = 0x800000;
// The first revision of the document writer that writes the record.
constexpr int16_t kStoryTextRecordRevision = 3;

// Fills an empty buffer from a record: 0, the memory error of sizing the block table, or
// 0x51000410 for a version below 67, no record, or a record that is short or does not
// describe a text (block ids not above 0 or repeated, a length outside the block or
// lengths that do not add up to the character count). Nothing is changed then.
int32_t readStoryTextRecord(TextBuffer* buffer, int16_t version, Handle record, ByteOrderWord byteOrder);
// The record of a buffer in host order; null below revision 3. Throws FileError -108 for
// a block table above 8 MB.
Handle writeStoryTextRecord(const TextBuffer* buffer, int16_t revision);

// The swap callback of the file layer for arrays of 16-bit values: swaps count values in
// place and answers count.
int32_t swapCharacterArray(int32_t, int32_t, int32_t count, uint16_t* values);
