/*
 * Resolves a text box to its story and moves a whole chain of boxes from one story to another. A
 * box's story is found by asking each live set of text attribute tables, and a prototype item is
 * first replaced by the prototype text box. A relink with undo cleans the old story of anchored
 * items, records what the chain showed, then attaches, detaches and links. Undo and redo go
 * through relinkChainToStory, which does the same move without recording and tells the item and
 * its composition.
 */
#include "text/stories/box_stories.h"

#include <vector>

#include "document/document_record.h"
#include "document/item_notification.h"
#include "items/anchored_items.h"
#include "items/item_object.h"
#include "items/prototype_items.h"
#include "text/stories/story_hold.h"
#include "text/stories/story_reasons.h"
#include "text/text_attribute_tables.h"
#include "text/text_composition.h"
#include "undo/box_contents.h"
#include "undo/undo_stack.h"

namespace {

// The characters that carry an anchored item in the text.
constexpr int32_t kAnchoredItemCharacters = 3;
constexpr int16_t kAnchoredItemUndoGroup = 9;

ItemObject* storyHolderOf(ItemObject* item) {
    if (item && isPrototypeItem(prototypeItems(), item)) return &prototypeItems().textBox;
    return item;
}

// The first box of the chain; the walk is bounded so that a damaged chain cannot hang it.
ItemObject* firstBox(ItemObject* box) { return firstBoxOfChain(box); }

// Every box of the chain shows the story; the first holds it under the chain's reason.
void linkChain(TextAttributeTables* tables, ItemObject* first, StoryRef story) {
    int steps = 0;
    for (ItemObject* b = first; b && steps < 1 << 20; b = b->nextBox, ++steps) tables->linkItem(b, story);
}

}  // namespace

// The kind is not tested for a prototype item, as its holder is already the prototype text box.
// The first tables that know the holder decide.
StoryRef storyRefOfTextBox(ItemObject* item) {
    const bool prototype = item && isPrototypeItem(prototypeItems(), item);
    ItemObject* holder = storyHolderOf(item);
    if (!holder || (!prototype && holder->kind != kItemTextBox)) return StoryRef();
    for (TextAttributeTables* tables : liveTextAttributeTables())
        if (StoryRef ref = tables->storyOfItem(holder)) return ref;
    return StoryRef();
}

bool textBoxShowsStory(ItemObject* item, const Story* story) {
    if (!item || item->kind != kItemTextBox || !story) return false;
    return storyOf(storyRefOfTextBox(item)) == story;
}

void removeSpecialRunItems(ItemObject* box) {
    Story* s = storyOf(storyRefOfTextBox(box));
    if (!s) return;
    int32_t end = s->characterCount();
    int32_t p = 0;
    for (int guard = 0; guard < 1 << 20; ++guard) {
        uint32_t found = 0;
        // After a removal p stays where it is, because the following text has moved up to it. With
        // an anchor of three characters at 10 and end 50, the next search starts at 10 with end
        // 47.
        if (!s->nextRunBoundary(&p, 1, kRunClassAnchoredItem, &found, end) || p < 0 || p >= end) return;
        const int32_t next = s->skipSpecialRuns(p + 1, 1, kMatchPayload);
        // The anchor's first character carries the item's number.
        ItemObject* item = findAnchoredItemAt(s, p, box);
        // An anchor without an item keeps its characters. The search moves on by at least one
        // character, or it would find the same anchor again.
        if (!item) {
            p = std::max(next, p + 1);
            continue;
        }
        // The anchor's characters: at most three, all of the anchored class.
        int32_t count = 0;
        while (count < kAnchoredItemCharacters && p + count < s->characterCount()) {
            int32_t start;
            if (s->runClass(s->runAtPosition(p + count, &start, true)) != kRunClassAnchoredItem) break;
            ++count;
        }
        // The characters and the item go in one undo group, so the two removals are recorded
        // together.
        beginUndoGroup(kAnchoredItemUndoGroup, 0, item);
        s->deleteText(p, count);
        // With its characters gone the item leaves its host's count and its spread.
        deleteItemRemovingAnchor(item);
        endUndoGroup();
        end -= count;
    }
}

