/*
 * Runs undo and redo of a recorded change as a fixed sequence: ask the modules, enter the phase,
 * prepare, do the body, leave the phase, mark the record done or undone. Each subclass wraps the
 * phase hooks of its base: one switches to the record's document and back, the next also saves and
 * reapplies the scroll, page set and text selection of that document's views. The view lists work
 * as a pair, so each step saves the present state into one list before applying the other. Views,
 * stories and items are looked up again at use, since they may have gone since the capture.
 */
#include "undo/kind_undo_record.h"

#include <algorithm>

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/layout_view.h"
#include "document/view_control.h"
#include "document/view_pages.h"
#include "document/view_registry.h"
#include "items/current_item.h"
#include "items/document_items.h"
#include "items/item_object.h"
#include "modules/hook_bus.h"
#include "text/editing/text_selection.h"
#include "text/stories/box_stories.h"
#include "text/stories/story.h"
#include "toolbox/narrowing.h"
#include "toolbox/object_refs.h"
#include "undo/undo_commands.h"
#include "undo/undo_kinds.h"

namespace {
// The flag bit travels inside the index itself, so one argument names the document and asks for a
// temporary switch. The cast to unsigned keeps the OR to 16 bits.
DocumentIndex lightSwitch(DocumentIndex index) {
    return static_cast<DocumentIndex>(static_cast<uint16_t>(index) | kTemporarySwitchBit);
}

// The handle is tested before storyOf looks through it, because a saved story may have been
// disposed of between capture and use.
bool storyIsThere(Handle story) { return story && HandleIsValid(story) && storyOf(story); }

void captureViewState(ViewState& entry, const LayoutView& view, int32_t flags) {
    entry.spread = view.masterPage;
    if (flags & kCaptureSelection) {
        entry.story = Handle{};
        // A start of -1 marks an entry without a selection; applySelections skips it.
        entry.selectionStart = entry.selectionEnd = -1;
        ItemObject* item = view.currentItem();
        if (item && item->kind == kItemTextBox)
            if (Handle story = storyRefOfTextBox(item); storyIsThere(story)) {
                entry.story = story;
                entry.selectionStart = storyOf(story)->selectionStart();
                entry.selectionEnd = storyOf(story)->selectionEnd();
            }
    }
    entry.horizontalScroll = view.horizontalScroll;
    entry.verticalScroll = view.verticalScroll;
}

DocumentRecord* openDocumentOf(DocumentId id) {
    if (!documentTableBuilt()) return nullptr;
    const DocumentTable& table = documentTable();
    const DocumentIndex index = table.documentIndexOfId(id);
    return index >= 0 && table.isValidDocumentIndex(index) ? table.documentAtIndex(index) : nullptr;
}
}  // namespace

// When the document is not open, only the id is stored and entries from an earlier capture stay as
// they were. Scroll and page set are saved whatever the flags say; the flags govern the modified
// state and the selection. The unnamed bool has no effect.
void captureViews(ViewStateList& list, DocumentId owner, bool, int32_t flags) {
    list.documentId = owner;
    DocumentRecord* document = openDocumentOf(owner);
    if (!document) return;
    if (flags & kCaptureModifiedState) list.modifiedState = document->modifiedState;
    list.entries.clear();
    for (LayoutView* view : viewRegistry().views()) {
        if (view->documentId() != owner) continue;
        ViewState entry;
        entry.view = viewHandle(view);
        captureViewState(entry, *view, flags);
        list.entries.push_back(entry);
    }
    // The items made after the first capture are the ones an undone step lays out again.
    if (list.itemIdMark == 0)
        if (DocumentItems* items = document->documentItemSet()) list.itemIdMark = items->idCounter();
}

void captureViewsOf(ViewStateList& list, DocumentId owner) { captureViews(list, owner, false, kCaptureEverything); }

void applyViews(const ViewStateList& list, bool switchPageSets) {
    if (!openDocumentOf(list.documentId)) return;
    for (const ViewState& entry : list.entries) {
        LayoutView* view = lookupLayoutView(entry.view);
        // A view closed since the capture, or now showing another document, is left alone.
        if (!view || view->documentId() != list.documentId) continue;
        bool changed = false;
        if (view->masterPage != entry.spread) {
            // The saved scroll belongs to the saved page set, so a view that may not switch keeps
            // its scroll too.
            if (!switchPageSets) continue;
            // showMasterPage switches to the view's document for the change.
            showMasterPage(*view, entry.spread, false);
            changed = true;
        }
        if (view->horizontalScroll != entry.horizontalScroll || view->verticalScroll != entry.verticalScroll) {
            // scrollViewBy moves by the difference and tells the controls, as a scroll does.
            const int64_t dh = int64_t{view->horizontalScroll} - entry.horizontalScroll;
            const int64_t dv = int64_t{view->verticalScroll} - entry.verticalScroll;
            // The difference of two 32-bit positions can need 33 bits: from 2,000,000,000 to
            // -2,000,000,000 it is 4,000,000,000, beyond int32_t. Such a move sets the positions
            // directly instead of scrolling.
            if (fitsIn<int32_t>(dh) && fitsIn<int32_t>(dv)) {
                scrollViewBy(*view, static_cast<int32_t>(dh), static_cast<int32_t>(dv), nullptr, 0);
            } else {
                view->horizontalScroll = entry.horizontalScroll;
                view->verticalScroll = entry.verticalScroll;
            }
            changed = true;
        }
        if (changed) {
            viewControlsBroadcast9(*view);
            view->documentRefresh();
        }
    }
}

