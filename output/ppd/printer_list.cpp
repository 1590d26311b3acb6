/*
 * Keeps a list of printers, with the PPD files they come from, as linked records in one block
 * store, and edits it in nested scopes. The outermost scope loads the stored list from the
 * preferences file, or builds a fresh one from the built-in printer data; a deeper scope works on
 * a copy of its parent's store. Queries and changes go to the innermost scope. A commit passes the
 * store to the parent, or to the preferences file from depth 1, while a discard drops the copy and
 * removes resources made in that scope. Synchronizing matches the list against a file search,
 * reads the files it does not know and refreshes the data of the printers affected. The
 * preferences file must be set before a scope is opened.
 */
#include "output/ppd/printer_list.h"

#include <algorithm>
#include <cstring>

#include "output/ppd/description_folder.h"
#include "output/ppd/ppd_reader.h"
#include "output/ppd/printer_description_table.h"
#include "output/printer_data.h"
#include "toolbox/clock.h"
#include "toolbox/interface_texts.h"
#include "toolbox/resources.h"

namespace {

// The longest name a resource holds.
constexpr size_t kResourceNameMax = 255;

// One level of editing. The scope owns its store, and a commit does nothing unless changed is set.
struct Scope {
    Handle store;
    bool changed;
};

// A negative number means that no file is set; the functions that touch preferences resources then
// give up early.
int16_t preferencesFile = -1;
int16_t programFileRef = -1;
std::vector<Scope> scopes;

int16_t programFile() { return programFileRef >= 0 ? programFileRef : appResourceFile; }

// Makes a resource file current for a scope and restores the one before.
class UseResourceFile {
public:
    // A negative reference leaves the current file as it is; the destructor restores the saved one
    // in either case.
    explicit UseResourceFile(int16_t ref) : saved_(ResourceCurrentFile()) {
        if (ref >= 0) ResourceUseFile(ref);
    }
    ~UseResourceFile() { ResourceUseFile(saved_); }
    UseResourceFile(const UseResourceFile&) = delete;
    UseResourceFile& operator=(const UseResourceFile&) = delete;

private:
    int16_t saved_;
};

Handle current() { return scopes.empty() ? nullptr : scopes.back().store; }
// The outermost scope has depth 1; 0 means that no scope is open. Entries carry this number to
// tell which scope last took them over.
uint32_t currentDepth() { return uint32_t(scopes.size()); }
void markChanged() {
    if (!scopes.empty()) scopes.back().changed = true;
}

// The folder list of the list's rescans and reads, numbered by folder kind: the program's
// PPD folder, then the list's second PPD folder when there is one.
std::vector<std::string> listPpdFolders() {
    // Folder kind k sits at index k - 1. The first folder is put in even when its text is empty,
    // so that the second one stays at index 1 and keeps kind 2.
    std::vector<std::string> folders{ppdFolderText(1)};
    if (const std::string second = secondPpdFolder(); !second.empty()) folders.push_back(ppdFolderHostPath(second));
    return folders;
}

// Records are read into local copies and reach the store only through put. A copy goes stale once
// another function writes the same record, which is why callers read an entry again after such a
// call.
template <LaidOutRecord R>
bool get(Handle store, uint16_t id, R* out) {
    return readPrinterRecord(store, id, out);
}
template <LaidOutRecord R>
void put(Handle store, uint16_t id, const R& record) {
    writePrinterRecord(store, id, record);
}

// A text record has the text kind, at least one byte, and a zero as its last byte. Id 0 gets size
// -1 and so fails the size test.
bool isText(Handle store, uint16_t id) {
    const int32_t size = id ? BlockStoreRecordSize(store, id) : -1;
    if (size < 1 || BlockStoreRecordKind(store, id) != kBlockStoreTextKind) return false;
    char last = 1;
    return BlockStoreRead(store, id, size - 1, 1, &last) == noErr && last == 0;
}

// The record's size counts the closing zero: "abc" is read as 4 bytes and then cut to 3. A record
// that is no proper text gives an empty string.
std::string textOf(Handle store, uint16_t id) {
    if (!isText(store, id)) return {};
    std::string text(size_t(BlockStoreRecordSize(store, id)), '\0');
    BlockStoreRead(store, id, 0, int32_t(text.size()), text.data());
    text.resize(std::strlen(text.c_str()));
    return text;
}

// A chain without a loop cannot have more links than there are records, so this limit ends a walk
// through a looping chain without cutting a good one short.
uint32_t stepLimit(Handle store) { return BlockStoreRecordCount(store) + 1; }

PrinterListRoot rootOf(Handle store) {
    PrinterListRoot root{};
    get(store, 1, &root);
    return root;
}

// The entries in list order (a walk bounded by the record count).
std::vector<uint16_t> entriesOf(Handle store) {
    // The ids are collected before the caller does its work, so a caller may unlink or delete the
    // record it is at without losing its way to the next.
    std::vector<uint16_t> out;
    PrinterEntry e;
    uint32_t steps = 0;
    for (uint16_t id = rootOf(store).firstEntry; id && steps++ < stepLimit(store) && get(store, id, &e); id = e.next) {
        out.push_back(id);
    }
    return out;
}

// Takes the first id and not the entry, so that it also serves the list of unreadable files, which
// hangs from the root.
std::vector<uint16_t> filesFrom(Handle store, uint16_t first) {
    std::vector<uint16_t> out;
    PrinterFileRecord f;
    uint32_t steps = 0;
    for (uint16_t id = first; id && steps++ < stepLimit(store) && get(store, id, &f); id = f.next) out.push_back(id);
    return out;
}

// A chain of records whose previous links agree and whose texts are there, each record in
// no other chain (nor a saved version), and entries in name order.
template <LaidOutRecord R>
bool chainHolds(Handle store, uint16_t first, std::vector<bool>* used) {
    // Starts at 0 because the first record of a chain must have no previous link. The loop needs
    // no step limit: coming back to an id finds it already used and fails.
    uint16_t previous = 0;
    R r, before;
    for (uint16_t id = first; id; before = r, previous = id, id = r.next) {
        // The size must match exactly, so a record of another type that was linked in by damage is
        // refused before its fields are followed.
        if ((*used)[id] || !get(store, id, &r) || BlockStoreRecordSize(store, id) != int32_t(sizeof(R)) ||
            r.previous != previous || !isText(store, r.nameText)) {
            return false;
        }
        (*used)[id] = true;
        if constexpr (std::is_same_v<R, PrinterEntry>) {
            // Equal neighbouring names pass; only a falling order fails. The test is skipped for
            // the first entry, when nothing has been read into before.
            if (previous && BlockStoreCompareRecords(store, before.nameText, r.nameText) > 0) return false;
            if (!chainHolds<PrinterFileRecord>(store, r.firstFile, used)) return false;
            PrinterEntry saved;
            // A saved version is a copy of the entry and can name the same text and files. Only
            // its own record is checked and marked; walking its files as well would find them used
            // already.
            if (r.savedVersion) {
                if ((*used)[r.savedVersion] || BlockStoreRecordSize(store, r.savedVersion) != int32_t(sizeof saved) ||
                    !get(store, r.savedVersion, &saved)) {
                    return false;
                }
                (*used)[r.savedVersion] = true;
            }
        }
    }
    return true;
}

// Returns 0 when the store has no room for the record; callers take 0 as failure.
uint16_t addEntryRecord(Handle store, const PrinterEntry& e) {
    const uint16_t id = BlockStoreAddZeroed(store, sizeof(PrinterEntry));
    if (id) put(store, id, e);
    return id;
}

// Links a record between before and after (0 at either end) of a doubly linked chain;
// setHead takes the record that has none before it.
template <LaidOutRecord R, class SetHead>
void linkBetween(Handle store, uint16_t id, uint16_t before, uint16_t after, SetHead setHead) {
    // Putting 7 between 3 and 5 gives 7 the links 3 and 5, then sets the next of 3 and the
    // previous of 5 to 7. With before 0, setHead makes 7 the first record instead.
    R r;
    get(store, id, &r);
    r.previous = before;
    r.next = after;
    put(store, id, r);
    R neighbour;
    if (before && get(store, before, &neighbour)) {
        neighbour.next = id;
        put(store, before, neighbour);
    } else if (!before) {
        setHead(id);
    }
    if (after && get(store, after, &neighbour)) {
        neighbour.previous = id;
        put(store, after, neighbour);
    }
}

// Takes a record out of its chain; setHead takes the new first record when it was first.
template <LaidOutRecord R, class SetHead>
void unlink(Handle store, uint16_t id, SetHead setHead) {
    // Only the neighbours and the head are changed. The record keeps its old links, so it has to
    // be deleted or linked anew afterwards.
    R r, neighbour;
    if (!get(store, id, &r)) return;
    if (r.previous && get(store, r.previous, &neighbour)) {
        neighbour.next = r.next;
        put(store, r.previous, neighbour);
    } else if (!r.previous) {
        setHead(r.next);
    }
    if (r.next && get(store, r.next, &neighbour)) {
        neighbour.previous = r.previous;
        put(store, r.next, neighbour);
    }
}

void setFirstEntry(Handle store, uint16_t id) {
    // Reads the whole root and writes it back, so that the marks, the unreadable list and the
    // second folder are kept.
    PrinterListRoot root = rootOf(store);
    root.firstEntry = id;
    put(store, 1, root);
}

// Sets the first file of an entry, or of the unreadable list for entry 0.
void setFirstFile(Handle store, uint16_t entry, uint16_t id) {
    // Writes the entry's record in the store, so a copy of that entry held by a caller has an
    // outdated firstFile after this.
    if (entry) {
        PrinterEntry e;
        get(store, entry, &e);
        e.firstFile = id;
        put(store, entry, e);
    } else {
        PrinterListRoot root = rootOf(store);
        root.firstUnreadable = id;
        put(store, 1, root);
    }
}

// Links an entry into the list in name order.
void insertEntry(Handle store, uint16_t id) {
    // Stops at the first name that sorts after the new one, so an equal name stays ahead of it.
    // With A and C in the list, B gets before = A and after = C. The entry's name must already be
    // set, and findPrinterEntryByName relies on this order to stop early.
    PrinterEntry e;
    get(store, id, &e);
    uint16_t before = 0, after = 0;
    for (uint16_t at : entriesOf(store)) {
        PrinterEntry other;
        get(store, at, &other);
        if (BlockStoreCompareRecords(store, other.nameText, e.nameText) > 0) {
            after = at;
            break;
        }
        before = at;
    }
    linkBetween<PrinterEntry>(store, id, before, after, [&](uint16_t first) { setFirstEntry(store, first); });
}

// The entry must be the one that holds the file, or 0 for the unreadable list; otherwise removing
// a first file would change the wrong head.
void unlinkFile(Handle store, uint16_t entry, uint16_t file) {
    unlink<PrinterFileRecord>(store, file, [&](uint16_t first) { setFirstFile(store, entry, first); });
}

// Files of an entry: built-in ones first, then by descending version, then by key.
bool fileBefore(const PrinterFileRecord& a, const PrinterFileRecord& b) {
    // Version 3 with key 10 comes before version 2 with key 99, since the key only breaks ties.
    // The order matters beyond display: the first file is the one whose data the printer uses.
    const bool aBuiltIn = a.folderKind == kBuiltInFolderKind, bBuiltIn = b.folderKind == kBuiltInFolderKind;
    if (aBuiltIn != bBuiltIn) return aBuiltIn;
    if (a.version != b.version) return a.version > b.version;
    return a.key > b.key;
}

void insertFile(Handle store, uint16_t entry, uint16_t file) {
    // The file's version and key must be in its record before this call, because the place is
    // found from the stored record.
    PrinterEntry e;
    get(store, entry, &e);
    PrinterFileRecord f;
    get(store, file, &f);
    uint16_t before = 0, after = 0;
    for (uint16_t at : filesFrom(store, e.firstFile)) {
        PrinterFileRecord other;
        get(store, at, &other);
        if (fileBefore(f, other)) {
            after = at;
            break;
        }
        before = at;
    }
    linkBetween<PrinterFileRecord>(store, file, before, after, [&](uint16_t head) { setFirstFile(store, entry, head); });
}

// An id of -1 stands for an entry without a resource. The search is kept to the preferences file,
// so a resource with the same id in another open file is not taken for it.
Handle preferencesResource(int16_t id) {
    if (id == -1 || preferencesFile < 0) return nullptr;
    UseResourceFile use(preferencesFile);
    return ResourceGet1(kPrinterDataResourceType, id);
}

void removePreferencesResource(int16_t id) {
    if (Handle r = preferencesResource(id)) {
        // Removing takes the resource out of the file's map but leaves its memory allocated, so
        // the handle has to be disposed of separately.
        ResourceRemove(r);
        HandleDispose(r);
    }
}

// The name of an entry's 'LASR' resource: the entry's name while it is offered (cut to the
// 255 bytes a resource name holds), empty while it is not.
std::string resourceNameOf(Handle store, const PrinterEntry& e) {
    if (!(e.flags & kPrinterOffered)) return {};
    std::string name = textOf(store, e.nameText);
    if (name.size() > kResourceNameMax) name.resize(kResourceNameMax);
    return name;
}

// A new purgeable 'LASR' resource of the preferences file holding a copy of the data.
int16_t addPreferencesResource(Handle data, const std::string& name) {
    if (preferencesFile < 0) return -1;
    UseResourceFile use(preferencesFile);
    // An added handle belongs to the resource file, while the caller still disposes of its own
    // data, hence the copy. If adding fails the copy is still ours and is freed here.
    Handle copy = nullptr;
    if (HandleDuplicateInto(data, &copy) != noErr) return -1;
    const int16_t id = ResourceUniqueId(kPrinterDataResourceType);
    ResourceAdd(copy, kPrinterDataResourceType, id, name.c_str());
    if (ResourceLastError() != noErr) {
        HandleDispose(copy);
        return -1;
    }
    // The data is written out at once because a purgeable handle may be emptied when memory is
    // needed.
    ResourceSetAttrs(copy, uint8_t(ResourceGetAttrs(copy) | kResourcePurgeable));
    ResourceMarkChanged(copy);
    ResourceWrite(copy);
    return id;
}

// Keeps the state an entry had before this scope changed it. An entry of depth 1 with resource
// 130, first changed at depth 2, leaves a copy with 130 and depth 1 and goes on with resource -1
// and depth 2. If no copy can be added the entry stays as it was.
void savePrinterEntryVersion(Handle store, uint16_t entry) {
    PrinterEntry e;
    if (!get(store, entry, &e)) return;
    const uint16_t copy = addEntryRecord(store, e);
    if (!copy) return;
    e.savedVersion = copy;
    e.resourceId = -1;
    e.depth = currentDepth();
    put(store, entry, e);
}

// The program's built-in printer data of that name, a copy of the caller's.
Handle builtInPrinterData(const std::string& name) {
    UseResourceFile use(programFile());
    const int16_t count = ResourceCount(kPrinterDataResourceType);
    for (int16_t i = 1; i <= count; ++i) {
        Handle r = ResourceGetIndexed(kPrinterDataResourceType, i);
        if (!r) continue;
        char text[256] = {};
        ResourceGetInfo(r, nullptr, nullptr, text);
        // The resource itself is released in each round, so the caller gets a separate handle that
        // it must dispose of.
        Handle copy = nullptr;
        if (name == text) HandleDuplicateInto(r, &copy);
        ResourceRelease(r);
        if (copy) return copy;
    }
    return nullptr;
}

// Reads a file of the entry again; the record gets its version and error.
Handle rebuildFromFile(Handle store, uint16_t file) {
    // A built-in file is fetched from the program's resources and its record is left alone; other
    // files are parsed again. Returns null when no data came out, though the version and error are
    // recorded even then.
    PrinterFileRecord f;
    if (!get(store, file, &f)) return nullptr;
    const std::string name = textOf(store, f.nameText);
    if (f.folderKind == kBuiltInFolderKind) return builtInPrinterData(name);
    const std::vector<std::string> folders = listPpdFolders();
    Handle data = nullptr;
    int32_t version = 0;
    int16_t error = 0;
    std::string display;
    // The word tables are the program resource file's, taken afresh for each read.
    Handle keywords = nullptr;
    buildPrinterDataFromPpd(&keywords, &folders, f.folderKind, name, &data, &version, &error, &display);
    f.version = version;
    f.error = error;
    put(store, file, f);
    return data;
}

// True when the entry's resource is its own at this depth: made here and not the one its
// saved version still names (a printer turned off here keeps its resource until the commit).
bool ownsResource(Handle store, const PrinterEntry& e) {
    // At depth 2, a printer turned off there has depth 2 but still shares resource 130 with its
    // saved version. It does not own 130: overwriting or removing it would change what the parent
    // scope sees.
    if (e.resourceId == -1 || e.depth != currentDepth()) return false;
    PrinterEntry saved;
    return !(e.savedVersion && get(store, e.savedVersion, &saved) && saved.resourceId == e.resourceId);
}

// Brings an entry's resource in line with its first file, or marks the entry deleted when it has
// no file left. The data, which must have been read from the given file, is taken over and
// disposed of here on every path. A call with file 0 and null data only settles what the entry's
// flags and file chain ask for.
bool updatePrinterEntryData(Handle store, uint16_t entry, uint16_t file, Handle data) {
    PrinterEntry e;
    if (!get(store, entry, &e)) {
        BlockStoreDispose(data);
        return false;
    }
    // The cleared flag is stored at once, because the entry is read from the store again below and
    // would otherwise bring the flag back.
    const bool rebuild = e.flags & kPrinterRebuild;
    e.flags &= ~kPrinterRebuild;
    put(store, entry, e);
    bool ok = true;
    // Data of a file that is not first is dropped. If a version 3 file joins an entry led by
    // version 4, nothing more is done, unless the entry was waiting for a rebuild: then the
    // version 4 file is read in its place.
    if (e.firstFile && file != e.firstFile) {
        BlockStoreDispose(data);
        data = nullptr;
        if (rebuild) {
            data = rebuildFromFile(store, e.firstFile);
            ok = data != nullptr;
            file = e.firstFile;
        }
    }
    if (e.firstFile && file == e.firstFile && data) {
        // A resource owned by this scope is overwritten in place and keeps its id. Otherwise a new
        // one is added, so that the old one survives for the outer scope until the commit.
        Handle existing = ownsResource(store, e) ? preferencesResource(e.resourceId) : nullptr;
        if (existing) {
            const int32_t size = HandleSize(data);
            if (HandleSetSizeChecked(existing, size) == noErr) {
                std::memcpy(*existing, *data, size_t(size));
                ResourceSaveChanges(existing);
            }
        } else {
            // An entry from an outer scope is saved first, since that step resets its resource id
            // and depth; the new id has to be set on the entry as it reads afterwards.
            if (e.depth != currentDepth()) savePrinterEntryVersion(store, entry);
            get(store, entry, &e);
            e.resourceId = addPreferencesResource(data, resourceNameOf(store, e));
            put(store, entry, e);
            ok = e.resourceId != -1;
        }
    }
    BlockStoreDispose(data);
    get(store, entry, &e);
    // Without files the printer is only marked as deleted. A resource of an outer scope lives on
    // in the saved version, while one made here is removed right away. The record itself goes when
    // the outermost scope is committed.
    if (!e.firstFile) {
        if (e.depth != currentDepth()) savePrinterEntryVersion(store, entry);
        else if (ownsResource(store, e)) removePreferencesResource(e.resourceId);
        get(store, entry, &e);
        e.flags |= kPrinterDeleted;
        e.resourceId = -1;
        put(store, entry, e);
    }
    markChanged();
    return ok;
}

// Deletes an entry with its file records (the saved version goes with its own resource).
void deleteEntry(Handle store, uint16_t entry) {
    // The entry's own record goes last, because its links are needed to unlink it and its fields
    // to find the files and the saved version.
    PrinterEntry e;
    if (!get(store, entry, &e)) return;
    for (uint16_t f : filesFrom(store, e.firstFile)) BlockStoreDeleteRecord(store, f);
    unlink<PrinterEntry>(store, entry, [&](uint16_t first) { setFirstEntry(store, first); });
    if (e.savedVersion) BlockStoreDeleteRecord(store, e.savedVersion);
    BlockStoreDeleteRecord(store, entry);
}

// Sets the name of a 'LASR' resource of the preferences file: taken out and put back.
void renamePreferencesResource(int16_t id, const std::string& name) {
    if (preferencesFile < 0) return;
    UseResourceFile use(preferencesFile);
    Handle r = ResourceGet1(kPrinterDataResourceType, id);
    if (!r) return;
    char old[256] = {};
    ResourceGetInfo(r, nullptr, nullptr, old);
    // When the name is already right nothing is written to the file.
    if (name == old) {
        ResourceRelease(r);
        return;
    }
    // The attributes are read before the removal because adding a resource starts it with fresh
    // ones. The id stays the same, since the entry finds its resource by it.
    const uint8_t attrs = ResourceGetAttrs(r);
    ResourceRemove(r);
    ResourceAdd(r, kPrinterDataResourceType, id, name.c_str());
    // A name the file refuses keeps the resource under its old one.
    if (ResourceLastError() != noErr) ResourceAdd(r, kPrinterDataResourceType, id, old);
    ResourceSetAttrs(r, attrs);
    ResourceMarkChanged(r);
    ResourceWrite(r);
}

// Writes the list as 'BTDP' 1 of the preferences file.
bool writeStoredList(Handle store) {
    if (preferencesFile < 0) return false;
    UseResourceFile use(preferencesFile);
    Handle stored = ResourceGet1(kPrinterListType, kPrinterListResourceId);
    const int32_t size = HandleSize(store);
    if (stored) {
        // The size is changed before the handle is dereferenced, because resizing may move the
        // block.
        if (HandleSetSizeChecked(stored, size) != noErr) return false;
        std::memcpy(*stored, *store, size_t(size));
        ResourceSaveChanges(stored);
    } else {
        Handle copy = nullptr;
        if (HandleDuplicateInto(store, &copy) != noErr) return false;
        ResourceAdd(copy, kPrinterListType, kPrinterListResourceId, "");
        if (ResourceLastError() != noErr) {
            HandleDispose(copy);
            return false;
        }
        ResourceWrite(copy);
    }
    ResourceUpdateFile(preferencesFile);
    return ResourceLastError() == noErr;
}

Handle newPrinterListStore() {
    Handle store = BlockStoreNew(kPrinterListType);
    if (!store) return nullptr;
    uint16_t rootId = 0;
    // The rest of the code reaches the root as record 1, so a store that numbers it otherwise is
    // refused.
    if (BlockStoreNewRecord(store, sizeof(PrinterListRoot), 0, &rootId) != noErr || rootId != 1) {
        BlockStoreDispose(store);
        return nullptr;
    }
    PrinterListRoot root{};
    root.mark1 = kPrinterListMark1;
    root.mark2 = kPrinterListMark2;
    put(store, 1, root);
    return store;
}

}  // namespace

