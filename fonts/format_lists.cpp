/*
 * Keeps lists of format entries and a use-counted table that shares equal lists between users. A
 * list owns a handle of fixed-size records, and a record's data word refers to a further handle
 * that the list owns too, so adding, replacing and copying duplicate that data. The table stores
 * object refs of lists: interning finds an equal list or takes a place for a copy, and releasing
 * lowers the use count until the list is disposed. A list number is its table position plus one,
 * so places in the middle are left free and reused, not closed up. For a document file the table
 * goes first and then the packed lists of used entries from last to first, an order the reader
 * repeats.
 */
#include "fonts/format_lists.h"

#include <cstring>
#include <vector>

#include "fileformat/byte_order.h"
#include "fileformat/document_file.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"

namespace {

constexpr uint32_t kFormatListKind = fourCC("FLST");
constexpr int32_t kEntrySize = int32_t(sizeof(FormatListEntry));
constexpr int32_t kTableEntrySize = int32_t(sizeof(FormatListTableEntry));

// Two absent handles match, but an absent one never matches an empty one. The sizes are compared
// first because memcmp reads that many bytes from both.
bool sameBytes(Handle a, Handle b) {
    if (!a || !b) return !a && !b;
    int32_t size = HandleSize(a);
    return size == HandleSize(b) && (size == 0 || std::memcmp(*a, *b, size_t(size)) == 0);
}


// A ref that yields no list object of this kind is ignored, so callers pass an entry's list word
// without testing it. The ref is released before the object it names is deleted.
void disposeList(uint32_t ref) {
    if (auto* list = static_cast<FormatList*>(ObjectFromRefOfKind(ref, kFormatListKind))) {
        ObjectRefRelease(list);
        delete list;
    }
}

// Reads the stored form within its bytes.
class StoredReader {
public:
    StoredReader(const uint8_t* bytes, int32_t size, bool swapped) : at_(bytes), end_(bytes + size), swapped_(swapped) {}
    bool word(uint32_t* out) {
        if (end_ - at_ < 4) return false;
        // Copied bytewise because a word that follows data of odd length is not aligned.
        std::memcpy(out, at_, 4);
        if (swapped_) *out = reverseBytes32(*out);
        at_ += 4;
        return true;
    }
    // Answers a pointer into the bytes and steps past them without changing their order; the
    // caller swaps what needs it. A count of zero answers the current position, not null.
    const uint8_t* take(uint32_t n) {
        // Compares with what is left instead of adding n to the pointer, so a huge stored length
        // cannot carry it past the end.
        if (uint32_t(end_ - at_) < n) return nullptr;
        const uint8_t* p = at_;
        at_ += n;
        return p;
    }
    bool swapped() const { return swapped_; }

private:
    const uint8_t* at_;
    const uint8_t* end_;
    bool swapped_;
};

}  // namespace

// The data is compared by content, not by ref: lists hold their own duplicates, so equal entries
// of two lists carry different refs.
bool formatListEntriesEqual(const FormatListEntry& a, const FormatListEntry& b) {
    return a.moduleId == b.moduleId && a.flags == b.flags && a.reserved == b.reserved && a.value == b.value &&
           sameBytes(Handle::fromRef(a.data), Handle::fromRef(b.data));
}

FormatList::FormatList() : entries_(HandleNew(0)) {}

FormatList::~FormatList() {
    clear();
    HandleDispose(entries_);
}

// The record handle has to exist before the assignment, which works through append, and append
// refuses to run without it.
FormatList::FormatList(const FormatList& other) : entries_(HandleNew(0)) { *this = other; }

FormatList& FormatList::operator=(const FormatList& other) {
    if (&other == this) return *this;
    clear();
    for (uint32_t i = 0; i < other.count_; ++i) append(other.entry(i));
    return *this;
}

// The data handles go first, while their refs can still be read from the records. The count is
// zeroed last because entry() answers an empty entry for an index at or past it.
void FormatList::clear() {
    for (uint32_t i = 0; i < count_; ++i) HandleDispose(Handle::fromRef(entry(i).data));
    if (entries_) HandleSetSize(entries_, 0);
    count_ = 0;
}

// Answers a copy of the record, but its data word still refers to the handle this list owns; the
// caller must not dispose it.
FormatListEntry FormatList::entry(uint32_t index) const {
    if (index >= count_) return FormatListEntry{};
    return readRecord<FormatListEntry>(*entries_ + index * uint32_t(kEntrySize), false);
}

