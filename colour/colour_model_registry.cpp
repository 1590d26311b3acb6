/*
 * Keeps three pieces of program-wide state: a registry of colour models hashed by code, a table of
 * the colour books found in the resource chain, and one error word. startColourModelServices must
 * run first, since registration needs both the registry block and its data store. A model is
 * registered with a hook number or a callback, and installColourHookTable later gives the
 * callbacks hook numbers of their own. A message then goes through prepareColourModelCall, which
 * finds the entry and fills the call, and sendColourModelCall, which delivers it.
 * stopColourModelServices takes everything down again.
 */
#include "colour/colour_model_registry.h"

#include <cstring>
#include <vector>

#include "colour/builtin_colour_models.h"
#include "colour/library_colour_names.h"
#include "modules/hook_bus.h"
#include "toolbox/api_error.h"
#include "toolbox/block_store.h"
#include "toolbox/object_refs.h"
#include "toolbox/resources.h"

namespace {

Handle gBookTable;
Handle gRegistry;
// Shared by the functions below. Most clear it on entry, so it describes the latest such call; a 0
// result is ambiguous until this word has been looked at.
int16_t gErrorWord;

constexpr int32_t kRegistryHeaderBytes = sizeof(ColourModelRegistryHeader);
constexpr int32_t kEntryBytes = sizeof(ColourModelEntry);
constexpr int32_t kTableHeaderBytes = sizeof(ColourModelTableHeader);
constexpr int32_t kTableEntryBytes = sizeof(ColourModelTableEntry);
constexpr uint16_t kModelDataKind = 2;

// Gives a copy of the header. A change to it takes effect only once it is written back with
// writeRecord, as registerModel does last.
ColourModelRegistryHeader registryHeader() { return readRecord<ColourModelRegistryHeader>(*gRegistry, false); }

// Entries follow the header without gaps, so entry 3 starts at 264 + 3 * 20 = 324. The block must
// already be large enough for the index.
void putEntry(int32_t index, const ColourModelEntry& e) {
    writeRecord(e, *gRegistry + kRegistryHeaderBytes + index * kEntryBytes, false);
}

Handle dataStore() { return gRegistry ? Handle::fromRef(registryHeader().dataStore) : Handle(); }

bool registryUsable() { return gRegistry && dataStore(); }

ColourModelTableHeader tableHeader() { return readRecord<ColourModelTableHeader>(*gBookTable, false); }

ColourModelTableEntry tableEntry(int id) {
    return readRecord<ColourModelTableEntry>(*gBookTable + kTableHeaderBytes + (id - tableHeader().lowestId) * kTableEntryBytes,
                                             false);
}

// A lowestId of 0 marks an empty table, because book ids start at 3. Without that test id 0 would
// pass the range check there.
bool bookIdInTable(int id) {
    if (!gBookTable) return false;
    ColourModelTableHeader h = tableHeader();
    return h.lowestId != 0 && id >= h.lowestId && id <= h.highestId;
}

// Which resource the id has: 2 'CMOD', 1 'PNTN' id + 2000, 0 none; the found handle to out.
uint8_t bookResourceKind(int id, Handle* found) {
    // Every file of the chain: the book files lie below the program's own.
    Handle h = ResourceGet(fourCC("CMOD"), int16_t(id));
    // 'CMOD' wins when both kinds of resource exist for one id.
    if (h) {
        *found = h;
        return kBookFromStore;
    }
    // Book id 5 is looked up here as 'PNTN' 2005. When neither kind exists, the caller's handle is
    // set to null and the answer is 0.
    h = ResourceGet(fourCC("PNTN"), int16_t(id + kPantoneIdOffset));
    *found = h;
    return h ? kBookFromData : 0;
}

}  // namespace

Handle& colourModelTable() { return gBookTable; }
Handle& colourModelRegistry() { return gRegistry; }

