/*
 * Joins, cuts and rebuilds chains of linked text boxes, and makes linking and unlinking undoable.
 * A chain is its previousBox/nextBox links plus one story, attached to the first box and linked to
 * the later ones, so the links are changed first and the story is then handed along them. The
 * WithUndo functions open a group, let its record snapshot both boxes while the old links stand,
 * and then change the chain. Undo applies the snapshots, which find the boxes again by key; redo
 * runs the plain join or cut once more.
 */
#include "undo/text_link_records.h"

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

#include "document/current_document.h"
#include "document/document_operations.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/item_notification.h"
#include "document/layout_view.h"
#include "items/anchored_items.h"
#include "items/document_switch.h"
#include "items/item_object.h"
#include "items/item_reference.h"
#include "items/item_stories.h"
#include "items/text_box_item.h"
#include "text/editing/text_box_chains.h"
#include "text/text_attribute_tables.h"
#include "text/text_composition.h"
#include "undo/item_snapshot.h"
#include "undo/page_undo_records.h"
#include "undo/undo_stack.h"

namespace {

// The event that tells a box's listeners its text changed.
constexpr int32_t kBoxTextEvent = 16;
// The flag of the page deletion that takes back pages added for linked text.
constexpr int16_t kLinkedTextPages = 16;

ItemObject* textBoxOf(const ItemKey& key) {
    ItemObject* item = resolveItemKey(key);
    return item && item->kind == kItemTextBox ? item : nullptr;
}

// The guard ends the walk after 1 << 20 steps, so links that run in a ring cannot hang it. The box
// must not be null.
ItemObject* lastBoxOfChain(ItemObject* box) {
    for (int guard = 0; box->nextBox && guard < 1 << 20; ++guard) box = box->nextBox;
    return box;
}

}  // namespace

namespace {

TextAttributeTables* tablesOfBox(const ItemObject* box) {
    const DocumentRecord* document = box ? openDocumentOfId(box->itemDocumentId()) : nullptr;
    return document ? documentTextAttributeTables(*document) : nullptr;
}

// Read from the chain's head, the one box that restoreChainStory attaches, so the answer can
// change as soon as the links do.
Story* chainStory(ItemObject* box) {
    ItemObject* first = firstBoxOfChain(box);
    TextAttributeTables* tables = tablesOfBox(first);
    return tables ? storyOf(tables->storyOfItem(first)) : nullptr;
}

// The chain's links alone; the stories are the callers' business.
void cutChainBefore(ItemObject* box) {
    if (!box || !box->previousBox) return;
    if (box->previousBox->nextBox == box) box->previousBox->nextBox = nullptr;
    box->previousBox = nullptr;
}

void joinBoxes(ItemObject* first, ItemObject* second) {
    if (!first || !second || first == second) return;
    // Both cuts come before the new links, so that no box outside the new chain still points into
    // it. Joining A to C in A-B and C-D gives A-C-D and leaves B alone.
    if (first->nextBox) cutChainBefore(first->nextBox);
    cutChainBefore(second);
    first->nextBox = second;
    second->previousBox = first;
}

}  // namespace

void restoreChainStory(ItemObject* first, Story* story) {
    TextAttributeTables* tables = tablesOfBox(first);
    if (!first || !story || !tables || story->tables() != tables) return;
    const StoryRef ref = story->ref();
    // A box that was a later one until now shows the story without being attached to it, so an
    // equal ref is not enough: the head needs the attachment as well.
    if (tables->storyOfItem(first) != ref || !tables->itemIsAttached(first)) {
        if (tables->itemIsAttached(first)) tables->detachStory(tables->storyOfItem(first), kReasonBoxChain, first);
        tables->attachStory(ref, kReasonBoxChain, first);
    }
    int guard = 0;
    // Stops when the chain leads back to its head. A later box attached to a different story, such
    // as the head of a chain just joined on, gives that one up before it is linked to this one.
    for (ItemObject* box = first->nextBox; box && box != first && guard < 1 << 20; box = box->nextBox, ++guard) {
        if (tables->itemIsAttached(box)) {
            if (tables->storyOfItem(box) == ref) continue;
            tables->detachStory(tables->storyOfItem(box), kReasonBoxChain, box);
        }
        tables->linkItem(box, ref);
    }
}

