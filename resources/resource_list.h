// Resource lists and their entries: every resource of one kind in one list, with ids kept
// unique by the list's id allocator, locks, handler vetoes and notifications, hook 831 on
// every removal that is not silent, and the stream form of a whole list. A list owns its
// entries; its handlers belong to whoever added them. Window thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>

#include "resources/id_pool.h"
#include "resources/listener_registry.h"
#include "resources/resource_records.h"
#include "resources/root_classes.h"
#include "toolbox/memory.h"
#include "toolbox/record_layout.h"

class ResourceList;
class ResourceTables;
class TypedStream;

// Results of the list operations: 0 done, 5 no id could be given, 13 locked or refused.
constexpr int32_t kResourceDone = 0;
constexpr int32_t kResourceNoId = 5;
constexpr int32_t kResourceRefused = 13;
// The module that owns a registered kind refused the change.
constexpr int32_t kResourceModuleRefused = 12;

// The hook raised when a resource is removed, and its block.
constexpr int16_t kResourceRemovedHook = 831;
#define RESOURCE_REMOVED_BLOCK_FIELDS(FIELD)     \
    FIELD(reserved, 0, uint32_t[2], swap)        \
    FIELD(tables, 8, uint32_t, swap)             \
    FIELD(kind, 12, int32_t, swap)               \
    FIELD(removedId, 16, int32_t, swap)          \
    FIELD(replacementId, 20, int32_t, swap)
// tables is the object reference (toolbox/object_refs.h) of the list's ResourceTables.
GALLEY_RECORD(ResourceRemovedBlock, 24, RESOURCE_REMOVED_BLOCK_FIELDS)

class ResourceObject;

// A resource's registry (owner kind 11): describes the resource by kind, id and tables.
class ResourceRegistry : public OwnerBoundRegistry {
public:
    explicit ResourceRegistry(ResourceObject* resource);
    ResourceRegistry(ResourceObject* copy, const ResourceRegistry& source);
    void describeOwner(OwnerDescription& out) const override;
};

// One resource: an id within its list, a record (held by the kind's class) and a registry.
class ResourceObject : public RootObject {
public:
    ResourceObject();
    // The copy: a registry copied from the source's, the source's list and id, removable.
    ResourceObject(const ResourceObject& source);
    ResourceObject& operator=(const ResourceObject&) = delete;
    ~ResourceObject() override;

    // The record's stream form, ending with the id; the base reads and writes only the id.
    virtual void readRecordFromStream(TypedStream& stream);
    virtual void writeRecordToStream(TypedStream& stream) const;
    virtual ResourceKind kind() const = 0;
    virtual bool recordEquals(const ResourceObject& other) const = 0;
    // Whether the other entry is the same entry of a list: of the same kind and with a
    // name equal without regard to case (dashes and colours: neither orders before the
    // other).
    virtual bool keyEquals(const ResourceObject& other) const;
    virtual std::string name() const = 0;
    // A copy of the kind's class (copy construction, or an output style's clone).
    virtual ResourceObject* copy() const = 0;
    // The record in the layout the list's storeResourceRecord takes; null for a kind that
    // keeps no record of its own.
    virtual const void* recordData() const { return nullptr; }
    ListenerRegistry& registry() { return listeners; }

    ResourceRegistry listeners;
    ResourceList* list = nullptr;
    int32_t id = -1;
    // 0 forbids removing the entry (the default entry of a list).
    uint8_t removable = 1;
};

// The common base of the two style-sheet entries: the style code reaches the record's
// common head through it, whatever the kind.
class IndirectRecordResource : public ResourceObject {
public:
    virtual StyleSheetHeader& styleHeader() = 0;
};

// The entries of the kinds with a fixed record: the record inline.
template <class Record, ResourceKind Kind, class Base = ResourceObject>
class RecordResource : public Base {
public:
    using RecordType = Record;
    static constexpr ResourceKind kKind = Kind;
    RecordResource() = default;
    explicit RecordResource(const Record& raw) : record(raw) {}
    RecordResource(const RecordResource&) = default;

    void readRecordFromStream(TypedStream& stream) override;
    void writeRecordToStream(TypedStream& stream) const override;
    ResourceKind kind() const override { return Kind; }
    bool recordEquals(const ResourceObject& other) const override;
    bool keyEquals(const ResourceObject& other) const override;
    std::string name() const override;
    const void* recordData() const override { return &record; }
    // The style-sheet classes copy themselves.
    ResourceObject* copy() const override {
        if constexpr (std::is_abstract_v<RecordResource>)
            return nullptr;
        else
            return new RecordResource(*this);
    }

    Record record;
};

