// Attribute maps: one entry object (an attribute or a field applier) per value kind,
// each in a holder that streams it as its id and its own form, and the view through
// which a map is written and read. The map owns its entry objects; holders and views
// only point at them.
#pragma once

#include <map>

#include "attributes/attribute.h"
#include "resources/id_pool.h"

// Holds one entry of a map and its maker; copying a holder copies the pointer only.
class AttributeEntryHolder : public RootObject {
public:
    AttributeEntryHolder(ValueKindBase* entry, const AttributeMaker* context) : entry(entry), context(context) {}
    // Empty, for reading.
    explicit AttributeEntryHolder(const AttributeMaker* context) : entry(nullptr), context(context) {}
    AttributeEntryHolder(const AttributeEntryHolder&) = default;
    AttributeEntryHolder& operator=(const AttributeEntryHolder&) = default;

    // The entry's id, then the entry's own form. Reading makes the entry of the id read
    // (through the standard maker when the context is null); an id that names no class
    // throws and leaves the holder empty.
    virtual TypedStream& read(TypedStream& stream);
    virtual TypedStream& write(TypedStream& stream);

    ValueKindBase* entry;
    const AttributeMaker* context;
};

using AttributeMapEntries = std::map<ValueKind, AttributeEntryHolder>;
using AttributeMapEntry = AttributeMapEntries::value_type;

// Deletes every entry object and empties the container.
void clearAttributeMapEntries(AttributeMapEntries& entries);

// Streams the entries of a map: the byte-order word, a tag, the count, then per entry
// its kind and its holder. Reading replaces the entries; a kind out of range, or one
// that differs from its entry's own, throws; the first entry of a kind wins.
class AttributeMapView : public RootObject, public Streamable {
public:
    static constexpr uint16_t kByteOrder = 0x4949;  // "II"
    // Written with the tag of every id-keyed map ("MLTS"); files of earlier builds hold
    // "AMAP" there, and the reader takes any tag.
    static constexpr uint32_t kOldTag = 0x414D4150;

    AttributeMapView(AttributeMapEntries* target, const AttributeMaker* maker) : target(target), maker(maker) {}
    TypedStream& read(TypedStream& stream) override;
    TypedStream& write(TypedStream& stream) override;

    AttributeMapEntries* target;
    const AttributeMaker* maker;
};

class AttributeMap : public RootObject, public Streamable {
public:
    explicit AttributeMap(const AttributeMaker* context = nullptr) : context_(context), view_(&entries_, context) {}
    AttributeMap(const AttributeMap& source) : AttributeMap(source.context_) { assign(source); }
    AttributeMap& operator=(const AttributeMap& source) {
        if (this != &source) assign(source);
        return *this;
    }
    ~AttributeMap() override { clear(); }

    // Clears this map, then holds a clone of every entry of source under its kind.
    void assign(const AttributeMap& source);
    void clear() { clearAttributeMapEntries(entries_); }
    // Adds a clone of entry under its kind unless the kind is held already (the first
    // entry of a kind wins). False when nothing was added.
    bool addClone(const ValueKindBase& entry);
    // The entry held for the kind, or null.
    ValueKindBase* entryOfKind(ValueKind kind) const;
    const AttributeMapEntries& entries() const { return entries_; }
    const AttributeMaker* context() const { return context_; }

    TypedStream& read(TypedStream& stream) override { return view_.read(stream); }
    TypedStream& write(TypedStream& stream) override { return view_.write(stream); }

private:
    AttributeMapEntries entries_;
    const AttributeMaker* context_;
    AttributeMapView view_;
};

// The head of an id-keyed map in a stream: the byte-order word, "MLTS" and the count.
// Reading answers the count; a negative one throws paramErr.
void writeIdMapHead(TypedStream& stream, size_t count);
int32_t readIdMapHead(TypedStream& stream);
// Reads a pool's free ids; a damaged pool throws paramErr.
void readIdPool(TypedStream& stream, IdPool& pool);

// The attribute sets that handler sets name, by id (-1 is none, and never an id here),
// each a copy owned here with its use count; ids come from a pool, lowest first. Its
// stream form: the maps (byte-order word, tag, count, then id and map each), the use
// counts in the same map form, then the pool's free ids.
class AttributeMapRegistry : public Streamable {
public:
    // Maps read are made with the context (the group's prototypes).
    explicit AttributeMapRegistry(const AttributeMaker* context = nullptr) : context_(context) {}

    // Keeps a copy under the lowest free id with use count 1, and answers that id.
    // Throws IdPoolEmpty when no id is left.
    int32_t registerAttributeMap(const AttributeMap& map);
    // Keeps a copy under a given id with use count 1; false, keeping the map held, when
    // the id is in use or is -1.
    bool insert(int32_t id, const AttributeMap& map);
    // The map of the id, or null.
    AttributeMap* attributeMapOfId(int32_t id);
    // Drops the map and its count and frees the id.
    void erase(int32_t id);
    // One use fewer; the map goes (and its id is freed) at the last. False, changing
    // nothing, for an id not held.
    bool release(int32_t id);
    int32_t useCount(int32_t id) const;
    const std::map<int32_t, AttributeMap>& maps() const { return maps_; }
    const IdPool& ids() const { return ids_; }
    const AttributeMaker* context() const { return context_; }

    // Reading replaces everything; a map under an id the pool calls free, a count for no
    // map or a repeated id throws paramErr.
    TypedStream& read(TypedStream& stream) override;
    TypedStream& write(TypedStream& stream) override;

private:
    std::map<int32_t, AttributeMap> maps_;
    std::map<uint32_t, uint32_t> useCounts_;
    IdPool ids_{0, 0xFFFFFFFE};
    const AttributeMaker* context_;
};

// Adds a clone of entry to the map (the caller keeps entry).
void registerAttributeListEntry(AttributeMap& map, const ValueKindBase& entry);
