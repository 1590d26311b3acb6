#include "text/editing/text_box_chains.h"

#include <algorithm>
#include <vector>

#include "document/document_operations.h"
#include "document/document_pages.h"
#include "document/document_listener.h"
#include "document/document_record.h"
#include "document/item_notification.h"
#include "document/project_object.h"
#include "items/anchored_items.h"
#include "items/document_switch.h"
#include "items/item_copy.h"
#include "items/item_key.h"
#include "items/item_object.h"
#include "items/text_box_item.h"
#include "modules/hook_bus.h"
#include "shared/shared_content_manager.h"
#include "text/composition/recomposition_queue.h"
#include "text/editing/text_selection.h"
#include "text/stories/text_buffer.h"
#include "undo/page_undo_records.h"
#include "text/text_attribute_tables.h"
#include "text/text_composition.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"
#include "undo/item_snapshot.h"
#include "undo/story_text_model.h"
#include "undo/text_link_records.h"
#include "undo/undo_stack.h"

namespace {

// The bits of a box's flag word that a new story clears.
constexpr uint16_t kNewStoryClearedFlags = 0x0007 | 0xF000;
constexpr uint16_t kRegistrationFlags = kBoxRegisteredForPage | kBoxRegisteredOnPage;
// Composition states of a box's line list.
constexpr int16_t kStateComposedAfterLink = kLineListMoved;
constexpr int16_t kStateWaitsForChain = kLineListToRecompose;
constexpr int16_t kStateFirstOfChain = kLineListFirstOfChain;
constexpr int16_t kRecomposeMode = 2;
constexpr int16_t kInvalidateMoved = 3;
constexpr uint16_t kParagraphBreak = 13;
// Walks along a chain stop after this many boxes, so that a damaged chain cannot hang.
constexpr int32_t kChainWalkLimit = 1 << 20;

bool isTextBox(const ItemObject* item) { return item && item->kind == kItemTextBox; }

DocumentRecord* documentOfBox(const ItemObject* box) {
    return box ? openDocumentOfId(box->itemDocumentId()) : nullptr;
}

TextAttributeTables* tablesOfBox(const ItemObject* box) {
    const DocumentRecord* document = documentOfBox(box);
    return document ? documentTextAttributeTables(*document) : nullptr;
}

Story* storyOfBox(const ItemObject* box) {
    TextAttributeTables* tables = tablesOfBox(box);
    return tables ? storyOf(tables->storyOfItem(box)) : nullptr;
}

ItemObject* lastBoxOfChain(ItemObject* box) {
    for (int32_t steps = 0; box && box->nextBox && steps < kChainWalkLimit; ++steps) box = box->nextBox;
    return box;
}

template <class F>
void forEachBoxFrom(ItemObject* box, F f) {
    for (int32_t steps = 0; box && steps < kChainWalkLimit; box = box->nextBox, ++steps) f(box);
}

LineItemList* linesOf(ItemObject* box) {
    TextBoxItem* textBox = asTextBox(box);
    return textBox ? &textBox->lines : nullptr;
}

bool documentIsClosing(const DocumentRecord& document) {
    return document.project && document.project->closing;
}

bool documentRecomposes(const DocumentRecord& document) {
    return !isDocumentReadOnly(document) && !documentIsClosing(document);
}

bool documentIsBusy(const DocumentRecord& document) { return document.lockRegistry.busy != 0; }

// The shared-content manager has the box among its users.
bool sharedContentRefuses(const DocumentRecord& document, const ItemObject* box) {
    return document.project && document.project->sharedContentKnows(box);
}

// Raises a chain hook; true when a module set the cancel word.
bool raiseChainHook(int16_t hook, ItemObject* first, ItemObject* second) {
    ChainHookBlock block;
    block.first = first ? ObjectRefOf(first) : 0;
    block.second = second ? ObjectRefOf(second) : 0;
    callHookHandlers(kHookAllModules, hook, &block, 0, nullptr);
    return block.cancel != 0;
}

// The spread test of the platform: a spread with pages.
bool spreadFlagQuery(const ItemObject* spread, int16_t) {
    return spread && spread->kind == kItemSpread && spreadPageCount(*static_cast<const SpreadRecord*>(spread)) > 0;
}

// The page-item information of the platform, selector 1: the page of its spread the item
// stands on (0-based), so positive for a page other than the spread's first.
int32_t itemPageIndex(const ItemObject* item) {
    const auto* spread = item && item->spreadLink && item->spreadLink->kind == kItemSpread
                             ? static_cast<const SpreadRecord*>(item->spreadLink)
                             : nullptr;
    return spread ? itemPageInSpread(*spread, *item) : 0;
}

// The pending recompositions of one box go to another.
void retargetPendingRecomposition(ItemObject* from, ItemObject* to) {
    if (from && to) replaceQueuedBox(from, to);
}

// Every box of the chain from head shows the story, and only the head holds it: a box
// after the head that holds it too gives its hold back.
void settleChainStory(ItemObject* head, Story* story) {
    TextAttributeTables* tables = tablesOfBox(head);
    if (!head || !story || !tables) return;
    restoreChainStory(head, story);
    forEachBoxFrom(head->nextBox, [&](ItemObject* box) {
        if (!tables->itemIsAttached(box) || tables->storyOfItem(box) != story->ref()) return;
        tables->detachStory(story->ref(), kReasonBoxChain, box);
        tables->linkItem(box, story->ref());
    });
}

// What a chain change does to the chain-head words, the box flags and the page table,
// taken before and after the change so that undo and redo can put either back.
class ChainMarks {
public:
    void capture(DocumentRecord* document, std::initializer_list<ItemObject*> heads) {
        boxes_.clear();
        pages_.clear();
        for (ItemObject* head : heads)
            forEachBoxFrom(head, [&](ItemObject* box) {
                boxes_.push_back({itemKeyOf(box), box->linkValue, uint16_t(box->textBoxFlags & kRegistrationFlags)});
            });
        if (!document) return;
        Handle table = pageTextBoxTable(*document);
        const int32_t n = table ? HandleSize(table) / int32_t(sizeof(ItemObject*)) : 0;
        for (int32_t i = 0; i < n; ++i) pages_.push_back(itemKeyOf(HandleAs<ItemObject*>(table)[i]));
        documentId_ = document->documentId;
    }
    void apply() const {
        for (const BoxMarks& marks : boxes_) {
            ItemObject* box = resolveItemKey(marks.box);
            if (!box) continue;
            box->linkValue = marks.chainHead;
            box->textBoxFlags = uint16_t((box->textBoxFlags & ~kRegistrationFlags) | marks.flags);
        }
        DocumentRecord* document = openDocumentOfId(documentId_);
        Handle table = document ? pageTextBoxTable(*document) : nullptr;
        const int32_t n = table ? HandleSize(table) / int32_t(sizeof(ItemObject*)) : 0;
        for (int32_t i = 0; i < n && i < int32_t(pages_.size()); ++i)
            HandleAs<ItemObject*>(table)[i] = resolveItemKey(pages_[size_t(i)]);
    }

private:
    struct BoxMarks {
        ItemKey box;
        int32_t chainHead;
        uint16_t flags;
    };
    std::vector<BoxMarks> boxes_;
    std::vector<ItemKey> pages_;
    int32_t documentId_ = -1;
};

// ---- Cutting ----

struct ChainCut {
    ItemObject* cut = nullptr;
    ItemObject* neighbour = nullptr;
    ItemObject* following = nullptr;  // side 0: the box after the one taken out
};

ChainCut chooseCut(ItemObject* box, int16_t side) {
    ChainCut c;
    switch (side) {
        case kTakeBoxOutOfChain:
            c.cut = box;
            c.neighbour = box->previousBox ? box->previousBox : box->nextBox;
            break;
        case kCutChainBeforeBox:
            c.cut = box;
            c.neighbour = box->previousBox;
            break;
        case kCutChainAfterBox:
            c.cut = box->nextBox;
            c.neighbour = box;
            break;
        default: break;
    }
    return c;
}

// The change itself, for the operation and for redo: the links, the chain-head word, the
// registration, the attachment of the story and (newStory) the cut part's new story.
void cutChain(ItemObject* box, int16_t side, int16_t newStory) {
    DocumentRecord* document = documentOfBox(box);
    TextAttributeTables* tables = tablesOfBox(box);
    ChainCut c = chooseCut(box, side);
    if (!c.cut || !c.neighbour) return;
    Story* story = storyOfBox(c.neighbour);
    if (side == kTakeBoxOutOfChain) {
        c.following = box->nextBox;
        if (box->previousBox) {
            box->previousBox->nextBox = box->nextBox;
        } else {
            c.neighbour->linkValue = box->linkValue;
            box->linkValue = 0;
            if (document) moveTextBoxRegistration(*document, box, c.neighbour);
        }
        if (ItemObject* next = box->nextBox) {
            next->previousBox = box->previousBox;
            LineItemList* boxLines = linesOf(box);
            if (LineItemList* nextLines = linesOf(next)) {
                const int32_t first = boxLines ? boxLines->settingWord : 0;
                nextLines->reset();
                nextLines->settingWord = first;
            }
        }
        box->nextBox = nullptr;
        box->previousBox = nullptr;
    } else {
        c.neighbour->nextBox = nullptr;
        c.cut->previousBox = nullptr;
    }
    const int32_t count = boxTextLength(c.cut, 0);
    if (c.cut->anchoredCount > 0 || count == 0) moveAnchoredItemsBefore(c.cut, c.neighbour, count == 0);
    retargetPendingRecomposition(c.cut, c.neighbour);
    if (tables) tables->moveItemToStory(c.cut, c.neighbour);
    if (story && tables) {
        const LineItemList* cutLines = linesOf(c.cut);
        const int32_t from = cutLines ? cutLines->settingWord : 0;
        tables->queueStoryRecomposition(story, from, from + count, kRecomposeMode);
    }
    if (newStory) {
        if (LineItemList* lines = linesOf(c.cut)) lines->reset();
        ItemObject* next = c.cut->nextBox;
        createStoryForBox(c.cut, 0);
        c.cut->nextBox = next;
        if (next) next->previousBox = c.cut;
        if (Story* fresh = storyOfBox(c.cut)) {
            settleChainStory(c.cut, fresh);
            tables->queueStoryRecomposition(fresh, 0, 0, kRecomposeMode);
        }
        flushPendingRecomposition(0);
        if (document && documentRecomposes(*document)) invalidateComposition(c.cut, kInvalidateMoved);
    }
    const int16_t state = undoState();
    if (document && documentRecomposes(*document) && state != kUndoUndoing && state != kUndoRedoing) {
        invalidateComposition(c.neighbour, kInvalidateMoved);
        if (c.following) invalidateComposition(c.following, kInvalidateMoved);
        flushPendingRecomposition(0);
    }
}

// Kind 41: the unlink record keeps the boxes on either side of the cut; its undo puts
// the links and the story back, its redo cuts again.
class ChainCutRecord : public TextUnlinkRecord {
public:
    ChainCutRecord(ItemObject* box, int16_t side, int16_t newStory)
        : TextUnlinkRecord(kTextUnlinkKind, 0, box), box_(itemKeyOf(box)), side_(side), newStory_(newStory) {
        const ChainCut c = chooseCut(box, side);
        // The box before the cut and the box after it (side 0 in the middle: the box is
        // the one after, and its own next link is kept by its snapshot).
        ItemObject* before =
            side == kCutChainAfterBox || (side == kTakeBoxOutOfChain && !box->previousBox) ? box : box->previousBox;
        ItemObject* after = before == box ? box->nextBox : box;
        capture({nullptr, before, after, c.cut});
        before_.capture(documentOfBox(box), {firstBoxOfChain(box)});
    }
    void finish() override {
        TextUnlinkRecord::finish();
        after_.capture(documentOfBox(resolveItemKey(box_)), {firstBoxOfChain(resolveItemKey(first_.box)),
                                                             firstBoxOfChain(resolveItemKey(second_.box))});
    }
    void undoBody(int16_t flag) override {
        TextUnlinkRecord::undoBody(flag);
        if (ItemObject* box = resolveItemKey(box_)) {
            ItemObject* head = firstBoxOfChain(box);
            if (first_.story) settleChainStory(head, first_.story->story());
        }
        before_.apply();
    }
    void redoBody() override {
        if (ItemObject* box = resolveItemKey(box_)) cutChain(box, side_, newStory_);
        ItemUndoRecord::redoBody();
        after_.apply();
    }

private:
    ItemKey box_;
    int16_t side_;
    int16_t newStory_;
    ChainMarks before_;
    ChainMarks after_;
};

// ---- Joining ----

struct ChainJoin {
    ItemObject* box;
    ItemObject* headB;
    bool keeperIsA;
};

// Appends the text of `from` to the end of `to` with its character and paragraph runs;
// unless `to` is empty or ends a paragraph, a paragraph break goes first, so that each
// paragraph keeps its format. Answers where the appended text starts, or -1 (memory ran
// out) with `to` as it was.
int32_t appendStoryText(Story* to, Story* from) {
    if (!to) return 0;
    int32_t start = to->characterCount();
    const int32_t n = from ? from->characterCount() : 0;
    if (n <= 0) return start;
    std::vector<uint16_t> characters(static_cast<size_t>(n));
    copyStoryText(from->buffer(), 0, n, characters.data());
    std::vector<KeptCharacterRun> characterRuns;
    std::vector<KeptParagraphRun> paragraphRuns;
    KeptCharacterRun c;
    for (int32_t p = 0; p < n && captureRun(from, p, n, &c); p += c.length) characterRuns.push_back(c);
    KeptParagraphRun r;
    for (int32_t p = 0; p < n && captureRun(from, p, n, &r); p += r.length) paragraphRuns.push_back(r);
    TextModel model(to);
    const int32_t end = start;
    if (start > 0 && !isParagraphEnd(to->characterAt(start - 1))) {
        if (!model.insert(start, 1, &kParagraphBreak)) return -1;
        ++start;
    }
    if (!model.insert(start, n, characters.data())) {
        if (start > end) model.remove(end, start - end);
        return -1;
    }
    int32_t p = start;
    for (const KeptCharacterRun& run : characterRuns) {
        setRecordOver(to, p, p + run.length, run.record);
        p += run.length;
    }
    p = start;
    for (const KeptParagraphRun& run : paragraphRuns) {
        setRecordOver(to, p, p + std::max(run.length, 1), run.record);
        p += run.length;
    }
    return start;
}

// The change itself, for the operation and for redo: the node's chain lets its story go,
// the chains are spliced, every box shows the kept story.
void joinChains(const ChainJoin& j, int32_t appendedAt) {
    ItemObject* box = j.box;
    ItemObject* headA = firstBoxOfChain(box);
    ItemObject* headB = j.headB;
    ItemObject* lastB = lastBoxOfChain(headB);
    ItemObject* keeper = j.keeperIsA ? headA : headB;
    ItemObject* node = j.keeperIsA ? headB : headA;
    TextAttributeTables* tables = tablesOfBox(box);
    DocumentRecord* document = documentOfBox(box);
    Story* kept = storyOfBox(keeper);

    if (tables && tables->itemIsAttached(node)) tables->detachStory(tables->storyOfItem(node), kReasonBoxChain, node);
    else if (tables) tables->swapItemLink(node, StoryRef());
    node->linkValue = keeper->linkValue;
    headB->linkValue = 0;

    ItemObject* oldNext = box->nextBox;
    lastB->nextBox = oldNext;
    if (oldNext) oldNext->previousBox = lastB;
    box->nextBox = headB;
    headB->previousBox = box;
    if (tables && kept) {
        forEachBoxFrom(headA, [&](ItemObject* b) {
            if (b != keeper) tables->linkItem(b, kept->ref());
        });
    }
    if (j.keeperIsA) {
        if (LineItemList* lines = linesOf(headB)) lines->settingWord = appendedAt;
    }

    const LineItemList* boxLines = linesOf(box);
    int16_t value = boxLines && boxLines->state <= 1 ? kStateFirstOfChain : kStateComposedAfterLink;
    int32_t steps = 0;
    for (ItemObject* b = headB; b && steps < kChainWalkLimit; b = b->nextBox, ++steps) {
        LineItemList* lines = linesOf(b);
        if (!lines) continue;
        if (lines->state == 0 || lines->state == 1) {
            lines->state = value;
            if (value != kStateComposedAfterLink) lines->overflowLinesA = lines->overflowLinesB = 0;
        } else if (lines->state >= kStateWaitsForChain) {
            lines->state = kStateWaitsForChain;
            lines->overflowLinesA = lines->overflowLinesB = 0;
            break;
        }
        value = kStateComposedAfterLink;
    }
    // The first box takes the hold over; the second, which lets it go, still shows the story.
    if (tables && tables->moveItemToStory(headB, headA) && kept) tables->linkItem(headB, kept->ref());
    if (document) moveTextBoxRegistration(*document, headB, headA);
}

// Putting a story's whole text back (its text taken out, then put in) moves the text
// starts of the boxes after the first as queued changes move them: the boxes keep the
// starts they had, which the records restore for the text put back.
void restoreTextKeepingStarts(StoryState& text, std::initializer_list<ItemObject*> heads) {
    std::vector<std::pair<TextBoxItem*, int32_t>> starts;
    for (ItemObject* head : heads)
        forEachBoxFrom(head, [&](ItemObject* box) {
            if (TextBoxItem* textBox = asTextBox(box)) starts.emplace_back(textBox, textBox->lines.settingWord);
        });
    text.restore(0);
    for (const auto& [box, start] : starts) box->lines.settingWord = start;
}

// Kind 40: the link record keeps both chains and both stories; the kept story's text
// before the append is kept whole, so that undo takes the appended text out again.
class ChainJoinRecord : public TextLinkRecord {
public:
    ChainJoinRecord(const ChainJoin& join, Story* kept)
        : TextLinkRecord(kTextLinkKind, 0, join.box), join_(join), box_(itemKeyOf(join.box)),
          headB_(itemKeyOf(join.headB)), keptText_(TextModel(kept), -1) {
        capture({nullptr, join.box, join.headB, nullptr});
        keptText_.capture();
        before_.capture(documentOfBox(join.box), {firstBoxOfChain(join.box), join.headB});
    }
    void setAppendedAt(int32_t at) { appendedAt_ = at; }
    void finish() override {
        TextLinkRecord::finish();
        ItemObject* box = resolveItemKey(box_);
        after_.capture(documentOfBox(box), {firstBoxOfChain(box)});
    }
    void undoBody(int16_t flag) override {
        TextLinkRecord::undoBody(flag);
        ItemObject* box = resolveItemKey(box_);
        ItemObject* headB = resolveItemKey(headB_);
        if (box && first_.story) settleChainStory(firstBoxOfChain(box), first_.story->story());
        if (headB && second_.story) settleChainStory(headB, second_.story->story());
        restoreTextKeepingStarts(keptText_, {box ? firstBoxOfChain(box) : nullptr, headB});
        before_.apply();
    }
    void redoBody() override {
        ItemObject* box = resolveItemKey(box_);
        ItemObject* headB = resolveItemKey(headB_);
        if (box && headB) {
            restoreTextKeepingStarts(keptText_, {firstBoxOfChain(box), headB});
            joinChains({box, headB, join_.keeperIsA}, appendedAt_);
        }
        ItemUndoRecord::redoBody();
        after_.apply();
    }

private:
    ChainJoin join_;
    ItemKey box_;
    ItemKey headB_;
    StoryState keptText_;
    int32_t appendedAt_ = 0;
    ChainMarks before_;
    ChainMarks after_;
};

bool bufferHasChunks(const Story* story) {
    const TextBuffer* buffer = story ? story->buffer() : nullptr;
    return buffer && buffer->dataChunks() && HandleSize(buffer->dataChunks()) > 0;
}

// Which chain keeps its story: the second when the first's story is empty and the
// second's is not (or holds data chunks where the first holds none), or when both are
// empty and only the second passes the shared-content test.
bool keeperIsFirst(ItemObject* headA, ItemObject* headB) {
    Story* a = storyOfBox(headA);
    Story* b = storyOfBox(headB);
    const bool emptyA = !a || a->characterCount() == 0;
    const bool emptyB = !b || b->characterCount() == 0;
    if (emptyA && (!emptyB || (!bufferHasChunks(a) && bufferHasChunks(b)))) return false;
    const bool sharedA = textIsShared(headA);
    const bool sharedB = textIsShared(headB);
    return !(emptyA && emptyB && !sharedA && sharedB);
}

}  // namespace

