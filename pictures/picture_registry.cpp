/*
 * Tracks the picture contents in use: contents_ maps an id to its content, the total of its uses,
 * a count for each reason and the boxes attached. A content is owned either by its box or by the
 * registry through held_, and the counts decide when it leaves. References come in through
 * registerContent or addReference and go out through releaseReference, which ends in removeUse and
 * contentDestroyed. Hooks and box notifications may change this state while they run, so lookups
 * are repeated after hooks and sets are copied before walks. The rest finds equal contents, tells
 * boxes of changes, swaps a box's content with undo, and checks pictures before a save or across a
 * layout.
 */
#include "pictures/picture_registry.h"

#include "pictures/content/colour_definition_tags.h"

#include <cstring>

#include "document/document_listener.h"
#include "document/document_record.h"
#include "document/item_notification.h"
#include "items/document_switch.h"
#include "items/item_object.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "modules/hook_bus.h"
#include "pictures/boxes/picture_box_changes.h"
#include "pictures/content/picture_replace_undo.h"
#include "pictures/picture_contours.h"
#include "pictures/records/picture_file_record.h"
#include "pictures/records/picture_file_refresh.h"
#include "pictures/usage/picture_link_status.h"
#include "toolbox/object_refs.h"
#include "undo/item_replace_records.h"
#include "undo/undo_stack.h"

PictureRegistry::PictureRegistry(DocumentFile** documentFileSlot, int32_t)
    : documentFileSlot_(documentFileSlot), entries_(this), fileTable_(std::make_unique<PictureFileTable>(this)) {}

PictureRegistry::~PictureRegistry() {
    // The contents the registry holds go first, while their uses are still known.
    while (!held_.empty()) {
        // The content leaves the map before it is deleted at the end of this turn, so whatever its
        // deletion reaches finds held_ already without it.
        std::unique_ptr<PictureContent> content = std::move(held_.begin()->second);
        held_.erase(held_.begin());
    }
    // Contents boxes still hold outlive it: they forget it.
    for (auto& [id, uses] : contents_) uses.content->registeredIn = 0;
    contents_.clear();
    addresses_.clear();
    // What names the registry by reference (the states undo keeps) names nothing now.
    ObjectRefRelease(this);
    // The file records go last, after the contents that were held here and may have used them.
    if (fileTable_) deleteTableRecords(*fileTable_);
}

// Setting the state it already has tells nobody. Listeners are told after the new state is stored.
void PictureRegistry::setModifiedState(uint8_t state) {
    if (state == changeState.changed()) return;
    changeState.setChanged(state);
    // A listener may leave the set while it is told.
    const std::set<ModifiedStateListener*> listeners = stateListeners_;
    // The walk goes over the copy, and the live set is asked before each call: a listener that
    // left meanwhile is skipped, and one that joined meanwhile is not told this time.
    for (ModifiedStateListener* listener : listeners)
        if (stateListeners_.count(listener)) listener->modifiedStateChanged(state);
}

// ---- contents ----

namespace {

// The block of hooks 684 and 685: the content's id and whether undo alone holds its file.
struct ContentUseBlock {
    uint32_t reserved[2];
    int32_t contentId;
    uint8_t undoAlone;
    uint8_t fill[3];
};
// The layout is shared with hook handlers, so its size is fixed: 8 + 4 + 1 + 3 = 16 bytes.
static_assert(sizeof(ContentUseBlock) == 16);

// The block of hook 789: an array handle of the contents (object references), the
// registry, the answer byte (1 while the save may go on) and whether the user is asked.
struct OldFormatSaveBlock {
    uint32_t reserved[2];
    Handle contents;
    uint32_t registry;
    uint8_t go;
    uint8_t askUser;
    uint8_t fill[6];
};
// 8 + 4 + 4 + 1 + 1 + 6 = 24 bytes, which holds with a four-byte Handle; a wider one stops the
// build here.
static_assert(sizeof(OldFormatSaveBlock) == 24);

// One shared empty set, so that boxesOf can answer a reference for a content that is not
// registered.
const std::set<ItemObject*>& noBoxes() {
    static const std::set<ItemObject*> none;
    return none;
}

}  // namespace

// Both id and address must match: another content that merely carries the same id is not taken for
// the registered one. Null means not registered here. The pointer is good until the content's
// entry is erased, so look it up again after calling anything that may release the content.
PictureRegistry::ContentUses* PictureRegistry::usesOf(const PictureContent& content) {
    auto it = contents_.find(content.contentId);
    return it != contents_.end() && it->second.content == &content ? &it->second : nullptr;
}

