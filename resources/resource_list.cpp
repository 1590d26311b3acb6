/*
 * Keeps the resources of one kind in a list: an addition passes the list's lock and the handlers'
 * veto, gets an id from the allocator, and is then stored and its registry attached to the list's.
 * Changes and removals ask permission on the entry, then act through the container's virtual
 * setRecordData or eraseEntry, with handlers told before and after unless the removal is silent.
 * storeResourceRecord and removeAll share one busy flag, so a call to either from inside the
 * other's notifications answers done without acting. Records are compared bytewise on local copies
 * whose fields of no interest have first been made alike.
 */
#include "resources/resource_list.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "fileformat/typed_stream.h"
#include "modules/hook_bus.h"
#include "resources/colour_store.h"
#include "resources/output_styles.h"
#include "resources/record_streams.h"
#include "toolbox/interface_texts.h"
#include "toolbox/memory.h"
#include "toolbox/text_string.h"
#include "toolbox/object_refs.h"
#include "toolbox/resource_file_scope.h"
#include "toolbox/resources.h"

namespace {

// Runs f with the program's resource file current, when it is open; else on the chain.
template <class F>
void withProgramResources(F f) {
    // The scope object lives until f has returned, so the whole lookup runs under it.
    const ProgramResourcesScope program;
    f();
}

}  // namespace

std::string interfaceString(int32_t id) { return InterfaceStringText(id); }

std::string programListString(int16_t list, int16_t index) {
    // The buffer starts zeroed, so a lookup that writes nothing gives an empty string. A list
    // string has at most 255 characters, which leaves room for the terminator.
    char buffer[256] = {};
    withProgramResources([&] { LoadIndexedCString(buffer, list, index); });
    return buffer;
}

// Registries.

ResourceRegistry::ResourceRegistry(ResourceObject* resource) : OwnerBoundRegistry(resource, RegistryOwnerKind::resource) {}

ResourceRegistry::ResourceRegistry(ResourceObject* copy, const ResourceRegistry& source) : OwnerBoundRegistry(copy, source) {}

// An entry without a list is described with null tables. A copy made outside a list still answers
// the tables of its source's list, because the copy constructor takes the list pointer along.
void ResourceRegistry::describeOwner(OwnerDescription& out) const {
    const auto* resource = static_cast<const ResourceObject*>(owner());
    out.ownerKind = ownerKind();
    out.kind = static_cast<int32_t>(resource->kind());
    out.id = resource->id;
    out.tables = resource->list ? resource->list->tables() : nullptr;
}

bool ResourceList::ListRegistry::isLocked() const {
    // The question goes through the virtual isLockedFor, so a derived list can decide its own
    // lock. The cast holds because the constructor takes nothing but a ResourceList as owner.
    return static_cast<const ResourceList*>(owner())->isLockedFor(ownerKind());
}

void ResourceList::ListRegistry::describeOwner(OwnerDescription& out) const {
    out.ownerKind = ownerKind();
    static_cast<const ResourceList*>(owner())->describeInto(out);
}

// Entries.

ResourceObject::ResourceObject() : listeners(this) {}

// The copy carries the source's list and id without being in that list's container; insertWithId
// sets both afresh when it is inserted. removable returns to 1, so a copy of a protected entry can
// itself be removed.
ResourceObject::ResourceObject(const ResourceObject& source)
    : RootObject(), listeners(this, source.listeners), list(source.list), id(source.id), removable(1) {}

// A module may hold a reference to a resource object; it names nothing once the object goes.
ResourceObject::~ResourceObject() {
    if (ObjectHasRef(this)) ObjectRefRelease(this);
}

void ResourceObject::readRecordFromStream(TypedStream& stream) { stream.read(id); }

void ResourceObject::writeRecordToStream(TypedStream& stream) const { stream.write(id); }

