#include "fileformat/record_list_table.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "fileformat/byte_order.h"
#include "fileformat/byte_swap.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"

namespace {

constexpr int32_t kTableEntrySize = sizeof(RecordTableEntry);
constexpr int32_t kListEntrySize = sizeof(EntryListEntry);

RecordTableEntry tableEntry(Handle entries, int32_t i) {
    RecordTableEntry e;
    std::memcpy(&e, *entries + i * kTableEntrySize, sizeof e);
    return e;
}
void putTableEntry(Handle entries, int32_t i, const RecordTableEntry& e) {
    std::memcpy(*entries + i * kTableEntrySize, &e, sizeof e);
}

EntryListEntry listEntry(Handle entries, int32_t i) {
    EntryListEntry e;
    std::memcpy(&e, *entries + i * kListEntrySize, sizeof e);
    return e;
}

// The entries a handle holds, never more than its size allows.
int32_t fittingCount(Handle entries, int32_t count, int32_t entrySize) {
    if (!entries || count <= 0) return 0;
    return std::min(count, HandleSize(entries) / entrySize);
}

void destroyList(EntryList* list) {
    if (!list) return;
    ObjectRefRelease(list);
    disposeHandleList(*list);
    delete list;
}

uint32_t load32(const uint8_t* at, bool swapped) {
    uint32_t v;
    std::memcpy(&v, at, 4);
    return swapped ? reverseBytes32(v) : v;
}

}  // namespace

Handle entryListHandle(const EntryList& list, int32_t index) {
    if (index < 0 || index >= fittingCount(list.entries, list.count, kListEntrySize)) return nullptr;
    return Handle::fromRef(listEntry(list.entries, index).handle);
}

void disposeHandleList(EntryList& list) {
    const int32_t n = fittingCount(list.entries, list.count, kListEntrySize);
    for (int32_t i = 0; i < n; ++i) HandleDispose(Handle::fromRef(listEntry(list.entries, i).handle));
    HandleDisposeClear(&list.entries);
    list.count = 0;
}

EntryList* entryOfTable(const RecordListTable& table, int32_t index) {
    if (index < 0 || index >= fittingCount(table.entries, table.count, kTableEntrySize)) return nullptr;
    return static_cast<EntryList*>(ObjectFromRefOfKind(tableEntry(table.entries, index).list, fourCC("ELST")));
}

int32_t setEntryList(RecordListTable& table, int32_t index, EntryList* list) {
    if (index < 0 || index >= fittingCount(table.entries, table.count, kTableEntrySize)) return apiStatusNotReady;
    EntryList* old = entryOfTable(table, index);
    if (old == list) return 0;
    RecordTableEntry e = tableEntry(table.entries, index);
    e.list = list ? ObjectRefOf(list, fourCC("ELST")) : 0;
    putTableEntry(table.entries, index, e);
    destroyList(old);
    return 0;
}

void disposeRecordListTable(RecordListTable& table) {
    for (int32_t i = fittingCount(table.entries, table.count, kTableEntrySize) - 1; i >= 0; --i)
        destroyList(entryOfTable(table, i));
    HandleDisposeClear(&table.entries);
    table.count = 0;
}

Handle packRecordTable(const RecordListTable& table, int32_t format) {
    if (format < kRecordTableFormat || !table.entries) return nullptr;
    Handle copy = table.entries;
    if (HandleDuplicate(&copy) != noErr) return nullptr;
    const int32_t n = fittingCount(copy, table.count, kTableEntrySize);
    HandleSetSize(copy, n * kTableEntrySize);
    for (int32_t i = 0; i < n; ++i) {
        RecordTableEntry e = tableEntry(copy, i);
        e.list = 0;
        putTableEntry(copy, i, e);
    }
    return copy;
}