// Scans the ids twice: once to learn the count and range that fix the block's size, once to fill
// the entries. With books 5 and 9 the block covers ids 5 to 9, so it takes 264 + 5 * 12 = 324
// bytes and the entry of book 9 lies at 312.
bool buildColourModelTable() {
    ResourceSetLoad(0);
    int count = 0, lowest = 255, highest = 0;
    for (int id = 3; id <= 254; ++id) {
        Handle found;
        if (bookResourceKind(id, &found)) {
            ++count;
            lowest = std::min(lowest, id);
            highest = std::max(highest, id);
        }
    }
    // Loading is switched back on before the allocation, so the early returns below can't leave it
    // off for the rest of the program.
    ResourceSetLoad(1);
    // With no book found, lowest is still 255 and highest 0. Both become 0, which keeps the size
    // positive (one blank entry) and marks the table as empty.
    if (lowest > highest) lowest = highest = 0;
    int32_t size = kTableHeaderBytes + (highest - lowest + 1) * kTableEntryBytes;
    if (!gBookTable) {
        gBookTable = HandleNew(size);
        if (!gBookTable) return false;
    } else {
        HandleSetSize(gBookTable, size);
    }
    if (MemoryLastError()) return false;
    // The ids between two books keep a kind of 0 from this, and the last book keeps a nextId of 0,
    // which ends the enumeration.
    memset(*gBookTable, 0, size_t(size));
    ColourModelTableHeader h;
    h.bookCount = int16_t(count);
    h.lowestId = int16_t(lowest);
    h.highestId = int16_t(highest);
    writeRecord(h, *gBookTable, false);
    if (count == 0) return true;
    ResourceSetLoad(0);
    int previous = 0;
    for (int id = 3; id <= 254; ++id) {
        Handle found;
        uint8_t kind = bookResourceKind(id, &found);
        if (!kind) continue;
        uint8_t* at = *gBookTable + kTableHeaderBytes + (id - lowest) * kTableEntryBytes;
        // Links the books in rising order: when book 9 is reached after book 5, the entry of 5
        // gets nextId 9.
        if (previous) {
            uint8_t* before = *gBookTable + kTableHeaderBytes + (previous - lowest) * kTableEntryBytes;
            ColourModelTableEntry p = readRecord<ColourModelTableEntry>(before, false);
            p.nextId = uint8_t(id);
            writeRecord(p, before, false);
        }
        ColourModelTableEntry e = readRecord<ColourModelTableEntry>(at, false);
        e.homeFile = ResourceHomeFile(found);
        e.kind = kind;
        writeRecord(e, at, false);
        previous = id;
    }
    ResourceSetLoad(1);
    return true;
}

// Scans only when there is no table yet. To pick up books from resource files opened later,
// buildColourModelTable has to be called directly.
int ensureColourModelTable() {
    if (!gBookTable) buildColourModelTable();
    return gBookTable ? 1 : 0;
}

int16_t countColourBooks() { return gBookTable ? tableHeader().bookCount : 0; }

uint8_t firstColourBookId() { return gBookTable ? uint8_t(tableHeader().lowestId) : 0; }

uint8_t nextColourBookId(uint8_t id) { return bookIdInTable(id) ? tableEntry(id).nextId : 0; }

// Ids 0, 1 and 2 have no table entry and answer 2, 3 and 4. A book in the table answers 1
// whichever resource type it came from, and 0 means no such book.
uint8_t colourBookKind(uint8_t id) {
    if (id <= 2) return uint8_t(id + 2);
    if (!bookIdInTable(id)) return 0;
    return tableEntry(id).kind ? 1 : 0;
}

int32_t findColourModel(uint32_t code) {
    if (!gRegistry) return -1;
    ColourModelRegistryHeader h = registryHeader();
    // Code 0x102 folds to 0x102 + 0x1 = 0x103, whose low six bits select bucket 3.
    int32_t index = h.buckets[colourModelBucket(code)];
    // The links come from our own block, but a bad one must end the walk, not overrun it.
    int32_t steps = 0;
    // A chain ends at -1. The step counter stops a chain that loops back on itself after at most
    // count + 1 entries.
    while (index >= 0 && index < h.count && steps++ <= h.count) {
        ColourModelEntry e = colourModelEntry(index);
        if (e.code == code) return index;
        index = e.next;
    }
    return -1;
}