namespace {

bool namesEqual(const char (&a)[kResourceNameField], const char (&b)[kResourceNameField]) {
    return TextEqualIgnoringCase(recordName(a), recordName(b));
}

// Copies bytes [offset, offset + length) of one record into another of the same type.
template <class Record>
void takeBytes(Record& into, const Record& from, size_t offset, size_t length) {
    // The range must lie inside the record. Offsets count from its first byte, so one copy can
    // span several neighbouring fields.
    std::memcpy(reinterpret_cast<char*>(&into) + offset, reinterpret_cast<const char*>(&from) + offset, length);
}

// Every byte within length counts, so callers must first even out whatever should not matter. A
// length below the record's size leaves the tail out.
template <class Record>
bool bytesEqual(const Record& a, const Record& b, size_t length = sizeof(Record)) {
    return std::memcmp(&a, &b, length) == 0;
}

// The records with fields of no meaning to the comparison made alike: the name (compared
// without regard to case by the callers), keyboard equivalents, reserved words and the
// byte-order word; a next style of -1 in the other record matches any.
template <class Record>
Record withOthersIgnoredParts(const Record& mine, const Record& theirs) {
    // The result is mine with the ignored parts taken from theirs, so it has to be compared with
    // theirs and not with the untouched mine.
    Record m = mine;
    takeBytes(m, theirs, 0, 70);   // name, keyboard equivalent, style flags
    takeBytes(m, theirs, 82, 6);   // reserved words and byte order
    // The test works one way: a next style of 7 in mine matches -1 in theirs, but -1 in mine
    // against 7 in theirs stays a difference. Swapping the arguments can therefore change the
    // answer.
    if (theirs.header.nextStyleId == kSelfStyleId) m.header.nextStyleId = kSelfStyleId;
    return m;
}

bool tabStopsEqual(const ParagraphStyleRecord& a, const ParagraphStyleRecord& b) {
    if (a.tabCount != b.tabCount) return false;
    const size_t bytes = size_t{a.tabCount} * sizeof(TabStop);
    // With no tabs on either side the handles do not matter, even if one is null and the other is
    // not.
    if (bytes == 0) return true;
    const Handle ha = Handle::fromRef(a.tabs), hb = Handle::fromRef(b.tabs);
    // Each handle must exist and be large enough for the count before its bytes are read. When one
    // is not, the tabs are equal only if both records name the same handle.
    if (!ha || !hb || HandleSize(ha) < static_cast<int64_t>(bytes) || HandleSize(hb) < static_cast<int64_t>(bytes))
        return ha == hb;
    return std::memcmp(*ha, *hb, bytes) == 0;
}

bool recordsSayTheSame(const HjSetRecord& a, const HjSetRecord& b) {
    HjSetRecord x = a, y = b;
    // The names are blanked in both copies because namesEqual judges them without regard to case;
    // left in place, names differing only in case would fail the byte comparison.
    std::memset(x.name, 0, sizeof x.name);
    std::memset(y.name, 0, sizeof y.name);
    return namesEqual(a.name, b.name) && bytesEqual(x, y);
}

bool recordsSayTheSame(const DashStripeRecord& a, const DashStripeRecord& b) {
    DashStripeRecord x = a, y = b;
    std::memset(x.name, 0, sizeof x.name);
    std::memset(y.name, 0, sizeof y.name);
    return namesEqual(a.name, b.name) && bytesEqual(x, y);
}

// The head and the first 28 levels; the last levels and the tail do not count.
constexpr size_t kListDefinitionComparedBytes = 516;

bool recordsSayTheSame(const ListDefinitionRecord& a, const ListDefinitionRecord& b) {
    ListDefinitionRecord x = a, y = b;
    std::memset(x.name, 0, sizeof x.name);
    std::memset(y.name, 0, sizeof y.name);
    // Only the top bit of this word counts: 0x8001 and 0x8000 compare equal, 0x0001 and 0x8001 do
    // not.
    x.word64 &= 0x8000;
    y.word64 &= 0x8000;
    return namesEqual(a.name, b.name) && bytesEqual(x, y, kListDefinitionComparedBytes);
}

// Bits 0, 2, 3 and 4 are compared; the others are ignored.
constexpr uint16_t kComparedCharFlags = 0x1D;

bool recordsSayTheSame(const CharacterStyleRecord& a, const CharacterStyleRecord& b) {
    CharacterStyleRecord m = withOthersIgnoredParts(a, b);
    takeBytes(m, b, 132, 8);  // two derived words and a derived value
    // The ignored bits come from b. With a at 0x03 and b at 0x01 the result is 0x01 and matches;
    // with a at 0x05 it stays 0x05 and differs.
    m.character.charFlags = (a.character.charFlags & kComparedCharFlags) | (b.character.charFlags & ~kComparedCharFlags);
    return namesEqual(a.header.name, b.header.name) && bytesEqual(m, b);
}

// The two top bits of the paragraph flags do not count.
constexpr uint16_t kIgnoredParagraphFlags = 0xC000;

bool recordsSayTheSame(const ParagraphStyleRecord& a, const ParagraphStyleRecord& b) {
    // Names and tabs must be tested before the copy is made, since it takes both from b and could
    // no longer show a difference. Tabs are compared by content because equal styles may keep them
    // behind different handles.
    if (!tabStopsEqual(a, b) || !namesEqual(a.header.name, b.header.name)) return false;
    ParagraphStyleRecord m = withOthersIgnoredParts(a, b);
    // Bytes 97 to 105 come from b, so the handle's own value cannot make two styles with the same
    // tabs differ.
    takeBytes(m, b, 97, 9);  // a reserved byte and the tab stops' resource, count and handle
    m.paragraphFlags = (a.paragraphFlags & ~kIgnoredParagraphFlags) | (b.paragraphFlags & kIgnoredParagraphFlags);
    takeBytes(m, b, 108, 1);
    takeBytes(m, b, 142, 4);
    takeBytes(m, b, 234, 2);
    return bytesEqual(m, b);
}

}  // namespace

