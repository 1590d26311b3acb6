#include "pictures/records/picture_file_table.h"

#include <algorithm>

#include <cstring>
#include <iterator>
#include <memory>

#include "items/picture_content.h"
#include "modules/hook_bus.h"
#include "pictures/boxes/picture_box_changes.h"
#include "pictures/picture_registry.h"
#include "pictures/records/picture_file_refresh.h"
#include "toolbox/object_refs.h"
#include "undo/box_contents.h"
#include "undo/picture_clipboard_record.h"
#include "undo/undo_stack.h"

PictureFileTable::~PictureFileTable() {
    // References kept by undo records name nothing from now on.
    ObjectRefRelease(this);
}

void PictureFileTable::addUser(PictureFileRecord* record, PictureContent* content) {
    ++useCounts[record];
    if (content) users[record].insert(content);
}

void PictureFileTable::adoptStoredUser(PictureFileRecord* record, PictureContent* content) {
    auto counted = useCounts.find(record);
    if (counted == useCounts.end() || !content) return;
    auto& shown = users[record];
    shown.insert(content);
    counted->second = std::max<int32_t>(counted->second, static_cast<int32_t>(shown.size()));
}

int32_t PictureFileTable::allocateRecordId() { return static_cast<int32_t>(idAllocator.pool.allocate()); }

void PictureFileTable::releaseRecordId(int32_t id) {
    if (id >= 0) idAllocator.pool.release(static_cast<uint32_t>(id));
}

void PictureFileTable::reserveRecordId(int32_t id) {
    if (id < 0) throw IdOutOfRange();
    idAllocator.pool.reserve(static_cast<uint32_t>(id));
}

void PictureFileTable::enterRecord(PictureFileRecord* record, PictureContent* content) {
    useCounts[record] = 1;
    auto& shown = users[record];
    if (content) shown.insert(content);
}

PictureFileRecord* PictureFileTable::addNewRecord(PictureContent* content) {
    auto record = std::make_unique<PictureFileRecord>(this, allocateRecordId());
    PictureFileRecord* r = record.release();
    enterRecord(r, content);
    return r;
}

PictureFileRecord* PictureFileTable::addPackedRecord(PictureContent* content, Handle packed, int16_t version,
                                                     ByteOrderWord byteOrder) {
    auto record = std::make_unique<PictureFileRecord>(this, packed, version, byteOrder);
    // A record read from a block keeps its stored id, which no other record may have.
    if (record->id != -1) reserveRecordId(record->id);
    PictureFileRecord* r = record.release();
    enterRecord(r, content);
    return r;
}

PictureFileRecord* PictureFileTable::addCopiedRecord(const PictureFileRecord& source, PictureContent* content) {
    const int32_t id = allocateRecordId();
    PictureFileRecord* r = PictureFileRecord::copyWithNewId(source, id);
    r->table = this;
    enterRecord(r, content);
    return r;
}

void PictureFileTable::adoptStoredRecord(PictureFileRecord* record, int32_t uses) {
    record->table = this;
    useCounts[record] = uses < 1 ? 1 : uses;
    users[record];
}

bool PictureFileTable::removeUser(PictureFileRecord* record, PictureContent* content) {
    auto counted = useCounts.find(record);
    if (counted == useCounts.end()) return false;
    if (content) {
        if (auto u = users.find(record); u != users.end()) u->second.erase(content);
    }
    if (counted->second > 1) {
        --counted->second;
        return false;
    }
    users.erase(record);
    releaseRecordId(record->id);
    useCounts.erase(counted);
    delete record;
    return true;
}

PictureFileRecord* PictureFileTable::findRecordById(int32_t id) const {
    for (const auto& [record, count] : useCounts)
        if (record->id == id) return record;
    return nullptr;
}

