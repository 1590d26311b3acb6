/*
 * Keeps a sorted table of printer descriptions, stores it as a flat byte file, and loads one
 * description at a time for output to use. Nearly all functions share the single object behind
 * state(), which holds the table, its backup for an edit session, the loaded description and the
 * memory of a missing name. A load resolves the name or number to a table position, reads that
 * record's file and builds printer data from it. Later table changes may move the record, so the
 * loaded description is tied to it by file path and not by position.
 */
#include "output/ppd/printer_description_table.h"

#include <bit>
#include <cstring>
#include <new>

#include "colour/colour_space_stack.h"
#include "output/ppd/description_printer_data.h"
#include "output/ppd/ppd_folder_list.h"
#include "toolbox/block_store.h"
#include "toolbox/alerts.h"
#include "toolbox/files.h"
#include "toolbox/resources.h"
#include "toolbox/text_string.h"

namespace {

// The table file is little-endian, so numeric fields are swapped only on a big-endian host.
constexpr bool kSwapped = std::endian::native == std::endian::big;
// Two path fields of 256 bytes and a two-byte count make 514 bytes. Record i therefore starts at
// 514 + 728 * i, and a file with one record is 514 + 728 + 1 = 1243 bytes long.
constexpr size_t kTableHeadSize = 2 * kTablePathSize + 2;

struct LoadedDescription {
    PrinterDescription loadedDescription;
    Handle loadedPrinterData = nullptr;  // made from the description, owned here
    bool descriptionLoaded = false;
    // Only a hint for loadedRecord(), which checks it against path before using it; -1 means that
    // no position is known.
    int16_t loadedDescriptionIndex = -1;
    std::string path;  // the record's description file, to find it again after the table changed
};

struct DescriptionState {
    PrinterDescriptionTable table;
    PrinterDescriptionTable backup;
    LoadedDescription current;
    std::string missingDescriptionName;
    uint8_t missingDescriptionWarned = 0;
    // kEditIdle and kEditEnd have the same value, so storing the end mode also returns the session
    // to idle.
    uint8_t editState = kEditIdle;
    std::string folder;
    uint8_t overrideFlag = 0;
    std::string overrideText;
};

// The function-local static is built on first use, so other static initialisers can call in here
// whatever their order.
DescriptionState& state() {
    static DescriptionState s;
    return s;
}

// strnlen bounds the read, so a field without a terminator gives size characters instead of
// running into the next field.
std::string fieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

template <size_t N>
std::string fieldText(const char (&field)[N]) {
    return fieldText(field, N);
}

template <size_t N>
bool terminated(const char (&field)[N]) {
    return std::memchr(field, 0, N) != nullptr;
}

// A record read from a file is kept only when its texts are whole and its description
// file lies directly in the description folder.
bool recordIsSound(const PrinterDescriptionRecord& r) {
    return terminated(r.displayName) && terminated(r.ppdFileName) && terminated(r.descriptionPath) &&
           isDescriptionFilePath(r.descriptionPath);
}

// Switches to the program's resource file and returns the one that was current. Each caller must
// pass that value to ResourceUseFile afterwards, or later resource lookups would search the wrong
// file. With a negative appResourceFile nothing is switched, and the restore is harmless.
int16_t useProgramResources() {
    const int16_t saved = ResourceCurrentFile();
    if (appResourceFile >= 0) ResourceUseFile(appResourceFile);
    return saved;
}

// The table file's name, string 12 of list 516 of the program's resources.
std::string tableFileName() {
    char name[256];
    const int16_t saved = useProgramResources();
    LoadIndexedCString(name, kDescriptionFolderNames, kDescriptionTableString);
    ResourceUseFile(saved);
    return name;
}

// Replaces the target's records and secondPpdFolder. The target's userFolder, singleFolder and
// dirty stay as they are, so a revert does not touch them. Each record is inserted as a new copy,
// so the two tables share no records.
void copyTableInto(const PrinterDescriptionTable& source, PrinterDescriptionTable& target) {
    clearDescriptionTable(target);
    target.secondPpdFolder = source.secondPpdFolder;
    mergeDescriptionTable(source, target);
}

}  // namespace

void setDisplayName(PrinterDescriptionRecord* record, const std::string& name) {
    // Cutting to 79 bytes first means setRecordText, which refuses text that does not fit, has
    // room for the terminator in the 80-byte field.
    const std::string cut = name.substr(0, std::min(name.size(), kDisplayNameMax));
    setRecordText(record->displayName, cut);
}