// The local copy of b's record gets a's based-on, next-style and colour ids, so none of the three
// can make a difference here. The names are still compared, without regard to case.
bool settingsEqual(const CharacterStyleResource& a, const ResourceObject& b) {
    CharacterStyleRecord l = dynamic_cast<const CharacterStyleResource&>(b).record;
    l.header.basedOnId = a.record.header.basedOnId;
    l.header.nextStyleId = a.record.header.nextStyleId;
    l.character.colourId = a.record.character.colourId;
    return recordsSayTheSame(a.record, l);
}

bool settingsEqual(const ParagraphStyleResource& a, const ResourceObject& b) {
    // This is a bare record and not a ParagraphStyleResource, so no tab duplication or release
    // runs for it: its tabs are still b's.
    ParagraphStyleRecord l = dynamic_cast<const ParagraphStyleResource&>(b).record;
    l.header.basedOnId = a.record.header.basedOnId;
    l.header.nextStyleId = a.record.header.nextStyleId;
    l.characterStyleId = a.record.characterStyleId;
    l.hjSetId = a.record.hjSetId;
    l.firstRule.dashId = a.record.firstRule.dashId;
    l.secondRule.dashId = a.record.secondRule.dashId;
    return recordsSayTheSame(a.record, l);
}

bool ResourceObject::keyEquals(const ResourceObject& other) const {
    return other.kind() == kind() && TextEqualIgnoringCase(name(), other.name());
}

bool dashOrderedBefore(const DashResource& a, const DashResource& b) {
    // As a signed byte, 0xFF counts as -1 and orders before 0. Names of the same kind compare with
    // case, so B comes before a.
    const auto ka = static_cast<int8_t>(a.record.kind), kb = static_cast<int8_t>(b.record.kind);
    if (ka != kb) return ka < kb;
    return recordName(a.record.name) < recordName(b.record.name);
}

template <class Record, ResourceKind Kind, class Base>
void RecordResource<Record, Kind, Base>::readRecordFromStream(TypedStream& stream) {
    readRecordFields(stream, record);
    // The id follows the record, in the order writeRecordToStream uses.
    // ResourceList::readFromStream passes it on as the requested id, where -1 would mean any id.
    int32_t readId = -1;
    stream.read(readId);
    this->id = readId;
}

template <class Record, ResourceKind Kind, class Base>
void RecordResource<Record, Kind, Base>::writeRecordToStream(TypedStream& stream) const {
    writeRecordFields(stream, record);
    stream.write(this->id);
}

template <class Record, ResourceKind Kind, class Base>
bool RecordResource<Record, Kind, Base>::recordEquals(const ResourceObject& other) const {
    // The kind identifies the class, which is what makes the static_cast below valid; without this
    // test another kind's bytes would be read as this record.
    if (other.kind() != Kind) return false;
    return recordsSayTheSame(record, static_cast<const RecordResource&>(other).record);
}

template <class Record, ResourceKind Kind, class Base>
bool RecordResource<Record, Kind, Base>::keyEquals(const ResourceObject& other) const {
    // Dashes are the same entry when neither orders before the other, so kind byte and exact name
    // must both agree. Two dashes whose names differ only in case are thus distinct, while for the
    // other kinds here they are the same entry.
    if constexpr (Kind == ResourceKind::dashes) {
        if (other.kind() != Kind) return false;
        const auto& b = static_cast<const DashResource&>(other);
        return !dashOrderedBefore(*this, b) && !dashOrderedBefore(b, *this);
    } else {
        return ResourceObject::keyEquals(other);
    }
}

template <class Record, ResourceKind Kind, class Base>
std::string RecordResource<Record, Kind, Base>::name() const {
    // Style records keep the name in their common header, the others at the top level; the choice
    // is made at compile time from the record's fields.
    if constexpr (requires { record.header.name; })
        return recordName(record.header.name);
    else
        return recordName(record.name);
}

// The member bodies live in this source file, so each record type needs its instantiation here. A
// new kind without one fails to link where its members are used.
template class RecordResource<CharacterStyleRecord, ResourceKind::characterStyles, IndirectRecordResource>;
template class RecordResource<ParagraphStyleRecord, ResourceKind::paragraphStyles, IndirectRecordResource>;
template class RecordResource<DashStripeRecord, ResourceKind::dashes>;
template class RecordResource<HjSetRecord, ResourceKind::hyphenationSets>;
template class RecordResource<ListDefinitionRecord, ResourceKind::listDefinitions>;


// The base copies the record with raw's tab handle in it. Duplicating it at once gives the entry a
// handle of its own, so that the destructor does not release one that belongs to raw's holder.
ParagraphStyleResource::ParagraphStyleResource(const ParagraphStyleRecord& raw) : RecordResource(raw) {
    duplicateParagraphTabs(record);
}

// Both entries would otherwise release the same handle.
ParagraphStyleResource::ParagraphStyleResource(const ParagraphStyleResource& source) : RecordResource(source) {
    duplicateParagraphTabs(record);
}

