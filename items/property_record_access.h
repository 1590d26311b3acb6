// What add-on modules read of the property record tables by index, the picture record
// that stands for a picture box or a group, the scope that takes back a record appended
// for a moment, and the one change a text box's record makes to the characters the
// composer sees. Window thread only.
#pragma once

#include <cstdint>

#include "items/item_property_tables.h"

class ItemObject;

// Copy the record at the index: true when copied; false for a null out, an index with
// bit 15 set or one past the table.
bool copyItemPropertyRecord(uint16_t index, ItemPropertyRecord* out);
bool copyTextBoxPropertyRecord(uint16_t index, TextBoxPropertyRecord* out);
// Error pair: 4 for an index with bit 15 set or past the table (before the out is
// looked at), 5 for a null out; else 0.
int32_t copyPicturePropertyRecord(uint16_t index, PicturePropertyRecord* out);
// The index of the picture record that stands for a picture box or a group (a combined
// answer is the picture scratch index). Error pair: 4 for a null item or another kind, 5
// for a null out; a group without members stores 12 in the pair without reporting it and
// answers 0 with an index of 0.
int32_t apiPictureOrGroupValue(ItemObject* item, uint16_t* out);
// The first item's record with bits 0 and 1 of the first byte taken from each later one.
void combinePictureRecords(ItemObject* const* items, int32_t count, PicturePropertyRecord* out);

// Text composition: the character as the text box of the record index shows it (hidden
// text as asterisks, breaks and some spaces as plain spaces).
void adjustCharacterForTextBox(uint16_t index, uint32_t* ch);

// Takes back the last record of the item or text-box table at its end when `appended`
// was set while it lived.
template <void (*RemoveLast)()>
struct TemporaryRecordScope {
    TemporaryRecordScope() = default;
    TemporaryRecordScope(const TemporaryRecordScope&) = delete;
    TemporaryRecordScope& operator=(const TemporaryRecordScope&) = delete;
    ~TemporaryRecordScope() {
        if (appended) RemoveLast();
    }
    uint16_t word = 0;
    uint8_t appended = 0;
};
using TemporaryItemRecordScope = TemporaryRecordScope<removeLastItemPropertyRecord>;
using TemporaryTextBoxRecordScope = TemporaryRecordScope<removeLastTextBoxPropertyRecord>;
