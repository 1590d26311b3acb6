/*
 * Gathers the pictures of a document into keyed records, compares records to tell whether they
 * show the same file, and points boxes at another file. Collecting runs in two stages: boxes found
 * on the spreads and records handed in by modules first become plain entries, which are sorted and
 * only then stored, so that ascending keys follow page order. A record with an empty path finds
 * its file through its box, one with a path carries it itself, and the comparison copes with both
 * kinds. Every caller shares one list, and its keys hold only until it is cleared.
 */
#include "pictures/usage/picture_usage_list.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/document_listener.h"
#include "document/item_notification.h"
#include "items/item_object.h"
#include "items/item_registry.h"
#include "items/picture_content.h"
#include "modules/hook_bus.h"
#include "pictures/boxes/picture_placement.h"
#include "pictures/records/picture_file_record.h"
#include "pictures/usage/picture_link_status.h"
#include "toolbox/api_error.h"
#include "toolbox/text_string.h"
#include "undo/undo_stack.h"

namespace {

PictureContent* heldPicture(ItemObject* box) { return placedPictureOf(box); }

// Copies a text into a fixed field, cut to leave its zero.
template <size_t N>
void putText(char (&field)[N], const std::string& text) {
    const size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
    field[n] = 0;
}

// A text of a fixed field read up to its zero, never past the field.
template <size_t N>
std::string fieldText(const char (&field)[N], size_t max) {
    // The smaller bound wins: a 64-byte label read with a maximum of 63 yields at most 63
    // characters even when a module left no zero in the field.
    const size_t limit = std::min(N, max);
    return std::string(field, strnlen(field, limit));
}


bool sameFileName(const char* a, const std::string& b) { return TextEqualIgnoringCase(a, b); }

// A box without a picture, or a picture without a file record, matches nothing, not even another
// such box. The path alone is not enough here: volume and directory must agree too, and the
// modification time only when compareDates is set.
bool sameSourceFile(ItemObject* a, ItemObject* b, bool compareDates) {
    PictureContent* ca = heldPicture(a);
    PictureContent* cb = heldPicture(b);
    if (!ca || !cb) return false;
    PictureFileRecord* ra = ca->fileRecord();
    PictureFileRecord* rb = cb->fileRecord();
    if (!ra || !rb) return false;
    if (ra->volumeRef != rb->volumeRef || ra->directoryId != rb->directoryId) return false;
    if (!TextEqualIgnoringCase(ra->path, rb->path)) return false;
    return !compareDates || ra->modificationTime == rb->modificationTime;
}

// A null record still goes out, with its key and an info of zeros; that is what modules receive
// for a key no longer in the list.
void announce(uint32_t key, const PictureUsageRecord* record) {
    UsageEntryChangedBlock block{};
    block.key = key;
    PictureUsageInfo info{};
    if (record) usageRecordToInfo(*record, info);
    std::memcpy(block.info, &info, sizeof(info));
    callHookHandlers(kHookAllModules, kHookUsageEntryChanged, &block, 0, nullptr);
}

// The answer byte starts at 0, so a box for which no module sets it is left out.
bool askInclude(ObjectRef box) {
    IncludePictureBlock block{};
    block.box = box;
    callHookHandlers(kHookAllModules, kHookIncludePicture, &block, 0, nullptr);
    return block.answer != 0;
}

// Brings section keys and plain keys onto one scale for sorting: 2004 becomes 3, -2004 becomes -3,
// and 7 stays 7. The sign that marks a master page is kept.
int16_t normalisedKey(int16_t key) {
    if (key >= kSectionPageKeyOffset) return int16_t(key - kSectionPageKeyOffset);
    if (key <= -kSectionPageKeyOffset) return int16_t(key + kSectionPageKeyOffset);
    return key;
}

}  // namespace

ItemObject* PictureUsageRecord::boxObject() const { return ObjectFromRefAs<ItemObject>(box); }

PictureUsageList& pictureUsageList() {
    static PictureUsageList list;
    return list;
}

// Copies the record out, so the caller can change its copy freely and hand it back through
// storeUsageRecord. For an unknown key the answer is -50 and out is left as it was.
int16_t PictureUsageList::copyUsageRecord(uint32_t key, PictureUsageRecord& out) const {
    const auto it = records_.find(key);
    if (it == records_.end()) return -50;
    out = it->second;
    return 0;
}