// The caller keeps its own data handle, as the list stores a duplicate. The count rises only after
// the record is written, so a failed append leaves the list as it was, and the duplicate is
// disposed if the records cannot grow.
OSErr FormatList::append(const FormatListEntry& e) {
    if (!entries_) return memFullErr;
    FormatListEntry copy = e;
    Handle data = Handle::fromRef(e.data);
    if (data && HandleDuplicateInto(data, &data) != noErr) return memFullErr;
    copy.data = data.ref();
    const int32_t at = int32_t(count_) * kEntrySize;
    if (OSErr err = HandleResize(entries_, at + kEntrySize)) {
        HandleDispose(data);
        return err;
    }
    writeRecord(copy, *entries_ + at, false);
    ++count_;
    return noErr;
}

int32_t FormatList::remove(uint32_t index) {
    if (!entries_ || index >= count_) return apiStatusNotReady;
    HandleDispose(Handle::fromRef(entry(index).data));
    uint8_t* bytes = *entries_;
    // Closes the gap: with 4 entries and index 1, entries 2 and 3 move down one place. For the
    // last entry the length is zero.
    std::memmove(bytes + index * kEntrySize, bytes + (index + 1) * kEntrySize, (count_ - index - 1) * kEntrySize);
    // The entry's data is gone; the last place no longer names it.
    FormatListEntry cleared;
    writeRecord(cleared, *entries_ + (count_ - 1) * kEntrySize, false);
    // If this fails, count_ still covers the last place. Having been blanked, it cannot make
    // clear() dispose the moved entry's data a second time.
    if (OSErr err = HandleResize(entries_, int32_t(count_ - 1) * kEntrySize)) return err;
    --count_;
    return noErr;
}

// The new data is duplicated before the old is disposed, so that e may be this list's own entry at
// that index, and a memory error leaves the entry unchanged.
int32_t FormatList::replace(uint32_t index, const FormatListEntry& e) {
    if (!entries_ || index >= count_) return apiStatusNotReady;
    Handle data = Handle::fromRef(e.data);
    if (data && HandleDuplicateInto(data, &data) != noErr) return memFullErr;
    HandleDispose(Handle::fromRef(entry(index).data));
    FormatListEntry copy = e;
    copy.data = data.ref();
    writeRecord(copy, *entries_ + index * uint32_t(kEntrySize), false);
    return noErr;
}

// Order counts: the same entries in another sequence make a different list.
bool operator==(const FormatList& a, const FormatList& b) {
    if (!a.exists() || !b.exists() || a.count_ != b.count_) return false;
    for (uint32_t i = 0; i < a.count_; ++i)
        if (!formatListEntriesEqual(a.entry(i), b.entry(i))) return false;
    return true;
}

