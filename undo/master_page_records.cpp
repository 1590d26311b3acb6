/*
 * Takes a master spread out of a document's spread table and puts it back, keeping the numbers
 * that refer to masters in step. The table holds the master spreads first and the document spreads
 * after them, so adding or removing a master moves that boundary and changes the numbers stored in
 * page entries, views and list positions. MasterPageDeleteRecord captures the master before
 * deleteMasterPage destroys it; undoBody rebuilds it from those copies and redoBody deletes it
 * again. The deletion and move functions fix the page entries but leave the views alone, so
 * callers pair them with leaveMasterInViews and shiftMasterInViews.
 */
#include "undo/master_page_records.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/layout_view.h"
#include "document/view_pages.h"
#include "document/view_registry.h"
#include "items/document_switch.h"
#include "items/item_deletion.h"
#include "items/item_object.h"
#include "items/item_reference.h"
#include "toolbox/interface_requests.h"
#include "toolbox/memory.h"
#include "undo/page_undo_records.h"
#include "undo/undo_stack.h"

namespace {

// The interface refresh asked for when a master page comes back.
constexpr int32_t kMasterPageInterfaceUpdate = 4;

// No length is stored for the table: the count follows from the handle's size, so resizing the
// handle is what adds or drops a place.
int32_t spreadCount(const DocumentRecord& document) {
    return document.spreads ? HandleSize(document.spreads) / static_cast<int32_t>(sizeof(ItemObject*)) : 0;
}

// The index is 0-based over the whole table, so master m is at m - 1. Neither the index nor the
// handle is checked here; callers must stay below spreadCount.
SpreadRecord* spreadAt(const DocumentRecord& document, int32_t index) {
    return static_cast<SpreadRecord*>(HandleAs<ItemObject*>(document.spreads)[index]);
}

// The master spreads number their pages from 1, in table order.
void renumberMasterPages(DocumentRecord& document) {
    int32_t next = 1;
    for (int32_t i = 0; i < document.settings.masterSpreadCount; ++i) {
        SpreadRecord* spread = spreadAt(document, i);
        spread->firstPageNumber = static_cast<int16_t>(next);
        // Spreads of 1, 2 and 1 pages get the first page numbers 1, 2 and 4.
        next += spreadPageCount(*spread);
    }
}

// Calls visit (page number, spread, entry) for every page of the document spreads.
void forEachDocumentPage(DocumentRecord& document, const std::function<void(int32_t, SpreadRecord&, PageEntry&)>& visit) {
    // Pages count from 1 and master pages are not counted: with 3 masters the walk starts at table
    // index 3, and document spreads of 1, 2 and 2 pages are visited as pages 1 to 5.
    int32_t page = 0;
    for (int32_t i = document.settings.masterSpreadCount; i < spreadCount(document); ++i) {
        SpreadRecord* spread = spreadAt(document, i);
        for (int16_t p = 0; p < spreadPageCount(*spread); ++p) visit(++page, *spread, *spreadPageEntry(*spread, p));
    }
}

// The master item numbers of the items of a master spread, in list order.
std::vector<int16_t> masterItemNumbers(const SpreadRecord& master) {
    std::vector<int16_t> out;
    // Items inside another item are passed over, and so is number 0, which means the item has none
    // and which FindMasterItemCopy answers with null.
    for (const ItemObject* item = master.firstItem; item; item = item->next)
        if (!item->parent && item->masterItemNumber != 0) out.push_back(item->masterItemNumber);
    return out;
}

// The user masters' list positions (byte 2 of the page-table header) from `from` on
// move by `delta`.
void shiftListPositionsFrom(DocumentRecord& document, int32_t from, int32_t delta) {
    // Index 2 is master 3, the first user master; the two blank templates before it have no place
    // in the list.
    for (int32_t i = 2; i < document.settings.masterSpreadCount; ++i) {
        SpreadRecord* spread = spreadAt(document, i);
        if (!spread->pageTable || HandleSize(spread->pageTable) < static_cast<int32_t>(sizeof(PageTableHead))) continue;
        uint8_t& position = HandleAs<PageTableHead>(spread->pageTable)->reserved[0];
        // With from 3 and delta -1, places 3 and 4 become 2 and 3, while 1 and 2 stay.
        if (position >= from) position = static_cast<uint8_t>(position + delta);
    }
}

}  // namespace