const PictureRegistry::ContentUses* PictureRegistry::usesOf(const PictureContent& content) const {
    auto it = contents_.find(content.contentId);
    return it != contents_.end() && it->second.content == &content ? &it->second : nullptr;
}

// Registering a content a second time counts as one more reference. For a new one, id -1 asks for
// a free id, any other negative id throws, and an id from 0 up is reserved as it stands.
void PictureRegistry::registerContent(PictureContent& content, ReferenceReason reason, ItemObject* box) {
    if (usesOf(content)) return addReference(content, reason, box);
    // The id is taken before anything changes, so that a refused id leaves all as it was.
    if (content.contentId == -1) content.contentId = int32_t(contentIds_.allocate());
    else if (content.contentId < 0) throw IdOutOfRange();
    else contentIds_.reserve(uint32_t(content.contentId));
    // The first use is counted directly and not through addReference, so the hook for a content
    // taken up is not called for it.
    ContentUses& uses = contents_[content.contentId];
    uses.content = &content;
    addresses_.insert(&content);
    uses.uses = 1;
    uses.reasons[reason] = 1;
    content.pictureRegistry = this;
    content.registeredIn = ObjectRefOf(this);
    if (box) uses.boxes.insert(box);
}

// Makes a content with one use. A picture box becomes its owner; without a box, or with another
// kind of item, the registry holds it. Without a file record given, a new one is added to the
// table.
PictureContent* PictureRegistry::createContent(ReferenceReason reason, ItemObject* box, PictureFileRecord* file,
                                               int32_t contentId) {
    auto made = std::make_unique<PictureContent>(this, 0);
    made->contentId = contentId;
    PictureContent* content = made.get();
    registerContent(*content, reason, box);
    made->useFileRecord(file ? file : fileTable().addNewRecord(content));
    if (box && box->kind == kItemPictureBox) setPictureContent(box, std::move(made), true);
    else holdContent(std::move(made));
    return content;
}

// The copy has an id and a file record of its own, so a later change of its record leaves the
// source's alone; createSharingFile is the variant that keeps the record in common.
PictureContent* PictureRegistry::createCopy(const PictureContent& source, ReferenceReason reason) {
    auto made = std::make_unique<PictureContent>(this, 0);
    made->contentId = -1;
    PictureContent* content = made.get();
    registerContent(*content, reason, nullptr);
    const PictureFileRecord* file = source.fileRecord();
    made->useFileRecord(file ? fileTable().addCopiedRecord(*file, content) : fileTable().addNewRecord(content));
    holdContent(std::move(made));
    content->copySettingsFrom(source);
    return content;
}

// Both contents point at one file record afterwards. A source without a record gives the new
// content a fresh one.
PictureContent* PictureRegistry::createSharingFile(const PictureContent& source, ReferenceReason reason) {
    PictureContent* content = createContent(reason, nullptr, source.fileRecord());
    content->copySettingsFrom(source);
    return content;
}

// Registers a content whose stored id may be in use or invalid. With id 7 already registered here,
// the content is set to -1 and gets a free id instead. An id that registerContent refuses by
// throwing is handled the same way on a second try; a failure of that try reaches the caller.
void PictureRegistry::registerUnderFreeId(PictureContent& content, ReferenceReason reason, ItemObject* box) {
    content.pictureRegistry = this;
    if (content.contentId >= 0 && findContent(content.contentId)) content.contentId = -1;
    try {
        registerContent(content, reason, box);
    } catch (const std::exception&) {
        content.contentId = -1;
        registerContent(content, reason, box);
    }
}

// A content just read knows its file record and data by stored numbers. They are resolved after
// registration, and the file table must have its records by then; a negative fileRecordBlock means
// there is none to look up.
void PictureRegistry::joinReadContent(PictureContent& content, ReferenceReason reason, ItemObject* box) {
    registerUnderFreeId(content, reason, box);
    if (content.fileRecordBlock >= 0) content.adoptStoredFileRecord(fileTable().findRecordById(content.fileRecordBlock));
    content.adoptStoredEntry(content.dataBlock);
}

