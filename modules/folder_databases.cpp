#include "modules/folder_databases.h"

#include <cctype>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "modules/hook_bus.h"
#include "modules/preferences_file.h"
#include "resources/resource_tables.h"
#include "toolbox/api_error.h"
#include "toolbox/block_store.h"
#include "toolbox/find_files.h"
#include "toolbox/resource_file_scope.h"
#include "toolbox/resource_locations.h"
#include "toolbox/resources.h"

Handle FolderDatabaseTable;

namespace {

constexpr int32_t kEntryOffset = 4;
constexpr int32_t kEntrySize = 116;
constexpr int32_t kItemGrowth = 32;
constexpr uint32_t kCatalogueFirstCapacity = 2188;
constexpr uint32_t kCatalogueGrowth = 2048;
constexpr size_t kFileNameLimit = 63;

// While the clients' hooks are told of events, the code that tells them goes on using the
// copies and the table's entries: opening, making and closing copies then is refused (13).
int32_t gNoticeDepth = 0;
struct NoticeScope {
    NoticeScope() { ++gNoticeDepth; }
    ~NoticeScope() { --gNoticeDepth; }
    NoticeScope(const NoticeScope&) = delete;
    NoticeScope& operator=(const NoticeScope&) = delete;
};

// ---- records of a copy ----

template <class R>
bool readRec(Handle copy, uint16_t id, uint16_t kind, R* out) {
    if (!copy || id == 0 || BlockStoreLocate(copy, id, kind) == 0) return false;
    if (BlockStoreRecordSize(copy, id) < int32_t(sizeof(R))) return false;
    return BlockStoreRead(copy, id, 0, int32_t(sizeof(R)), out) == noErr;
}

// Writes the record's first bytes, keeping whatever lies beyond the layout.
template <class R>
bool writeRec(Handle copy, uint16_t id, const R& record) {
    const int32_t size = BlockStoreRecordSize(copy, id);
    if (size < int32_t(sizeof(R))) return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (BlockStoreRead(copy, id, 0, size, bytes.data()) != noErr) return false;
    std::memcpy(bytes.data(), &record, sizeof record);
    return BlockStoreWrite(copy, id, bytes.data(), 0) == noErr;
}

template <class R>
uint16_t newRec(Handle copy, uint16_t kind, const R& record) {
    uint16_t id = 0;
    if (BlockStoreNewRecord(copy, int32_t(sizeof(R)), kind, &id) != noErr) return 0;
    BlockStoreWrite(copy, id, &record, 0);
    return id;
}

bool readHeader(Handle copy, FldbHeaderRecord* out) { return readRec(copy, kFldbHeaderId, kFldbHeaderKind, out); }
bool writeHeader(Handle copy, const FldbHeaderRecord& h) { return writeRec(copy, kFldbHeaderId, h); }

// One doubly linked list of a copy: the kind of its records, their two links, and where
// the list starts (the header or an owning record), read and changed through `head`.
template <class R>
struct ListLinks {
    uint16_t kind;
    uint16_t (*previous)(const R&);
    uint16_t (*next)(const R&);
    void (*setPrevious)(R&, uint16_t);
    void (*setNext)(R&, uint16_t);
};

// Takes record id (read as r) out of its list; setHead(id, next) moves the list's start
// when the record has no previous one.
template <class R, class SetHead>
void unlinkRecord(Handle copy, const ListLinks<R>& links, uint16_t id, const R& r, SetHead setHead) {
    R other;
    const uint16_t previous = links.previous(r), next = links.next(r);
    if (previous && readRec(copy, previous, links.kind, &other)) {
        links.setNext(other, next);
        writeRec(copy, previous, other);
    } else {
        setHead(id, next);
    }
    if (readRec(copy, next, links.kind, &other)) {
        links.setPrevious(other, previous);
        writeRec(copy, next, other);
    }
}

// Adds record r after `after` (0: at the start) and before `before`; answers its id.
template <class R, class SetHead>
uint16_t linkRecord(Handle copy, const ListLinks<R>& links, R r, uint16_t after, uint16_t before, SetHead setHead) {
    links.setPrevious(r, after);
    links.setNext(r, before);
    const uint16_t id = newRec(copy, links.kind, r);
    if (!id) return 0;
    R other;
    if (after && readRec(copy, after, links.kind, &other)) {
        links.setNext(other, id);
        writeRec(copy, after, other);
    } else {
        setHead(before, id);
    }
    if (before && readRec(copy, before, links.kind, &other)) {
        links.setPrevious(other, id);
        writeRec(copy, before, other);
    }
    return id;
}

constexpr ListLinks<FldbFolderRecord> kFolderLinks{
    kFldbFolderKind, [](const FldbFolderRecord& r) -> uint16_t { return r.previous; },
    [](const FldbFolderRecord& r) -> uint16_t { return r.next; }, [](FldbFolderRecord& r, uint16_t v) { r.previous = v; },
    [](FldbFolderRecord& r, uint16_t v) { r.next = v; }};
constexpr ListLinks<FldbPatternRecord> kPatternLinks{
    kFldbPatternKind, [](const FldbPatternRecord& r) -> uint16_t { return r.previous; },
    [](const FldbPatternRecord& r) -> uint16_t { return r.next; }, [](FldbPatternRecord& r, uint16_t v) { r.previous = v; },
    [](FldbPatternRecord& r, uint16_t v) { r.next = v; }};
constexpr ListLinks<FldbGroupRecord> kGroupLinks{
    kFldbGroupKind, [](const FldbGroupRecord& r) -> uint16_t { return r.previous; },
    [](const FldbGroupRecord& r) -> uint16_t { return r.next; }, [](FldbGroupRecord& r, uint16_t v) { r.previous = v; },
    [](FldbGroupRecord& r, uint16_t v) { r.next = v; }};
constexpr ListLinks<FldbFileRecord> kFolderFileLinks{
    kFldbFileKind, [](const FldbFileRecord& r) -> uint16_t { return r.previousInFolder; },
    [](const FldbFileRecord& r) -> uint16_t { return r.nextInFolder; },
    [](FldbFileRecord& r, uint16_t v) { r.previousInFolder = v; }, [](FldbFileRecord& r, uint16_t v) { r.nextInFolder = v; }};
constexpr ListLinks<FldbFileRecord> kGroupFileLinks{
    kFldbFileKind, [](const FldbFileRecord& r) -> uint16_t { return r.previousInGroup; },
    [](const FldbFileRecord& r) -> uint16_t { return r.nextInGroup; },
    [](FldbFileRecord& r, uint16_t v) { r.previousInGroup = v; }, [](FldbFileRecord& r, uint16_t v) { r.nextInGroup = v; }};

// The lists that start in the header.
enum class HeaderList { looseFiles, groups, patterns, folders };

uint16_t headerStartOf(const FldbHeaderRecord& h, HeaderList list) {
    switch (list) {
    case HeaderList::looseFiles: return h.firstLooseFile;
    case HeaderList::groups: return h.firstGroup;
    case HeaderList::patterns: return h.firstPattern;
    case HeaderList::folders: return h.firstFolder;
    }
    return 0;
}

void setHeaderStartOf(FldbHeaderRecord& h, HeaderList list, uint16_t id) {
    switch (list) {
    case HeaderList::looseFiles: h.firstLooseFile = id; break;
    case HeaderList::groups: h.firstGroup = id; break;
    case HeaderList::patterns: h.firstPattern = id; break;
    case HeaderList::folders: h.firstFolder = id; break;
    }
}

// The start of a header list, moved from `from` to `to` (only while it is `from`).
auto headerStart(Handle copy, HeaderList list) {
    return [copy, list](uint16_t from, uint16_t to) {
        FldbHeaderRecord h;
        if (readHeader(copy, &h) && headerStartOf(h, list) == from) {
            setHeaderStartOf(h, list, to);
            writeHeader(copy, h);
        }
    };
}

// The zero-ended text of a text record ("" when there is none).
std::string textOf(Handle copy, uint16_t id) {
    if (!copy || id == 0 || BlockStoreLocate(copy, id, kBlockStoreTextKind) == 0) return {};
    const int32_t size = BlockStoreRecordSize(copy, id);
    if (size <= 0) return {};
    std::vector<char> bytes(static_cast<size_t>(size));
    if (BlockStoreRead(copy, id, 0, size, bytes.data()) != noErr) return {};
    return std::string(bytes.data(), strnlen(bytes.data(), bytes.size()));
}

void removeText(Handle copy, uint16_t id) {
    if (copy && id && BlockStoreLocate(copy, id, kBlockStoreTextKind)) BlockStoreDeleteRecord(copy, id);
}

// The bound of every walk along a list of the copy.
uint32_t walkLimit(Handle copy) { return copy ? BlockStoreRecordCount(copy) : 0; }

// Copies text into a zeroed field with its zero byte; a text the field cannot hold leaves
// the field empty (a cut path would name another file) and answers false.
bool copyName(char* field, size_t fieldSize, const std::string& text) {
    std::memset(field, 0, fieldSize);
    if (text.size() >= fieldSize) return false;
    std::memcpy(field, text.data(), text.size());
    return true;
}

// Copies text into out of `length` bytes with its zero byte; false, with out left empty,
// when out cannot hold it all (a cut path or name would be another one).
bool copyOut(const std::string& text, char* out, int32_t length) {
    if (!out || length <= 0) return false;
    return copyName(out, size_t(length), text);
}

std::string fieldText(const char* field, size_t fieldSize) { return std::string(field, strnlen(field, fieldSize)); }

// ---- the table ----

int32_t entryCount() {
    if (!FolderDatabaseTable || HandleSize(FolderDatabaseTable) < kEntryOffset) return 0;
    uint32_t count = 0;
    std::memcpy(&count, *FolderDatabaseTable, 4);
    return int32_t(count);
}

bool readEntry(int32_t index, FolderDatabaseEntry* out) {
    if (index < 0 || index >= entryCount()) return false;
    std::memcpy(out, *FolderDatabaseTable + kEntryOffset + index * kEntrySize, kEntrySize);
    return true;
}

void writeEntry(int32_t index, const FolderDatabaseEntry& e) {
    std::memcpy(*FolderDatabaseTable + kEntryOffset + index * kEntrySize, &e, kEntrySize);
}

bool ensureTable() { return FolderDatabaseTable || loadFldbTable(); }

Handle clientCopy(const FolderDatabaseEntry& e, int32_t client) {
    if (client < 1 || client > kFolderDatabaseClients) return nullptr;
    return Handle::fromRef(e.clients[(client - 1) * 3]);
}

// The entry and client number of a copy that its database's table slot holds.
bool copyClient(Handle copy, int32_t* entryOut, int32_t* clientOut) {
    FldbHeaderRecord h;
    if (!readHeader(copy, &h)) return false;
    const int32_t index = findFolderDatabase(h.code);
    FolderDatabaseEntry e;
    if (!readEntry(index, &e)) return false;
    const int32_t client = h.client;
    if (clientCopy(e, client) != copy) return false;
    *entryOut = index;
    *clientOut = client;
    return true;
}

// Sends an event to a client of the entry; answers the module's answer (0 without a hook).
uint32_t notifyClient(int32_t entry, int32_t client, FolderDatabaseNotice& notice) {
    FolderDatabaseEntry e;
    if (!readEntry(entry, &e) || client < 1 || client > kFolderDatabaseClients) return 0;
    const uint32_t copy = e.clients[(client - 1) * 3];
    const uint32_t hook = e.clients[(client - 1) * 3 + 1];
    if (!copy || hook == 0 || hook > 0x7FFF) return 0;
    notice.clientValue = e.clients[(client - 1) * 3 + 2];
    notice.copy = copy;
    callHookHandlers(kHookModuleOrder, int16_t(hook), &notice, 0, nullptr);
    return notice.answer;
}

uint32_t sendEvent(int32_t entry, int32_t client, uint32_t event, uint32_t value) {
    FolderDatabaseNotice notice{};
    notice.event = event;
    notice.value = value;
    return notifyClient(entry, client, notice);
}

void removeItemAt(FolderDatabaseEntry& e, int32_t index) {
    Handle items = Handle::fromRef(e.items);
    uint8_t* base = *items;
    std::memmove(base + index * 8, base + (index + 1) * 8, size_t(e.itemCount - index - 1) * 8);
    e.itemCount = uint16_t(e.itemCount - 1);
}

FolderDatabaseItem itemAt(const FolderDatabaseEntry& e, int32_t index) {
    FolderDatabaseItem item;
    std::memcpy(&item, *Handle::fromRef(e.items) + index * 8, 8);
    return item;
}

void putItemAt(const FolderDatabaseEntry& e, int32_t index, const FolderDatabaseItem& item) {
    std::memcpy(*Handle::fromRef(e.items) + index * 8, &item, 8);
}

// A copy that came from outside: opened in the machine's byte order, of the type, with a
// header record that names the code.
bool soundCopy(Handle copy, uint32_t code) {
    if (!BlockStoreCheckType(copy, kFolderDatabaseType, swapFolderDatabaseRecord, 0)) return false;
    FldbHeaderRecord h;
    return readHeader(copy, &h) && h.code == code;
}

// Reads the database's resource from the preferences file into a copy of the caller's.
Handle readStoredDatabase(const FolderDatabaseEntry& e) {
    if (preferencesFileRef < 0 || e.resourceId < 0) return nullptr;
    ResourceCurrentFileScope scope;
    ResourceUseFile(preferencesFileRef);
    Handle resource = ResourceGet1(kFolderDatabaseType, e.resourceId);
    if (!resource) return nullptr;
    Handle copy;
    const OSErr err = HandleDuplicateInto(resource, &copy);
    ResourceRelease(resource);
    if (err != noErr || !copy) return nullptr;
    if (!soundCopy(copy, e.code)) {
        HandleDispose(copy);
        return nullptr;
    }
    return copy;
}

// Writes the copy as the database's resource; the header keeps the code only.
void writeStoredDatabase(int32_t index, Handle copy) {
    FolderDatabaseEntry e;
    if (preferencesFileRef < 0 || !readEntry(index, &e)) return;
    Handle data;
    if (HandleDuplicateInto(copy, &data) != noErr || !data) return;
    FldbHeaderRecord h;
    if (readHeader(data, &h)) {
        h.client = 0;
        h.created = 0;
        h.latest = 0;
        writeHeader(data, h);
    }
    ResourceCurrentFileScope scope;
    ResourceUseFile(preferencesFileRef);
    Handle resource = e.resourceId >= 0 ? ResourceGet1(kFolderDatabaseType, e.resourceId) : nullptr;
    if (resource) {
        const int32_t size = HandleSize(data);
        if (HandleSetSizeChecked(resource, size) == noErr) {
            std::memcpy(*resource, *data, size_t(size));
            ResourceSaveChanges(resource);
        }
        ResourceRelease(resource);
        HandleDispose(data);
    } else {
        const int16_t id = ResourceUniqueId(kFolderDatabaseType);
        ResourceAdd(data, kFolderDatabaseType, id, "");
        ResourceWrite(data);
        if (ResourceLastError() == noErr) {
            e.resourceId = id;
            writeEntry(index, e);
        }
    }
    ResourceUpdateFile(preferencesFileRef);
}

void removeEntry(int32_t index) {
    FolderDatabaseEntry e;
    if (!readEntry(index, &e)) return;
    Handle items = Handle::fromRef(e.items);
    HandleDisposeClear(&items);
    const int32_t count = entryCount();
    uint8_t* base = *FolderDatabaseTable + kEntryOffset;
    std::memmove(base + index * kEntrySize, base + (index + 1) * kEntrySize, size_t(count - index - 1) * kEntrySize);
    const uint32_t left = uint32_t(count - 1);
    std::memcpy(*FolderDatabaseTable, &left, 4);
    HandleSetSize(FolderDatabaseTable, kEntryOffset + int32_t(left) * kEntrySize);
}

// A new client of the entry: the copy's header gets the client number and the latest flag.
Handle addClient(int32_t index, Handle copy, int16_t hook, uint32_t value) {
    FolderDatabaseEntry e;
    readEntry(index, &e);
    const uint32_t client = e.clientCount + 1;
    FldbHeaderRecord h;
    readHeader(copy, &h);
    h.client = int16_t(client);
    h.latest = 1;
    writeHeader(copy, h);
    e.clients[(client - 1) * 3] = copy.ref();
    e.clients[(client - 1) * 3 + 1] = uint32_t(uint16_t(hook));
    e.clients[(client - 1) * 3 + 2] = value;
    e.clientCount = client;
    writeEntry(index, e);
    return copy;
}

// ---- lists of a copy ----

// Unlinks a file from its folder's and its group's (or the loose) lists and removes it.
void removeFile(Handle copy, uint16_t id) {
    FldbFileRecord f;
    if (!readRec(copy, id, kFldbFileKind, &f)) return;
    const uint16_t folderId = f.folder, groupId = f.group;
    unlinkRecord(copy, kFolderFileLinks, id, f, [copy, folderId](uint16_t from, uint16_t to) {
        FldbFolderRecord folder;
        if (readRec(copy, folderId, kFldbFolderKind, &folder) && folder.firstFile == from) {
            folder.firstFile = to;
            writeRec(copy, folderId, folder);
        }
    });
    if (groupId) {
        unlinkRecord(copy, kGroupFileLinks, id, f, [copy, groupId](uint16_t from, uint16_t to) {
            FldbGroupRecord g;
            if (readRec(copy, groupId, kFldbGroupKind, &g) && g.firstFile == from) {
                g.firstFile = to;
                writeRec(copy, groupId, g);
            }
        });
    } else {
        unlinkRecord(copy, kGroupFileLinks, id, f,
                     headerStart(copy, HeaderList::looseFiles));
    }
    BlockStoreDeleteRecord(copy, id);
}

void removeGroup(Handle copy, uint16_t id) {
    FldbGroupRecord g;
    if (!readRec(copy, id, kFldbGroupKind, &g)) return;
    unlinkRecord(copy, kGroupLinks, id, g, headerStart(copy, HeaderList::groups));
    removeText(copy, g.nameText);
    removeText(copy, g.secondText);
    BlockStoreDeleteRecord(copy, id);
}

std::string programFolder() {
    std::string folder = ExecutableFolderPath();
    return folder.empty() ? "/" : folder + "/";
}

// The folder's path with its closing '/'; false for a missing folder or kind.
bool folderPath(Handle copy, uint16_t id, std::string* out) {
    FldbFolderRecord folder;
    if (!readRec(copy, id, kFldbFolderKind, &folder)) return false;
    const std::string stored = textOf(copy, folder.pathText);
    std::string path;
    switch (folder.kind) {
    case kFolderGivenPath: path = stored; break;
    case kFolderBelowProgram: path = !stored.empty() && stored[0] == '/' ? stored : programFolder() + stored; break;
    case kFolderOfProgram: path = programFolder(); break;
    default: return false;
    }
    if (path.empty() || path.back() != '/') path += '/';
    *out = path;
    return true;
}

// The group's client: the client whose copy this is (the events go to it).
struct CopyContext {
    Handle copy;
    int32_t entry = -1;
    int32_t client = 0;
};

CopyContext contextOf(Handle copy, int32_t entry) {
    CopyContext c{copy, entry, 0};
    FldbHeaderRecord h;
    if (readHeader(copy, &h)) c.client = h.client;
    return c;
}

// The group stops holding its item: the item is released, its value cleared, and it waits.
void makeGroupWait(const CopyContext& c, uint16_t id, FldbGroupRecord& g) {
    if (g.value) addDatabaseItem(c.entry, int16_t(c.client), g.value, 2);
    g.value = 0;
    g.flags |= kGroupWaiting;
    writeRec(c.copy, id, g);
}

// ---- the catalogue ----

uint32_t catalogueWord(Handle catalogue, uint32_t offset) {
    uint32_t v = 0;
    std::memcpy(&v, *catalogue + offset, 4);
    return v;
}
void setCatalogueWord(Handle catalogue, uint32_t offset, uint32_t v) { std::memcpy(*catalogue + offset, &v, 4); }

bool addCatalogueFile(Handle catalogue, uint16_t folder, uint32_t time, const std::string& name) {
    FileCatalogueHeader head;
    std::memcpy(&head, *catalogue, sizeof head);
    const uint32_t size = ((uint32_t(name.size()) + 16) | 3) + 1;
    if (head.used + size > head.capacity) {
        const uint32_t capacity = head.capacity + kCatalogueGrowth;
        if (HandleSetSizeChecked(catalogue, int32_t(capacity)) != noErr) return false;
        head.capacity = capacity;
    }
    const uint32_t bucket = uint8_t(name[0]) & 0x1F;
    FileCatalogueFile file{};
    file.next = head.buckets[bucket];
    file.folder = folder;
    file.writeTime = time;
    std::memset(*catalogue + head.used, 0, size);
    std::memcpy(*catalogue + head.used, &file, sizeof file);
    std::memcpy(*catalogue + head.used + sizeof file, name.data(), name.size());
    head.buckets[bucket] = head.used;
    head.used += size;
    head.count += 1;
    std::memcpy(*catalogue, &head, sizeof head);
    return true;
}

// File names compare without case: a file found again matches its record whatever case
// either kept.
bool sameNameIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

// The catalogue's entries are ours: the walk still stops at the number of files.
uint32_t findCatalogueFile(Handle catalogue, const char* name, uint16_t folder, uint32_t time, uint32_t* previousOut) {
    FileCatalogueHeader head;
    std::memcpy(&head, *catalogue, sizeof head);
    const uint32_t bucket = uint8_t(name[0]) & 0x1F;
    uint32_t previous = 0;
    uint32_t at = head.buckets[bucket];
    for (uint32_t steps = 0; at && steps < head.count; ++steps) {
        FileCatalogueFile file;
        std::memcpy(&file, *catalogue + at, sizeof file);
        if (file.folder == folder && file.writeTime == time &&
            sameNameIgnoringCase(reinterpret_cast<const char*>(*catalogue + at + sizeof file), name)) {
            *previousOut = previous;
            return at;
        }
        previous = at;
        at = file.next;
    }
    return 0;
}

void unlinkCatalogueFile(Handle catalogue, uint32_t at, uint32_t previous, const char* name) {
    const uint32_t next = catalogueWord(catalogue, at);
    if (previous) setCatalogueWord(catalogue, previous, next);
    else setCatalogueWord(catalogue, 4 + 4 * (uint8_t(name[0]) & 0x1F), next);
    setCatalogueWord(catalogue, at, kCatalogueMatched);
}

// One file of the copy against the catalogue: kept when it is there, else reported and
// removed (its group waits when it was the group's first file).
void syncFile(const CopyContext& c, Handle catalogue, uint16_t id) {
    FldbFileRecord f;
    if (!readRec(c.copy, id, kFldbFileKind, &f)) return;
    const std::string name = fieldText(f.name, sizeof f.name);
    uint32_t previous = 0;
    if (!name.empty()) {
        if (uint32_t at = findCatalogueFile(catalogue, name.c_str(), f.folder, f.writeTime, &previous)) {
            unlinkCatalogueFile(catalogue, at, previous, name.c_str());
            return;
        }
    }
    FolderDatabaseNotice notice{};
    notice.event = kFldbFileGone;
    notice.folder = f.folder;
    notice.group = f.group;
    notice.file = id;
    copyName(notice.name, sizeof notice.name, name);
    notifyClient(c.entry, c.client, notice);
    FldbGroupRecord g;
    if (f.group && readRec(c.copy, f.group, kFldbGroupKind, &g) && g.firstFile == id && !(g.flags & kGroupWaiting))
        makeGroupWait(c, f.group, g);
    removeFile(c.copy, id);
}

// The ids of a list, bounded by the copy's record count; a damaged chain that comes back
// to a record ends the walk there.
template <class R, class Next>
std::vector<uint16_t> listIds(Handle copy, uint16_t first, uint16_t kind, Next next) {
    std::vector<uint16_t> ids;
    std::vector<bool> seen(0x10000, false);
    const uint32_t limit = walkLimit(copy);
    R record;
    for (uint16_t id = first; id && !seen[id] && ids.size() < limit && readRec(copy, id, kind, &record);
         id = next(record)) {
        seen[id] = true;
        ids.push_back(id);
    }
    return ids;
}

std::vector<uint16_t> groupIds(Handle copy) {
    FldbHeaderRecord h;
    if (!readHeader(copy, &h)) return {};
    return listIds<FldbGroupRecord>(copy, h.firstGroup, kFldbGroupKind, [](const FldbGroupRecord& g) { return g.next; });
}

std::vector<uint16_t> filesFrom(Handle copy, uint16_t first) {
    return listIds<FldbFileRecord>(copy, first, kFldbFileKind, [](const FldbFileRecord& f) { return f.nextInGroup; });
}

std::vector<uint16_t> folderIds(Handle copy) {
    FldbHeaderRecord h;
    if (!readHeader(copy, &h)) return {};
    return listIds<FldbFolderRecord>(copy, h.firstFolder, kFldbFolderKind, [](const FldbFolderRecord& f) { return f.next; });
}

std::vector<uint16_t> patternIds(Handle copy) {
    FldbHeaderRecord h;
    if (!readHeader(copy, &h)) return {};
    return listIds<FldbPatternRecord>(copy, h.firstPattern, kFldbPatternKind,
                                      [](const FldbPatternRecord& p) { return p.next; });
}

// The next id of a record in a list, 0 when the record is not of the list's kind.
template <class R, class Next>
uint16_t nextOf(Handle copy, uint16_t id, uint16_t kind, Next next) {
    R record;
    if (!readRec(copy, id, kind, &record)) return 0;
    const uint16_t following = next(record);
    return readRec(copy, following, kind, &record) ? following : 0;
}

// The entry points check the copy before anything else.
bool copyFails(Handle copy) {
    if (copy && BlockStoreLocate(copy, kFldbHeaderId, kFldbHeaderKind)) return false;
    setLastError(kApiNoObject);
    reportApiError();
    return true;
}

// The module's value at `offset` of a record of the kind: answered, and replaced by *value
// when it is given (answering the old one). 0 for a record the copy does not hold.
uint32_t exchangeModuleValue(Handle copy, uint16_t id, uint16_t kind, size_t offset, const uint32_t* value) {
    ApiCall call;
    uint32_t old = 0;
    if (copyFails(copy) || !id || !BlockStoreLocate(copy, id, kind)) return 0;
    if (BlockStoreRecordSize(copy, id) < int32_t(offset + 4) || BlockStoreRead(copy, id, int32_t(offset), 4, &old)) return 0;
    if (value) {
        const int32_t size = BlockStoreRecordSize(copy, id);
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        BlockStoreRead(copy, id, 0, size, bytes.data());
        std::memcpy(bytes.data() + offset, value, 4);
        BlockStoreWrite(copy, id, bytes.data(), 0);
    }
    return old;
}

}  // namespace