// ---- The page text-box table ----

// The table grows and shrinks with the document's page count. Reading a layout enters its
// master spreads' automatic boxes by master page, so it also has a place for every master
// page: a document with fewer pages than its masters keeps the later masters' boxes.
Handle pageTextBoxTable(DocumentRecord& document) {
    const int32_t pages = std::max({documentPageCount(document), masterPageCount(document), 0});
    const int32_t size = pages * int32_t(sizeof(ItemObject*));
    if (!document.pageTextBoxes) document.pageTextBoxes = HandleNewClear(size);
    Handle table = document.pageTextBoxes;
    if (table && HandleSize(table) != size) {
        const int32_t old = HandleSize(table);
        if (HandleSetSizeChecked(table, size) != 0) return table;
        if (size > old) std::fill_n(HandleAs<uint8_t>(table) + old, size - old, uint8_t(0));
    }
    return table;
}

ItemObject* registeredPageTextBox(DocumentRecord& document, int32_t pageNumber) {
    Handle table = pageTextBoxTable(document);
    const int32_t n = table ? HandleSize(table) / int32_t(sizeof(ItemObject*)) : 0;
    return pageNumber >= 1 && pageNumber <= n ? HandleAs<ItemObject*>(table)[pageNumber - 1] : nullptr;
}

