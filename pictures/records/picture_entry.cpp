/*
 * Picture entries are kept by number with a count of their users. A PictureEntry owns its shape
 * handle and may name a block in a store by blockId; PictureEntryMap owns the entries, draws their
 * numbers from pool_ and deletes an entry when its last reference is released. Entries put in by
 * insertEntryCopy arrive with a count already set, and adoptStoredReference then lets users claim
 * those references one by one through unclaimed_ before more are added.
 */
#include "pictures/records/picture_entry.h"

#include <cstring>
#include <new>

#include "fileformat/document_file.h"
#include "geometry/shape_bounds.h"
#include "items/picture_content.h"

namespace {
ShapeHandle cloneObject(ShapeHandle object) {
    if (!object) return nullptr;
    Handle copy = nullptr;
    if (HandleDuplicateInto(object, &copy) != noErr) return nullptr;
    return copy;
}
}  // namespace

PictureEntry::PictureEntry(ShapeHandle object, int32_t entryKind) : pictureObject(cloneObject(object)), entryKind(entryKind) {}

// pictureObject has to be null before assign, which disposes whatever it finds there.
PictureEntry::PictureEntry(const PictureEntry& other) : pictureObject(nullptr), entryKind(0) { assign(other); }

// blockId is not carried over, so a copy has no claim on the source's block unless the caller sets
// it, as insertEntryCopy does.
void PictureEntry::assign(const PictureEntry& other) {
    if (&other == this) return;
    releaseEntryObject();
    pictureObject = cloneObject(other.pictureObject);
    entryKind = other.entryKind;
    pending = other.pending;
    documentVersion = other.documentVersion;
    extentH = other.extentH;
    extentV = other.extentV;
}

void PictureEntry::setEntryObject(ShapeHandle object, bool clone) {
    if (object == pictureObject && !clone) return;
    // The clone is made before the release, since object may be the entry's own pictureObject.
    // Without clone the entry takes object over and disposes it later.
    ShapeHandle taken = clone ? cloneObject(object) : object;
    releaseEntryObject();
    pictureObject = taken;
}

void PictureEntry::releaseEntryObject() { HandleDisposeClear(&pictureObject); }

int32_t PictureEntry::entryExtentH() const {
    if (pictureObject) {
        FixedRect r{};
        shapeBounds(pictureObject, &r);
        return r.right - r.left;
    }
    return blockId ? extentH : 0;
}

int32_t PictureEntry::entryExtentV() const {
    if (pictureObject) {
        FixedRect r{};
        shapeBounds(pictureObject, &r);
        return r.bottom - r.top;
    }
    return blockId ? extentV : 0;
}

Handle PictureEntry::packPictureEntry(int16_t formatVersion, ByteOrderWord byteOrder) const {
    if (formatVersion < 4) return nullptr;
    Handle h = HandleNewClear(kPackedEntryBytes);
    if (!h) return nullptr;
    auto* b = reinterpret_cast<uint8_t*>(*h);
    // Only the low 8 bits of the kind are kept, so 300 is stored as 44. The block number follows
    // at offset 1, hence memcpy.
    b[0] = static_cast<uint8_t>(entryKind);
    uint32_t block = static_cast<uint32_t>(blockId);
    if (byteOrder != 0x4949) block = __builtin_bswap32(block);
    std::memcpy(b + 1, &block, 4);
    return h;
}

bool PictureEntry::readPackedEntry(Handle data, int16_t version, ByteOrderWord byteOrder) {
    // Older versions and missing data count as success and leave the entry unchanged; only short
    // data or an impossible id fail.
    if (version < 68 || !data) return true;
    if (HandleSize(data) < kPackedEntryBytes) return false;
    const auto* b = reinterpret_cast<const uint8_t*>(*data);
    entryKind = b[0];
    uint32_t block;
    std::memcpy(&block, b + 1, 4);
    if (byteOrder != 0x4949) block = __builtin_bswap32(block);
    // A negative id names a block of the program's store by its negation, which the
    // lowest value does not have.
    if (block == 0x80000000u) return false;
    blockId = static_cast<int32_t>(block);
    return true;
}

