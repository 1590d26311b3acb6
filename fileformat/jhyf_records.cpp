/*
 * Spreads 44-byte records out to 48 bytes inside their own block, last record first, and sets the
 * option value each one gains.
 */
#include "fileformat/jhyf_records.h"

#include <cstring>

OSErr widenJHYFRecords(Handle records) {
    if (!records) return paramErr;
    int32_t count = HandleSize(records) / kOldJHYFRecordSize;
    if (count == 0) return noErr;
    OSErr err = HandleResize(records, count * kJHYFRecordSize);
    if (err != noErr) return err;
    uint8_t* d = *records;
    // From the last record down, so that no record is overwritten before it moved.
    for (int32_t i = count - 1; i >= 0; --i) {
        uint8_t wide[kJHYFRecordSize] = {};
        // Goes through a local copy because old and new places overlap: record 1 moves from byte
        // 44 to byte 48.
        memcpy(wide, d + i * kOldJHYFRecordSize, kOldJHYFRecordSize);
        HyphenationMethodEntry entry = readRecord<HyphenationMethodEntry>(wide, false);
        entry.methodOption = 3;
        writeRecord(entry, d + i * kJHYFRecordSize, false);
    }
    return noErr;
}
