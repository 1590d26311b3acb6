/*
 * Keeps the stories of a set of text tables: it counts their uses, records the reasons for holding
 * them and ties them to the items that show them. A story is built in place in a locked memory
 * block, entered in the id, reason, use and attachment records by finishStory, and freed once
 * releaseStoryUse takes its last use. attachStory and detachStory pair a use with a reason and
 * raise module hooks, so the order of hook, reason and use decides what handlers see. The attached
 * items are also the route to recomposition and listener wiring, while format and style upkeep
 * walks the stories' runs. A process-wide set of live tables lets a destroyed item be forgotten
 * wherever it was linked.
 */
#include "text/text_attribute_tables.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "document/document_record.h"
#include "document/item_notification.h"
#include "items/item_object.h"
#include "items/item_queries.h"
#include "items/text_box_item.h"
#include "modules/hook_bus.h"
#include "resources/resource_list.h"
#include "text/composition/recomposition_queue.h"
#include "text/stories/story_cursor.h"
#include "text/style_list_listeners.h"
#include "text/text_composition.h"
#include "toolbox/api_error.h"
#include "undo/undo_stack.h"
#include "text/stories/text_buffer.h"
#include "text/stories/text_buffer_registry.h"

// Goes back to null when the tables it points to are destroyed.
TextAttributeTables* currentTextAttributeTables = nullptr;

namespace {

// A function-local static is built on first call, so tables constructed during static
// initialisation can already enter themselves.
std::set<TextAttributeTables*>& liveTables() {
    static std::set<TextAttributeTables*> tables;
    return tables;
}

}  // namespace

const std::set<TextAttributeTables*>& liveTextAttributeTables() { return liveTables(); }

void forgetDestroyedItemInTables(const ItemObject* item) {
    // A copy: releasing a use may destroy a story, and a module told of it may make or
    // drop tables.
    const std::vector<TextAttributeTables*> tables(liveTables().begin(), liveTables().end());
    // Membership is tested again before each call, because an earlier pass may have destroyed
    // tables that are still in the copy.
    for (TextAttributeTables* t : tables)
        if (liveTables().count(t)) t->forgetDestroyedItem(item);
}

TextAttributeTables::TextAttributeTables(ColourTable** colourTableSlot, ResourceList* hjSets,
                                         ResourceList* dashStyles, ResourceList* paragraphStyles,
                                         ResourceList* characterStyles, uint8_t kind,
                                         DocumentFile** documentFileSlot)
    : colourTableSlot_(colourTableSlot), documentFileSlot_(documentFileSlot), kind_(kind),
      textBuffers_(std::make_unique<TextBufferRegistry>(documentFileSlot, true)),
      hjSets_(hjSets), dashStyles_(dashStyles), paragraphStyles_(paragraphStyles), characterStyles_(characterStyles) {
    textBuffers_->setOwner(this);
    liveTables().insert(this);
    // With no list at all there is nothing to listen to, so styleListeners_ stays unset.
    if (hjSets || dashStyles || paragraphStyles || characterStyles)
        styleListeners_ = std::make_unique<StyleListListeners>(this, characterStyles, paragraphStyles, hjSets,
                                                               dashStyles, true);
}

namespace {

// A duplicate of a handle that may be null; false when memory ran out.
bool duplicateHandle(Handle from, Handle* to) {
    *to = from;
    // A null handle counts as a success, so a table the source never had does not fail the whole
    // copy.
    return !from || HandleDuplicate(to) == noErr;
}

}  // namespace

// Copies formats and settings but no stories, uses, links or reasons. The slots and resource lists
// are shared with the source, while the handles are duplicated, because each object's destructor
// disposes its own. No text buffer registry is made here; setTextBufferRegistry supplies one.
TextAttributeTables::TextAttributeTables(const TextAttributeTables& source)
    : colourTableSlot_(source.colourTableSlot_), documentFileSlot_(source.documentFileSlot_), kind_(source.kind_),
      project_(source.project_), state_(source.state_), hjSets_(source.hjSets_), dashStyles_(source.dashStyles_),
      paragraphStyles_(source.paragraphStyles_), characterStyles_(source.characterStyles_) {
    textStore.project = source.textStore.project;
    Handle copies[6] = {};
    const Handle originals[6] = {source.recordTables_[0], source.recordTables_[1], source.recordTables_[2],
                                 source.fontList1_,       source.fontList2_,       source.storedData_};
    bool ok = formatRecords_.copyFrom(source.formatRecords_);
    for (int i = 0; ok && i < 6; ++i) ok = duplicateHandle(originals[i], &copies[i]);
    // The six handles are taken over together or not at all. A constructor has no result to
    // return, so a failure is reported by copied_ being false on an object that exists all the
    // same.
    if (!ok) {
        for (Handle& h : copies) HandleDisposeClear(&h);
        copied_ = false;
    } else {
        for (int i = 0; i < 3; ++i) recordTables_[i] = copies[i];
        fontList1_ = copies[3];
        fontList2_ = copies[4];
        storedData_ = copies[5];
    }
    liveTables().insert(this);
    if (hjSets_ || dashStyles_ || paragraphStyles_ || characterStyles_)
        styleListeners_ = std::make_unique<StyleListListeners>(this, characterStyles_, paragraphStyles_, hjSets_,
                                                               dashStyles_, true);
}