class CharacterStyleResource
    : public RecordResource<CharacterStyleRecord, ResourceKind::characterStyles, IndirectRecordResource> {
public:
    using RecordResource::RecordResource;
    ResourceObject* copy() const override { return new CharacterStyleResource(*this); }
    StyleSheetHeader& styleHeader() override { return record.header; }
};
using DashResource = RecordResource<DashStripeRecord, ResourceKind::dashes>;
// Dashes order by their kind byte (as a signed byte), then by name with case.
bool dashOrderedBefore(const DashResource& a, const DashResource& b);
using HyphenationSetResource = RecordResource<HjSetRecord, ResourceKind::hyphenationSets>;
using ListDefinitionResource = RecordResource<ListDefinitionRecord, ResourceKind::listDefinitions>;

// A paragraph style owns its tab handle: copies duplicate it, the entry releases it.
class ParagraphStyleResource
    : public RecordResource<ParagraphStyleRecord, ResourceKind::paragraphStyles, IndirectRecordResource> {
public:
    ParagraphStyleResource() = default;
    explicit ParagraphStyleResource(const ParagraphStyleRecord& raw);
    ParagraphStyleResource(const ParagraphStyleResource& source);
    ~ParagraphStyleResource() override;
    ResourceObject* copy() const override { return new ParagraphStyleResource(*this); }
    StyleSheetHeader& styleHeader() override { return record.header; }
};

// Record equality that leaves out the ids of the resources a style refers to (its styles,
// H&J set and rule dashes; colours still count), for styles of two documents whose ids
// differ. b must be of a's class (std::bad_cast otherwise).
bool settingsEqual(const CharacterStyleResource& a, const ResourceObject& b);
bool settingsEqual(const ParagraphStyleResource& a, const ResourceObject& b);

// Watches or vetoes the changes of a list; every operation is told the list first.
class ResourceListHandler {
public:
    virtual ~ResourceListHandler();
    virtual bool allowChange(ResourceList& list, int32_t id);
    virtual bool allowAdd(ResourceList& list);
    virtual bool allowRemove(ResourceList& list, int32_t id);
    virtual void willRemove(ResourceList& list, int32_t id, int32_t replacementId);
    virtual void removed(ResourceList& list, int32_t id, int32_t replacementId);
    virtual void willChange(ResourceList& list, int32_t id, const void* data, uint8_t notify);
    virtual void changed(ResourceList& list, int32_t id, uint8_t notify);
    virtual void added(ResourceList& list, int32_t id);
};

// The handler a list makes for a key; it lets every change pass.
class KeyedListHandler : public ResourceListHandler {
public:
    explicit KeyedListHandler(int32_t key) : key_(key) {}
    int32_t key() const { return key_; }

private:
    int32_t key_;
};

// Where the default names of reserved ids come from.
struct ReservedNames {
    int16_t stringList = 0;       // string list, entry id + 1; 0 for none
    int32_t interfaceString = 0;  // or one interface string for every reserved id; 0 for none
};

// Hands out a list's ids: a pool over [first, last] from which the reserved ids
// [firstReserved, lastReserved] are taken at construction.
class IdAllocator {
public:
    IdAllocator(uint32_t first, uint32_t last, int32_t firstReserved, int32_t lastReserved, ReservedNames names);
    IdAllocator(const IdAllocator&) = default;
    virtual ~IdAllocator() = default;
    virtual std::unique_ptr<IdAllocator> clone() const { return std::make_unique<IdAllocator>(*this); }
    // The built-in name of a reserved id, from the program's resource file.
    virtual std::string defaultName(int32_t id) const;

    // The reserved id whose default name is name, or -1.
    int32_t reservedIdFor(const std::string& name) const;
    // The id for a new entry named name, asked for requestedId (-1: any), or -1.
    int32_t assignId(const std::string& name, int32_t requestedId, const ResourceList& list);
    // Takes exactly this id out of the pool.
    uint32_t reserve(uint32_t id) { return pool.reserve(id); }
    // Gives an id back unless it is reserved.
    void release(int32_t id);
    bool isReserved(int32_t id) const { return lastReserved >= 0 && id >= firstReserved && id <= lastReserved; }

    IdPool pool;
    int32_t firstReserved;
    int32_t lastReserved;
    ReservedNames names;
};

// The name test of resource lists and edit sessions: whether none of the count entries
// (at gives each, null for a gap) but the one at skip bears the name, without regard to
// case; holder (when given) takes the position of the one that does.
bool resourceNameFreeAmong(int32_t count, const std::function<const ResourceObject*(int32_t)>& at,
                           const std::string& name, int32_t skip, int32_t* holder);

// Every resource of one kind. Positions are 0-based indices; count() is the end.
class ResourceList : public RootObject {
public:
    ResourceList(ResourceKind kind, std::unique_ptr<IdAllocator> allocator);
    ResourceList(const ResourceList&) = delete;
    ResourceList& operator=(const ResourceList&) = delete;
    // Deletes every entry in list order and every keyed handler; other handlers are not told.
    ~ResourceList() override;

