/*
 * Moves a text buffer's block table and counters between memory and one record of a document file.
 * Reading checks the whole record first and only then sets the buffer's fields, so a rejected
 * record leaves the buffer as it was. Writing copies the same fields out in the same layout. The
 * text itself stays in its blocks on both paths.
 */
#include "text/stories/story_text_record.h"

#include <cstring>
#include <set>
#include <vector>

#include "fileformat/byte_order.h"
#include "fileformat/file_error.h"
#include "text/stories/text_block_store.h"
#include "text/stories/text_buffer.h"
#include "text/stories/text_buffer_registry.h"
#include "toolbox/api_error.h"

namespace {

// The line the writer's FileError carries.
constexpr int32_t kTableTooLargeLine = 40;

}  // namespace

int32_t readStoryTextRecord(TextBuffer* buffer, int16_t version, Handle record, ByteOrderWord byteOrder) {
    if (version < kTextVersionEightBit || !record || !buffer || buffer->blockCount() != 0) return apiStatusNotReady;
    const bool swapped = byteOrder != kLittleEndianOrder;
    const int64_t size = HandleSize(record);
    if (size < int64_t(sizeof(StoryTextRecordHead))) return apiStatusNotReady;
    const uint8_t* bytes = *record;
    const StoryTextRecordHead head = readRecord<StoryTextRecordHead>(bytes, swapped);
    // The block count comes from the file and may be any 32-bit value, so the size is worked out
    // in 64 bits. Comparing it with the record's size below also bounds the vector allocated after
    // it.
    const int64_t tableSize = int64_t(head.blockCount) * int64_t(sizeof(TextBlockEntry));
    if (head.characterCount < 0 || size < int64_t(sizeof head) + tableSize) return apiStatusNotReady;

    std::vector<TextBlockEntry> table(head.blockCount);
    for (uint32_t i = 0; i < head.blockCount; ++i)
        table[i] = readRecord<TextBlockEntry>(bytes + sizeof head + i * sizeof(TextBlockEntry), swapped);
    const int32_t unit = version > kTextVersionEightBit ? 2 : 1;
    const int32_t blockSize = buffer->blockSize();
    std::set<int32_t> ids;
    int64_t sum = 0;
    TextBlockStore* file = buffer->documentStore();
    for (const TextBlockEntry& e : table) {
        // In a TextBuffer, ids below 0 name scratch blocks, so a file's ids have to be positive. A
        // repeated id would give two table entries the same block, to be freed twice.
        if (e.blockId <= 0 || !ids.insert(e.blockId).second) return apiStatusNotReady;
        if (file && !file->hasBlock(e.blockId)) return apiStatusNotReady;
        if (e.byteLength < 0 || e.byteLength > blockSize || e.byteLength % unit != 0) return apiStatusNotReady;
        sum += e.byteLength;
    }
    // For example, 700 characters in version 68 need 1400 bytes, as from blocks of 1000 and 400.
    if (sum != int64_t(head.characterCount) * unit) return apiStatusNotReady;

    // This is the last step that can fail, so it comes before any field is set.
    if (const OSErr err = HandleSetSizeChecked(buffer->blockTable_, static_cast<int32_t>(tableSize))) return err;
    if (tableSize > 0) std::memcpy(*buffer->blockTable_, table.data(), size_t(tableSize));
    buffer->blockCount_ = head.blockCount;
    buffer->characterCount_ = head.characterCount;
    buffer->bufferId_ = head.bufferId;
    buffer->emptyCache();
    buffer->hintIndex_ = 0;
    const uint8_t* counters = bytes + sizeof head + tableSize;
    // The counters may be absent; the buffer then keeps those it has.
    if (size >= int64_t(sizeof head) + tableSize + kStoryTextCountersSize) {
        uint16_t edit, serial;
        std::memcpy(&edit, counters, 2);
        std::memcpy(&serial, counters + 2, 2);
        if (swapped) {
            edit = reverseBytes16(edit);
            serial = reverseBytes16(serial);
        }
        buffer->editCount_ = static_cast<int16_t>(edit);
        buffer->itemSerial_ = static_cast<int16_t>(serial);
    }
    buffer->registry()->raiseNextId(head.bufferId);
    return 0;
}

Handle writeStoryTextRecord(const TextBuffer* buffer, int16_t revision) {
    if (revision < kStoryTextRecordRevision || !buffer) return Handle();
    const int64_t tableSize = int64_t(buffer->blockCount()) * int64_t(sizeof(TextBlockEntry));
    if (tableSize > kStoryTextTableLimit) throw FileError(memFullErr, __FILE__, kTableTooLargeLine);
    const int32_t size = static_cast<int32_t>(sizeof(StoryTextRecordHead) + tableSize + kStoryTextCountersSize);
    Handle record = HandleNewClear(size);
    if (!record) return Handle();
    StoryTextRecordHead head;
    head.characterCount = buffer->characterCount();
    head.blockCount = buffer->blockCount();
    head.bufferId = buffer->bufferId();
    uint8_t* out = *record;
    writeRecord(head, out, false);
    // The ids are copied as they stand. The reader refuses ids not above 0, so the blocks have to
    // be in the file before a record that can be read back is made.
    if (tableSize > 0) std::memcpy(out + sizeof head, *buffer->blockTable(), size_t(tableSize));
    const int16_t counters[2] = {buffer->editCount(), buffer->itemSerial()};
    std::memcpy(out + sizeof head + tableSize, counters, sizeof counters);
    return record;
}

// The first two parameters belong to the callback's signature and are not used.
int32_t swapCharacterArray(int32_t, int32_t, int32_t count, uint16_t* values) {
    for (int32_t i = 0; i < count; ++i) values[i] = reverseBytes16(values[i]);
    return count;
}
