// The program-wide tables of property records that add-on modules attach to items: item
// records (16 bytes, for every item), text-box records (92 bytes) and picture-box records
// (8 bytes). Each is made at start-up with its default record 0, offered to the modules
// through a hook, and then holds the program's own records; items refer to a record by
// its index. All three are absent (null) before start-up and after they are freed.
// Window thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "toolbox/memory.h"
#include "toolbox/record_layout.h"

class ItemObject;

// Word 0 bit 15 is combined with AND, every other bit with OR.
#define ITEM_PROPERTY_RECORD_FIELDS(FIELD) \
    FIELD(firstWord, 0, uint32_t, swap)    \
    FIELD(flagByte, 4, uint8_t, keep)      \
    FIELD(rest, 5, uint8_t[11], keep)
GALLEY_RECORD(ItemPropertyRecord, 16, ITEM_PROPERTY_RECORD_FIELDS)
// Bit 1 of the first 16-bit word, bit 21 of words[2] and bit 3 of the 16-bit word at byte
// 22 are combined with AND, every other bit with OR.
#define TEXT_BOX_PROPERTY_RECORD_FIELDS(FIELD) FIELD(words, 0, uint32_t[23], swap)
GALLEY_RECORD(TextBoxPropertyRecord, 92, TEXT_BOX_PROPERTY_RECORD_FIELDS)
#define PICTURE_PROPERTY_RECORD_FIELDS(FIELD) FIELD(words, 0, uint32_t[2], swap)
GALLEY_RECORD(PicturePropertyRecord, 8, PICTURE_PROPERTY_RECORD_FIELDS)

// Bits of the item record: byte 0 bit 0 and bit 1 forbid kinds of tracking (mayTrackItem);
// byte 4 (flagByte) bit 4 keeps the item from being selected, bit 7 hides it from item
// lists and runaround; in firstWord bits 6 and 8 keep the item behind when others move to
// the back, bit 11 is read by the drawing code.
constexpr uint32_t kPropertyStaysBehindBits = 0x40 | 0x100;
constexpr uint32_t kPropertyTrackBit0 = 0x01, kPropertyTrackBit1 = 0x02, kPropertyWord0Bit11 = 0x800;
constexpr uint8_t kPropertyNotSelectable = 0x10, kPropertyHidden = 0x80;
// Bit 5 of flagByte: the group is no translucent group (drawn without an opacity layer, and
// no outermost large group).
constexpr uint8_t kPropertyKeepsOutside = 0x20;
// Bits of firstWord that hold fields of the geometry pane: bits 0 and 1 (the tracking bits)
// the width and height, bit 2 the angle, bit 16 the corner radius; and bit 0 of a text-box
// record's words[2], the column count.
constexpr uint32_t kPropertyLocksAngle = 0x04, kPropertyLocksCornerRadius = 0x10000;
constexpr uint32_t kTextBoxLocksColumns = 0x01;
// Bit 2 of a text-box record's words[0]: the alignment of the items anchored in its text.
constexpr uint32_t kTextBoxLocksAlignment = 0x04;
// A record whose first word carries this bit forbids sharing the item's content.
constexpr uint32_t kPropertyNoSharing = 0x2000000;
// Default bit of text-box record 0: bit 26 of words[3].
constexpr uint32_t kTextBoxDefaultBit = 1u << 26;
constexpr uint32_t kTextBoxWord3Bit3 = 0x08, kTextBoxWord3Bit4 = 0x10, kTextBoxWord3Bit10 = 0x400,
                   kTextBoxWord3Bit11 = 0x800;

// Hooks raised while the tables are made, with a copy of record 0 (PropertyTableHookBlock),
// and when an item's record index is asked (PropertyIndexHookBlock).
constexpr int16_t kHookItemPropertyTable = 443, kHookTextBoxPropertyTable = 352, kHookPicturePropertyTable = 693,
                  kHookPropertyIndex = 504;
// record is an object reference to the copy of record 0.
#define PROPERTY_TABLE_HOOK_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)       \
    FIELD(record, 8, uint32_t, swap)            \
    FIELD(tail, 12, uint32_t, swap)
GALLEY_RECORD(PropertyTableHookBlock, 16, PROPERTY_TABLE_HOOK_BLOCK_FIELDS)
// item is an object reference; a module that answers sets answered and gives a Handle of
// object references to the items whose records stand for the item's.
#define PROPERTY_INDEX_HOOK_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)       \
    FIELD(item, 8, uint32_t, swap)              \
    FIELD(items, 12, uint32_t, swap)            \
    FIELD(answered, 16, uint8_t, keep)          \
    FIELD(fill, 17, uint8_t[3], keep)
