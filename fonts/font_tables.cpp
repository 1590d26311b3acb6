/*
 * Keeps, for the application and for documents with tables of their own, a sorted list of font
 * names, parallel 24-byte tracking records, and an index from font numbers to positions in both.
 * Name n belongs to record n, so an edit inserts or deletes in both and then repairs the index. A
 * lookup searches the index by font number and reads the record at the position found. The
 * application's tables come from resource files or start empty, and a separate index and table
 * hold a font info record for each installed font.
 */
#include "fonts/font_tables.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <cctype>

#include "fonts/font_service.h"
#include "fonts/kerning_tables.h"
#include "toolbox/api_error.h"
#include "toolbox/resources.h"
#include "undo/undo_stack.h"

namespace {

// Font names compare without regard to case (ASCII letters).
int compareWithoutCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        // The casts keep bytes above 127 in the range tolower accepts. A name that is the
        // beginning of another sorts before it.
        int x = std::tolower(uint8_t(*a)), y = std::tolower(uint8_t(*b));
        if (x != y || !x) return x - y;
    }
}

constexpr FourCharCode kTrackingType = fourCC("KTRK");
constexpr FourCharCode kTrackingNamesType = fourCC("KTFN");
constexpr FourCharCode kFontInfoType = fourCC("FINF");
constexpr int32_t kTrackingSize = 24;
constexpr int32_t kIndexEntrySize = 4;
constexpr int32_t kInfoSize = 46;

// The handles stay null until the tables are loaded or rebuilt, and a file number of -1 means that
// no file has been set. The document sets are held by pointer and belong to their documents.
struct AppState {
    FontTableSet tables;
    Handle fontInfoIndex;    // 'FINF' 1
    Handle fontInfoRecords;  // 'FINF' 3
    int16_t preferencesFile = -1;
    int16_t programFile = -1;
    std::map<int32_t, FontTableSet*> documents;
};

AppState& app() {
    static AppState state;
    return state;
}

// The installed fonts as the tables know them: number and the name they are found by.
struct InstalledFont {
    int16_t number;
    std::string name;
};
// Returns copies, so callers can resize tables after the enumeration has ended. The service's
// nextFont leaves out the private font, so that font gets no entry in the tables. Without a
// service the list is empty, and none is built for it.
std::vector<InstalledFont> installedFonts() {
    std::vector<InstalledFont> out;
    if (!fontServiceExists()) return out;
    FontService& s = fontService();
    int32_t e = s.beginFontEnumeration();
    int16_t font = 0;
    char name[256];
    while (s.nextFont(&e, &font) == 0)
        if (s.fontName(font, name)) out.push_back({font, name});
    s.endFontEnumeration(e);
    return out;
}

uint16_t readU16(const uint8_t* p) {
    // Copied by bytes, since the address need not be aligned for a 16-bit read.
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// The offsets of the names of a well-formed list; false when it is not one.
bool nameOffsets(Handle list, std::vector<int32_t>* out) {
    if (!list) return false;
    int32_t size = HandleSize(list);
    if (size < kFontNameListHeader) return false;
    int16_t count = int16_t(readU16(*list + kFontNameCountOffset));
    if (count < 0) return false;
    const uint8_t* p = *list;
    int32_t at = kFontNameListHeader;
    for (int i = 0; i < count; ++i) {
        // The search is limited to the bytes left, so a list that ends inside a name, or has fewer
        // names than its count, is refused instead of being read past its end. Names Arial and
        // Courier take 6 and 8 bytes with their terminators, so the second starts 6 bytes after
        // the first.
        const void* end = std::memchr(p + at, 0, size_t(size - at));
        if (!end) return false;
        if (out) out->push_back(at);
        at = int32_t(static_cast<const uint8_t*>(end) - p) + 1;
    }
    return true;
}

// Keeps the 26 index offsets of the list's header: the start of the first name of each
// initial letter A to Z (the start of the next when none).
void rebuildNameIndex(Handle list) {
    // The names are sorted, so n only moves forward and one pass serves all 26 letters. With Arial
    // and Courier, A gets Arial's offset, B and C get Courier's, and D to Z get the size of the
    // list.
    std::vector<int32_t> offsets;
    if (!nameOffsets(list, &offsets)) return;
    uint8_t* p = *list;
    int32_t end = HandleSize(list);
    size_t n = 0;
    for (int letter = 0; letter < 26; ++letter) {
        while (n < offsets.size()) {
            int c = std::toupper(p[offsets[n]]);
            if (c >= 'A' + letter) break;
            ++n;
        }
        uint32_t at = uint32_t(n < offsets.size() ? offsets[n] : end);
        std::memcpy(p + 4 * letter, &at, 4);
    }
}

}  // namespace