int isColourModelRegistered(uint32_t code) { return findColourModel(code) >= 0 ? 1 : 0; }

ColourModelEntry colourModelEntry(int32_t index) {
    return readRecord<ColourModelEntry>(*gRegistry + kRegistryHeaderBytes + index * kEntryBytes, false);
}

// Reports through the error pair and leaves gErrorWord alone. Without a registry the lookup
// already fails, so the answer is 4. The order of the tests matters too: a negative size with null
// data gives 6, with real data 5.
int32_t setColourModelData(uint32_t code, int32_t size, const void* data) {
    ApiCall call;
    int32_t index = code ? findColourModel(code) : -1;
    if (index < 0) return call.fail(4);
    if (size == 0) return call.fail(5);
    if (!data) return call.fail(6);
    if (size < 0) return call.fail(5);
    if (!registryUsable()) {
        setLastError(kColourModelNoRegistry);
        return kColourModelNoRegistry;
    }
    Handle store = dataStore();
    ColourModelEntry e = colourModelEntry(index);
    // Record 0 means the model has no data yet. An existing record is resized in place and keeps
    // its id, so the entry needs no rewrite.
    if (e.dataRecord) {
        if (BlockStoreResizeRecord(store, uint16_t(e.dataRecord), size)) {
            setLastError(1);
            return 1;
        }
    } else {
        uint16_t id = 0;
        if (BlockStoreNewRecord(store, size, kModelDataKind, &id)) {
            setLastError(1);
            return 1;
        }
        // The id makes a round trip through a signed field: 40000 is kept as -25536, and the
        // uint16_t casts turn it back into 40000.
        e.dataRecord = int16_t(id);
        putEntry(index, e);
    }
    BlockStoreWrite(store, uint16_t(e.dataRecord), data, 0);
    return 0;
}

int16_t swapColourModelError(int16_t value) {
    int16_t old = gErrorWord;
    gErrorWord = value;
    return old;
}
int16_t peekColourModelError() { return gErrorWord; }
int16_t takeColourModelError() { return swapColourModelError(0); }
void setColourModelError(int16_t code) { gErrorWord = code; }

namespace {

// Appends an entry and puts it at the head of its bucket's chain. With 5 models and a bucket head
// of 2, the new entry 5 gets next = 2 and the bucket then points to 5. The comma in the error
// returns sets the word and yields 0.
int32_t registerModel(uint32_t code, int32_t hook, ColourModelProc callback) {
    gErrorWord = 0;
    if (!registryUsable()) return gErrorWord = kColourModelNoRegistry, 0;
    if (findColourModel(code) >= 0) return gErrorWord = kColourModelTaken, 0;
    ColourModelRegistryHeader h = registryHeader();
    // The block grows before anything is written, so a failure here leaves count and chains as
    // they were.
    if (HandleSetSizeChecked(gRegistry, kRegistryHeaderBytes + (h.count + 1) * kEntryBytes))
        return gErrorWord = kColourModelGrowFailed, 0;
    int bucket = colourModelBucket(code);
    ColourModelEntry e;
    e.code = code;
    e.hook = hook;
    e.handler = callback ? ObjectRefOf(reinterpret_cast<const void*>(callback)) : 0;
    e.next = h.buckets[bucket];
    putEntry(h.count, e);
    h.buckets[bucket] = h.count;
    h.count += 1;
    writeRecord(h, *gRegistry, false);
    return 1;
}

}  // namespace

int32_t registerColourModelByHook(uint32_t code, int32_t hook) { return registerModel(code, hook, nullptr); }

int32_t registerColourModelCallback(uint32_t code, ColourModelProc callback) {
    return registerModel(code, 0, callback);
}