// The pointer leads into the map: adding other records leaves it valid, but removing this record
// or clearing the list ends it.
PictureUsageRecord* PictureUsageList::findUsageRecord(uint32_t key) {
    const auto it = records_.find(key);
    return it == records_.end() ? nullptr : &it->second;
}

// Removal is silent. A caller that wants modules to hear of it calls announceUsageRecord
// afterwards, which then sends zeros for the key.
int16_t PictureUsageList::removeUsageRecord(uint32_t key) { return records_.erase(key) ? 0 : -50; }

// Replaces an existing record only; an unknown key answers -50, and nothing is added or announced.
int16_t PictureUsageList::storeUsageRecord(uint32_t key, const PictureUsageRecord& record) {
    PictureUsageRecord* stored = findUsageRecord(key);
    if (!stored) return -50;
    *stored = record;
    announceUsageRecord(key);
    return 0;
}

void PictureUsageList::announceUsageRecord(uint32_t key) { announce(key, findUsageRecord(key)); }

// The counter starts over as well, so the next record gets key 1 again. A key kept from before the
// clear may then name a different picture.
void PictureUsageList::clearUsageList() {
    records_.clear();
    counter_ = 0;
}

void PictureUsageList::usageKeys(std::vector<uint32_t>& out) const {
    for (const auto& [key, record] : records_) out.push_back(key);
}

// Dates are ignored, so two entries for one file count as sharing it even when they recorded
// different modification times. The entry itself is passed over, as it would match its own file.
bool PictureUsageList::isPictureSharedByOthers(uint32_t key) {
    const PictureUsageRecord* own = findUsageRecord(key);
    if (!own) return false;
    for (const auto& [other, record] : records_)
        if (other != key && samePicture(*own, record, false)) return true;
    return false;
}

// The record's path stays empty, which makes samePicture look up the file through the box. The
// file type tells three cases apart: the file's own type, 0 for a picture without a file record,
// and kNoPictureFileType for a box holding no picture.
uint32_t PictureUsageList::addPictureBoxRecord(ItemObject* box, int16_t pageKey, int16_t status) {
    PictureUsageRecord record;
    record.fileType = kNoPictureFileType;
    if (PictureContent* content = heldPicture(box)) {
        if (PictureFileRecord* file = content->fileRecord()) {
            record.fileType = file->fileType;
            record.folderId = file->directoryId;
            record.modificationDate = file->modificationTime;
            record.volume = file->volumeRef;
        } else {
            record.fileType = 0;
        }
    }
    record.pageKey = pageKey;
    record.box = box ? ObjectRefOf(box) : 0;
    record.status = status;
    record.pageLabel = usagePageLabel(box).substr(0, kUsageLabelMax);
    // The counter is raised before use, so the first key after a clear is 1.
    records_[++counter_] = std::move(record);
    return counter_;
}

// Folder, volume and moduleData keep their zeros, since an entry has no such values. Label and
// path are cut to 63 and 259 characters, which fit the public fields of 64 and 260 bytes with
// their closing zero.
uint32_t PictureUsageList::addModulePictureRecord(const PictureUsageEntry& entry) {
    PictureUsageRecord record;
    record.fileType = entry.fileType;
    record.modificationDate = entry.modificationDate;
    record.pageKey = entry.pageKey;
    record.box = entry.box;
    record.moduleId = entry.moduleId;
    record.moduleReference = entry.moduleReference;
    record.status = entry.status;
    const std::string label = entry.pageLabel.empty()
        ? usagePageLabel(ObjectFromRefAs<ItemObject>(entry.box))
        : entry.pageLabel;
    record.pageLabel = label.substr(0, kUsageLabelMax);
    record.path = entry.path.substr(0, kUsagePathMax);
    records_[++counter_] = std::move(record);
    return counter_;
}

// Flags are added only to keys already in flagMap; a matching record without a slot there is
// passed over. Bits already set remain, so 1 marked with 2 becomes 3. Dates must agree here,
// unlike in isPictureSharedByOthers.
void PictureUsageList::markEntriesUsingPicture(const PictureUsageRecord& record, uint16_t flags,
                                               std::map<uint32_t, uint16_t>& flagMap) {
    for (const auto& [key, other] : records_) {
        if (!samePicture(record, other, true)) continue;
        if (const auto it = flagMap.find(key); it != flagMap.end()) it->second |= flags;
    }
}