// Both numbers are only remembered; the files stay the caller's to close. A negative program file
// makes the application's own resource file serve instead.
void setPrinterListFiles(int16_t preferences, int16_t program) {
    preferencesFile = preferences;
    programFileRef = program;
}

int printerListScopeDepth() { return int(scopes.size()); }

bool printerListValid(Handle store) {
    // The store's type and structure are checked before its records are looked at, as the later
    // tests read through ids found in it.
    if (!store || BlockStoreType(store) != kPrinterListType || !BlockStoreValid(store)) return false;
    PrinterListRoot root;
    if (BlockStoreRecordSize(store, 1) != int32_t(sizeof root) || !get(store, 1, &root)) return false;
    if (root.mark1 != kPrinterListMark1 || root.mark2 != kPrinterListMark2) return false;
    if (root.secondFolderText && !isText(store, root.secondFolderText)) return false;
    // Record 1 is the root; every other id is used once at most.
    std::vector<bool> used(size_t(UINT16_MAX) + 1);
    // The array has a place for each 16-bit id, so even a damaged link stays in range. Marking 1
    // keeps a chain from running through the root. Both chains share the array, so a file cannot
    // be under a printer and among the unreadable ones at once.
    used[0] = used[1] = true;
    return chainHolds<PrinterEntry>(store, root.firstEntry, &used) &&
           chainHolds<PrinterFileRecord>(store, root.firstUnreadable, &used);
}