PictureContent* PictureFileTable::nextContentUsingFile(const PictureFileRecord* record,
                                                       const PictureContent* after) const {
    auto u = users.find(const_cast<PictureFileRecord*>(record));
    if (u == users.end() || u->second.empty()) return nullptr;
    const auto& set = u->second;
    if (!after) return *set.begin();
    auto at = set.find(const_cast<PictureContent*>(after));
    if (at == set.end() || std::next(at) == set.end()) return nullptr;
    return *std::next(at);
}

PictureContent* PictureFileTable::previousContentUsingFile(const PictureFileRecord* record,
                                                           const PictureContent* before) const {
    auto u = users.find(const_cast<PictureFileRecord*>(record));
    if (u == users.end() || u->second.empty()) return nullptr;
    const auto& set = u->second;
    if (!before) return *set.rbegin();
    auto at = set.find(const_cast<PictureContent*>(before));
    if (at == set.end() || at == set.begin()) return nullptr;
    return *std::prev(at);
}

int32_t PictureFileTable::userCount(const PictureFileRecord* record) const {
    auto u = users.find(const_cast<PictureFileRecord*>(record));
    return u == users.end() ? 0 : static_cast<int32_t>(u->second.size());
}

int32_t PictureFileTable::useCount(const PictureFileRecord* record) const {
    auto c = useCounts.find(const_cast<PictureFileRecord*>(record));
    return c == useCounts.end() ? 0 : c->second;
}

bool PictureFileTable::hasSeveralUses(const PictureFileRecord* record) const {
    return static_cast<uint32_t>(useCount(record)) > 1;
}

PictureFileRecord* PictureFileTable::nextRecordWithUsers(const PictureFileRecord* after) const {
    if (users.empty()) return nullptr;
    if (!after) return users.begin()->first;
    auto at = users.find(const_cast<PictureFileRecord*>(after));
    if (at == users.end() || std::next(at) == users.end()) return nullptr;
    return std::next(at)->first;
}

PictureFileRecord* PictureFileTable::previousRecordWithUsers(const PictureFileRecord* before) const {
    if (users.empty()) return nullptr;
    if (!before) return users.rbegin()->first;
    auto at = users.find(const_cast<PictureFileRecord*>(before));
    if (at == users.end() || at == users.begin()) return nullptr;
    return std::prev(at)->first;
}

bool PictureFileTable::severalUsersRemain(const PictureFileRecord* record, const ItemObject* item) const {
    auto u = users.find(const_cast<PictureFileRecord*>(record));
    if (u == users.end()) return false;
    auto remaining = static_cast<int64_t>(u->second.size());
    for (PictureContent* content : u->second)
        if (content->pictureRegistry && content->pictureRegistry->contentHasOnlyItem(*content, item)) --remaining;
    return remaining > 1;
}

namespace {
// The record's users now, to walk while what is told may change the set.
std::vector<PictureContent*> usersOf(const PictureFileTable& table, const PictureFileRecord* record) {
    auto u = table.users.find(const_cast<PictureFileRecord*>(record));
    if (u == table.users.end()) return {};
    return {u->second.begin(), u->second.end()};
}
}  // namespace

void PictureFileTable::unlinkRecordFromUsers(PictureFileRecord* record, bool quiet) {
    for (PictureContent* content : usersOf(*this, record)) {
        // A content that left the record while modules were told is passed over.
        if (!users.count(record) || !users[record].count(content)) continue;
        if (!quiet && countHookHandlers(kHookFileRecordUnlinked) > 0) {
            uint32_t block[4] = {0, 0, ObjectRefOf(content), 0};
            callHookHandlers(-1, kHookFileRecordUnlinked, block, 0, nullptr);
            if (!users.count(record) || !users[record].count(content)) continue;
        }
        if (content->pictureRegistry) content->pictureRegistry->resetContentForFile(*content, quiet);
    }
}

void PictureFileTable::notifyUsersRecordReset(PictureFileRecord* record) {
    for (PictureContent* content : usersOf(*this, record))
        if (content->pictureRegistry) content->pictureRegistry->redrawContentItems(*content);
}