bool registerPageTextBox(DocumentRecord& document, int32_t pageNumber, ItemObject* box) {
    Handle table = pageTextBoxTable(document);
    const int32_t n = table ? HandleSize(table) / int32_t(sizeof(ItemObject*)) : 0;
    if (pageNumber < 1 || pageNumber > n) return false;
    HandleAs<ItemObject*>(table)[pageNumber - 1] = box;
    if (box) {
        box->textBoxFlags = uint16_t((box->textBoxFlags & ~kBoxRegisteredOnPage) | kBoxRegisteredForPage);
        if (itemPageIndex(box) > 0) box->textBoxFlags |= kBoxRegisteredOnPage;
    }
    return true;
}

bool moveTextBoxRegistration(DocumentRecord& document, ItemObject* from, ItemObject* to) {
    if (!from || !to || from == to) return false;
    Handle table = pageTextBoxTable(document);
    const int32_t n = table ? HandleSize(table) / int32_t(sizeof(ItemObject*)) : 0;
    bool moved = false;
    for (int32_t i = 0; i < n; ++i) {
        ItemObject*& entry = HandleAs<ItemObject*>(table)[i];
        if (entry != from) continue;
        entry = to;
        moved = true;
    }
    if (!moved) return false;
    from->textBoxFlags &= uint16_t(~kRegistrationFlags);
    to->textBoxFlags = uint16_t((to->textBoxFlags & ~kBoxRegisteredOnPage) | kBoxRegisteredForPage);
    if (itemPageIndex(to) > 0) to->textBoxFlags |= kBoxRegisteredOnPage;
    return true;
}

