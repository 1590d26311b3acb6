#include "toolbox/block_store.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kHeaderBytes = sizeof(BlockStoreHeader);
constexpr int32_t kEntryBytes = sizeof(BlockStoreEntry);

int32_t padded(int64_t size) { return int32_t((size + 3) & ~int64_t(3)); }

BlockStoreHeader header(Handle store) { return readRecord<BlockStoreHeader>(*store, false); }

BlockStoreEntry entryAt(Handle store, uint32_t index) {
    return readRecord<BlockStoreEntry>(*store + kHeaderBytes + index * kEntryBytes, false);
}

void putEntry(Handle store, uint32_t index, const BlockStoreEntry& e) {
    writeRecord(e, *store + kHeaderBytes + index * kEntryBytes, false);
}

// Index of the entry with the id, or -1. The directory is kept in ascending id order
// (new entries go to their place, opening a block sorts its directory), so lists of
// thousands of records are searched, not scanned.
int32_t indexOf(Handle store, uint16_t id) {
    if (!store || id == 0 || HandleSize(store) < kHeaderBytes) return -1;
    uint32_t low = 0, high = header(store).count;
    while (low < high) {
        uint32_t mid = low + (high - low) / 2;
        uint16_t at = entryAt(store, mid).id;
        if (at == id) return int32_t(mid);
        if (at < id) low = mid + 1;
        else high = mid;
    }
    return -1;
}

// The place of a new id in the directory.
uint32_t insertionIndex(Handle store, uint16_t id) {
    uint32_t low = 0, high = header(store).count;
    while (low < high) {
        uint32_t mid = low + (high - low) / 2;
        if (entryAt(store, mid).id < id) low = mid + 1;
        else high = mid;
    }
    return low;
}

// Puts a sound directory of the machine's order in ascending id order.
void sortDirectory(Handle store) {
    uint32_t n = header(store).count;
    std::vector<BlockStoreEntry> entries(n);
    for (uint32_t i = 0; i < n; ++i) entries[i] = entryAt(store, i);
    if (std::is_sorted(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.id < b.id; })) return;
    std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.id < b.id; });
    for (uint32_t i = 0; i < n; ++i) putEntry(store, i, entries[i]);
}

// Checks the directory of a block in the machine's order.
bool directorySound(const uint8_t* block, int64_t size) {
    if (size < kHeaderBytes) return false;
    BlockStoreHeader h = readRecord<BlockStoreHeader>(block, false);
    if (h.orderMark != kBlockStoreOrderMark) return false;
    int64_t dirEnd = kHeaderBytes + int64_t(h.count) * kEntryBytes;
    if (dirEnd > size) return false;
    std::vector<BlockStoreEntry> entries(h.count);
    for (uint32_t i = 0; i < h.count; ++i) {
        entries[i] = readRecord<BlockStoreEntry>(block + kHeaderBytes + i * kEntryBytes, false);
        const BlockStoreEntry& e = entries[i];
        if (e.id == 0 || e.offset < dirEnd || int64_t(e.offset) + e.size > size) return false;
        // Each record starts at a multiple of 4, and resizing moves it with its padding.
        if (e.offset % 4 != 0) return false;
    }
    // Records of no bytes take no room, so only the others can overlap; a record's padding
    // is its own (the last one's may lie past the end of a block that came from outside,
    // which opening pads).
    std::vector<BlockStoreEntry> filled;
    for (const BlockStoreEntry& e : entries)
        if (e.size) filled.push_back(e);
    std::sort(filled.begin(), filled.end(), [](auto& a, auto& b) { return a.offset < b.offset; });
    for (size_t i = 1; i < filled.size(); ++i)
        if (int64_t(filled[i - 1].offset) + padded(filled[i - 1].size) > filled[i].offset) return false;
    std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.id < b.id; });
    for (size_t i = 1; i < entries.size(); ++i)
        if (entries[i - 1].id == entries[i].id) return false;
    return true;
}