ParagraphStyleResource::~ParagraphStyleResource() { releaseParagraphTabs(record); }

// Handlers.

ResourceListHandler::~ResourceListHandler() = default;
// The defaults grant every change and ignore every notice, so a handler overrides only what it
// watches. KeyedListHandler lets changes pass by overriding none of them.
bool ResourceListHandler::allowChange(ResourceList&, int32_t) { return true; }
bool ResourceListHandler::allowAdd(ResourceList&) { return true; }
bool ResourceListHandler::allowRemove(ResourceList&, int32_t) { return true; }
void ResourceListHandler::willRemove(ResourceList&, int32_t, int32_t) {}
void ResourceListHandler::removed(ResourceList&, int32_t, int32_t) {}
void ResourceListHandler::willChange(ResourceList&, int32_t, const void*, uint8_t) {}
void ResourceListHandler::changed(ResourceList&, int32_t, uint8_t) {}
void ResourceListHandler::added(ResourceList&, int32_t) {}

// Id allocation.

IdAllocator::IdAllocator(uint32_t first, uint32_t last, int32_t firstReserved, int32_t lastReserved, ReservedNames names)
    : pool(first, last), firstReserved(firstReserved), lastReserved(lastReserved), names(names) {
    // A negative end means no reserved ids. Without this exit, -1 would become the largest
    // unsigned value and the loop would empty the whole pool.
    if (lastReserved < 0) return;
    // Ids are drawn until the pool's lowest lies beyond the reserved range or the last reserved id
    // has come out. Emptiness is tested first because a pool may be smaller than its reserved
    // range.
    while (!pool.intervals().empty() && pool.intervals().begin()->first <= static_cast<uint32_t>(lastReserved))
        if (pool.allocate() >= static_cast<uint32_t>(lastReserved)) break;
}

std::string IdAllocator::defaultName(int32_t id) const {
    if (!isReserved(id)) return {};
    // One interface string serves all reserved ids and takes precedence over the string list.
    if (names.interfaceString) return interfaceString(names.interfaceString);
    if (!names.stringList) return {};
    // List strings count from 1 and ids may start at 0: dash id 0 reads string 1 and id 10 reads
    // string 11.
    return programListString(names.stringList, static_cast<int16_t>(id + 1));
}

// The match is exact, with case, and the lowest matching id wins. Each step may look the name up
// in the resources again.
int32_t IdAllocator::reservedIdFor(const std::string& name) const {
    if (lastReserved < 0) return -1;
    for (int32_t i = firstReserved; i <= lastReserved; ++i)
        if (defaultName(i) == name) return i;
    return -1;
}

int32_t IdAllocator::assignId(const std::string& name, int32_t requestedId, const ResourceList& list) {
    // An entry bearing a built-in name gets that name's reserved id even when the caller asked for
    // any.
    if (requestedId == -1) requestedId = reservedIdFor(name);
    // A reserved id is given while no entry has it; the pool never holds reserved ids.
    if (requestedId != -1 && isReserved(requestedId)) {
        if (!list.containsId(requestedId)) return requestedId;
        // A reserved id in use falls back to any free one. An ordinary id in use is treated
        // differently: reserve throws and the answer is -1, which the add methods turn into
        // kResourceNoId.
        requestedId = -1;
    }
    try {
        if (requestedId == -1) return static_cast<int32_t>(pool.allocate());
        return static_cast<int32_t>(pool.reserve(static_cast<uint32_t>(requestedId)));
    } catch (const IdPoolEmpty&) {
        return -1;
    } catch (const IdOutOfRange&) {
        return -1;
    } catch (const IdNotFree&) {
        return -1;
    }
}

void IdAllocator::release(int32_t id) {
    // Reserved ids stay out of the pool. They become available again simply because the list no
    // longer contains them.
    if (!isReserved(id)) pool.release(static_cast<uint32_t>(id));
}

// Lists.

ResourceList::ResourceList(ResourceKind kind, std::unique_ptr<IdAllocator> allocator)
    : kind_(kind), idAllocator_(std::move(allocator)), listeners_(this) {}

ResourceList::~ResourceList() = default;

int32_t ResourceList::resourceIndexOfId(int32_t id) const {
    const int32_t n = count();
    for (int32_t i = 0; i < n; ++i)
        if (resourceAtIndex(i)->id == id) return i;
    return -1;
}

int32_t ResourceList::findResourceById(int32_t id) const {
    const int32_t at = resourceIndexOfId(id);
    return at < 0 ? end() : at;
}

ResourceObject* ResourceList::findResourceByIdOrFallback(int32_t id, int32_t fallbackId) const {
    int32_t at = resourceIndexOfId(id);
    if (at < 0) at = resourceIndexOfId(fallbackId);
    return at < 0 ? nullptr : resourceAtIndex(at);
}