// Takes ownership. A content that is not registered is deleted on return, since the parameter owns
// it, so register before holding.
void PictureRegistry::holdContent(std::unique_ptr<PictureContent> content) {
    if (!content || !usesOf(*content)) return;
    const int32_t id = content->contentId;
    held_[id] = std::move(content);
}

// Remembers which box gave the content up by document id and item id, not by pointer: the note
// stays valid when the box is deleted, and an item made again with the same ids matches it.
void PictureRegistry::holdLetGoContent(std::unique_ptr<PictureContent> content, const ItemObject& box) {
    if (!content || !usesOf(*content)) return;
    letGoBy_[content->contentId] = {box.itemDocumentId(), box.itemId};
    holdContent(std::move(content));
}

// Answers a content only to the box noted for it, and only while the registry still holds it; the
// content stays held.
PictureContent* PictureRegistry::contentLetGoBy(int32_t contentId, const ItemObject& box) const {
    auto by = letGoBy_.find(contentId);
    if (by == letGoBy_.end() || by->second != std::make_pair(box.itemDocumentId(), box.itemId)) return nullptr;
    auto it = held_.find(contentId);
    return it == held_.end() ? nullptr : it->second.get();
}

// Hands ownership to the caller and forgets which box let the content go. The registration and its
// counts are untouched; null when the registry does not hold this very object.
std::unique_ptr<PictureContent> PictureRegistry::releaseHeldContent(PictureContent& content) {
    auto it = held_.find(content.contentId);
    if (it == held_.end() || it->second.get() != &content) return nullptr;
    letGoBy_.erase(content.contentId);
    std::unique_ptr<PictureContent> out = std::move(it->second);
    held_.erase(it);
    return out;
}

PictureContent* PictureRegistry::findContent(int32_t contentId) const {
    auto it = contents_.find(contentId);
    return it == contents_.end() ? nullptr : it->second.content;
}

bool PictureRegistry::isRegistered(const PictureContent* content) const { return content && usesOf(*content); }

bool PictureRegistry::isHeld(const PictureContent* content) const {
    auto it = content ? held_.find(content->contentId) : held_.end();
    return it != held_.end() && it->second.get() == content;
}

void PictureRegistry::attachBox(PictureContent& content, ItemObject* box) {
    if (ContentUses* uses = box ? usesOf(content) : nullptr) uses->boxes.insert(box);
}

void PictureRegistry::detachBox(PictureContent& content, ItemObject* box) {
    if (ContentUses* uses = box ? usesOf(content) : nullptr) uses->boxes.erase(box);
}

// Raises the total without a reason, so the total can be larger than the sum of the counts by
// reason.
void PictureRegistry::addUse(PictureContent& content, ItemObject* box) {
    ContentUses* uses = usesOf(content);
    if (!uses) return;
    ++uses->uses;
    attachBox(content, box);
}

// True when undo is the one reason left for every registered content that shares the file record.
// The content in except is judged as if it were about to lose one reference of reason. Example:
// except has {box reason: 1, undo: 2} and a second content {undo: 1}, which gives true; with a box
// reason count of 2 it gives false. Contents not registered here, or without reasons, do not
// count.
bool PictureRegistry::fileHeldByUndoAlone(const PictureContent& content, const PictureContent* except,
                                          ReferenceReason reason) const {
    const PictureFileRecord* file = content.fileRecord();
    std::vector<const PictureContent*> sharing;
    if (file && file->table) {
        auto it = file->table->users.find(const_cast<PictureFileRecord*>(file));
        if (it != file->table->users.end()) sharing.assign(it->second.begin(), it->second.end());
    }
    // Without a file record, or with one no content is listed for, the content is judged alone.
    if (sharing.empty()) sharing.push_back(&content);
    for (const PictureContent* other : sharing) {
        const ContentUses* uses = usesOf(*other);
        if (!uses || uses->reasons.empty()) continue;
        if (other == except) {
            // This content's own last reason: counted once, with at most undo besides.
            for (const auto& [r, n] : uses->reasons)
                if (r == reason ? n != 1 : r != kReasonUndo) return false;
            continue;
        }
        if (uses->reasons.size() != 1 || uses->reasons.begin()->first != kReasonUndo) return false;
    }
    return true;
}

