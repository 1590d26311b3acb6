/*
 * Turns a record into its stored scrambled bytes and back, in place. The writer calls
 * scrambleItemRecord and then, for documents, advanceKeysAfterItem; the reader calls
 * unscrambleItemRecordHead and then unscrambleItemRecordTail on the same record. Both sides must
 * reach the same running key after a record, as the next one depends on it. The fields that steer
 * the steps are either left unscrambled or restored before they are used.
 */
#include "fileformat/item_record_scrambler.h"

#include <cstring>

namespace {

constexpr uint32_t kMaskA = 0x00010001;
constexpr uint32_t kMaskB = 0x00020002;
constexpr uint32_t kMaskC = 0x00000100;
constexpr uint32_t kMaskD = 0x00000001;
constexpr uint32_t kAddendA = 0x00013579;
constexpr uint32_t kAddendB = 0x0002468A;
constexpr uint8_t kLineShape = 5;

// Offsets of the scrambled fields in the two forms.
struct ScrambleOffsets {
    int itemId, contentRef, firstContent, kind, shape, outline, shade, colour;
};
constexpr ScrambleOffsets kFull{2, 6, 18, 36, 37, 142, 178, 186};
constexpr ScrambleOffsets kOld{8, 12, 24, 42, 43, 112, 4, 2};

const ScrambleOffsets& offsetsOf(bool oldForm) { return oldForm ? kOld : kFull; }

// Copied with memcpy since offsets such as 2, 6 and 18 are not aligned for a 32-bit access.
uint32_t get32(const uint8_t* record, int offset) {
    uint32_t v;
    std::memcpy(&v, record + offset, 4);
    return v;
}
void put32(uint8_t* record, int offset, uint32_t v) { std::memcpy(record + offset, &v, 4); }
bool hasAll(uint32_t value, uint32_t mask) { return (value & mask) == mask; }
uint32_t rotateLeft32(uint32_t v, unsigned n) {
    n &= 31;
    return n ? (v << n) | (v >> (32 - n)) : v;
}
// Key 0x8001 becomes 0xFFFF8001, so a key with its top bit set also changes the upper half of the
// word it is XORed into.
uint32_t signExtended(uint16_t key) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(key))); }
bool flagTest(uint8_t colourLow) { return (colourLow & 0x0E) == 0x06; }

// This XOR undoes itself when repeated, provided the shape byte holds its plain value both times:
// the writer runs it before scrambling the shape, the reader after restoring it.
void applyOutlineStep(uint8_t* record, const ScrambleOffsets& o) {
    const uint32_t firstContent = get32(record, o.firstContent);
    if (hasAll(get32(record, o.itemId), kMaskD) && firstContent != 0)
        put32(record, o.outline, get32(record, o.outline) ^ rotateLeft32(firstContent, record[o.shape]));
}

}  // namespace

int32_t itemRecordCommonSize(bool oldForm) { return oldForm ? 148 : 202; }

// The tables hold totals: kind 3 takes 270 bytes in the full form, 202 common and 68 of its own.
int32_t itemRecordStoredSize(uint8_t kind, bool oldForm) {
    static constexpr int32_t kFullSizes[] = {202, 204, 210, 270, 274, 210};
    static constexpr int32_t kOldSizes[] = {148, 150, 156, 216, 272, 156};
    if (kind > 5) return 0;
    return oldForm ? kOldSizes[kind] : kFullSizes[kind];
}

uint16_t rotateKeyRight(uint16_t key, int n) {
    n &= 15;
    return n ? static_cast<uint16_t>((key >> n) | (key << (16 - n))) : key;
}

// The remainder is 0 to 14 and the low bit is forced on, so the count is never 0. Byte 10 gives 70
// % 15 = 10, then 11.
int itemKeyRotation(uint8_t byte) { return ((byte * 7) % 15) | 1; }

bool itemFillerDue(uint16_t runningKey) { return (runningKey & 0x0300) == 0x0100; }