PrinterDescriptionTable& printerDescriptions() { return state().table; }
PrinterDescriptionTable& printerDescriptionsBackup() { return state().backup; }

const std::string& descriptionFolderPath() { return state().folder; }
void setDescriptionFolderPath(const std::string& path) { state().folder = path; }

// Guards both the reading and the deletion of description files. With the folder "/d", "/d/x"
// passes; "/dx/y" fails because no slash follows the folder, "/d/" has no name, and "/d/a/x" is
// one level too deep. The comparison is by bytes, and an empty folder setting rejects everything.
bool isDescriptionFilePath(const std::string& path) {
    const std::string& folder = state().folder;
    if (folder.empty() || path.size() <= folder.size() + 1 || path.compare(0, folder.size(), folder) != 0 ||
        path[folder.size()] != '/') {
        return false;
    }
    const std::string name = path.substr(folder.size() + 1);
    // The table file lies in the folder too but is no description's file.
    return name.find('/') == std::string::npos && name != "." && name != ".." && name != tableFileName();
}

std::string descriptionFilePath(const std::string& name) {
    // Without a description folder no file has a place: never one at the root.
    if (state().folder.empty() || name.empty()) return {};
    return state().folder + "/" + name;
}

std::string descriptionTablePath() { return descriptionFilePath(tableFileName()); }

uint16_t descriptionCount() { return state().table.count(); }

// The pointer stays valid while other records are inserted or removed, because the vector moves
// only the owning pointers. It dies when this record is removed or the table is cleared.
const PrinterDescriptionRecord* descriptionRecord(uint16_t position) {
    const PrinterDescriptionTable& t = state().table;
    if (position >= t.count()) return nullptr;
    return t.records[size_t(position)].get();
}

// Order in the table is built-in records first, then the others by byte-wise display name. Of two
// visible records with equal names, at most one of the compared pair stays preferred. The table is
// not marked dirty; that is left to the caller.
int32_t insertDescriptionRecord(const PrinterDescriptionRecord& record, PrinterDescriptionTable& table) {
    if (table.count() >= table.capacity) {
        uint16_t capacity = table.capacity;
        // Positions and the stored count are 16 bits wide, so a table of 65,535 records takes no
        // more.
        if (table.count() == UINT16_MAX || !growPpdArray(&capacity)) return kPpdTooLarge;
        try {
            table.records.reserve(capacity);
        } catch (const std::bad_alloc&) {
            return kPpdNoMemory;
        }
        // Raised only after reserve succeeded, so a failed growth leaves the table as it was. The
        // vector then already has the room when the record is inserted below.
        table.capacity = capacity;
    }
    std::unique_ptr<PrinterDescriptionRecord> copy(new (std::nothrow) PrinterDescriptionRecord(record));
    if (!copy) return kPpdNoMemory;
    size_t at = 0;
    if (copy->builtIn) {
        // Built-in records come first, in the order they are inserted.
        while (at < table.records.size() && table.records[at]->builtIn) ++at;
        table.records.insert(table.records.begin() + long(at), std::move(copy));
        return 0;
    }
    // The scan passes equal names and stops at the first greater one, so a new record lands after
    // its namesakes. With one built-in record followed by "A", "M" and "Z", a new "M" goes to
    // position 3, before "Z". Built-in and hidden records are passed over and take part in neither
    // the order nor the preference.
    for (; at < table.records.size(); ++at) {
        PrinterDescriptionRecord& old = *table.records[at];
        if (old.builtIn || old.hidden) continue;
        const int order = std::strcmp(old.displayName, copy->displayName);
        if (order > 0) break;
        // A lower folder number wins whatever the stamps say. Within one folder, an old stamp of
        // 100 against a new one of 200 makes the old record lose its preference; with 200 against
        // 200 the new record loses it.
        if (order == 0 && old.preferred && copy->preferred) {
            // The file in the earlier folder, or else the newer one, stays preferred (an
            // equal pair keeps the record already there).
            const bool oldStays = copy->folderNumber > old.folderNumber ||
                                  (copy->folderNumber == old.folderNumber && old.stamp >= copy->stamp);
            if (oldStays) copy->preferred = 0;
            else old.preferred = 0;
        }
    }
    table.records.insert(table.records.begin() + long(at), std::move(copy));
    return 0;
}