// Inserts delta zero bytes at `at`, or removes the -delta bytes from `at`, and shifts every data offset at or after `at` except the one of entry `except`.
// A block from outside may end without the last record's padding; the moves of resizing
// and deleting take every record with its padding, so the block gets it (zeroed).
OSErr padBlockEnd(Handle store) {
    const int32_t size = HandleSize(store);
    if (size % 4 == 0) return noErr;
    if (OSErr err = HandleSetSizeChecked(store, padded(size))) return err;
    std::memset(*store + size, 0, size_t(padded(size) - size));
    return noErr;
}

OSErr shiftTail(Handle store, int32_t at, int32_t delta, int32_t except = -1) {
    int32_t size = HandleSize(store);
    if (int64_t(size) + delta > INT32_MAX) return memFullErr;
    if (delta > 0) {
        OSErr err = HandleSetSizeChecked(store, size + delta);
        if (err) return err;
        memmove(*store + at + delta, *store + at, size_t(size - at));
        memset(*store + at, 0, size_t(delta));
    } else if (delta < 0) {
        memmove(*store + at, *store + at - delta, size_t(size - at + delta));
        HandleSetSize(store, size + delta);
    }
    // Records after the bytes move with them. A record of no bytes may stand where bytes
    // are removed (at the start of the record they belonged to): it stays at `at` rather
    // than moving back into the record or the directory before it.
    uint32_t n = header(store).count;
    for (uint32_t i = 0; i < n; ++i) {
        BlockStoreEntry e = entryAt(store, i);
        const int32_t offset = int32_t(e.offset);
        if (int32_t(i) == except || offset < at) continue;
        if (delta > 0 || offset >= at - delta) e.offset = uint32_t(offset + delta);
        else e.offset = uint32_t(at);
        putEntry(store, i, e);
    }
    return noErr;
}

}  // namespace

Handle BlockStoreNew(FourCharCode type) {
    Handle h = HandleNewClear(kHeaderBytes);
    if (!h) return nullptr;
    BlockStoreHeader hd;
    hd.type = type;
    hd.orderMark = kBlockStoreOrderMark;
    hd.nextId = 1;
    writeRecord(hd, *h, false);
    return h;
}

void BlockStoreDispose(Handle store) {
    if (store) HandleDispose(store);
}

bool BlockStoreValid(Handle store) {
    return store && HandleIsValid(store) && directorySound(*store, HandleSize(store));
}

OSErr BlockStoreOpen(Handle store, BlockStoreSwapProc swap) {
    if (!store || !HandleIsValid(store)) return blockStoreBadBlock;
    int32_t size = HandleSize(store);
    if (size < kHeaderBytes) return blockStoreBadBlock;
    BlockStoreHeader h = header(store);
    if (h.orderMark == kBlockStoreForeignMark) {
        // Swap a copy of the header and directory first, and check that before the block
        // is changed: a damaged foreign block stays as it came.
        int64_t count = readRecord<BlockStoreHeader>(*store, true).count;
        int64_t dirEnd = kHeaderBytes + count * kEntryBytes;
        if (dirEnd > size) return blockStoreBadBlock;
        std::vector<uint8_t> copy(*store, *store + size);
        RecordLayout<BlockStoreHeader>::swapBytes(copy.data(), kHeaderBytes);
        for (int64_t i = 0; i < count; ++i)
            RecordLayout<BlockStoreEntry>::swapBytes(copy.data() + kHeaderBytes + i * kEntryBytes, kEntryBytes);
        if (!directorySound(copy.data(), size)) return blockStoreBadBlock;
        memcpy(*store, copy.data(), size_t(dirEnd));
        sortDirectory(store);
        if (OSErr err = padBlockEnd(store)) return err;
        for (uint32_t i = 0; i < uint32_t(count) && swap; ++i) {
            BlockStoreEntry e = entryAt(store, i);
            BlockStoreSwapRequest request{1, store, e.kind, e.offset, e.size};
            if (swap(&request) != 0) return blockStoreBadBlock;
        }
        return noErr;
    }
    if (!directorySound(*store, size)) return blockStoreBadBlock;
    sortDirectory(store);
    return padBlockEnd(store);
}

