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
        memmove(d + i * kJHYFRecordSize, d + i * kOldJHYFRecordSize, kOldJHYFRecordSize);
        const uint16_t added = 3;
        memcpy(d + i * kJHYFRecordSize + kOldJHYFRecordSize, &added, 2);
        memset(d + i * kJHYFRecordSize + kOldJHYFRecordSize + 2, 0, 2);
    }
    return noErr;
}
