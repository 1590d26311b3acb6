// Shared format lists: lists of 16-byte entries (one per add-on module, each owning a
// data handle) that the format records of a document's text refer to by a 1-based
// number, stored once in a use-counted FormatListTable of the document's text attribute
// tables, and the stored forms of both in a document file. The table owns its lists, a
// list its entries' handles. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/memory.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

class DocumentFile;

// One entry of a list: the module's id, its flags (bits 0 to 3 the active kinds), a
// reserved word, a value and the entry's own data handle (meaningless when stored).
#define FORMAT_LIST_ENTRY_FIELDS(FIELD)   \
    FIELD(moduleId, 0, uint32_t, swap)    \
    FIELD(flags, 4, uint16_t, swap)       \
    FIELD(reserved, 6, uint16_t, swap)    \
    FIELD(value, 8, uint32_t, swap)       \
    FIELD(data, 12, uint32_t, swap)
GALLEY_RECORD(FormatListEntry, 16, FORMAT_LIST_ENTRY_FIELDS)

// One entry of the table: the use count (0 = free), the list's entry count and, in
// memory only, the object reference of the list (0 when stored).
#define FORMAT_LIST_TABLE_ENTRY_FIELDS(FIELD) \
    FIELD(useCount, 0, uint16_t, swap)        \
    FIELD(listCount, 2, int16_t, swap)        \
    FIELD(list, 4, uint32_t, keep)
GALLEY_RECORD(FormatListTableEntry, 8, FORMAT_LIST_TABLE_ENTRY_FIELDS)

constexpr uint16_t kIntelByteOrder = 0x4949;  // 'II'
// The stored forms exist from document format 3; lists are read from format 67.
constexpr int16_t kFormatListFirstVersion = 3;
constexpr int16_t kFormatListReadVersion = 67;

// Equal when the ids, the flag and reserved words and the values are equal and the data
// handles both null or of equal bytes.
bool formatListEntriesEqual(const FormatListEntry& a, const FormatListEntry& b);

class FormatList {
public:
    FormatList();
    ~FormatList();
    FormatList(const FormatList& other);
    // Disposes the entries and takes a deep copy of the other's (nothing for itself).
    FormatList& operator=(const FormatList& other);

    uint32_t count() const { return count_; }
    bool exists() const { return bool(entries_); }
    FormatListEntry entry(uint32_t index) const;
    // Appends a copy of the entry with a copy of its data handle: 0 or the memory error.
    OSErr append(const FormatListEntry& entry);
    // Disposes the entry's data and closes its place; the count drops only when the
    // block shrank. 0x51000410 for an index out of range.
    int32_t remove(uint32_t index);
    // Disposes the entry's data and stores a copy of the new entry with a copy of its
    // data: 0, the memory error, or 0x51000410 for an index out of range.
    int32_t replace(uint32_t index, const FormatListEntry& entry);
    // Equal when both exist with equal counts and entries equal pairwise in order.
    friend bool operator==(const FormatList& a, const FormatList& b);

    // The stored form: u32 count, the entries, then per entry a u32 length and its data.
    // Null for a version below 3.
    Handle pack(int16_t version) const;
    // Replaces the contents from a stored form in the given byte order: 0, the memory
    // error, eofErr for a form that ends before its counts, or 0x51000410 for a version
    // below 67 or no stored data.
    int32_t read(Handle stored, int16_t version, uint16_t byteOrder);

private:
    void clear();
    Handle entries_;
    uint32_t count_ = 0;
};
using ModuleDataList = FormatList;

class FormatListTable {
public:
    FormatListTable() = default;
    ~FormatListTable();
    FormatListTable(const FormatListTable&) = delete;
    FormatListTable& operator=(const FormatListTable&) = delete;

    uint32_t count() const { return count_; }
    Handle entries() const { return entries_; }
    FormatListTableEntry entry(uint32_t index) const;
    // The list of an entry, null for a free entry or an index out of range.
    FormatList* list(uint32_t index) const;
    // Stores a list into an entry, disposing the one it held (the table owns it).
    void setList(uint32_t index, FormatList* list);

private:
    friend int16_t internFormatList(FormatListTable&, const FormatList&);
    friend int32_t releaseFormatList(FormatListTable&, int32_t);
    friend void copyFormatListTable(FormatListTable&, const FormatListTable&);
    friend int32_t readFormatListTable(FormatListTable&, Handle, int16_t, uint16_t);
    void writeEntry(uint32_t index, const FormatListTableEntry& e);
    void disposeAll();
    Handle entries_;
    uint32_t count_ = 0;
};
using HandleListTable = FormatListTable;

// The 1-based number of an entry holding an equal list (one use more), or of a free or
// appended entry given a copy of the list; 0 when memory ran out.
int16_t internFormatList(FormatListTable& table, const FormatList& list);
// Drops one use of the 0-based entry: 0x51000410 for a bad or free index and while uses
// remain; 0, or the result of cutting free entries at the end, once the list is gone.
int32_t releaseFormatList(FormatListTable& table, int32_t index);
// The destination gets the source's entries, each with a deep copy of its list.
void copyFormatListTable(FormatListTable& destination, const FormatListTable& source);
// Takes a stored entry array (kept by the caller) in its byte order; every entry starts
// without a list. 0x51000410 for a version below 3 or a null block.
int32_t readFormatListTable(FormatListTable& table, Handle block, int16_t version, uint16_t byteOrder);
// The stored entry array (list words 0), or null before version 3.
Handle writableFormatListTable(const FormatListTable& table, int16_t version);
inline void assignFormatList(FormatList& destination, const FormatList& source) { destination = source; }

// The 1-based number of the list the text code used last; 0 once that list is freed.
int16_t& currentFormatListNumber();

// The table in an open part of a document file, in the file's byte order: the entry
// array, then the list of every entry in use from the last to the first. Answers 0 or
// the first error; a read that fails leaves the table empty.
OSErr writeFormatListPart(DocumentFile& file, int32_t part, const FormatListTable& table, int16_t version,
                          uint16_t byteOrder = kIntelByteOrder);
OSErr readFormatListPart(DocumentFile& file, int32_t part, FormatListTable& table, int16_t version,
                         uint16_t byteOrder);

// The text code's scratch format handle and the two words that describe what it holds.
struct ScratchFormat {
    Handle handle;
    int32_t length = 0, start = 0;
};
ScratchFormat& scratchFormat();
OSErr makeScratchFormatHandle();
void disposeScratchFormatHandle();