// Replaces the printer data of the preferences file with copies of the program's built-in data,
// keeping their ids, names and attributes.
void refreshPrinterRecords() {
    if (preferencesFile < 0) return;
    {
        UseResourceFile use(preferencesFile);
        // With loading off, the handles come without their data, which is not needed for removal.
        // It must be turned on again, or later reads would get empty handles.
        ResourceSetLoad(0);
        // Counts down because each removal moves the later resources one index lower: going up,
        // removing 1 would turn 2 into 1 and the loop would skip it.
        for (int16_t n = ResourceCount(kPrinterDataResourceType); n > 0; --n) {
            Handle r = ResourceGetIndexed(kPrinterDataResourceType, n);
            if (!r) continue;
            ResourceRemove(r);
            HandleDispose(r);
        }
        ResourceSetLoad(1);
    }
    const int16_t program = programFile();
    // When both numbers name the same file its resources have just been removed, so there is
    // nothing to copy.
    if (program < 0 || program == preferencesFile) return;
    int16_t count = 0;
    {
        UseResourceFile use(program);
        count = ResourceCount(kPrinterDataResourceType);
    }
    for (int16_t i = 1; i <= count; ++i) {
        Handle copy = nullptr;
        int16_t id = 0;
        char name[256] = {};
        uint8_t attrs = 0;
        {
            // The program's file is current only in this block; it must be switched back before
            // the copy is added to the preferences file below.
            UseResourceFile use(program);
            Handle r = ResourceGetIndexed(kPrinterDataResourceType, i);
            if (!r) continue;
            ResourceGetInfo(r, &id, nullptr, name);
            attrs = ResourceGetAttrs(r);
            HandleDuplicateInto(r, &copy);
            ResourceRelease(r);
        }
        if (!copy) continue;
        UseResourceFile use(preferencesFile);
        ResourceAdd(copy, kPrinterDataResourceType, id, name);
        ResourceSetAttrs(copy, attrs);
        ResourceMarkChanged(copy);
        ResourceWrite(copy);
    }
}

