/*
 * Saves and restores the state of a picture file record, the contents that show it and their
 * boxes, for undo and for snapshots. The reference classes keep a table reference and id or an
 * item key instead of object pointers, and look the object up again at each use, so a vanished
 * object turns a read or write into a no-op that returns 0. A saver pairs such a reference with a
 * state filled at construction, and restore writes that state back as often as needed. States own
 * copies of the memory blocks they hold, and a content state also holds a use of its entry in the
 * registry's map. PictureSnapshot walks a record's users and saves all three levels, while the
 * undo record saves the file record alone.
 */
#include "pictures/records/picture_state_refs.h"

#include <cstring>
#include <type_traits>

#include "items/item_accessors.h"
#include "items/item_kinds.h"
#include "items/item_runaround.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "pictures/boxes/picture_type_tests.h"
#include "pictures/picture_registry.h"
#include "pictures/records/picture_file_record.h"
#include "pictures/records/picture_file_refresh.h"
#include "pictures/records/picture_file_table.h"
#include "undo/undo_record.h"
#include "undo/undo_stack.h"

namespace {

// A copy of the block that the caller owns; null for none, and null with the failure
// reported when memory runs out.
Handle duplicateOrReport(Handle h) {
    Handle copy;
    if (h && HandleDuplicateInto(h, &copy) != noErr) {
        ReportOsError(memFullErr);
        return Handle();
    }
    return copy;
}

}  // namespace

// Counts as a use of the record that names no content, so the record is not destroyed for want of
// users while this reference lives. A null record gives id -1 and a record without a table gives
// no use to hold; release then has nothing to give back.
FileRecordRef::FileRecordRef(PictureFileRecord* record)
    : table_(record ? fileTableRef(record->table) : ObjectRef{}),
      id_(record ? record->id : -1), holding_(record && record->table) {
    if (holding_) record->table->addUser(record, nullptr);
}

FileRecordRef::~FileRecordRef() { release(); }

// Clearing holding_ first makes a second call harmless, such as the destructor after an explicit
// release. The record is looked up again because its table may be gone by now. Giving the use back
// may destroy the record when it was the last one.
void FileRecordRef::release() {
    if (!holding_) return;
    holding_ = false;
    if (PictureFileRecord* r = record()) r->table->removeUser(r, nullptr);
}

// Found afresh on each call, so callers must test for null and should not keep the pointer beyond
// the life of the use.
PictureFileRecord* FileRecordRef::record() const {
    PictureFileTable* table = fileTableOfRef(table_);
    return table ? table->findRecordById(id_) : nullptr;
}

// Asks channelNameAt for each index instead of copying the stored strings, as getState does. The
// list is cleared before the record is looked up, so it comes back empty when the record is gone.
void FileRecordRef::copyChannelNamesOut(std::vector<std::string>& out) const {
    out.clear();
    const PictureFileRecord* r = record();
    if (!r) return;
    for (size_t i = 0; i < r->channelNames.size(); ++i) {
        std::string name;
        r->channelNameAt(static_cast<int32_t>(i), name);
        out.push_back(std::move(name));
    }
}

// Leaves the state untouched when the record is gone, and still returns 0.
int32_t FileRecordRef::getState(FileRecordState& s) const {
    const PictureFileRecord* r = record();
    if (!r) return 0;
    s.fileType = r->fileType;
    s.flag40 = r->flag40 ? 1 : 0;
    s.flag80 = r->flag80 ? 1 : 0;
    s.flag2000 = r->flag2000 ? 1 : 0;
    s.flag4000 = r->flag4000 ? 1 : 0;
    s.isRaster = r->isRaster ? 1 : 0;
    s.flag20 = r->flag20 ? 1 : 0;
    s.bounds = r->bounds;
    s.typeInfo = r->typeInfo;
    s.resolution = r->resolution;
    s.resolutionDown = r->resolutionDown;
    s.typeInfoByte = r->typeInfoByte;
    s.referenceKind = r->referenceKind;
    s.modificationTime = r->modificationTime;
    s.directoryId = r->directoryId;
    s.volumeRef = r->volumeRef;
    // Copied whole by the size of the destination, as setState does the other way, so the two path
    // arrays must stay the same size.
    std::memcpy(s.path, r->path, sizeof s.path);
    // The names as they are stored, element 0 included.
    s.names = r->channelNames;
    // The block from an earlier call goes first, which lets one state be filled repeatedly without
    // leaking.
    HandleDisposeClear(&s.extraData);
    s.extraData = duplicateOrReport(r->extraData);
    return 0;
}