void applySelections(const ViewStateList& list) {
    if (!openDocumentOf(list.documentId)) return;
    for (const ViewState& entry : list.entries) {
        if (!storyIsThere(entry.story) || entry.selectionStart < 0) continue;
        // A story shortened since keeps its selection within its text.
        const int32_t length = storyOf(entry.story)->characterCount();
        // The start is cut to the length first, which gives clamp a valid range. With 10
        // characters left, a saved 8 to 14 becomes 8 to 10, and 12 to 14 becomes an insertion
        // point at 10.
        const int32_t start = std::min(entry.selectionStart, length);
        const int32_t end = std::clamp(entry.selectionEnd, start, length);
        setStorySelection(entry.story, start, end, 1);
    }
    // Runs even when no selection was put back, since it depends on the id mark alone.
    noteChangedItemsFrom(list.itemIdMark, list.documentId);
}

void ItemReplacementNotice::addItems(ItemObject* before, ItemObject* after) {
    if (before) before_[before->itemId] = before;
    if (after) after_[after->itemId] = after;
}

void ItemReplacementNotice::clear() {
    before_.clear();
    after_.clear();
}

// Hands the modules two parallel arrays led by the items from before. If ids 5 and 8 were there
// before and 5 and 9 after, the block lists 5 with its new item and 8 with 0; 9 is not passed.
void ItemReplacementNotice::notify(int16_t hook) const {
    std::vector<int32_t> ids;
    std::vector<uint32_t> afterItems;
    for (const auto& [id, item] : before_) {
        ids.push_back(id);
        auto it = after_.find(id);
        afterItems.push_back(it == after_.end() ? 0 : ObjectRefOf(it->second));
    }
    ItemReplacementBlock block;
    block.count = static_cast<int32_t>(ids.size());
    // References are taken only once both vectors are full, as further growth could move their
    // storage. They are released below before the vectors die.
    block.ids = ids.empty() ? 0 : ObjectRefOf(ids.data());
    block.afterItems = afterItems.empty() ? 0 : ObjectRefOf(afterItems.data());
    callHookHandlers(kHookAllModules, hook, &block, 0, nullptr);
    if (block.ids) ObjectRefRelease(ids.data());
    if (block.afterItems) ObjectRefRelease(afterItems.data());
}

KindUndoRecord::KindUndoRecord(int16_t kind, int16_t detail)
    : UndoRecord(kind), kind_(kind), detail_(detail) {}

void KindUndoRecord::beforeUndo(int16_t) {
    phaseFlags_ |= kUndoPhaseBit;
    stepDone_ = 0;
}
// Handlers of the phase hook run on both sides of the body and tell the two calls apart by this
// value: 0 before, 1 after.
void KindUndoRecord::undoBody(int16_t) { stepDone_ = 1; }
void KindUndoRecord::afterUndo(int16_t) { phaseFlags_ &= ~kUndoPhaseBit; }
void KindUndoRecord::beforeRedo() {
    phaseFlags_ |= kRedoPhaseBit;
    stepDone_ = 0;
}
void KindUndoRecord::redoBody() { stepDone_ = 1; }
void KindUndoRecord::afterRedo() { phaseFlags_ &= ~kRedoPhaseBit; }

// Returns false when a handler set the block's veto.
bool KindUndoRecord::askModules(int16_t hook) {
    UndoPhaseBlock block;
    ItemObject* item = recordItem();
    block.item = item ? ObjectRefOf(item) : 0;
    block.kind = kind_;
    block.detail = detail_;
    block.stepDone = stepDone_;
    callHookHandlers(kHookAllModules, hook, &block, 0, nullptr);
    return block.veto == 0;
}

// Between the phases modules are told; they cannot refuse there.
void KindUndoRecord::tellModules(int16_t hook) { askModules(hook); }

bool KindUndoRecord::applyUndo(int16_t flag) {
    if (!askModules(kHookWillUndo)) return false;
    // Modules asked above still saw this bit in the detail; the phase calls below see it cleared.
    detail_ = static_cast<int16_t>(detail_ & ~kDetailUndoneBit);
    if (!canUndo()) return false;
    beforeUndo(flag);
    if (!prepareUndo(flag)) {
        // beforeUndo has already set the phase and, in subclasses, switched documents, so a failed
        // prepare must still run afterUndo. The done state stays unchanged.
        afterUndo(flag);
        return false;
    }
    tellModules(kHookUndoPhase);
    undoBody(flag);
    tellModules(kHookUndoPhase);
    afterUndo(flag);
    // Changes only after the phase has ended, so a refused step leaves the record ready to be
    // tried again.
    setDone(false);
    return true;
}