// Takes ownership; the registry held before is destroyed by the assignment. Null is accepted and
// leaves the tables without one.
void TextAttributeTables::setTextBufferRegistry(std::unique_ptr<TextBufferRegistry> registry) {
    textBuffers_ = std::move(registry);
    if (textBuffers_) textBuffers_->setOwner(this);
}

// Gives story the use count, attached items and reasons that fromStory has in the other tables. No
// hook is raised, and neither the id map nor the items' own links change; swapItemLink moves those
// one by one.
void TextAttributeTables::adoptStoryEntry(const TextAttributeTables& from, StoryRef fromStory, StoryRef story) {
    storyUses_[story] = from.storyUseCount(fromStory);
    attachedItems_[storyOf(story)] = from.attachedItems(storyOf(fromStory));
    reasons_.copyStoryReasons(from.reasons_, fromStory.ref(), story.ref());
}

// The counterpart of adoptStoryEntry: it forgets the bookkeeping but neither destroys the story
// nor frees its block or id.
void TextAttributeTables::dropStoryEntry(StoryRef story) {
    attachedItems_.erase(storyOf(story));
    storyUses_.erase(story);
    reasons_.eraseStoryReasons(story.ref());
}

// Answers the former link, null if there was none, so that a caller can swap it back later. The
// attached sets and use counts are not touched.
StoryRef TextAttributeTables::swapItemLink(const ItemObject* item, StoryRef story) {
    StoryRef& link = itemStories_[item];
    const StoryRef old = link;
    link = story;
    // A null link is stored as no entry at all. The reference link is dead after this erase, which
    // is why the old value was copied out before.
    if (!story) itemStories_.erase(item);
    return old;
}

// The order matters: leaving the live set first keeps destroyed items from being reported here,
// and dropping the style listeners next keeps list changes from reaching half-cleared tables. The
// stories go while the buffer registry still exists, since members are destroyed after this body.
TextAttributeTables::~TextAttributeTables() {
    liveTables().erase(this);
    styleListeners_.reset();
    clearStories();
    for (Handle& table : recordTables_) HandleDisposeClear(&table);
    HandleDisposeClear(&fontList1_);
    HandleDisposeClear(&fontList2_);
    delete recordHolder_;
    HandleDisposeClear(&storedData_);
    if (currentTextAttributeTables == this) currentTextAttributeTables = nullptr;
}

// Takes ownership of the table. The early return for the same handle is needed, as it would
// otherwise be disposed and then kept.
void TextAttributeTables::replaceRecordTable(Handle table) {
    if (table == recordTables_[1]) return;
    HandleDisposeClear(&recordTables_[1]);
    recordTables_[1] = table;
}

// The project pointer is held twice, here and in textStore, and the two must change together.
void TextAttributeTables::bindProject(ProjectObject* project) {
    project_ = project;
    textStore.project = project;
}

void TextAttributeTables::unbindProject() { bindProject(nullptr); }

// Clears just the two change marks; stories and formats stay as they are.
void TextAttributeTables::reset() {
    changeState.setChanged(kStateClean);
    textStore.changeState.setChanged(kStateClean);
}

void TextAttributeTables::setState(uint8_t state) {
    if (state == state_) return;
    // Stored before anyone is told, so an observer that sets the same state again returns at once
    // instead of starting another round.
    state_ = state;
    // Observers may leave while they are told.
    std::set<TablesObserver*> observers = observers_;
    // An observer that left during an earlier call is still in the copy, so it is looked up in the
    // live set before it is called.
    for (TablesObserver* observer : observers)
        if (observers_.count(observer)) observer->tablesStateChanged(state);
}

namespace {

// The slot owns its handle: a different one replaces and disposes the old, the same one is kept,
// and null empties the slot.
void storeFontList(Handle* slot, Handle handle) {
    if (*slot && *slot != handle) HandleDispose(*slot);
    *slot = handle;
}

}  // namespace

void TextAttributeTables::setFhdlHandle1(Handle handle) { storeFontList(&fontList1_, handle); }
void TextAttributeTables::setFhdlHandle2(Handle handle) { storeFontList(&fontList2_, handle); }

// The tables own the holder and delete it when it is replaced or when they are destroyed. With
// null tables nothing is taken over, so the holder stays with the caller.
void setTextRecordHolder(TextAttributeTables* tables, TextRecordHolder* holder) {
    if (!tables || holder == tables->recordHolder_) return;
    delete tables->recordHolder_;
    tables->recordHolder_ = holder;
}

// ---- Stories ----