// The new reason is counted after the hook, because the hook is due only when undo was the sole
// reason until now. From {undo: 1} a box reference first raises the total, then calls the hook,
// then gives {undo: 1, box reason: 1}.
void PictureRegistry::addReference(PictureContent& content, ReferenceReason reason, ItemObject* box) {
    ContentUses* uses = usesOf(content);
    if (!uses) return;
    addUse(content, box);
    if (reason != kReasonUndo && countHookHandlers(kHookContentTakenUp) > 0 && isOnlyReason(content, kReasonUndo)) {
        ContentUseBlock block{};
        block.contentId = content.contentId;
        block.undoAlone = fileHeldByUndoAlone(content, nullptr, reason) ? 1 : 0;
        callHookHandlers(kHookAllModules, kHookContentTakenUp, &block, 0, nullptr);
    }
    // A handler may have let the content go, so its entry is looked up again before it is written.
    if (ContentUses* still = usesOf(content)) ++still->reasons[reason];
}

// The hook runs while the reference is still counted, so handlers see the content as it was. True
// means the content has left the registry; if the registry held it, it is deleted by then and must
// not be touched. A reason that was not counted still takes one off the total.
bool PictureRegistry::releaseReference(PictureContent& content, ReferenceReason reason, ItemObject* box) {
    ContentUses* uses = usesOf(content);
    if (!uses) return false;
    if (reason != kReasonUndo && countHookHandlers(kHookContentLetGo) > 0 &&
        (isSoleReference(content, reason) || uses->uses == 1)) {
        ContentUseBlock block{};
        block.contentId = content.contentId;
        block.undoAlone = fileHeldByUndoAlone(content, &content, reason) ? 1 : 0;
        callHookHandlers(kHookAllModules, kHookContentLetGo, &block, 0, nullptr);
        if (!(uses = usesOf(content))) return false;
    }
    auto it = uses->reasons.find(reason);
    // A reason that falls to zero is erased: isOnlyReason and fileHeldByUndoAlone take the size of
    // the map as the number of reasons in force.
    if (it != uses->reasons.end() && --it->second <= 0) uses->reasons.erase(it);
    return removeUse(content, box);
}

// Detaches the box even when other uses remain. A total of 3 becomes 2 and answers false; a total
// of 1 ends the registration and answers true.
bool PictureRegistry::removeUse(PictureContent& content, ItemObject* box) {
    ContentUses* uses = usesOf(content);
    if (!uses) return false;
    detachBox(content, box);
    if (uses->uses > 1) {
        --uses->uses;
        return false;
    }
    // The last use: the content leaves, and goes when the registry holds it (a box
    // deletes its own).
    std::unique_ptr<PictureContent> held = releaseHeldContent(content);
    // The local owner keeps a held content alive through this call and deletes it as the function
    // returns, when it is no longer registered.
    contentDestroyed(content);
    return true;
}

// Removes every trace of the content but does not delete it. A second call does nothing, since the
// first took the entry away.
void PictureRegistry::contentDestroyed(PictureContent& content) {
    if (!usesOf(content)) return;
    contents_.erase(content.contentId);
    addresses_.erase(&content);
    letGoBy_.erase(content.contentId);
    // The id is free for another content from here on, so anything that kept the number may later
    // find a different content under it.
    contentIds_.release(uint32_t(content.contentId));
    content.registeredIn = 0;
    auto it = held_.find(content.contentId);
    // A held content that is going is being deleted by its holder already.
    if (it != held_.end() && it->second.get() == &content) it->second.release();
    // The entry goes only if its pointer was given up just above; another content held under this
    // id stays.
    if (it != held_.end() && !it->second) held_.erase(it);
}

int32_t PictureRegistry::useCount(const PictureContent& content) const {
    const ContentUses* uses = usesOf(content);
    return uses ? uses->uses : 0;
}

int32_t PictureRegistry::reasonCount(const PictureContent& content, ReferenceReason reason) const {
    const ContentUses* uses = usesOf(content);
    if (!uses) return 0;
    auto it = uses->reasons.find(reason);
    return it == uses->reasons.end() ? 0 : it->second;
}

// The count does not matter here: {undo: 3} has undo as its only reason.
bool PictureRegistry::isOnlyReason(const PictureContent& content, ReferenceReason reason) const {
    const ContentUses* uses = usesOf(content);
    return uses && uses->reasons.size() == 1 && uses->reasons.begin()->first == reason;
}