bool KindUndoRecord::applyRedo() {
    if (!askModules(kHookWillRedo)) return false;
    if (!canRedo()) return false;
    beforeRedo();
    if (!prepareRedo()) {
        afterRedo();
        return false;
    }
    tellModules(kHookRedoPhase);
    redoBody();
    tellModules(kHookRedoPhase);
    afterRedo();
    setDone(true);
    return true;
}

bool KindUndoRecord::describe(bool forUndo, std::string& text) const {
    text.clear();
    return forUndo ? undoKindText(kind_, 0, text) : redoKindText(kind_, 0, text);
}

// Takes the document current at construction, so the record must be made while the changed
// document is current.
DocumentKindUndoRecord::DocumentKindUndoRecord(int16_t kind, int16_t detail)
    : KindUndoRecord(kind, detail), recordIndex_(currentDocumentIndex) {}

void DocumentKindUndoRecord::enterDocument() {
    // There is one saved index, so enter and leave must come in pairs and cannot nest.
    savedIndex_ = currentDocumentIndex;
    if (recordIndex_ != savedIndex_) switchToDocumentIndex(lightSwitch(recordIndex_));
}

void DocumentKindUndoRecord::leaveDocument() {
    // Compares with the index current now, so a body that itself switched documents is also
    // brought back.
    if (currentDocumentIndex != savedIndex_) switchToDocumentIndex(lightSwitch(savedIndex_));
}

void DocumentKindUndoRecord::beforeUndo(int16_t flag) {
    KindUndoRecord::beforeUndo(flag);
    enterDocument();
}
// Mirrors beforeUndo: the document is left first, then the base ends the phase.
void DocumentKindUndoRecord::afterUndo(int16_t flag) {
    leaveDocument();
    KindUndoRecord::afterUndo(flag);
}
void DocumentKindUndoRecord::beforeRedo() {
    KindUndoRecord::beforeRedo();
    enterDocument();
}
void DocumentKindUndoRecord::afterRedo() {
    leaveDocument();
    KindUndoRecord::afterRedo();
}

UndoHistory* DocumentKindUndoRecord::history() const {
    if (!documentTableBuilt() || recordIndex_ < 0) return nullptr;
    const DocumentTable& table = documentTable();
    if (!table.isValidDocumentIndex(recordIndex_)) return nullptr;
    return table.documentAtIndex(recordIndex_)->undoHistory;
}

// The item is kept as a key and resolved at each use, so the record holds no pointer to it. With
// no item, the views are captured for document id 0.
ItemUndoRecord::ItemUndoRecord(int16_t kind, int16_t detail, ItemObject* item)
    : DocumentKindUndoRecord(kind, detail), after_(itemKeyOf(item)),
      current_(itemKeyOf(currentItem())) {
    captureViews(beforeViews(), item ? item->itemDocumentId() : 0, false, kCaptureModifiedState | kCaptureSelection);
}

ItemUndoRecord::ItemUndoRecord(int16_t kind, int16_t detail, DocumentItems* itemSet)
    : DocumentKindUndoRecord(kind, detail), current_(itemKeyOf(currentItem())),
      itemSet_(itemSet) {
    captureViews(beforeViews(), itemSet ? itemSet->documentId() : 0, false, kCaptureModifiedState | kCaptureSelection);
}

// Undo keeps where the views are now, for a redo to come back to, and takes them to where
// they were before the change; redo the other way round. The selections go back after the
// body, when the stories it restores are there again.
void ItemUndoRecord::beforeUndo(int16_t flag) {
    DocumentKindUndoRecord::beforeUndo(flag);
    // Must precede applyViews, which would otherwise overwrite the positions a redo returns to.
    // The id comes from the before list, filled at construction; the after list gets its own only
    // here.
    captureViewsOf(afterViews(), beforeViews().documentId);
    applyViews(beforeViews(), true);
}

void ItemUndoRecord::afterUndo(int16_t flag) {
    applySelections(beforeViews());
    DocumentKindUndoRecord::afterUndo(flag);
}

void ItemUndoRecord::beforeRedo() {
    DocumentKindUndoRecord::beforeRedo();
    // Refreshes the before list, so a later undo returns to where the views stand now. Its item id
    // mark, once nonzero, survives this.
    captureViewsOf(beforeViews(), beforeViews().documentId);
    applyViews(afterViews(), true);
}

void ItemUndoRecord::afterRedo() {
    applySelections(afterViews());
    DocumentKindUndoRecord::afterRedo();
}

// Picks the key for the state the document is in as the step starts: after_ while undoing or when
// done and idle, before_ while redoing or when undone.
const ItemKey& ItemUndoRecord::activeReference() const {
    if (undoing() || (!redoing() && isDone())) return after_;
    return before_;
}

ItemObject* ItemUndoRecord::recordItem() const {
    if (ItemObject* item = resolveItemKey(activeReference())) return item;
    // Covers a before_ key that names no live item, so modules are still given the item known by
    // after_ if it exists.
    return resolveItemKey(after_);
}