    // Queries.
    int32_t kind() const { return static_cast<int32_t>(kind_); }
    ResourceKind resourceKind() const { return kind_; }
    ResourceTables* tables() const { return tables_; }
    void setTables(ResourceTables* tables) { tables_ = tables; }
    virtual int32_t count() const = 0;
    bool isEmpty() const { return count() == 0; }
    int32_t end() const { return count(); }
    virtual ResourceObject* resourceAtIndex(int32_t index) const = 0;
    // The first position holding the id, or -1.
    virtual int32_t resourceIndexOfId(int32_t id) const;
    bool containsId(int32_t id) const { return resourceIndexOfId(id) >= 0; }
    // The position of the id, or end.
    int32_t findResourceById(int32_t id) const;
    ResourceObject* findResourceByIdOrFallback(int32_t id, int32_t fallbackId) const;
    // The first entry in list order with exactly this name, or end.
    int32_t findResourceByName(const std::string& name) const;
    // Whether no entry but the one at skip (-1: none) bears the name, compared without
    // regard to case; when another does, holder (when given) takes its position.
    bool isResourceNameFree(const std::string& name, int32_t skip = -1, int32_t* holder = nullptr) const;
    // Fills the kind and the tables after the owner kind.
    void describeInto(OwnerDescription& out) const;
    // The list's lock: its registry does not permit mode 2, whatever the owner kind asked.
    virtual bool isLockedFor(int32_t ownerKind) const;
    ListenerRegistry& listeners() { return listeners_; }
    const ListenerRegistry& listeners() const { return listeners_; }
    IdAllocator& idAllocator() { return *idAllocator_; }
    const IdAllocator& idAllocator() const { return *idAllocator_; }

    bool mayAdd();
    bool mayRemove(ResourceObject& entry);
    bool mayChangeRecord(ResourceObject& entry);

    // Changes. out, when given, receives the new entry's position (end when refused).
    virtual int32_t addResource(const ResourceObject& source, int32_t requestedId, int32_t* out);
    virtual int32_t addRawRecord(const void* record, int32_t requestedId, int32_t* out);
    int32_t storeResourceRecord(ResourceObject& entry, const void* data, uint8_t notify);
    void removeRecord(int32_t position, int32_t replacementId, uint8_t silent);
    // Removes the entry the reference names and clears the reference; 0 when it is not in
    // the list, 13 when it may not be removed.
    int32_t removeResource(ResourceObject*& entry, int32_t replacementId);
    int32_t removeAll(uint8_t silent);
    // Adds every whole record of a raw-record handle (13 when the list refuses additions);
    // answers the last addition's result, 0 for a handle without a whole record.
    int32_t addRawRecordsFromHandle(Handle handle);

    void addHandler(ResourceListHandler* handler) { handlers_.insert(handler); }
    void removeHandler(ResourceListHandler* handler) { handlers_.erase(handler); }
    // Makes, registers and keeps a keyed handler; the key must not be registered yet.
    virtual void addKeyedHandler(int32_t key);
    // Deletes the key's handler; the key must be registered.
    virtual void removeKeyedHandler(int32_t key);

    // The stream form: the count, then each entry's record with its id, in list order.
    // Reading empties the list silently and adds what it reads; entries that cannot be
    // added are skipped.
    virtual TypedStream& readFromStream(TypedStream& stream);
    virtual TypedStream& writeToStream(TypedStream& stream);

    uint8_t busy() const { return busy_; }
    // A word the list carries for its owner, copied with its contents.
    uint32_t headerWord = 0;

protected:
    // The entries container, by kind.
    virtual void insertEntry(ResourceObject* entry) = 0;
    virtual void eraseEntry(int32_t position) = 0;
    // Copies a record into the entry at the position: 13 when the entry is locked.
    virtual int32_t setRecordData(int32_t position, const void* data) = 0;
    virtual ResourceObject* makeFromRawRecord(const void* record) const = 0;
    // A temporary entry that the reader fills.
    virtual ResourceObject* makeEmptyEntry() const = 0;
    // What the final classes do after a successful addition.
    virtual void afterAdd(const ResourceObject* source, const void* raw, ResourceObject& entry);
    // The kind word of the hook 831 block.
    virtual int32_t hookKind() const { return kind(); }
    // Sizes of the raw records of the kind (0: the kind has none).
    virtual int32_t rawRecordSize() const { return resourceRecordSize(kind_); }