// Const because only the record changes, not the reference.
int32_t FileRecordRef::setState(const FileRecordState& s) const {
    PictureFileRecord* r = record();
    if (!r) return 0;
    // A path or name too long for the record is refused before anything changes.
    if (!std::memchr(s.path, 0, sizeof s.path)) return kPathTooLong;
    // The check above wants a terminating zero inside the path array, so a path that fills every
    // byte is refused. Here a name of exactly kChannelNameMaxLength characters passes and one
    // character more is refused.
    for (const std::string& name : s.names)
        if (name.size() > size_t(kChannelNameMaxLength)) return kPathTooLong;
    r->fileType = s.fileType;
    r->flag40 = s.flag40 ? 1 : 0;
    r->flag80 = s.flag80 ? 1 : 0;
    r->flag2000 = s.flag2000 ? 1 : 0;
    r->flag4000 = s.flag4000 ? 1 : 0;
    r->isRaster = s.isRaster ? 1 : 0;
    r->flag20 = s.flag20 ? 1 : 0;
    r->bounds = s.bounds;
    r->resolution = s.resolution;
    r->resolutionDown = s.resolutionDown;
    r->referenceKind = s.referenceKind;
    r->typeInfoByte = s.typeInfoByte;
    r->modificationTime = s.modificationTime;
    r->directoryId = s.directoryId;
    r->volumeRef = s.volumeRef;
    r->typeInfo = s.typeInfo;
    std::memcpy(r->path, s.path, sizeof r->path);
    r->setChannelNames(s.names);
    // The record gets its own duplicate, so the state keeps its block and can be written back
    // again on a later undo or redo.
    r->setExtraData(duplicateOrReport(s.extraData));
    return 0;
}

// The copy counts a use of its own, independent of this one. If the record is gone, the clone
// names nothing.
std::unique_ptr<FileRecordRef> FileRecordRef::clone() const { return std::make_unique<FileRecordRef>(record()); }

// This is the record's own block, not a duplicate: the caller must not dispose of it, and it lasts
// only until the record's extra data is replaced.
Handle FileRecordRef::recordExtraData() const {
    const PictureFileRecord* r = record();
    return r ? r->extraData : nullptr;
}

// The reference is kept with the state, so the record stays in use until the saver goes. A null
// record leaves ref_ empty, and restore then does nothing.
FileRecordSaver::FileRecordSaver(PictureFileRecord* record) {
    if (!record) return;
    ref_ = std::make_unique<FileRecordRef>(record);
    ref_->getState(state_);
}

void FileRecordSaver::restore() const {
    if (ref_) ref_->setState(state_);
}

std::unique_ptr<FileRecordUsage> FileRecordRef::usage() const { return std::make_unique<FileRecordUsage>(*this); }

namespace {

// The registry releases its reference when it goes, so a kept one then names nothing.
PictureEntryMap* entryMapOfRef(ObjectRef ref) {
    auto* registry = ObjectFromRefAs<PictureRegistry>(ref);
    return registry ? &registry->entryMap() : nullptr;
}

}  // namespace

ItemRef::ItemRef(ItemObject* item) : key_(itemKeyOf(item)) {}

// Null when the key no longer resolves or the item is not a picture box; getItemState and
// setItemState rely on this one test.
PictureBoxItem* ItemRef::box() const {
    ItemObject* item = resolveItemKey(key_);
    return item && item->kind == kItemPictureBox ? dynamic_cast<PictureBoxItem*>(item) : nullptr;
}

