// The colours of a document: the colour list (kind 3), whose entries lie in a colour store
// ordered by id with an index of names and a pool of ink source ids, and the exchange
// through which the colour code reads and changes them. The list owns its store, the
// store its entries, each entry its definition.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "colour/colour_list.h"
#include "colour/trap_records.h"
#include "resources/colour_definition.h"
#include "resources/colour_table_core.h"
#include "resources/id_pool.h"
#include "resources/resource_list.h"

// A lookup that finds nothing.
constexpr int16_t kNoColourId = -4;
// Flags of the name lookups.
constexpr uint32_t kColourFlagExactCase = 0x8;
constexpr uint32_t kColourFlagAny = 0x10;
// Colour error words.
constexpr int16_t kColourErrorNoSuchColour = 24;

// Names compared without regard to case (Windows-1252 letters), and exactly.
int32_t CStrCompareNoCase(const std::string& a, const std::string& b);
int32_t CStrCompare(const std::string& a, const std::string& b);

// A colour entry: it owns its definition.
class ColourResource : public ResourceObject {
public:
    explicit ColourResource(std::unique_ptr<ColourDefinition> definition);
    ColourResource(const ColourResource& source);
    ResourceKind kind() const override { return ResourceKind::colours; }
    bool recordEquals(const ResourceObject& other) const override;
    // Colours are the same entry when their names are equal letter for letter.
    bool keyEquals(const ResourceObject& other) const override {
        return other.kind() == kind() && name() == other.name();
    }
    std::string name() const override { return definition ? definition->colourDefinitionName() : std::string(); }
    ResourceObject* copy() const override { return new ColourResource(*this); }

    std::unique_ptr<ColourDefinition> definition;
};

class ColourStore {
public:
    struct NoCaseLess {
        bool operator()(const std::string& a, const std::string& b) const { return CStrCompareNoCase(a, b) < 0; }
    };
    using NameIndex = std::multimap<std::string, int16_t, NoCaseLess>;

    ColourStore() : inkSourceIdPool(1, 2147483646) {}
    ColourStore(const ColourStore&) = delete;
    ColourStore& operator=(const ColourStore&) = delete;
    ~ColourStore();

    // Gives a multi-ink colour's ink sources fresh ids from the pool, files the entry under
    // its id and its name; answers the count minus 1.
    int32_t addColour(ColourResource* entry);
    // Gives the definition's ink sources fresh ids from the pool: the ids given.
    std::vector<int32_t> renumberInkSources(ColourDefinition& definition);
    // Takes the colour out of the map and the index and deletes it.
    void eraseColour(uint32_t id);
    ColourResource* colourById(int32_t id) const;

    // The name index. Ids with bit 15 set are never indexed.
    void indexColourName(const std::string& name, int16_t id);
    void unindexColourId(int16_t id);
    // The id of the first index entry with the name (exact letters with flag 0x8), or -4.
    int16_t findColourIdByName(const std::string& name, uint32_t flags) const;

    std::map<uint32_t, ColourResource*> colours;
    int32_t tableValue = 68;
    uint8_t tableFlag = 0;
    int32_t tableWord = 0;
    SignedIdPool inkSourceIdPool;
    ColourTableCore colourTableCore;
    NameIndex colourNameIndex;
    // The trap records of the list's colours.
    TrapStore traps;
};

// A position in the colour list: a colour id, or none.
class ColourCursor {
public:
    ColourCursor(const ColourStore* store, int32_t id) : store_(store), id_(id) {}
    bool isEmpty() const { return id_ < 0; }
    int32_t id() const { return id_; }
    ColourDefinition* definition() const;
    // To the neighbour in id order; empty after the last, from the first, or when the
    // colour has left the store.
    void next();
    void previous();

private:
    const ColourStore* store_;
    int32_t id_;
};

