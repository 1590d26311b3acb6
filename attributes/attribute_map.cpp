#include "attributes/attribute_map.h"

#include <memory>

TypedStream& AttributeEntryHolder::read(TypedStream& stream) {
    uint32_t id = 0;
    stream.read(id);
    const AttributeMaker& maker = context ? *context : standardAttributeMaker();
    std::unique_ptr<ValueKindBase> made(maker.makeEntry(id));
    if (!made) throwBadAttributeData();
    stream.read(*made);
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
        std::unique_ptr<ValueKindBase> owned(holder.entry);
        if (owned->kind != static_cast<ValueKind>(kind)) throwBadAttributeData();
        if (target->try_emplace(static_cast<ValueKind>(kind), holder).second) owned.release();
    }
    return stream;
}

TypedStream& AttributeMapView::write(TypedStream& stream) {
    stream.write(kByteOrder).write(kTag).write(static_cast<int32_t>(target->size()));
    for (AttributeMapEntry& e : *target) {
        stream.write(static_cast<uint32_t>(e.first));
        e.second.write(stream);
    }
    return stream;
}

void AttributeMap::assign(const AttributeMap& source) {
    if (&source == this) return;
    clear();
    for (const AttributeMapEntry& e : source.entries_) {
        if (!e.second.entry) continue;
        std::unique_ptr<ValueKindBase> copy(e.second.entry->clone());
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

int32_t AttributeMapRegistry::registerAttributeMap(const AttributeMap& map) {
    int32_t id = 0;
    for (const auto& [used, held] : maps_) {
        if (used != id) break;
        ++id;
    }
    maps_.try_emplace(id, map);
    return id;
}

bool AttributeMapRegistry::insert(int32_t id, const AttributeMap& map) {
    if (id == -1) return false;
    return maps_.try_emplace(id, map).second;
}

AttributeMap* AttributeMapRegistry::attributeMapOfId(int32_t id) {
    auto found = maps_.find(id);
    return found == maps_.end() ? nullptr : &found->second;
}