void breakTextChainBefore(ItemObject* box) {
    if (!box || !box->previousBox) return;
    // Asked before the cut, since afterwards the box is its own head and the old chain can no
    // longer be reached from it.
    const bool showedStory = chainStory(box) != nullptr;
    cutChainBefore(box);
    TextAttributeTables* tables = tablesOfBox(box);
    if (!showedStory || !tables) return;
    // The boxes cut off start out empty.
    if (Story* fresh = storyOf(tables->createStory(false, kReasonBoxChain, nullptr, nullptr))) {
        // The box is attached before the null item that the story was created with is detached, so
        // the new story has a holder throughout.
        restoreChainStory(box, fresh);
        tables->detachStory(fresh->ref(), kReasonBoxChain, nullptr);
    }
}

void joinTextBoxes(ItemObject* first, ItemObject* second) {
    if (!first || !second || first == second) return;
    joinBoxes(first, second);
    ItemObject* head = firstBoxOfChain(first);
    if (Story* story = chainStory(head)) restoreChainStory(head, story);
}

TextLinkSnapshot makeLinkSnapshot(ItemObject* box) { return makeLinkSnapshot(box, box ? box->previousBox : nullptr); }

TextLinkSnapshot makeLinkSnapshot(ItemObject* box, ItemObject* previous) {
    TextLinkSnapshot s;
    if (!box) return s;
    s.previous = itemKeyOf(previous);
    s.box = itemKeyOf(box);
    s.next = itemKeyOf(box->nextBox);
    s.start = boxTextStart(box, 0);
    s.previousStart = previous ? boxTextStart(previous, 0) : -1;
    s.nextStart = s.next.owner && s.next.itemId ? boxTextStart(box->nextBox, 0) : -1;
    if (Story* story = chainStory(box)) s.story = newStoryHandle(story);
    return s;
}

// With A-B-C and B given, taking it out leaves A-C and B alone, while cutting leaves A alone and
// B-C. Either way B becomes a first box, so its line list goes back to 0 without overflow lines.
void detachFromChain(ItemObject* box, int16_t side) {
    if (!box) return;
    if (side == kTakeBoxOutOfChain) {
        ItemObject* previous = box->previousBox;
        ItemObject* next = box->nextBox;
        if (previous && previous->nextBox == box) previous->nextBox = next;
        if (next && next->previousBox == box) next->previousBox = previous;
        box->nextBox = nullptr;
    } else {
        cutChainBefore(box);
    }
    box->previousBox = nullptr;
    if (TextBoxItem* textBox = asTextBox(box)) {
        textBox->lines.settingWord = 0;
        textBox->lines.state = kLineListFirstOfChain;
        textBox->lines.overflowLinesA = textBox->lines.overflowLinesB = 0;
    }
}

