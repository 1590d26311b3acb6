// Resource edit sessions: the private working copy of one list that the style-sheet,
// colour, H&J, dash and list-definition dialogs edit while the user works, and the one
// step that applies it to the real list. A session owns its entries; each entry is at the
// same time a full copy of a resource. Window thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "resources/colour_store.h"
#include "resources/id_pool.h"
#include "resources/listener_registry.h"
#include "resources/resource_list.h"
#include "resources/root_classes.h"
#include "toolbox/memory.h"

// The session face of an entry: whether it was made in the session or edited there, and
// the ids of deleted resources whose place it takes.
class SessionEntryBase {
public:
    virtual ~SessionEntryBase();
    virtual bool isAdded() const = 0;
    virtual bool isChanged() const = 0;
    const IntSet& replacedIds() const { return replacedIds_; }
    void addReplacedIds(const IntSet& ids) { replacedIds_.insert(ids.begin(), ids.end()); }
    void addReplacedId(int32_t id) { replacedIds_.insert(id); }
    // Copies a record of the kind in (colours: a definition): 13 when the entry is locked.
    virtual int32_t setData(const void* record) = 0;
    virtual bool sameAs(const void* record) const = 0;
    // The resource part.
    virtual ResourceObject& resource() = 0;
    const ResourceObject& resource() const { return const_cast<SessionEntryBase*>(this)->resource(); }

private:
    IntSet replacedIds_;
};

// How a session entry reaches, compares and takes its kind's record.
template <class Entry>
struct SessionRecord {
    using Record = typename Entry::RecordType;
    static const void* of(const Entry& entry) { return &entry.record; }
    static bool same(const Entry& entry, const void* record);
    static void assign(Entry& entry, const void* record);
};
template <>
struct SessionRecord<ColourResource> {
    using Record = ColourDefinition;
    static const void* of(const ColourResource& entry) { return entry.definition.get(); }
    static bool same(const ColourResource& entry, const void* record);
    static void assign(ColourResource& entry, const void* record);
};

template <class Entry>
class SessionEntry : public SessionEntryBase, public Entry {
public:
    explicit SessionEntry(const Entry& source) : Entry(source) {}
    ResourceObject& resource() override { return *this; }
    bool sameAs(const void* record) const override { return SessionRecord<Entry>::same(*this, record); }
    // The copy of a session entry is a plain resource of the kind (a list's addition).
    ResourceObject* copy() const override { return new Entry(static_cast<const Entry&>(*this)); }
};

// Stands for a resource of the copied list.
template <class Entry>
class EditedSessionEntry : public SessionEntry<Entry> {
public:
    using SessionEntry<Entry>::SessionEntry;
    bool isAdded() const override { return false; }
    bool isChanged() const override { return entryChanged != 0; }
    int32_t setData(const void* record) override;

    uint8_t entryChanged = 0;
    // Dashes: whether the cap style differed from the stored one at the last setData.
    uint8_t capStyleChanged = 0;
};

// Made in the session.
template <class Entry>
class AddedSessionEntry : public SessionEntry<Entry> {
public:
    using SessionEntry<Entry>::SessionEntry;
    bool isAdded() const override { return true; }
    bool isChanged() const override { return false; }
    int32_t setData(const void* record) override;
};

class ResourceEditSession : public RootObject {
public:
    // Ids handed out in the session come from [firstId, lastId].
    ResourceEditSession(ResourceKind kind, uint32_t firstId, uint32_t lastId);
    ResourceEditSession(const ResourceEditSession&) = delete;
    ResourceEditSession& operator=(const ResourceEditSession&) = delete;
    // Clears the session first.
    ~ResourceEditSession() override;

    ResourceKind kind() const { return kind_; }
    // Whether the entry's resource counts as referenced (its kind's usage test); the style
    // checks ask it first.
    virtual bool isEntryReferenced(const SessionEntryBase& entry) const;
    int32_t count() const { return static_cast<int32_t>(entries.size()); }
    SessionEntryBase* entryAt(int32_t index) const;
    ResourceObject* resourceAt(int32_t index) const;
    // The first entry with the name (exact comparison), or -1.
    int32_t indexOfName(const std::string& name) const;
    // The working list's name test, as the resource list's (without regard to case).
    bool isResourceNameFree(const std::string& name, int32_t skip = -1, int32_t* holder = nullptr) const {
        return resourceNameFreeAmong(count(), [this](int32_t i) { return resourceAt(i); }, name, skip, holder);
    }
    int32_t indexOfId(int32_t id) const;
    // Deleted id -> the id (or the position) of the entry that takes its place.
    void replacementMap(IntKeyMap& map) const;
    void replacementIndexMap(IntKeyMap& map) const;
    void collectIds(int32_t key, IntSet& out) const;
    bool hasChangedEntry() const;
    bool hasAddedEntry() const;

    // Takes the entry over: its registry under the session's, an id from the pool when
    // it has none, appended.
    void addEntry(SessionEntryBase* entry);
    // An entry made in the session gives its id back and goes; a copied one waits among
    // the deleted entries for the apply.
    void removeEntryAt(int32_t index);
    // The source's record (colours: its definition) handed to the entry's setData.
    int32_t setEntryData(int32_t index, const ResourceObject& source);
    void markEntry(int32_t index);
    void clearMarked() { markedEntries.clear(); }
    // The entry at index takes the place of every marked entry.
    void mergeMarkedInto(int32_t index);