void TextAttributeTables::firstStyleFormats(CharacterAttributes* character, int32_t* characterStyleId,
                                            ParagraphAttributes* paragraph, Handle* tabs) const {
    *character = CharacterAttributes{};
    *paragraph = ParagraphAttributes{};
    // Tab stops are handed out separately through tabs, so the block itself refers to no shared
    // tab list.
    paragraph->tabListRef = -1;
    // Without a style, a rule turned on prints in full.
    setParagraphRuleShade(*paragraph, false, kFixedOne);
    setParagraphRuleShade(*paragraph, true, kFixedOne);
    *characterStyleId = 0;
    *tabs = nullptr;
    // The character block comes from the first character style, whereas characterStyleId is the
    // one named by the first paragraph style. A missing list, an empty list or a resource of
    // another class leaves the defaults set above.
    if (characterStyles_ && characterStyles_->count() > 0)
        if (auto* style = dynamic_cast<CharacterStyleResource*>(characterStyles_->resourceAtIndex(0)))
            *character = style->record.character;
    if (paragraphStyles_ && paragraphStyles_->count() > 0)
        if (auto* style = dynamic_cast<ParagraphStyleResource*>(paragraphStyles_->resourceAtIndex(0))) {
            // The paragraph block of a style sheet lies between its tab data and its
            // character block.
            constexpr size_t kParagraphBlockOffset = 106;
            // The paragraph block is 136 bytes, so the character block has to start at 106 + 136 =
            // 242. A change of the record layout then stops the build instead of silently shifting
            // the bytes copied below.
            static_assert(kParagraphBlockOffset + sizeof(ParagraphAttributes) ==
                          offsetof(ParagraphStyleRecord, character));
            std::memcpy(paragraph, reinterpret_cast<const uint8_t*>(&style->record) + kParagraphBlockOffset,
                        sizeof(ParagraphAttributes));
            // The copy above brought the style's own value along, so the reference is cleared a
            // second time.
            paragraph->tabListRef = -1;
            *characterStyleId = style->record.characterStyleId;
            // This is the style's own handle, not a duplicate, so the caller must not dispose it
            // and has to copy it to keep it.
            if (style->record.tabCount > 0) *tabs = Handle::fromRef(style->record.tabs);
        }
}

// Answers false, with out untouched, when there is no list, the id is unknown or the resource is
// of another class.
bool TextAttributeTables::hjSettings(int32_t id, HjSetRecord* out) const {
    if (!hjSets_) return false;
    const int32_t index = hjSets_->resourceIndexOfId(id);
    if (index < 0) return false;
    auto* set = dynamic_cast<HyphenationSetResource*>(hjSets_->resourceAtIndex(index));
    if (!set) return false;
    *out = set->record;
    return true;
}

bool TextAttributeTables::firstParagraphStyle(ParagraphFormatRecord* out, Handle* tabs) const {
    *tabs = nullptr;
    if (!paragraphStyles_ || paragraphStyles_->count() == 0) return false;
    CharacterAttributes character;
    int32_t characterStyleId;
    *out = ParagraphFormatRecord{};
    firstStyleFormats(&character, &characterStyleId, &out->attributes, tabs);
    // This is the first style's place counted from one, as styleReferencesToPositions writes it,
    // and not the id of the resource at index 0.
    out->styleId = 1;
    out->attributes.tabListRef = -1;
    return true;
}

// Zero stands for no answer: no list, an unknown id or a resource of another class.
int32_t TextAttributeTables::nextParagraphStyle(int32_t styleId) const {
    if (!paragraphStyles_) return 0;
    const int32_t index = paragraphStyles_->resourceIndexOfId(styleId);
    if (index < 0) return 0;
    auto* style = dynamic_cast<ParagraphStyleResource*>(paragraphStyles_->resourceAtIndex(index));
    return style ? style->record.header.nextStyleId : 0;
}

void TextAttributeTables::invalidateStoryBoxes(const Story* story) {
    constexpr int16_t kRecomposeWhole = 2;
    // Mode 2 is not one of the two kinds that queueStoryRecomposition passes on, so each box is
    // queued with kChangeInPlace for the range from 0 to the character count.
    queueStoryRecomposition(story, 0, story->characterCount(), kRecomposeWhole);
}

namespace {

// Text boxes of shape codes 1 to 4, whose text runs along a line or a path.
bool isLineShapedTextBox(const ItemObject* item) {
    const uint16_t code = item->shapeCode & kShapeSelectorMask;
    return item->kind == kItemTextBox && code >= 1 && code <= 4;
}

}  // namespace

void TextAttributeTables::resetStoryBoxes(const Story* story) {
    for (ItemObject* item : attachedItems(story)) {
        // The walk is bounded, so that a damaged chain that loops cannot hang it.
        int steps = 0;
        // Later boxes of a chain may be linked without being attached, so the walk goes back to
        // the chain's first box to reach them all. The bound is 1,048,576 steps.
        for (ItemObject* b = firstBoxOfChain(item); b && steps < 1 << 20; b = b->nextBox, ++steps)
            if (TextBoxItem* box = isLineShapedTextBox(b) ? asTextBox(b) : nullptr; box && box->lines.lineCount() > 0)
                box->lines.reset();
    }
}

void TextAttributeTables::notifyStoryItems(const Story* story) {
    // The set is copied: a listener may change what is attached.
    const std::set<ItemObject*> items = attachedItems(story);
    for (ItemObject* item : items)
        if (isLineShapedTextBox(item)) notifyItemChange(item, kItemCompositionEvent, 0);
}

// The first attached item stands for the rest when the document is looked up; with composition off
// there, nothing is queued. queueStoryRecomposition still tests the boxes one by one.
void TextAttributeTables::recomposeStoryItems(const Story* story, int32_t from, int32_t to, int16_t mode) {
    const std::set<ItemObject*>& items = attachedItems(story);
    if (items.empty()) return;
    const DocumentRecord* document = documentOfItem(*items.begin());
    if (!document || !document->compositionEnabled) return;
    queueStoryRecomposition(story, from, to, mode);
}

namespace {

// Null for an item that is not a text box, which makes the callers pass over it.
ListenerRegistry* boxListener(ItemObject* item) {
    TextBoxItem* box = asTextBox(item);
    return box ? &box->textBoxRegistry() : nullptr;
}

}  // namespace