namespace {

// The anchored items whose anchors lie in the box's text, [start, end) of the story,
// that stand in the runs of other boxes (a cut moves the cut part's items onto the part
// that keeps the text) go back before the box, in anchor order.
void returnAnchoredItems(ItemObject* box, const std::vector<ItemObject*>& holders, const Story* story,
                         int32_t start, int32_t end) {
    if (!box || !story || start <= 0) return;
    // Gathered first and moved afterwards, because a move changes the runs being walked here.
    std::vector<std::pair<int32_t, ItemObject*>> items;
    for (ItemObject* holder : holders) {
        if (!holder || holder == box) continue;
        for (ItemObject* item : anchoredRunOf(holder)) {
            const int32_t at = anchorPositionInStory(story, item);
            if (at >= start && at < end && at < story->characterCount()) items.push_back({at, item});
        }
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [at, item] : items) moveAnchoredItemToHost(item, box);
}

// The boxes of the box's chain.
std::vector<ItemObject*> chainBoxes(ItemObject* box) {
    std::vector<ItemObject*> out;
    for (ItemObject* b = firstBoxOfChain(box); b && out.size() < 1 << 20; b = b->nextBox) out.push_back(b);
    return out;
}

// The anchored items of the box's saved text come back before it from wherever in its
// chain (or in the chain it was taken from) they stand.
void returnSnapshotAnchoredItems(const TextLinkSnapshot& snapshot, ItemObject* box, ItemObject* former) {
    if (!snapshot.story || !box->previousBox) return;
    std::vector<ItemObject*> holders = chainBoxes(box);
    if (former) holders.push_back(former);
    // The box's text ends where the next box began: 120 and 300 cover positions 120 to 299. With
    // no later start the range is open, and the story's character count bounds it.
    const int32_t end = snapshot.nextStart > snapshot.start ? snapshot.nextStart : INT32_MAX;
    returnAnchoredItems(box, holders, snapshot.story->story(), snapshot.start, end);
}

// The box shows its text from the start again. Its lines and glyph items were set from
// another start, so they go and the box waits to be composed.
void restoreTextStart(ItemObject* box, int32_t start) {
    TextBoxItem* textBox = asTextBox(box);
    if (!textBox || start < 0 || textBox->lines.settingWord == start) return;
    textBox->lines.settingWord = start;
    textBox->lines.empty();
    textBox->lines.clearGlyphs();
    textBox->compositionInvalid = 1;
}

}  // namespace

// Links come first, then the text start, the anchored items and the story. Unless `final` is set,
// a box with neighbours may not get its story yet, because the record has more snapshots to apply.
bool applyLinkSnapshot(const TextLinkSnapshot& snapshot, bool final) {
    ItemObject* previous = textBoxOf(snapshot.previous);
    ItemObject* box = textBoxOf(snapshot.box);
    ItemObject* next = textBoxOf(snapshot.next);
    if (!box) return false;
    ItemObject* former = nullptr;
    const bool moved = box->previousBox != previous;
    if (moved) {
        // A box whose text began inside the story leaves with the boxes after it; one that
        // began the story leaves alone.
        former = box->previousBox;
        // Undoing a link of B-C behind A: B began its story at 0, so it leaves alone and A-C close
        // up for a moment; the branch for the next box then fetches C back behind B. Had B begun
        // at 120, C would have left with it.
        if (former && snapshot.start != 0) detachFromChain(box, kCutChainBeforeBox);
        else if (former || box->nextBox) detachFromChain(box, kTakeBoxOutOfChain);
        if (previous) joinBoxes(previous, box);
    }
    restoreTextStart(box, box->previousBox ? snapshot.start : 0);
    if (next && box->nextBox != next) {
        // Taken before the links change, to keep the next box's own next box. The inner call then
        // finds both neighbours in place and goes no deeper; being final, it gives the story to
        // the whole chain.
        TextLinkSnapshot following = makeLinkSnapshot(next, box);
        // The next box comes back with the story of this box's chain, at its saved start.
        following.story = snapshot.story;
        following.previousStart = snapshot.start;
        if (snapshot.nextStart >= 0) following.start = snapshot.nextStart;
        cutChainBefore(next);
        joinBoxes(box, next);
        const bool applied = applyLinkSnapshot(following, true);
        returnSnapshotAnchoredItems(snapshot, box, former);
        return applied;
    }
    // A box that kept its place keeps its items.
    if (moved) returnSnapshotAnchoredItems(snapshot, box, former);
    if (final || (!box->previousBox && !box->nextBox)) {
        if (snapshot.story) restoreChainStory(firstBoxOfChain(box), snapshot.story->story());
        notifyItemChange(box, kBoxTextEvent, 1);
    }
    return true;
}

// The link record.

TextLinkRecord::TextLinkRecord(int16_t kind, int16_t detail, ItemObject* item) : ItemUndoRecord(kind, detail, item) {}