// ---- the table ----

bool loadFldbTable() {
    if (FolderDatabaseTable) return false;
    int16_t count = 0;
    if (preferencesFileRef >= 0) {
        ResourceCurrentFileScope scope;
        ResourceUseFile(preferencesFileRef);
        count = ResourceCount(kFolderDatabaseType);
    }
    if (count < 0) count = 0;
    Handle table = HandleNewClear(kEntryOffset + count * kEntrySize);
    if (!table) return false;
    const uint32_t stored = uint32_t(count);
    std::memcpy(*table, &stored, 4);
    ResourceCurrentFileScope scope;
    if (preferencesFileRef >= 0) ResourceUseFile(preferencesFileRef);
    for (int16_t i = 0; i < count; ++i) {
        FolderDatabaseEntry e{};
        e.resourceId = -1;
        if (Handle resource = ResourceGetIndexed(kFolderDatabaseType, int16_t(i + 1))) {
            int16_t id = 0;
            FourCharCode type = 0;
            char name[256];
            ResourceGetInfo(resource, &id, &type, name);
            Handle copy;
            if (HandleDuplicateInto(resource, &copy) == noErr && copy) {
                FldbHeaderRecord h;
                if (BlockStoreCheckType(copy, kFolderDatabaseType, swapFolderDatabaseRecord, 0) && readHeader(copy, &h)) {
                    e.code = h.code;
                    e.resourceId = id;
                }
                HandleDispose(copy);
            }
            ResourceRelease(resource);
        }
        std::memcpy(*table + kEntryOffset + i * kEntrySize, &e, kEntrySize);
    }
    FolderDatabaseTable = table;
    static bool cleanupAdded = false;
    if (!cleanupAdded) {
        addCleanupCallback(disposeFolderDatabaseTable);
        cleanupAdded = true;
    }
    return true;
}