// Stricter on the count but blind to undo: {box reason: 1, undo: 3} is a sole reference for the
// box reason, {box reason: 2} is not.
bool PictureRegistry::isSoleReference(const PictureContent& content, ReferenceReason reason) const {
    const ContentUses* uses = usesOf(content);
    if (!uses || reasonCount(content, reason) != 1) return false;
    for (const auto& [r, n] : uses->reasons)
        if (r != reason && r != kReasonUndo) return false;
    return true;
}

// Counts the uses left when those for the given reason are set aside. With 4 uses of which 2 are
// for undo, 2 remain and the answer is true; with 3 uses, 1 remains and it is false.
bool PictureRegistry::usedMoreThanOnce(const PictureContent& content, ReferenceReason reason) const {
    return useCount(content) - reasonCount(content, reason) > 1;
}

// Lists the reason codes outside the range kReasonUndo to kReasonFreeBox, once each whatever their
// count. The new handle goes to the caller; it is empty when there are none.
Handle PictureRegistry::moduleReasons(const PictureContent& content) const {
    std::vector<uint32_t> codes;
    if (const ContentUses* uses = usesOf(content))
        for (const auto& [r, n] : uses->reasons)
            if (r < kReasonUndo || r > kReasonFreeBox) codes.push_back(r);
    Handle h = HandleNewClear(int32_t(codes.size() * 4));
    if (h && !codes.empty()) std::memcpy(*h, codes.data(), codes.size() * 4);
    return h;
}

// The reference shows the live set, which attachBox and detachBox change. Copy it before a walk
// that calls into boxes.
const std::set<ItemObject*>& PictureRegistry::boxesOf(const PictureContent& content) const {
    const ContentUses* uses = usesOf(content);
    return uses ? uses->boxes : noBoxes();
}

bool PictureRegistry::isBoxRegistered(ItemObject* box) const {
    PictureContent* content = box ? pictureContentOf(box) : nullptr;
    return content && boxesOf(*content).count(box);
}

bool PictureRegistry::documentUsesContent(int32_t documentId, const PictureContent& content) const {
    for (ItemObject* box : boxesOf(content))
        if (box->itemDocumentId() == documentId) return true;
    return false;
}

// A snapshot of the pointers in order of id. It does not keep the contents alive.
std::vector<PictureContent*> PictureRegistry::contents() const {
    std::vector<PictureContent*> out;
    for (const auto& [id, uses] : contents_) out.push_back(uses.content);
    return out;
}

// Steps through the contents by id, starting at the lowest for a negative afterId. With ids 2, 5
// and 9, both 5 and 6 lead to 9, and 9 leads to null, so a walk goes on even if the content it
// stood at has left.
PictureContent* PictureRegistry::nextContent(int32_t afterId) const {
    auto it = afterId < 0 ? contents_.begin() : contents_.upper_bound(afterId);
    return it == contents_.end() ? nullptr : it->second.content;
}

// True tells findEquivalent to pass over the candidate.
bool PictureRegistry::skipSelf(const PictureContent& content, const PictureContent& candidate) {
    return &content == &candidate;
}

bool PictureRegistry::skipSelfAndUnloaded(const PictureContent& content, const PictureContent& candidate) {
    return &content == &candidate || !candidate.hasPicture();
}

// A content without an entry answers the default shape, so two such contents count as equal in
// this respect.
PictureRegistry::DataShape PictureRegistry::dataShapeOf(const PictureContent& content) const {
    const PictureEntry* entry = content.entryNumber >= 0 ? entries_.findEntry(uint32_t(content.entryNumber)) : nullptr;
    if (!entry) return {};
    return {uint8_t(entry->entryKind), entry->entryExtentH(), entry->entryExtentV()};
}