// The last box, its page and the page count must describe the state before the change, because
// deleteAddedPages measures against them.
void TextLinkRecord::capture(const TextLinkDescriptor& d) {
    first_ = makeLinkSnapshot(d.first);
    second_ = makeLinkSnapshot(d.second);
    ItemObject* last = d.second ? lastBoxOfChain(d.second) : nullptr;
    lastBox_ = itemKeyOf(last);
    lastPage_ = static_cast<int16_t>(itemPageNumber(last));
    documentId_ = last ? last->itemDocumentId() : currentDocumentId();
    const DocumentRecord* document = openDocumentOfId(documentId_);
    masterPages_ = d.view && d.view->showingMaster;
    pageCount_ = static_cast<int16_t>(document ? lastPageNumber(*document, masterPages_) : 0);
}

UndoHistory* TextLinkRecord::history() const { return undoHistoryOf(openDocumentOfId(documentId_)); }

void TextLinkRecord::deleteAddedPages() {
    DocumentRecord* document = openDocumentOfId(documentId_);
    if (!document) return;
    // With 5 pages and the last box on page 3 at capture, 7 pages now mean 2 added, and pages 4 to
    // 5 go. A count that did not grow deletes nothing.
    const int32_t added = lastPageNumber(*document, masterPages_) - pageCount_;
    if (added > 0) DeletePages(*document, lastPage_ + 1, lastPage_ + added, kLinkedTextPages);
}

// The first snapshot is not final, as the second box may still hang behind the first; the second
// one takes that box away and gives it its own story. Pages are deleted only once the boxes are
// back.
void TextLinkRecord::undoBody(int16_t flag) {
    applyLinkSnapshot(first_, false);
    applyLinkSnapshot(second_, true);
    deleteAddedPages();
    ItemUndoRecord::undoBody(flag);
}

void TextLinkRecord::redoBody() {
    ItemObject* first = textBoxOf(first_.box);
    ItemObject* second = textBoxOf(second_.box);
    if (first && second) joinTextBoxes(first, second);
    ItemUndoRecord::redoBody();
}

// The unlink record.

void TextUnlinkRecord::capture(const TextLinkDescriptor& d) {
    TextLinkRecord::capture(d);
    cutBox_ = itemKeyOf(d.cut);
}

// The first two calls rebuild the links, beginning with the second box, whose snapshot puts it
// back behind the first. The two final calls then hand out the story along the finished chain.
void TextUnlinkRecord::undoBody(int16_t flag) {
    applyLinkSnapshot(second_, false);
    applyLinkSnapshot(first_, false);
    applyLinkSnapshot(first_, true);
    applyLinkSnapshot(second_, true);
    deleteAddedPages();
    ItemUndoRecord::undoBody(flag);
}

void TextUnlinkRecord::redoBody() {
    // When the cut box cannot be found, the cut falls behind the second box instead.
    if (ItemObject* cut = textBoxOf(cutBox_)) breakTextChainBefore(cut);
    else if (ItemObject* second = textBoxOf(second_.box)) breakTextChainBefore(second->nextBox);
    ItemUndoRecord::redoBody();
}

// The operations.

void linkTextBoxesWithUndo(ItemObject* first, ItemObject* second) {
    if (!first || !second) return;
    // The record is filled between opening the group and joining, since its snapshots need the old
    // neighbours. Without a record the boxes are joined all the same.
    const int16_t made = beginUndoGroup(kTextLinkKind, 0, first);
    if (auto* record = made ? dynamic_cast<TextLinkRecord*>(currentUndoRecord()) : nullptr)
        record->capture({nullptr, first, second, nullptr});
    joinTextBoxes(first, second);
    endUndoGroup();
}

void unlinkTextBoxWithUndo(ItemObject* box) {
    // A first box has nothing before it to cut, so no group is opened. The previous box is
    // captured here before the cut clears that link.
    if (!box || !box->previousBox) return;
    const int16_t made = beginUndoGroup(kTextUnlinkKind, 0, box);
    if (auto* record = made ? dynamic_cast<TextUnlinkRecord*>(currentUndoRecord()) : nullptr)
        record->capture({nullptr, box->previousBox, box, box});
    breakTextChainBefore(box);
    endUndoGroup();
}