// The multi-ink colours that use each ink colour.
class ComponentIndex {
public:
    void addComponentUse(int16_t inkColourId, int16_t colourId);
    void removeComponentUse(int16_t inkColourId, int16_t colourId);
    bool uses(int16_t inkColourId, int16_t colourId) const;
    bool hasComponentKey(int16_t inkColourId) const { return entries_.count(inkColourId) != 0; }
    // The multi-ink colours that use the ink colour, in the order they were added.
    std::vector<int16_t> coloursUsing(int16_t inkColourId) const;
    void clearComponentIndex() { entries_.clear(); }

private:
    std::multimap<int16_t, int16_t> entries_;
};

class ColourResourceList;

// The colour code's face of a colour list.
class ColourListExchange {
public:
    // The colour code's test of a pair {multi-ink colour, ink colour}: 0 when it passes.
    using PairTest = int32_t (*)(const ColourResourceList& list, int16_t colourId, int16_t inkColourId);
    // Brings a colour's derived data up to date after its ink sources changed.
    using RecordRefresh = void (*)(ColourResourceList& list, int16_t colourId);

    explicit ColourListExchange(ColourResourceList& list) : list_(list) {}

    bool isLocked() const;
    // Gives the entry's definition the store's pool of ink source ids.
    void handInkSourcePool(ColourResource& entry);
    int32_t colourCount() const;
    ColourResource* colourById(int32_t id) const;
    int16_t findColourIdByName(const std::string& name, uint32_t flags) const;
    int16_t idOfName(const std::string& name, uint32_t flags) const { return findColourIdByName(name, flags); }
    // The next colour in name order after the start id (negative: from the first or the
    // last) that the flags accept, or -4 with the error word set when a colour is missing.
    int16_t nextColourByFlags(int16_t startId, uint32_t flags, bool forward);
    int16_t nextFilteredId(int16_t startId, uint32_t flags, bool forward) { return nextColourByFlags(startId, flags, forward); }
    ColourCursor newEmptyCursor() const;
    ColourCursor newCursorAtFirst() const;
    ColourCursor newCursorAt(int32_t id) const;
    void indexColourName(const std::string& name, int16_t id);
    void addNameIndexEntry(const std::string& name, int16_t id) { indexColourName(name, id); }
    void unindexColourId(int16_t id);
    void removeNameIndexEntry(int16_t id) { unindexColourId(id); }
    // Stores a definition into the entry at the position: 13 when it is locked.
    int32_t setColourDefinition(int32_t position, const ColourDefinition& definition);
    // The list's change of a colour's definition, with its vetoes and notifications.
    int32_t replaceColourDefinition(ColourResource& entry, const ColourDefinition& definition, uint8_t notify);
    // A new ink source of the multi-ink colour for the ink colour: its id, or 0.
    int32_t addColourInkSource(int16_t colourId, int16_t inkColourId);
    void removeColourInkSource(int32_t inkSourceId);
    void dropInkUse(int16_t colourId, int16_t inkColourId);
    // The table part of the list's stream form: the table value, the ink source pool and
    // the core.
    void writeTablePart(TypedStream& stream) const;
    void readTablePart(TypedStream& stream);

    // The exchange's additions (resources/colour_list_exchange.cpp). A definition added
    // under *id (any free id when id is null or holds -4): the list's answer, the new id
    // in *id (-4 when it failed).
    int32_t addColourDefinition(const ColourDefinition& definition, int16_t* id);
    // Replaces the colour's definition (with notification) or adds it as a new colour: the
    // colour's id, -4 for a negative id.
    int16_t storeColourDefinition(int16_t id, const ColourDefinition* definition);
    // The multi-ink colours that use an ink, in the order they were added; -4 at the end.
    int16_t firstColourOfComponent(int16_t key) const;
    int16_t nextColourOfComponent(int16_t key, int16_t id) const;
    // Takes the colour out of the list (with its notifications): 1 when it went.
    int32_t removeColour(int16_t id);

