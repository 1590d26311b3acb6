// A picture's displayable data apart from its file record: the loaded picture object, or
// the block of the document's store it loads from; and the map of a document's entries,
// which numbers them and counts references so that contents can share an entry. The
// map owns its entries; the registry owns the map. Window thread.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "geometry/shape_handle.h"
#include "resources/id_pool.h"
#include "toolbox/memory.h"
#include "toolbox/types.h"

class DocumentFile;

// The packed entry: the kind's low byte and the 32-bit block id.
constexpr int32_t kPackedEntryBytes = 5;

class PictureEntry {
public:
    // Takes a clone of object (none for null).
    PictureEntry(ShapeHandle object, int32_t entryKind);
    PictureEntry(const PictureEntry& other);
    PictureEntry& operator=(const PictureEntry& other) {
        assign(other);
        return *this;
    }
    ~PictureEntry() { releaseEntryObject(); }

    // Everything but blockId; the object is cloned.
    void assign(const PictureEntry& other);
    void setEntryObject(ShapeHandle object, bool clone);
    void releaseEntryObject();
    int32_t entryExtentH() const;
    int32_t entryExtentV() const;
    // Null below version 4 or when memory fails.
    Handle packPictureEntry(int16_t formatVersion, ByteOrderWord byteOrder = 0x4949) const;
    // From version 68 on with data of at least 5 bytes: the kind and block id. False for
    // data too short (the entry is left unchanged).
    bool readPackedEntry(Handle data, int16_t version, ByteOrderWord byteOrder);

    // Lets go of the entry's stored block: in the program store for a negative id, else
    // in the given store; blockId becomes 0. 0 without a block.
    OSErr releaseEntryBlock(DocumentFile* store);

    ShapeHandle pictureObject;  // owned
    int32_t entryKind;
    int32_t blockId = 0;  // positive: the document's store; negative: the program store
    uint8_t pending = 0;
    int16_t documentVersion = 0;
    int32_t extentH = 0;
    int32_t extentV = 0;
};

class PictureEntryMap {
public:
    struct Slot {
        PictureEntry* entry;
        int32_t references;
    };

    explicit PictureEntryMap(void* owner = nullptr) : owner(owner) {}
    ~PictureEntryMap();
    PictureEntryMap(const PictureEntryMap&) = delete;
    PictureEntryMap& operator=(const PictureEntryMap&) = delete;

    // The lowest free id, a new entry with one reference. Throws IdPoolEmpty.
    uint32_t addEntry(int32_t entryKind, ShapeHandle object);
    PictureEntry* findEntry(uint32_t id) const;
    void addEntryRef(uint32_t id);
    int32_t entryRefCount(uint32_t id) const;
    void releaseEntry(uint32_t id);
    // A copy under a new id, or one more reference on id when no copy can be made.
    uint32_t duplicateEntry(uint32_t id);
    // Reserves the stored id and keeps a copy of the entry under it with `references`
    // references (at least 1). Throws IdOutOfRange or IdNotFree for an id the map cannot
    // take (a document with two entries of one id is damaged).
    void insertEntryCopy(const PictureEntry& entry, uint32_t id, int32_t references = 1);
    // A content read from a document takes up the entry its stored parameters name: the
    // stored count holds its reference already, so the count grows only when more contents
    // name the entry than it counts. False for an id the map lacks.
    bool adoptStoredReference(uint32_t id);
    void collectUnlistedEntryIds(const std::set<uint32_t>& listed, std::set<uint32_t>& out) const;

    const std::map<uint32_t, Slot>& entries() const { return entries_; }
    // Takes the other's entries and pool; the entries held before are freed.
    void takeEntriesFrom(PictureEntryMap& other);
    const IdPool& idAllocator() const { return pool_; }

    void* owner;

private:
    IdPool pool_{0, 0xFFFFFFFEu};
    std::map<uint32_t, Slot> entries_;
    // Of each entry read, the stored references no content has taken up yet.
    std::map<uint32_t, int32_t> unclaimed_;
};