Handle newFontNameList() {
    Handle h = HandleNewClear(kFontNameListHeader);
    // An empty list still needs its index, in which all 26 offsets point to the end of the header.
    if (h) rebuildNameIndex(h);
    return h;
}

int32_t fontNameCount(Handle list) {
    std::vector<int32_t> offsets;
    // A malformed or null list answers -1, which callers tell apart from an empty list's 0.
    return nameOffsets(list, &offsets) ? int32_t(offsets.size()) : -1;
}

std::vector<std::string> fontNames(Handle list) {
    std::vector<int32_t> offsets;
    std::vector<std::string> names;
    if (!nameOffsets(list, &offsets)) return names;
    for (int32_t at : offsets) names.emplace_back(reinterpret_cast<const char*>(*list + at));
    return names;
}

// The position found is also the number of the font's record in the parallel table, in whatever
// table the list goes with.
int32_t findFontName(Handle list, const std::string& name) {
    std::vector<std::string> names = fontNames(list);
    for (size_t i = 0; i < names.size(); ++i)
        if (compareWithoutCase(names[i].c_str(), name.c_str()) == 0) return int32_t(i);
    return -1;
}

int32_t insertFontName(Handle list, const std::string& name, bool* inserted) {
    if (inserted) *inserted = false;
    std::vector<int32_t> offsets;
    // The stored count is read back as a signed 16-bit number, so the list stops at 0x7FFF names.
    if (!nameOffsets(list, &offsets) || offsets.size() >= 0x7FFF) return -1;
    int32_t position = 0;
    for (int32_t at : offsets) {
        int c = compareWithoutCase(reinterpret_cast<const char*>(*list + at), name.c_str());
        // The name is already there in some case; inserted stays false, which tells the caller
        // that no parallel record has to be added.
        if (c == 0) return position;
        // The list is sorted, so the first greater name marks the place of the new one.
        if (c > 0) break;
        ++position;
    }
    int32_t at = position < int32_t(offsets.size()) ? offsets[size_t(position)] : HandleSize(list);
    int32_t oldSize = HandleSize(list), grow = int32_t(name.size()) + 1;
    if (HandleResize(list, oldSize + grow) != 0) return -1;
    // Read after the resize, because a handle's block can move when it grows.
    uint8_t* p = *list;
    // Opens a gap at the insertion point. Bodoni needs 7 bytes with its terminator, so every name
    // from there on moves up by 7, and the index has to be rebuilt afterwards.
    std::memmove(p + at + grow, p + at, size_t(oldSize - at));
    std::memcpy(p + at, name.c_str(), name.size() + 1);
    uint16_t count = uint16_t(offsets.size() + 1);
    std::memcpy(p + kFontNameCountOffset, &count, 2);
    rebuildNameIndex(list);
    if (inserted) *inserted = true;
    return position;
}

bool deleteFontName(Handle list, int32_t position) {
    std::vector<int32_t> offsets;
    if (!nameOffsets(list, &offsets) || position < 0 || position >= int32_t(offsets.size())) return false;
    int32_t size = HandleSize(list), at = offsets[size_t(position)];
    int32_t next = position + 1 < int32_t(offsets.size()) ? offsets[size_t(position + 1)] : size;
    uint8_t* p = *list;
    // The tail is moved down before the handle shrinks, or its last bytes would be cut off. For
    // the last name next equals the size and nothing is moved.
    std::memmove(p + at, p + next, size_t(size - next));
    HandleSetSize(list, size - (next - at));
    p = *list;
    uint16_t count = uint16_t(offsets.size() - 1);
    std::memcpy(p + kFontNameCountOffset, &count, 2);
    rebuildNameIndex(list);
    return true;
}