int32_t findFolderDatabase(uint32_t code) {
    if (!ensureTable()) return -1;
    FolderDatabaseEntry e;
    for (int32_t i = entryCount() - 1; i >= 0; --i)
        if (readEntry(i, &e) && e.code == code && code != 0) return i;
    return -1;
}

bool folderDatabaseEntry(int32_t index, FolderDatabaseEntry* out) { return readEntry(index, out); }

void disposeFolderDatabaseTable() {
    if (!FolderDatabaseTable) return;
    FolderDatabaseEntry e;
    for (int32_t i = 0; i < entryCount(); ++i) {
        if (!readEntry(i, &e)) continue;
        Handle items = Handle::fromRef(e.items);
        HandleDisposeClear(&items);
        for (int32_t c = 1; c <= kFolderDatabaseClients; ++c)
            if (Handle copy = clientCopy(e, c); copy && HandleIsValid(copy)) BlockStoreDispose(copy);
    }
    HandleDisposeClear(&FolderDatabaseTable);
}

bool addDatabaseItem(int32_t entry, int16_t client, uint32_t value, int32_t mode) {
    FolderDatabaseEntry e;
    if (value > kFolderDatabaseItemLimit || client < 0 || client > 10 || !readEntry(entry, &e)) return false;
    if (mode == 2) {
        for (int32_t i = 0; i < e.itemCount; ++i) {
            FolderDatabaseItem item = itemAt(e, i);
            if (item.value != value) continue;
            if (item.registeredBy == client) {
                removeItemAt(e, i);
                writeEntry(entry, e);
                sendEvent(entry, client, kFldbItemReleased, value);
            } else {
                item.releasedBy = client;
                putItemAt(e, i, item);
            }
            return true;
        }
    }
    if (e.itemCount == e.itemCapacity) {
        if (e.itemCapacity > 0xFFFF - kItemGrowth) return false;
        Handle items = Handle::fromRef(e.items);
        const int32_t size = (e.itemCapacity + kItemGrowth) * 8;
        if (!items) {
            items = HandleNewClear(size);
            if (!items) return false;
        } else if (HandleSetSizeChecked(items, size) != noErr) {
            return false;
        }
        e.items = items.ref();
        e.itemCapacity = uint16_t(e.itemCapacity + kItemGrowth);
    }
    FolderDatabaseItem item;
    item.registeredBy = mode == 2 ? int16_t(-1) : client;
    item.releasedBy = mode == 2 ? client : int16_t(-1);
    item.value = value;
    putItemAt(e, e.itemCount, item);
    e.itemCount = uint16_t(e.itemCount + 1);
    writeEntry(entry, e);
    return true;
}

