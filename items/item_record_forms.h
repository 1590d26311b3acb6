// The stored forms of the fields every item has: the full 202-byte form of current
// documents, the 148-byte form of documents before version 68, and the naturally aligned
// 192-byte form. Each kind adds its own part after them. Multi-byte values are in memory
// order here; the file reader and writer swap them. The content references are handles
// that only mean something in memory: they are written as 0 and ignored when read.
#pragma once

#include <cstdint>

#include "items/item_fields.h"
#include "items/item_object.h"
#include "toolbox/object_refs.h"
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
    FIELD(masterItemNumber, 190, int16_t, swap)   \
    FIELD(reserved, 192, uint8_t[10], keep)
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

#pragma pack(push, 1)
// The in-memory image of an item's record: the full form with its reserved bytes, then
// what only memory keeps. Pointers are held as object references; the handles of the
// supplementary block are written as 0.
struct ItemRecordImage {
    StoredItemRecord full;
    ObjectRef spread;
    ObjectRef parentGroup;
    ObjectRef nextItem;
    int32_t link;
    int32_t auxPair[2];
    // An ItemSupplement kept as bytes: at this packed offset the aligned struct cannot lie.
    uint8_t supplement[sizeof(ItemSupplement)];
    uint16_t thirdFlags;
    int16_t documentId;
    uint8_t areas[2][26];
};
#pragma pack(pop)
static_assert(sizeof(ItemRecordImage) == 382);
static_assert(offsetof(ItemRecordImage, spread) == 202);
static_assert(offsetof(ItemRecordImage, link) == 214);
static_assert(offsetof(ItemRecordImage, supplement) == 226);
static_assert(offsetof(ItemRecordImage, thirdFlags) == 326);
static_assert(offsetof(ItemRecordImage, documentId) == 328);
static_assert(offsetof(ItemRecordImage, areas) == 330);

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

// The image form: bit 2 of the first flag word is the item's own. Reading takes the id,
// restores the spread (the program's default spread for a default one), the next item
// and the rest, clears the two 16-byte areas of the supplementary block and leaves the
// item without parent. Stored handles are never taken: the item keeps its own.
void writeItemRecordImage(const ItemObject& item, ItemRecordImage& out);
void readItemRecordImage(ItemObject& item, const ItemRecordImage& in);

// Copies every field the image form carries, except the id and the kind; the item is
// left without parent. The handles each item owns (content references, those of the
// supplementary block) stay with their item.
void copyItemRecordFields(ItemObject& to, const ItemObject& from);
// Sets those fields to 0, the kind and the document id included (handles excepted).
void resetItemRecordFields(ItemObject& item);
// Clears the supplementary block part by part, and the fifth and sixth auxiliary values.
void resetItemSupplement(ItemObject& item);
void resetItemAuxPair(ItemObject& item);
// Each disposes its handle and clears the field; the second also clears the flag byte
// that goes with its handle.
void disposeSupplementHandle1(ItemObject& item);
void disposeSupplementHandle2(ItemObject& item);
void disposeSupplementHandle3(ItemObject& item);
void disposeFirstContentRef(ItemObject& item);
void disposeSecondContentRef(ItemObject& item);
void disposeThirdContentRef(ItemObject& item);

// The common part of a form in a byte buffer of at least itemFormSize(form) bytes, for the
// kinds' own writers and readers. Writing the full form keeps the bytes the form leaves
// alone; reading the image form takes the id, the others never do.
size_t itemFormSize(ItemForm form);
void writeItemForm(const ItemObject& item, ItemForm form, uint8_t* out);
void readItemForm(ItemObject& item, ItemForm form, const uint8_t* in);
