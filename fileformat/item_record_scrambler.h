// The scrambling of item records in the spread-and-item part of a document file. Every
// record passes through XORs, rotations and additions driven by a running 16-bit key that
// changes from record to record, and by the document's own key; the writer scrambles in
// the order the records are written and the reader unscrambles in the same order, so both
// must see every record. Records are in memory byte order here, in either the 202-byte
// form of format 'D' or the 148-byte form of format 'C'.
#pragma once

#include <cstdint>

struct ItemScrambleKeys {
    uint16_t itemScrambleKey = 0;  // the running key
    uint16_t document = 0;
};

// The byte count of the common record of a form, and the whole stored record of an item
// kind (common record and the kind's rest); 0 for a kind that has no stored record.
int32_t itemRecordCommonSize(bool oldForm);
int32_t itemRecordStoredSize(uint8_t kind, bool oldForm);

// A 16-bit key rotated right n times, and the rotation count (odd, 1 to 15) of a byte.
uint16_t rotateKeyRight(uint16_t key, int n);
int itemKeyRotation(uint8_t byte);
// Whether a filler word stands before the next item (documents with their filler flag).
bool itemFillerDue(uint16_t runningKey);

// Writer: scrambles the common record in place and advances the running key.
void scrambleItemRecord(uint8_t* record, bool oldForm, uint16_t& runningKey);
// Writer, after the record and its rest have been written for a document: turns both keys
// by the item's content reference (the plain value of the record's first auxiliary word).
void advanceKeysAfterItem(ItemScrambleKeys& keys, int32_t contentReference);

// Reader, before the item is made from the record: undoes the key-driven steps on the
// kind, shape code and outline and advances the running key as the writer did.
void unscrambleItemRecordHead(uint8_t* record, bool oldForm, uint16_t& runningKey);
// Reader, after the item is made: undoes the outline addends of shape 5 and the content
// reference's XOR, then advances the keys when a document is read (not a library).
void unscrambleItemRecordTail(uint8_t* record, bool oldForm, ItemScrambleKeys& keys, bool withDocument);

// The spread's item count as stored, and back; both turn the running key by the document
// key.
int32_t scrambleItemCount(int32_t count, ItemScrambleKeys& keys);
int32_t unscrambleItemCount(int32_t stored, ItemScrambleKeys& keys);

// The rotation and skew words that mark an item whose chunk handle is followed by one
// more byte.
constexpr int32_t kItemMarkerRotation = 0x4D524B31;
constexpr int32_t kItemMarkerSkew = 0x4D524B32;
