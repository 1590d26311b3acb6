/*
 * Reverses byte order in place for blocks whose layout depends on counts and offsets stored inside
 * them. The walks need a count in host order before they can go on, so they either load it before
 * swapping or swap the record and read it back. Positions are computed in 64 bits and compared
 * with the handle's size; what was swapped before a walk stops stays swapped.
 */
#include "fileformat/layout_swap.h"

#include <algorithm>

#include "fileformat/byte_order.h"
#include "fileformat/byte_swap.h"
#include "fileformat/mac_text_tables.h"

namespace {

constexpr int16_t kPointsTemplate = 12;
constexpr int32_t kShapeHeaderSize = 20;  // flags, count, bounds

// Swaps count 32-bit values from pos when they lie in the block.
bool swap32Run(uint8_t* d, int64_t size, int64_t pos, int64_t count) {
    // All or nothing: a run that does not fit is left unswapped.
    if (pos + 4 * count > size) return false;
    for (int64_t i = 0; i < count; ++i) swapField32(d + pos + 4 * i);
    return true;
}

// Reverses the fields of the whole record at `at`.
template <class Record>
void swapRecordAt(uint8_t* at) {
    RecordLayout<Record>::swapBytes(at, sizeof(Record));
}

// Brings the record at `at` into host order and answers it.
template <class Record>
Record swapInPlace(uint8_t* at) {
    swapRecordAt<Record>(at);
    return readRecord<Record>(at, false);
}

// Direction 1 from the big-endian form, 0 from host order to it.
void swapShapeBlock(Handle shape, int direction) {
    if (!shape) return;
    HandleLockScope lock(shape);
    int64_t size = HandleSize(shape);
    uint8_t* d = *shape;
    if (size < kShapeHeaderSize) return;
    // Counts and offsets are read in the order the block stands in before its swap.
    const auto load16 = [direction](const uint8_t* p) {
        return direction ? loadBigEndian16(p) : loadLittleEndian16(p);
    };
    const auto load32 = [direction](const uint8_t* p) {
        return direction ? loadBigEndian32(p) : loadLittleEndian32(p);
    };
    int64_t contours = load16(d + 2);
    swapField16(d);
    swapField16(d + 2);
    swapRecordAt<FixedRect>(d + 4);
    for (int64_t c = 0; c < contours; ++c) {
        int64_t field = kShapeHeaderSize + 4 * c;
        // A cut-off offset table ends the walk, while an offset leading outside the block, tested
        // below, passes over that one contour.
        if (field + 4 > size) return;
        int64_t offset = load32(d + field);
        swapField32(d + field);
        if (offset < 0 || offset + kShapeHeaderSize > size) continue;
        int64_t points = load16(d + offset + 2);
        swapField16(d + offset);
        swapField16(d + offset + 2);
        swapRecordAt<FixedRect>(d + offset + 4);
        // Limited to the whole 8-byte points that fit: in a 100-byte block with a contour at 24,
        // 56 bytes follow its header, so at most 7 points are swapped.
        int64_t bytes = std::min<int64_t>(8 * points, (size - offset - kShapeHeaderSize) / 8 * 8);
        swapBytesByTemplate(d + offset + kShapeHeaderSize, kPointsTemplate, static_cast<int32_t>(bytes), direction);
    }
}

}  // namespace

void swapShapeHandle(Handle shape) { swapShapeBlock(shape, 1); }
void swapShapeHandleToBigEndian(Handle shape) { swapShapeBlock(shape, 0); }

void swapLongListHandle(Handle list) {
    if (!list || HandleSize(list) < 2) return;
    uint8_t* d = *list;
    int64_t size = HandleSize(list);
    swapField16(d);
    // Takes whole values: 11 bytes give the word, two values and one last byte left as it was.
    swap32Run(d, size, 2, (size - 2) / 4);
}

void swapBlockWithWordHeader(int formatVersion, Handle block, int direction) {
    if (!block) return;
    HandleLockScope lock(block);
    int32_t size = HandleSize(block);
    // A block shorter than its header is treated as header alone, which leaves 0 bytes for the
    // second template.
    int32_t header = std::min(formatVersion < 66 ? 4 : 8, size);
    swapBytesByTemplate(*block, kSwapWords16, header, direction);
    swapBytesByTemplate(*block + header, formatVersion < 66 ? 13 : 83, size - header, direction);
}

void swapNestedTable(Handle table) {
    if (!table || HandleSize(table) < int32_t(sizeof(NestedTableHead))) return;
    uint8_t* d = *table;
    int64_t size = HandleSize(table);
    int64_t groups = swapInPlace<NestedTableHead>(d).groupCount;
    int64_t pos = sizeof(NestedTableHead);
    for (int64_t g = 0; g < groups; ++g) {
        if (pos + int64_t(sizeof(NestedGroupHead)) > size) return;
        int64_t lists = swapInPlace<NestedGroupHead>(d + pos).listCount;
        pos += sizeof(NestedGroupHead);
        for (int64_t l = 0; l < lists; ++l) {
            if (pos + int64_t(sizeof(NestedListHead)) > size) return;
            int64_t entries = swapInPlace<NestedListHead>(d + pos).entryCount;
            pos += sizeof(NestedListHead);
            // Compares the count with the room left, in entries: with 40 bytes left, a list
            // claiming 3 entries of 16 bytes ends the walk before one of them is swapped.
            if (entries > (size - pos) / int64_t(sizeof(NestedTableEntry))) return;
            for (int64_t e = 0; e < entries; ++e, pos += sizeof(NestedTableEntry))
                swapRecordAt<NestedTableEntry>(d + pos);
        }
    }
}

void swapWideWordTable(Handle table) {
    if (!table) return;
    int64_t size = HandleSize(table);
    if (size < kWordTableHeaderSize) return;
    uint8_t* d = *table;
    // Zero reads the same in either byte order, so the test can come before the swap.
    if (loadBigEndian32(d) == 0) return;
    swap32Run(d, size, 0, kWordTableHeaderSize / 4);
    walkWordTable(table, 2, [](uint8_t* word, int length) {
        for (int i = 0; i < length; ++i) swapField16(word + 2 * i);
    });
}
