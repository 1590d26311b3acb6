/*
 * Lets the resources of a list be edited as copies and written back in one go. copyListIntoSession
 * fills a session under the list's ids; edits then change, add or remove entries there, and
 * applyEditSession plays additions, changes and removals into a list in that order. The ids tie
 * both sides together, so the pool reserves the list's ids before it gives out new ones. The
 * session owns its entries, those in deletedEntries included. SessionRecord compares and assigns
 * the data, with paragraph styles and colours treated apart because their records lead to further
 * memory.
 */
#include "resources/edit_session.h"

#include <cstring>
#include <type_traits>

#include "resources/resource_usage.h"

// Records.

template <class Entry>
bool SessionRecord<Entry>::same(const Entry& entry, const void* record) {
    // The pointer carries no kind, so it has to lead to a Record of this Entry. setEntryData sees
    // to that by going through recordOf, which answers null for a resource of another kind.
    const auto& given = *static_cast<const Record*>(record);
    if constexpr (std::is_same_v<Record, ParagraphStyleRecord>) {
        // The tab stops are compared by what they hold, not by the handle that holds them.
        Record mine = entry.record;
        Record theirs = given;
        if (mine.tabCount != theirs.tabCount) return false;
        const Handle a = Handle::fromRef(mine.tabs), b = Handle::fromRef(theirs.tabs);
        const size_t tabBytes = size_t{mine.tabCount} * sizeof(TabStop);
        if (tabBytes) {
            if (!a || !b || HandleSize(a) < static_cast<int64_t>(tabBytes) || HandleSize(b) < static_cast<int64_t>(tabBytes))
                return a == b;
            if (std::memcmp(*a, *b, tabBytes) != 0) return false;
        }
        // Only the local copies lose their handle fields. Two styles with the same 3 tab stops in
        // different handles have passed the comparison above, and would otherwise still differ
        // here by the handle values alone.
        mine.tabs = theirs.tabs = 0;
        return std::memcmp(&mine, &theirs, sizeof(Record)) == 0;
    } else {
        return std::memcmp(&entry.record, &given, sizeof(Record)) == 0;
    }
}

template <class Entry>
void SessionRecord<Entry>::assign(Entry& entry, const void* record) {
    const auto* incoming = static_cast<const Record*>(record);
    if (incoming == &entry.record) return;
    if constexpr (std::is_same_v<Record, ParagraphStyleRecord>) {
        // The entry keeps a tab handle of its own, as a list's entry does.
        const uint32_t own = entry.record.tabs;
        Record copy = *incoming;
        // A record that names another handle gets the old stops released, its fields copied and
        // the stops it brought duplicated. When it names the entry's own handle, a release would
        // destroy the very stops being assigned, so just the fields are copied.
        if (copy.tabs != own) {
            releaseParagraphTabs(entry.record);
            entry.record = copy;
            duplicateParagraphTabs(entry.record);
        } else {
            entry.record = copy;
        }
    } else {
        std::memmove(&entry.record, incoming, sizeof(Record));
    }
}

bool SessionRecord<ColourResource>::same(const ColourResource& entry, const void* record) {
    const auto* definition = static_cast<const ColourDefinition*>(record);
    if (!definition) return !entry.definition;
    // recordEquals compares two resources, so the bare definition is wrapped in one. It gets a
    // copy, because the probe frees what it holds when it goes out of scope.
    ColourResource probe(definition->copyColourDefinition());
    return entry.recordEquals(probe);
}

void SessionRecord<ColourResource>::assign(ColourResource& entry, const void* record) {
    const auto* definition = static_cast<const ColourDefinition*>(record);
    // Handing an entry its own definition changes nothing. Otherwise the copy is complete before
    // the assignment drops the old definition, and null leaves the entry without one.
    if (definition == entry.definition.get()) return;
    entry.definition = definition ? definition->copyColourDefinition() : nullptr;
}

// Entries.

SessionEntryBase::~SessionEntryBase() = default;