ItemState::~ItemState() {
    HandleDisposeClear(&clippingPath);
    HandleDisposeClear(&runaroundPath);
}

// The state may be reused: both owned paths are disposed of before new copies replace them. A box
// whose content is not a picture gives offsets of 0.
int32_t getItemState(const ItemRef& ref, ItemState& s) {
    PictureBoxItem* box = ref.box();
    if (!box) return 0;
    s.flagWord = box->pictureFlags;
    s.pictureByte = box->pictureKindByte;
    const auto* content = dynamic_cast<const PictureContent*>(box->content());
    s.offset[0] = content ? content->offsetAcross : 0;
    s.offset[1] = content ? content->offsetDown : 0;
    s.bytes[0] = box->pictureByte1;
    s.bytes[1] = box->pictureByte2;
    s.values[0] = box->pictureFixed1;
    s.values[1] = box->pictureFixed2;
    std::memcpy(s.clipping, box->pictureState, sizeof s.clipping);
    HandleDisposeClear(&s.clippingPath);
    s.clippingPath = duplicateOrReport(pictureBlockOfItem(box));
    s.flips[0] = box->flipHorizontal;
    s.flips[1] = box->flipVertical;
    std::memcpy(s.runaround, box->runaroundContour, sizeof s.runaround);
    HandleDisposeClear(&s.runaroundPath);
    // Only contour types above 1 carry a path. For the others the path stays null after the
    // disposal above.
    if (itemRunaroundContour(*box).type > 1) s.runaroundPath = duplicateOrReport(runaroundPathOfItem(box));
    s.documentId = box->documentId;
    return 0;
}

// Writes plain fields first, then the owned blocks, then drops what was drawn from the old values.
// The state is only read, and each block the box receives is a fresh duplicate.
int32_t setItemState(const ItemRef& ref, const ItemState& s) {
    PictureBoxItem* box = ref.box();
    if (!box) return 0;
    box->pictureFlags = s.flagWord;
    box->pictureKindByte = s.pictureByte;
    if (auto* content = dynamic_cast<PictureContent*>(box->content())) {
        content->offsetAcross = s.offset[0];
        content->offsetDown = s.offset[1];
    }
    box->pictureByte1 = s.bytes[0];
    box->pictureByte2 = s.bytes[1];
    box->pictureFixed1 = s.values[0];
    box->pictureFixed2 = s.values[1];
    std::memcpy(box->pictureState, s.clipping, sizeof box->pictureState);
    if (PictureBoxParts* parts = pictureBoxParts(box)) {
        pictureBlockOfItem(box);
        HandleDisposeClear(&parts->pictureBlock);
        parts->pictureBlock = duplicateOrReport(s.clippingPath);
    }
    // The flips go through the item's setters, which take a pointer to the byte, so a local copy
    // is passed instead of the const state.
    uint8_t flip = s.flips[0];
    box->setItemField9(&flip, nullptr);
    flip = s.flips[1];
    box->setItemField10(&flip, nullptr);
    // The runaround description names its path by reference: the box gets its own copy.
    std::memcpy(box->runaroundContour, s.runaround, sizeof box->runaroundContour);
    // Read back after the copy above, so auxData[0] still holds the saved path reference. With
    // type 2 the box's old path is freed, the saved one duplicated, and auxData[0] pointed at the
    // duplicate; with type 1 the old path is freed and nothing replaces it.
    ContourSpec contour = itemRunaroundContour(*box);
    HandleDisposeClear(&box->ownedRunaroundPath);
    if (contour.type > 1) {
        box->ownedRunaroundPath = duplicateOrReport(s.runaroundPath);
        contour.auxData[0] = box->ownedRunaroundPath.ref();
        setItemRunaroundContour(*box, contour);
    }
    // Must come after the fields are written, since anything cached before then shows the old
    // contour and picture.
    discardRunaroundCache(*box);
    discardScreenPreview(*box, true);
    return 0;
}

