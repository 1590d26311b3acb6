// The list table of a document's text tables and its entry lists, with their stored
// forms. A table is a handle of 8-byte entries (a use count, the entry count of the
// entry's list, a reference to the list); a list is a handle of 16-byte entries, each
// owning the handle in its last word. The table owns its lists.
#pragma once

#include <cstdint>

#include "toolbox/memory.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

// useCount 0 marks a free entry; list is the object reference of the entry's EntryList.
#define RECORD_TABLE_ENTRY_FIELDS(FIELD)     \
    FIELD(useCount, 0, uint16_t, swap)       \
    FIELD(listCount, 2, uint16_t, swap)      \
    FIELD(list, 4, uint32_t, swap)
GALLEY_RECORD(RecordTableEntry, 8, RECORD_TABLE_ENTRY_FIELDS)

// The first twelve bytes belong to the list's owner; handle is the entry's own handle.
#define ENTRY_LIST_ENTRY_FIELDS(FIELD)       \
    FIELD(data, 0, uint8_t[12], keep)        \
    FIELD(handle, 12, uint32_t, swap)
GALLEY_RECORD(EntryListEntry, 16, ENTRY_LIST_ENTRY_FIELDS)

// The lowest format number with stored tables, and the number readers of files pass.
constexpr int32_t kRecordTableFormat = 3;
constexpr int32_t kStoredEntryListFormat = 67;
// The template of a list's stored entries.
constexpr int16_t kEntryListTemplate = 85;

struct EntryList {
    Handle entries;  // EntryListEntry[count], or null
    int32_t count = 0;
};

struct RecordListTable {
    Handle entries;  // RecordTableEntry[count], or null
    int32_t count = 0;
};

// The handle an entry list entry owns.
Handle entryListHandle(const EntryList& list, int32_t index);

// Disposes every entry's handle and then the entry handle; the count becomes 0.
void disposeHandleList(EntryList& list);
// The list of a table's entry; null for a negative or too large index, or none.
EntryList* entryOfTable(const RecordListTable& table, int32_t index);
// Replaces an entry's list (the table takes it), destroying the old one. 0, or
// apiStatusNotReady for a bad index.
int32_t setEntryList(RecordListTable& table, int32_t index, EntryList* list);
// Destroys every list of the table and its entry handle.
void disposeRecordListTable(RecordListTable& table);

// A copy of the table's entry handle with every list reference cleared; null for a format
// number below kRecordTableFormat, a table without entries, or no memory.
Handle packRecordTable(const RecordListTable& table, int32_t format);
// Destroys the table's lists (last entry first) and entries, then takes a copy of the
// given handle (the caller keeps its own): count = size / 8, every entry without a list,
// both words of every entry swapped unless the order is "II". apiStatusNotReady for a
// format number below kRecordTableFormat or a null handle; memFullErr without memory.
int32_t installRecordTable(RecordListTable& table, Handle stored, int32_t format, ByteOrderWord order);

// The stored form of a list: its 32-bit count, its entries as they lie, then for each
// entry a 32-bit byte count and that many bytes of its handle (0 for none). Null for a
// format number below kRecordTableFormat or no memory.
Handle packEntryList(const EntryList& list, int32_t format);
// Fills the list from its stored form, disposing its old entries; counts are byte-
// reversed unless the order is "II", and nothing stored is trusted. 0; apiStatusNotReady
// for a format number below kStoredEntryListFormat or a null handle; paramErr for a form
// whose counts do not fit it; memFullErr.
int32_t unpackEntryList(EntryList& list, Handle stored, int32_t format, ByteOrderWord order);