// Answers the registered content with the lowest id that agrees in file record, data shape and
// size, options, colours and mask, or null. The cheap comparisons come first and the module hook
// last.
PictureContent* PictureRegistry::findEquivalent(const PictureContent& content, const SkipPredicate& skip) const {
    for (const auto& [id, uses] : contents_) {
        const PictureContent& candidate = *uses.content;
        // A predicate set by colourBatch overrides the caller's. Without either, just the content
        // itself is passed over; a predicate that is given must do that too, or the content would
        // match itself.
        const SkipPredicate& passOver = matchPredicate_ ? matchPredicate_ : skip;
        if (passOver ? passOver(content, candidate) : &candidate == &content) continue;
        const PictureFileRecord* a = content.fileRecord();
        const PictureFileRecord* b = candidate.fileRecord();
        // The same record, or two that compare equal, will do; a content with a record does not
        // match one without.
        if (a != b && (!a || !b || !a->equals(*b))) continue;
        if (dataShapeOf(content) != dataShapeOf(candidate) || content.dataSize != candidate.dataSize ||
            content.dataSecond != candidate.dataSecond ||
            content.pictureOption != candidate.pictureOption || content.pictureOpacity != candidate.pictureOpacity)
            continue;
        if (!content.sameColours(candidate) || content.maskIndex != candidate.maskIndex) continue;
        if (countHookHandlers(kHookSameColourDefinitions) > 0) {
            // References lent for the call: a content freed later leaves none behind.
            const LentObjectRef contentRef(&content), candidateRef(&candidate);
            ColourDefinitionHookBlock block{};
            block.content = contentRef.ref();
            block.candidate = candidateRef.ref();
            // Starts at 1, so the candidate stands unless a handler clears it.
            block.same = 1;
            callHookHandlers(kHookAllModules, kHookSameColourDefinitions, &block, 0, nullptr);
            if (!block.same) continue;
        }
        return uses.content;
    }
    return nullptr;
}

bool PictureRegistry::contentHasOnlyItem(const PictureContent& content, const ItemObject* item) const {
    const ContentUses* uses = usesOf(content);
    return uses && uses->boxes.size() == 1 && *uses->boxes.begin() == item;
}

// Records an undo step for the boxes showing the content and changes nothing in the content
// itself. With quiet no step is recorded.
void PictureRegistry::resetContentForFile(PictureContent& content, bool quiet) {
    if (quiet || !usesOf(content)) return;
    const std::set<ItemObject*> boxes = boxesOf(content);
    for (ItemObject* box : boxes) recordUndoStep(kItemReplaceKind, 0, box);
}

void PictureRegistry::redrawContentItems(PictureContent& content) {
    if (!usesOf(content)) return;
    const std::set<ItemObject*> boxes = boxesOf(content);
    for (ItemObject* box : boxes) box->invalidateItem(kInvalidateAll);
}

void PictureRegistry::refreshContentItems(PictureContent& content) { notifyBoxes(content, kPictureChangeContents); }

// The users of one file record may belong to different registries, so each is told through its
// own.
void PictureRegistry::pictureDataChanged(PictureFileRecord* data) {
    if (!data || !data->table) return;
    const auto users = data->table->users.find(data);
    if (users == data->table->users.end()) return;
    // A copy: a box told may change the set.
    const std::vector<PictureContent*> contents(users->second.begin(), users->second.end());
    for (PictureContent* user : contents)
        if (user->pictureRegistry) user->pictureRegistry->refreshContentItems(*user);
}

void PictureRegistry::notifyBoxes(PictureContent& content, uint32_t bits) {
    if (!bits || !usesOf(content)) return;
    // A copy: a box told may change the set.
    const std::set<ItemObject*> boxes = boxesOf(content);
    // The box's picture and preview are brought up to date before the item change is announced, so
    // that a listener does not meet the old preview.
    for (ItemObject* box : boxes) {
        updatePictureOnChange(box, bits);
        // The previews here carry the picture's colours and steps, a bilevel one too: a
        // change of the contents makes every one of them stale.
        if (bits & kPictureChangeContents)
            if (auto* picture = box->kind == kItemPictureBox ? dynamic_cast<PictureBoxItem*>(box) : nullptr)
                discardScreenPreview(*picture, true);
        notifyItemChange(box, 2, 0);
    }
}

// Boxes of other kinds and boxes without a picture are left out; an unregistered content has no
// boxes to tell.
void PictureRegistry::notifyGeometryChange(PictureContent& content) {
    const std::set<ItemObject*> boxes = boxesOf(content);
    for (ItemObject* box : boxes)
        if (box->kind == kItemPictureBox && pictureBoxHasPicture(box)) notifyItemChange(box, 16, 0);
}

void PictureRegistry::updateAllBoxes(uint32_t bits) {
    for (PictureContent* content : contents()) notifyBoxes(*content, bits);
}