int32_t usagePageNumber(ItemObject* item, bool* master) {
    *master = false;
    if (!item || !item->spreadLink) return 0;
    DocumentRecord* document = documentOfItem(item);
    if (!document || !document->spreads) return 0;
    const int32_t count = HandleSize(document->spreads) / int32_t(sizeof(ItemObject*));
    // The spread table holds the master spreads first, and each group is numbered from 1. With 2
    // masters, index 1 is master page 2 and index 2 is document page 1.
    const int32_t masters = document->settings.masterSpreadCount;
    for (int32_t i = 0; i < count; ++i) {
        if (HandleAs<ItemObject*>(document->spreads)[i] != item->spreadLink) continue;
        *master = i < masters;
        return *master ? i + 1 : i - masters + 1;
    }
    return 0;
}

std::string usagePageLabel(ItemObject* item) {
    bool master = false;
    const int32_t number = usagePageNumber(item, &master);
    if (number == 0) return {};
    return master ? "M" + std::to_string(number) : std::to_string(number);
}

// Section page 3 gives 2004, or -2004 on a master; without section numbering page 3 gives 3 or -3.
// normalisedKey takes the offset off again.
int16_t usagePageKey(bool sectionNumbering, bool master, int32_t sectionPage, int32_t pageNumber) {
    if (sectionNumbering)
        return int16_t(master ? -kSectionPageKeyOffset - sectionPage : sectionPage + kSectionPageKeyOffset);
    return int16_t(master ? -pageNumber : pageNumber);
}

// Neighbours are exchanged until a pass changes nothing. The test is no consistent ordering of all
// entries, because the page word can forbid an exchange, so a library sort could not take it: key
// 5 with word 0 stays before key 3 with word 1. Every exchange needs a strictly greater key in
// front, so the loop ends and entries with equal keys keep their order.
void sortUsageEntries(std::vector<PictureUsageEntry>& entries) {
    if (entries.size() < 2) return;
    for (bool exchanged = true; exchanged;) {
        exchanged = false;
        for (size_t i = 0; i + 1 < entries.size(); ++i) {
            PictureUsageEntry& a = entries[i];
            PictureUsageEntry& b = entries[i + 1];
            if (normalisedKey(a.pageKey) > normalisedKey(b.pageKey) && a.pageWord >= b.pageWord) {
                std::swap(a, b);
                exchanged = true;
            }
        }
    }
}

int16_t PictureUsageList::collectPictureUsage(int16_t mode) {
    DocumentRecord* document = currentDocument();
    if (mode == kUsageNone || !document) return 0;
    return collectPictureUsage(*document, mode);
}