int32_t installRecordTable(RecordListTable& table, Handle stored, int32_t format, ByteOrderWord order) {
    if (format < kRecordTableFormat || !stored) return apiStatusNotReady;
    Handle copy = stored;
    if (HandleDuplicate(&copy) != noErr) return memFullErr;
    disposeRecordListTable(table);
    const int32_t n = HandleSize(copy) / kTableEntrySize;
    HandleSetSize(copy, n * kTableEntrySize);
    for (int32_t i = 0; i < n; ++i) {
        RecordTableEntry e = tableEntry(copy, i);
        if (order != kLittleEndianOrder) {
            e.useCount = reverseBytes16(e.useCount);
            e.listCount = reverseBytes16(e.listCount);
        }
        e.list = 0;  // a reference from a file names nothing here
        putTableEntry(copy, i, e);
    }
    table.entries = copy;
    table.count = n;
    return 0;
}

Handle packEntryList(const EntryList& list, int32_t format) {
    if (format < kRecordTableFormat) return nullptr;
    const int32_t n = fittingCount(list.entries, list.count, kListEntrySize);
    int64_t size = 4 + int64_t{n} * kListEntrySize;
    for (int32_t i = 0; i < n; ++i) {
        Handle h = entryListHandle(list, i);
        size += 4 + (h ? HandleSize(h) : 0);
    }
    if (size > INT32_MAX) return nullptr;
    Handle out = HandleNew(static_cast<int32_t>(size));
    if (!out) return nullptr;
    uint8_t* at = *out;
    const uint32_t count = static_cast<uint32_t>(n);
    std::memcpy(at, &count, 4);
    at += 4;
    if (n) std::memcpy(at, *list.entries, static_cast<size_t>(n) * kListEntrySize);
    // The handle words mean nothing in a file.
    for (int32_t i = 0; i < n; ++i) std::memset(at + i * kListEntrySize + 12, 0, 4);
    at += n * kListEntrySize;
    for (int32_t i = 0; i < n; ++i) {
        Handle h = entryListHandle(list, i);
        const uint32_t bytes = h ? static_cast<uint32_t>(HandleSize(h)) : 0;
        std::memcpy(at, &bytes, 4);
        at += 4;
        if (bytes) std::memcpy(at, *h, bytes);
        at += bytes;
    }
    return out;
}

int32_t unpackEntryList(EntryList& list, Handle stored, int32_t format, ByteOrderWord order) {
    if (format < kStoredEntryListFormat || !stored) return apiStatusNotReady;
    const bool swapped = order != kLittleEndianOrder;
    const int64_t size = HandleSize(stored);
    disposeHandleList(list);
    if (size < 4) return paramErr;
    const uint32_t n = load32(*stored, swapped);
    if (n > static_cast<uint64_t>(size - 4) / kListEntrySize) return paramErr;
    const int32_t count = static_cast<int32_t>(n);
    Handle entries = HandleNew(count * kListEntrySize);
    if (!entries) return memFullErr;
    if (count) std::memcpy(*entries, *stored + 4, static_cast<size_t>(count) * kListEntrySize);
    clampHandleStringsByTemplate(entries, kEntryListTemplate, swapped ? 1 : 0);
    if (swapped) swapHandleByTemplateWidths(entries, kEntryListTemplate, 1);
    // The entries own nothing until their handles are read.
    for (int32_t i = 0; i < count; ++i) std::memset(*entries + i * kListEntrySize + 12, 0, 4);
    list.entries = entries;
    list.count = count;
    int64_t at = 4 + int64_t{count} * kListEntrySize;
    for (int32_t i = 0; i < count; ++i) {
        if (size - at < 4) return disposeHandleList(list), paramErr;
        const uint32_t bytes = load32(*stored + at, swapped);
        at += 4;
        if (bytes > static_cast<uint64_t>(size - at)) return disposeHandleList(list), paramErr;
        if (bytes == 0) continue;
        Handle h = HandleNew(static_cast<int32_t>(bytes));
        if (!h) return disposeHandleList(list), memFullErr;
        std::memcpy(*h, *stored + at, bytes);
        at += bytes;
        const uint32_t ref = h.ref();
        std::memcpy(*list.entries + i * kListEntrySize + 12, &ref, 4);
    }
    return 0;
}