void scrambleItemRecord(uint8_t* record, bool oldForm, uint16_t& runningKey) {
    const ScrambleOffsets& o = offsetsOf(oldForm);
    // The kind is scrambled last but with the key as it stood on entry, because the reader must
    // recover the kind first to know how far the key turns.
    const uint16_t k0 = runningKey;
    const uint8_t shape = record[o.shape];
    if (shape == kLineShape) {
        const int a = o.outline, b = o.outline + 4, c = o.outline + 8, d = o.outline + 12;
        if (hasAll(get32(record, a), kMaskA)) {
            put32(record, b, get32(record, b) + kAddendA);
            put32(record, d, get32(record, d) + kAddendA);
        }
        if (hasAll(get32(record, c), kMaskB)) put32(record, d, get32(record, d) + kAddendB);
        // Comes after the additions, since it mixes the finished fourth word into the second; the
        // reader therefore undoes it first.
        if (hasAll(get32(record, o.shade), kMaskC)) put32(record, b, get32(record, b) ^ rotateLeft32(get32(record, d), 1));
    }
    applyOutlineStep(record, o);
    runningKey = rotateKeyRight(runningKey, itemKeyRotation(record[o.kind]));
    record[o.shape] ^= static_cast<uint8_t>(runningKey);
    if (flagTest(record[o.colour])) runningKey = static_cast<uint16_t>(runningKey - record[o.kind]);
    put32(record, o.contentRef, get32(record, o.contentRef) ^ signExtended(runningKey));
    record[o.kind] ^= static_cast<uint8_t>(k0);
}

void advanceKeysAfterItem(ItemScrambleKeys& keys, int32_t contentReference) {
    // Uses the document key before it turns. A reference with low byte 10 then rotates that key
    // right by 11, so 0x0001 becomes 0x0020.
    keys.itemScrambleKey = static_cast<uint16_t>(keys.itemScrambleKey + keys.document);
    keys.document = rotateKeyRight(keys.document, itemKeyRotation(static_cast<uint8_t>(contentReference)));
}

void unscrambleItemRecordHead(uint8_t* record, bool oldForm, uint16_t& runningKey) {
    const ScrambleOffsets& o = offsetsOf(oldForm);
    record[o.kind] ^= static_cast<uint8_t>(runningKey);
    runningKey = rotateKeyRight(runningKey, itemKeyRotation(record[o.kind]));
    record[o.shape] ^= static_cast<uint8_t>(runningKey);
    if (flagTest(record[o.colour])) runningKey = static_cast<uint16_t>(runningKey - record[o.kind]);
    applyOutlineStep(record, o);
}

void unscrambleItemRecordTail(uint8_t* record, bool oldForm, ItemScrambleKeys& keys, bool withDocument) {
    const ScrambleOffsets& o = offsetsOf(oldForm);
    if (record[o.shape] == kLineShape) {
        const int a = o.outline, b = o.outline + 4, c = o.outline + 8, d = o.outline + 12;
        if (hasAll(get32(record, o.shade), kMaskC)) put32(record, b, get32(record, b) ^ rotateLeft32(get32(record, d), 1));
        if (hasAll(get32(record, a), kMaskA)) {
            put32(record, b, get32(record, b) - kAddendA);
            put32(record, d, get32(record, d) - kAddendA);
        }
        if (hasAll(get32(record, c), kMaskB)) put32(record, d, get32(record, d) - kAddendB);
    }
    // The running key must still be the one unscrambleItemRecordHead left, or the reference comes
    // out wrong.
    const uint32_t reference = get32(record, o.contentRef) ^ signExtended(keys.itemScrambleKey);
    put32(record, o.contentRef, reference);
    if (withDocument) advanceKeysAfterItem(keys, static_cast<int32_t>(reference));
}

int32_t scrambleItemCount(int32_t count, ItemScrambleKeys& keys) {
    const auto stored = static_cast<int32_t>(static_cast<uint32_t>(count) ^ signExtended(keys.itemScrambleKey));
    keys.itemScrambleKey = static_cast<uint16_t>(keys.itemScrambleKey - keys.document - 1);
    return stored;
}

// The same call works both ways: XOR undoes itself and the key step does not depend on the count.
// Key 0x0010 and document key 3 store 5 as 21 and leave the key at 12.
int32_t unscrambleItemCount(int32_t stored, ItemScrambleKeys& keys) { return scrambleItemCount(stored, keys); }