// ---- The operations ----

int32_t createStoryForBox(ItemObject* box, int16_t seedFlag) {
    ApiCall call;
    if (!box) return call.fail(kApiNoObject);
    TextAttributeTables* tables = tablesOfBox(box);
    // The story the box held is let go, so that no use of it is left behind.
    if (tables && tables->itemIsAttached(box))
        tables->detachStory(tables->storyOfItem(box), kReasonBoxChain, box);
    else if (tables)
        tables->swapItemLink(box, StoryRef());
    // Neighbours keep no link to a box that leaves the chain.
    if (box->previousBox && box->previousBox->nextBox == box) box->previousBox->nextBox = nullptr;
    if (box->nextBox && box->nextBox->previousBox == box) box->nextBox->previousBox = nullptr;
    const StoryRef story =
        tables ? tables->createStory(seedFlag != 0, kReasonBoxChain, box, nullptr, -1) : StoryRef();
    box->linkValue = 0;
    box->textBoxFlags &= uint16_t(~kNewStoryClearedFlags);
    box->nextBox = nullptr;
    box->previousBox = nullptr;
    if (LineItemList* lines = linesOf(box)) {
        lines->reset();
        lines->settingWord = 0;
    }
    if (box->itemDocumentId() != -1) recomposeBox(box);
    setLastError(story ? 0 : kApiStorageFailure);
    return lastErrorCode();
}

