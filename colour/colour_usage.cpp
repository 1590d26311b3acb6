/*
 * Keeps usage marks in a single Handle, a small head followed by one 16-bit word for each colour
 * id. A new table starts with 64 words, markColourUsage lengthens it on demand, and
 * handleTableEntry answers 0 past the end, so callers need not know the size. An existing table is
 * checked for soundness before its words are touched. Marks are ORed in, and nothing here clears
 * them.
 */
#include "colour/colour_usage.h"

#include <cstring>

namespace {

bool sound(ColourUsageTable t) { return colourUsageTableSound(t); }

ColourUsageHead headOf(ColourUsageTable t) { return readRecord<ColourUsageHead>(*t, false); }

int16_t colourAt(Handle records, int64_t at) {
    int16_t id;
    memcpy(&id, *records + at, 2);
    return id;
}

bool inUse(Handle records, int64_t at) {
    uint32_t first;
    memcpy(&first, *records + at, 4);
    return first != 0;
}

}  // namespace

bool colourUsageTableSound(ColourUsageTable t) {
    if (!t || !HandleIsValid(t) || HandleSize(t) < int32_t(sizeof(ColourUsageHead))) return false;
    ColourUsageHead head = readRecord<ColourUsageHead>(*t, false);
    // The sum is made in 64 bits so that a huge capacity cannot wrap round and pass. A capacity of
    // 64 needs 8 + 128 = 136 bytes.
    return int64_t(sizeof head) + 2 * int64_t(head.capacity) <= HandleSize(t);
}

ColourUsageTable newColourUsageTable() {
    Handle t = HandleNewClear(int32_t(sizeof(ColourUsageHead) + 2 * kColourUsageStep));
    if (!t) return nullptr;
    ColourUsageHead head;
    head.capacity = kColourUsageStep;
    writeRecord(head, *t, false);
    return t;
}

int16_t markColourUsage(ColourUsageTable table, int16_t colourId, uint16_t bits) {
    if ((colourId & 0x8000) || !sound(table)) return paramErr;
    ColourUsageHead head = headOf(table);
    const uint32_t id = uint32_t(colourId);
    if (id >= head.capacity) {
        // Goes to the next whole step above the id: id 70 gives (1 + 1) * 64 = 128, and so does id
        // 64.
        const uint32_t capacity = (id / kColourUsageStep + 1) * kColourUsageStep;
        const int32_t oldSize = HandleSize(table);
        const int32_t size = int32_t(sizeof head + 2 * capacity);
        // Must come before the head is rewritten: on failure the old capacity still matches the
        // block. The block may move here, so *table is read afresh afterwards.
        if (OSErr err = HandleSetSizeChecked(table, size)) return err;
        // The added words must be zero, since marks are ORed into them.
        memset(*table + oldSize, 0, size_t(size - oldSize));
        head.capacity = capacity;
        writeRecord(head, *table, false);
    }
    uint16_t word;
    memcpy(&word, *table + sizeof head + 2 * id, 2);
    word |= bits;
    memcpy(*table + sizeof head + 2 * id, &word, 2);
    return noErr;
}

uint16_t handleTableEntry(ColourUsageTable table, int16_t colourId) {
    if ((colourId & 0x8000) || !sound(table) || uint32_t(colourId) >= headOf(table).capacity) return 0;
    uint16_t word;
    memcpy(&word, *table + sizeof(ColourUsageHead) + 2 * colourId, 2);
    return word;
}

void setUsageTableFlags(ColourUsageTable table, uint32_t bits) {
    if (!sound(table)) return;
    ColourUsageHead head = headOf(table);
    head.flags |= bits;
    writeRecord(head, *table, false);
}

uint32_t usageTableFlags(ColourUsageTable table) { return sound(table) ? headOf(table).flags : 0; }

void markColoursOfTextFormats(Handle characterFormats, Handle paragraphFormats, ColourUsageTable table) {
    if (characterFormats && HandleIsValid(characterFormats)) {
        // Bytes short of a whole record at the end are ignored. Record 2 has its colour at 2 * 96
        // + 80 = 272.
        const int64_t n = HandleSize(characterFormats) / kCharacterFormatBytes;
        for (int64_t i = 0; i < n; ++i)
            if (inUse(characterFormats, i * kCharacterFormatBytes))
                markColourUsage(table, colourAt(characterFormats, i * kCharacterFormatBytes + kCharacterColourOffset),
                                kUsedByTextFormat);
    }
    if (paragraphFormats && HandleIsValid(paragraphFormats)) {
        const int64_t n = HandleSize(paragraphFormats) / kParagraphFormatBytes;
        for (int64_t i = 0; i < n; ++i) {
            if (!inUse(paragraphFormats, i * kParagraphFormatBytes)) continue;
            for (int32_t offset : kParagraphRuleColourOffsets)
                markColourUsage(table, colourAt(paragraphFormats, i * kParagraphFormatBytes + offset), kUsedByTextFormat);
        }
    }
}
