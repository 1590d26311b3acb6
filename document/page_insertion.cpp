#include "document/page_insertion.h"

#include <set>

#include "document/current_document.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/item_notification.h"
#include "items/document_switch.h"
#include "items/item_attributes.h"
#include "items/item_copy.h"
#include "items/item_geometry.h"
#include "items/item_object.h"
#include "items/item_queries.h"
#include "items/item_stories.h"
#include "items/item_structure.h"
#include "items/text_box_item.h"
#include "text/composition/box_overflow.h"
#include "text/editing/text_box_chains.h"
#include "text/stories/story.h"
#include "undo/box_contents.h"
#include "undo/page_undo_records.h"
#include "undo/undo_record.h"
#include "undo/undo_stack.h"
#include "toolbox/narrowing.h"

bool isAutomaticTextBox(const DocumentRecord& record, const ItemObject* item) {
    return item && item->kind == kItemTextBox && record.pageInsertion.automaticTextBoxes.count(item->itemId);
}

namespace {

// The spread's number in the layout's table (from 1), 0 when it is not there.
int32_t spreadNumberOf(const DocumentRecord& record, const ItemObject* spread) {
    const int32_t total = spreadCountOf(record, true) + spreadCountOf(record, false);
    for (int32_t n = 1; n <= total; ++n)
        if (spreadRecordAt(record, n) == spread) return n;
    return 0;
}

}  // namespace

const PageEntry* masterPageEntry(const DocumentRecord& record, int16_t master, const SpreadRecord** spreadOut) {
    for (int32_t n = 1; n <= spreadCountOf(record, true); ++n) {
        const SpreadRecord* spread = spreadRecordAt(record, n);
        if (!spread || master < spread->firstPageNumber || master >= spread->firstPageNumber + spreadPageCount(*spread))
            continue;
        *spreadOut = spread;
        return spreadPageEntry(*spread, int16_t(master - spread->firstPageNumber));
    }
    return nullptr;
}

namespace {

// Whether an item of the spread has its middle across the page (any item of a one-page
// spread).
bool middleOnPage(const DocumentRecord& record, const SpreadRecord& spread, const PageEntry& page, const ItemObject& item) {
    if (spreadPageCount(spread) == 1) return true;
    FixedRect bounds;
    itemBounds(item, &bounds);
    const int64_t middle = (int64_t{bounds.left} + bounds.right) / 2;
    return middle >= page.leftEdge && middle < int64_t{page.leftEdge} + record.settings.pageWidth;
}

}  // namespace

bool boxOnMasterPage(const DocumentRecord& record, const ItemObject* box, int16_t master) {
    const SpreadRecord* spread = nullptr;
    const PageEntry* page = box ? masterPageEntry(record, master, &spread) : nullptr;
    return page && box->spreadLink == spread && middleOnPage(record, *spread, *page, *box);
}

ItemObject* masterAutomaticBox(const DocumentRecord& record, int16_t master) {
    const SpreadRecord* spread = nullptr;
    const PageEntry* page = masterPageEntry(record, master, &spread);
    if (!page) return nullptr;
    for (ItemObject* at = spread->firstItem; at; at = at->next)
        if (isAutomaticTextBox(record, at) && middleOnPage(record, *spread, *page, *at)) return at;
    return nullptr;
}

bool masterHasAutomaticBox(const DocumentRecord& record, int16_t master) {
    return masterAutomaticBox(record, master) != nullptr;
}

namespace {

// The master's automatic text box copied onto the page's spread, with an empty story of
// its own; null when the copy could not be made.
ItemObject* copyAutomaticBoxOnto(DocumentRecord& record, ItemObject* masterBox, int16_t master, SpreadRecord* spread) {
    const SpreadRecord* masterSpread = nullptr;
    const PageEntry* from = masterPageEntry(record, master, &masterSpread);
    const PageEntry* to = spreadPageEntry(*spread, 0);
    if (!from || !to) return nullptr;
    // The copy keeps its place on its page: the master may be the right page of its spread.
    const int64_t shift = int64_t{to->leftEdge} - from->leftEdge;
    if (!fitsIn<Fixed>(shift)) return nullptr;
    ItemCopyContext context;
    context.sourceIndex = context.targetIndex = record.documentIndex;
    context.item = masterBox;
    context.placeAfter = spread;
    ItemObject* copy = copyItemWithContext(context, spread, false);
    if (!copy) return nullptr;
    if (shift != 0) moveItemOutlineBy(*copy, 0, Fixed(shift));
    // The master box's own text stays on the master: the chain's text flows in.
    if (const Story* story = storyOfTextBox(copy); story && story->characterCount() > 0 && createStoryForBox(copy, 0) != 0)
        return nullptr;
    // The copy is not added to the layout's automatic text boxes: it is automatic through
    // the chain it is linked into, and the kept set (which the file stores) stays as undo
    // finds it when it takes the page away.
    return copy;
}

}  // namespace