int32_t breakTextChain(ItemObject* box, int16_t side, int16_t newStory) {
    ApiCall call;
    if (!box) return call.fail(kApiNoObject);
    if (side < kTakeBoxOutOfChain || side > kCutChainAfterBox) return call.fail(kApiOutOfRange);
    if ((side == kCutChainBeforeBox && !box->previousBox) || (side == kCutChainAfterBox && !box->nextBox))
        return call.fail(kApiOutOfRange);
    DocumentRecord* document = documentOfBox(box);
    if (!document) return call.fail(kApiNoObject);
    if (documentIsBusy(*document)) return call.fail(kApiLocked);
    // A box alone has no chain to leave.
    if (side == kTakeBoxOutOfChain && !box->previousBox && !box->nextBox) return 0;
    const ChainCut c = chooseCut(box, side);
    if (raiseChainHook(kHookChainCutting, c.cut, c.neighbour)) return call.fail(kApiStorageFailure);

    DocumentSwitch current(document->documentIndex);
    UndoRecord* record = new ChainCutRecord(box, side, newStory);
    pushUndoRecord(record);
    cutChain(box, side, newStory);
    raiseChainHook(kHookChainCut, c.cut, c.neighbour);
    endUndoGroup();
    broadcastDocumentRefresh(*document);
    return 0;
}