bool folderDatabaseItem(int32_t entry, int32_t index, FolderDatabaseItem* out) {
    FolderDatabaseEntry e;
    if (!readEntry(entry, &e) || index < 0 || index >= e.itemCount) return false;
    *out = itemAt(e, index);
    return true;
}

// ---- catalogue, synchronising, waiting groups ----

Handle buildFileCatalogue(Handle copy) {
    Handle catalogue = HandleNewClear(int32_t(kCatalogueFirstCapacity));
    if (!catalogue) return nullptr;
    FileCatalogueHeader head{};
    head.capacity = kCatalogueFirstCapacity;
    head.used = sizeof head;
    std::memcpy(*catalogue, &head, sizeof head);
    const std::vector<uint16_t> patterns = patternIds(copy);
    for (uint16_t folder : folderIds(copy)) {
        std::string path;
        if (!folderPath(copy, folder, &path)) continue;
        std::vector<std::string> seen;
        for (uint16_t id : patterns) {
            FldbPatternRecord p;
            readRec(copy, id, kFldbPatternKind, &p);
            std::vector<MatchedFile> found;
            FindMatchingFiles(path, "*" + fieldText(p.pattern, sizeof p.pattern), &found);
            for (const MatchedFile& file : found) {
                if (file.name.empty() || file.name.size() > kFileNameLimit) continue;
                bool already = false;
                for (const std::string& s : seen) already = already || s == file.name;
                if (already) continue;
                seen.push_back(file.name);
                if (!addCatalogueFile(catalogue, folder, uint32_t(file.writeTime >> 24), file.name)) {
                    HandleDispose(catalogue);
                    return nullptr;
                }
            }
        }
    }
    std::memcpy(&head, *catalogue, sizeof head);
    HandleSetSize(catalogue, int32_t(head.used));
    head.capacity = head.used;
    std::memcpy(*catalogue, &head, sizeof head);
    return catalogue;
}