    int16_t colourErrorWord() const { return colourErrorWord_; }
    // The list's numbered value, stored with the list's table part.
    void setListValue(int32_t value) { store().tableValue = value; }
    // The table this list was copied from; null for a list that is no working copy.
    ColourTable* sourceLink() const { return sourceLink_; }
    void setSourceLink(ColourTable* table) { sourceLink_ = table; }
    // The list in the form resource 'CEST' keeps it: a new 'CLST' block, null when it
    // cannot be made.
    Handle resourceForm() const;
    ColourTableCore& colourTableCore() const { return store().colourTableCore; }
    TrapStore& trapStore() const { return store().traps; }
    ComponentIndex& componentIndex() { return componentIndex_; }
    const ComponentIndex& componentIndex() const { return componentIndex_; }
    // When a multi-ink definition replaces another: the inks only the new one has become
    // uses, those only the old one had are dropped.
    void updateComponentUses(const ColourResource& entry, const ColourDefinition& definition);
    void addComponentUsesOf(const ColourDefinition& definition, int16_t colourId);
    // Takes out the uses of a multi-ink colour's ink sources.
    void removeComponentUsesOfColour(const ColourResource& entry);
    // This index becomes the source's, for the ordinary colours of the source's list.
    void copyComponentIndex(const ColourListExchange& source);
    // Adds the uses of every multi-ink colour of the list; the index is not cleared first.
    void rebuildComponentIndex();
    const ColourResourceList& list() const { return list_; }
    ColourResourceList& list() { return list_; }
    PairTest checkColourPair = nullptr;         // null: the multi-ink colour and an ordinary ink colour are in the list
    RecordRefresh colourRecordOf = nullptr;

private:
    ColourStore& store() const;

    ColourResourceList& list_;
    ComponentIndex componentIndex_;
    int16_t colourErrorWord_ = 0;
    ColourTable* sourceLink_ = nullptr;
};

// Colours: ids 0 to 4000, 0 to 8 reserved under string list 7000; ascending id order.
class ColourResourceList : public ResourceList {
public:
    static constexpr uint32_t kLastColourId = 4000;
    static constexpr int32_t kLastReservedColour = 8;

    ColourResourceList();
    // A copy: the same ids and definitions, ink sources numbered afresh, the source's
    // table value, flag and core.
    ColourResourceList(const ColourResourceList& source);
    ~ColourResourceList() override;
    // The colour code's assignment: empties this list silently, adds every colour of the
    // source with its id in ascending id order, then takes the source's table state.
    void assignFrom(const ColourResourceList& source);

    int32_t count() const override { return static_cast<int32_t>(store_.colours.size()); }
    ResourceObject* resourceAtIndex(int32_t index) const override;
    int32_t resourceIndexOfId(int32_t id) const override;
    // Adds a copy of a definition; a colour without a name is named after the count.
    int32_t addColourDefinition(const ColourDefinition& definition, int32_t requestedId, int32_t* out) {
        return addRawRecord(&definition, requestedId, out);
    }
    // The first colour in id order with exactly this name, or end.
    int32_t findColourByName(const std::string& name) const { return findResourceByName(name); }
    bool isColourNameFree(const std::string& name) const { return findColourByName(name) == end(); }

    // The colour list's stream form belongs to the list's exchange with documents and
    // is not written here; these refuse rather than lose the definitions.
    TypedStream& readFromStream(TypedStream& stream) override;
    TypedStream& writeToStream(TypedStream& stream) override;

    ColourStore& store() { return store_; }
    const ColourStore& store() const { return store_; }
    ColourListExchange& exchange() { return exchange_; }
    const ColourListExchange& exchange() const { return exchange_; }
    // The change operation behind replaceColourDefinition.
    int32_t changeDefinition(ColourResource& entry, const ColourDefinition& definition, uint8_t notify) {
        return storeResourceRecord(entry, &definition, notify);
    }

protected:
    void insertEntry(ResourceObject* entry) override;
    void eraseEntry(int32_t position) override;
    int32_t setRecordData(int32_t position, const void* data) override;
    ResourceObject* makeFromRawRecord(const void* record) const override;
    ResourceObject* makeEmptyEntry() const override;
    int32_t rawRecordSize() const override { return 0; }

private:
    ColourStore store_;
    ColourListExchange exchange_;
};

// Adds a copy of every colour of the source, in id order and under the same id, to the
// target (whose colours stay), then takes the source's table settings and component index.
void copyAllColours(ColourResourceList& target, const ColourResourceList& source);
