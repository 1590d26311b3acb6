#include "document/page_insertion.h"

#include "document/current_document.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/item_notification.h"
#include "items/item_attributes.h"
#include "items/item_object.h"
#include "items/item_queries.h"
#include "items/item_structure.h"
#include "items/text_box_item.h"
#include "text/composition/box_overflow.h"
#include "undo/box_contents.h"

namespace {

// The spread's number in the layout's table (from 1), 0 when it is not there.
int32_t spreadNumberOf(const DocumentRecord& record, const ItemObject* spread) {
    const int32_t total = spreadCountOf(record, true) + spreadCountOf(record, false);
    for (int32_t n = 1; n <= total; ++n)
        if (spreadRecordAt(record, n) == spread) return n;
    return 0;
}

bool isAutomaticTextBox(const DocumentRecord& record, const ItemObject* item) {
    return item && item->kind == kItemTextBox && record.pageInsertion.automaticTextBoxes.count(item->itemId);
}

// Whether the master spread that holds master page `master` has an automatic text box.
bool masterHasAutomaticBox(const DocumentRecord& record, int16_t master) {
    for (int32_t n = 1; n <= spreadCountOf(record, true); ++n) {
        const SpreadRecord* spread = spreadRecordAt(record, n);
        if (!spread || master < spread->firstPageNumber || master >= spread->firstPageNumber + spreadPageCount(*spread))
            continue;
        for (const ItemObject* at = spread->firstItem; at; at = at->next)
            if (isAutomaticTextBox(record, at)) return true;
        return false;
    }
    return false;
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

void installPageInsertionSeams() {
    setPageInsertionQuery(layoutPageInsertionFacts);
    setMasterPageStore(storeMasterPageToInsert);
}

void removePageInsertionSeams() {
    setPageInsertionQuery(nullptr);
    setMasterPageStore(nullptr);
}