void removeDescriptionRecord(PrinterDescriptionTable& table, uint16_t position) {
    if (position < table.count()) table.records.erase(table.records.begin() + position);
}

// Drops the records and gives their memory back. The capacity must fall to zero with it, since
// insertDescriptionRecord reserves room only when the count reaches the capacity. Folder texts and
// flags stay.
void clearDescriptionTable(PrinterDescriptionTable& table) {
    table.records.clear();
    table.records.shrink_to_fit();
    table.capacity = 0;
}

// A failed insertion does not stop the merge: the remaining records are still tried, and the last
// error is returned.
int32_t mergeDescriptionTable(const PrinterDescriptionTable& source, PrinterDescriptionTable& target) {
    int32_t last = 0;
    for (const auto& r : source.records) {
        if (int32_t err = insertDescriptionRecord(*r, target); err != 0) last = err;
    }
    return last;
}

std::vector<uint8_t> encodeDescriptionTable(const PrinterDescriptionTable& table) {
    // The buffer starts as zeros, so the folder texts, copied without a terminator and cut to 255
    // bytes, still end in one. The extra byte at the end holds singleFolder.
    std::vector<uint8_t> bytes(kTableHeadSize + sizeof(PrinterDescriptionRecord) * table.count() + 1, 0);
    std::memcpy(bytes.data(), table.secondPpdFolder.c_str(), std::min(table.secondPpdFolder.size(), kTablePathSize - 1));
    std::memcpy(bytes.data() + kTablePathSize, table.userFolder.c_str(),
                std::min(table.userFolder.size(), kTablePathSize - 1));
    // The count is written low byte first: 300 records give 0x2C, then 0x01.
    bytes[2 * kTablePathSize] = uint8_t(table.count());
    bytes[2 * kTablePathSize + 1] = uint8_t(table.count() >> 8);
    size_t at = kTableHeadSize;
    for (const auto& r : table.records) {
        writeRecord(*r, bytes.data() + at, kSwapped);
        at += sizeof(PrinterDescriptionRecord);
    }
    bytes[at] = table.singleFolder;
    return bytes;
}

// The old records and the dirty mark go before anything is checked, so even a failed decode leaves
// a changed table. A short file still yields the whole records it holds, together with
// kPpdEndOfFile.
int32_t decodeDescriptionTable(const uint8_t* bytes, size_t size, PrinterDescriptionTable& table) {
    clearDescriptionTable(table);
    table.dirty = 0;
    if (size < kTableHeadSize) return kPpdEndOfFile;
    const char* text = reinterpret_cast<const char*>(bytes);
    // At most 255 bytes are taken, so a folder text that fills its whole field still satisfies the
    // limit that the setters enforce.
    table.secondPpdFolder = fieldText(text, kTablePathSize - 1);
    table.userFolder = fieldText(text + kTablePathSize, kTablePathSize - 1);
    const uint16_t count = uint16_t(bytes[2 * kTablePathSize] | bytes[2 * kTablePathSize + 1] << 8);
    size_t at = kTableHeadSize;
    // The count is believed only as far as the file holds records.
    const size_t held = (size - at) / sizeof(PrinterDescriptionRecord);
    const size_t readable = std::min<size_t>(count, held);
    try {
        table.records.reserve(readable);
    } catch (const std::bad_alloc&) {
        return kPpdNoMemory;
    }
    table.capacity = uint16_t(readable);
    for (size_t i = 0; i < readable; ++i, at += sizeof(PrinterDescriptionRecord)) {
        auto r = std::make_unique<PrinterDescriptionRecord>(readRecord<PrinterDescriptionRecord>(bytes + at, kSwapped));
        // A rejected record is skipped, yet the offset still moves on by a full record, so those
        // after it and the closing flag byte are found in the right place.
        if (recordIsSound(*r)) table.records.push_back(std::move(r));
    }
    if (readable < count || at >= size) return kPpdEndOfFile;
    table.singleFolder = bytes[at];
    return 0;
}