void snapshotSpreadItems(SpreadRecord& spread, std::vector<std::unique_ptr<SpreadItemSnapshot>>& out) {
    std::vector<ItemObject*> items;
    for (ItemObject* item = spread.firstItem; item; item = item->next)
        if (!item->parent) items.push_back(item);
    snapshotItems(items, out);
}

void snapshotItems(const std::vector<ItemObject*>& items, std::vector<std::unique_ptr<SpreadItemSnapshot>>& out) {
    out.clear();
    std::set<const ItemOwnerBlock*> blocks;
    for (ItemObject* item : items) {
        // insert reports true just for the first item seen of an owner block. Of two items sharing
        // a block, the first snapshot gets true and the second false; an item without a block gets
        // false.
        const bool firstOfBlock = item->ownerBlock && blocks.insert(item->ownerBlock).second;
        auto snapshot = std::make_unique<SpreadItemSnapshot>(item, 0, firstOfBlock);
        snapshot->capture();
        out.push_back(std::move(snapshot));
    }
}

// A copy of a page table whose entries own copies of their element tables and chunk
// handles; the labels belong to the pages' tag containers and are not copied.
Handle copyPageTable(Handle table) {
    Handle copy = privateHandleCopy(table);
    // A null result can mean a failed copy as well as no table, so callers that must know the
    // difference compare it with the source handle.
    if (!copy || HandleSize(copy) < static_cast<int32_t>(sizeof(PageTableHead))) return copy;
    const int32_t room = (HandleSize(copy) - static_cast<int32_t>(sizeof(PageTableHead))) / static_cast<int32_t>(sizeof(PageEntry));
    // The header's page count is capped by what the block can hold: a header that says 4 in a
    // block with room for 2 entries gives 2.
    const int32_t count = std::min<int32_t>(HandleAs<PageTableHead>(copy)->pageCount, room);
    for (int32_t i = 0; i < count; ++i) {
        // Read the entry afresh each time: copying may move blocks.
        PageEntry entry;
        std::memcpy(&entry, *copy + sizeof(PageTableHead) + i * sizeof(PageEntry), sizeof entry);
        copyPageEntryHandles(entry);
        entry.label = Handle();
        // Until this write the copied entry still holds the source's handles. The address is
        // worked out again from the handle because copying the entry's handles may have moved the
        // block.
        std::memcpy(*copy + sizeof(PageTableHead) + i * sizeof(PageEntry), &entry, sizeof entry);
    }
    return copy;
}

// Disposes a page table copy made by copyPageTable.
void disposePageTableCopy(Handle& table) {
    if (!table) return;
    if (HandleSize(table) >= static_cast<int32_t>(sizeof(PageTableHead))) {
        const int32_t room = (HandleSize(table) - static_cast<int32_t>(sizeof(PageTableHead))) / static_cast<int32_t>(sizeof(PageEntry));
        const int32_t count = std::min<int32_t>(HandleAs<PageTableHead>(table)->pageCount, room);
        // The handles owned by the entries go before the table, since they can't be reached once
        // its block is gone. The count is bounded as in copyPageTable.
        for (int32_t i = 0; i < count; ++i) {
            auto* entry = reinterpret_cast<PageEntry*>(*table + sizeof(PageTableHead) + i * sizeof(PageEntry));
            disposePageEntryHandles(*entry);
        }
    }
    HandleDisposeClear(&table);
}


ItemObject* FindMasterItemCopy(SpreadRecord* pageSpread, int16_t masterItemNumber, int32_t page, int16_t, int16_t) {
    // Number 0 marks an item without a master number; searching for it would match the first
    // ordinary item on the page.
    if (!pageSpread || masterItemNumber == 0) return nullptr;
    // The page is compared too because a facing spread can hold a copy of the same master item on
    // both of its pages.
    for (ItemObject* item = pageSpread->firstItem; item; item = item->next)
        if (!item->parent && item->masterItemNumber == masterItemNumber && itemPageNumber(item) == page) return item;
    return nullptr;
}