int32_t linkTextBoxes(ItemObject* box, ItemObject* otherBox, int16_t recompose) {
    ApiCall call;
    if (!isTextBox(box)) return call.fail(kApiNoObject);
    if (!isTextBox(otherBox)) return call.fail(kApiOutOfRange);
    DocumentRecord* document = documentOfBox(box);
    if (!document) return call.fail(kApiNoObject);
    if (documentIsBusy(*document)) return call.fail(kApiLocked);
    if (sharedContentRefuses(*document, box) || sharedContentRefuses(*document, otherBox))
        return call.fail(kApiStorageFailure);
    // Boxes of two documents never share a story.
    if (documentOfBox(otherBox) != document) return call.fail(kApiStorageFailure);
    ItemObject* headA = firstBoxOfChain(box);
    ItemObject* headB = firstBoxOfChain(otherBox);
    if (headA == headB || linkRefused(headA, headB)) return call.fail(kApiStorageFailure);
    const bool keeperIsA = keeperIsFirst(headA, headB);
    ItemObject* keeper = keeperIsA ? headA : headB;
    ItemObject* node = keeperIsA ? headB : headA;
    if (raiseChainHook(kHookChainLinking, node, keeper)) return call.fail(kApiStorageFailure);

    DocumentSwitch current(document->documentIndex);
    Story* kept = storyOfBox(keeper);
    const ChainJoin join{box, headB, keeperIsA};
    auto* joinRecord = new ChainJoinRecord(join, kept);
    UndoRecord* record = joinRecord;
    const bool recording = pushUndoRecord(record) != 0;
    // The released story's text goes to the end of the kept one before it is let go.
    const int32_t appendedAt = appendStoryText(kept, storyOfBox(node));
    if (appendedAt < 0) {
        // Memory ran out: the chains stay apart and no link is recorded.
        if (recording) discardUndo(1, true);
        endUndoGroup();
        return call.fail(kApiStorageFailure);
    }
    if (recording) joinRecord->setAppendedAt(appendedAt);
    ItemObject* lastB = lastBoxOfChain(headB);
    joinChains(join, appendedAt);
    if (recompose) {
        recomposeBox(box);
        invalidateComposition(headB, kInvalidateMoved);
        if (lastB != headB) invalidateComposition(lastB, kInvalidateMoved);
        invalidateComposition(box, kInvalidateMoved);
        if (lastB->nextBox) invalidateComposition(lastB->nextBox, kInvalidateMoved);
    }
    raiseChainHook(kHookChainLinked, headB, headA);
    endUndoGroup();
    broadcastDocumentRefresh(*document);
    return 0;
}