int32_t saveDescriptionTable(PrinterDescriptionTable& table) {
    table.dirty = 0;
    const std::vector<uint8_t> bytes = encodeDescriptionTable(table);
    const OSErr err = FileWriteReplacing(descriptionTablePath().c_str(), bytes.data(), int32_t(bytes.size()));
    if (err != noErr) {
        // The mark is set again on failure so that saveDescriptionTableIfDirty() tries the write
        // once more.
        table.dirty = 1;
        return setPpdError(err);
    }
    return 0;
}

int32_t loadDescriptionTable(PrinterDescriptionTable& table) {
    int16_t ref = 0;
    // When the file cannot be opened the table is left untouched; past this point decoding clears
    // it.
    if (FileOpenRegularForReading(descriptionTablePath().c_str(), &ref) != noErr) return setPpdError(kPpdNoTableFile);
    int32_t length = 0;
    std::vector<uint8_t> bytes;
    OSErr err = FileGetLength(ref, &length);
    // No table holds more than 65,535 records: the rest of a longer file is never read.
    constexpr int32_t kLongestTable = int32_t(kTableHeadSize + sizeof(PrinterDescriptionRecord) * UINT16_MAX + 1);
    length = std::min(length, kLongestTable);
    if (err == noErr) {
        bytes.resize(size_t(std::max(length, 0)));
        int32_t count = length;
        err = FileRead(ref, &count, bytes.data());
        // The buffer shrinks to the count left by the read, so the decoder does not take unread
        // zero bytes for records. If the length could not be had, the buffer is empty and decoding
        // reports the end of file.
        bytes.resize(size_t(std::max(count, 0)));
    }
    FileClose(ref);
    const int32_t result = decodeDescriptionTable(bytes.data(), bytes.size(), table);
    return result != 0 ? setPpdError(result) : 0;
}

void saveDescriptionTableIfDirty() {
    if (state().table.dirty) saveDescriptionTable(state().table);
}
void markDescriptionTableDirty() { state().table.dirty = 1; }

void tableSecondPpdFolderText(std::string* out) { *out = state().table.secondPpdFolder; }
// A path of 256 bytes or more is refused and the old one kept, because the file field needs room
// for a terminator. A change here does not mark the table dirty.
bool setTableSecondPpdFolder(const std::string& path) {
    if (path.size() >= kTablePathSize) return false;
    state().table.secondPpdFolder = path;
    return true;
}
void tableUserPpdFolder(std::string* out) { *out = state().table.userFolder; }
bool setTableUserPpdFolder(const std::string& path) {
    if (path.size() >= kTablePathSize) return false;
    state().table.userFolder = path;
    return true;
}
uint8_t getSingleFolderFlag() { return state().table.singleFolder; }
void setSingleFolderFlag(uint8_t flag) { state().table.singleFolder = flag; }

uint8_t descriptionEditState() { return state().editState; }

// Runs an edit session: begin takes a backup, revert restores it, and end drops it. Revert is
// accepted only straight after begin, and end after either; a call out of order changes nothing. A
// new session can begin only after end.
int32_t editDescriptionTable(int mode, bool deleteFiles) {
    DescriptionState& s = state();
    const bool allowed = (mode == kEditBegin && s.editState == kEditIdle) ||
                         (mode == kEditRevert && s.editState == kEditBegin) ||
                         (mode == kEditEnd && (s.editState == kEditBegin || s.editState == kEditRevert));
    if (!allowed) return kPpdEditOutOfOrder;
    s.editState = uint8_t(mode);
    switch (mode) {
    case kEditBegin:
        copyTableInto(s.table, s.backup);
        break;
    case kEditRevert:
        s.table.dirty = 1;
        // Removes the files that only the edited table names. This must precede the copy, which
        // replaces the records that name them.
        deleteOrphanDescriptionFiles(s.table, s.backup);
        copyTableInto(s.backup, s.table);
        saveDescriptionTable(s.table);
        break;
    case kEditEnd:
        // Here the direction is reversed: files that the backup names but the kept table no longer
        // does are removed, so the backup must still be filled.
        if (deleteFiles) deleteOrphanDescriptionFiles(s.backup, s.table);
        clearDescriptionTable(s.backup);
        break;
    default: break;
    }
    return 0;
}

