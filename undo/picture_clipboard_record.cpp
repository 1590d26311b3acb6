/*
 * Checks a picture record by its lengths and turns an older one into the present layout. Both
 * entry points use recordExtent, which reads the layout from the first field, adds the part
 * lengths to the header size and refuses negative ones; the sum is then held against the block's
 * size. The upgrade makes that check itself and leaves the source record as it is.
 */
#include "undo/picture_clipboard_record.h"

#include <cstring>

namespace {

// The lengths of a header's parts in the order the parts follow it.
void partLengths(const PictureClipboardHeader& h, int32_t* out, bool present) {
    out[0] = h.partLength1;
    out[1] = h.partLength2;
    out[2] = h.partLength3;
    out[3] = h.partLength4;
    out[4] = h.partLength5;
    if (present) {
        out[5] = h.partLength6;
        out[6] = h.partLength7;
    }
}

// The size of header and parts, or -1 when a length is negative or the sum overflows.
int64_t recordExtent(const uint8_t* block, int32_t size, bool* present) {
    PictureClipboardHeader h{};
    if (size < kOldPictureRecordHeaderSize) return -1;
    // The first 88 bytes are enough to tell the layout, and with it whether the longer header must
    // be there too.
    std::memcpy(&h, block, kOldPictureRecordHeaderSize);
    *present = h.layout == kPictureRecordLayout;
    if (*present) {
        if (size < static_cast<int32_t>(sizeof h)) return -1;
        std::memcpy(&h, block, sizeof h);
    }
    int32_t lengths[7];
    const int count = *present ? 7 : 5;
    partLengths(h, lengths, *present);
    // Parts of 100, 0, 20, 0 and 256 bytes in an older record give 88 + 376 = 464. In 64 bits,
    // seven 32-bit lengths cannot overflow the sum.
    int64_t extent = *present ? sizeof h : kOldPictureRecordHeaderSize;
    for (int i = 0; i < count; ++i) {
        if (lengths[i] < 0) return -1;
        extent += lengths[i];
    }
    return extent;
}

}  // namespace

OSErr checkPictureRecord(Handle record) {
    if (!record || !*record) return paramErr;
    bool present = false;
    const int32_t size = HandleSize(record);
    const int64_t extent = recordExtent(*record, size, &present);
    return extent < 0 || extent > size ? paramErr : noErr;
}

OSErr upgradePictureRecord(Handle record, Handle* result) {
    *result = nullptr;
    if (checkPictureRecord(record) != noErr) return paramErr;
    bool present = false;
    const int32_t size = HandleSize(record);
    const int64_t extent = recordExtent(*record, size, &present);
    if (present) return paramErr;  // nothing to upgrade
    const int64_t partsSize = extent - kOldPictureRecordHeaderSize;
    // The header grows by 48 bytes, so a record of 464 bytes becomes one of 512.
    const int64_t newSize = static_cast<int64_t>(sizeof(PictureClipboardHeader)) + partsSize;
    if (newSize > INT32_MAX) return paramErr;
    Handle out = HandleNewClear(static_cast<int32_t>(newSize));
    if (!out) return memFullErr;

    PictureClipboardHeader h{};
    std::memcpy(&h, *record, kOldPictureRecordHeaderSize);
    h.layout = kPictureRecordLayout;
    // The 88 copied bytes reach past the older header's last field, which ends at +86, so these
    // two are cleared.
    h.contentValue86 = 0;
    for (Fixed& s : h.contentScales) s = 0x10000;
    h.contentValue100 = 0;
    h.contentValue102 = 0;
    h.partLength6 = 0;
    h.contentValue108 = -1;
    h.contentValue112 = 0;
    h.contentPair[0] = h.contentPair[1] = 0;
    h.partLength7 = 0;
    std::memcpy(*out, &h, sizeof h);
    // The five old parts follow in the same order; the colour list (part 2) keeps its form.
    std::memcpy(*out + sizeof h, *record + kOldPictureRecordHeaderSize, static_cast<size_t>(partsSize));
    *result = out;
    return noErr;
}