int32_t moveMasterPage(int32_t documentId, int16_t from, int16_t to) {
    DocumentRecord* document = openDocumentOfId(documentId);
    if (!document) return -50;
    const int32_t count = document->settings.masterSpreadCount;
    if (from < 1 || from > count || to < 1 || to > count) return -50;
    if (from == to) return 0;
    // Moving 5 to 3 slides the entries of masters 3 and 4 one place on and writes the moved one
    // into the freed place 3.
    ItemObject** entries = HandleAs<ItemObject*>(document->spreads);
    ItemObject* moved = entries[from - 1];
    if (from < to)
        std::memmove(entries + from - 1, entries + from, static_cast<size_t>(to - from) * sizeof(ItemObject*));
    else
        std::memmove(entries + to, entries + to - 1, static_cast<size_t>(from - to) * sizeof(ItemObject*));
    entries[to - 1] = moved;
    renumberMasterPages(*document);
    // Each page's old number is read once and mapped once. Moving 5 to 3 turns 5 into 3, 3 into 4
    // and 4 into 5; pages without a master (0) and those outside the range keep their number.
    forEachDocumentPage(*document, [&](int32_t, SpreadRecord&, PageEntry& entry) {
        const int16_t m = entry.masterPage;
        if (m == from)
            entry.masterPage = to;
        else if (from < to && m > from && m <= to)
            entry.masterPage = static_cast<int16_t>(m - 1);
        else if (to < from && m >= to && m < from)
            entry.masterPage = static_cast<int16_t>(m + 1);
    });
    return 0;
}

void leaveMasterInViews(const DocumentRecord& document, int32_t master) {
    for (LayoutView* view : viewRegistry().views())
        if (view->documentId() == document.documentId && view->masterPage == master) leaveMasterUnchecked(*view);
}

void shiftMasterInViews(const DocumentRecord& document, int32_t from, int32_t delta) {
    // A view on the document's pages has masterPage 0 and must stay there, whatever `from` is.
    for (LayoutView* view : viewRegistry().views())
        if (view->documentId() == document.documentId && view->masterPage >= from && view->masterPage > 0)
            view->masterPage = static_cast<int16_t>(view->masterPage + delta);
}

int16_t masterReplacementOf(const DocumentRecord& document, int16_t master) {
    // The answer depends on the master's own page count, so it has to be asked for before the
    // master is deleted. A two-page master 4 gives 2, a one-page one gives 1.
    if (master < 3 || master > document.settings.masterSpreadCount) return 0;
    return spreadPageCount(*spreadAt(document, master - 1)) == 2 ? 2 : 1;
}

int32_t deleteMasterPage(DocumentRecord& document, int16_t master, int16_t, int16_t replacement) {
    const int32_t count = document.settings.masterSpreadCount;
    // The replacement must lie below the deleted master because those numbers don't change when
    // the later masters move down.
    if (master < 1 || master > count || replacement < 0 || replacement >= master) return -50;
    SpreadRecord* spread = spreadAt(document, master - 1);
    uint8_t listPosition = 0;
    if (master >= 3 && spread->pageTable && HandleSize(spread->pageTable) >= static_cast<int32_t>(sizeof(PageTableHead)))
        listPosition = HandleAs<PageTableHead>(spread->pageTable)->reserved[0];
    // The list place and the item numbers are read now, since the spread and its items are gone by
    // the time they are used.
    const std::vector<int16_t> numbers = masterItemNumbers(*spread);
    forEachDocumentPage(document, [&](int32_t page, SpreadRecord& pageSpread, PageEntry& entry) {
        if (entry.masterPage == master) {
            // The copies are looked up by page, so a neighbouring page of the same spread that
            // uses another master keeps its items.
            for (int16_t number : numbers)
                if (ItemObject* copy = FindMasterItemCopy(&pageSpread, number, page, 2, 1)) discardItem(copy);
            entry.masterPage = replacement;
        } else if (entry.masterPage > master) {
            entry.masterPage = static_cast<int16_t>(entry.masterPage - 1);
        }
    });
    deleteItem(spread, 0);
    // The table address is taken after the deletions, as an earlier one could be stale if the
    // block had moved. With 8 spreads and master 3, the 5 entries from index 3 on move down to
    // index 2.
    ItemObject** entries = HandleAs<ItemObject*>(document.spreads);
    const int32_t total = spreadCount(document);
    std::memmove(entries + master - 1, entries + master, static_cast<size_t>(total - master) * sizeof(ItemObject*));
    HandleSetSize(document.spreads, (total - 1) * static_cast<int32_t>(sizeof(ItemObject*)));
    document.settings.masterSpreadCount = static_cast<uint8_t>(count - 1);
    renumberMasterPages(document);
    // Place 0 means the master had none, so there is no gap to close. If place 2 went, places 3
    // and 4 become 2 and 3.
    if (listPosition > 0) shiftListPositionsFrom(document, listPosition + 1, -1);
    return 0;
}