// Compares by file path, so a file shared by several records stays while any non-built-in record
// of b names it. Built-in records of a are passed over.
void deleteOrphanDescriptionFiles(const PrinterDescriptionTable& a, const PrinterDescriptionTable& b) {
    for (const auto& r : a.records) {
        if (r->builtIn) continue;
        const std::string path = fieldText(r->descriptionPath);
        bool named = false;
        for (const auto& other : b.records) {
            if (!other->builtIn && fieldText(other->descriptionPath) == path) named = true;
        }
        if (!named && isDescriptionFilePath(path)) FileRemovePath(path.c_str());
    }
}

// Only records both preferred and included can match, by exact display name or PPD file name. On
// failure the position is 0xFFFF, which is never a valid one.
bool findDescriptionByName(const char* name, uint16_t* position) {
    const PrinterDescriptionTable& t = state().table;
    for (uint16_t i = 0; i < t.count(); ++i) {
        const PrinterDescriptionRecord& r = *t.records[i];
        if (r.preferred && r.included && (fieldText(r.displayName) == name || fieldText(r.ppdFileName) == name)) {
            *position = i;
            return true;
        }
    }
    *position = 0xFFFF;
    return false;
}

int16_t builtinDescriptionCount() {
    const int16_t saved = useProgramResources();
    const int16_t count = ResourceCount(kBuiltinDescriptionType);
    ResourceUseFile(saved);
    return count;
}

// Works both ways: a number from 1 up to the count fills in the name, while 0 looks the name up
// and fills in the number. Any other number, or an unknown name, returns false and changes
// neither. The name buffer must hold 256 bytes.
bool resolveBuiltinDescription(char* name256, int16_t* number) {
    const int16_t count = builtinDescriptionCount();
    const int16_t saved = useProgramResources();
    bool found = false;
    if (*number >= 1 && *number <= count) {
        LoadIndexedCString(name256, kBuiltinDescriptionNames, *number);
        found = true;
    } else if (*number == 0) {
        for (int16_t n = 1; n <= count && !found; ++n) {
            char text[256];
            LoadIndexedCString(text, kBuiltinDescriptionNames, n);
            if (std::strcmp(text, name256) == 0) {
                *number = n;
                found = true;
            }
        }
    }
    ResourceUseFile(saved);
    return found;
}

namespace {

// Leaves the missing-name warning alone, unlike unloadPrinterDescription(); a load relies on this
// to avoid repeating the alert.
void dropLoadedDescription() {
    LoadedDescription& c = state().current;
    BlockStoreDispose(c.loadedPrinterData);
    c.loadedPrinterData = nullptr;
    freePrinterDescription(&c.loadedDescription);
    c.descriptionLoaded = false;
    c.loadedDescriptionIndex = -1;
    c.path.clear();
}

// The loaded description's record: records move when the table changes under it (a refresh
// inserts or removes others), so it is found again by its description file. Null when no
// description is loaded or its record went.
const PrinterDescriptionRecord* loadedRecord() {
    LoadedDescription& c = state().current;
    if (!c.descriptionLoaded) return nullptr;
    const PrinterDescriptionTable& t = state().table;
    const auto named = [&](size_t i) { return fieldText(t.records[i]->descriptionPath) == c.path; };
    if (c.loadedDescriptionIndex >= 0 && size_t(uint16_t(c.loadedDescriptionIndex)) < t.records.size() && named(uint16_t(c.loadedDescriptionIndex))) {
        return t.records[uint16_t(c.loadedDescriptionIndex)].get();
    }
    // The hint was stale, so the table is searched by path and the new position remembered. If the
    // record is gone the index stays -1, though the description itself remains loaded and usable.
    c.loadedDescriptionIndex = -1;
    for (size_t i = 0; i < t.records.size(); ++i) {
        if (named(i)) {
            c.loadedDescriptionIndex = int16_t(uint16_t(i));
            return t.records[i].get();
        }
    }
    return nullptr;
}

}  // namespace

// With nothing loaded this returns early and leaves the missing-name warning as it is.
void unloadPrinterDescription() {
    if (!state().current.descriptionLoaded) return;
    dropLoadedDescription();
    state().missingDescriptionWarned = 0;
}