void PictureFileTable::releaseUsersPictures(PictureFileRecord* record) {
    for (PictureContent* content : usersOf(*this, record)) {
        content->releaseContentPicture();
        if (content->pictureRegistry) content->pictureRegistry->refreshContentItems(*content);
    }
}

void PictureFileTable::unlinkPictureFile(PictureFileRecord* record, bool quiet) {
    if (!record || !useCounts.count(record)) return;
    beginUndoAction(kUnlinkFileUndoKind, 0);
    unlinkRecordFromUsers(record, quiet);
    record->resetPictureFileRecord();
    notifyUsersRecordReset(record);
    endUndoAction();
}

void PictureFileTable::dropPictureFile(PictureFileRecord* record) {
    if (!record || !useCounts.count(record)) return;
    releaseUsersPictures(record);
    record->resetPictureFileRecord();
}

void PictureFileTable::adoptPastedPictureData(PictureFileRecord* record, ShapeHandle pictureObject, Handle pasted,
                                              uint8_t flag) {
    if (!record || !pasted || HandleSize(pasted) < static_cast<int32_t>(sizeof(PictureClipboardHeader))) return;
    PictureClipboardHeader header;
    std::memcpy(&header, *pasted, sizeof header);
    uint32_t entry = 0;
    const bool made = [&] {
        if (!owner) return false;
        try {
            entry = owner->entryMap().addEntry(header.contentFlags[1], pictureObject);
            return true;
        } catch (const IdPoolEmpty&) {
            // A map without free ids: the users take the values without a new entry.
            return false;
        }
    }();
    for (PictureContent* content : usersOf(*this, record)) {
        if (made) content->useDataEntry(int32_t(entry));
        applyPastedRecord(*content, pasted, flag);
    }
    // The users hold the entry now; the first reference was the table's.
    if (made) owner->entryMap().releaseEntry(entry);
}

std::vector<PictureContent*> PictureFileTable::applyImportToUsers(PictureFileRecord* record,
                                                                  ShapeHandle pictureObject) {
    const std::vector<PictureContent*> contents = usersOf(*this, record);
    if (contents.empty() || !contents.front()->pictureRegistry) return {};
    PictureRegistry* registry = contents.front()->pictureRegistry;
    PictureEntryMap& map = registry->entryMap();
    uint32_t id = 0;
    try {
        id = map.addEntry(0, pictureObject);
    } catch (const IdPoolEmpty&) {
        // A map without free ids: the users keep the entries they have.
        return {};
    }
    std::vector<PictureContent*> taken;
    for (PictureContent* content : contents) {
        // A content that a box told before left the record is passed over.
        if (!users.count(record) || !users[record].count(content) || content->pictureRegistry != registry) continue;
        // The file read again keeps the content's settings: it shows the new entry and
        // draws the file anew.
        content->useDataEntry(int32_t(id));
        content->setDataFlag(uint8_t(content->colourKind));
        content->shownImage.reset();
        content->shownImageKey = 0;
        // Its boxes drop every preview of the old file.
        registry->notifyBoxes(*content, kPictureChangeImported | kPictureChangeContents);
        taken.push_back(content);
    }
    // The users hold the entry now; the first reference was the table's.
    map.releaseEntry(id);
    return taken;
}

std::vector<PictureFileRecord*> PictureFileTable::records() const {
    std::vector<PictureFileRecord*> out;
    for (const auto& [record, count] : useCounts) out.push_back(record);
    return out;
}

void PictureFileTable::setTableMode(uint8_t newMode) {
    if (newMode == mode) return;
    mode = newMode;
    // A copy: an observer may leave while it is told.
    const std::set<PictureTableObserver*> told = observers;
    for (PictureTableObserver* observer : told)
        if (observers.count(observer)) observer->tableModeChanged(newMode);
}

void PictureFileTable::pushTableMode(uint32_t token) {
    if (savedModes.size() == kSavedTableModesDepth) savedModes.pop_front();
    savedModes.push_back({token, mode});
}