void TextAttributeTables::addStoryListeners(const Story* story, ListenerRegistry& registry) {
    for (ItemObject* item : attachedItems(story))
        if (ListenerRegistry* listener = boxListener(item)) attachRegistry(*listener, registry, kRegistryModeChange);
}

// Reaches just the boxes attached at the time of the call, so it has to run before an item leaves
// the story if that item's listener is to be removed.
void TextAttributeTables::removeStoryListeners(const Story* story, ListenerRegistry& registry) {
    for (ItemObject* item : attachedItems(story))
        if (ListenerRegistry* listener = boxListener(item)) detachRegistry(*listener, registry);
}

// Several stories can share one buffer, so all its sharers are walked; passing null starts the
// walk and passing the last sharer continues it. The cast skips sharers that are not stories.
void TextAttributeTables::addBufferListeners(TextBuffer* buffer) {
    if (!buffer || !textBuffers_) return;
    for (TextBufferSharer* s = textBuffers_->nextSharer(buffer, nullptr); s; s = textBuffers_->nextSharer(buffer, s))
        if (const Story* story = dynamic_cast<const Story*>(s)) addStoryListeners(story, buffer->listeners());
}

void TextAttributeTables::removeBufferListeners(TextBuffer* buffer) {
    if (!buffer || !textBuffers_) return;
    for (TextBufferSharer* s = textBuffers_->nextSharer(buffer, nullptr); s; s = textBuffers_->nextSharer(buffer, s))
        if (const Story* story = dynamic_cast<const Story*>(s)) removeStoryListeners(story, buffer->listeners());
}

// The meaning of second depends on the hook: zero for a created story, the new story's reference
// for a shared or copied one, and a flag word for attaching, detaching and destroying. The block
// lives on the stack, so a handler must not keep its address.
void TextAttributeTables::raiseStoryHook(int16_t hook, StoryRef story, uint32_t second) const {
    if (countHookHandlers(hook) < 1) return;
    StoryHookBlock block;
    block.story = story.ref();
    block.second = second;
    callHookHandlers(kHookAllModules, hook, &block, 0, nullptr);
}

namespace {

// The +12 word of a hook block that carries a byte flag.
uint32_t flagWord(bool flag) {
    uint32_t word = 0;
    // The flag is the first byte in memory, not the number 1. On a little-endian machine the word
    // reads 0x00000001, on a big-endian one 0x01000000.
    reinterpret_cast<uint8_t*>(&word)[0] = flag ? 1 : 0;
    return word;
}

}  // namespace

// Answers a cleared block large enough for both the fixed block size and the Story object, or null
// when memory ran out. The lock is essential: attachedItems_ is keyed by the object's address and
// the run cache holds a plain pointer to it, so a moved block would break both.
StoryRef TextAttributeTables::newStoryBlock() {
    int32_t size = std::max<int32_t>(kStoryBlockSize, int32_t(sizeof(Story)));
    StoryRef ref = HandleNewClear(size);
    // The object stays where it was constructed.
    if (ref) HandleLock(ref);
    return ref;
}

StoryRef TextAttributeTables::finishStory(StoryRef ref, uint32_t reason, ItemObject* item, int16_t hook,
                                          StoryRef source) {
    Story* story = storyOf(ref);
    // Construction reports failure through constructed(). Such a story is destroyed and its block
    // freed before anything is registered, and the caller gets null.
    if (!story->constructed()) {
        story->~Story();
        HandleDispose(ref);
        return nullptr;
    }
    registerStoryId(ref);
    addReason(ref, reason);
    registerStory(ref);
    // The bare subscript creates an empty set, so a story with no items has an entry too.
    attachedItems_[story];
    if (item) attachItem(item, ref);
    // The hook comes last, so handlers find the story complete, with its id, reason, first use and
    // item. A new story is itself the subject; for a share or copy the source is the subject and
    // the new story the second word.
    if (hook == kHookStoryCreated)
        raiseStoryHook(hook, ref, 0);
    else
        raiseStoryHook(hook, source, ref.ref());
    return ref;
}

// A negative id asks for a fresh one. The parameter has 64 bits so that each 32-bit id can still
// be requested beside that mark. The caller receives the story with one use, which detachStory
// gives back.
StoryRef TextAttributeTables::createStory(bool keepSeed, uint32_t reason, ItemObject* item, TextBuffer* buffer,
                                          int64_t id) {
    StoryRef ref = newStoryBlock();
    if (!ref) return nullptr;
    uint32_t storyId;
    try {
        storyId = id < 0 ? storyIds_.allocate() : storyIds_.reserve(uint32_t(id));
    } catch (...) {
        // Nothing else owns the block yet, so it has to be freed before the exception goes on.
        HandleDispose(ref);
        throw;
    }
    new (*ref) Story(this, storyId, ref, !keepSeed, buffer);
    return finishStory(ref, reason, item, kHookStoryCreated, nullptr);
}