int32_t ResourceList::findResourceByName(const std::string& name) const {
    const int32_t n = count();
    for (int32_t i = 0; i < n; ++i)
        if (resourceAtIndex(i)->name() == name) return i;
    return n;
}

bool resourceNameFreeAmong(int32_t count, const std::function<const ResourceObject*(int32_t)>& at,
                           const std::string& name, int32_t skip, int32_t* holder) {
    for (int32_t i = 0; i < count; ++i) {
        // skip lets an entry keep its own name during the test; -1 equals no index, so then all
        // entries are tested.
        if (i == skip) continue;
        if (const ResourceObject* entry = at(i); entry && TextEqualIgnoringCase(entry->name(), name)) {
            if (holder) *holder = i;
            return false;
        }
    }
    return true;
}

bool ResourceList::isResourceNameFree(const std::string& name, int32_t skip, int32_t* holder) const {
    return resourceNameFreeAmong(count(), [this](int32_t i) { return resourceAtIndex(i); }, name, skip, holder);
}

void ResourceList::describeInto(OwnerDescription& out) const {
    out.kind = kind();
    out.tables = tables_;
}

bool ResourceList::isLockedFor(int32_t) const { return !registryPermits(listeners_, kRegistryModeChange); }

// The return type of f picks the behaviour at compile time: a bool is a vote and the first false
// ends the round, anything else is a notice to every handler still registered. A handler added
// during the round is first reached in the next one.
template <class F>
bool ResourceList::eachHandler(F f) {
    // A snapshot, each handler looked up again before its call: a handler may remove
    // itself or another while it runs.
    const std::vector<ResourceListHandler*> snapshot(handlers_.begin(), handlers_.end());
    for (ResourceListHandler* h : snapshot) {
        // Only the pointer's value is looked up, since a handler removed meanwhile may already be
        // deleted.
        if (!handlers_.count(h)) continue;
        if constexpr (std::is_same_v<decltype(f(h)), bool>) {
            if (!f(h)) return false;
        } else {
            f(h);
        }
    }
    return true;
}

void ResourceList::tellHandlers(const std::function<void(ResourceListHandler*)>& f) { eachHandler(f); }

bool ResourceList::mayAdd() {
    // A locked list answers at once, without asking the handlers.
    if (listeners_.isLocked()) return false;
    return eachHandler([&](ResourceListHandler* h) { return h->allowAdd(*this); });
}

bool ResourceList::mayRemove(ResourceObject& entry) {
    if (!entry.removable || entry.listeners.isLocked()) return false;
    // The id is copied out before handlers run, so the lambda does not touch the entry again.
    const int32_t id = entry.id;
    return eachHandler([&](ResourceListHandler* h) { return h->allowRemove(*this, id); });
}

bool ResourceList::mayChangeRecord(ResourceObject& entry) {
    if (entry.listeners.isLocked()) return false;
    const int32_t id = entry.id;
    return eachHandler([&](ResourceListHandler* h) { return h->allowChange(*this, id); });
}

void ResourceList::insertWithId(ResourceObject* entry, int32_t id, int32_t* out) {
    entry->list = this;
    // List and id are set before insertion, so the container's insertEntry can already rely on
    // them.
    entry->id = id;
    insertEntry(entry);
    // The container decides where the entry goes, so its position is looked up afterwards.
    const int32_t at = resourceIndexOfId(id);
    if (out) *out = at;
    // The registry is attached only if the lookup by id leads back to this very entry, not to
    // another one with the same id.
    if (entry->kind() == resourceKind() && at >= 0 && resourceAtIndex(at) == entry)
        attachRegistry(entry->listeners, listeners_, kRegistryModeChange);
}

int32_t ResourceList::addResource(const ResourceObject& source, int32_t requestedId, int32_t* out) {
    if (out) *out = end();
    // An entry of another kind would be read as this kind's record.
    if (source.kind() != resourceKind()) return kResourceRefused;
    // Permission comes before the id, so a refused addition uses none up.
    if (!mayAdd()) return kResourceRefused;
    const int32_t id = idAllocator_->assignId(source.name(), requestedId, *this);
    if (id == -1) return kResourceNoId;
    // The caller keeps the source; the list owns this copy.
    ResourceObject* entry = source.copy();
    insertWithId(entry, id, out);
    // Handlers hear of the addition before afterAdd runs. For styles, afterAdd may store a
    // corrected next style, which brings a further pair of change notices.
    eachHandler([&](ResourceListHandler* h) { h->added(*this, id); });
    afterAdd(&source, nullptr, *entry);
    // The position is looked up again because handlers may have rearranged the list since
    // insertion.
    if (out) *out = resourceIndexOfId(id);
    return kResourceDone;
}