int32_t BlockStoreCheckType(Handle store, FourCharCode type, BlockStoreSwapProc swap, int32_t) {
    if (BlockStoreOpen(store, swap) != noErr) return 0;
    return header(store).type == type ? 1 : 0;
}

FourCharCode BlockStoreType(Handle store) {
    if (!store || HandleSize(store) < kHeaderBytes) return 0;
    return header(store).type;
}

OSErr BlockStoreNewRecord(Handle store, int32_t size, uint16_t kind, uint16_t* idOut) {
    if (idOut) *idOut = 0;
    if (!store || size < 0) return paramErr;
    BlockStoreHeader h = header(store);
    // The next id, skipping ids in use (after a wrap).
    uint16_t id = h.nextId ? h.nextId : 1;
    for (uint32_t tries = 0; indexOf(store, id) >= 0; ++tries) {
        if (tries >= 0xFFFF) return blockStoreFull;
        id = uint16_t(id == 0xFFFF ? 1 : id + 1);
    }
    int32_t oldSize = HandleSize(store);
    int32_t dirEnd = kHeaderBytes + int32_t(h.count) * kEntryBytes;
    if (int64_t(oldSize) + kEntryBytes + padded(size) > INT32_MAX) return memFullErr;
    OSErr err = shiftTail(store, dirEnd, kEntryBytes);
    if (err) return err;
    int32_t dataAt = padded(HandleSize(store));
    err = HandleSetSizeChecked(store, dataAt + padded(size));
    if (err) {
        shiftTail(store, dirEnd, -kEntryBytes);
        return err;
    }
    memset(*store + oldSize + kEntryBytes, 0, size_t(dataAt + padded(size) - oldSize - kEntryBytes));
    BlockStoreEntry e;
    e.id = id;
    e.kind = kind;
    e.offset = uint32_t(dataAt);
    e.size = uint32_t(size);
    uint32_t place = insertionIndex(store, id);
    for (uint32_t j = h.count; j > place; --j) putEntry(store, j, entryAt(store, j - 1));
    putEntry(store, place, e);
    h.count += 1;
    h.nextId = uint16_t(id == 0xFFFF ? 1 : id + 1);
    writeRecord(h, *store, false);
    if (idOut) *idOut = id;
    return noErr;
}

int32_t BlockStoreLocate(Handle store, uint16_t id, uint16_t kind) {
    int32_t i = indexOf(store, id);
    if (i < 0) return 0;
    BlockStoreEntry e = entryAt(store, uint32_t(i));
    return e.kind == kind ? int32_t(e.offset) : 0;
}

int32_t BlockStoreFind(Handle store, uint16_t id) {
    int32_t i = indexOf(store, id);
    return i < 0 ? 0 : int32_t(entryAt(store, uint32_t(i)).offset);
}

uint16_t BlockStoreRecordKind(Handle store, uint16_t id) {
    int32_t i = indexOf(store, id);
    return i < 0 ? 0 : entryAt(store, uint32_t(i)).kind;
}

int32_t BlockStoreRecordSize(Handle store, uint16_t id) {
    int32_t i = indexOf(store, id);
    return i < 0 ? -1 : int32_t(entryAt(store, uint32_t(i)).size);
}

OSErr BlockStoreResizeRecord(Handle store, uint16_t id, int32_t size) {
    int32_t i = indexOf(store, id);
    if (i < 0) return blockStoreNoRecord;
    if (size < 0) return paramErr;
    BlockStoreEntry e = entryAt(store, uint32_t(i));
    int32_t delta = padded(size) - padded(e.size);
    if (delta != 0) {
        int32_t end = int32_t(e.offset) + padded(e.size);
        OSErr err = shiftTail(store, delta > 0 ? end : end + delta, delta, i);
        if (err) return err;
    }
    if (uint32_t(size) > e.size) memset(*store + e.offset + e.size, 0, size_t(size - int32_t(e.size)));
    e = entryAt(store, uint32_t(i));
    e.size = uint32_t(size);
    putEntry(store, uint32_t(i), e);
    return noErr;
}