Handle openPrinterList(uint32_t* flags) {
    *flags = 0;
    if (preferencesFile < 0) return nullptr;
    {
        UseResourceFile use(preferencesFile);
        Handle stored = ResourceGet1(kPrinterListType, kPrinterListResourceId);
        if (!stored) {
            // An error other than a missing resource ends here, so that a stored list that could
            // not be read is not replaced by a new one.
            const OSErr err = ResourceLastError();
            if (err != noErr && err != resNotFound) return nullptr;
            *flags |= kPrinterListWasMissing;
        } else {
            // Detaching turns the resource's handle into plain memory that the scope can own,
            // change and dispose of without touching the file.
            ResourceDetach(stored);
            if (BlockStoreCheckType(stored, kPrinterListType, nullptr, 0) && printerListValid(stored)) return stored;
            HandleDispose(stored);
        }
    }
    *flags |= kPrinterListRebuilt | kPrinterListReplaced;
    refreshPrinterRecords();
    Handle store = newPrinterListStore();
    if (!store) return nullptr;
    UseResourceFile use(preferencesFile);
    const int16_t count = ResourceCount(kPrinterDataResourceType);
    for (int16_t i = 1; i <= count; ++i) {
        Handle r = ResourceGetIndexed(kPrinterDataResourceType, i);
        if (!r) continue;
        int16_t id = 0;
        char name[256] = {};
        ResourceGetInfo(r, &id, nullptr, name);
        ResourceRelease(r);
        PrinterFileRecord f{};
        f.nameText = BlockStoreAdd(store, name, 1);
        f.folderKind = kBuiltInFolderKind;
        PrinterEntry e{};
        e.nameText = BlockStoreAdd(store, name, 1);
        e.resourceId = id;
        e.flags = kPrinterBuiltIn | kPrinterOffered;
        // The scope is not pushed yet when openPrinterListScope gets here, so currentDepth() would
        // give 0; the entries belong to the coming depth 1.
        e.depth = 1;
        const uint16_t fileId = BlockStoreAddZeroed(store, sizeof(PrinterFileRecord));
        if (!fileId || !f.nameText || !e.nameText) continue;
        put(store, fileId, f);
        // This is the entry's only file and its zeroed links already make a complete chain, so it
        // is set directly and not through insertFile.
        e.firstFile = fileId;
        if (const uint16_t entryId = addEntryRecord(store, e)) insertEntry(store, entryId);
    }
    return store;
}