template <class Entry>
int32_t EditedSessionEntry<Entry>::setData(const void* record) {
    // Equal data is accepted even on a locked entry and leaves entryChanged alone, so an earlier
    // real change stays flagged.
    if (this->sameAs(record)) return kResourceDone;
    if (this->listeners.isLocked()) {
        entryChanged = 0;
        return kResourceRefused;
    }
    // Has to come before the assignment, which overwrites the cap style it compares with: going
    // from 0 to 1 gives 1, staying at 1 gives 0.
    if constexpr (std::is_same_v<Entry, DashResource>)
        capStyleChanged = static_cast<const DashStripeRecord*>(record)->capStyle != this->record.capStyle ? 1 : 0;
    SessionRecord<Entry>::assign(*this, record);
    entryChanged = 1;
    return kResourceDone;
}

template <class Entry>
int32_t AddedSessionEntry<Entry>::setData(const void* record) {
    // No comparison and no changed flag are needed here: an added entry goes into the list whole
    // when the session is applied, so the lock is the one thing to ask about.
    if (this->listeners.isLocked()) return kResourceRefused;
    SessionRecord<Entry>::assign(*this, record);
    return kResourceDone;
}

// Sessions.

ResourceEditSession::ResourceEditSession(ResourceKind kind, uint32_t firstId, uint32_t lastId)
    : pool(firstId, lastId), kind_(kind) {}

ResourceEditSession::~ResourceEditSession() { clear(); }

bool ResourceEditSession::isEntryReferenced(const SessionEntryBase& entry) const { return sessionEntryUsage(*this, entry) != 0; }

SessionEntryBase* ResourceEditSession::entryAt(int32_t index) const {
    // An index outside 0 to count() - 1 gives null, so the -1 of a failed name or id search can be
    // passed straight in, as sessionIdByName does through resourceAt.
    return index >= 0 && index < count() ? entries[static_cast<size_t>(index)] : nullptr;
}

ResourceObject* ResourceEditSession::resourceAt(int32_t index) const {
    SessionEntryBase* entry = entryAt(index);
    return entry ? &entry->resource() : nullptr;
}

int32_t ResourceEditSession::indexOfName(const std::string& name) const {
    // The session's order decides: when two entries share a name, the earlier one is found.
    for (int32_t i = 0; i < count(); ++i)
        if (entries[i]->resource().name() == name) return i;
    return -1;
}

int32_t ResourceEditSession::indexOfId(int32_t id) const {
    for (int32_t i = 0; i < count(); ++i)
        if (entries[i]->resource().id == id) return i;
    return -1;
}

void ResourceEditSession::replacementMap(IntKeyMap& map) const {
    // Leads from replaced ids to the entry that took them over. An entry with id 12 that replaced
    // 5 and 9 adds 5 to 12 and 9 to 12. An id claimed by two entries ends up with the later one,
    // and other keys already in the map stay.
    for (const SessionEntryBase* entry : entries)
        for (int32_t id : entry->replacedIds()) map[id] = static_cast<uint32_t>(entry->resource().id);
}

void ResourceEditSession::replacementIndexMap(IntKeyMap& map) const {
    // Here the values are positions, not ids. They hold until an entry is removed, since the ones
    // behind it then move down.
    for (int32_t i = 0; i < count(); ++i)
        for (int32_t id : entries[i]->replacedIds()) map[id] = static_cast<uint32_t>(i);
}

void ResourceEditSession::collectIds(int32_t key, IntSet& out) const {
    // The ids are added to what out already holds, and a key without a set adds nothing.
    auto at = idSetsByKey.find(key);
    if (at != idSetsByKey.end()) out.insert(at->second.begin(), at->second.end());
}

bool ResourceEditSession::hasChangedEntry() const {
    for (const SessionEntryBase* entry : entries)
        if (entry->isChanged()) return true;
    return false;
}

bool ResourceEditSession::hasAddedEntry() const {
    for (const SessionEntryBase* entry : entries)
        if (entry->isAdded()) return true;
    return false;
}