// Adds to whatever the list already holds, so a caller wanting a fresh list clears it first. When
// memory runs out the whole list is emptied, earlier records included.
int16_t PictureUsageList::collectPictureUsage(DocumentRecord& document, int16_t mode) {
    if (mode == kUsageNone) return 0;
    std::vector<PictureUsageEntry> entries;
    try {
        const int32_t masters = document.settings.masterSpreadCount;
        for (const auto& [spread, item] : documentPictureBoxes(document)) {
            const bool master = spread < masters;
            const int32_t number = master ? spread + 1 : spread - masters + 1;
            const ObjectRef ref = ObjectRefOf(item);
            // Asked before the link status is worked out, so a refused box costs no look at its
            // file.
            if (mode == kUsageAsked && !askInclude(ref)) continue;
            const int16_t status = pictureLinkStatus(item, true);
            if (mode == kUsageProblems && status == kLinkInOrder) continue;
            PictureUsageEntry entry;
            entry.box = ref;
            entry.pageKey = usagePageKey(false, master, 0, number);
            entry.status = status;
            entries.push_back(std::move(entry));
        }
        ModulePicturesBlock block{};
        Handle records = HandleNewClear(0);
        block.records = records.ref();
        callHookHandlers(kHookAllModules, kHookModulePictures, &block, 0, nullptr);
        // The handle a module left may have been replaced; the count is trusted only as far
        // as the handle holds whole records.
        const Handle held = Handle::fromRef(block.records);
        const int32_t bytes = held ? HandleSize(held) : 0;
        const int32_t fits = bytes / int32_t(sizeof(ModulePictureRecord));
        // Two whole records take 712 bytes, so an 800-byte handle with a count of 5 yields 2, and
        // a negative count yields 0.
        const int32_t taken = std::clamp(block.count, int32_t(0), fits);
        // Runs from the last record to the first, and the sort keeps equal keys in order, so
        // module pictures of one page are listed in the reverse of the order they were handed in,
        // after that page's boxes.
        for (int32_t i = taken - 1; i >= 0; --i) {
            ModulePictureRecord r;
            // The record is copied out and the handle followed anew on each turn, so nothing
            // points into the block while askInclude runs module code.
            std::memcpy(&r, *held + size_t(i) * sizeof(ModulePictureRecord), sizeof(r));
            if (mode == kUsageProblems && r.status == kLinkInOrder) continue;
            if (mode == kUsageAsked && !askInclude(r.key)) continue;
            PictureUsageEntry entry;
            entry.box = r.key;
            entry.modificationDate = r.modificationDate;
            entry.pageKey = r.pageKey;
            entry.pageWord = r.pageWord;
            entry.status = r.status;
            entry.moduleId = r.moduleId;
            entry.fileType = r.fileType;
            entry.moduleReference = r.moduleReference;
            entry.pageLabel = fieldText(r.pageLabel, kUsageLabelMax);
            entry.path = fieldText(r.path, kUsagePathMax);
            entries.push_back(std::move(entry));
        }
        // If the module left the handle in place, both names mean one handle and it is released
        // once; if it put in another or none, the handle made here is released separately.
        if (held) HandleDispose(held);
        if (held != records && records) HandleDispose(records);
        sortUsageEntries(entries);
        for (const PictureUsageEntry& entry : entries) {
            // A handed-in record with neither module id nor path is stored as an ordinary box
            // entry: its file type, date and label are then read from the box, not taken from the
            // module.
            if (entry.moduleId != 0 || !entry.path.empty()) addModulePictureRecord(entry);
            else addPictureBoxRecord(ObjectFromRefAs<ItemObject>(entry.box), entry.pageKey, entry.status);
        }
    } catch (const std::bad_alloc&) {
        // A list half filled would show some pictures as if they were all.
        clearUsageList();
        return -108;
    }
    return 0;
}

void usageRecordToInfo(const PictureUsageRecord& record, PictureUsageInfo& out) {
    // Clearing first leaves zeros behind the end of both texts, as putText writes no further than
    // the closing zero.
    out = PictureUsageInfo{};
    out.fileType = record.fileType;
    out.folderId = record.folderId;
    out.modificationDate = record.modificationDate;
    out.volume = record.volume;
    out.pageKey = record.pageKey;
    out.box = record.box;
    out.status = record.status;
    out.moduleData = record.moduleData;
    putText(out.pageLabel, record.pageLabel);
    out.moduleId = record.moduleId;
    out.moduleReference = record.moduleReference;
    putText(out.path, record.path);
}

// Chooses by where each side keeps its file: two empty paths compare the boxes' file records, two
// filled paths compare as texts, and a mixed pair compares the box's file path with the other's
// text. Volume and folder count only in the first case.
bool samePicture(const PictureUsageRecord& a, const PictureUsageRecord& b, bool compareDates) {
    if (a.path.empty() && b.path.empty()) return sameSourceFile(a.boxObject(), b.boxObject(), compareDates);
    if (a.path.empty() || b.path.empty()) {
        const PictureUsageRecord& boxed = a.path.empty() ? a : b;
        const PictureUsageRecord& other = a.path.empty() ? b : a;
        PictureContent* content = heldPicture(boxed.boxObject());
        if (!content) return false;
        const PictureFileRecord* file = content->fileRecord();
        // A picture without a file record has no date to compare, so it can match here only when
        // dates are ignored.
        if (compareDates && (!file || file->modificationTime != other.modificationDate)) return false;
        return TextEqualIgnoringCase(content->filePath(), other.path);
    }
    if (compareDates && a.modificationDate != b.modificationDate) return false;
    return TextEqualIgnoringCase(a.path, b.path);
}

// The result is a finished list, so callers can change the boxes' file records while going through
// it. Empty spread slots are skipped but still counted, which keeps each index true to the spread
// table.
std::vector<SpreadPictureBox> documentPictureBoxes(DocumentRecord& document) {
    std::vector<SpreadPictureBox> out;
    const int32_t count = document.spreads ? HandleSize(document.spreads) / int32_t(sizeof(ItemObject*)) : 0;
    for (int32_t i = 0; i < count; ++i) {
        auto* spread = static_cast<SpreadRecord*>(HandleAs<ItemObject*>(document.spreads)[i]);
        for (ItemObject* item = spread ? spread->firstItem : nullptr; item; item = item->next)
            if (heldPicture(item)) out.push_back({i, item});
    }
    return out;
}