// Returns the new scope's store, which the scope keeps and disposes of on closing, or null when
// the limit is reached or no store could be made. The flags may be null.
Handle openPrinterListScope(uint32_t* flags) {
    uint32_t ignored = 0;
    if (!flags) flags = &ignored;
    *flags = 0;
    if (scopes.size() >= size_t(kPrinterListScopesMax)) return nullptr;
    Handle store = nullptr;
    bool changed = false;
    if (scopes.empty()) {
        store = openPrinterList(flags);
        // A rebuilt list counts as changed from the start, so that a commit stores it even if
        // nothing else is edited.
        changed = *flags & kPrinterListRebuilt;
    } else if (HandleDuplicateInto(current(), &store) != noErr) {
        store = nullptr;
    }
    if (!store) return nullptr;
    scopes.push_back({store, changed});
    return store;
}

// Returns, for a commit, whether the changes were handed on, and false if there were none; for a
// discard, whether changes were dropped. The scope is closed whatever the result.
bool closePrinterListScope(bool commit) {
    if (scopes.empty()) return false;
    const Scope scope = scopes.back();
    const uint32_t depth = currentDepth();
    Handle store = scope.store;
    bool result = false;
    if (commit && scope.changed) {
        for (uint16_t id : entriesOf(store)) {
            PrinterEntry e;
            get(store, id, &e);
            // What was changed here now belongs one level up. At depth 1 the stored depth becomes
            // 0, so that the next outermost scope sees a foreign entry and saves its version
            // before changing it.
            if (e.depth == depth) e.depth = depth - 1;
            // The state before the change is no longer needed. Its resource goes too, unless the
            // entry still names the same one, as after a mere change of the offer.
            if (e.savedVersion) {
                PrinterEntry saved;
                if (get(store, e.savedVersion, &saved) && saved.depth < depth) {
                    if (saved.resourceId != e.resourceId) removePreferencesResource(saved.resourceId);
                    BlockStoreDeleteRecord(store, e.savedVersion);
                    e.savedVersion = 0;
                }
            }
            // Renaming waits for the commit, so a discarded scope leaves the resource names in the
            // file untouched.
            if (e.flags & kPrinterOfferChanged) {
                e.flags &= ~kPrinterOfferChanged;
                if (e.resourceId != -1) {
                    renamePreferencesResource(e.resourceId, resourceNameOf(store, e));
                }
            }
            put(store, id, e);
            // A deeper scope only hands the mark upwards. The entry is put back before this
            // because deleteEntry reads it again and must find savedVersion already cleared.
            if (depth == 1 && (e.flags & kPrinterDeleted)) {
                removePreferencesResource(e.resourceId);
                deleteEntry(store, id);
            }
        }
        if (depth == 1) {
            result = writeStoredList(store);
        } else {
            // The parent's handle is kept and only its contents are replaced, so a caller that
            // holds it sees the committed list.
            Handle parent = scopes[scopes.size() - 2].store;
            const int32_t size = HandleSize(store);
            result = HandleSetSizeChecked(parent, size) == noErr;
            if (result) {
                std::memcpy(*parent, *store, size_t(size));
                scopes[scopes.size() - 2].changed = true;
            }
        }
    } else if (!commit) {
        for (uint16_t id : entriesOf(store)) {
            PrinterEntry e, saved;
            get(store, id, &e);
            // Only resources made at this depth are candidates for removal; entries of other
            // depths still belong to an outer scope.
            if (e.depth != depth || e.resourceId == -1) continue;
            const bool shared = e.savedVersion && get(store, e.savedVersion, &saved) && saved.resourceId == e.resourceId;
            // Built-in entries are spared: in a rebuilt list they have depth 1, but their
            // resources were put there by refreshPrinterRecords.
            if (!shared && !(e.flags & kPrinterBuiltIn)) removePreferencesResource(e.resourceId);
        }
        result = scope.changed;
    }
    scopes.pop_back();
    BlockStoreDispose(store);
    return result;
}