StoryRef TextAttributeTables::readStory(const StoredStory& stored) {
    StoryRef ref = newStoryBlock();
    if (!ref) return nullptr;
    Story* story = new (*ref) Story(this, stored, ref);
    // A stored id that is taken already, or out of range, gets a fresh one.
    if (story->constructed()) {
        uint32_t id = story->storyId();
        if (storyIds_.isFree(id)) {
            storyIds_.reserve(id);
        } else {
            id = storyIds_.allocate();
        }
        // The id must be final before finishStory, which enters the story in the id map under it.
        story->setStoryId(id);
    }
    return finishStory(ref, kReasonReadWithDocument, nullptr, kHookStoryCreated, nullptr);
}

StoryRef TextAttributeTables::makeCopy(StoryRef source, uint32_t reason, ItemObject* item, bool shareBuffer) {
    Story* from = storyOf(source);
    // A story with an anchored item in one of its runs is refused, for sharing as well as copying.
    // The caller sees the same null as when memory ran out.
    if (!from || storyHasAnchoredRuns(from)) return nullptr;
    StoryRef ref = newStoryBlock();
    if (!ref) return nullptr;
    uint32_t id;
    try {
        id = storyIds_.allocate();
    } catch (...) {
        HandleDispose(ref);
        throw;
    }
    new (*ref) Story(*from, id, ref, shareBuffer);
    return finishStory(ref, reason, item, shareBuffer ? kHookStoryShared : kHookStoryCopied, source);
}

StoryRef TextAttributeTables::shareStory(StoryRef source, uint32_t reason, ItemObject* item) {
    return makeCopy(source, reason, item, true);
}

StoryRef TextAttributeTables::copyStory(StoryRef source, uint32_t reason, ItemObject* item) {
    return makeCopy(source, reason, item, false);
}

// The first use belongs to whoever made the story. For a story already entered, emplace changes
// nothing and the count stays.
void TextAttributeTables::registerStory(StoryRef story) { storyUses_.emplace(story, 1); }

int32_t TextAttributeTables::storyUseCount(StoryRef story) const {
    auto it = storyUses_.find(story);
    return it == storyUses_.end() ? 0 : it->second;
}

// An item links to one story at a time, so a link to another story also takes it out of that
// story's attached set. Use counts do not change here.
void TextAttributeTables::linkItem(ItemObject* item, StoryRef story) {
    auto old = itemStories_.find(item);
    if (old != itemStories_.end() && old->second != story) {
        auto set = attachedItems_.find(storyOf(old->second));
        if (set != attachedItems_.end()) set->second.erase(item);
    }
    itemStories_[item] = story;
}

// Links the later boxes without attaching them, so they hold no use of the story. The test against
// first ends a closed ring, and the limit ends a chain that loops back to a later box: with first,
// A, B, A and so on and a limit of 10, it stops after ten links.
void TextAttributeTables::linkChainFollowers(ItemObject* first, StoryRef story, size_t limit) {
    size_t steps = 0;
    for (ItemObject* next = first->nextBox; next && next != first && steps < limit; next = next->nextBox, ++steps)
        linkItem(next, story);
}

// Adds no use by itself: addStoryUse counts one beforehand, and in finishStory the story's initial
// use serves.
void TextAttributeTables::attachItem(ItemObject* item, StoryRef story) {
    linkItem(item, story);
    attachedItems_[storyOf(story)].insert(item);
}

void TextAttributeTables::addStoryUse(StoryRef story, ItemObject* item) {
    auto it = storyUses_.find(story);
    if (it == storyUses_.end()) return;
    // Uses are counted per call, not per item: attaching the same item twice adds two uses, though
    // the set holds it once.
    ++it->second;
    attachedItems_[storyOf(story)];
    if (item) attachItem(item, story);
}

void TextAttributeTables::attachStory(StoryRef story, uint32_t reason, ItemObject* item) {
    if (!isRegistered(story)) return;
    addStoryUse(story, item);
    // Tested before the new reason is added, since the hook announces a story that until now had
    // nothing but a temporary hold. The use and the item are already in place when handlers run.
    if (reason != kReasonTemporaryHold && storyHasOnlyReason(story, kReasonTemporaryHold))
        raiseStoryHook(kHookStoryAttached, story, flagWord(bufferHasOnlyBaseReasons(storyOf(story))));
    addReason(story, reason);
}

void TextAttributeTables::detachStory(StoryRef story, uint32_t reason, ItemObject* item) {
    if (!isRegistered(story)) return;
    // Raised before anything is dropped, so handlers still see the story whole. A use count of 1
    // is enough even if other reasons would remain. Giving up a temporary hold is not announced
    // here.
    if (reason != kReasonTemporaryHold && (reasonRemovalLeavesBase(story, reason) || storyUseCount(story) == 1))
        raiseStoryHook(kHookStoryDetaching, story, flagWord(bufferLosesLastUse(storyOf(story), reason)));
    dropReason(story, reason);
    // Must stay last, because it may free the story.
    releaseStoryUse(story, item);
}