    void insertWithId(ResourceObject* entry, int32_t id, int32_t* out);
    // Calls f on every handler in ascending pointer order; a handler removed meanwhile is
    // skipped. Stops at the first false when f answers bool.
    template <class F>
    bool eachHandler(F f);
    // eachHandler for the classes of other files.
    void tellHandlers(const std::function<void(ResourceListHandler*)>& f);

private:
    class ListRegistry : public OwnerBoundRegistry {
    public:
        explicit ListRegistry(ResourceList* list) : OwnerBoundRegistry(list, RegistryOwnerKind::resourceList) {}
        bool isLocked() const override;
        void describeOwner(OwnerDescription& out) const override;
    };

    ResourceKind kind_;
    std::unique_ptr<IdAllocator> idAllocator_;
    uint8_t busy_ = 0;
    PtrSet<ResourceListHandler> handlers_;
    std::map<int32_t, std::unique_ptr<KeyedListHandler>> keyedHandlers_;
    ResourceTables* tables_ = nullptr;
    ListRegistry listeners_;
};

// A list whose entries lie in a vector in insertion order.
template <class Entry>
class ResourceRecordVector : public TypedPointerVector<ResourceObject> {
public:
    // 13 when the entry is locked, else the record copied in.
    virtual int32_t setRecordData(int32_t position, const void* data);
};

template <class Entry>
class VectorResourceList : public ResourceList {
public:
    VectorResourceList(ResourceKind kind, std::unique_ptr<IdAllocator> allocator)
        : ResourceList(kind, std::move(allocator)) {}
    ~VectorResourceList() override;
    int32_t count() const override { return records_.size(); }
    ResourceObject* resourceAtIndex(int32_t index) const override {
        return index >= 0 && index < records_.size() ? records_[index] : nullptr;
    }

protected:
    void insertEntry(ResourceObject* entry) override { records_.append(entry); }
    void eraseEntry(int32_t position) override;
    int32_t setRecordData(int32_t position, const void* data) override { return records_.setRecordData(position, data); }
    ResourceObject* makeFromRawRecord(const void* record) const override {
        return new Entry(*static_cast<const typename Entry::RecordType*>(record));
    }
    ResourceObject* makeEmptyEntry() const override { return new Entry(); }

    ResourceRecordVector<Entry> records_;
};

// Character styles: ids from 1, id 1 reserved under interface string 354.
class CharacterStyleList : public VectorResourceList<CharacterStyleResource> {
public:
    CharacterStyleList();
    // Stores a copy of data whose next-style id -1 becomes the entry's own id.
    int32_t storeCharacterStyle(ResourceObject& entry, const CharacterStyleRecord& data, uint8_t notify);

protected:
    void afterAdd(const ResourceObject* source, const void* raw, ResourceObject& entry) override;
};

class ParagraphStyleList : public VectorResourceList<ParagraphStyleResource> {
public:
    ParagraphStyleList();
    int32_t storeParagraphStyle(ResourceObject& entry, const ParagraphStyleRecord& data, uint8_t notify);

protected:
    void afterAdd(const ResourceObject* source, const void* raw, ResourceObject& entry) override;
};

// Dashes and stripes: ids from 0, 0 to 10 reserved under string list 7001.
class DashStyleList : public VectorResourceList<DashResource> {
public:
    DashStyleList();
    // A copy: the same ids and pool, no handlers, no tables, the registry's state.
    DashStyleList(const DashStyleList& source);
};

// H&J sets: ids from 0, 0 to 5 reserved under string list 7501.
class HyphenationSetList : public VectorResourceList<HyphenationSetResource> {
public:
    HyphenationSetList();
    int32_t constant2000() const { return 2000; }
};

class ListDefinitionList : public VectorResourceList<ListDefinitionResource> {
public:
    ListDefinitionList();
    // Orders the entries by name without regard to case: each position in turn takes the
    // first entry of the smallest name from there on, which is swapped into it.
    void sortByName();
};

// The raw-record handles of dashes, character styles and paragraph styles.
inline int32_t readDashStylesFromHandle(DashStyleList& list, Handle h) { return list.addRawRecordsFromHandle(h); }
inline int32_t readCharacterStylesFromHandle(CharacterStyleList& list, Handle h) { return list.addRawRecordsFromHandle(h); }
inline int32_t readParagraphStylesFromHandle(ParagraphStyleList& list, Handle h) { return list.addRawRecordsFromHandle(h); }

// String lists and the interface string of the reserved ids' names.
constexpr int16_t kColourNamesList = 7000;
constexpr int16_t kDashNamesList = 7001;
constexpr int16_t kHyphenationNamesList = 7501;
constexpr int32_t kDefaultStyleNameString = 354;
// The text of an interface string: the program's resource 'STR ' of that id, else the
// interface texts of the toolbox.
std::string interfaceString(int32_t id);
// String index of a string list of the program's resource file when it is open, else of
// the resource chain; "" when absent.
std::string programListString(int16_t list, int16_t index);