void ResourceEditSession::addEntry(SessionEntryBase* entry) {
    // The session takes the entry over and deletes it later. Null is let through because makeEntry
    // and makeEntryFromRaw answer null when they cannot build one.
    if (!entry) return;
    ResourceObject& resource = entry->resource();
    attachRegistry(resource.listeners, registry, kRegistryModeChange);
    // An id of -1 asks for one from the pool. Any other id is kept, and the caller must have
    // reserved it first, as copyListIntoSession and mergeColoursByName do, or the pool could give
    // it out a second time.
    if (resource.id == -1) resource.id = static_cast<int32_t>(pool.allocate());
    entries.push_back(entry);
}

void ResourceEditSession::removeEntryAt(int32_t index) {
    SessionEntryBase* entry = entryAt(index);
    if (!entry) return;
    entries.erase(entries.begin() + index);
    // A marked entry that leaves the session is no longer there to merge.
    markedEntries.erase(entry);
    // The list knows nothing of an entry added in the session, so that one is deleted at once and
    // its id becomes free again. An entry that came from the list is set aside with its id still
    // taken, so that applyEditSession can find and remove the original.
    if (entry->isAdded()) {
        pool.release(static_cast<uint32_t>(entry->resource().id));
        delete entry;
    } else {
        deletedEntries.insert(entry);
    }
}

int32_t ResourceEditSession::setEntryData(int32_t index, const ResourceObject& source) {
    SessionEntryBase* entry = entryAt(index);
    const void* record = recordOf(source);
    if (!entry || !record) return kResourceRefused;
    return entry->setData(record);
}

void ResourceEditSession::markEntry(int32_t index) {
    if (SessionEntryBase* entry = entryAt(index)) markedEntries.insert(entry);
}

void ResourceEditSession::mergeMarkedInto(int32_t index) {
    SessionEntryBase* target = entryAt(index);
    if (!target) return;
    // Merging only notes ids; the marked entries stay in the session and stay marked. With target
    // 3 and a marked entry 7 that had itself replaced 5, the target gains 7 and then 5, so uses of
    // either can be led to 3.
    for (SessionEntryBase* marked : markedEntries) {
        if (marked == target) continue;
        // The id of an added entry was never in the list, so nothing there needs leading away from
        // it. What it had replaced before still passes on.
        if (!marked->isAdded()) target->addReplacedId(marked->resource().id);
        target->addReplacedIds(marked->replacedIds());
    }
}

void ResourceEditSession::clear() {
    for (SessionEntryBase* entry : entries) delete entry;
    entries.clear();
    for (SessionEntryBase* entry : deletedEntries) delete entry;
    deletedEntries.clear();
    // These pointers lead to entries deleted just above, so the set is emptied without deleting
    // anything.
    markedEntries.clear();
    pool.reset();
}

template <class Entry>
SessionEntryBase* TypedEditSession<Entry>::makeEntry(const ResourceObject& resource) const {
    // This test is what makes the cast below valid.
    if (resource.kind() != kind()) return nullptr;
    auto* entry = new EditedSessionEntry<Entry>(static_cast<const Entry&>(resource));
    // The session's entries belong to no list.
    entry->list = nullptr;
    return entry;
}

template <class Entry>
SessionEntryBase* TypedEditSession<Entry>::makeEntryFromRaw(const void* record, const ResourceObject* templateResource) const {
    if (!record) return nullptr;
    SessionEntryBase* made;
    // A colour's record is an object that must be duplicated through its own copy method; the
    // other kinds have plain records that the entry takes by value.
    if constexpr (std::is_same_v<Entry, ColourResource>)
        made = new AddedSessionEntry<Entry>(Entry(static_cast<const ColourDefinition*>(record)->copyColourDefinition()));
    else
        made = new AddedSessionEntry<Entry>(Entry(*static_cast<const typename Entry::RecordType*>(record)));
    ResourceObject& resource = made->resource();
    // With -1 addEntry draws an id from the pool, unless the caller sets one before, as
    // mergeColoursByName does.
    resource.id = -1;
    if (templateResource) registryAssign(resource.listeners, templateResource->listeners);
    return made;
}