// Answers true only when this call destroyed the story. With a count of 2 it becomes 1 and the
// answer is false; with a count of 1 the story goes.
bool TextAttributeTables::releaseStoryUse(StoryRef story, ItemObject* item) {
    auto it = storyUses_.find(story);
    if (it == storyUses_.end()) return false;
    Story* s = storyOf(story);
    if (item) {
        auto link = itemStories_.find(item);
        // The link is removed only if it still names this story, as the item may have been linked
        // to another one meanwhile.
        if (link != itemStories_.end() && link->second == story) itemStories_.erase(link);
        attachedItems_[s].erase(item);
    }
    if (it->second > 1) {
        --it->second;
        return false;
    }
    // The story is still intact at this point, reasons included. The flag tells handlers whether
    // its text buffer is shared by no one else.
    raiseStoryHook(kHookStoryDestroyed, story, flagWord(!textBuffers_->isShared(s->buffer())));
    eraseStoryReasons(story);
    s->invalidateRunCache();
    // The run cache lies outside these tables and would otherwise keep a pointer to the freed
    // story.
    if (paragraphRunCache().owner == s) paragraphRunCache().owner = nullptr;
    forgetStoryId(story);
    // The id is taken only while the story lives.
    storyIds_.release(s->storyId());
    destroyStory(story);
    return true;
}

void TextAttributeTables::destroyStory(StoryRef ref) {
    Story* s = storyOf(ref);
    // Looked up while the object exists and erased through the iterator at the end, so the
    // attached set is still there while the destructor runs.
    auto items = attachedItems_.find(s);
    // Every box showing the story forgets it, the later boxes of its chain (linked, not
    // attached) too: none may keep a link to the freed story.
    std::erase_if(itemStories_, [ref](const auto& link) { return link.second == ref; });
    // The object was built in the handle's block by placement new, so its destructor must be
    // called by hand before the block is disposed.
    s->~Story();
    HandleDispose(ref);
    storyUses_.erase(ref);
    if (items != attachedItems_.end()) attachedItems_.erase(items);
}

void TextAttributeTables::clearBufferMarks() {
    textBuffers_->resetListenerStates();
    for (auto& [ref, uses] : storyUses_) {
        StoryListenerRegistry& r = storyOf(ref)->listeners();
        if (r.changed) r.clearChangeMarks();
    }
}

// Tears all stories down at once, whatever their use counts, and raises no story hooks.
void TextAttributeTables::clearStories() {
    clearBufferMarks();
    std::vector<StoryRef> stories;
    // The references are gathered first, so the loop that destroys the stories does not iterate
    // over the map.
    for (auto& [ref, uses] : storyUses_) stories.push_back(ref);
    for (StoryRef ref : stories) {
        Story* s = storyOf(ref);
        if (paragraphRunCache().owner == s) paragraphRunCache().owner = nullptr;
        s->~Story();
        HandleDispose(ref);
    }
    storyUses_.clear();
    attachedItems_.clear();
    itemStories_.clear();
    storiesById_.clear();
}

StoryRef TextAttributeTables::storyById(uint32_t id) const {
    auto it = storiesById_.find(id);
    return it == storiesById_.end() ? StoryRef() : it->second;
}

void TextAttributeTables::registerStoryId(StoryRef story) {
    // If two stories have the same id, the one registered later takes the entry.
    if (Story* s = storyOf(story)) storiesById_[s->storyId()] = story;
}

int32_t TextAttributeTables::forgetStoryId(StoryRef story) {
    Story* s = storyOf(story);
    if (!s) return 0;
    auto it = storiesById_.find(s->storyId());
    // An entry under the same id that belongs to another story is left alone, and the answer is 0.
    if (it == storiesById_.end() || it->second != story) return 0;
    storiesById_.erase(it);
    return 1;
}

// The order is that of the map, not of creation, so an index is good only until a story comes or
// goes. The map is stepped through from its start, which makes a loop over all indices quadratic.
StoryRef TextAttributeTables::storyAtIndex(size_t n) const {
    if (n >= storyUses_.size()) return nullptr;
    return std::next(storyUses_.begin(), std::ptrdiff_t(n))->first;
}

// The caller owns the cursor, which is null when memory ran out. It refers to the live use map and
// so must not outlive these tables.
StoryCursor* TextAttributeTables::newCursor() const { return new (std::nothrow) StoryCursor(&storyUses_); }

// ---- Queries ----

bool TextAttributeTables::storySharedBeyondBase(StoryRef story) const {
    // Temporary holds are left out of the count. Three uses with one hold leave 2, so the answer
    // is true; two uses with one hold leave 1, so it is false.
    return storyUseCount(story) - reasons_.count(story.ref(), kReasonTemporaryHold) > 1;
}

// One use besides the temporary holds still counts as unused here; a second one, or another sharer
// of the buffer that hasOtherSharers reports, does not.
bool TextAttributeTables::storyIsUnused(StoryRef story) const {
    if (storySharedBeyondBase(story)) return false;
    Story* s = storyOf(story);
    return !(s && textBuffers_->hasOtherSharers(s->buffer(), kReasonTemporaryHold));
}

// Judges the story as it would be after losing the reason and the other sharers as they are now.
// Another sharer keeps the buffer in use if it has two or more reasons, or a single one that is
// not a temporary hold; one with no reason does not.
bool TextAttributeTables::bufferLosesLastUse(const Story* story, uint32_t reason) const {
    TextBuffer* buffer = story->buffer();
    for (TextBufferSharer* s = textBuffers_->nextSharer(buffer, nullptr); s; s = textBuffers_->nextSharer(buffer, s)) {
        const StoryRef ref = Handle::fromRef(s->storyRef());
        if (s == story) {
            if (!reasonRemovalLeavesBase(ref, reason)) return false;
        } else if (reasons_.reasonCount(ref.ref()) >= 2 ||
                   (reasons_.reasonCount(ref.ref()) == 1 && !storyHasReason(ref, kReasonTemporaryHold))) {
            return false;
        }
    }
    return true;
}