int32_t ResourceList::addRawRecord(const void* record, int32_t requestedId, int32_t* out) {
    if (out) *out = end();
    if (!mayAdd()) return kResourceRefused;
    // The entry is made first because assignId needs its name. The unique_ptr frees it if no id
    // can be given; after release it belongs to the list. On this route allowAdd is asked but
    // added is not called.
    std::unique_ptr<ResourceObject> made(makeFromRawRecord(record));
    const int32_t id = idAllocator_->assignId(made->name(), requestedId, *this);
    if (id == -1) return kResourceNoId;
    ResourceObject* entry = made.release();
    insertWithId(entry, id, out);
    afterAdd(nullptr, record, *entry);
    if (out) *out = resourceIndexOfId(id);
    return kResourceDone;
}

void ResourceList::afterAdd(const ResourceObject*, const void*, ResourceObject&) {}

int32_t ResourceList::storeResourceRecord(ResourceObject& entry, const void* data, uint8_t notify) {
    if (!mayChangeRecord(entry)) return kResourceRefused;
    // The flag covers the whole list, not one entry: a store on any entry from within a
    // notification is dropped and still answers done.
    if (busy_) return kResourceDone;
    busy_ = 1;
    const int32_t id = entry.id;
    const int32_t position = findResourceById(id);
    eachHandler([&](ResourceListHandler* h) { h->willChange(*this, id, data, notify); });
    // An entry that is not in the list is not written to, though handlers are told and the answer
    // is done.
    const int32_t result = position < end() ? setRecordData(position, data) : kResourceDone;
    eachHandler([&](ResourceListHandler* h) { h->changed(*this, id, notify); });
    busy_ = 0;
    return result;
}

// Permission is not asked here; removeResource and removeAll do that beforehand. A replacement of
// -1 is passed on as 0, and a position outside the list does nothing.
void ResourceList::removeRecord(int32_t position, int32_t replacementId, uint8_t silent) {
    if (replacementId == -1) replacementId = 0;
    if (position < 0 || position >= end()) return;
    // The id is kept because the entry no longer exists when the later notices go out.
    const int32_t id = resourceAtIndex(position)->id;
    if (!silent) eachHandler([&](ResourceListHandler* h) { h->willRemove(*this, id, replacementId); });
    idAllocator_->release(id);
    // A handler may have changed the list: remove the entry with the id, wherever it is now.
    const int32_t at = resourceIndexOfId(id);
    if (at >= 0) eraseEntry(at);
    // Silent removal leaves out willRemove, the hook and removed alike.
    if (silent) return;
    // The block and its object reference are made only when some module listens.
    if (countHookHandlers(kResourceRemovedHook) > 0) {
        ResourceRemovedBlock block;
        block.tables = ObjectRefOf(tables_);
        block.kind = hookKind();
        block.removedId = id;
        block.replacementId = replacementId;
        callHookHandlers(kHookAllModules, kResourceRemovedHook, &block, 0, nullptr);
    }
    eachHandler([&](ResourceListHandler* h) { h->removed(*this, id, replacementId); });
}

int32_t ResourceList::removeResource(ResourceObject*& entry, int32_t replacementId) {
    // The entry is sought by address and not dereferenced until found, so a null or outdated
    // pointer matches nothing and answers done, with the reference left as it was.
    int32_t at = -1;
    const int32_t n = count();
    for (int32_t i = 0; i < n && at < 0; ++i)
        if (resourceAtIndex(i) == entry) at = i;
    if (at < 0) return kResourceDone;
    if (!mayRemove(*entry)) return kResourceRefused;
    removeRecord(at, replacementId, 0);
    entry = nullptr;
    return kResourceDone;
}

int32_t ResourceList::removeAll(uint8_t silent) {
    // All entries are asked about before the first one goes, so a single refusal leaves the list
    // whole. A silent call skips the questions and also removes entries whose removable is 0.
    if (!silent) {
        const int32_t n = count();
        for (int32_t i = 0; i < n; ++i)
            if (!mayRemove(*resourceAtIndex(i))) return kResourceRefused;
    }
    if (busy_) return kResourceDone;
    // While this is set, handlers called during the removals cannot store records in the list.
    busy_ = 1;
    while (!isEmpty()) removeRecord(0, -1, silent);
    busy_ = 0;
    return kResourceDone;
}

int32_t ResourceList::addRawRecordsFromHandle(Handle handle) {
    // The refusal comes before the handle is looked at, so a locked list answers 13 even for a
    // null handle.
    if (!mayAdd()) return kResourceRefused;
    const int32_t size = rawRecordSize();
    if (!handle || size <= 0) return kResourceDone;
    // Division drops an incomplete last record: with records of 100 bytes, a handle of 250 gives
    // 2.
    const int32_t records = HandleSize(handle) / size;
    int32_t result = kResourceDone;
    std::vector<uint8_t> record(static_cast<size_t>(size));
    for (int32_t i = 0; i < records; ++i) {
        // Copied out first: the addition may move the handle's block.
        std::memcpy(record.data(), *handle + static_cast<int64_t>(i) * size, static_cast<size_t>(size));
        // Each record gets an id by its name or from the pool. A later success replaces an earlier
        // failure in the result: if the second of three fails and the third is stored, the answer
        // is 0.
        result = addRawRecord(record.data(), -1, nullptr);
    }
    return result;
}