template <class Entry>
const void* TypedEditSession<Entry>::recordOf(const ResourceObject& resource) const {
    if (resource.kind() != kind()) return nullptr;
    return SessionRecord<Entry>::of(static_cast<const Entry&>(resource));
}

// The member templates are defined in this source file, so the kinds used from elsewhere must be
// instantiated here or the program will not link. Colours follow separately: their SessionRecord
// is written out above as a full specialisation and needs no instantiation.
#define GALLEY_SESSION_KIND(Entry)          \
    template struct SessionRecord<Entry>;   \
    template class EditedSessionEntry<Entry>; \
    template class AddedSessionEntry<Entry>;  \
    template class TypedEditSession<Entry>;
GALLEY_SESSION_KIND(CharacterStyleResource)
GALLEY_SESSION_KIND(ParagraphStyleResource)
GALLEY_SESSION_KIND(HyphenationSetResource)
GALLEY_SESSION_KIND(DashResource)
GALLEY_SESSION_KIND(ListDefinitionResource)
#undef GALLEY_SESSION_KIND
template class EditedSessionEntry<ColourResource>;
template class AddedSessionEntry<ColourResource>;
template class TypedEditSession<ColourResource>;

// Lists and sessions.

void copyListIntoSession(ResourceEditSession& session, const ResourceList& list) {
    if (list.resourceKind() != session.kind()) return;
    const int32_t n = list.count();
    for (int32_t i = 0; i < n; ++i) {
        const ResourceObject* source = list.resourceAtIndex(i);
        std::unique_ptr<ResourceObject> copy(source->copy());
        // Ids given later in the session never collide with the list's.
        session.pool.reserve(static_cast<uint32_t>(copy->id));
        registryAssign(copy->listeners, source->listeners);
        session.addEntry(session.makeEntry(*copy));
    }
    // The lock of the list as a whole carries over to the session's registry.
    session.registry.lockedFlag = list.listeners().isLocked() ? 1 : 0;
}

void mergeRecordIntoSession(ResourceEditSession& session, const void* record, const ResourceObject* templateResource) {
    // Other kinds leave at once with the session unchanged; colours have mergeColoursByName for
    // this.
    if (session.kind() != ResourceKind::characterStyles && session.kind() != ResourceKind::paragraphStyles) return;
    // A temporary entry is built just to read the record's name and compare it. It is freed on
    // return, and a name the session lacks gets a new entry made with the template.
    std::unique_ptr<SessionEntryBase> temporary(session.makeEntryFromRaw(record, nullptr));
    if (!temporary) return;
    const int32_t at = session.indexOfName(temporary->resource().name());
    if (at >= 0) {
        if (!session.resourceAt(at)->recordEquals(temporary->resource())) session.setEntryData(at, temporary->resource());
        return;
    }
    session.addEntry(session.makeEntryFromRaw(record, templateResource));
}

void mergeListIntoSession(ResourceEditSession& session, const ResourceList& list) {
    if (list.resourceKind() != session.kind()) return;
    const int32_t n = list.count();
    for (int32_t i = 0; i < n; ++i) {
        const ResourceObject* source = list.resourceAtIndex(i);
        mergeRecordIntoSession(session, session.recordOf(*source), nullptr);
        // Searched after the merge, since the entry with this name may have been appended only
        // just now.
        const int32_t at = session.indexOfName(source->name());
        if (at >= 0) registryAssign(session.resourceAt(at)->listeners, source->listeners);
    }
}

namespace {
template <class Entry, class Session>
void readRecordsIntoSession(Session& session, Handle records) {
    using Record = typename Entry::RecordType;
    if (!records) return;
    // Only whole records count: a handle with three records and a few bytes over gives 3 entries.
    const int32_t n = HandleSize(records) / static_cast<int32_t>(sizeof(Record));
    for (int32_t i = 0; i < n; ++i) {
        Record record;
        std::memcpy(&record, *records + static_cast<int64_t>(i) * sizeof(Record), sizeof record);
        Entry temporary(record);
        temporary.id = -1;
        session.addEntry(session.makeEntry(temporary));
    }
}
}  // namespace

