/*
 * Keeps a list's colours by id, together with a name index, a pool of ink source ids and an index
 * from each ink to the colours that use it. The store owns the entries: adding one numbers its ink
 * sources and indexes its name, and erasing one takes it out of the map and the name index before
 * deleting it. The exchange changes a definition by copying it, bringing the component index up to
 * date against the old definition and only then handing the change to the list. The list class
 * maps positions to colours by their rank in id order and passes its insert and erase calls to the
 * store.
 */
#include "resources/colour_store.h"

#include <cstring>
#include <stdexcept>
#include <vector>

#include "fileformat/typed_stream.h"

namespace {

// Windows-1252 letters to lower case.
uint8_t foldCase(uint8_t c) {
    // The capitals from 0xC0 to 0xDE lie 0x20 below their small letters, except that 0xD7 is the
    // multiplication sign. The letters at 0x8A, 0x8C and 0x8E lie 0x10 below, and 0x9F pairs with
    // 0xFF. So 0xC4 becomes 0xE4 and 0x8A becomes 0x9A.
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<uint8_t>(c + 0x20);
    if (c == 0x8A || c == 0x8C || c == 0x8E) return static_cast<uint8_t>(c + 0x10);
    if (c == 0x9F) return 0xFF;
    return c;
}

// The index is keyed by name, so finding an id means going through it entry by entry; the result
// is end() when the id is not there.
template <class Map>
auto indexEntryOfId(Map& index, int16_t id) {
    for (auto at = index.begin(); at != index.end(); ++at)
        if (at->second == id) return at;
    return index.end();
}

// Negative ids stay out of the name index; nextColourByFlags can therefore take a negative start
// id to mean an end of the index.
constexpr bool indexable(int16_t id) { return id >= 0; }

}  // namespace