uint16_t firstPrinterEntry(uint32_t filter) { return nextPrinterEntry(0, filter); }

// Entry 0 starts at the beginning, and an id that is not in the list gives 0. The filter's bits
// let in entries that are otherwise passed over. Each call walks the list afresh, so changes
// between calls are seen.
uint16_t nextPrinterEntry(uint16_t entry, uint32_t filter) {
    Handle store = current();
    if (!store) return 0;
    const std::vector<uint16_t> all = entriesOf(store);
    auto at = entry ? std::find(all.begin(), all.end(), entry) : all.begin();
    if (entry && at != all.end()) ++at;
    for (; at != all.end(); ++at) {
        PrinterEntry e;
        get(store, *at, &e);
        if (!(filter & kIncludeNotOffered) && !(e.flags & kPrinterOffered)) continue;
        if (!(filter & kIncludeDeleted) && (e.flags & kPrinterDeleted)) continue;
        return *at;
    }
    return 0;
}

uint16_t firstUnreadableFile() { return current() ? rootOf(current()).firstUnreadable : 0; }

uint16_t firstPrinterFile(uint16_t entry) {
    PrinterEntry e;
    return current() && get(current(), entry, &e) ? e.firstFile : 0;
}

uint16_t nextPrinterFile(uint16_t file) {
    PrinterFileRecord f;
    return current() && get(current(), file, &f) ? f.next : 0;
}

// Each output pointer may be null when that value is not wanted.
bool printerFileInfo(uint16_t file, int16_t* folderKind, int32_t* version, uint32_t* key, int16_t* error) {
    PrinterFileRecord f;
    if (!current() || !get(current(), file, &f)) return false;
    if (folderKind) *folderKind = f.folderKind;
    if (version) *version = f.version;
    if (key) *key = f.key;
    if (error) *error = f.error;
    return true;
}

// Gives -1 both for an entry without a resource and for one that cannot be read.
int16_t printerEntryResourceId(uint16_t entry) {
    PrinterEntry e;
    return current() && get(current(), entry, &e) ? e.resourceId : int16_t(-1);
}

// Cuts the name to size - 1 bytes and closes it with a zero: with size 4, "Laser" becomes "Las".
// Once the buffer is accepted, a failure leaves it as an empty string.
bool printerEntryName(uint16_t entry, int32_t size, char* buffer) {
    PrinterEntry e;
    if (!buffer || size < 1) return false;
    buffer[0] = 0;
    if (!current() || !get(current(), entry, &e)) return false;
    const std::string name = textOf(current(), e.nameText);
    const size_t n = std::min(name.size(), size_t(size - 1));
    std::memcpy(buffer, name.data(), n);
    buffer[n] = 0;
    return true;
}

uint32_t printerEntryFlags(uint16_t entry) {
    PrinterEntry e;
    return current() && get(current(), entry, &e) ? e.flags : 0;
}

// Replaces the whole set of flags, so a caller changing one bit must start from printerEntryFlags.
// No version is saved, unlike in setPrinterEntryOffered.
void setPrinterEntryFlags(uint16_t entry, uint32_t flags) {
    PrinterEntry e;
    if (!current() || !get(current(), entry, &e)) return;
    e.flags = flags;
    put(current(), entry, e);
    markChanged();
}