void readHjSetsFromHandle(HyphenationSetEditSession& session, Handle records) {
    readRecordsIntoSession<HyphenationSetResource>(session, records);
}

void readListDefinitionsFromHandle(ListDefinitionEditSession& session, Handle records) {
    readRecordsIntoSession<ListDefinitionResource>(session, records);
}

// Applying.

namespace {
template <class Entry>
void storeChangedStyle(ResourceList& list, ResourceObject& target, const SessionEntryBase& entry) {
    typename Entry::RecordType buffer = static_cast<const Entry&>(entry.resource()).record;
    // The session's entry keeps its self marker, as only the buffer is changed: for a target with
    // id 14, a next style of -1 is stored as 14.
    if (buffer.header.nextStyleId == kSelfStyleId) buffer.header.nextStyleId = target.id;
    list.storeResourceRecord(target, &buffer, 1);
}

void storeChanged(ResourceList& list, ResourceObject& target, const SessionEntryBase& entry) {
    // The list's kind picks the casts for both target and entry, which is valid because
    // applyEditSession has first made sure that list and session are of one kind.
    switch (list.resourceKind()) {
    case ResourceKind::characterStyles:
        storeChangedStyle<CharacterStyleResource>(list, target, entry);
        break;
    case ResourceKind::paragraphStyles:
        storeChangedStyle<ParagraphStyleResource>(list, target, entry);
        break;
    case ResourceKind::colours: {
        const auto& colour = static_cast<const ColourResource&>(entry.resource());
        if (colour.definition)
            static_cast<ColourResourceList&>(list).exchange().replaceColourDefinition(
                static_cast<ColourResource&>(target), *colour.definition, 1);
        break;
    }
    case ResourceKind::dashes:
        list.storeResourceRecord(target, &static_cast<const DashResource&>(entry.resource()).record, 1);
        break;
    case ResourceKind::hyphenationSets:
        list.storeResourceRecord(target, &static_cast<const HyphenationSetResource&>(entry.resource()).record, 1);
        break;
    case ResourceKind::listDefinitions:
        list.storeResourceRecord(target, &static_cast<const ListDefinitionResource&>(entry.resource()).record, 1);
        break;
    default: break;
    }
}
}  // namespace

void applyEditSession(ResourceEditSession& session, ResourceList& list) {
    // A session of another kind would be read as this list's records.
    if (list.resourceKind() != session.kind()) return;
    // Additions go first, so that a removal further down can name a replacement that is itself new
    // to the list.
    for (SessionEntryBase* entry : session.entries)
        if (entry->isAdded()) list.addResource(entry->resource(), entry->resource().id, nullptr);
    for (SessionEntryBase* entry : session.entries) {
        if (!entry->isChanged()) continue;
        const int32_t at = list.resourceIndexOfId(entry->resource().id);
        // The list may have lost the original since the session was filled; such a change is
        // dropped.
        if (at < 0) continue;
        storeChanged(list, *list.resourceAtIndex(at), *entry);
    }
    IntKeyMap replacements;
    session.replacementMap(replacements);
    for (SessionEntryBase* deleted : session.deletedEntries) {
        const int32_t id = deleted->resource().id;
        const int32_t at = list.resourceIndexOfId(id);
        if (at < 0) continue;
        auto found = replacements.find(id);
        // A deleted id 7 that was merged into 3 finds 3 in the map. Without a merge the
        // replacement is 0.
        const int32_t replacement = found == replacements.end() ? 0 : static_cast<int32_t>(found->second);
        // The removal test is the list's; a refused removal is skipped.
        ResourceObject* resource = list.resourceAtIndex(at);
        list.removeResource(resource, replacement);
    }
}

int32_t sessionIdByName(const ResourceEditSession& session, const std::string& name) {
    const ResourceObject* entry = session.resourceAt(session.indexOfName(name));
    return entry ? entry->id : -1;
}

