// The raster reader's tag table.
#include "pictures/raster/tiff_tag_table.h"

#include <cstring>

namespace {

// While block is null no slot exists and stores are dropped, so resizeTiffTagBlock has to succeed
// before any value is set.
TiffTagTable gTable;

// Valid slot numbers run from 253 to 352, giving indexes 0 to 99, which fill exactly the
// kTagSlotCount slots.
int32_t slotIndex(int32_t slotTag) {
    if (slotTag >= kFirstTableTag && slotTag <= kLastTableTag + kMaxExtraTags)
        return slotTag - kFirstTableTag;
    return -1;
}

// The slot number of a tag as a file names it.
int32_t slotOfTag(int32_t tag) {
    if (tag >= kFirstTableTag && tag <= kLastTableTag) return tag;
    // An unlisted tag yields 0 here, which slotIndex rejects, so unknown tags end as a null slot.
    return tiffExtraTagSlot(tag);
}

void disposeSlot(int32_t slotTag) {
    int32_t* slot = tiffTagSlot(slotTag);
    uint8_t* isHandle = tiffTagIsHandle(slotTag);
    // Both pointers come from the same range and block test, so checking slot covers isHandle too.
    // A plain value is left as it is.
    if (!slot || !*isHandle) return;
    Handle h = Handle::fromRef(uint32_t(*slot));
    if (h) HandleDispose(h);
    *slot = 0;
    *isHandle = 0;
}

}  // namespace

TiffTagTable& tiffTagTable() { return gTable; }

int32_t* tiffTagSlot(int32_t slotTag) {
    const int32_t i = slotIndex(slotTag);
    if (i < 0 || !gTable.block) return nullptr;
    return reinterpret_cast<int32_t*>(gTable.block) + i;
}

uint8_t* tiffTagIsHandle(int32_t slotTag) {
    const int32_t i = slotIndex(slotTag);
    if (i < 0 || !gTable.block) return nullptr;
    // The flag bytes start behind 100 slots of 4 bytes: tag 256 has index 3, so its value is at
    // offset 12 and its flag at offset 403.
    return gTable.block + kTagSlotCount * 4 + i;
}

int32_t tiffTagValue(int32_t tag) {
    const int32_t* slot = tiffTagSlot(slotOfTag(tag));
    return slot ? *slot : 0;
}

bool tiffTagHoldsHandle(int32_t tag) {
    const uint8_t* b = tiffTagIsHandle(slotOfTag(tag));
    return b && *b;
}

Handle tiffTagHandle(int32_t tag) {
    if (!tiffTagHoldsHandle(tag)) return nullptr;
    return Handle::fromRef(uint32_t(tiffTagValue(tag)));
}

int32_t tiffTagCount(int32_t tag) {
    Handle h = tiffTagHandle(tag);
    return h ? HandleSize(h) / 4 : 1;
}

int32_t tiffTagElement(int32_t tag, int32_t i) {
    Handle h = tiffTagHandle(tag);
    if (!h) return i == 0 ? tiffTagValue(tag) : 0;
    if (i < 0 || i >= HandleSize(h) / 4) return 0;
    int32_t v;
    std::memcpy(&v, *h + size_t(i) * 4, 4);
    return v;
}

void setTiffTagValue(int32_t tag, int32_t value) {
    const int32_t s = slotOfTag(tag);
    if (!tiffTagSlot(s)) return;
    // disposeSlot also clears the flag byte, without which the new plain value would later be
    // disposed as a Handle.
    disposeSlot(s);
    *tiffTagSlot(s) = value;
}

void copyTiffTag(int32_t from, int32_t to) {
    const int32_t s = slotOfTag(to);
    if (!tiffTagSlot(s) || !tiffTagSlot(slotOfTag(from))) return;
    disposeSlot(s);
    Handle h = tiffTagHandle(from);
    // The target gets a Handle of its own, because disposeSlot later disposes each flagged slot
    // separately.
    if (h) {
        Handle copy = nullptr;
        if (HandleDuplicateInto(h, &copy) != noErr) return;
        *tiffTagSlot(s) = int32_t(copy.ref());
        *tiffTagIsHandle(s) = 1;
    } else {
        *tiffTagSlot(s) = tiffTagValue(from);
    }
}

bool readTiffTagAny(int32_t tag, uint8_t* isHandleOut, int32_t* valueOut) {
    const int32_t s = slotOfTag(tag);
    if (!tiffTagSlot(s)) return false;
    if (isHandleOut) *isHandleOut = *tiffTagIsHandle(s);
    if (valueOut) *valueOut = *tiffTagSlot(s);
    return true;
}

// With isHandle set the table takes over the Handle, which a later store or freeTiffTagTable
// disposes.
bool setTiffTagAny(int32_t tag, uint8_t isHandle, int32_t value) {
    int32_t s = slotOfTag(tag);
    if (!s) {
        if (!pushTiffExtraTag(uint16_t(tag))) return false;
        // The push has already raised the count, so the first extra tag gets 320 + 1 = 321, the
        // number tiffExtraTagSlot finds for it.
        s = kLastTableTag + gTable.extraCount;
    }
    if (!tiffTagSlot(s)) return false;
    disposeSlot(s);
    *tiffTagSlot(s) = value;
    *tiffTagIsHandle(s) = isHandle ? 1 : 0;
    return true;
}

void clearTiffExtraTags() { gTable.extraCount = 0; }

bool pushTiffExtraTag(uint16_t tag) {
    if (gTable.extraCount >= kMaxExtraTags) return false;
    gTable.extraTags[gTable.extraCount++] = tag;
    return true;
}

int16_t tiffExtraTagCount() { return gTable.extraCount; }

uint16_t tiffExtraTagAt(int16_t index) {
    return index >= 0 && index < gTable.extraCount ? gTable.extraTags[index] : 0;
}

int32_t tiffExtraTagSlot(int32_t tag) {
    for (int16_t i = 0; i < gTable.extraCount; ++i)
        if (gTable.extraTags[i] == tag) return kLastTableTag + 1 + i;
    return 0;
}

OSErr resizeTiffTagBlock(int32_t fixedPart, int32_t* size, int32_t floor) {
    if (gTable.block) PtrDispose(gTable.block);
    gTable.block = nullptr;
    gTable.blockSize = 0;
    // The floor is tested before halving, so the last try can lie below it: from 64000 with floor
    // 10000 the tries are 64000, 32000, 16000 and 8000.
    for (;;) {
        gTable.block = static_cast<uint8_t*>(PtrNewClear(fixedPart + *size));
        if (gTable.block) {
            gTable.blockSize = fixedPart + *size;
            return noErr;
        }
        if (*size <= floor) return memFullErr;
        *size /= 2;
    }
}

void freeTiffTagTable() {
    if (gTable.block) {
        // The Handles go first, since their references and flags lie in the block itself.
        for (int32_t s = kFirstTableTag; s < kFirstTableTag + kTagSlotCount && s <= kLastTableTag + kMaxExtraTags; ++s)
            disposeSlot(s);
        PtrDispose(gTable.block);
    }
    gTable.block = nullptr;
    gTable.blockSize = 0;
    gTable.extraCount = 0;
}
