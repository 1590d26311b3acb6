// The stored forms of the fields every item has: the full 202-byte form of current
// documents, the 148-byte form of documents before version 68, and the naturally aligned
// 192-byte form. Each kind adds its own part after them. Multi-byte values are in memory
// order here; the file reader and writer swap them. The content references are handles
// that only mean something in memory: they are written as 0 and ignored when read.
#pragma once

#include <cstdint>

#include "items/item_fields.h"
#include "toolbox/record_layout.h"

class ItemObject;

#define STORED_ITEM_RECORD_FIELDS(FIELD)          \
    FIELD(flags1, 0, uint16_t, swap)              \
    FIELD(itemId, 2, int32_t, swap)               \
    FIELD(aux1, 6, int32_t, swap)                 \
    FIELD(rotation, 10, int32_t, swap)            \
    FIELD(skew, 14, int32_t, swap)                \
    FIELD(contentRefs, 18, uint32_t[3], swap)     \
    FIELD(markNumber, 30, int16_t, swap)          \
    FIELD(anchorNumber, 32, int16_t, swap)        \
    FIELD(flags2, 34, uint16_t, swap)             \
    FIELD(kind, 36, uint8_t, keep)                \
    FIELD(shapeCode, 37, uint8_t, keep)           \
    FIELD(geometry, 38, int32_t[14], swap)        \
    FIELD(runaround, 94, uint8_t[48], keep)       \
    FIELD(outline, 142, int32_t[5], swap)         \
    FIELD(aux2, 162, int32_t, swap)               \
    FIELD(aux3, 166, int32_t, swap)               \
    FIELD(auxWord1, 170, int16_t, swap)           \
    FIELD(auxWord2, 172, int16_t, swap)           \
    FIELD(aux4, 174, int32_t, swap)               \
    FIELD(shade, 178, int32_t, swap)              \
    FIELD(opacity, 182, int32_t, swap)            \
    FIELD(colour, 186, int16_t, swap)             \
    FIELD(field20, 188, int16_t, swap)            \
    FIELD(reserved, 190, uint8_t[12], keep)
GALLEY_RECORD(StoredItemRecord, 202, STORED_ITEM_RECORD_FIELDS)

#define OLD_STORED_ITEM_RECORD_FIELDS(FIELD)      \
    FIELD(flags1, 0, uint16_t, swap)              \
    FIELD(colour, 2, int16_t, swap)               \
    FIELD(shade, 4, int32_t, swap)                \
    FIELD(itemId, 8, int32_t, swap)               \
    FIELD(aux1, 12, int32_t, swap)                \
    FIELD(rotation, 16, int32_t, swap)            \
    FIELD(skew, 20, int32_t, swap)                \
    FIELD(contentRefs, 24, uint32_t[3], swap)     \
    FIELD(markNumber, 36, int16_t, swap)          \
    FIELD(anchorNumber, 38, int16_t, swap)        \
    FIELD(flags2, 40, uint16_t, swap)             \
    FIELD(kind, 42, uint8_t, keep)                \
    FIELD(shapeCode, 43, uint8_t, keep)           \
    FIELD(geometry0, 44, int32_t, swap)           \
    FIELD(geometry8, 48, int32_t, swap)           \
    FIELD(geometry16, 52, int16_t, swap)          \
    FIELD(geometry40, 54, int16_t, swap)          \
    FIELD(geometry32, 56, int32_t, swap)          \
    FIELD(geometry4, 60, uint8_t, keep)           \
    FIELD(geometry5, 61, uint8_t, keep)           \
    FIELD(geometry6, 62, int16_t, swap)           \
    FIELD(runaround, 64, uint8_t[48], keep)       \
    FIELD(outline, 112, int32_t[5], swap)         \
    FIELD(aux2, 132, int32_t, swap)               \
    FIELD(aux3, 136, int32_t, swap)               \
    FIELD(auxWord1, 140, int16_t, swap)           \
    FIELD(auxWord2, 142, int16_t, swap)           \
    FIELD(aux4, 144, int32_t, swap)
GALLEY_RECORD(OldStoredItemRecord, 148, OLD_STORED_ITEM_RECORD_FIELDS)

#define ALIGNED_ITEM_RECORD_FIELDS(FIELD)         \
    FIELD(flags1, 0, uint16_t, swap)              \
    FIELD(reserved, 2, uint16_t, swap)            \
    FIELD(itemId, 4, int32_t, swap)               \
    FIELD(aux1, 8, int32_t, swap)                 \
    FIELD(rotation, 12, int32_t, swap)            \
    FIELD(skew, 16, int32_t, swap)                \
    FIELD(contentRefs, 20, uint32_t[3], swap)     \
    FIELD(markNumber, 32, int16_t, swap)          \
    FIELD(anchorNumber, 34, int16_t, swap)        \
    FIELD(flags2, 36, uint16_t, swap)             \
    FIELD(kind, 38, uint8_t, keep)                \
    FIELD(shapeCode, 39, uint8_t, keep)           \
    FIELD(geometry, 40, int32_t[14], swap)        \
    FIELD(runaround, 96, uint8_t[48], keep)       \
    FIELD(outline, 144, int32_t[5], swap)         \
    FIELD(aux2, 164, int32_t, swap)               \
    FIELD(aux3, 168, int32_t, swap)               \
    FIELD(auxWord1, 172, int16_t, swap)           \
    FIELD(auxWord2, 174, int16_t, swap)           \
    FIELD(aux4, 176, int32_t, swap)               \
    FIELD(shade, 180, int32_t, swap)              \
    FIELD(opacity, 184, int32_t, swap)            \
    FIELD(colour, 188, int16_t, swap)             \
    FIELD(field20, 190, int16_t, swap)
GALLEY_RECORD(AlignedItemRecord, 192, ALIGNED_ITEM_RECORD_FIELDS)

// Writing leaves the reserved bytes as the buffer held them, and in the full form also
// bit 2 of the first flag word. Reading takes the item id only with takeId set.
void writeFullItemRecord(const ItemObject& item, StoredItemRecord& out);
void readFullItemRecord(ItemObject& item, const StoredItemRecord& in, bool takeId);
void writeOldItemRecord(const ItemObject& item, OldStoredItemRecord& out);
void readOldItemRecord(ItemObject& item, const OldStoredItemRecord& in, bool takeId);
void writeAlignedItemRecord(const ItemObject& item, AlignedItemRecord& out);
void readAlignedItemRecord(ItemObject& item, const AlignedItemRecord& in, bool takeId);
// Whether every field the form carries equals the item's.
bool itemMatchesFullRecord(const ItemObject& item, const StoredItemRecord& in);
bool itemMatchesAlignedRecord(const ItemObject& item, const AlignedItemRecord& in);