namespace {

// Reads the description file of a record into out; 0, kPpdNoDescriptionFile, or the
// reader's error.
int32_t readRecordDescription(const PrinterDescriptionRecord& r, PrinterDescription* out) {
    const std::string path = fieldText(r.descriptionPath);
    int16_t ref = 0;
    if (!isDescriptionFilePath(path) || FileOpenRegularForReading(path.c_str(), &ref) != noErr) {
        return setPpdError(kPpdNoDescriptionFile);
    }
    const int32_t err = readDescriptionFile(out, ref);
    FileClose(ref);
    return err;
}

// Only the topmost output set-up can silence the alert; without a set-up it may be shown.
bool missingAlertAllowed() {
    const OutputSetupStack* stack = outputSetupStack();
    if (!stack || stack->setups.empty()) return true;
    return !(stack->setups.back()->jobFlags & kSetupJobNoMissingDescriptionAlert);
}

}  // namespace

// Returns true also when the name was missing and the fallback description was loaded in its
// place, so success does not mean that the requested name was found. On return the number is the
// built-in one, or 0 for a lookup by name. A failed load leaves nothing loaded, since the former
// description is dropped first.
bool loadPrinterDescription(char* name256, int16_t* number) {
    DescriptionState& s = state();
    // Runs before the comparison with the loaded name, so that a request by number alone is
    // compared by its real name.
    if (name256 && number) resolveBuiltinDescription(name256, number);
    if (s.current.descriptionLoaded && name256) {
        const PrinterDescriptionRecord* r = loadedRecord();
        if (r && r->included && fieldText(r->displayName) == name256) return true;
    }
    // The missing-description memory stays until a description of another name loads, so
    // that a name is warned of once.
    dropLoadedDescription();
    if (!name256 || !number) return false;
    const PrinterDescriptionTable& t = s.table;
    // A built-in number names a built-in record only; any other is looked up by name.
    if (*number > builtinDescriptionCount() || *number < 0 || size_t(*number) > t.records.size() ||
        (*number > 0 && !t.records[size_t(*number - 1)]->builtIn)) {
        *number = 0;
    }
    uint16_t position = 0;
    const bool found = *number > 0 || findDescriptionByName(name256, &position);
    if (*number > 0) {
        position = uint16_t(*number - 1);
    } else if (!found) {
        if (!s.missingDescriptionWarned && missingAlertAllowed()) {
            const int16_t saved = useProgramResources();
            AlertParamText(1000, 0, reinterpret_cast<intptr_t>(name256), 0, 0);
            AlertPrepareMessage(0, kMissingDescriptionMessage, 0, 0);
            ShowAlert(kMissingDescriptionAlert);
            ResourceUseFile(saved);
        }
        s.missingDescriptionWarned = 1;
        s.missingDescriptionName = name256;
        char fallback[256];
        const int16_t saved = useProgramResources();
        // The first built-in name serves as the fallback. It is matched by display name alone,
        // without asking for preferred or included, and position 0 is used if no record has it.
        LoadIndexedCString(fallback, kBuiltinDescriptionNames, 1);
        ResourceUseFile(saved);
        position = 0;
        for (uint16_t i = 0; i < t.count(); ++i) {
            if (fieldText(t.records[i]->displayName) == fallback) {
                position = i;
                break;
            }
        }
    }
    // Reached with an empty table, where even the fallback position 0 does not exist.
    if (position >= t.count()) return setPpdError(kPpdNoDescriptionFile), false;
    PrinterDescription d;
    if (readRecordDescription(*t.records[position], &d) != 0) return false;
    // A description the output cannot use is not loaded: the error word says why.
    Handle data = buildPrinterDataStore(&d);
    if (!data) {
        freePrinterDescription(&d);
        return false;
    }
    // A fallback does not clear the warning, so asking for the same missing name again stays
    // quiet.
    if (found) s.missingDescriptionWarned = 0;
    s.current.loadedDescription = std::move(d);
    s.current.loadedPrinterData = data;
    s.current.loadedDescriptionIndex = int16_t(position);
    s.current.path = fieldText(t.records[position]->descriptionPath);
    s.current.descriptionLoaded = true;
    return true;
}

bool selectPrinterDescription(const char* name) {
    if (!name) {
        unloadPrinterDescription();
        return false;
    }
    char buffer[256];
    // A name longer than the buffer names no record; cut, it could name another.
    const size_t length = strnlen(name, sizeof buffer);
    if (length >= sizeof buffer) {
        unloadPrinterDescription();
        return false;
    }
    std::memcpy(buffer, name, length + 1);
    int16_t number = 0;
    const bool loaded = loadPrinterDescription(buffer, &number);
    OutputSetupStack* stack = outputSetupStack();
    // Stored even if the load failed: the built-in number, or 0 when the request was by name. The
    // early returns above leave the set-up unchanged.
    if (stack && !stack->setups.empty()) stack->setups.back()->builtinDescription = number;
    return loaded;
}