bool linkBoxToStory(const StoryRef* holder, ItemObject* box) {
    if (!holder || !box) return false;
    const StoryRef next = *holder;
    // A prototype item of another kind would resolve to the prototype text box's story; the kind
    // test leaves old null for it.
    const StoryRef old = box->kind == kItemTextBox ? storyRefOfTextBox(box) : StoryRef();
    Story* nextStory = storyOf(next);
    if (!nextStory || nextStory->tables()->storyHasAnchoredRuns(nextStory) || next == old) return false;
    TextAttributeTables* tables = nextStory->tables();
    Story* oldStory = storyOf(old);

    beginUndoAction(kStoryRelinkUndoKind, 0);
    // This must come before the relink: removeSpecialRunItems finds the story through the box, and
    // afterwards that would be the new one.
    if (undoState() < 1 && oldStory && oldStory->characterCount() > 0) removeSpecialRunItems(box);
    // The constructor takes hold of the story the box shows at this moment, so the record is made
    // while the chain is still on the old one.
    UndoRecord* record = new StoryRelinkUndo(box);
    pushUndoRecord(record);
    ItemObject* first = firstBox(box);
    tables->attachStory(next, kReasonBoxChain, first);
    if (oldStory) oldStory->tables()->detachStory(old, kReasonBoxChain, first);
    linkChain(tables, first, next);
    endUndoGroupImpl();
    endUndoAction();
    return true;
}

// ---- Undo ----

StoryRelinkUndo::StoryRelinkUndo(ItemObject* box)
    : DocumentKindUndoRecord(kStoryRelinkUndoKind, 0), documentId_(box->itemDocumentId()), box_(box),
      itemId_(box->itemId) {
    before_ = newStoryHandle(storyOf(storyRefOfTextBox(box)));
}

StoryRelinkUndo::~StoryRelinkUndo() = default;

void StoryRelinkUndo::finish() {
    setFlagBits(kFinishedFlag, true);
    ItemObject* box = box_.resolve();
    Story* s = box ? storyOf(storyRefOfTextBox(box)) : nullptr;
    // A story already held in after_ is kept, so a second call does not change the target of redo.
    if (s && !after_) after_ = newStoryHandle(s);
}

bool relinkChainToStory(ItemObject* box, Story* target, bool keepComposition) {
    if (!box || !target) return false;
    ItemObject* first = firstBox(box);
    TextAttributeTables* tables = target->tables();
    Story* current = storyOf(storyRefOfTextBox(box));
    if (current == target) return true;
    // Nothing may change the box's story or its document while the box moves over; the
    // story is held so that its last detach cannot destroy it under the guard.
    StoryHold keep(current);
    ListenerRegistry* storyRegistry = current ? &current->listeners() : nullptr;
    DocumentRecord* document = documentOfItem(box);
    // The address of this local goes to every open and close below, so it has to live until both
    // registries are closed. They close in the reverse order.
    int guard = 0;
    if (storyRegistry) ScopedValueOpen(*storyRegistry, &guard);
    if (document) ScopedValueOpen(document->lockRegistry, &guard);
    tables->attachStory(target->ref(), kReasonBoxChain, first);
    if (current) current->tables()->detachStory(current->ref(), kReasonBoxChain, first);
    linkChain(tables, first, target->ref());
    // The change is announced while both guards are open; the composition is invalidated only
    // after they are closed.
    if (!keepComposition) notifyItemChange(box, kItemChangedEvent, 0);
    if (document) ScopedValueClose(document->lockRegistry, &guard);
    if (storyRegistry) ScopedValueClose(*storyRegistry, &guard);
    if (!keepComposition) invalidateComposition(box, 0);
    return true;
}

bool StoryRelinkUndo::relinkTo(const StoryHandle* handle) {
    ItemObject* box = box_.resolve();
    return relinkChainToStory(box, handle ? handle->story() : nullptr, false);
}

void StoryRelinkUndo::undoBody(int16_t) {
    // The story to redo must be caught before the chain goes back. Afterwards the box shows the
    // earlier story, and after_ would hold that one.
    if (!after_) finish();
    succeeded_ = relinkTo(before_.get());
}

void StoryRelinkUndo::redoBody() { succeeded_ = relinkTo(after_.get()); }
