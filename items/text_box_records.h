// The stored forms of a text box's settings: the text-box part that follows the 148- and
// 202-byte item forms, the 64-byte settings record (alone, and at 208 in the 272-byte
// aligned form), the packed flag word, and the defaults and copies of text boxes.
// Multi-byte values are in memory order; the file code swaps them.
#pragma once

#include <cstdint>

#include "items/item_record_forms.h"
#include "toolbox/record_layout.h"

class ItemObject;
class TextBoxItem;

// The settings as both stored places lay them out; the chain links hold box numbers in
// stored documents. Bytes 38 and 39 differ between the two.
#define TEXT_BOX_SETTINGS_HEAD(FIELD)       \
    FIELD(textStart, 0, int32_t, swap)      \
    FIELD(lineListState, 4, uint8_t, keep)  \
    FIELD(linesMovedBack, 5, uint8_t, keep) \
    FIELD(flags, 6, uint16_t, swap)         \
    FIELD(gutter, 8, int32_t, swap)         \
    FIELD(insets, 12, int32_t[4], swap)     \
    FIELD(textAngle, 28, int32_t, swap)     \
    FIELD(field24, 32, int32_t, swap)       \
    FIELD(columns, 36, uint8_t, keep)       \
    FIELD(field25, 37, uint8_t, keep)
#define TEXT_BOX_SETTINGS_TAIL(FIELD)       \
    FIELD(field26, 40, int32_t, swap)       \
    FIELD(field27, 44, int32_t, swap)       \
    FIELD(nextBox, 48, uint32_t, swap)      \
    FIELD(previousBox, 52, uint32_t, swap)  \
    FIELD(composerValue, 56, int16_t, swap) \
    FIELD(anchoredCount, 58, uint16_t, swap) \
    FIELD(field33, 60, uint8_t, keep)       \
    FIELD(field34, 61, uint8_t, keep)       \
    FIELD(field35, 62, uint8_t, keep)       \
    FIELD(field36, 63, uint8_t, keep)

// The 64-byte settings record.
#define TEXT_BOX_SETTINGS_FIELDS(FIELD)  \
    TEXT_BOX_SETTINGS_HEAD(FIELD)        \
    FIELD(reserved, 38, uint16_t, swap)  \
    TEXT_BOX_SETTINGS_TAIL(FIELD)
GALLEY_RECORD(TextBoxSettingsRecord, 64, TEXT_BOX_SETTINGS_FIELDS)

// The text-box part after the 148- and 202-byte item forms.
#define TEXT_BOX_PART_FIELDS(FIELD)         \
    TEXT_BOX_SETTINGS_HEAD(FIELD)           \
    FIELD(field25Tail, 38, uint16_t, swap)  \
    TEXT_BOX_SETTINGS_TAIL(FIELD)           \
    FIELD(field36Tail, 64, int32_t, swap)
GALLEY_RECORD(TextBoxRecordPart, 68, TEXT_BOX_PART_FIELDS)

// What the image form adds after the text-box part: composition and text-path state.
// The handles are in-memory values: written as 0, never taken when read.
#define TEXT_BOX_IMAGE_TAIL_FIELDS(FIELD)       \
    FIELD(zeroWord, 0, int32_t, swap)           \
    FIELD(zeroHalf, 4, int16_t, swap)           \
    FIELD(compositionFlags, 6, uint16_t, swap)  \
    FIELD(blockHandle, 8, uint32_t, swap)       \
    FIELD(overflowLines, 12, uint8_t[2], keep)  \
    FIELD(pathValues, 14, uint16_t[3], swap)    \
    FIELD(auxHandle, 20, uint32_t, swap)        \
    FIELD(pathStamp, 24, int32_t, swap)         \
    FIELD(pathShape, 28, uint32_t, swap)        \
    FIELD(pathTail, 32, int32_t, swap)          \
    FIELD(reserved, 36, uint8_t[8], keep)       \
    FIELD(pathTailByte, 44, uint8_t, keep)
GALLEY_RECORD(TextBoxImageTail, 45, TEXT_BOX_IMAGE_TAIL_FIELDS)

#pragma pack(push, 1)
struct TextBoxRecordImage {
    ItemRecordImage item;
    TextBoxRecordPart box;
    TextBoxImageTail tail;
};
struct OldStoredTextBoxRecord {
    OldStoredItemRecord item;
    TextBoxRecordPart box;
};
struct StoredTextBoxRecord {
    StoredItemRecord item;
    TextBoxRecordPart box;
};
struct AlignedTextBoxRecord {
    AlignedItemRecord item;
    uint8_t reserved[16];  // neither written nor read
    TextBoxSettingsRecord settings;
};
#pragma pack(pop)
static_assert(sizeof(TextBoxRecordImage) == 495);
static_assert(offsetof(TextBoxRecordImage, tail) + offsetof(TextBoxImageTail, compositionFlags) == 456);
static_assert(offsetof(TextBoxRecordImage, tail) + offsetof(TextBoxImageTail, pathTailByte) == 494);
static_assert(sizeof(OldStoredTextBoxRecord) == 216);
static_assert(sizeof(StoredTextBoxRecord) == 270);
static_assert(sizeof(AlignedTextBoxRecord) == 272);
static_assert(offsetof(AlignedTextBoxRecord, settings) == 208);

// The flag word as every stored form packs it: textBoxFlags with the field 31 and 32
// flags at bits 3 and 4, the line list's flag at 5, field 28 at 6 and 7 and
// individualInsets at 10.
uint16_t packTextBoxFlags(const TextBoxItem& box);
// textBoxFlags takes every bit but 5, which stays as it was.
void unpackTextBoxFlags(TextBoxItem& box, uint16_t word);

// The line list's stored state byte as the list's state: a value outside the states a
// list has is damage, and the box is composed again.
int16_t lineListStateFromStored(uint8_t stored);

void writeTextBoxSettings(const TextBoxItem& box, TextBoxSettingsRecord& out);
bool textBoxFlagsMatch(const TextBoxItem& box, const TextBoxSettingsRecord& record);
bool textBoxMatchesSettings(const TextBoxItem& box, const TextBoxSettingsRecord& record);

// Writers copy the item part and then the text-box part; readers read the item part
// (without its id) only with takeBase set, and answer true. The insets are read
// through setTextBoxField29, so a box whose edit lock is set keeps its own.
void writeOldTextBoxRecord(const TextBoxItem& box, OldStoredTextBoxRecord& out);
bool readOldTextBoxRecord(TextBoxItem& box, const OldStoredTextBoxRecord& in, bool takeBase);
void writeFullTextBoxRecord(const TextBoxItem& box, StoredTextBoxRecord& out);
bool readFullTextBoxRecord(TextBoxItem& box, const StoredTextBoxRecord& in, bool takeBase);
void writeAlignedTextBoxRecord(const TextBoxItem& box, AlignedTextBoxRecord& out);
bool readAlignedTextBoxRecord(TextBoxItem& box, const AlignedTextBoxRecord& in, bool takeBase);
// The image form, in memory only. Its two line-list bytes are the list's keep-together
// counts (overflowLinesA and B): false, nothing written, when one does not fit a byte.
// The reader does not take them back.
bool writeTextBoxRecordImage(const TextBoxItem& box, TextBoxRecordImage& out);
void readTextBoxRecordImage(TextBoxItem& box, const TextBoxRecordImage& in);