// A content is named through the box that shows it. One shown by no box gives a reference that
// finds nothing.
ContentRef::ContentRef(PictureContent* content) : box_(content ? content->shownBy : nullptr) {}

// Returns whatever picture content the box holds now, so after the box's content is replaced the
// reference follows the new one.
PictureContent* ContentRef::content() const {
    PictureBoxItem* box = box_.box();
    return box ? dynamic_cast<PictureContent*>(box->content()) : nullptr;
}

// Never null: without a content or record, the result is a reference that holds no use.
std::unique_ptr<FileRecordRef> ContentRef::fileRecordRef() const {
    const PictureContent* c = content();
    return std::make_unique<FileRecordRef>(c ? c->fileRecord() : nullptr);
}

// Gives back the use taken in getContentState. When the registry has gone, its map went too and
// there is nothing to release.
ContentState::~ContentState() {
    if (!holdsEntry) return;
    if (PictureEntryMap* map = entryMapOfRef(registry)) map->releaseEntry(entryId);
}

int32_t getContentState(const ContentRef& ref, ContentState& s) {
    const PictureContent* c = ref.content();
    if (!c) return 0;
    s.colour = c->colourSub.colour;
    s.colourSecond = c->colourSub.second;
    s.shade = c->colourSub.shade;
    s.value32 = c->value32;
    s.scaleAcross = c->scaleAcross;
    s.scaleDown = c->scaleDown;
    s.sourceValue = c->sourceValue;
    s.sourcePair[0] = c->sourcePair[0];
    s.sourcePair[1] = c->sourcePair[1];
    s.sizeFactorAcross = c->sizeFactorAcross;
    s.sizeFactorDown = c->sizeFactorDown;
    s.angle = c->pictureAngle;
    s.skew = c->pictureSkew;
    s.flag16 = c->flag16;
    s.colourKind = c->colourKind;
    s.dataSize = c->dataSize;
    s.dataSecond = c->dataSecond;
    s.byteSetting = c->byteSetting;
    s.offsetAcross = c->offsetAcross;
    s.offsetDown = c->offsetDown;
    s.pictureOpacity = c->pictureOpacity;
    s.backgroundShade = c->backgroundColour.shade;
    s.backgroundOpacity = c->backgroundColour.opacity;
    s.backgroundColourId = c->backgroundColour.colourId;
    s.backgroundColourWord = c->backgroundColour.colourWord;
    s.pictureOption = c->pictureOption;
    s.dataFormat = c->dataFormat;
    s.maskIndex = c->maskIndex;
    s.maskOrigin[0] = c->maskOrigin[0];
    s.maskOrigin[1] = c->maskOrigin[1];
    // A reference on the content's entry keeps it while the state lives.
    if (s.holdsEntry)
        if (PictureEntryMap* map = entryMapOfRef(s.registry)) map->releaseEntry(s.entryId);
    // The old use has to be released before registry and entryId are overwritten, as those say
    // where it is held.
    s.holdsEntry = false;
    s.registry = c->pictureRegistry ? ObjectRefOf(c->pictureRegistry) : 0;
    s.entryId = uint32_t(c->entryNumber);
    // The flag is set only together with addEntryRef, so each use taken is released once. If a
    // state is filled with entry 7 and then with entry 9, the second call releases 7 and takes 9,
    // and the destructor releases 9.
    if (PictureEntryMap* map = entryMapOfRef(s.registry); map && map->findEntry(s.entryId)) {
        map->addEntryRef(s.entryId);
        s.holdsEntry = true;
    }
    return 0;
}