FontTableSet& appFontTables() { return app().tables; }

void clearAppFontTables() {
    AppState& a = app();
    // Resource handles belong to their file; plain handles are ours.
    for (Handle* h : {&a.tables.fontNames, &a.tables.trackingRecords, &a.tables.trackingIndex, &a.tables.kerningList,
                      &a.fontInfoIndex, &a.fontInfoRecords}) {
        if (*h && ResourceHomeFile(*h) < 0) HandleDispose(*h);
        *h = Handle();
    }
    a.tables.trackingChecksum = 0;
}

// Only the pointer is stored, so the set must stay where it is until it is unregistered.
// Registering the same document again replaces the pointer.
void registerDocumentFontTables(int32_t documentId, FontTableSet* tables) { app().documents[documentId] = tables; }
void unregisterDocumentFontTables(int32_t documentId) { app().documents.erase(documentId); }
FontTableSet* documentFontTables(int32_t documentId) {
    auto it = app().documents.find(documentId);
    return it == app().documents.end() ? nullptr : it->second;
}

// Takes effect at the next load or rebuild. A negative number leaves the resource file then
// current in use.
void setFontTableFiles(int16_t preferencesFile, int16_t programFile) {
    app().preferencesFile = preferencesFile;
    app().programFile = programFile;
}

int32_t trackingRecordCount(Handle records) {
    if (!records) return 0;
    int32_t size = HandleSize(records);
    // A size that is not a whole number of records answers -1: 48 bytes are 2 records, 50 are
    // malformed. A null handle counts as an empty table.
    return size % kTrackingSize ? -1 : size / kTrackingSize;
}

int32_t fontNumberIndexCount(Handle index) {
    if (!index) return 0;
    int32_t size = HandleSize(index);
    return size % kIndexEntrySize ? -1 : size / kIndexEntrySize;
}

uint32_t trackingChecksum(Handle records) {
    int32_t count = trackingRecordCount(records);
    uint32_t sum = 0;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t w[6];
        std::memcpy(w, *records + i * kTrackingSize, kTrackingSize);
        uint32_t r = w[0] + w[1] + w[2] + w[3] + w[5];  // the kerning-table word is left out
        if (!r) continue;
        uint64_t t = uint64_t(sum) + r;
        // A carry out of 32 bits is added back at the bottom: 0xFFFFFFFF plus 2 gives low word 1
        // and carry 1, so 2. The five words of one record are added without this, simply wrapping.
        sum = uint32_t(t) + uint32_t(t >> 32);  // end-around carry
    }
    return sum;
}