// Returns 0 on success as well as on failure; only the error word tells them apart. Entries that
// already have a hook number are skipped, so it can run again after further registrations.
int32_t installColourHookTable() {
    gErrorWord = 0;
    if (!gRegistry) return gErrorWord = kColourModelNoRegistry, 0;
    int32_t count = registryHeader().count;
    int16_t wanted = 0;
    for (int32_t i = 0; i < count; ++i)
        if (colourModelEntry(i).handler && colourModelEntry(i).hook == 0) ++wanted;
    if (wanted == 0) return 0;
    int16_t first = 0;
    if (allocateHookNumbers(wanted, &first) != 0) return gErrorWord = kColourModelNoHookNumbers, 0;
    int16_t next = first;
    // Numbers are handed out from the last entry to the first: with three waiting callbacks, entry
    // 2 gets `first`, entry 1 `first` + 1 and entry 0 `first` + 2.
    for (int32_t i = count - 1; i >= 0; --i) {
        ColourModelEntry e = colourModelEntry(i);
        if (!e.handler || e.hook != 0) continue;
        // From here on sendColourModelCall reaches this model through the hook bus, since it tests
        // the hook before the callback.
        e.hook = next++;
        putEntry(i, e);
        auto proc = reinterpret_cast<ColourModelProc>(ObjectFromRef(e.handler));
        registerHookHandler(int16_t(e.hook), proc, kHookModeInTurn, 200, nullptr);
    }
    return 0;
}

// Fills a call for sendColourModelCall. Unlike the registration functions it doesn't clear the
// error word on success, so an older code can still be there. The value may be lent a reference,
// which lasts until an outermost send has returned.
int32_t prepareColourModelCall(ColourModelCall* call, int32_t message, uint32_t code, const void* value) {
    if (!call) return gErrorWord = kColourModelNoOut, 0;
    *call = ColourModelCall{};
    if (!gRegistry) return gErrorWord = kColourModelNoRegistry, 0;
    int32_t index = findColourModel(code);
    if (index < 0) return gErrorWord = kColourModelUnknown, 0;
    ColourModelEntry e = colourModelEntry(index);
    call->hook = e.hook;
    call->callback = e.handler;
    call->message = message;
    call->model = code;
    call->value = colourCallRef(value);
    return 1;
}

namespace {

// The pointers lent a reference for calls not yet returned, and the depth of sends.
struct LentCallRefs {
    std::vector<const void*> pointers;
    int depth = 0;
};
LentCallRefs& lentCallRefs() {
    static LentCallRefs lent;
    return lent;
}

}  // namespace

uint32_t colourCallRef(const void* p) {
    if (!p) return 0;
    // Only a pointer that had no reference is noted for release. One that had a reference before
    // keeps it after the send.
    if (!ObjectHasRef(p)) lentCallRefs().pointers.push_back(p);
    return ObjectRefOf(p);
}

int32_t sendColourModelCall(ColourModelCall* call) {
    if (!call) return gErrorWord = kColourModelNoOut, 0;
    LentCallRefs& lent = lentCallRefs();
    ++lent.depth;
    int32_t answer = 0;
    // A model with neither hook nor callback answers 0, and the error word isn't touched.
    if (call->hook) {
        answer = callHookHandlers(kHookAllModules, int16_t(call->hook), call, 0, nullptr);
    } else if (call->callback) {
        auto proc = reinterpret_cast<ColourModelProc>(ObjectFromRef(call->callback));
        answer = proc ? proc(call) : 0;
    }
    if (--lent.depth == 0) {
        for (const void* p : lent.pointers) ObjectRefRelease(p);
        lent.pointers.clear();
    }
    return answer;
}

// The buffer must hold 32 bytes: all are cleared, and the hook number goes into the first four.
int32_t colourModelHookOf(uint32_t code, void* out32) {
    gErrorWord = 0;
    if (!gRegistry) return gErrorWord = kColourModelNoRegistry, 0;
    if (!out32) return gErrorWord = kColourModelNoOut, 0;
    int32_t index = findColourModel(code);
    if (index < 0) return gErrorWord = kColourModelUnknown, 0;
    memset(out32, 0, 32);
    int32_t hook = colourModelEntry(index).hook;
    memcpy(out32, &hook, 4);
    return 1;
}