bool printerFilePath(uint16_t file, bool withFolder, int32_t size, char* buffer) {
    PrinterFileRecord f;
    if (!buffer || size < 1) return false;
    buffer[0] = 0;
    if (!current() || !get(current(), file, &f)) return false;
    std::string path = textOf(current(), f.nameText);
    // A built-in file lies in no folder, so its bare name is given even when the folder is asked
    // for.
    if (withFolder && f.folderKind != kBuiltInFolderKind) path = ppdFolderText(f.folderKind) + "/" + path;
    const size_t n = std::min(path.size(), size_t(size - 1));
    std::memcpy(buffer, path.data(), n);
    buffer[n] = 0;
    return true;
}

bool setPrinterEntryOffered(uint16_t entry, bool offered) {
    Handle store = current();
    PrinterEntry e;
    if (!store || !get(store, entry, &e)) return false;
    // A built-in printer cannot be turned off: asking for it to be offered succeeds without a
    // change, and asking for the opposite fails.
    if (e.flags & kPrinterBuiltIn) return offered;
    if (bool(e.flags & kPrinterOffered) == offered) return true;
    if (e.depth != currentDepth()) {
        savePrinterEntryVersion(store, entry);
        get(store, entry, &e);
        // The entry keeps its resource: only its name changes at the commit.
        PrinterEntry saved;
        // Saving set the resource id to -1, so it is taken back from the saved version. Both then
        // name one resource, which is the case ownsResource looks for.
        if (get(store, e.savedVersion, &saved)) e.resourceId = saved.resourceId;
    }
    e.flags = (e.flags | kPrinterOfferChanged) & ~kPrinterOffered;
    if (offered) e.flags |= kPrinterOffered;
    put(store, entry, e);
    markChanged();
    return true;
}

// Since -1 marks a missing resource, passing it finds the first entry that has none.
uint16_t findPrinterEntryByResource(int16_t resourceId) {
    if (!current()) return 0;
    for (uint16_t id : entriesOf(current())) {
        PrinterEntry e;
        if (get(current(), id, &e) && e.resourceId == resourceId) return id;
    }
    return 0;
}

uint16_t findPrinterEntryByName(const char* name) {
    // Deleted and hidden printers are found too; synchronizing depends on that to bring a deleted
    // one back instead of adding a second.
    if (!current() || !name) return 0;
    const int32_t length = int32_t(std::strlen(name));
    for (uint16_t id : entriesOf(current())) {
        PrinterEntry e;
        get(current(), id, &e);
        // The text records hold their zero: compared with it, equal means the same name.
        const int32_t order = BlockStoreCompareText(current(), e.nameText, name, length + 1);
        if (order == 0) return id;
        if (order > 0) break;  // the list is in name order
    }
    return 0;
}

std::string secondPpdFolder() {
    // A folder set in the open list takes precedence; without a scope or such a text the
    // description table's folder is used.
    if (Handle store = current(); store && rootOf(store).secondFolderText) return textOf(store, rootOf(store).secondFolderText);
    return tableSecondPpdFolder();
}

// An empty text removes the list's own folder, after which secondPpdFolder falls back to the
// table's. Without an open scope nothing happens.
void setSecondPpdFolder(const std::string& text) {
    Handle store = current();
    if (!store) return;
    PrinterListRoot root = rootOf(store);
    if (root.secondFolderText) BlockStoreDeleteRecord(store, root.secondFolderText);
    root.secondFolderText = text.empty() ? 0 : BlockStoreAdd(store, text.c_str(), 1);
    put(store, 1, root);
    markChanged();
}

std::string ppdFolderText(int16_t kind) {
    if (kind == 2) return secondPpdFolder();
    const std::vector<std::string> folders = ppdSearchFolders();
    return kind == 1 && !folders.empty() ? folders[0] : std::string();
}