void syncWithCatalogue(Handle copy, Handle catalogue, int32_t entry) {
    if (!copy || !catalogue) return;
    NoticeScope busy;
    const CopyContext c = contextOf(copy, entry);
    for (uint16_t group : groupIds(copy)) {
        FldbGroupRecord g;
        if (!readRec(copy, group, kFldbGroupKind, &g)) continue;
        FolderDatabaseNotice notice{};
        notice.event = kFldbCheckGroup;
        notice.group = group;
        notice.value = g.value;
        if (notifyClient(entry, c.client, notice) == 2 && !(g.flags & kGroupWaiting)) makeGroupWait(c, group, g);
        for (uint16_t file : filesFrom(copy, g.firstFile)) syncFile(c, catalogue, file);
    }
    FldbHeaderRecord h;
    if (readHeader(copy, &h))
        for (uint16_t file : filesFrom(copy, h.firstLooseFile)) syncFile(c, catalogue, file);
}

void processWaitingGroups(Handle copy, int32_t entry) {
    NoticeScope busy;
    const CopyContext c = contextOf(copy, entry);
    for (uint16_t group : groupIds(copy)) {
        FldbGroupRecord g;
        if (!readRec(copy, group, kFldbGroupKind, &g) || !(g.flags & kGroupWaiting)) continue;
        bool settled = false;
        for (uint32_t steps = 0, limit = walkLimit(copy); !settled && steps <= limit; ++steps) {
            readRec(copy, group, kFldbGroupKind, &g);
            FldbFileRecord f;
            if (!readRec(copy, g.firstFile, kFldbFileKind, &f)) break;
            const uint16_t file = g.firstFile;
            FolderDatabaseNotice notice{};
            notice.event = kFldbOfferFile;
            notice.folder = f.folder;
            notice.group = group;
            notice.file = file;
            std::string path;
            folderPath(copy, f.folder, &path);
            copyName(notice.path, sizeof notice.path, path + fieldText(f.name, sizeof f.name));
            copyName(notice.name, sizeof notice.name, fieldText(f.name, sizeof f.name));
            FolderDatabaseNotice offer = notice;
            if (notifyClient(entry, c.client, offer) == 1) {
                FolderDatabaseNotice confirm = notice;
                confirm.event = kFldbConfirmFile;
                if (notifyClient(entry, c.client, confirm) == 1) {
                    g.value = confirm.value;
                    g.flags &= ~kGroupWaiting;
                    writeRec(copy, group, g);
                    addDatabaseItem(entry, int16_t(c.client), g.value, 1);
                    settled = true;
                    continue;
                }
            }
            removeFile(copy, file);
        }
        if (settled) continue;
        FldbFileRecord first;
        readRec(copy, group, kFldbGroupKind, &g);
        if (readRec(copy, g.firstFile, kFldbFileKind, &first)) continue;
        FolderDatabaseNotice notice{};
        notice.event = kFldbGroupEmpty;
        notice.group = group;
        notice.value = g.value;
        notifyClient(entry, c.client, notice);
        removeGroup(copy, group);
    }
}

