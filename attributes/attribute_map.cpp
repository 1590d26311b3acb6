/*
 * Keeps, clones and streams attribute entries by kind, and whole attribute maps by id. In a map's
 * stream the head is followed by kind, entry id and entry form; the holder turns the id into an
 * object through its maker, and the map then takes ownership of that object. The registry keeps
 * its maps in step with a use count per id and a pool of free ids, so registering, inserting and
 * erasing change all three together. It streams maps, counts and pool in that order, and reading
 * checks the later two against the maps.
 */
#include "attributes/attribute_map.h"

#include <cstdint>
#include <memory>

#include "fileformat/file_error.h"
#include "fileformat/map_record.h"

TypedStream& AttributeEntryHolder::read(TypedStream& stream) {
    uint32_t id = 0;
    stream.read(id);
    const AttributeMaker& maker = context ? *context : standardAttributeMaker();
    std::unique_ptr<ValueKindBase> made(maker.makeEntry(id));
    if (!made) throwBadAttributeData();
    stream.read(*made);
    // Released only after the entry's own form was read, so a throw there deletes the object; from
    // here the caller owns it through the holder.
    entry = made.release();
    return stream;
}

TypedStream& AttributeEntryHolder::write(TypedStream& stream) {
    if (!entry) throwBadAttributeData();
    stream.write(static_cast<uint32_t>(entry->getId()));
    return stream.write(*entry);
}

void clearAttributeMapEntries(AttributeMapEntries& entries) {
    for (AttributeMapEntry& e : entries) delete e.second.entry;
    entries.clear();
}

TypedStream& AttributeMapView::read(TypedStream& stream) {
    clearAttributeMapEntries(*target);
    uint16_t byteOrder = kByteOrder;
    uint32_t tag = 0;
    int32_t count = 0;
    stream.read(byteOrder).read(tag).read(count);
    // No room is reserved by the count: a count beyond the data ends in the stream's
    // own error at the first missing entry.
    for (int32_t i = 0; i < count; ++i) {
        AttributeEntryHolder holder(maker);
        uint32_t kind = 0;
        stream.read(kind);
        if (!isValueKind(kind)) throwBadAttributeData();
        holder.read(stream);
        // Holders do not delete their entry, so this pointer guards it: a mismatched or repeated
        // kind deletes the object, and it is released only once the map has taken it.
        std::unique_ptr<ValueKindBase> owned(holder.entry);
        if (owned->kind != static_cast<ValueKind>(kind)) throwBadAttributeData();
        if (target->try_emplace(static_cast<ValueKind>(kind), holder).second) owned.release();
    }
    return stream;
}

TypedStream& AttributeMapView::write(TypedStream& stream) {
    writeIdMapHead(stream, target->size());
    for (AttributeMapEntry& e : *target) {
        stream.write(static_cast<uint32_t>(e.first));
        e.second.write(stream);
    }
    return stream;
}

void AttributeMap::assign(const AttributeMap& source) {
    // Clearing first would delete the very entries that are to be cloned.
    if (&source == this) return;
    clear();
    for (const AttributeMapEntry& e : source.entries_) {
        if (!e.second.entry) continue;
        std::unique_ptr<ValueKindBase> copy(e.second.entry->clone());
        // The holder gets this map's context, not the source's, so an assignment keeps the
        // target's maker.
        if (copy && entries_.try_emplace(e.first, AttributeEntryHolder(copy.get(), context_)).second) copy.release();
    }
}

bool AttributeMap::addClone(const ValueKindBase& entry) {
    if (entries_.count(entry.kind)) return false;
    std::unique_ptr<ValueKindBase> copy(entry.clone());
    if (!copy) return false;
    entries_.try_emplace(entry.kind, AttributeEntryHolder(copy.get(), context_));
    copy.release();
    return true;
}

ValueKindBase* AttributeMap::entryOfKind(ValueKind kind) const {
    auto found = entries_.find(kind);
    return found == entries_.end() ? nullptr : found->second.entry;
}

void registerAttributeListEntry(AttributeMap& map, const ValueKindBase& entry) { map.addClone(entry); }

void writeIdMapHead(TypedStream& stream, size_t count) {
    if (count > static_cast<size_t>(INT32_MAX)) throw FileError(paramErr, __FILE__, __LINE__);
    stream.write(static_cast<uint16_t>(kLittleEndianOrder)).write(static_cast<uint32_t>(kMapRecordTag));
    stream.write(static_cast<int32_t>(count));
}