    // An edited entry copying the resource, with its id; an added entry from a raw record
    // (id -1), taking the template's registry state when one is given. Not yet added.
    virtual SessionEntryBase* makeEntry(const ResourceObject& resource) const = 0;
    virtual SessionEntryBase* makeEntryFromRaw(const void* record, const ResourceObject* templateResource) const = 0;
    // The record of a resource of the session's kind (colours: its definition); null for
    // a resource of another kind.
    virtual const void* recordOf(const ResourceObject& resource) const = 0;

    // Deletes every entry and deleted entry and makes the whole id range free again.
    void clear();

    std::vector<SessionEntryBase*> entries;
    PtrSet<SessionEntryBase> deletedEntries;
    IdPool pool;
    PtrSet<SessionEntryBase> markedEntries;
    std::map<int32_t, IntSet> idSetsByKey;
    EditSessionRegistry registry;

private:
    ResourceKind kind_;
};

// The session of one kind of entry.
template <class Entry>
class TypedEditSession : public ResourceEditSession {
public:
    using EntryType = Entry;
    TypedEditSession(ResourceKind kind, uint32_t firstId, uint32_t lastId) : ResourceEditSession(kind, firstId, lastId) {}
    SessionEntryBase* makeEntry(const ResourceObject& resource) const override;
    SessionEntryBase* makeEntryFromRaw(const void* record, const ResourceObject* templateResource) const override;
    const void* recordOf(const ResourceObject& resource) const override;
};

// Style sheets take ids 1 to 0x7FFFFFFF; the other record kinds 0 to 0x7FFFFFFF.
class CharacterStyleEditSession : public TypedEditSession<CharacterStyleResource> {
public:
    CharacterStyleEditSession() : TypedEditSession(ResourceKind::characterStyles, 1, 0x7FFFFFFF) {}
};
class ParagraphStyleEditSession : public TypedEditSession<ParagraphStyleResource> {
public:
    ParagraphStyleEditSession() : TypedEditSession(ResourceKind::paragraphStyles, 1, 0x7FFFFFFF) {}
};
class HyphenationSetEditSession : public TypedEditSession<HyphenationSetResource> {
public:
    HyphenationSetEditSession() : TypedEditSession(ResourceKind::hyphenationSets, 0, 0x7FFFFFFF) {}
};
// One style of a dash list, as the dashes dialog's working list holds it.
using DashStyleEntry = DashResource;
class DashEditList : public TypedEditSession<DashStyleEntry> {
public:
    DashEditList() : TypedEditSession(ResourceKind::dashes, 0, 0x7FFFFFFF) {}
};
class ListDefinitionEditSession : public TypedEditSession<ListDefinitionResource> {
public:
    ListDefinitionEditSession() : TypedEditSession(ResourceKind::listDefinitions, 0, 0x7FFFFFFF) {}
};

// The colour dialog's session: ids 0 to 4000, with the colour-table settings and the
// component index that the session carries between list and dialog.
class ColourEditSession : public TypedEditSession<ColourResource> {
public:
    ColourEditSession() : TypedEditSession(ResourceKind::colours, 0, ColourResourceList::kLastColourId) {}
    // The colour-table settings (the store's table value, flag, word, ink source pool
    // and core) and the multi-ink colours that use each ink colour.
    ColourStore settings;
    ComponentIndex componentIndex;
};

// The id of the session's first entry of that name, -1 when none.
int32_t sessionIdByName(const ResourceEditSession& session, const std::string& name);

// Copies every entry of the list into the session (colours in ascending id), each keeping
// its id, which the session's pool then never hands out; the session is locked as the
// list is.
void copyListIntoSession(ResourceEditSession& session, const ResourceList& list);
// Style sheets: a record merged by name (an entry of that name takes it unless the records
// are equal; a new name is added), and a whole list merged record by record.
void mergeRecordIntoSession(ResourceEditSession& session, const void* record, const ResourceObject* templateResource);
void mergeListIntoSession(ResourceEditSession& session, const ResourceList& list);
// Every whole raw record of the handle made into an entry of the session with the lowest
// free id of the session.
void readHjSetsFromHandle(HyphenationSetEditSession& session, Handle records);
void readListDefinitionsFromHandle(ListDefinitionEditSession& session, Handle records);

// Applies the session's added, changed and deleted entries to the list of its kind, in
// that order; refusals are not reported.
void applyEditSession(ResourceEditSession& session, ResourceList& list);
// The list-definition session's apply: the list is then ordered by name.
void applyListDefinitionSession(ListDefinitionEditSession& session, ListDefinitionList& list);
void clearEditSession(ResourceEditSession& session);

// Colours between a list and a session, with the table settings and the component index.
void copyColoursIntoSession(ColourEditSession& session, const ColourResourceList& source);
void applyColourSession(ColourEditSession& session, ColourResourceList& list);
void mergeColoursByName(ColourEditSession& session, const ColourResourceList& source);