MasterPageUse::~MasterPageUse() { disposeElementTable(&elements); }

// The document current at construction is remembered by id, and later steps look it up again, so a
// record whose document is no longer open finds none and does nothing.
MasterPageDeleteRecord::MasterPageDeleteRecord(int16_t kind, int16_t detail)
    : ListRecord(kind, detail), documentId_(currentDocumentId()) {}

MasterPageDeleteRecord::~MasterPageDeleteRecord() {
    disposePageTableCopy(pageTable_);
    HandleDisposeClear(&name_);
}

bool MasterPageDeleteRecord::captureMasterPage(const int16_t& number) {
    DocumentRecord* document = openDocumentOfId(documentId_);
    // With nothing captured, masterPage_ stays 0 in a new record, which undoBody and redoBody take
    // as nothing to do.
    if (!document || number < 1 || number > document->settings.masterSpreadCount) return true;
    masterPage_ = number;
    // Master page m lies at place m of the master spreads.
    position_ = number;
    replacement_ = masterReplacementOf(*document, number);
    SpreadRecord* spread = spreadAt(*document, number - 1);
    // Copies from an earlier capture are released first, so capturing twice leaks neither the
    // table nor the name.
    disposePageTableCopy(pageTable_);
    pageTable_ = copyPageTable(spread->pageTable);
    HandleDisposeClear(&name_);
    if (spread->text) name_ = privateHandleCopy(spread->text);
    snapshotSpreadItems(*spread, masterItems_);
    pages_.clear();
    const std::vector<int16_t> numbers = masterItemNumbers(*spread);
    forEachDocumentPage(*document, [&](int32_t page, SpreadRecord& pageSpread, PageEntry& entry) {
        if (entry.masterPage != number) return;
        auto use = std::make_unique<MasterPageUse>();
        use->page = page;
        use->elements = duplicateClipRecords(entry.elements);
        for (int16_t n : numbers) {
            ItemObject* copy = FindMasterItemCopy(&pageSpread, n, page, 2, 1);
            if (!copy) continue;
            auto snapshot = std::make_unique<SpreadItemSnapshot>(copy, 0, false);
            snapshot->capture();
            use->items.push_back(std::move(snapshot));
        }
        pages_.push_back(std::move(use));
    });
    // A missing copy counts as a failure just when the master had something to copy; a master
    // without a name is captured whole.
    return (pageTable_ || !spread->pageTable) && (name_ || !spread->text);
}