// Entry numbers mean something only within one registry's map. A content that has since moved to
// another registry therefore gets its plain values back but keeps its present entry.
int32_t setContentState(const ContentRef& ref, const ContentState& s) {
    PictureContent* c = ref.content();
    if (!c) return 0;
    c->colourSub = {s.colour, s.colourSecond, s.shade};
    c->value32 = s.value32;
    c->scaleAcross = s.scaleAcross;
    c->scaleDown = s.scaleDown;
    c->sourceValue = s.sourceValue;
    c->sourcePair[0] = s.sourcePair[0];
    c->sourcePair[1] = s.sourcePair[1];
    c->sizeFactorAcross = s.sizeFactorAcross;
    c->sizeFactorDown = s.sizeFactorDown;
    c->pictureAngle = s.angle;
    c->pictureSkew = s.skew;
    c->flag16 = int16_t(s.flag16);
    c->colourKind = int16_t(s.colourKind);
    c->dataSize = s.dataSize;
    c->dataSecond = s.dataSecond;
    c->byteSetting = s.byteSetting;
    c->offsetAcross = s.offsetAcross;
    c->offsetDown = s.offsetDown;
    c->pictureOpacity = s.pictureOpacity;
    c->backgroundColour = {s.backgroundShade, s.backgroundOpacity, s.backgroundColourId, s.backgroundColourWord};
    c->pictureOption = s.pictureOption;
    c->dataFormat = s.dataFormat;
    c->maskIndex = s.maskIndex;
    c->maskOrigin[0] = s.maskOrigin[0];
    c->maskOrigin[1] = s.maskOrigin[1];
    // The saved entry, when it is still in this content's registry.
    if (s.holdsEntry && c->pictureRegistry && ObjectRefOf(c->pictureRegistry) == s.registry)
        c->useDataEntry(int32_t(s.entryId));
    if (auto* box = dynamic_cast<PictureBoxItem*>(c->shownBy)) discardScreenPreview(*box, true);
    return 0;
}

template <class Ref, class State, class Object>
StateSaver<Ref, State, Object>::StateSaver(Object* object) {
    if (!object) return;
    ref_ = std::make_unique<Ref>(object);
    // Chosen at compile time: the branch not taken is discarded, which is needed because each
    // function accepts only its own reference and state types.
    if constexpr (std::is_same_v<Ref, ContentRef>)
        getContentState(*ref_, state_);
    else
        getItemState(*ref_, state_);
}

template <class Ref, class State, class Object>
void StateSaver<Ref, State, Object>::restore() const {
    if (!ref_) return;
    if constexpr (std::is_same_v<Ref, ContentRef>)
        setContentState(*ref_, state_);
    else
        setItemState(*ref_, state_);
}

// The member definitions live in this source file, so other files can link only against the
// instantiations listed here.
template class StateSaver<ContentRef, ContentState, PictureContent>;
template class StateSaver<ItemRef, ItemState, ItemObject>;

// Holds a use of the record for the length of the walk. The position is kept as a ContentRef, by
// box, and starts at the first content in the table's order, or at none.
ContentIterator::ContentIterator(PictureFileRecord* record) : record_(std::make_unique<FileRecordRef>(record)) {
    PictureFileTable* table = record ? record->table : nullptr;
    if (PictureContent* first = table ? table->nextContentUsingFile(record, nullptr) : nullptr)
        current_ = std::make_unique<ContentRef>(first);
}

// Steps from the current content as the table now stands, not from a saved list. At the end, or
// when the record or the current content is gone, the position becomes empty, and since a step
// needs a current content, previous cannot then go back.
void ContentIterator::next() {
    PictureFileRecord* record = record_ ? record_->record() : nullptr;
    PictureContent* at = current();
    PictureContent* following = record && at ? record->table->nextContentUsingFile(record, at) : nullptr;
    current_ = following ? std::make_unique<ContentRef>(following) : nullptr;
}

void ContentIterator::previous() {
    PictureFileRecord* record = record_ ? record_->record() : nullptr;
    PictureContent* at = current();
    PictureContent* before = record && at ? record->table->previousContentUsingFile(record, at) : nullptr;
    current_ = before ? std::make_unique<ContentRef>(before) : nullptr;
}

int32_t FileRecordUsage::userCount() const {
    const PictureFileRecord* record = ref_->record();
    return record ? record->table->userCount(record) : 0;
}