void applyListDefinitionSession(ListDefinitionEditSession& session, ListDefinitionList& list) {
    applyEditSession(session, list);
    // Sorted once at the end, because additions and changed names can both upset the order.
    if (list.count() > 0) list.sortByName();
}

void clearEditSession(ResourceEditSession& session) { session.clear(); }

// Colours.

namespace {
// The colour-table settings that travel with the colours. The ink source pool stays with
// its store: the store's colours hold ids from it.
void copyColourTableSettings(ColourStore& target, const ColourStore& source) {
    // Without this test, copying a store onto itself would still set its tableWord to 0.
    if (&target == &source) return;
    target.tableValue = source.tableValue;
    target.tableFlag = source.tableFlag;
    target.tableWord = 0;
    target.colourTableCore = source.colourTableCore;
}

bool isOrdinary(const ColourResource& colour) {
    return colour.definition && colour.definition->colourDefinitionType() == ColourDefinitionType::ordinary;
}

// The session's index becomes the list's, for the list's ordinary colours.
void copyComponentIndexFromList(ColourEditSession& session, const ColourResourceList& source) {
    // Built anew from the list. When an ordinary colour 4 is used by colours 9 and 11, the pairs 4
    // with 9 and 4 with 11 are added; colours of other types add no pairs of their own.
    session.componentIndex.clearComponentIndex();
    for (const auto& [id, colour] : source.store().colours) {
        if (!isOrdinary(*colour)) continue;
        for (int16_t user : source.exchange().componentIndex().coloursUsing(static_cast<int16_t>(id)))
            session.componentIndex.addComponentUse(static_cast<int16_t>(id), user);
    }
}
}  // namespace

void copyColoursIntoSession(ColourEditSession& session, const ColourResourceList& source) {
    copyListIntoSession(session, source);
    copyColourTableSettings(session.settings, source.store());
    copyComponentIndexFromList(session, source);
}

void applyColourSession(ColourEditSession& session, ColourResourceList& list) {
    applyEditSession(session, list);
    copyColourTableSettings(list.store(), session.settings);
    ComponentIndex& index = list.exchange().componentIndex();
    // Cleared first, so that uses of colours deleted in the session do not linger: those are no
    // longer among the entries walked below.
    index.clearComponentIndex();
    for (SessionEntryBase* entry : session.entries) {
        const auto& colour = static_cast<const ColourResource&>(entry->resource());
        if (!isOrdinary(colour)) continue;
        for (int16_t user : session.componentIndex.coloursUsing(static_cast<int16_t>(colour.id)))
            index.addComponentUse(static_cast<int16_t>(colour.id), user);
    }
}

void mergeColoursByName(ColourEditSession& session, const ColourResourceList& source) {
    for (const auto& [id, colour] : source.store().colours) {
        if (!colour->definition) continue;
        const std::string name = colour->name();
        int32_t at = session.indexOfName(name);
        if (at < 0) {
            SessionEntryBase* added = session.makeEntryFromRaw(colour->definition.get(), nullptr);
            // The source's id when the session has it free, else the lowest free one.
            if (session.pool.isFree(static_cast<uint32_t>(colour->id))) {
                // A source colour 8 keeps its id when 8 is free: it is reserved, and addEntry
                // leaves an id other than -1 alone. When 8 is taken, the id stays -1 and addEntry
                // draws another.
                session.pool.reserve(static_cast<uint32_t>(colour->id));
                added->resource().id = colour->id;
            }
            session.addEntry(added);
        } else if (!session.resourceAt(at)->recordEquals(*colour)) {
            session.setEntryData(at, *colour);
        }
        // Searched again because a colour new to the session had no index before it was added.
        at = session.indexOfName(name);
        if (at >= 0) registryAssign(session.resourceAt(at)->listeners, colour->listeners);
    }
    copyColourTableSettings(session.settings, source.store());
    copyComponentIndexFromList(session, source);
}