// Unlike bufferLosesLastUse, this takes no pending removal into account. A sharer without any
// reason passes as well.
bool TextAttributeTables::bufferHasOnlyBaseReasons(const Story* story) const {
    TextBuffer* buffer = story->buffer();
    for (TextBufferSharer* s = textBuffers_->nextSharer(buffer, nullptr); s; s = textBuffers_->nextSharer(buffer, s)) {
        const uint32_t ref = s->storyRef();
        if (reasons_.reasonCount(ref) != 0 && !reasons_.storyHasOnlyReason(ref, kReasonTemporaryHold)) return false;
    }
    return true;
}

void TextAttributeTables::storyAttachmentKeys(StoryRef story, Handle* out) const {
    *out = reasons_.attachmentKeys(story.ref());
}

bool TextAttributeTables::storyHasAnchoredRuns(const Story* story) const {
    for (int32_t i = 0; i < story->characterRunCount(); ++i)
        if (story->runClass(i) == kRunClassAnchoredItem) return true;
    return false;
}

// Answers a reference into the map, or to a common empty set for an unknown story. Callers that
// run foreign code during a walk copy the set first.
const std::set<ItemObject*>& TextAttributeTables::attachedItems(const Story* story) const {
    static const std::set<ItemObject*> none;
    auto it = attachedItems_.find(story);
    return it == attachedItems_.end() ? none : it->second;
}

StoryRef TextAttributeTables::storyOfItem(const ItemObject* item) const {
    auto it = itemStories_.find(item);
    return it == itemStories_.end() ? StoryRef() : it->second;
}

// Being linked is not enough: the later boxes of a chain have a link but are not in the attached
// set, so they answer false.
bool TextAttributeTables::itemIsAttached(const ItemObject* item) const {
    if (!item) return false;
    Story* s = storyOf(storyOfItem(item));
    return s && attachedItems(s).count(const_cast<ItemObject*>(item)) != 0;
}

bool TextAttributeTables::storyShownInDocument(int32_t documentId, const Story* story) const {
    for (ItemObject* item : attachedItems(story))
        if (item->itemDocumentId() == documentId) return true;
    return false;
}

// Looks at the link alone, so the later boxes of a chain count too. The test of story keeps an
// unlinked item from matching a null story.
bool TextAttributeTables::textBoxShowsStory(const ItemObject* item, const Story* story) const {
    return item && item->kind == kItemTextBox && story && storyOf(storyOfItem(item)) == story;
}

// The story stays and its attachment passes from item to other. The two must already be linked to
// the same story, with item attached and other not. Afterwards item has no link left, and the
// reasons are unchanged.
bool TextAttributeTables::moveItemToStory(ItemObject* item, ItemObject* other) {
    if (!item || !other || !itemIsAttached(item)) return false;
    StoryRef story = storyOfItem(item);
    if (storyOfItem(other) != story || itemIsAttached(other)) return false;
    // Adding before releasing matters: a count of 1 goes to 2 and back to 1. The other way round
    // it would reach its end and the story would be destroyed.
    addStoryUse(story, other);
    releaseStoryUse(story, item);
    return true;
}

// The item serves only as a key and is never dereferenced, as it may already be partly destroyed.
void TextAttributeTables::forgetDestroyedItem(const ItemObject* item) {
    auto link = itemStories_.find(item);
    if (link == itemStories_.end()) return;
    const StoryRef story = link->second;
    itemStories_.erase(link);
    Story* s = storyOf(story);
    auto attached = s ? attachedItems_.find(s) : attachedItems_.end();
    // A box that was linked but not attached held no use, so losing its link is all it needs.
    if (attached == attachedItems_.end() || attached->second.erase(const_cast<ItemObject*>(item)) == 0) return;
    // Out of the set first: whoever hears of the story going must not meet the item.
    if (isRegistered(story)) detachStory(story, kReasonBoxChain, nullptr);
}

// ---- Record upkeep over the stories ----

void TextAttributeTables::queueStoryRecomposition(const Story* story, int32_t from, int32_t to, int16_t mode) {
    // A range changed in place (kinds 3 and 4 keep their own merge rules).
    const int16_t kind = mode == kChangeKeepsLaterBoxes || mode == kChangeKeepsLaterLines ? mode : int16_t(kChangeInPlace);
    // A copy: queueing for one box may not change the set while it is walked.
    const std::vector<ItemObject*> boxes(attachedItems(story).begin(), attachedItems(story).end());
    // A reversed range is queued with length zero: from 10 to 4 gives 0, not -6. Boxes whose
    // document does not compose are passed over.
    for (ItemObject* box : boxes)
        if (documentComposes(*box)) queueRecomposition(box, from, std::max(to - from, 0), to, kind);
}

void TextAttributeTables::recomposeHjUsers(int16_t hjId) {
    constexpr int16_t kRecomposeMode = 2;
    for (auto& [ref, uses] : storyUses_) {
        Story* s = storyOf(ref);
        int32_t start = 0;
        // Runs store lengths, not positions, so start adds them up: after a run of 5 characters, a
        // run of 7 covers 5 to 12.
        for (int32_t i = 0; i < s->paragraphRunCount(); ++i) {
            const StoryRun run = s->paragraphRun(i);
            if (formatRecords_.paragraphRecord(run.record).attributes.hjSetId == hjId)
                queueStoryRecomposition(s, start, start + run.length, kRecomposeMode);
            start += run.length;
        }
    }
    setState(kTablesAttributesChanged);
}