int32_t CStrCompareNoCase(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // The casts to unsigned make letters above 0x7F sort after the ASCII ones, whatever the
        // sign of char.
        const uint8_t x = foldCase(static_cast<uint8_t>(a[i])), y = foldCase(static_cast<uint8_t>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    // When one text begins with the other, the shorter comes first: "Red" against "red" gives 0,
    // "Red" against "Red 2" gives -1.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int32_t CStrCompare(const std::string& a, const std::string& b) {
    // Compares up to the first zero byte, and the result is brought to -1, 0 or 1 because strcmp
    // promises only a sign.
    const int r = std::strcmp(a.c_str(), b.c_str());
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Entries.

ColourResource::ColourResource(std::unique_ptr<ColourDefinition> definition) : definition(std::move(definition)) {}

// The definition is cloned, so each entry owns its own; an entry without one gives a copy without
// one.
ColourResource::ColourResource(const ColourResource& source)
    : ResourceObject(source), definition(source.definition ? source.definition->copyColourDefinition() : nullptr) {}

bool ColourResource::recordEquals(const ResourceObject& other) const {
    if (other.kind() != ResourceKind::colours) return false;
    const auto& o = static_cast<const ColourResource&>(other);
    // Two entries that both lack a definition are equal; one with and one without are not.
    // Otherwise type and name decide, and values or ink sources are not compared.
    if (!definition || !o.definition) return !definition && !o.definition;
    return definition->colourDefinitionType() == o.definition->colourDefinitionType() && name() == o.name();
}

// The store.

ColourStore::~ColourStore() {
    for (auto& [id, entry] : colours) delete entry;
}

// The records keep their order and content and only the ids change. If sources 4 and 9 get 12 and
// 13 from the pool, the record of 4 is then under 12 and that of 9 under 13, and the result is
// {12, 13}.
std::vector<int32_t> ColourStore::renumberInkSources(ColourDefinition& definition) {
    std::vector<InkSourceRecord> records;
    for (int32_t id = definition.firstInkSourceId(); id != 0; id = definition.nextInkSourceId(id)) {
        InkSourceRecord r;
        definition.inkSourceRecord(id, r);
        records.push_back(r);
    }
    // Every id is taken before the definition changes, so a pool that runs out leaves it whole.
    std::vector<int32_t> ids;
    for (size_t i = 0; i < records.size(); ++i) ids.push_back(inkSourceIdPool.allocate());
    definition.clearInkSources();
    for (size_t i = 0; i < records.size(); ++i) definition.addInkSourceRecord(ids[i], records[i]);
    return ids;
}

// Takes ownership of the entry. The id must be settled and free beforehand, since the map slot is
// simply set and an entry already there would not be deleted. The result is the new count less
// one, which is the colour's position only when its id is the highest.
int32_t ColourStore::addColour(ColourResource* entry) {
    ColourDefinition* d = entry->definition.get();
    if (d && d->colourDefinitionType() == ColourDefinitionType::multiInk) renumberInkSources(*d);
    colours[static_cast<uint32_t>(entry->id)] = entry;
    indexColourName(entry->name(), static_cast<int16_t>(entry->id));
    return static_cast<int32_t>(colours.size()) - 1;
}

void ColourStore::eraseColour(uint32_t id) {
    auto at = colours.find(id);
    if (at == colours.end()) return;
    // Kept before the erase, which makes the iterator invalid.
    ColourResource* entry = at->second;
    colours.erase(at);
    unindexColourId(static_cast<int16_t>(id));
    delete entry;
}

ColourResource* ColourStore::colourById(int32_t id) const {
    auto at = colours.find(static_cast<uint32_t>(id));
    return at == colours.end() ? nullptr : at->second;
}

void ColourStore::indexColourName(const std::string& name, int16_t id) {
    if (!indexable(id)) return;
    auto [from, to] = colourNameIndex.equal_range(name);
    // An entry of this id under the same name, case aside, is taken out first, so indexing a
    // colour twice leaves one entry, with the latest spelling. An entry under a different name is
    // not found here: a rename must call unindexColourId before this.
    for (auto at = from; at != to; ++at)
        if (at->second == id) {
            colourNameIndex.erase(at);
            break;
        }
    colourNameIndex.emplace(name, id);
}

void ColourStore::unindexColourId(int16_t id) {
    if (!indexable(id)) return;
    // Takes out one entry, which is enough while an id is indexed under a single name.
    auto at = indexEntryOfId(colourNameIndex, id);
    if (at != colourNameIndex.end()) colourNameIndex.erase(at);
}

int16_t ColourStore::findColourIdByName(const std::string& name, uint32_t flags) const {
    // The index is ordered without regard to case: an exact lookup takes the first entry
    // of the caseless range that has the very letters.
    auto [from, to] = colourNameIndex.equal_range(name);
    // With "Red" for id 5 ahead of "RED" for id 9, a search for "RED" gives 5 without the
    // exact-case flag and 9 with it.
    for (auto at = from; at != to; ++at)
        if (!(flags & kColourFlagExactCase) || CStrCompare(at->first, name) == 0) return at->second;
    return kNoColourId;
}

// Cursors.

ColourDefinition* ColourCursor::definition() const {
    // The cursor holds an id and no pointer, so a colour removed in the meantime gives null here.
    ColourResource* entry = id_ < 0 ? nullptr : store_->colourById(id_);
    return entry ? entry->definition.get() : nullptr;
}

void ColourCursor::next() {
    auto at = store_->colours.find(static_cast<uint32_t>(id_));
    // Ends at -1 after the last colour, and also when the cursor's own colour is gone, so step on
    // before removing the colour it stands at. With ids 1, 5 and 6, a cursor at 5 goes to 6 and
    // from there to -1.
    if (at == store_->colours.end() || ++at == store_->colours.end()) {
        id_ = -1;
        return;
    }
    id_ = static_cast<int32_t>(at->first);
}

void ColourCursor::previous() {
    auto at = store_->colours.find(static_cast<uint32_t>(id_));
    if (at == store_->colours.end() || at == store_->colours.begin()) {
        id_ = -1;
        return;
    }
    id_ = static_cast<int32_t>(std::prev(at)->first);
}

// The component index.

void ComponentIndex::addComponentUse(int16_t inkColourId, int16_t colourId) {
    // A pair is held once even when the colour has several sources of the same ink, so a single
    // removal ends the use.
    if (!uses(inkColourId, colourId)) entries_.emplace(inkColourId, colourId);
}

void ComponentIndex::removeComponentUse(int16_t inkColourId, int16_t colourId) {
    auto [from, to] = entries_.equal_range(inkColourId);
    for (auto at = from; at != to; ++at)
        if (at->second == colourId) {
            entries_.erase(at);
            return;
        }
}

std::vector<int16_t> ComponentIndex::coloursUsing(int16_t inkColourId) const {
    std::vector<int16_t> out;
    auto [from, to] = entries_.equal_range(inkColourId);
    for (auto at = from; at != to; ++at) out.push_back(at->second);
    return out;
}

void ColourListExchange::removeComponentUsesOfColour(const ColourResource& entry) {
    const ColourDefinition* d = entry.definition.get();
    if (!d || d->colourDefinitionType() != ColourDefinitionType::multiInk) return;
    // A second source of the same ink finds its pair already removed, which does nothing.
    for (int32_t id = d->firstInkSourceId(); id != 0; id = d->nextInkSourceId(id)) {
        InkSourceRecord r;
        d->inkSourceRecord(id, r);
        componentIndex_.removeComponentUse(r.inkColourId, static_cast<int16_t>(entry.id));
    }
}

void ColourListExchange::addComponentUsesOf(const ColourDefinition& d, int16_t colourId) {
    for (int32_t id = d.firstInkSourceId(); id != 0; id = d.nextInkSourceId(id)) {
        InkSourceRecord r;
        d.inkSourceRecord(id, r);
        componentIndex_.addComponentUse(r.inkColourId, colourId);
    }
}

// Must run while the entry still has its old definition, which may not be null, because the two
// are compared. Going from inks 5 and 6 to inks 6 and 7 adds the use of 7, removes that of 5 and
// leaves 6 alone.
void ColourListExchange::updateComponentUses(const ColourResource& entry, const ColourDefinition& definition) {
    const ColourDefinition& old = *entry.definition;
    const auto colourId = static_cast<int16_t>(entry.id);
    // Every ink the new definition brings is a use of it.
    for (int32_t id = definition.firstInkSourceId(); id != 0; id = definition.nextInkSourceId(id)) {
        InkSourceRecord r;
        definition.inkSourceRecord(id, r);
        if (old.inkSourceOfInk(r.inkColourId) == 0) componentIndex_.addComponentUse(r.inkColourId, colourId);
    }
    for (int32_t id = old.firstInkSourceId(); id != 0; id = old.nextInkSourceId(id)) {
        InkSourceRecord r;
        old.inkSourceRecord(id, r);
        if (definition.inkSourceOfInk(r.inkColourId) == 0) componentIndex_.removeComponentUse(r.inkColourId, colourId);
    }
}

void ColourListExchange::copyComponentIndex(const ColourListExchange& source) {
    // Clearing below would empty the source if both were the same exchange.
    if (&source == this) return;
    componentIndex_.clearComponentIndex();
    for (const auto& [id, colour] : source.list_.store().colours) {
        // Goes by the source's ordinary colours, so a use of an ink id that is no ordinary colour
        // there is not copied.
        if (!colour->definition || colour->definition->colourDefinitionType() != ColourDefinitionType::ordinary)
            continue;
        for (int16_t user : source.componentIndex_.coloursUsing(static_cast<int16_t>(id)))
            componentIndex_.addComponentUse(static_cast<int16_t>(id), user);
    }
}

void ColourListExchange::rebuildComponentIndex() {
    // The index is not cleared first. Since addComponentUse passes over pairs it has, only missing
    // uses are added.
    for (const auto& [id, colour] : store().colours) {
        const ColourDefinition* d = colour->definition.get();
        if (d && d->colourDefinitionType() == ColourDefinitionType::multiInk)
            addComponentUsesOf(*d, static_cast<int16_t>(id));
    }
}

void copyAllColours(ColourResourceList& target, const ColourResourceList& source) {
    // A list copied to itself would be added to while the loop runs over it.
    if (&target == &source) return;
    for (const auto& [id, colour] : source.store().colours) target.addResource(*colour, colour->id, nullptr);
    target.store().tableValue = source.store().tableValue;
    target.store().tableFlag = source.store().tableFlag;
    target.store().tableWord = source.store().tableWord;
    target.store().colourTableCore = source.store().colourTableCore;
    // Replaces the target's uses by pairs with the source's ids, so it relies on the colours
    // having been added under the ids asked for.
    target.exchange().copyComponentIndex(source.exchange());
}

bool ComponentIndex::uses(int16_t inkColourId, int16_t colourId) const {
    auto [from, to] = entries_.equal_range(inkColourId);
    for (auto at = from; at != to; ++at)
        if (at->second == colourId) return true;
    return false;
}

// The exchange.

ColourStore& ColourListExchange::store() const { return list_.store(); }

bool ColourListExchange::isLocked() const { return list_.listeners().isLocked(); }

void ColourListExchange::handInkSourcePool(ColourResource& entry) {
    // Hands over the address of the store's pool. readTablePart assigns to this same object, so
    // the pointer still holds after a read.
    if (entry.definition) entry.definition->takeInkSourceIdPool(&store().inkSourceIdPool);
}

int32_t ColourListExchange::colourCount() const { return list_.count(); }

ColourResource* ColourListExchange::colourById(int32_t id) const { return store().colourById(id); }

int16_t ColourListExchange::findColourIdByName(const std::string& name, uint32_t flags) const {
    return store().findColourIdByName(name, flags);
}

int16_t ColourListExchange::nextColourByFlags(int16_t startId, uint32_t flags, bool forward) {
    colourErrorWord_ = 0;
    const auto& index = store().colourNameIndex;
    if (index.empty()) return kNoColourId;
    auto at = index.begin();
    // A start id is left out of the search, which begins at its neighbour in the index. A negative
    // start id begins with the first entry going forward or the last going back.
    if (startId >= 0) {
        at = indexEntryOfId(index, startId);
        if (at == index.end()) {
            colourErrorWord_ = kColourErrorNoSuchColour;
            return kNoColourId;
        }
        if (forward) {
            ++at;
        } else {
            if (at == index.begin()) return kNoColourId;
            --at;
        }
    } else if (!forward) {
        at = std::prev(index.end());
    }
    for (;;) {
        if (at == index.end()) return kNoColourId;
        // Answers before the colour is looked up, so its definition and properties play no part.
        if (flags & kColourFlagAny) return at->second;
        ColourResource* colour = store().colourById(at->second);
        if (!colour || !colour->definition) {
            colourErrorWord_ = kColourErrorNoSuchColour;
            return kNoColourId;
        }
        const uint8_t p = colour->definition->propertyByte();
        const uint32_t q = colour->definition->stateWord();
        const bool a = q & 0x4, b = p & 0x80, c = p & 0x40;
        // Flag bits 0x1, 0x2 and 0x4 stand for a, b and c. With kColourFlagExactCase one property
        // that is asked for is enough; without it the colour may have no property that is not
        // asked for. For flag 0x2, a colour with a and b matches only in the first form, and a
        // colour with none of the three only in the second.
        const bool matches = (flags & kColourFlagExactCase)
                                 ? ((flags & 0x1) && a) || ((flags & 0x2) && b) || ((flags & 0x4) && c)
                                 : ((flags & 0x1) || !a) && ((flags & 0x2) || !b) && ((flags & 0x4) || !c);
        if (matches) return at->second;
        if (forward) {
            ++at;
        } else {
            // The first entry has nothing before it, and decrementing its iterator would be
            // undefined.
            if (at == index.begin()) return kNoColourId;
            --at;
        }
    }
}

ColourCursor ColourListExchange::newEmptyCursor() const { return ColourCursor(&store(), -1); }

ColourCursor ColourListExchange::newCursorAtFirst() const {
    const auto& colours = store().colours;
    return ColourCursor(&store(), colours.empty() ? -1 : static_cast<int32_t>(colours.begin()->first));
}

ColourCursor ColourListExchange::newCursorAt(int32_t id) const {
    // An id the store does not hold gives the same cursor as newEmptyCursor.
    return ColourCursor(&store(), store().colourById(id) ? id : -1);
}

void ColourListExchange::indexColourName(const std::string& name, int16_t id) { store().indexColourName(name, id); }

void ColourListExchange::unindexColourId(int16_t id) { store().unindexColourId(id); }

int32_t ColourListExchange::setColourDefinition(int32_t position, const ColourDefinition& definition) {
    auto* entry = static_cast<ColourResource*>(list_.resourceAtIndex(position));
    if (!entry) return kResourceDone;
    // Copied now, because the name is read from the definition, which is replaced below.
    const std::string oldName = entry->name();
    if (entry->listeners.isLocked()) return kResourceRefused;
    entry->definition = definition.copyColourDefinition();
    const std::string newName = entry->name();
    // A change of case alone counts as a new name here and puts the new spelling in the index. The
    // component uses are not handled here; replaceColourDefinition sees to them.
    if (newName != oldName) {
        store().unindexColourId(static_cast<int16_t>(entry->id));
        store().indexColourName(newName, static_cast<int16_t>(entry->id));
    }
    return kResourceDone;
}

int32_t ColourListExchange::replaceColourDefinition(ColourResource& entry, const ColourDefinition& definition, uint8_t notify) {
    const ColourDefinition* old = entry.definition.get();
    const bool oldMulti = old && old->colourDefinitionType() == ColourDefinitionType::multiInk;
    const bool newMulti = definition.colourDefinitionType() == ColourDefinitionType::multiInk;
    const auto colourId = static_cast<int16_t>(entry.id);
    // The uses are brought up to date before changeDefinition, while the old definition can still
    // be read. Two multi-ink definitions are compared ink by ink, a change of type removes or adds
    // all uses, and two ordinary ones need nothing.
    if (oldMulti && newMulti) {
        updateComponentUses(entry, definition);
    } else {
        if (oldMulti) removeComponentUsesOfColour(entry);
        if (newMulti) addComponentUsesOf(definition, colourId);
    }
    return list_.changeDefinition(entry, definition, notify);
}

int32_t ColourListExchange::addColourInkSource(int16_t colourId, int16_t inkColourId) {
    // A checkColourPair hook, when set, takes the place of the built-in test; 0 lets the pair
    // through. The built-in test wants two different colours that exist, the first multi-ink and
    // the second ordinary.
    const int32_t test = checkColourPair ? checkColourPair(list_, colourId, inkColourId) : [&] {
        ColourResource* colour = colourById(colourId);
        ColourResource* ink = colourById(inkColourId);
        const bool ok = colourId != inkColourId && colour && ink && colour->definition && ink->definition &&
                        colour->definition->colourDefinitionType() == ColourDefinitionType::multiInk &&
                        ink->definition->colourDefinitionType() == ColourDefinitionType::ordinary;
        return ok ? 0 : 1;
    }();
    if (test != 0) return 0;
    // Looked up again because a hook's answer does not show that the colour exists.
    ColourResource* colour = colourById(colourId);
    if (!colour || !colour->definition) return 0;
    // The new source goes into a copy, so the old definition is still there for
    // replaceColourDefinition to compare with.
    std::unique_ptr<ColourDefinition> clone = colour->definition->copyColourDefinition();
    const int32_t id = store().inkSourceIdPool.allocate();
    InkSourceRecord r;
    r.colourId = colourId;
    r.inkColourId = inkColourId;
    clone->addInkSourceRecord(id, r);
    if (replaceColourDefinition(*colour, *clone, 1) != kResourceDone) {
        // The id was never put to use, so it goes back to the pool.
        store().inkSourceIdPool.release(id);
        return 0;
    }
    // For a multi-ink colour replaceColourDefinition has recorded this use already, and adding it
    // again changes nothing.
    componentIndex_.addComponentUse(inkColourId, colourId);
    if (colourRecordOf) colourRecordOf(list_, colourId);
    return id;
}

void ColourListExchange::removeColourInkSource(int32_t inkSourceId) {
    const int32_t n = list_.count();
    for (int32_t i = 0; i < n; ++i) {
        auto* colour = static_cast<ColourResource*>(list_.resourceAtIndex(i));
        ColourDefinition* d = colour->definition.get();
        InkSourceRecord r;
        // Ink source ids come from the one pool of the store, so the first colour that holds the
        // id is taken as its only owner and the search stops there.
        if (!d || d->colourDefinitionType() != ColourDefinitionType::multiInk || !d->inkSourceRecord(inkSourceId, r))
            continue;
        const auto colourId = static_cast<int16_t>(colour->id);
        std::unique_ptr<ColourDefinition> clone = d->copyColourDefinition();
        clone->removeInkSourceRecord(inkSourceId);
        // A refused change keeps the ink source, and with it its id.
        if (replaceColourDefinition(*colour, *clone, 1) != kResourceDone) return;
        store().inkSourceIdPool.release(inkSourceId);
        if (colourRecordOf) colourRecordOf(list_, colourId);
        return;
    }
}

// The two ids change places: the index is keyed by the ink.
void ColourListExchange::dropInkUse(int16_t colourId, int16_t inkColourId) { componentIndex_.removeComponentUse(inkColourId, colourId); }

void ColourListExchange::writeTablePart(TypedStream& stream) const {
    // readTablePart reads these three in the same order, so the two methods must change together.
    stream.write(store().tableValue);
    store().inkSourceIdPool.write(stream);
    store().colourTableCore.write(stream);
}

void ColourListExchange::readTablePart(TypedStream& stream) {
    int32_t value = 0;
    stream.read(value);
    // Everything is read into locals first, so an exception on the way leaves the store as it was.
    // The new pool gets the bounds of the present one.
    SignedIdPool pool(store().inkSourceIdPool.first(), store().inkSourceIdPool.last());
    pool.read(stream);
    ColourTableCore core;
    core.read(stream);
    // Every ink source the list holds keeps its id out of the pool read.
    for (const auto& [id, colour] : store().colours) {
        // The colours must be in the store before this call, or their ink sources go unchecked. An
        // id that is in use but free in the pool could be given out a second time, so it rejects
        // the pool.
        ColourDefinition* d = colour->definition.get();
        for (int32_t s = d ? d->firstInkSourceId() : 0; s != 0; s = d->nextInkSourceId(s))
            if (pool.isFree(s)) throw IdPoolDamaged();
    }
    store().tableValue = value;
    store().inkSourceIdPool = std::move(pool);
    store().colourTableCore = std::move(core);
}

// The list.

namespace {
std::unique_ptr<IdAllocator> colourAllocator() {
    return std::make_unique<IdAllocator>(0, ColourResourceList::kLastColourId, 0, ColourResourceList::kLastReservedColour,
                                         ReservedNames{kColourNamesList, 0});
}
}  // namespace

ColourResourceList::ColourResourceList() : ResourceList(ResourceKind::colours, colourAllocator()), exchange_(*this) {}

ColourResourceList::ColourResourceList(const ColourResourceList& source)
    : ResourceList(ResourceKind::colours, source.idAllocator().clone()), exchange_(*this) {
    registryCopy(listeners(), source.listeners());
    for (const auto& [id, colour] : source.store_.colours) {
        // The entry is cloned and goes in under its old id, so the two lists share no definitions.
        auto* copy = new ColourResource(*colour);
        insertWithId(copy, colour->id, nullptr);
    }
    store_.tableValue = source.store_.tableValue;
    store_.tableFlag = source.store_.tableFlag;
    // The one table value that starts afresh in a copy; copyAllColours does carry it over.
    store_.tableWord = 0;
    // The copy's ink sources were numbered afresh: its own pool stays, not the source's.
    store_.colourTableCore = source.store_.colourTableCore;
    store_.traps.assignTrapStore(source.store_.traps);
}

ColourResourceList::~ColourResourceList() = default;

void ColourResourceList::assignFrom(const ColourResourceList& source) {
    // Emptying the list first would lose the source if both were the same.
    if (&source == this) return;
    removeAll(1);
    for (const auto& [id, colour] : source.store_.colours) addResource(*colour, colour->id, nullptr);
    // The ink source pool and tableWord are not taken over; this list keeps its own.
    store_.tableValue = source.store_.tableValue;
    store_.tableFlag = source.store_.tableFlag;
    store_.colourTableCore = source.store_.colourTableCore;
    store_.traps.assignTrapStore(source.store_.traps);
}

ResourceObject* ColourResourceList::resourceAtIndex(int32_t index) const {
    if (index < 0 || index >= count()) return nullptr;
    auto at = store_.colours.begin();
    // A position is the colour's rank in id order: with ids 0, 1, 5 and 8, position 2 is colour 5.
    // Adding or removing a lower id shifts it, and the walk takes time in proportion to index.
    std::advance(at, index);
    return at->second;
}

int32_t ColourResourceList::resourceIndexOfId(int32_t id) const {
    auto at = store_.colours.find(static_cast<uint32_t>(id));
    if (at == store_.colours.end()) return -1;
    return static_cast<int32_t>(std::distance(store_.colours.begin(), at));
}

void ColourResourceList::insertEntry(ResourceObject* entry) { store_.addColour(static_cast<ColourResource*>(entry)); }

void ColourResourceList::eraseEntry(int32_t position) {
    ResourceObject* entry = resourceAtIndex(position);
    if (entry) store_.eraseColour(static_cast<uint32_t>(entry->id));
}

int32_t ColourResourceList::setRecordData(int32_t position, const void* data) {
    // The data must be a pointer to ColourDefinition itself, not to a derived class, because a
    // cast back from void* makes no adjustment. It is not tested for null.
    return exchange_.setColourDefinition(position, *static_cast<const ColourDefinition*>(data));
}

ResourceObject* ColourResourceList::makeFromRawRecord(const void* record) const {
    auto* entry = new ColourResource(static_cast<const ColourDefinition*>(record)->copyColourDefinition());
    // The name is given to the copy, not to the caller's record. It uses the count before the
    // entry is added, so the first colour of an empty list becomes "Colour 0".
    if (entry->name().empty()) entry->definition->setColourDefinitionName("Colour " + std::to_string(count()));
    return entry;
}

// The entry has no definition yet, which is why code that goes through the colours tests for one.
ResourceObject* ColourResourceList::makeEmptyEntry() const { return new ColourResource(nullptr); }

TypedStream& ColourResourceList::readFromStream(TypedStream&) {
    // The general stream calls are closed for colours; the exchange's readTablePart and
    // writeTablePart handle the table's own values.
    throw std::logic_error("the colour list is read through its document exchange");
}

TypedStream& ColourResourceList::writeToStream(TypedStream&) {
    throw std::logic_error("the colour list is written through its document exchange");
}