bool layoutPageInsertionFacts(const ItemObject* box, PageInsertionFacts* out) {
    DocumentRecord* record = box ? documentOfItem(box) : nullptr;
    if (!record || !out) return false;
    PageInsertionFacts f;
    f.documentInserts = record->settings.layoutFlags & kAutomaticPageInsertionFlag;
    f.mode = record->pageInsertion.mode;
    f.documentSlot = currentDocumentIndex;
    f.currentTool = pendingTool;
    f.facingPages = record->settings.layoutFlags & kFacingPagesFlag;
    if (const auto* text = dynamic_cast<const TextBoxItem*>(box)) f.boxFirstPosition = text->lines.textStart();
    ItemObject* own = const_cast<ItemObject*>(box);
    f.anchored = isAnchoredItem(box) || isAnchoredItem(topmostParent(own));
    const uint16_t code = box->shapeCode & kShapeSelectorMask;
    f.lineShape = code >= 1 && code <= 4;
    for (const ItemObject* b = box; b && !f.automaticChain; b = b->previousBox)
        f.automaticChain = isAutomaticTextBox(*record, b);

    const int32_t spread = spreadNumberOf(*record, box->spreadLink);
    f.boxOnMasterPage = spread >= 1 && spread <= spreadCountOf(*record, true);
    f.boxPage = -1;
    for (int32_t n = 1; n <= spreadCountOf(*record, false); ++n) {
        const SpreadRecord* s = documentSpreadAt(*record, n);
        if (!s) continue;
        if (s == box->spreadLink) f.boxPage = int32_t(f.pages.size());
        const int16_t count = spreadPageCount(*s);
        for (int16_t i = 0; i < count; ++i) {
            InsertionPage page;
            page.spreadPages = count;
            page.endsSpread = i + 1 == count;
            page.startsSection = record->pageInsertion.sectionStarts.count(int32_t(f.pages.size()) + 1) != 0;
            if (const PageEntry* entry = spreadPageEntry(*s, i)) page.masterPage = entry->masterPage;
            page.masterHasAutomaticBox = masterHasAutomaticBox(*record, page.masterPage);
            f.pages.push_back(page);
        }
    }
    *out = f;
    return true;
}

void storeMasterPageToInsert(const ItemObject* box, int16_t masterPage) {
    if (DocumentRecord* record = box ? documentOfItem(box) : nullptr) record->pageInsertion.masterPageToInsert = masterPage;
}

bool layoutCanInsertPages(const ItemObject* box, int32_t count) {
    const DocumentRecord* record = box ? documentOfItem(box) : nullptr;
    if (!record || count <= 0 || record->pageInsertion.masterPageToInsert == 0) return false;
    return int64_t(documentPageCount(*record)) + count <= kMaximumDocumentPages &&
           masterAutomaticBox(*record, record->pageInsertion.masterPageToInsert) != nullptr;
}

bool insertPagesForText(ItemObject* box, int32_t afterPage, int32_t count, int16_t mode) {
    // The pages are added as spreads of one page each, after the whole spread of the page
    // decided on (a pair of facing pages is not split), whatever the mode.
    (void)mode;
    DocumentRecord* record = box ? documentOfItem(box) : nullptr;
    if (!record || count <= 0 || box->nextBox) return false;
    const int16_t master = record->pageInsertion.masterPageToInsert;
    ItemObject* masterBox = masterAutomaticBox(*record, master);
    if (!masterBox || afterPage < 1 || afterPage > documentPageCount(*record)) return false;
    const SpreadRecord* decided = spreadOfPage(*record, afterPage);
    if (!decided) return false;
    afterPage = decided->firstPageNumber + spreadPageCount(*decided) - 1;
    DocumentSwitch current(record->documentIndex);
    // What this insertion records, so that an insertion that comes to nothing leaves no
    // step behind.
    UndoAction* action = openUndoAction();
    std::set<const UndoRecord*> recordedBefore;
    for (UndoActionNode* node = action ? action->head() : nullptr; node; node = node->nextNode())
        recordedBefore.insert(node->nodeRecord());
    const auto forgetRecorded = [&] {
        if (action) action->eraseIf([&](UndoRecord* r) { return !recordedBefore.count(r); });
    };
    if (insertPagesWithUndo(afterPage, count, kPageFlagFromOverflow) != 0) {
        forgetRecorded();
        return false;
    }
    ItemObject* last = box;
    int32_t linked = 0;
    for (int32_t page = afterPage + 1; page <= afterPage + count; ++page, ++linked) {
        SpreadRecord* spread = spreadOfPage(*record, page);
        PageEntry* entry = spread ? spreadPageEntry(*spread, 0) : nullptr;
        if (!entry) break;
        entry->masterPage = master;
        ItemObject* copy = copyAutomaticBoxOnto(*record, masterBox, master, spread);
        if (!copy || linkTextBoxes(last, copy, 0) != 0) break;
        last = copy;
    }
    if (linked == 0) {
        // No box took the text on: the pages go again, with their step, so the box
        // overflows instead of asking for pages at every composition.
        DeletePages(*record, afterPage + 1, afterPage + count, 0);
        forgetRecorded();
        return false;
    }
    // Pages past the last box that could be linked hold no text: they go again.
    if (linked < count) deletePagesWithUndo(afterPage + linked + 1, afterPage + count, 0);
    return true;
}

void installPageInsertionSeams() {
    setPageInsertionQuery(layoutPageInsertionFacts);
    setMasterPageStore(storeMasterPageToInsert);
    setOverflowPageInserter(OverflowPageInserter{layoutCanInsertPages, insertPagesForText});
}

void removePageInsertionSeams() {
    setPageInsertionQuery(nullptr);
    setMasterPageStore(nullptr);
    setOverflowPageInserter(OverflowPageInserter{});
}