void ResourceList::addKeyedHandler(int32_t key) {
    // keyedHandlers_ owns the handler and handlers_ only points at it. For a key already present
    // the existing handler stays and the new one is discarded.
    auto [at, inserted] = keyedHandlers_.try_emplace(key, std::make_unique<KeyedListHandler>(key));
    if (inserted) handlers_.insert(at->second.get());
}

void ResourceList::removeKeyedHandler(int32_t key) {
    auto at = keyedHandlers_.find(key);
    if (at == keyedHandlers_.end()) return;
    // The pointer must leave handlers_ first, as erasing the map entry deletes the handler.
    handlers_.erase(at->second.get());
    keyedHandlers_.erase(at);
}

TypedStream& ResourceList::readFromStream(TypedStream& stream) {
    // One temporary entry serves for the whole stream, because addResource stores a copy of it
    // each time.
    std::unique_ptr<ResourceObject> temporary(makeEmptyEntry());
    // Emptying the list first also gives its ordinary ids back, so the ids read from the stream
    // can be assigned again.
    removeAll(1);
    int32_t n = 0;
    stream.read(n);
    for (int32_t i = 0; i < n; ++i) {
        temporary->readRecordFromStream(stream);
        // A repeated ordinary id is skipped, while a repeated reserved id gets a free one from the
        // pool.
        addResource(*temporary, temporary->id, nullptr);
    }
    return stream;
}

TypedStream& ResourceList::writeToStream(TypedStream& stream) {
    const int32_t n = count();
    stream.write(n);
    for (int32_t i = 0; i < n; ++i) resourceAtIndex(i)->writeRecordToStream(stream);
    return stream;
}

// Vector lists.

template <class Entry>
int32_t ResourceRecordVector<Entry>::setRecordData(int32_t position, const void* data) {
    auto* entry = static_cast<Entry*>((*this)[position]);
    // The lock is tested again although storeResourceRecord asked already, since a willChange
    // handler may have set it in between.
    if (entry->listeners.isLocked()) return kResourceRefused;
    using Record = typename Entry::RecordType;
    const auto* incoming = static_cast<const Record*>(data);
    if constexpr (std::is_same_v<Record, ParagraphStyleRecord>) {
        if (incoming == &entry->record) return kResourceDone;
        // A different handle means new tabs: the old ones are released before the overwrite loses
        // them, and the incoming ones are duplicated because they stay with their holder. With the
        // same handle the plain copy below suffices; releasing it would free the tabs the incoming
        // record names.
        if (incoming->tabs != entry->record.tabs) {
            releaseParagraphTabs(entry->record);
            entry->record = *incoming;
            duplicateParagraphTabs(entry->record);
            return kResourceDone;
        }
    }
    if constexpr (std::is_trivially_copyable_v<Record>)
        std::memmove(&entry->record, incoming, sizeof(Record));
    else if (incoming != &entry->record)
        entry->record = *incoming;
    return kResourceDone;
}

template <class Entry>
VectorResourceList<Entry>::~VectorResourceList() {
    // The derived destructor runs before the base's, so entries go while the list's registry, to
    // which theirs were attached, still exists.
    for (ResourceObject* entry : records_) delete entry;
}

template <class Entry>
void VectorResourceList<Entry>::eraseEntry(int32_t position) {
    ResourceObject* entry = records_[position];
    // The pointer leaves the vector before the entry is deleted, so the list does not show a dead
    // entry while the destructor runs.
    records_.erase(records_.begin() + position);
    delete entry;
}

// Every vector list's entry class, so that other files can use them.
#define GALLEY_VECTOR_LIST(Entry)              \
    template class ResourceRecordVector<Entry>; \
    template class VectorResourceList<Entry>;
GALLEY_VECTOR_LIST(CharacterStyleResource)
GALLEY_VECTOR_LIST(ParagraphStyleResource)
GALLEY_VECTOR_LIST(DashResource)
GALLEY_VECTOR_LIST(HyphenationSetResource)
GALLEY_VECTOR_LIST(ListDefinitionResource)
GALLEY_VECTOR_LIST(OutputSettingsDocument)
#undef GALLEY_VECTOR_LIST