OSErr BlockStoreDeleteRecord(Handle store, uint16_t id) {
    int32_t i = indexOf(store, id);
    if (i < 0) return blockStoreNoRecord;
    OSErr err = BlockStoreResizeRecord(store, id, 0);
    if (err) return err;
    BlockStoreHeader h = header(store);
    for (uint32_t j = uint32_t(i); j + 1 < h.count; ++j) putEntry(store, j, entryAt(store, j + 1));
    h.count -= 1;
    writeRecord(h, *store, false);
    return shiftTail(store, kHeaderBytes + int32_t(h.count) * kEntryBytes, -kEntryBytes);
}

OSErr BlockStoreRead(Handle store, uint16_t id, int32_t offset, int32_t size, void* out) {
    int32_t i = indexOf(store, id);
    if (i < 0) return blockStoreNoRecord;
    BlockStoreEntry e = entryAt(store, uint32_t(i));
    if (offset < 0 || size < 0 || int64_t(offset) + size > e.size || (size && !out)) return blockStoreBadRange;
    if (size) memcpy(out, *store + e.offset + offset, size_t(size));
    return noErr;
}

OSErr BlockStoreWrite(Handle store, uint16_t id, const void* data, int32_t offset) {
    int32_t i = indexOf(store, id);
    if (i < 0) return blockStoreNoRecord;
    BlockStoreEntry e = entryAt(store, uint32_t(i));
    if (offset < 0 || uint32_t(offset) > e.size || !data) return blockStoreBadRange;
    memcpy(*store + e.offset + offset, data, e.size - uint32_t(offset));
    return noErr;
}

uint16_t BlockStoreAdd(Handle store, const char* text, int32_t) {
    if (!store || !text) return 0;
    size_t length = strlen(text) + 1;
    if (length > size_t(INT32_MAX / 2)) return 0;
    uint16_t id = 0;
    if (BlockStoreNewRecord(store, int32_t(length), kBlockStoreTextKind, &id)) return 0;
    BlockStoreWrite(store, id, text, 0);
    return id;
}

uint16_t BlockStoreAddZeroed(Handle store, int32_t size) {
    uint16_t id = 0;
    if (BlockStoreNewRecord(store, size, 0, &id)) return 0;
    return id;
}

uint32_t BlockStoreRecordCount(Handle store) {
    if (!store || HandleSize(store) < kHeaderBytes) return 0;
    return header(store).count;
}

namespace {

// Text records end at their first zero byte or their size, whichever comes first.
int32_t compareBytes(const uint8_t* a, size_t sizeA, const uint8_t* b, size_t sizeB) {
    size_t la = strnlen(reinterpret_cast<const char*>(a), sizeA);
    size_t lb = strnlen(reinterpret_cast<const char*>(b), sizeB);
    int c = memcmp(a, b, std::min(la, lb));
    if (c == 0) c = (la > lb) - (la < lb);
    return (c > 0) - (c < 0);
}

}  // namespace

int32_t BlockStoreCompareRecords(Handle store, uint16_t a, uint16_t b) {
    int32_t ia = indexOf(store, a), ib = indexOf(store, b);
    if (ia < 0 || ib < 0) return (ia >= 0) - (ib >= 0);
    BlockStoreEntry ea = entryAt(store, uint32_t(ia)), eb = entryAt(store, uint32_t(ib));
    return compareBytes(*store + ea.offset, ea.size, *store + eb.offset, eb.size);
}

int32_t BlockStoreCompareText(Handle store, uint16_t id, const char* text, int32_t length) {
    int32_t i = indexOf(store, id);
    if (i < 0) return -1;
    BlockStoreEntry e = entryAt(store, uint32_t(i));
    const char* none = "";
    return compareBytes(*store + e.offset, e.size, reinterpret_cast<const uint8_t*>(text ? text : none),
                        size_t(std::max(length, 0)));
}

void BlockStoreLock(Handle store) {
    if (store) HandleLock(store);
}

void BlockStoreUnlock(Handle store) {
    if (store) HandleUnlock(store);
}