// Each call starts a separate walk that holds its own use of the record.
ContentIterator FileRecordUsage::firstUser() const { return ContentIterator(ref_->record()); }

// Gives at most one item, the box in shownBy, and an empty list for a null content or one not
// shown.
std::vector<ItemObject*> itemsShowingContent(const PictureContent* content) {
    if (!content || !content->shownBy) return {};
    return {content->shownBy};
}

// Starts from one box but covers every content that uses the same file record. An item that is not
// a picture box, or has no file record, leaves the snapshot empty and restore without effect.
PictureSnapshot::PictureSnapshot(ItemObject* item) {
    auto* box = item && item->kind == kItemPictureBox ? dynamic_cast<PictureBoxItem*>(item) : nullptr;
    auto* content = box ? dynamic_cast<PictureContent*>(box->content()) : nullptr;
    PictureFileRecord* record = content ? content->fileRecord() : nullptr;
    if (!record) return;
    // Undo is held off while the state is taken, and back on however the taking ends.
    struct UndoHold {
        // Undo is suspended only from nesting depth 0, and the destructor resumes it only if this
        // object suspended it. At depth 0 that means suspendUndo(1) and later suspendUndo(0); at
        // depth 2 neither is called and the outer state is left alone.
        bool on = undoNestingDepth() == 0;
        UndoHold() { if (on) suspendUndo(1); }
        ~UndoHold() { if (on) suspendUndo(0); }
    } hold;
    record_ = std::make_unique<FileRecordSaver>(record);
    // Records the sequence across the separate saver lists. A record with two contents, each shown
    // by a box, gives F C I C I.
    order_.push_back('F');
    for (PictureContent* c = record->table->nextContentUsingFile(record, nullptr); c;
         c = record->table->nextContentUsingFile(record, c)) {
        contents_.push_back(std::make_unique<ContentSaver>(c));
        order_.push_back('C');
        for (ItemObject* shown : itemsShowingContent(c)) {
            items_.push_back(std::make_unique<ItemSaver>(shown));
            order_.push_back('I');
        }
    }
}

void PictureSnapshot::restore() const {
    if (record_) record_->restore();
    size_t content = 0, item = 0;
    for (char kind : order_) {
        if (kind == 'C') contents_[content++]->restore();
        if (kind == 'I') items_[item++]->restore();
    }
}

namespace {

// Undo of a file-record change: the state before it is written back; the state after
// it is taken at the first undo, for redo.
class FileRecordUndoRecord : public UndoRecord {
public:
    // The state before the change is taken here, so the object must be built before the record is
    // modified. Its saver also keeps the record in use for as long as the undo record exists.
    explicit FileRecordUndoRecord(PictureFileRecord* record)
        : UndoRecord(kFileRecordUndoKind), before_(record),
          registry_(record->table ? record->table->owner : nullptr) {}

    UndoHistory* history() const override { return registry_ ? registry_->undoHistory() : nullptr; }
    // Refuses to run unless the change is currently done, which keeps undo and redo alternating.
    bool applyUndo(int16_t) override {
        if (!isDone()) return false;
        setDone(false);
        // Must precede the restore, or the redo state would equal the old one. If a change took
        // the record from A to B, before_ holds A; the first undo saves B and writes A, redo
        // writes B, and later undos write A without saving again.
        if (!after_) after_ = std::make_unique<FileRecordSaver>(before_.reference()->record());
        before_.restore();
        return true;
    }
    bool applyRedo() override {
        if (isDone()) return false;
        setDone(true);
        if (after_) after_->restore();
        return true;
    }

private:
    FileRecordSaver before_;
    std::unique_ptr<FileRecordSaver> after_;
    PictureRegistry* registry_;
};

}  // namespace

// Call it before changing the record; the caller receives a newly allocated object. A record
// outside any table gives null, because it could not be found again by table and id.
UndoRecord* makeFileRecordUndoRecord(PictureFileRecord* record) {
    if (!record || !record->table) return nullptr;
    return new FileRecordUndoRecord(record);
}