void MasterPageDeleteRecord::undoBody(int16_t flag) {
    DocumentRecord* document = openDocumentOfId(documentId_);
    if (!document || masterPage_ == 0) return;
    DocumentSwitch enter(document->documentIndex);
    // A new master spread after the others, moved to the master page's former place.
    const int32_t count = document->settings.masterSpreadCount;
    const int32_t total = spreadCount(*document);
    if (HandleSetSizeChecked(document->spreads, (total + 1) * static_cast<int32_t>(sizeof(ItemObject*))) != noErr)
        return;
    ItemObject** entries = HandleAs<ItemObject*>(document->spreads);
    // Opens a gap between the masters and the document spreads: with 4 masters among 9 spreads,
    // the 5 document spreads move from index 4 to 5 and the new master takes index 4.
    std::memmove(entries + count + 1, entries + count, static_cast<size_t>(total - count) * sizeof(ItemObject*));
    auto* spread = new SpreadRecord(document->documentId);
    entries[count] = spread;
    document->settings.masterSpreadCount = static_cast<uint8_t>(count + 1);
    renumberMasterPages(*document);
    // The move also raises the pages' master numbers. Bringing back master 3 beside 4 others, the
    // new spread goes from 5 to 3, and pages on 3 and 4 use 4 and 5 again, as before the deletion.
    moveMasterPage(document->documentId, static_cast<int16_t>(count + 1), position_);
    // The spread gets copies of its own and the record keeps its set, so that undo can run again
    // after a redo.
    spread->pageTable = copyPageTable(pageTable_);
    if (name_) spread->text = privateHandleCopy(name_);
    // The masters listed at or after the restored one's place move down again.
    if (position_ >= 3 && spread->pageTable && HandleSize(spread->pageTable) >= static_cast<int32_t>(sizeof(PageTableHead))) {
        const uint8_t listPosition = HandleAs<PageTableHead>(spread->pageTable)->reserved[0];
        // The restored master's place is cleared during the shift so that it is not moved itself.
        // With place 2, the masters at 2 and 3 go to 3 and 4, then this one takes 2.
        HandleAs<PageTableHead>(spread->pageTable)->reserved[0] = 0;
        if (listPosition > 0) shiftListPositionsFrom(*document, listPosition, 1);
        HandleAs<PageTableHead>(spread->pageTable)->reserved[0] = listPosition;
    }
    // The earlier numbering ran before the new spread had its page table; its page count now
    // affects the masters after it.
    renumberMasterPages(*document);
    for (const auto& snapshot : masterItems_) snapshot->restore(false, nullptr);
    for (const auto& use : pages_) {
        int32_t found = 0;
        // Pages are found again by number, so the document must have the page order it had at
        // capture. The entry's present element table is released before the kept one replaces it.
        forEachDocumentPage(*document, [&](int32_t page, SpreadRecord&, PageEntry& entry) {
            if (page != use->page || found++) return;
            disposeElementTable(&entry.elements);
            entry.elements = duplicateClipRecords(use->elements);
            entry.masterPage = masterPage_;
        });
        for (const auto& snapshot : use->items) snapshot->restore(false, nullptr);
    }
    // Views of the masters after it show them under their numbers again.
    shiftMasterInViews(*document, masterPage_, 1);
    RequestUiUpdate(kMasterPageInterfaceUpdate);
    DocumentKindUndoRecord::undoBody(flag);
}

void MasterPageDeleteRecord::redoBody() {
    DocumentRecord* document = openDocumentOfId(documentId_);
    if (!document || masterPage_ == 0) return;
    DocumentSwitch enter(document->documentIndex);
    // No view is left on the master that goes; views of later masters follow.
    leaveMasterInViews(*document, masterPage_);
    deleteMasterPage(*document, masterPage_, 1, replacement_);
    // deleteMasterPage doesn't touch the views, so those on later masters still hold the old
    // numbers, starting at masterPage_ + 1.
    shiftMasterInViews(*document, masterPage_ + 1, -1);
    DocumentKindUndoRecord::redoBody();
}

int32_t deleteMasterPageWithUndo(int16_t master) {
    DocumentRecord* document = currentDocument();
    if (!document) return -50;
    if (master < 1 || master > document->settings.masterSpreadCount) return -50;
    // A snapshot's code thrown while capturing leaves nothing behind.
    auto record = std::make_unique<MasterPageDeleteRecord>(kMasterPageDeleteKind, 0);
    // Capturing has to come before the deletion, which destroys the items and tables being copied.
    // Views are left to the caller, which must take them off the master first and shift the later
    // ones afterwards.
    const bool captured = record->captureMasterPage(master);
    UndoRecord* pushed = record.release();
    // Pushing opens a group whether or not it keeps the record; a record wanted but not
    // made, or not whole, could not undo the deletion, which is then not done.
    const bool wanted = undoRecordWanted();
    // When no record is wanted the deletion goes ahead without one. Both ways out from here end
    // the group that pushing opened.
    if ((pushUndoRecord(pushed) == 0 || !captured) && wanted) {
        endUndoGroup();
        return memFullErr;
    }
    const int32_t err = deleteMasterPage(*document, master, 1, masterReplacementOf(*document, master));
    endUndoGroup();
    return err;
}