// Builds the count word, then the records together, then for each entry a length word and its
// data. Two entries with 3 bytes and no data take 4 + 2 records + (4 + 3) + (4 + 0) bytes. The
// caller owns the handle; it is null for a version that is too early or when memory runs out.
Handle FormatList::pack(int16_t version) const {
    if (version < kFormatListFirstVersion) return Handle();
    std::vector<uint8_t> bytes(4 + size_t(count_) * kEntrySize);
    std::memcpy(bytes.data(), &count_, 4);
    for (uint32_t i = 0; i < count_; ++i) {
        FormatListEntry e = entry(i);
        // A data ref has meaning only in this process, so it is stored as zero; the data itself
        // follows the records.
        e.data = 0;
        writeRecord(e, bytes.data() + 4 + i * uint32_t(kEntrySize), false);
    }
    for (uint32_t i = 0; i < count_; ++i) {
        Handle data = Handle::fromRef(entry(i).data);
        // Absent and empty data both store length 0, and read() turns that into no handle.
        uint32_t length = data ? uint32_t(HandleSize(data)) : 0;
        const uint8_t* word = reinterpret_cast<const uint8_t*>(&length);
        bytes.insert(bytes.end(), word, word + 4);
        if (length) bytes.insert(bytes.end(), *data, *data + length);
    }
    Handle h = HandleNew(int32_t(bytes.size()));
    if (h) std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

int32_t FormatList::read(Handle stored, int16_t version, uint16_t byteOrder) {
    if (version < kFormatListReadVersion || !stored || !*stored) return apiStatusNotReady;
    // The stored bytes are read into a new list first, so that a bad form leaves this one.
    std::vector<uint8_t> bytes(*stored, *stored + HandleSize(stored));
    StoredReader in(bytes.data(), int32_t(bytes.size()), byteOrder != kIntelByteOrder);
    uint32_t count = 0;
    // Bounding the count by the bytes present also keeps the multiplication below from wrapping
    // round.
    if (!in.word(&count) || count > bytes.size() / kEntrySize) return eofErr;
    // Points into the copied bytes, not into the stored handle, while the reader moves on to the
    // lengths and data behind the records.
    const uint8_t* records = in.take(count * uint32_t(kEntrySize));
    if (!records) return eofErr;
    FormatList fresh;
    for (uint32_t i = 0; i < count; ++i) {
        FormatListEntry e = readRecord<FormatListEntry>(records + i * uint32_t(kEntrySize), in.swapped());
        uint32_t length = 0;
        if (!in.word(&length)) return eofErr;
        const uint8_t* data = in.take(length);
        if (!data) return eofErr;
        Handle h;
        if (length) {
            h = HandleNew(int32_t(length));
            if (!h) return memFullErr;
            std::memcpy(*h, data, length);
        }
        // Replaces whatever data word was stored, which must not be taken for a handle of this
        // process.
        e.data = h.ref();
        OSErr err = fresh.append(e);
        // Append made its own duplicate, so this one is disposed whether or not it succeeded.
        HandleDispose(h);
        if (err) return err;
    }
    *this = fresh;
    return noErr;
}

FormatListTable::~FormatListTable() {
    disposeAll();
    HandleDispose(entries_);
}

// The lists must go while the records holding their refs can still be read.
void FormatListTable::disposeAll() {
    for (uint32_t i = count_; i-- > 0;) disposeList(entry(i).list);
    if (entries_) HandleSetSize(entries_, 0);
    count_ = 0;
}

FormatListTableEntry FormatListTable::entry(uint32_t index) const {
    if (index >= count_) return FormatListTableEntry{};
    return readRecord<FormatListTableEntry>(*entries_ + index * uint32_t(kTableEntrySize), false);
}

void FormatListTable::writeEntry(uint32_t index, const FormatListTableEntry& e) {
    writeRecord(e, *entries_ + index * uint32_t(kTableEntrySize), false);
}

FormatList* FormatListTable::list(uint32_t index) const {
    return static_cast<FormatList*>(ObjectFromRefOfKind(entry(index).list, kFormatListKind));
}

// Takes ownership of the list, deleting it at once when the index is out of range. A null list
// empties the place but leaves its stored count alone.
void FormatListTable::setList(uint32_t index, FormatList* list) {
    if (index >= count_) {
        delete list;
        return;
    }
    FormatListTableEntry e = entry(index);
    // Setting the list already held must not dispose it, as the same object is about to be stored
    // again.
    if (list != this->list(index)) disposeList(e.list);
    e.list = list ? ObjectRefOf(list, kFormatListKind) : 0;
    if (list) e.listCount = int16_t(list->count());
    writeEntry(index, e);
}

// Answers the list's number, its index plus one, or 0 on failure. With use counts 1, 0, 3 and a
// list that matches none, the copy goes to index 1 and the answer is 2; with no free place, it
// would go to index 3 and the answer is 4.
int16_t internFormatList(FormatListTable& table, const FormatList& list) {
    // The count itself stands for "no free place found"; the first unused index replaces it. The
    // search goes on, since an equal list may sit further along.
    uint32_t free = table.count_;
    for (uint32_t i = 0; i < table.count_; ++i) {
        FormatListTableEntry e = table.entry(i);
        if (e.useCount == 0) {
            if (free == table.count_) free = i;
            continue;
        }
        FormatList* held = table.list(i);
        if (held && *held == list) {
            ++e.useCount;
            table.writeEntry(i, e);
            return int16_t(i + 1);
        }
    }
    if (free == table.count_) {
        // Keeps the number within int16_t: the last index is 32766, which gives number 32767.
        if (table.count_ >= 0x7FFF) return 0;
        if (!table.entries_ && HandleNewInto(&table.entries_, 0) != noErr) return 0;
        if (HandleResize(table.entries_, int32_t(table.count_ + 1) * kTableEntrySize) != noErr) return 0;
        // Raised before the entry is used, because entry() and setList() reject an index at or
        // past the count.
        ++table.count_;
        table.writeEntry(free, FormatListTableEntry{});
    }
    FormatListTableEntry e = table.entry(free);
    e.useCount = 1;
    // Written before setList(), which reads the entry afresh and would otherwise store back the
    // old use count.
    table.writeEntry(free, e);
    table.setList(free, new FormatList(list));
    return int16_t(free + 1);
}

// Takes an index from zero, one less than the number internFormatList answers. A release that
// leaves other users answers apiStatusNotReady, as a bad index or unused entry does; zero means
// that the list was disposed.
int32_t releaseFormatList(FormatListTable& table, int32_t index) {
    if (index < 0 || uint32_t(index) >= table.count_) return apiStatusNotReady;
    FormatListTableEntry e = table.entry(uint32_t(index));
    if (e.useCount == 0) return apiStatusNotReady;
    if (--e.useCount > 0) {
        table.writeEntry(uint32_t(index), e);
        return apiStatusNotReady;
    }
    disposeList(e.list);
    e.list = 0;
    e.listCount = 0;
    table.writeEntry(uint32_t(index), e);
    // The current number counts from one, hence index + 1; zero is its starting value and never
    // the number of an interned list.
    if (currentFormatListNumber() == index + 1) currentFormatListNumber() = 0;
    if (uint32_t(index) + 1 != table.count_) return 0;
    // Only free places at the end are cut, so the numbers of the others stay valid. With use
    // counts 2, 0 and 1, releasing index 2 shrinks the table from 3 entries to 1.
    uint32_t kept = table.count_;
    while (kept > 0 && table.entry(kept - 1).useCount == 0) --kept;
    OSErr err = HandleResize(table.entries_, int32_t(kept) * kTableEntrySize);
    if (err == noErr) table.count_ = kept;
    return err;
}

void copyFormatListTable(FormatListTable& destination, const FormatListTable& source) {
    if (&destination == &source) return;
    destination.disposeAll();
    if (!destination.entries_ && HandleNewInto(&destination.entries_, 0) != noErr) return;
    if (HandleResize(destination.entries_, int32_t(source.count_) * kTableEntrySize) != noErr) return;
    destination.count_ = source.count_;
    for (uint32_t i = 0; i < source.count_; ++i) {
        FormatListTableEntry e = source.entry(i);
        // Cleared before setList(), which disposes the list an entry already names; here that
        // would be the source's own list.
        e.list = 0;
        destination.writeEntry(i, e);
        if (const FormatList* list = source.list(i)) destination.setList(i, new FormatList(*list));
    }
}

// Fills the entries only; the lists are read and set afterwards. A wrong version or null block
// leaves the table untouched, but past that check the old lists are gone even if memory then
// fails. Bytes beyond the last whole entry are ignored.
int32_t readFormatListTable(FormatListTable& table, Handle block, int16_t version, uint16_t byteOrder) {
    if (version < kFormatListFirstVersion || !block) return apiStatusNotReady;
    table.disposeAll();
    const uint32_t count = uint32_t(HandleSize(block)) / kTableEntrySize;
    if (!table.entries_ && HandleNewInto(&table.entries_, 0) != noErr) return memFullErr;
    if (OSErr err = HandleResize(table.entries_, int32_t(count) * kTableEntrySize)) return err;
    table.count_ = count;
    const bool swapped = byteOrder != kIntelByteOrder;
    for (uint32_t i = 0; i < count; ++i) {
        FormatListTableEntry e = readRecord<FormatListTableEntry>(*block + i * uint32_t(kTableEntrySize), swapped);
        // A stored list word names nothing in this process.
        e.list = 0;
        table.writeEntry(i, e);
    }
    return noErr;
}

Handle writableFormatListTable(const FormatListTable& table, int16_t version) {
    if (version < kFormatListFirstVersion) return Handle();
    Handle h = HandleNew(int32_t(table.count()) * kTableEntrySize);
    if (!h) return h;
    for (uint32_t i = 0; i < table.count(); ++i) {
        FormatListTableEntry e = table.entry(i);
        e.list = 0;
        writeRecord(e, *h + i * uint32_t(kTableEntrySize), false);
    }
    return h;
}

int16_t& currentFormatListNumber() {
    static int16_t number = 0;
    return number;
}

namespace {

// The stored forms are made little-endian; a big-endian file takes them swapped.
void swapTableEntries(Handle entries) {
    // The record is read out whole before it is written back, so swapping in place is possible.
    for (int32_t at = 0; at + kTableEntrySize <= HandleSize(entries); at += kTableEntrySize)
        writeRecord(readRecord<FormatListTableEntry>(*entries + at, false), *entries + at, true);
}
void swapPackedList(Handle packed) {
    const int32_t size = HandleSize(packed);
    uint8_t* p = *packed;
    // The count is needed in host order for the loop, so it is read before its bytes are
    // overwritten.
    const uint32_t count = loadLittleEndian32(p);
    storeBigEndian32(count, p);
    int32_t at = 4;
    for (uint32_t i = 0; i < count; ++i, at += kEntrySize) writeRecord(readRecord<FormatListEntry>(p + at, false), p + at, true);
    while (at + 4 <= size) {
        // Likewise read before it is swapped, as it gives the step to the next length: data of 3
        // bytes moves on by 7. The data itself keeps its byte order.
        const uint32_t length = loadLittleEndian32(p + at);
        storeBigEndian32(length, p + at);
        at += 4 + static_cast<int32_t>(length);
    }
}

}  // namespace

OSErr writeFormatListPart(DocumentFile& file, int32_t part, const FormatListTable& table, int16_t version,
                          uint16_t byteOrder) {
    const bool swapped = byteOrder != kIntelByteOrder;
    Handle entries = writableFormatListTable(table, version);
    // A null handle has two causes, so the version is tested again to tell them apart.
    if (!entries) return version < kFormatListFirstVersion ? OSErr(paramErr) : OSErr(memFullErr);
    if (swapped) swapTableEntries(entries);
    OSErr err = file.writeHandle(part, entries, 0, 1);
    HandleDispose(entries);
    for (uint32_t i = table.count(); err == noErr && i-- > 0;) {
        if (table.entry(i).useCount == 0) continue;
        FormatList empty;
        // A used entry without a list still writes an empty one. The reader expects a list for
        // each used entry and would otherwise give later ones to the wrong places.
        const FormatList* list = table.list(i) ? table.list(i) : &empty;
        Handle packed = list->pack(version);
        if (packed && swapped) swapPackedList(packed);
        err = packed ? file.writeHandle(part, packed, 0, 1) : OSErr(memFullErr);
        HandleDispose(packed);
    }
    return err;
}

OSErr readFormatListPart(DocumentFile& file, int32_t part, FormatListTable& table, int16_t version,
                         uint16_t byteOrder) {
    Handle entries;
    OSErr err = file.readHandle(part, &entries, 1);
    if (err == noErr) {
        int32_t result = readFormatListTable(table, entries, version, byteOrder);
        err = result == noErr ? OSErr(noErr) : OSErr(paramErr);
    }
    HandleDispose(entries);
    for (uint32_t i = table.count(); err == noErr && i-- > 0;) {
        // Must skip the same entries as the writer: with use counts 1, 0, 2 the file holds the
        // list of index 2, then that of index 0.
        if (table.entry(i).useCount == 0) continue;
        Handle stored;
        err = file.readHandle(part, &stored, 1);
        if (err != noErr) break;
        auto* list = new FormatList;
        // The file's version was checked with the table, so the lists are read with the constant
        // that passes read()'s own test.
        int32_t result = list->read(stored, kFormatListReadVersion, byteOrder);
        HandleDispose(stored);
        if (result != noErr) {
            delete list;
            // Short data and lack of memory keep their own codes; any other status becomes
            // paramErr.
            err = result == eofErr || result == memFullErr ? OSErr(result) : OSErr(paramErr);
            break;
        }
        table.setList(i, list);
    }
    if (err != noErr) {
        // A table whose lists did not all read is not kept half filled.
        Handle none = HandleNew(0);
        // Reading an empty block disposes the lists set so far and leaves a count of zero.
        readFormatListTable(table, none, kFormatListFirstVersion, kIntelByteOrder);
        HandleDispose(none);
    }
    return err;
}

ScratchFormat& scratchFormat() {
    static ScratchFormat s;
    return s;
}

OSErr makeScratchFormatHandle() {
    ScratchFormat& s = scratchFormat();
    OSErr err = HandleNewInto(&s.handle, 0);
    // The positions are reset only once the new handle exists; after a failure they keep their old
    // values.
    if (err == noErr) s.length = s.start = 0;
    return err;
}

void disposeScratchFormatHandle() { HandleDisposeClear(&scratchFormat().handle); }