// Gives a picture box a content the registry holds, as one undoable step. False means that nothing
// was changed: a missing argument, another kind of item, a content not held here, or the content
// the box already has.
bool PictureRegistry::replaceBoxContent(PictureContent* content, ItemObject* box) {
    if (!content || !box || box->kind != kItemPictureBox || !isHeld(content)) return false;
    PictureContentBase* old = static_cast<PictureBoxItem*>(box)->content();
    if (old == content) return false;
    const ReferenceReason reason = boxReason(box);
    beginUndoAction(kPictureReplaceUndoKind, 0);
    // The record is made while the box still has its old content; after the swap it could no
    // longer take that from the box.
    UndoRecord* record = new PictureReplaceUndo(box);
    pushUndoRecord(record);
    auto* oldPicture = dynamic_cast<PictureContent*>(old);
    const bool oldHere = oldPicture && usesOf(*oldPicture);
    // The box's use is counted before ownership moves, so the content enters the box already
    // carrying it.
    addReference(*content, reason, box);
    std::unique_ptr<PictureContentBase> taken = setPictureContent(box, releaseHeldContent(*content), false);
    if (oldHere) {
        // The old content stays while something else uses it (an undo record).
        std::unique_ptr<PictureContentBase> keep = std::move(taken);
        // The registry must own the old content before its reference is released: otherwise the
        // local owner would delete it on return even while undo uses it. If this was its last use,
        // releaseReference deletes it from here. The cast is sound because oldHere required the
        // dynamic_cast to succeed.
        holdContent(std::unique_ptr<PictureContent>(static_cast<PictureContent*>(keep.release())));
        releaseReference(*oldPicture, reason, box);
    }
    refreshPictureScreenPreview(box);
    // A runaround derived from the picture follows the new one (and the old one on undo).
    rebuildPictureBoxContours(box, &clipSourceState(), nullptr, nullptr);
    notifyItemChange(box, 2, 0);
    // Ending the group finishes the record: it takes up the box's new content.
    endUndoGroup();
    endUndoAction();
    return true;
}

// Answers 0 when the save may go on, kOldFormatSaveCancelled when a module stops it, and
// memFullErr when the list cannot be made. Versions above 67 need no check.
int32_t PictureRegistry::confirmOldFormatSave(int32_t version, bool askUser, int32_t documentIndex, uint8_t* warn) {
    if (version > 67 || contents_.empty()) return 0;
    std::vector<uint32_t> refs;
    for (const auto& [id, uses] : contents_) {
        const PictureContent& content = *uses.content;
        // Contents that no box shows, such as those kept for undo, do not matter to the save. The
        // first box in the set decides which document a content is counted for.
        if (uses.boxes.empty() || (!content.dataFormat && !content.pictureOption)) continue;
        const DocumentRecord* document = documentOfItem(*uses.boxes.begin());
        if (document && document->documentIndex == documentIndex) refs.push_back(ObjectRefOf(&content));
    }
    if (refs.empty()) return 0;
    if (countHookHandlers(kHookOldFormatPictures) > 0) {
        Handle array = HandleNewClear(int32_t(refs.size() * sizeof refs[0]));
        if (!array) return memFullErr;
        std::memcpy(*array, refs.data(), refs.size() * sizeof refs[0]);
        OldFormatSaveBlock block{};
        block.contents = array;
        block.registry = ObjectRefOf(this);
        // A handler that leaves the block alone lets the save go on.
        block.go = 1;
        block.askUser = askUser ? 1 : 0;
        callHookHandlers(kHookAllModules, kHookOldFormatPictures, &block, 0, nullptr);
        HandleDispose(array);
        return block.go ? 0 : kOldFormatSaveCancelled;
    }
    // With no module to ask, the question is left to the caller: warn is set and the answer is
    // still 0.
    if (askUser && warn) *warn = 1;
    return 0;
}

// Takes over a newly read table and moves the entries in. The old table's records are deleted
// while it still exists, as the assignment after that destroys it.
void PictureRegistry::replaceStoredPictures(std::unique_ptr<PictureFileTable> table, PictureEntryMap& entries) {
    deleteTableRecords(*fileTable_);
    fileTable_ = std::move(table);
    entries_.takeEntriesFrom(entries);
}

int32_t loadPictureData(ItemObject* box) {
    PictureContent* content = box && box->kind == kItemPictureBox ? pictureContentOf(box) : nullptr;
    // A box without an imported picture has nothing to load.
    if (!content) return 0;
    // Data in memory or a block number means the picture is stored with the document and can be
    // loaded from there.
    if (content->data || content->blockNumber != 0) return loadContentData(*content);
    // Otherwise the picture lives in its file alone, which is read whenever the picture is
    // shown or printed: it must be there.
    const PictureFileRecord* record = content->fileRecord();
    return record ? probePictureFilePath(*record) : OSErr(fnfErr);
}