uint32_t synchronizePrinterList(const FileSearchResult& found) {
    Handle store = current();
    if (!store) return 0;
    bool changed = false;
    // One flag for each found file. Those still false after the matching are the new files.
    std::vector<bool> taken(found.entries.size());
    for (uint16_t id : entriesOf(store)) {
        PrinterEntry e;
        get(store, id, &e);
        // Clears leftovers first, then flags the printers whose resource is gone from the
        // preferences file, so that their data is made again at the end.
        e.flags &= ~kPrinterRebuild;
        if (!(e.flags & kPrinterDeleted)) {
            Handle r = preferencesResource(e.resourceId);
            if (r) {
                ResourceRelease(r);
            } else {
                e.flags |= kPrinterRebuild;
                e.resourceId = -1;
            }
        }
        put(store, id, e);
    }
    // Files still there keep their records; the others go.
    const auto matchFiles = [&](uint16_t entry, uint16_t first) {
        for (uint16_t file : filesFrom(store, first)) {
            PrinterFileRecord f;
            get(store, file, &f);
            // Built-in files do not come from the folders, so their absence from the search says
            // nothing.
            if (f.folderKind == kBuiltInFolderKind) continue;
            const std::string name = textOf(store, f.nameText);
            size_t i = 0;
            for (; i < found.entries.size(); ++i) {
                // Name and stamp must both agree. A file with a new stamp counts as one file gone
                // and one new; a file that only moved to the other folder keeps its record and
                // gets the new folder number.
                if (!taken[i] && found.entries[i].stamp == f.key && found.entries[i].name == name) break;
            }
            if (i < found.entries.size()) {
                taken[i] = true;
                f.folderKind = found.entries[i].folder;
                put(store, file, f);
                continue;
            }
            PrinterEntry e;
            // Has to be found out before unlinking, which makes the next file the first. Losing
            // the first file means the printer's data came from a file that is gone, so it needs a
            // rebuild.
            const bool wasFirst = entry && get(store, entry, &e) && e.firstFile == file;
            unlinkFile(store, entry, file);
            BlockStoreDeleteRecord(store, file);
            if (wasFirst) {
                get(store, entry, &e);
                e.flags |= kPrinterRebuild;
                put(store, entry, e);
            }
            changed = true;
        }
    };
    for (uint16_t id : entriesOf(store)) matchFiles(id, firstPrinterFile(id));
    // Unreadable files that have not changed are matched as well, so they are not tried again on
    // each rescan.
    matchFiles(0, rootOf(store).firstUnreadable);

    // The search's own folders are preferred, because the folder numbers of the found files refer
    // to them.
    const std::vector<std::string> folders = found.folders.empty() ? listPpdFolders() : found.folders;
    Handle keywords = nullptr;
    // Reads one new file into its entry, or into the unreadable list when it fails.
    const auto readNewFile = [&](const FoundFile& ff) {
        PrinterFileRecord f{};
        f.nameText = BlockStoreAdd(store, ff.name.c_str(), 1);
        f.key = ff.stamp;
        f.folderKind = ff.folder;
        const uint16_t file = f.nameText ? BlockStoreAddZeroed(store, sizeof(PrinterFileRecord)) : 0;
        if (!file) return;
        Handle data = nullptr;
        std::string display;
        int32_t version = 0;
        int16_t error = 0;
        buildPrinterDataFromPpd(&keywords, &folders, ff.folder, ff.name, &data, &version, &error, &display);
        f.version = version;
        f.error = error;
        // Version and key must be stored before insertFile, which sorts by them.
        put(store, file, f);
        changed = true;
        if (!data) {
            linkBetween<PrinterFileRecord>(store, file, 0, rootOf(store).firstUnreadable,
                                           [&](uint16_t head) { setFirstFile(store, 0, head); });
            return;
        }
        // The display name read from the file decides the printer, so several files with the same
        // name gather under one entry.
        uint16_t entry = findPrinterEntryByName(display.c_str());
        PrinterEntry e;
        // A deleted printer whose file has come back is revived and offered again.
        if (entry && get(store, entry, &e) && (e.flags & kPrinterDeleted)) {
            e.flags = (e.flags & ~kPrinterDeleted) | kPrinterOffered;
            put(store, entry, e);
        }
        if (!entry) {
            e = PrinterEntry{};
            e.nameText = BlockStoreAdd(store, display.c_str(), 1);
            e.resourceId = -1;
            e.flags = kPrinterOffered;
            // Starting at the current depth means that the first resource is added without saving
            // a version of an entry that has no earlier state.
            e.depth = currentDepth();
            entry = e.nameText ? addEntryRecord(store, e) : 0;
            if (!entry) {
                BlockStoreDispose(data);
                return;
            }
            insertEntry(store, entry);
        }
        // The file is linked in first, because the update uses its data only if it finds the file
        // at the head of the entry.
        insertFile(store, entry, file);
        updatePrinterEntryData(store, entry, file, data);
    };
    // The new files are read with their progress shown, kept up at least 90 ticks so that
    // it can be read.
    const int32_t pending = int32_t(std::count(taken.begin(), taken.end(), false));
    void* progress = nullptr;
    const bool shown = pending > 0 && showPpdProgress(InterfaceMessageText(kPpdProgressMessage), &progress);
    const uint32_t shownAt = TickCount();
    int32_t done = 0;
    for (size_t i = 0; i < found.entries.size(); ++i) {
        if (taken[i]) continue;
        readNewFile(found.entries[i]);
        updatePpdProgress(pending, ++done, progress);
    }
    if (shown) {
        // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it
        // gives 32. With 30 of 90 ticks gone, the wait is 60.
        const uint32_t elapsed = TickCount() - shownAt;
        if (elapsed < kPpdProgressShortest) ClockWaitTicks(kPpdProgressShortest - elapsed);
    }
    if (pending > 0) closePpdProgress(progress);
    // Comes after the new files are read, since these may already have supplied the data. Done
    // earlier, it would mark a printer as deleted when its only file had merely changed.
    for (uint16_t id : entriesOf(store)) {
        PrinterEntry e;
        get(store, id, &e);
        if ((e.flags & kPrinterRebuild) || (!e.firstFile && !(e.flags & kPrinterDeleted))) {
            updatePrinterEntryData(store, id, 0, nullptr);
            changed = true;
        }
    }
    if (changed) markChanged();
    return changed ? kPrinterListChanged : 0;
}

// Works in the open scope if there is one, leaving the commit to whoever opened it. Otherwise it
// opens one for itself and commits only when the list changed.
uint32_t rescanPrinterDescriptions() {
    const bool opened = scopes.empty();
    if (opened) {
        uint32_t flags = 0;
        if (!openPrinterListScope(&flags)) return 0;
    }
    FileSearchResult found;
    FileSearchRequest request;
    request.kind = kPpdFileKind;
    const std::vector<std::string> folders = listPpdFolders();
    // The number of folders is also the highest folder kind: 2 with a second folder, 1 without.
    request.lastFolder = int16_t(folders.size());
    uint32_t answer = 0;
    // A failed search leaves the list alone; treating it as an empty result would remove the
    // records of the files in the folders.
    if (FindFiles(request, folders, &found) == noErr) answer = synchronizePrinterList(found);
    if (opened) closePrinterListScope(answer & kPrinterListChanged);
    return answer;
}

// The value put in opened must be handed to closePrinterForModules, so that only a scope opened
// here is closed there.
uint16_t firstPrinterForModules(uint8_t* opened) {
    if (opened) *opened = 0;
    if (scopes.empty()) {
        uint32_t flags = 0;
        if (!openPrinterListScope(&flags)) return 0;
        if (opened) *opened = 1;
    }
    return firstPrinterEntry(kIncludeNotOffered | kIncludeDeleted);
}

// Steps through the description table: start with 0 and pass each result back in until 0 returns.
// With three descriptions the results are 1, 2, 3 and then 0.
int16_t nextPrinterDescriptionName(int16_t index, int32_t size, char* out) {
    if (out && size > 0) out[0] = 0;
    if (index < 0 || index >= int32_t(descriptionCount())) return 0;
    const PrinterDescriptionRecord* r = descriptionRecord(uint16_t(index));
    if (!r) return 0;
    if (out && size > 0) {
        // The name may fill its field without a closing zero, so the length is bounded by the
        // field as well as by the buffer.
        const size_t n = std::min(strnlen(r->displayName, sizeof r->displayName), size_t(size - 1));
        std::memcpy(out, r->displayName, n);
        out[n] = 0;
    }
    return int16_t(index + 1);
}

// The scope is discarded, so changes made to the list within it are not kept.
void closePrinterForModules(uint8_t opened) {
    if (opened) closePrinterListScope(false);
}