int32_t relinkBoxesOnPage(DocumentRecord& document, int32_t page, int16_t oldVolume, uint32_t oldFolder,
                          const std::string& oldName, int16_t newVolume, uint32_t newFolder,
                          const std::string& newPath, uint32_t newFileType) {
    int32_t relinked = 0;
    // A path the file record cannot hold whole would point the boxes at another file.
    if (newPath.size() >= size_t(kPicturePathBytes)) return 0;
    for (const auto& [spread, item] : documentPictureBoxes(document)) {
        if (spread != page) continue;
        // Needs no null test, as documentPictureBoxes lists only items that hold a picture.
        PictureFileRecord* file = heldPicture(item)->fileRecord();
        if (!file || file->volumeRef != oldVolume || file->directoryId != oldFolder) continue;
        if (!sameFileName(file->path, oldName)) continue;
        {
            // The group is opened before the first field changes and closed before the next box,
            // so each box gets a group of its own.
            UndoGroupScope group(kRelinkUndoKind, 0, item);
            file->volumeRef = newVolume;
            file->directoryId = newFolder;
            file->setPath(newPath.c_str());
            file->fileType = newFileType;
        }
        ++relinked;
    }
    // Sent once after the last box, and not at all when none matched.
    if (relinked) broadcastDocumentChanged(document);
    return relinked;
}

int32_t relinkBoxesOnPageByPath(DocumentRecord& document, int32_t page, int16_t oldVolume, uint32_t oldFolder,
                                const uint8_t* oldName, int16_t newVolume, uint32_t newFolder,
                                const uint8_t* newPath, uint32_t newFileType) {
    // The first byte is the length and the text follows: 3, 'a', 'b', 'c' becomes "abc". A null
    // pointer becomes an empty text.
    auto text = [](const uint8_t* p) { return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : std::string(); };
    return relinkBoxesOnPage(document, page, oldVolume, oldFolder, text(oldName), newVolume, newFolder,
                             text(newPath), newFileType);
}

// The out pointer is tested before the key, and on either failure nothing is written to it.
int32_t apiGetPictureUsageInfo(uint32_t key, PictureUsageInfo* out) {
    ApiCall call;
    if (!out) return call.fail(kApiOutOfRange);
    const PictureUsageRecord* record = pictureUsageList().findUsageRecord(key);
    if (!record) return call.fail(kApiNoObject);
    usageRecordToInfo(*record, *out);
    return 0;
}

int32_t apiPictureUsageCount(int32_t* out) {
    ApiCall call;
    if (!out) return call.fail(2);
    *out = pictureUsageList().usageCount();
    return 0;
}

int32_t apiPictureUsageKeys(Handle keys) {
    ApiCall call;
    setLastErrorObject(keys.ref());
    // An empty handle is refused too, because the keys are written through its block.
    if (!keys || !*keys) return call.fail(kApiNoObject);
    std::vector<uint32_t> all;
    pictureUsageList().usageKeys(all);
    const OSErr grown = HandleSetSizeChecked(keys, int32_t(all.size() * sizeof(uint32_t)));
    if (grown != noErr) return call.fail(1, grown);
    // The handle is followed only after the resize, which may have moved its block. Three keys
    // fill 12 bytes; an empty list leaves a handle of size 0.
    if (!all.empty()) std::memcpy(*keys, all.data(), all.size() * sizeof(uint32_t));
    return 0;
}

int32_t apiAddPictureUsage(ItemObject* box, int16_t status) {
    ApiCall call;
    // Registration is checked before the kind, so a pointer that is no registered item is never
    // read. A picture box without a picture is accepted and recorded with kNoPictureFileType.
    if (!box || !isRegisteredItem(box) || box->kind != kItemPictureBox) return call.fail(kApiNoObject);
    bool master = false;
    const int32_t page = usagePageNumber(box, &master);
    // Master pages are negated as in usagePageKey without section numbering; a box off any spread
    // gets page key 0 and an empty label.
    pictureUsageList().addPictureBoxRecord(box, int16_t(master ? -page : page), status);
    return 0;
}