void TextAttributeTables::replaceHjReferences(int16_t oldId, int16_t newId) {
    // Must come first, since it finds the affected runs by the old id, which the records no longer
    // contain after the replacement.
    recomposeHjUsers(oldId);
    formatRecords_.replaceHjReferenceInRecords(oldId, newId);
}

void TextAttributeTables::renormaliseCharacterStyles() {
    if (!characterStyles_) return;
    // Undo is suspended around the loop, so these stored changes do not become undo steps.
    suspendUndo(1);
    for (int32_t i = 0; i < characterStyles_->count(); ++i) {
        auto* style = dynamic_cast<CharacterStyleResource*>(characterStyles_->resourceAtIndex(i));
        if (!style) continue;
        CharacterStyleRecord copy = style->record;
        // Setting comes before clearing, so a bit present in both masks would end up clear.
        copy.character.charFlags =
            uint16_t((copy.character.charFlags | kCharacterFlagNormalSet) & ~kCharacterFlagNormalClear);
        // A next style of -1 is replaced by the style's own id, so the style follows itself.
        if (copy.header.nextStyleId == -1) copy.header.nextStyleId = style->id;
        characterStyles_->storeResourceRecord(*style, &copy, 1);
    }
    suspendUndo(0);
}

void TextAttributeTables::renormaliseCharacterFormats() {
    formatRecords_.normaliseCharacterFlags();
    renormaliseCharacterStyles();
    // Runs last, so that pending boxes are composed with the corrected flags.
    flushPendingRecomposition(0);
}

void TextAttributeTables::renormaliseDocumentRuns(int32_t documentId, int16_t version) {
    for (auto& [ref, uses] : storyUses_) {
        Story* s = storyOf(ref);
        if (!storyShownInDocument(documentId, s)) continue;
        for (int32_t i = 0; i < s->characterRunCount(); ++i) {
            CharacterFormatRecord candidate;
            if (!s->characterFormatOfRun(i, &candidate)) continue;
            candidate.attributes.charFlags =
                uint16_t((candidate.attributes.charFlags | kCharacterFlagNormalSet) & ~kCharacterFlagNormalClear);
            int32_t found;
            // A format record can be shared by runs of other stories, so it is not edited in
            // place; the run is pointed at a matching record, found or added. If none can be had,
            // the run keeps its old one.
            const int32_t record = formatRecords_.findOrAddCharacterFormat(candidate, nullptr, &found);
            if (record < 0) continue;
            int32_t old = s->characterRun(i).record;
            s->characterRunRecord(i) = record;
            // The old use is given back only after the run refers to its new record, since both
            // may be the same record.
            formatRecords_.releaseCharacterUses(&old, 1);
        }
        s->markRunsChanged();
    }
    // Documents of an older version get their character styles corrected too, once, after the
    // runs.
    if (version < kFormatListReadVersion) renormaliseCharacterStyles();
}

// Replaces resource ids by places in the lists, counted from one for styles and from zero for hj
// sets: index 2 becomes 3 for a style and 2 for a set. An id that its list lacks stays as it is.
// It must not be run twice on the same records, as the second pass would take places for ids.
void TextAttributeTables::styleReferencesToPositions() {
    auto position = [](ResourceList* list, int32_t id, int32_t base) -> int64_t {
        if (!list) return -1;
        const int32_t index = list->resourceIndexOfId(id);
        return index < 0 ? -1 : index + base;
    };
    FormatRecords& r = formatRecords_;
    for (int32_t i = 0; i < r.characterRecordCount(); ++i) {
        auto* record = HandleAs<CharacterFormatRecord>(r.characterRecords()) + i;
        if (int64_t p = position(characterStyles_, record->styleId, 1); p >= 0) record->styleId = int32_t(p);
    }
    for (int32_t i = 0; i < r.paragraphRecordCount(); ++i) {
        auto* record = HandleAs<ParagraphFormatRecord>(r.paragraphRecords()) + i;
        if (int64_t p = position(paragraphStyles_, record->styleId, 1); p >= 0) record->styleId = int32_t(p);
        if (int64_t p = position(hjSets_, record->attributes.hjSetId, 0); p >= 0)
            record->attributes.hjSetId = int16_t(p);
    }
}

int32_t TextAttributeTables::detachTextFromFile() {
    // Cleared first, so that the code answered belongs to this operation and not to an earlier
    // one.
    clearLastError();
    textBuffers_->detachAllFromFile();
    return lastErrorCode();
}

// The tables take ownership. Passing the handle already held keeps it, and null just drops the old
// data.
void TextAttributeTables::setStoredData(Handle data) {
    if (data != storedData_) HandleDisposeClear(&storedData_);
    storedData_ = data;
}

// Made on first request and owned by the tables, so the pointer must not be deleted or outlive
// them.
TextTablesAccessor* TextAttributeTables::accessor() {
    if (!accessor_) accessor_ = std::make_unique<TextTablesAccessor>(this);
    return accessor_.get();
}

// The handle stays the property of the tables, and a later set with different data disposes it.
Handle TextTablesAccessor::get() const { return tables_->storedData(); }
void TextTablesAccessor::set(Handle data) { tables_->setStoredData(data); }