int32_t refreshPictureRecords(PictureRegistry* registry, bool skip) {
    if (!registry || skip) return 0;
    registry->fileTable().refreshAllRecords();
    return 0;
}

// Visits the picture boxes in the item chain of each spread. The number of spreads is taken once
// and the next item is read after the visit, so visit must neither add or remove spreads nor
// delete the item it is given.
void forEachPictureBox(const DocumentRecord& record, const std::function<void(ItemObject&)>& visit) {
    const int32_t count = record.spreads ? HandleSize(record.spreads) / static_cast<int32_t>(sizeof(ItemObject*)) : 0;
    for (int32_t i = 0; i < count; ++i) {
        // The handle is read anew for each spread, so its block may move during a visit.
        const auto* spread = static_cast<const SpreadRecord*>(HandleAs<ItemObject*>(record.spreads)[i]);
        for (ItemObject* item = spread ? spread->firstItem : nullptr; item; item = item->next)
            if (item->kind == kItemPictureBox) visit(*item);
    }
}

bool layoutHasPictureTrouble(const DocumentRecord& record) {
    // Each picture's link is checked now (following a file found beside the document), not
    // taken from the status last shown, with the layout current for the walk.
    const DocumentSwitch current = DocumentSwitch::forId(record.documentId);
    bool trouble = false;
    forEachPictureBox(record, [&trouble](ItemObject& box) {
        // The walk cannot be stopped from inside, so after the first trouble the remaining boxes
        // are passed without checking their files.
        if (trouble) return;
        const int16_t s = pictureLinkStatus(&box, true);
        trouble = s == kLinkMissing || s == kLinkModified || s == kLinkAccessDenied || s == kLinkWrongFileType;
    });
    return trouble;
}

// A status from 0 to 255 is stored as it is; 256 or -1, for example, becomes kLinkCannotImport.
void updateLayoutPictureStatus(DocumentRecord& record, int32_t flag) {
    forEachPictureBox(record, [flag](ItemObject& box) {
        const int16_t status = pictureLinkStatus(&box, flag != 0);
        // A module's own status that the byte cannot hold is kept as "cannot be imported".
        box.pictureStatus = status >= 0 && status <= 0xFF ? uint8_t(status) : uint8_t(kLinkCannotImport);
    });
}

// Renews the colour step of the contents that use one of the given colours (or, with all, any
// colour adjustment) and then lets equal ones be shared. It works on a snapshot of the contents,
// in order of id.
void PictureRegistry::colourBatch(const std::set<int16_t>& ids, bool all) {
    auto taken = [&ids, all](const PictureContent& content) {
        if (!content.hasColourAdjustment()) return false;
        return all || ids.count(content.pictureColourId()) || ids.count(content.backgroundColourId());
    };
    // While the batch runs a content is equal only to another the batch took before it:
    // the others still show the colours as they were.
    std::set<const PictureContent*> processed;
    // findEquivalent uses this in place of its caller's predicate. If contents 1, 2 and 3 are
    // taken in turn, 1 has nothing to match, 2 can match 1, and 3 can match 1 or 2. A candidate is
    // tested with taken again, so one that has lost its colour adjustment is passed over.
    matchPredicate_ = [&processed, &taken](const PictureContent& content, const PictureContent& candidate) {
        return &candidate == &content || !processed.count(&candidate) || !taken(candidate);
    };
    // The predicate refers to locals of this function, so it must be gone before they are.
    // Declared last, this guard is destroyed first, also when an exception ends the batch.
    struct PredicateCleared {
        SkipPredicate& predicate;
        ~PredicateCleared() { predicate = nullptr; }
    } cleared{matchPredicate_};
    for (PictureContent* content : contents()) {
        if (!taken(*content)) continue;
        // One batch: the boxes hear of it once, when it ends.
        content->beginChange();
        content->dropColourStep();
        content->setColourStep();
        storeColourDefinition(*content, true);
        storeColourDefinition(*content, false);
        // The image shown was made with the old colours; image and key are dropped together so
        // that the key does not vouch for an image that is gone.
        content->shownImage.reset();
        content->shownImageKey = 0;
        // From here on the later contents of the batch may match this one.
        processed.insert(content);
        content->findAndShare(false, true);
        content->endChange();
    }
}