bool refreshFolderDatabase(Handle copy) {
    int32_t entry = -1, client = 0;
    if (!copyClient(copy, &entry, &client)) return false;
    NoticeScope busy;
    Handle catalogue = buildFileCatalogue(copy);
    if (!catalogue) return false;
    syncWithCatalogue(copy, catalogue, entry);
    FileCatalogueHeader head;
    std::memcpy(&head, *catalogue, sizeof head);
    for (uint32_t at = sizeof head; at + sizeof(FileCatalogueFile) < head.used;) {
        FileCatalogueFile file;
        std::memcpy(&file, *catalogue + at, sizeof file);
        const char* name = reinterpret_cast<const char*>(*catalogue + at + sizeof file);
        const uint32_t length = uint32_t(strnlen(name, head.used - at - sizeof file));
        if (file.next != kCatalogueMatched) addFolderDatabaseFile(copy, file.folder, 0, name, file.writeTime);
        at += ((length + 16) | 3) + 1;
    }
    HandleDispose(catalogue);
    processWaitingGroups(copy, entry);
    return true;
}

// ---- adding to a copy ----

uint16_t addFolderDatabasePattern(Handle copy, const char* pattern, uint32_t value1, uint32_t value2) {
    FldbHeaderRecord h;
    if (!pattern || std::strlen(pattern) > 15 || !readHeader(copy, &h)) return 0;
    const std::vector<uint16_t> ids = patternIds(copy);
    FldbPatternRecord p{};
    copyName(p.pattern, sizeof p.pattern, pattern);
    p.value1 = value1;
    p.value2 = value2;
    return linkRecord(copy, kPatternLinks, p, ids.empty() ? 0 : ids.back(), 0, headerStart(copy, HeaderList::patterns));
}

uint16_t addFolderDatabaseGroup(Handle copy, const char* name, const char* second, uint32_t moduleValue) {
    FldbHeaderRecord h;
    if (!name || !readHeader(copy, &h)) return 0;
    const uint16_t nameText = BlockStoreAdd(copy, name, 0);
    const uint16_t secondText = second ? BlockStoreAdd(copy, second, 0) : 0;
    if (!nameText || (second && !secondText)) {
        removeText(copy, nameText);
        return 0;
    }
    uint16_t before = 0, after = 0;
    for (uint16_t id : groupIds(copy)) {
        FldbGroupRecord g;
        readRec(copy, id, kFldbGroupKind, &g);
        if (BlockStoreCompareText(copy, g.nameText, name, int32_t(std::strlen(name) + 1)) > 0) {
            before = id;
            break;
        }
        after = id;
    }
    FldbGroupRecord g{};
    g.flags = kGroupWaiting;
    g.moduleValue = moduleValue;
    g.nameText = nameText;
    g.secondText = secondText;
    const uint16_t id = linkRecord(copy, kGroupLinks, g, after, before, headerStart(copy, HeaderList::groups));
    if (!id) {
        removeText(copy, nameText);
        removeText(copy, secondText);
    }
    return id;
}

uint16_t addFolderDatabaseFile(Handle copy, uint16_t folder, uint16_t group, const char* name, uint32_t writeTime) {
    FldbHeaderRecord h;
    FldbFolderRecord fo;
    FldbGroupRecord g;
    if (!name || !*name || std::strlen(name) > kFileNameLimit || !readHeader(copy, &h)) return 0;
    if (!readRec(copy, folder, kFldbFolderKind, &fo)) return 0;
    if (group && !readRec(copy, group, kFldbGroupKind, &g)) return 0;
    FldbFileRecord f{};
    copyName(f.name, sizeof f.name, name);
    f.writeTime = writeTime;
    f.folder = folder;
    f.group = group;
    f.nextInFolder = fo.firstFile;
    f.nextInGroup = group ? g.firstFile : h.firstLooseFile;
    const uint16_t id = newRec(copy, kFldbFileKind, f);
    if (!id) return 0;
    FldbFileRecord n;
    if (readRec(copy, f.nextInFolder, kFldbFileKind, &n)) {
        n.previousInFolder = id;
        writeRec(copy, f.nextInFolder, n);
    }
    if (readRec(copy, f.nextInGroup, kFldbFileKind, &n)) {
        n.previousInGroup = id;
        writeRec(copy, f.nextInGroup, n);
    }
    fo.firstFile = id;
    writeRec(copy, folder, fo);
    if (group) {
        g.firstFile = id;
        writeRec(copy, group, g);
    } else {
        readHeader(copy, &h);
        h.firstLooseFile = id;
        writeHeader(copy, h);
    }
    return id;
}

int32_t swapFolderDatabaseRecord(BlockStoreSwapRequest* request) {
    uint8_t* at = *request->store + request->offset;
    const int64_t size = request->size;
    auto swapAs = [&](auto record) -> int32_t {
        using R = decltype(record);
        if (size < int64_t(sizeof(R))) return 1;
        RecordLayout<R>::swapBytes(at, size);
        return 0;
    };
    switch (request->kind) {
    case kFldbHeaderKind: return swapAs(FldbHeaderRecord{});
    case kFldbFolderKind: return swapAs(FldbFolderRecord{});
    case kFldbPatternKind: return swapAs(FldbPatternRecord{});
    case kFldbGroupKind: return swapAs(FldbGroupRecord{});
    case kFldbFileKind: return swapAs(FldbFileRecord{});
    default: return 0;  // texts and the modules' own records are bytes
    }
}

// ---- the add-on entries ----

bool apiFolderDatabaseExists(uint32_t code) {
    ApiCall call;
    return findFolderDatabase(code) >= 0;
}

Handle apiNewestFolderDatabaseCopy(uint32_t code) {
    ApiCall call;
    FolderDatabaseEntry e;
    if (!readEntry(findFolderDatabase(code), &e) || e.clientCount == 0) return nullptr;
    return clientCopy(e, int32_t(e.clientCount));
}