GALLEY_RECORD(PropertyIndexHookBlock, 20, PROPERTY_INDEX_HOOK_BLOCK_FIELDS)

extern std::vector<ItemPropertyRecord>* itemPropertyTable;
extern std::vector<TextBoxPropertyRecord>* textBoxPropertyTable;
extern std::vector<PicturePropertyRecord>* picturePropertyTable;
// The indexes of the program's own records, appended after the modules' at start-up.
extern uint16_t itemScratchIndex, itemSecondIndex, textBoxScratchIndex, pictureScratchIndex;

// Start-up and end of each table. Making a table that exists frees it first.
void initItemPropertyTable();
void initTextBoxPropertyTable();
void initPicturePropertyTable();
void freeItemPropertyTable();
void freeTextBoxPropertyTable();
void freePicturePropertyTable();

// The record at the index, or null while the table is absent or the index is outside it.
const ItemPropertyRecord* itemPropertyRecord(int32_t index);
const TextBoxPropertyRecord* textBoxPropertyRecord(int32_t index);

// The largest index a table gives: items keep it in a signed 16-bit field.
constexpr int32_t kLastPropertyIndex = 0x7FFF;

// Add-on entries: append a record and answer its index; -1 for null, without a table, or
// when the table already holds a record at kLastPropertyIndex (nothing is appended).
int32_t appendItemPropertyRecord(const ItemPropertyRecord* record);
int32_t appendTextBoxPropertyRecord(const TextBoxPropertyRecord* record);
// Error pair: 4 without the record, 5 without out, 12 when the table is missing or out of
// step with its counter, or full (nothing is appended); else 0 with the index in *out.
int32_t appendPicturePropertyRecord(const PicturePropertyRecord* record, int16_t* out);

// The index of the record that stands for the item: a module's answer to hook 504 (the
// combined records of the items it names), a group's combined members, else the item's
// own index. A combined answer is the scratch record's index, valid until the next
// request. Null gives 0.
uint16_t itemPropertyIndex(const ItemObject* item);
// The same over the text-box table: a text box's own index, a group's combined members
// (record 0 without members), 0 for every other kind.
uint16_t textBoxPropertyIndex(const ItemObject* item);
// Combines the records of the items into *out: the first one copied, each later one
// merged (OR, then the AND-combined bits). A record index below 31 counts once.
void combineItemPropertyRecords(ItemObject* const* items, int32_t count, ItemPropertyRecord* out);
void combineTextBoxPropertyRecords(ItemObject* const* items, int32_t count, TextBoxPropertyRecord* out);

// A module's answer to hook 504 for the item: a Handle of object references to the items
// whose records stand for its record (the caller disposes it), or null.
Handle modulePropertyAnswer(const ItemObject* item);
// Takes back the last record of a table (a record appended for a moment); nothing for an
// empty or absent table.
void removeLastItemPropertyRecord();
void removeLastTextBoxPropertyRecord();

// The text attribute locks of a text-box record (its index): bits 0 (font), 1 (size), 7
// and 8 (kerning or tracking) of words[16]; false without the table or the record.
bool isFontLocked(uint16_t index);
bool isSizeLocked(uint16_t index);
bool isKernTrackLocked(uint16_t index);
bool isKernTrackLocked2(uint16_t index);
// Whether pasted text may not change the box's text: any text attribute lock of words[16]
// (font, size, colour, shade, second percentage, kerning, tracking) or style lock of
// words[17] (plain and the twelve styles) is set; false without the table or the record.
bool textPropertyLocked(uint16_t index);

// Both bits of kPropertyStaysBehindBits set in the item's own record.
bool itemStaysBehind(const ItemObject* item);
// Bit 7 of byte 4 of the item's record (itemPropertyIndex); false for null or before the
// table exists.
bool hasItemPropertyFlag(const ItemObject* item);
// The item's record (itemPropertyIndex) forbids sharing its content; false for null or
// before the table exists.
bool itemRefusesSharing(const ItemObject* item);
// Whether a tracking operation of the type (1 to 8) may run on the item: not while its
// move or resize lock is busy, nor when its record forbids the type.
bool mayTrackItem(int16_t trackType, const ItemObject* item);

// Single bits of the records at an index; false when the table is absent.
bool itemPropertyBit0(int16_t index);
bool itemPropertyBit1(int16_t index);
bool itemPropertyBit11(int16_t index);
bool itemPropertyByte4Bit4(int16_t index);
bool textBoxPropertyByte2Bit1(int16_t index);
bool textBoxPropertyWord3Bit3(int16_t index);
bool textBoxPropertyWord3Bit4(int16_t index);
bool textBoxPropertyWord3Bit10(int16_t index);
bool textBoxPropertyWord3Bit11(int16_t index);