// With a null `out` the answer is the full size, so a caller can ask first and then allocate.
// Otherwise it is the number of bytes copied: a record of 40 bytes with a capacity of 16 gives 16,
// and a negative capacity counts as 0.
int32_t getColourModelData(uint32_t code, int32_t capacity, void* out) {
    gErrorWord = 0;
    if (!registryUsable()) return gErrorWord = kColourModelNoRegistry, 0;
    int32_t index = findColourModel(code);
    if (index < 0) return gErrorWord = kColourModelUnknown, 0;
    int16_t record = colourModelEntry(index).dataRecord;
    if (!record) return gErrorWord = kColourModelNoData, 0;
    int32_t size = BlockStoreRecordSize(dataStore(), uint16_t(record));
    if (size <= 0) return 0;
    if (!out) return size;
    int32_t n = std::min(size, std::max(capacity, 0));
    BlockStoreRead(dataStore(), uint16_t(record), 0, n, out);
    return n;
}

int32_t colourModelCount() {
    gErrorWord = 0;
    if (!gRegistry) return gErrorWord = kColourModelNoRegistry, 0;
    return registryHeader().count;
}

uint32_t firstColourModel() {
    gErrorWord = 0;
    if (!gRegistry) return gErrorWord = kColourModelNoRegistry, 0;
    return registryHeader().count > 0 ? colourModelEntry(0).code : 0;
}

// Follows registration order, not the hash chains. 0 comes back both after the last model and for
// an unknown code; the error word is 0 in the first case and kColourModelUnknown in the second.
uint32_t nextColourModel(uint32_t code) {
    gErrorWord = 0;
    if (!gRegistry) return gErrorWord = kColourModelNoRegistry, 0;
    int32_t index = findColourModel(code);
    if (index < 0) return gErrorWord = kColourModelUnknown, 0;
    return index + 1 < registryHeader().count ? colourModelEntry(index + 1).code : 0;
}

int32_t startColourModelServices() {
    if (gRegistry) return 1;
    gErrorWord = 0;
    gRegistry = HandleNewClear(kRegistryHeaderBytes);
    Handle store = gRegistry ? BlockStoreNew(kColourModelDataStoreType) : Handle();
    if (!store) {
        HandleDisposeClear(&gRegistry);
        gErrorWord = kColourModelGrowFailed;
        return 0;
    }
    ColourModelRegistryHeader h;
    h.dataStore = store.ref();
    // 0 is a valid entry index, so empty buckets need -1; the cleared block would send every
    // lookup to entry 0.
    for (int32_t& b : h.buckets) b = -1;
    // The header has to be in the block before the built-in models register, because registerModel
    // reads the data store and buckets from it.
    writeRecord(h, *gRegistry, false);
    return registerBuiltinColourModels();
}

int32_t stopColourModelServices() {
    gErrorWord = 0;
    if (!gRegistry) return 0;
    // Modules are told first, while the registry and the book table still exist for their
    // handlers.
    if (hookBusUp()) callHookHandlers(kHookAllModules, kColourServicesStopHook, nullptr, 0, nullptr);
    // The colour books' stores live in the book table's entries.
    if (gBookTable) {
        ColourModelTableHeader th = tableHeader();
        // The lowestId test keeps the loop from running for an empty table, whose range is 0 to 0.
        for (int id = th.lowestId; th.lowestId && id <= th.highestId; ++id) {
            Handle s = Handle::fromRef(tableEntry(id).store);
            if (s && HandleIsValid(s)) HandleDispose(s);
        }
        HandleDisposeClear(&gBookTable);
    }
    // dataStore() reads the reference out of the registry block, so the store must go before the
    // block does.
    BlockStoreDispose(dataStore());
    HandleDisposeClear(&gRegistry);
    // Resolved library names name models of this registry.
    clearLibraryNameCache();
    return 1;
}