Handle apiCreateFolderDatabase(uint32_t code, int16_t hook, uint32_t value) {
    ApiCall call;
    if (gNoticeDepth > 0) {
        call.fail(kApiLocked);
        return nullptr;
    }
    if (code == 0 || !ensureTable() || findFolderDatabase(code) >= 0) return nullptr;
    Handle copy = BlockStoreNew(kFolderDatabaseType);
    if (!copy) return nullptr;
    FldbHeaderRecord h{};
    h.code = code;
    h.created = 1;
    if (newRec(copy, kFldbHeaderKind, h) != kFldbHeaderId) {
        BlockStoreDispose(copy);
        return nullptr;
    }
    const int32_t index = entryCount();
    if (HandleSetSizeChecked(FolderDatabaseTable, kEntryOffset + (index + 1) * kEntrySize) != noErr) {
        BlockStoreDispose(copy);
        return nullptr;
    }
    FolderDatabaseEntry e{};
    e.code = code;
    e.resourceId = -1;
    writeEntry(index, e);
    const uint32_t count = uint32_t(index + 1);
    std::memcpy(*FolderDatabaseTable, &count, 4);
    return addClient(index, copy, hook, value);
}

Handle apiOpenFolderDatabase(uint32_t code, int16_t hook, uint32_t value) {
    ApiCall call;
    if (gNoticeDepth > 0) {
        call.fail(kApiLocked);
        return nullptr;
    }
    const int32_t index = findFolderDatabase(code);
    FolderDatabaseEntry e;
    if (!readEntry(index, &e)) return nullptr;
    if (e.clientCount >= uint32_t(kFolderDatabaseClients)) return nullptr;  // eight client slots
    Handle copy;
    if (e.clientCount == 0) {
        copy = readStoredDatabase(e);
        if (!copy) return nullptr;
        addClient(index, copy, hook, value);
        refreshFolderDatabase(copy);
        return copy;
    }
    // The duplicate keeps the newest copy's header (a database made in this run stays so).
    Handle newest = clientCopy(e, int32_t(e.clientCount));
    FldbHeaderRecord h;
    if (!readHeader(newest, &h) || HandleDuplicateInto(newest, &copy) != noErr || !copy) return nullptr;
    h.latest = 0;
    writeHeader(newest, h);
    return addClient(index, copy, hook, value);
}

void apiCloseFolderDatabase(Handle copy, uint8_t save) {
    ApiCall call;
    FldbHeaderRecord h;
    int32_t index = -1, client = 0;
    if (gNoticeDepth > 0) {
        call.fail(kApiLocked);
        return;
    }
    if (!readHeader(copy, &h) || !copyClient(copy, &index, &client)) return;
    FolderDatabaseEntry e;
    readEntry(index, &e);
    if (uint32_t(client) != e.clientCount || !h.latest) return;
    if (save) {
        NoticeScope busy;
        for (int32_t i = 0; i < e.itemCount;) {
            FolderDatabaseItem item = itemAt(e, i);
            if (item.registeredBy == client) item.registeredBy = int16_t(client - 1);
            if (item.releasedBy == client) item.releasedBy = int16_t(client - 1);
            if (item.registeredBy == item.releasedBy || item.releasedBy == 0) {
                removeItemAt(e, i);
                writeEntry(index, e);
                sendEvent(index, client, kFldbItemReleased, item.value);
                readEntry(index, &e);
                continue;
            }
            putItemAt(e, i, item);
            ++i;
        }
        if (client == 1) writeStoredDatabase(index, copy);
    }
    readEntry(index, &e);
    for (int32_t k = 0; k < 3; ++k) e.clients[(client - 1) * 3 + k] = 0;
    e.clientCount = uint32_t(client - 1);
    writeEntry(index, e);
    if (Handle previous = clientCopy(e, client - 1); previous && readHeader(previous, &h)) {
        h.latest = 1;
        writeHeader(previous, h);
    }
    BlockStoreDispose(copy);
    // A database that was never stored goes with its last client.
    if (e.clientCount == 0 && e.resourceId < 0) removeEntry(index);
}

uint16_t apiFirstFolder(Handle copy) {
    ApiCall call;
    if (copyFails(copy)) return 0;
    const std::vector<uint16_t> ids = folderIds(copy);
    return ids.empty() ? 0 : ids.front();
}

uint16_t apiNextFolder(Handle copy, uint16_t folder) {
    ApiCall call;
    if (copyFails(copy)) return 0;
    return nextOf<FldbFolderRecord>(copy, folder, kFldbFolderKind, [](const FldbFolderRecord& f) { return f.next; });
}

uint16_t apiAddFolder(Handle copy, uint32_t kind, const char* path) {
    ApiCall call;
    if (copyFails(copy)) return 0;
    if (kind < kFolderGivenPath || kind > kFolderOfProgram) {
        call.fail(kApiOutOfRange);
        return 0;
    }
    const std::vector<uint16_t> ids = folderIds(copy);
    FldbFolderRecord f{};
    f.kind = kind;
    f.pathText = BlockStoreAdd(copy, path ? path : "", 0);
    if (!f.pathText) return 0;
    const uint16_t id =
        linkRecord(copy, kFolderLinks, f, ids.empty() ? 0 : ids.back(), 0, headerStart(copy, HeaderList::folders));
    if (!id) removeText(copy, f.pathText);
    return id;
}

bool apiRemoveFolder(Handle copy, uint16_t folder) {
    ApiCall call;
    FldbFolderRecord f;
    if (copyFails(copy) || !readRec(copy, folder, kFldbFolderKind, &f)) return false;
    // Its files keep their groups but lose their folder.
    const uint32_t limit = walkLimit(copy);
    uint16_t file = f.firstFile;
    for (uint32_t steps = 0; file && steps < limit; ++steps) {
        FldbFileRecord r;
        if (!readRec(copy, file, kFldbFileKind, &r)) break;
        const uint16_t next = r.nextInFolder;
        r.folder = 0;
        r.nextInFolder = 0;
        r.previousInFolder = 0;
        writeRec(copy, file, r);
        file = next;
    }
    unlinkRecord(copy, kFolderLinks, folder, f, headerStart(copy, HeaderList::folders));
    removeText(copy, f.pathText);
    BlockStoreDeleteRecord(copy, folder);
    return true;
}

bool apiFolderPath(Handle copy, uint16_t folder, char* out, int32_t length) {
    ApiCall call;
    std::string path;
    if (copyFails(copy) || !folderPath(copy, folder, &path)) return false;
    return copyOut(path, out, length);
}

bool apiSetFolder(Handle copy, uint16_t folder, uint32_t kind, const char* path) {
    ApiCall call;
    FldbFolderRecord f;
    if (copyFails(copy) || !readRec(copy, folder, kFldbFolderKind, &f)) return false;
    if (kind < kFolderGivenPath || kind > kFolderOfProgram) return false;
    const uint16_t text = BlockStoreAdd(copy, path ? path : "", 0);
    if (!text) return false;
    removeText(copy, f.pathText);
    f.kind = kind;
    f.pathText = text;
    return writeRec(copy, folder, f);
}

int32_t apiFolderDatabaseReserved1() { return 0; }
int32_t apiFolderDatabaseReserved2() { return 0; }
bool apiReservedFalse1() { return false; }
bool apiReservedFalse2() { return false; }