int32_t PictureFileTable::popTableMode(uint32_t token) {
    if (savedModes.empty() || savedModes.back().token != token) return 12;
    mode = savedModes.back().mode;
    savedModes.pop_back();
    return 0;
}

PictureFileRecord* CopyingPictureFileTable::addCopiedRecordKeepingId(const PictureFileRecord& source,
                                                                     PictureContent* content) {
    if (!keepIds) return addCopiedRecord(source, content);
    // The source id is kept: it must be free in this table.
    if (source.id >= 0) reserveRecordId(source.id);
    PictureFileRecord* r = PictureFileRecord::copyIntoTable(source, this);
    enterRecord(r, content);
    copies[&source] = r;
    return r;
}

void CopyingPictureFileTable::addUser(PictureFileRecord* record, PictureContent* content) {
    addUserKeepingCount(record, content);
}

void CopyingPictureFileTable::addUserKeepingCount(PictureFileRecord* record, PictureContent* content) {
    if (keepIds && !useCounts.count(record)) {
        useCounts[record] = 1;
        if (content) users[record].insert(content);
        return;
    }
    PictureFileTable::addUser(record, content);
}

void deleteTableRecords(PictureFileTable& table) {
    const std::vector<PictureFileRecord*> held = table.records();
    table.useCounts.clear();
    table.users.clear();
    for (PictureFileRecord* record : held) {
        table.releaseRecordId(record->id);
        delete record;
    }
}

namespace {
constexpr uint32_t kFileTableRefKind = 0x50465442;  // 'PFTB'
}

uint32_t fileTableRef(const PictureFileTable* table) { return table ? ObjectRefOf(table, kFileTableRefKind) : 0; }

PictureFileTable* fileTableOfRef(uint32_t ref) {
    return static_cast<PictureFileTable*>(ObjectFromRefOfKind(ref, kFileTableRefKind));
}

void moveContentToRegistry(PictureContent& content, PictureRegistry* registry, bool refresh) {
    PictureRegistry* from = content.pictureRegistry;
    // A copy into no registry (a document without a model) keeps what it shows.
    if (from == registry || !registry) return;
    // The entry: a copy of the source registry's in this one's map (none without). It is
    // made before anything changes, so that a failure leaves the content as it was.
    const PictureEntry* entry = from ? from->entryMap().findEntry(uint32_t(content.entryNumber)) : nullptr;
    int32_t id = -1;
    if (entry) {
        try {
            id = int32_t(registry->entryMap().addEntry(entry->entryKind, entry->pictureObject));
        } catch (const IdPoolEmpty&) {
            // A map without free ids: the content keeps its data and no entry.
        }
    }
    content.useDataEntry(-1);
    content.pictureRegistry = registry;
    if (id != -1) {
        // The new entry's first reference goes over to the content's.
        content.useDataEntry(id);
        registry->entryMap().releaseEntry(uint32_t(id));
    }
    const PictureFileRecord* source = content.fileRecord();
    if (!source) return;
    PictureFileTable& table = registry->fileTable();
    PictureFileRecord* record = nullptr;
    // One record per file: a record of the same path and type (refreshed already, it may
    // differ in what its file told it); for pictures without a path, an equal record.
    for (PictureFileRecord* r : table.records())
        if (source->path[0] ? std::strcmp(r->path, source->path) == 0 && r->fileType == source->fileType
                            : r->equals(*source)) {
            record = r;
            break;
        }
    if (!record) {
        try {
            record = table.addCopiedRecord(*source, nullptr);
        } catch (const IdPoolEmpty&) {
            // A table without free ids: the picture stays, without its file's record.
            content.useFileRecord(nullptr);
            return;
        }
        // A new record starts with a use of its own, which the content's use replaces.
        content.useFileRecord(record);
        table.removeUser(record, nullptr);
        if (refresh) refreshPictureFileRecord(*record);
    } else {
        content.useFileRecord(record);
    }
}