int16_t findFontNumberIndex(Handle index, int16_t font) {
    // Halves the range by font number, so the entries must be in ascending order. A null or
    // malformed index has no range to search and answers -1. A stored value of -1, left when a
    // tracking record is deleted, reads the same as no entry.
    int32_t lo = 0, hi = fontNumberIndexCount(index) - 1;
    while (lo <= hi) {
        int32_t mid = (lo + hi) / 2;
        FontNumberIndexEntry e = readRecord<FontNumberIndexEntry>(*index + mid * kIndexEntrySize, false);
        if (e.font == font) return e.value;
        if (e.font < font)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

int32_t insertFontNumberIndex(Handle index, int32_t count, int16_t font, int16_t value) {
    // count is the number of entries in use, not the handle's size; the caller makes room for one
    // more first. rebuildFontInfoTables sizes its info index for all fonts at once and passes a
    // growing count.
    if (!index || count < 0 || HandleSize(index) < (count + 1) * kIndexEntrySize) return -1;
    uint8_t* p = *index;
    int32_t at = 0;
    while (at < count && readRecord<FontNumberIndexEntry>(p + at * kIndexEntrySize, false).font < font) ++at;
    // Entries from the insertion point on move up by one, which keeps the order that the binary
    // search relies on.
    std::memmove(p + (at + 1) * kIndexEntrySize, p + at * kIndexEntrySize, size_t(count - at) * kIndexEntrySize);
    FontNumberIndexEntry e;
    e.font = font;
    e.value = value;
    writeRecord(e, p + at * kIndexEntrySize, false);
    return at;
}

OSErr buildFontNumberIndex(Handle nameList, Handle index) {
    if (!index) return paramErr;
    HandleSetSize(index, 0);
    int32_t count = 0;
    for (const InstalledFont& f : installedFonts()) {
        int32_t p = findFontName(nameList, f.name);
        // A font whose name is not in the list gets no entry. Names of fonts that are not
        // installed keep their place in the list but cannot be reached by number.
        if (p < 0) continue;
        if (OSErr err = HandleResize(index, (count + 1) * kIndexEntrySize)) return err;
        // The position fits 16 bits, because insertFontName stops at 0x7FFF names.
        insertFontNumberIndex(index, count, f.number, int16_t(p));
        ++count;
    }
    return noErr;
}

namespace {

// A resource of the current file made empty when missing: the tables start empty rather
// than the program stopping.
Handle getOrEmpty(FourCharCode type, int16_t id, Handle (*makeEmpty)()) {
    Handle h = ResourceGet1(type, id);
    // A handle of size zero may be a resource whose data is not in memory yet, so it is loaded
    // before being taken as empty.
    if (h && HandleSize(h) == 0) ResourceLoad(h);
    if (h) return h;
    Handle empty = makeEmpty();
    if (!empty) return empty;
    ResourceAdd(empty, type, id, "");
    if (ResourceLastError() != noErr) return empty;  // kept as a plain handle
    ResourceWrite(empty);
    return empty;
}

Handle emptyHandle() { return HandleNew(0); }

bool wellFormedSet(const FontTableSet& t) {
    int32_t names = fontNameCount(t.fontNames), records = trackingRecordCount(t.trackingRecords);
    // Name n and record n describe the same font, so the counts must be equal. A null record table
    // counts as 0, but a null name list as -1, so a set without a list is not well formed.
    return names >= 0 && records >= 0 && names == records;
}

}  // namespace

void loadTrackingTables() {
    AppState& a = app();
    ResourceSetLoad(1);
    // Remembered so that the caller's current file can be restored at the end, since the lookups
    // below go to the preferences file.
    int16_t current = ResourceCurrentFile();
    if (a.preferencesFile >= 0) ResourceUseFile(a.preferencesFile);
    for (auto [h, type] : {std::pair{&a.tables.trackingRecords, kTrackingType}, {&a.tables.fontNames, kTrackingNamesType}}) {
        // A handle that is still valid is kept, so other holders of it see the same table; it is
        // loaded again only if it is empty.
        if (*h && HandleIsValid(*h)) {
            if (HandleSize(*h) == 0) ResourceLoad(*h);
        } else {
            *h = ResourceGet1(type, 0);
        }
    }
    bool missing = !a.tables.trackingRecords || !a.tables.fontNames || HandleSize(a.tables.fontNames) == 0;
    // Missing tables and tables that disagree in count both get 0xFFFFFFFF in place of a computed
    // sum.
    a.tables.trackingChecksum = missing ? 0xFFFFFFFFu : (wellFormedSet(a.tables) ? trackingChecksum(a.tables.trackingRecords) : 0xFFFFFFFFu);
    ResourceUseFile(current);
}

void rebuildFontInfoTables() {
    AppState& a = app();
    int16_t current = ResourceCurrentFile();
    if (a.programFile >= 0) ResourceUseFile(a.programFile);
    // The program's own names and infos are read while its file is current. The switch to the
    // preferences file after them matters, because getOrEmpty adds missing resources to the
    // current file.
    Handle names = ResourceGet1(kFontInfoType, 0);
    Handle infos = ResourceGet1(kFontInfoType, 2);
    if (a.preferencesFile >= 0) ResourceUseFile(a.preferencesFile);
    // A table whose handle went with a closed resource file is read again, never reused.
    for (Handle* h : {&a.fontInfoIndex, &a.fontInfoRecords, &a.tables.fontNames, &a.tables.trackingRecords,
                      &a.tables.trackingIndex})
        if (*h && !HandleIsValid(*h)) *h = Handle();
    // Noted before the list is filled in below; it decides at the end whether loadTrackingTables
    // has to run and set the checksum.
    bool readNames = !a.tables.fontNames;
    a.fontInfoIndex = a.fontInfoIndex ? a.fontInfoIndex : getOrEmpty(kFontInfoType, 1, emptyHandle);
    a.fontInfoRecords = a.fontInfoRecords ? a.fontInfoRecords : getOrEmpty(kFontInfoType, 3, emptyHandle);
    if (!a.tables.fontNames) a.tables.fontNames = getOrEmpty(kTrackingNamesType, 0, newFontNameList);
    if (!a.tables.trackingRecords) a.tables.trackingRecords = getOrEmpty(kTrackingType, 0, emptyHandle);
    // The tracking index is no resource: it depends on the fonts installed now and is rebuilt
    // below.
    if (!a.tables.trackingIndex) a.tables.trackingIndex = HandleNew(0);
    // The tables must agree with their sizes before they are walked; a bad one is empty.
    Handle lookupNames = fontNameCount(names) >= 0 ? names : Handle();
    // An info table whose size is no multiple of 46 counts as having no records, so the fonts then
    // get zeroed ones.
    int32_t infoCount = infos && HandleSize(infos) % kInfoSize == 0 ? HandleSize(infos) / kInfoSize : 0;
    if (!wellFormedSet(a.tables)) {
        // Names and records that disagree cannot be matched up, so both are emptied together.
        HandleSetSize(a.tables.trackingRecords, 0);
        Handle fresh = newFontNameList();
        if (fresh && a.tables.fontNames) {
            // The contents are replaced and the handle kept, so a list that is a resource stays
            // attached to its file.
            HandleSetSize(a.tables.fontNames, HandleSize(fresh));
            std::memcpy(*a.tables.fontNames, *fresh, size_t(HandleSize(fresh)));
        }
        if (fresh) HandleDispose(fresh);
    }
    std::vector<InstalledFont> fonts = installedFonts();
    if (a.fontInfoIndex && a.fontInfoRecords) {
        // Each installed font gets an info record, so both tables get their final size here. The
        // tracking index grows one entry at a time instead, since only fonts named in the tracking
        // list get one.
        HandleSetSize(a.fontInfoIndex, int32_t(fonts.size()) * kIndexEntrySize);
        HandleSetSize(a.fontInfoRecords, int32_t(fonts.size()) * kInfoSize);
        HandleSetSize(a.tables.trackingIndex, 0);
        int32_t tracked = 0;
        for (size_t i = 0; i < fonts.size(); ++i) {
            // Stays zeroed for a font that the program's list does not name.
            FontInfoRecord info{};
            int32_t p = findFontName(lookupNames, fonts[i].name);
            if (p >= 0 && p < infoCount) info = readRecord<FontInfoRecord>(*infos + p * kInfoSize, false);
            info.flags &= kFontInfoKeptFlags;
            writeRecord(info, *a.fontInfoRecords + i * kInfoSize, false);
            // Records stand in enumeration order and the index in order of font number. Fonts 7
            // and 3, found in that order, get records 0 and 1 and the index entries (3, 1) and (7,
            // 0).
            insertFontNumberIndex(a.fontInfoIndex, int32_t(i), fonts[i].number, int16_t(i));
            int32_t t = findFontName(a.tables.fontNames, fonts[i].name);
            if (t < 0) continue;
            if (HandleResize(a.tables.trackingIndex, (tracked + 1) * kIndexEntrySize)) break;
            insertFontNumberIndex(a.tables.trackingIndex, tracked++, fonts[i].number, int16_t(t));
        }
        // A table kept as a plain handle has no home file and is not marked.
        if (ResourceHomeFile(a.fontInfoIndex) >= 0) ResourceMarkChanged(a.fontInfoIndex);
        if (ResourceHomeFile(a.fontInfoRecords) >= 0) ResourceMarkChanged(a.fontInfoRecords);
        if (a.preferencesFile >= 0) ResourceUpdateFile(a.preferencesFile);
    }
    ResourceUseFile(current);
    if (readNames) loadTrackingTables();
    // Released last, because the loop above reads both while filling the tables.
    if (names) ResourceRelease(names);
    if (infos) ResourceRelease(infos);
}

bool fontInfoRecordOf(int16_t font, FontInfoRecord* out) {
    AppState& a = app();
    int16_t i = findFontNumberIndex(a.fontInfoIndex, font);
    // The bound is checked against the records' real size, so an index entry past their end counts
    // as no record, and out is left untouched.
    if (i < 0 || !a.fontInfoRecords || (i + 1) * kInfoSize > HandleSize(a.fontInfoRecords)) return false;
    *out = readRecord<FontInfoRecord>(*a.fontInfoRecords + i * kInfoSize, false);
    return true;
}

// A document id of -1, an unregistered document and one without tables of its own all use the
// application's. The set is still handed out for a registered document that shares, so a caller
// must go by the result and not by the pointer.
bool usesApplicationFontTables(int32_t documentId, FontTableSet** document) {
    FontTableSet* d = documentId == -1 ? nullptr : documentFontTables(documentId);
    if (document) *document = d;
    return !d || !d->ownTables;
}

int16_t trackingRecordOfFont(int32_t documentId, int16_t font, bool* usesApplication, int32_t* kerningTable,
                             TrackingRecord* record) {
    FontTableSet* d = nullptr;
    bool application = usesApplicationFontTables(documentId, &d);
    if (usesApplication) *usesApplication = application;
    // Cleared before the lookup, so a font without a record reports kerning table 0. The record,
    // in contrast, is written only on success.
    if (kerningTable) *kerningTable = 0;
    // Dereferencing d is sound here: the result is false only for a document that was found.
    const FontTableSet& set = application ? appFontTables() : *d;
    int16_t i = findFontNumberIndex(set.trackingIndex, font);
    if (i < 0 || i >= trackingRecordCount(set.trackingRecords)) return -1;
    TrackingRecord r = readRecord<TrackingRecord>(*set.trackingRecords + i * kTrackingSize, false);
    if (record) *record = r;
    if (kerningTable) *kerningTable = r.kerningTable;
    return i;
}

Fixed trackingOfReference(int32_t documentId, const TrackingReference& reference, Fixed size, Fixed magnification) {
    if (reference.record < 0) return 0;
    FontTableSet* d = nullptr;
    usesApplicationFontTables(documentId, &d);
    // The reference says which set its record number belongs to. If the document is no longer
    // registered, the application's set stands in.
    const FontTableSet* set = reference.applicationSet || !d ? &appFontTables() : d;
    // The table may have shrunk since the reference was made; a number past its end then means no
    // tracking.
    if (reference.record >= trackingRecordCount(set->trackingRecords)) return 0;
    TrackingRecord r = readRecord<TrackingRecord>(*set->trackingRecords + reference.record * kTrackingSize, false);
    return trackingAmount(r.sizes, r.tracks, size, magnification);
}

void documentTrackingChecksum(FontTableSet& document) {
    document.trackingChecksum = trackingChecksum(document.trackingRecords);
}

OSErr buildDocumentTrackingIndex(FontTableSet& document) {
    if (!document.trackingIndex) {
        document.trackingIndex = HandleNew(0);
        if (!document.trackingIndex) return memFullErr;
    }
    // The index is rebuilt whole from the names, so whatever it held before is lost.
    return buildFontNumberIndex(document.fontNames, document.trackingIndex);
}

int32_t getTrackingRecord(int32_t documentId, int16_t font, TrackingRecord* record) {
    ApiCall call;
    if (documentId == -1) return call.fail(4);
    if (!record) return call.fail(6);
    // A font without a record answers 12 and a zeroed record, so the caller's structure holds no
    // stale tracking.
    if (trackingRecordOfFont(documentId, font, nullptr, nullptr, record) < 0) {
        *record = TrackingRecord{};
        setLastError(12);
        return 12;
    }
    return 0;
}

// The group opens here and closes in the destructor, so each early return of setTrackingRecord
// after this point still ends it.
FontTableUndoGroup::FontTableUndoGroup() { beginUndoGroup(0, 0, nullptr); }
FontTableUndoGroup::~FontTableUndoGroup() { endUndoGroup(); }

// Replaces the font's record, adds one together with its name, or removes both when the given
// record is all zero. Names, records and index change together, since each refers to the others by
// position.
int32_t setTrackingRecord(int32_t documentId, int16_t font, const TrackingRecord* record) {
    ApiCall call;
    if (documentId == -1) return call.fail(4);
    if (!record) return call.fail(6);
    FontTableSet* d = nullptr;
    bool application = usesApplicationFontTables(documentId, &d);
    FontTableUndoGroup group;
    FontTableSet& set = application ? appFontTables() : *d;
    if (!set.fontNames) set.fontNames = newFontNameList();
    if (!set.trackingRecords) set.trackingRecords = HandleNew(0);
    if (!set.trackingIndex) set.trackingIndex = HandleNew(0);
    if (!wellFormedSet(set)) return call.fail(12);
    uint8_t bytes[kTrackingSize];
    writeRecord(*record, bytes, false);
    // An all-zero record means the same as none, so it is removed and not stored. The test is made
    // on the stored bytes.
    bool empty = std::all_of(bytes, bytes + kTrackingSize, [](uint8_t b) { return b == 0; });
    int16_t at = findFontNumberIndex(set.trackingIndex, font);
    // An index value past the end of the records is treated as no record.
    if (at >= trackingRecordCount(set.trackingRecords)) at = -1;
    if (at < 0 && empty) return 0;
    if (at < 0) {
        // The index knows only numbers and the list only names, so the name is looked up among the
        // installed fonts. A font that is not installed cannot get a record.
        std::string name;
        for (const InstalledFont& f : installedFonts())
            if (f.number == font) name = f.name;
        if (name.empty()) return call.fail(12);
        bool inserted = false;
        int32_t p = insertFontName(set.fontNames, name, &inserted);
        if (p < 0) return call.fail(12);
        if (inserted) {
            int32_t size = HandleSize(set.trackingRecords);
            if (HandleResize(set.trackingRecords, size + kTrackingSize)) return call.fail(12);
            uint8_t* r = *set.trackingRecords;
            // Opens a gap at the position the new name took in the list. With 5 records and p = 2,
            // records 2 to 4 become 3 to 5 and slot 2 is zeroed.
            std::memmove(r + (p + 1) * kTrackingSize, r + p * kTrackingSize, size_t(size - p * kTrackingSize));
            std::memset(r + p * kTrackingSize, 0, kTrackingSize);
            // The names from p on have moved up by one, so the stored positions after it are out
            // of date and the index is built anew.
            buildFontNumberIndex(set.fontNames, set.trackingIndex);
        }
        at = int16_t(p);
    } else if (empty) {
        deleteFontName(set.fontNames, at);
        int32_t size = HandleSize(set.trackingRecords);
        uint8_t* r = *set.trackingRecords;
        // Closes the gap before the handle shrinks. For the last record the length is zero and
        // only the size changes.
        std::memmove(r + at * kTrackingSize, r + (at + 1) * kTrackingSize, size_t(size - (at + 1) * kTrackingSize));
        HandleSetSize(set.trackingRecords, size - kTrackingSize);
        int32_t n = fontNumberIndexCount(set.trackingIndex);
        for (int32_t i = 0; i < n; ++i) {
            uint8_t* e = *set.trackingIndex + i * kIndexEntrySize;
            FontNumberIndexEntry entry = readRecord<FontNumberIndexEntry>(e, false);
            // The removed font's entry stays with -1, which a search reports as no record, and
            // higher positions step down. Deleting record 2 turns the values 1, 2, 3 into 1, -1,
            // 2.
            if (entry.value == at)
                entry.value = -1;
            else if (entry.value > at)
                --entry.value;
            writeRecord(entry, e, false);
        }
        if (application && ResourceHomeFile(set.trackingRecords) >= 0) ResourceMarkChanged(set.trackingRecords);
        return 0;
    }
    // Both the new slot and an existing record are filled here; all 24 bytes are replaced, the
    // kerning table among them.
    std::memcpy(*set.trackingRecords + at * kTrackingSize, bytes, kTrackingSize);
    if (application && ResourceHomeFile(set.trackingRecords) >= 0) ResourceMarkChanged(set.trackingRecords);
    return 0;
}

// Converts a document's tables between byte orders; fromSwapped says that they are in the foreign
// order now. The first half only reads and checks copies, so a false result leaves the set as it
// was.
bool swapDocumentFontTables(FontTableSet& set, bool fromSwapped) {
    // Check every table against its size in a copy before anything changes.
    auto sizeOf = [](Handle h) { return h ? HandleSize(h) : 0; };
    std::vector<uint8_t> names(static_cast<size_t>(sizeOf(set.fontNames)));
    if (!names.empty()) {
        std::memcpy(names.data(), *set.fontNames, names.size());
        if (names.size() < size_t(kFontNameListHeader)) return false;
        // Only the header holds numbers; the names are single bytes and need no swap. The check
        // below reads the count in native order, so a foreign header is turned first.
        if (fromSwapped) RecordLayout<FontNameListHeader>::swapBytes(names.data(), kFontNameListHeader);
        // fontNameCount takes a handle, so the converted copy is checked through a temporary one.
        Handle probe = HandleNew(int32_t(names.size()));
        if (!probe) return false;
        std::memcpy(*probe, names.data(), names.size());
        bool ok = fontNameCount(probe) >= 0;
        HandleDispose(probe);
        if (!ok) return false;
    }
    if (trackingRecordCount(set.trackingRecords) < 0 || fontNumberIndexCount(set.trackingIndex) < 0) return false;
    int32_t entries = sizeOf(set.kerningList) / 10;
    // The list is made of 10-byte entries, and a remainder means that it is malformed.
    if (sizeOf(set.kerningList) % 10) return false;
    std::vector<std::vector<uint8_t>> tables(static_cast<size_t>(entries));
    for (int32_t i = 0; i < entries; ++i) {
        KerningTableEntry e = readRecord<KerningTableEntry>(*set.kerningList + i * 10, fromSwapped);
        Handle t = Handle::fromRef(e.table);
        // An entry without a live table leaves its copy empty, which the second half takes as
        // nothing to write back.
        if (!t || !HandleIsValid(t)) continue;
        // The copies are swapped here and written back later. All are taken before any write, so a
        // table named by two entries is still swapped just once.
        tables[size_t(i)].assign(*t, *t + HandleSize(t));
        if (!swapKerningTable(tables[size_t(i)].data(), int64_t(tables[size_t(i)].size()), fromSwapped)) return false;
    }
    // All agree: swap in place.
    if (!names.empty()) RecordLayout<FontNameListHeader>::swapBytes(*set.fontNames, kFontNameListHeader);
    // The count comes from the handle's size, so it holds in either byte order.
    for (int32_t i = 0, n = trackingRecordCount(set.trackingRecords); i < n; ++i)
        RecordLayout<TrackingRecord>::swapBytes(*set.trackingRecords + i * kTrackingSize, kTrackingSize);
    for (int32_t i = 0, n = fontNumberIndexCount(set.trackingIndex); i < n; ++i)
        RecordLayout<FontNumberIndexEntry>::swapBytes(*set.trackingIndex + i * kIndexEntrySize, kIndexEntrySize);
    for (int32_t i = 0; i < entries; ++i) {
        uint8_t* at = *set.kerningList + i * 10;
        // The entry is read before its own bytes are swapped, because its table reference can be
        // read only in the order it has now.
        KerningTableEntry e = readRecord<KerningTableEntry>(at, fromSwapped);
        Handle t = Handle::fromRef(e.table);
        if (t && HandleIsValid(t) && !tables[size_t(i)].empty())
            std::memcpy(*t, tables[size_t(i)].data(), tables[size_t(i)].size());
        RecordLayout<KerningTableEntry>::swapBytes(at, 10);
    }
    return true;
}