namespace {
// The largest int32_t value, so an id from the pool stays non-negative when cast and cannot
// collide with -1.
constexpr uint32_t kLastId = 0x7FFFFFFF;

// A style that names itself as its next style keeps doing so under its new id.
template <class Entry, class Store>
void keepNextStyleOnSelf(const ResourceObject* source, const void* raw, ResourceObject& entry, Store store) {
    using Record = typename Entry::RecordType;
    auto& added = static_cast<Entry&>(entry);
    // addRawRecord passes raw and a null source; addResource does the reverse.
    if (raw) {
        const auto& given = *static_cast<const Record*>(raw);
        // The record still says -1 here; the list's store method puts the entry's id in its place.
        if (given.header.nextStyleId == kSelfStyleId) store(added, given);
        return;
    }
    const auto& from = static_cast<const Entry&>(*source);
    const int32_t next = from.record.header.nextStyleId;
    // A source with id 4 and next style 4, added as 9, gets next style 9. If the copy kept id 4
    // its next style is already right and nothing is stored.
    if (next == kSelfStyleId || (next == from.id && added.record.header.nextStyleId != added.id)) {
        // The copy starts from the added record and not from the source, so a paragraph style
        // keeps its own tab handle and setRecordData has no tabs to replace.
        Record copy = added.record;
        copy.header.nextStyleId = added.id;
        store(added, copy);
    }
}

template <class Record>
Record withOwnNextStyle(const ResourceObject& entry, const Record& data) {
    Record copy = data;
    if (copy.header.nextStyleId == kSelfStyleId) copy.header.nextStyleId = entry.id;
    return copy;
}
}  // namespace

// The pool starts at 1, so 0 is not handed out.
CharacterStyleList::CharacterStyleList()
    : VectorResourceList(ResourceKind::characterStyles,
                         std::make_unique<IdAllocator>(1, kLastId, 1, 1, ReservedNames{0, kDefaultStyleNameString})) {}

ParagraphStyleList::ParagraphStyleList()
    : VectorResourceList(ResourceKind::paragraphStyles,
                         std::make_unique<IdAllocator>(1, kLastId, 1, 1, ReservedNames{0, kDefaultStyleNameString})) {}

DashStyleList::DashStyleList()
    : VectorResourceList(ResourceKind::dashes,
                         std::make_unique<IdAllocator>(0, kLastId, 0, 10, ReservedNames{kDashNamesList, 0})) {}

// Ids 0 to 5 take strings 1 to 6 of the list as their names.
HyphenationSetList::HyphenationSetList()
    : VectorResourceList(ResourceKind::hyphenationSets,
                         std::make_unique<IdAllocator>(0, kLastId, 0, 5, ReservedNames{kHyphenationNamesList, 0})) {}

// The -1 bounds switch reserved ids off, so the empty names are not consulted.
ListDefinitionList::ListDefinitionList()
    : VectorResourceList(ResourceKind::listDefinitions,
                         std::make_unique<IdAllocator>(0, kLastId, -1, -1, ReservedNames{})) {}

void ListDefinitionList::sortByName() {
    auto& entries = records_;
    for (auto front = entries.begin(); front != entries.end(); ++front) {
        auto smallest = front;
        for (auto it = front + 1; it != entries.end(); ++it)
            if (CStrCompareNoCase((*it)->name(), (*smallest)->name()) < 0) smallest = it;
        std::iter_swap(front, smallest);
    }
}

int32_t CharacterStyleList::storeCharacterStyle(ResourceObject& entry, const CharacterStyleRecord& data, uint8_t notify) {
    // The id is filled in before the store, so willChange handlers already see the real next
    // style.
    const CharacterStyleRecord copy = withOwnNextStyle(entry, data);
    return storeResourceRecord(entry, &copy, notify);
}

void CharacterStyleList::afterAdd(const ResourceObject* source, const void* raw, ResourceObject& entry) {
    keepNextStyleOnSelf<CharacterStyleResource>(source, raw, entry, [&](ResourceObject& e, const CharacterStyleRecord& r) {
        storeCharacterStyle(e, r, 1);
    });
}

int32_t ParagraphStyleList::storeParagraphStyle(ResourceObject& entry, const ParagraphStyleRecord& data, uint8_t notify) {
    // The copy still names the tabs of data; setRecordData duplicates them if they are not the
    // entry's own.
    const ParagraphStyleRecord copy = withOwnNextStyle(entry, data);
    return storeResourceRecord(entry, &copy, notify);
}

void ParagraphStyleList::afterAdd(const ResourceObject* source, const void* raw, ResourceObject& entry) {
    keepNextStyleOnSelf<ParagraphStyleResource>(source, raw, entry, [&](ResourceObject& e, const ParagraphStyleRecord& r) {
        storeParagraphStyle(e, r, 1);
    });
}

// The cloned pool already counts the source's ids as taken, so entries go in through insertWithId;
// addResource would fail to reserve their ordinary ids again. Neither handlers nor locks are
// asked.
DashStyleList::DashStyleList(const DashStyleList& source)
    : VectorResourceList(ResourceKind::dashes, source.idAllocator().clone()) {
    registryCopy(listeners(), source.listeners());
    const int32_t n = source.count();
    for (int32_t i = 0; i < n; ++i) {
        // The copy brings the source's id but also its list pointer, which insertWithId turns to
        // the new list.
        ResourceObject* entry = source.resourceAtIndex(i)->copy();
        insertWithId(entry, entry->id, nullptr);
    }
}