int32_t readIdMapHead(TypedStream& stream) {
    uint16_t order = 0;
    uint32_t tag = 0;
    int32_t count = 0;
    stream.read(order).read(tag).read(count);
    if (count < 0) throwBadAttributeData();
    return count;
}

// Turns a damaged pool into the error used for other bad attribute data.
void readIdPool(TypedStream& stream, IdPool& pool) {
    try {
        pool.read(stream);
    } catch (const IdPoolDamaged&) {
        throwBadAttributeData();
    }
}

int32_t AttributeMapRegistry::registerAttributeMap(const AttributeMap& map) {
    // Outside the try: when no id is left, nothing has been taken that would need undoing.
    const uint32_t id = ids_.allocate();
    try {
        maps_.try_emplace(static_cast<int32_t>(id), map);
        useCounts_[id] = 1;
    } catch (...) {
        // Out of memory: the id goes back, so that no taken id is left without a map.
        maps_.erase(static_cast<int32_t>(id));
        ids_.release(id);
        throw;
    }
    return static_cast<int32_t>(id);
}

bool AttributeMapRegistry::insert(int32_t id, const AttributeMap& map) {
    const uint32_t key = static_cast<uint32_t>(id);
    if (id == -1 || maps_.count(id) || !ids_.isFree(key)) return false;
    ids_.reserve(key);
    maps_.try_emplace(id, map);
    useCounts_[key] = 1;
    return true;
}

AttributeMap* AttributeMapRegistry::attributeMapOfId(int32_t id) {
    auto found = maps_.find(id);
    return found == maps_.end() ? nullptr : &found->second;
}

void AttributeMapRegistry::erase(int32_t id) {
    // An id not held returns here, before the pool is asked to free an id that was not taken.
    if (!maps_.erase(id)) return;
    useCounts_.erase(static_cast<uint32_t>(id));
    ids_.release(static_cast<uint32_t>(id));
}

bool AttributeMapRegistry::release(int32_t id) {
    auto found = useCounts_.find(static_cast<uint32_t>(id));
    if (id == -1 || found == useCounts_.end() || !maps_.count(id)) return false;
    // A count of 2 drops to 1 and the map stays; 1 goes to erase, and so does a 0 read from a
    // stream, so the unsigned count cannot wrap.
    if (found->second > 1) {
        --found->second;
        return true;
    }
    erase(id);
    return true;
}

int32_t AttributeMapRegistry::useCount(int32_t id) const {
    auto found = useCounts_.find(static_cast<uint32_t>(id));
    return found == useCounts_.end() ? 0 : static_cast<int32_t>(found->second);
}

TypedStream& AttributeMapRegistry::write(TypedStream& stream) {
    writeIdMapHead(stream, maps_.size());
    for (auto& [id, map] : maps_) stream.write(static_cast<uint32_t>(id)).write(map);
    writeIdMapHead(stream, useCounts_.size());
    for (const auto& [id, count] : useCounts_) stream.write(id).write(count);
    ids_.write(stream);
    return stream;
}

TypedStream& AttributeMapRegistry::read(TypedStream& stream) {
    // Everything is read into locals and swapped in after the last check, so a throw on bad data
    // leaves the registry as it was.
    std::map<int32_t, AttributeMap> maps;
    std::map<uint32_t, uint32_t> counts;
    IdPool ids(0, 0xFFFFFFFE);
    for (int32_t i = 0, n = readIdMapHead(stream); i < n; ++i) {
        uint32_t id = 0;
        stream.read(id);
        AttributeMap map(context_);
        map.read(stream);
        if (id == kNoId || !maps.try_emplace(static_cast<int32_t>(id), map).second) throwBadAttributeData();
    }
    for (int32_t i = 0, n = readIdMapHead(stream); i < n; ++i) {
        uint32_t id = 0, count = 0;
        stream.read(id).read(count);
        // A count needs a map read above, which is why the maps come first in the stream.
        if (!maps.count(static_cast<int32_t>(id)) || !counts.emplace(id, count).second) throwBadAttributeData();
    }
    readIdPool(stream, ids);
    // A held id that the pool calls free could be allocated again, and try_emplace would then keep
    // the old map instead of storing the new one.
    for (const auto& [id, map] : maps)
        if (ids.isFree(static_cast<uint32_t>(id))) throwBadAttributeData();
    maps_.swap(maps);
    useCounts_.swap(counts);
    ids_ = ids;
    return stream;
}