uint16_t apiFirstPattern(Handle copy) {
    ApiCall call;
    if (copyFails(copy)) return 0;
    const std::vector<uint16_t> ids = patternIds(copy);
    return ids.empty() ? 0 : ids.front();
}

uint16_t apiNextPattern(Handle copy, uint16_t pattern) {
    ApiCall call;
    if (copyFails(copy)) return 0;
    return nextOf<FldbPatternRecord>(copy, pattern, kFldbPatternKind, [](const FldbPatternRecord& p) { return p.next; });
}

bool apiPatternInfo(Handle copy, uint16_t pattern, char* text16, uint32_t* value1, uint32_t* value2) {
    ApiCall call;
    FldbPatternRecord p;
    if (copyFails(copy) || !readRec(copy, pattern, kFldbPatternKind, &p)) return false;
    if (text16) copyOut(fieldText(p.pattern, sizeof p.pattern), text16, 16);
    if (value1) *value1 = p.value1;
    if (value2) *value2 = p.value2;
    return true;
}

uint16_t apiFirstGroup(Handle copy) {
    ApiCall call;
    if (copyFails(copy)) return 0;
    const std::vector<uint16_t> ids = groupIds(copy);
    return ids.empty() ? 0 : ids.front();
}

uint16_t apiNextGroup(Handle copy, uint16_t group) {
    ApiCall call;
    if (copyFails(copy)) return 0;
    return nextOf<FldbGroupRecord>(copy, group, kFldbGroupKind, [](const FldbGroupRecord& g) { return g.next; });
}

uint32_t apiRecordWord(Handle copy, uint16_t record) {
    ApiCall call;
    if (copyFails(copy) || record == 0 || BlockStoreRecordSize(copy, record) < 4) return 0;
    uint32_t word = 0;
    BlockStoreRead(copy, record, 0, 4, &word);
    return word;
}

bool apiGroupNameText(Handle copy, uint16_t group, char* out, int32_t length) {
    ApiCall call;
    FldbGroupRecord g;
    if (copyFails(copy) || !readRec(copy, group, kFldbGroupKind, &g)) return false;
    return copyOut(textOf(copy, g.nameText), out, length);
}

int32_t apiGroupName(Handle copy, uint16_t group, StringRef* out) {
    ApiCall call;
    if (!out) return call.fail(kApiMissingArgument1);
    FldbGroupRecord g;
    if (!copy || !readRec(copy, group, kFldbGroupKind, &g)) return call.fail(kApiStorageFailure);
    // A copy of the text that the module releases; the reference names it until then.
    const String* text = new String(textOf(copy, g.nameText));
    *out = text->ref();
    return 0;
}

bool apiGroupSecondText(Handle copy, uint16_t group, char* out, int32_t length) {
    ApiCall call;
    FldbGroupRecord g;
    if (copyFails(copy) || !readRec(copy, group, kFldbGroupKind, &g)) return false;
    return copyOut(textOf(copy, g.secondText), out, length);
}

uint16_t apiFirstFileOfGroup(Handle copy, uint16_t group) {
    ApiCall call;
    FldbGroupRecord g;
    FldbFileRecord f;
    if (copyFails(copy) || !readRec(copy, group, kFldbGroupKind, &g)) return 0;
    return readRec(copy, g.firstFile, kFldbFileKind, &f) ? g.firstFile : 0;
}

uint16_t apiFirstLooseFile(Handle copy) {
    ApiCall call;
    FldbHeaderRecord h;
    FldbFileRecord f;
    if (copyFails(copy) || !readHeader(copy, &h)) return 0;
    return readRec(copy, h.firstLooseFile, kFldbFileKind, &f) ? h.firstLooseFile : 0;
}

uint16_t apiNextFileOfGroup(Handle copy, uint16_t file) {
    ApiCall call;
    if (copyFails(copy)) return 0;
    return nextOf<FldbFileRecord>(copy, file, kFldbFileKind, [](const FldbFileRecord& f) { return f.nextInGroup; });
}

bool apiFileValues(Handle copy, uint16_t file, uint32_t* values5, uint16_t* ids2) {
    ApiCall call;
    FldbFileRecord f;
    if (copyFails(copy) || !readRec(copy, file, kFldbFileKind, &f)) return false;
    if (values5) {
        values5[0] = f.values[0];
        values5[1] = f.values[1];
        values5[2] = f.values[2];
        values5[3] = f.writeTime;
        values5[4] = f.values[3];
    }
    if (ids2) {
        ids2[0] = f.folder;
        ids2[1] = f.group;
    }
    return true;
}

bool apiFileName(Handle copy, uint16_t file, uint32_t flags, char* out, int32_t length) {
    ApiCall call;
    FldbFileRecord f;
    if (copyFails(copy) || !readRec(copy, file, kFldbFileKind, &f)) return false;
    std::string text = fieldText(f.name, sizeof f.name);
    std::string path;
    if ((flags & 1) && folderPath(copy, f.folder, &path)) text = path + text;
    return copyOut(text, out, length);
}

uint32_t apiSetRecordValue8(Handle copy, uint16_t group, uint32_t value) {
    return exchangeModuleValue(copy, group, kFldbGroupKind, offsetof(FldbGroupRecord, moduleValue), &value);
}

uint32_t apiRecordValue8(Handle copy, uint16_t group) {
    return exchangeModuleValue(copy, group, kFldbGroupKind, offsetof(FldbGroupRecord, moduleValue), nullptr);
}

uint32_t apiSetRecordValue92(Handle copy, uint16_t file, uint32_t value) {
    return exchangeModuleValue(copy, file, kFldbFileKind, offsetof(FldbFileRecord, value92), &value);
}

uint32_t apiRecordValue92(Handle copy, uint16_t file) {
    return exchangeModuleValue(copy, file, kFldbFileKind, offsetof(FldbFileRecord, value92), nullptr);
}

uint16_t apiAddRecord(Handle copy, int32_t size, const void* data) {
    ApiCall call;
    if (copyFails(copy) || size <= 0) return 0;
    uint16_t id = 0;
    if (BlockStoreNewRecord(copy, size, 0, &id) != noErr) return 0;
    if (data) BlockStoreWrite(copy, id, data, 0);
    return id;
}

bool apiWriteRecord(Handle copy, uint16_t record, const void* data) {
    ApiCall call;
    if (copyFails(copy) || !data || record == 0 || record == kFldbHeaderId) return false;
    return BlockStoreWrite(copy, record, data, 0) == noErr;
}

int32_t apiReadRecord(Handle copy, uint16_t record, void* out, int32_t length) {
    ApiCall call;
    if (copyFails(copy) || !out || length <= 0 || record == 0) return 0;
    const int32_t size = BlockStoreRecordSize(copy, record);
    if (size <= 0) return 0;
    const int32_t n = size < length ? size : length;
    return BlockStoreRead(copy, record, 0, n, out) == noErr ? n : 0;
}

bool apiRemoveRecord(Handle copy, uint16_t record) {
    ApiCall call;
    if (copyFails(copy) || record == 0 || record == kFldbHeaderId) return false;
    return BlockStoreDeleteRecord(copy, record) == noErr;
}