// ---- The tests ----

int32_t chainHasBoxOnSamePage(ItemObject* box, bool* result) {
    ApiCall call;
    if (!result) return call.fail(kApiOutOfRange);
    *result = false;
    if (!box) return call.fail(kApiNoObject);
    if (!isTextBox(box) || !spreadFlagQuery(box->spreadLink, 0)) return 0;
    DocumentRecord* document = documentOfBox(box);
    if (!document) return 0;
    const auto* spread = static_cast<const SpreadRecord*>(box->spreadLink);
    const int16_t pages = spreadPageCount(*spread);
    for (int16_t i = 0; i < pages; ++i) {
        ItemObject* registered = registeredPageTextBox(*document, spread->firstPageNumber + i);
        if (registered && sameTextChain(registered, box)) *result = true;
    }
    return 0;
}

bool boxTextIsTransformed(const ItemObject* box) {
    if (!box) return false;
    if (box->rotation || box->skew || box->flipHorizontal || box->flipVertical) return true;
    if (const TextBoxItem* textBox = asTextBox(const_cast<ItemObject*>(box))) {
        if (textBox->textAngle || textBox->field24Value) return true;
    }
    const uint8_t shape = uint8_t(box->shapeCode & 0xFF);
    return shape == 3 || shape == 4;
}

bool itemRefusesLink(const ItemObject* item) { return item && item->anchorNumber != 0; }

bool chainHasRefusingBox(ItemObject* box) {
    bool refuses = false;
    forEachBoxFrom(firstBoxOfChain(box), [&](ItemObject* b) { refuses = refuses || itemRefusesLink(b); });
    return refuses;
}

bool linkRefused(ItemObject* boxA, ItemObject* boxB) {
    const bool a = boxTextIsTransformed(boxA);
    const bool b = boxTextIsTransformed(boxB);
    if (!a && !b) return false;
    return chainHasRefusingBox(a ? boxB : boxA);
}