// loadedRecord() must run first, as it corrects the stored index that is then returned.
int16_t currentDescriptionIndex() { return loadedRecord() ? state().current.loadedDescriptionIndex : int16_t(-1); }
Handle currentPrinterData() { return state().current.descriptionLoaded ? state().current.loadedPrinterData : nullptr; }

const PrinterDescriptionRecord* currentDescriptionRecord() {
    return loadedRecord();
}

const PrinterDescription* currentPrinterDescription() {
    return state().current.descriptionLoaded ? &state().current.loadedDescription : nullptr;
}

// The block belongs to the loaded description, so the pointer must not be kept across a load or
// unload.
const void* currentDescriptionBlock(int type) {
    const PrinterDescription* d = currentPrinterDescription();
    if (!d) return nullptr;
    switch (type) {
    case kHeaderBlockType: return d->header.get();
    case kDeviceBlockType: return d->device.get();
    case kScreenBlockType: return d->screen.get();
    case kSeparationBlockType: return d->separation.get();
    case kPaperBlockType: return d->paper.get();
    default: return nullptr;
    }
}

bool copyCurrentDescriptionName(char* out80) {
    const PrinterDescriptionRecord* r = currentDescriptionRecord();
    if (!r) return false;
    const std::string name = fieldText(r->displayName);
    // A terminated display name has at most 79 characters, so it fills at most 80 bytes with its
    // terminator. Without a record the buffer is not written.
    std::memcpy(out80, name.c_str(), name.size() + 1);
    return true;
}

// Asking has a side effect: a name other than the remembered one clears the warning, so a later
// load may alert for the new name. A null name only reads the flag.
bool isMissingDescriptionWarned(const char* name) {
    DescriptionState& s = state();
    if (name && s.missingDescriptionWarned) s.missingDescriptionWarned = s.missingDescriptionName == name ? 1 : 0;
    return s.missingDescriptionWarned != 0;
}

void setMissingDescriptionWarned(uint8_t flag, const char* name) {
    state().missingDescriptionWarned = flag;
    state().missingDescriptionName = name ? name : "";
}

void builtinDescriptionName(int16_t number, char* out256) {
    out256[0] = 0;
    if (number < 1 || number > builtinDescriptionCount()) return;
    const int16_t saved = useProgramResources();
    LoadIndexedCString(out256, kBuiltinDescriptionNames, number);
    ResourceUseFile(saved);
}

// Unlike findDescriptionByName(), this ignores case and also accepts records that are not
// preferred or included. The first match decides: if its file cannot be read, no later namesake is
// tried.
Handle printerDataForName(const char* name) {
    if (!name) return nullptr;
    for (const auto& r : state().table.records) {
        if (!TextEqualIgnoringCase(fieldText(r->displayName), name)) continue;
        PrinterDescription d;
        if (readRecordDescription(*r, &d) != 0) return nullptr;
        Handle store = buildPrinterDataStore(&d);
        freePrinterDescription(&d);
        return store;
    }
    return nullptr;
}

void setPrinterDescriptionOverride(uint8_t flag, const char* text) {
    state().overrideFlag = flag;
    state().overrideText = text ? text : "";
}

uint8_t printerDescriptionOverride(std::string* text) {
    if (text) *text = state().overrideText;
    return state().overrideFlag;
}

// The result is the error word kept by the PPD code, not a status of the release itself. The
// backup and the edit state are left alone.
int32_t releasePrinterDescriptions() {
    unloadPrinterDescription();
    clearDescriptionTable(state().table);
    clearPpdFolderList();
    return ppdErrorCode();
}

void resetPrinterDescriptionState() {
    DescriptionState& s = state();
    unloadPrinterDescription();
    // Needed even after the unload, which skips this when no description was loaded.
    s.missingDescriptionWarned = 0;
    s.missingDescriptionName.clear();
    clearDescriptionTable(s.table);
    // Clearing drops only records and capacity; the fresh table also empties the folder texts and
    // the dirty and single-folder flags. The description folder path and the override are kept.
    s.table = PrinterDescriptionTable{};
    clearDescriptionTable(s.backup);
    s.editState = kEditIdle;
}