OSErr PictureEntry::releaseEntryBlock(DocumentFile* store) {
    if (blockId == 0) return noErr;
    // An id of -7 means block 7 of programPictureStore, 7 means block 7 of store. The id is
    // cleared before the free, so a second call answers noErr and frees nothing.
    DocumentFile* file = blockId < 0 ? programPictureStore : store;
    const int32_t block = blockId < 0 ? -blockId : blockId;
    blockId = 0;
    if (!file) return paramErr;
    return file->freeBlock(block);
}

PictureEntryMap::~PictureEntryMap() {
    // Entries still counted when the document goes are the map's to free.
    for (auto& [id, slot] : entries_) delete slot.entry;
}

void PictureEntryMap::takeEntriesFrom(PictureEntryMap& other) {
    if (&other == this) return;
    for (auto& [id, slot] : entries_) delete slot.entry;
    // A moved-from map has no defined contents, hence the clear calls. The pool goes along so that
    // new numbers do not collide with those taken over.
    entries_ = std::move(other.entries_);
    other.entries_.clear();
    unclaimed_ = std::move(other.unclaimed_);
    other.unclaimed_.clear();
    pool_ = other.pool_;
    other.pool_.reset();
}

uint32_t PictureEntryMap::addEntry(int32_t entryKind, ShapeHandle object) {
    const uint32_t id = pool_.allocate();
    entries_[id] = {new PictureEntry(object, entryKind), 1};
    return id;
}

PictureEntry* PictureEntryMap::findEntry(uint32_t id) const {
    auto at = entries_.find(id);
    return at == entries_.end() ? nullptr : at->second.entry;
}

void PictureEntryMap::addEntryRef(uint32_t id) {
    if (auto at = entries_.find(id); at != entries_.end()) ++at->second.references;
}

int32_t PictureEntryMap::entryRefCount(uint32_t id) const {
    auto at = entries_.find(id);
    return at == entries_.end() ? 0 : at->second.references;
}

void PictureEntryMap::releaseEntry(uint32_t id) {
    auto at = entries_.find(id);
    if (at == entries_.end()) return;
    if (at->second.references > 1) {
        --at->second.references;
        return;
    }
    delete at->second.entry;
    entries_.erase(at);
    pool_.release(id);
}

// Each failure to copy adds a reference and answers the same id, so the caller owes one
// releaseEntry either way; an id without an entry comes back unchanged.
uint32_t PictureEntryMap::duplicateEntry(uint32_t id) {
    auto at = entries_.find(id);
    if (at == entries_.end() || !at->second.entry) return id;
    PictureEntry* copy = new (std::nothrow) PictureEntry(*at->second.entry);
    // A copy whose object could not be cloned is no copy: the entry is shared instead.
    if (!copy || (at->second.entry->pictureObject && !copy->pictureObject)) {
        delete copy;
        ++at->second.references;
        return id;
    }
    uint32_t newId = 0;
    try {
        newId = pool_.allocate();
    } catch (const IdPoolEmpty&) {
        delete copy;
        ++at->second.references;
        return id;
    }
    entries_[newId] = {copy, 1};
    return newId;
}

void PictureEntryMap::insertEntryCopy(const PictureEntry& entry, uint32_t id, int32_t references) {
    pool_.reserve(id);
    auto* copy = new PictureEntry(entry);
    copy->blockId = entry.blockId;
    entries_[id] = {copy, references < 1 ? 1 : references};
    unclaimed_[id] = references < 1 ? 1 : references;
}

bool PictureEntryMap::adoptStoredReference(uint32_t id) {
    if (!findEntry(id)) return false;
    auto it = unclaimed_.find(id);
    // With a stored count of 2 the first two calls lower unclaimed_ to 0 and leave the count at 2;
    // a third raises it to 3.
    if (it != unclaimed_.end() && it->second > 0) --it->second;
    else addEntryRef(id);
    return true;
}

void PictureEntryMap::collectUnlistedEntryIds(const std::set<uint32_t>& listed, std::set<uint32_t>& out) const {
    for (const auto& [id, slot] : entries_)
        if (!listed.count(id)) out.insert(id);
}
