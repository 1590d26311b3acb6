/*
 * Inserts and deletes pages of a layout as undo steps, and keeps copies of what those steps must
 * put back. Page numbers come from walking the spread table behind the master spreads and adding
 * up page counts, so a change to the table must also renumber the spreads and shift the tags,
 * which are kept by page number. A deletion's record takes its snapshots before the pages go, an
 * insertion's at the first undo. Both make the spreads first and restore the snapshots after,
 * since these find their pages by number.
 */
#include "undo/page_undo_records.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "document/current_document.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/tag_container.h"
#include "document/layout_view.h"
#include "document/view_pages.h"
#include "document/view_registry.h"
#include "items/document_switch.h"
#include "items/item_deletion.h"
#include "items/item_geometry.h"
#include "items/item_reference.h"
#include "toolbox/memory.h"
#include "toolbox/narrowing.h"
#include "undo/undo_stack.h"

namespace {

int32_t spreadCount(const DocumentRecord& document) {
    return document.spreads ? HandleSize(document.spreads) / static_cast<int32_t>(sizeof(ItemObject*)) : 0;
}

SpreadRecord* spreadAt(const DocumentRecord& document, int32_t index) {
    return static_cast<SpreadRecord*>(HandleAs<ItemObject*>(document.spreads)[index]);
}

// The index of the first document spread whose pages come after `page` pages; -1 when
// `page` does not end a spread (or lies past the last).
int32_t spreadIndexAfterPage(const DocumentRecord& document, int32_t page) {
    // With one master spread and document spreads of 1, 2 and 1 pages, page 0 gives index 1, page
    // 1 gives 2, page 3 gives 3 and page 4 gives the table's count, 4; page 2 lies inside the
    // second spread and gives -1.
    int32_t seen = 0;
    const int32_t count = spreadCount(document);
    for (int32_t i = document.settings.masterSpreadCount; i < count; ++i) {
        if (seen == page) return i;
        seen += spreadPageCount(*spreadAt(document, i));
        if (seen > page) return -1;
    }
    return seen == page ? count : -1;
}

// The place (0-based) of page `page` among its spread's pages.
int16_t pageInSpread(const SpreadRecord& spread, int32_t page) {
    return static_cast<int16_t>(std::clamp<int32_t>(page - spread.firstPageNumber, 0, std::max<int32_t>(spreadPageCount(spread) - 1, 0)));
}

}  // namespace

// Numbers the document spreads' pages from 1 again, in table order.
void renumberPages(DocumentRecord& document) {
    int32_t next = 1;
    for (int32_t i = document.settings.masterSpreadCount; i < spreadCount(document); ++i) {
        SpreadRecord* spread = spreadAt(document, i);
        spread->firstPageNumber = static_cast<int16_t>(next);
        next += spreadPageCount(*spread);
    }
}

// Inserts one empty spread per count, of that many pages, after `afterPage`; the tags of
// the pages after them follow them up. 0, or -50 for a place that does not end a spread
// or too many spreads, or the memory error.
int32_t insertSpreads(DocumentRecord& document, int32_t afterPage, const std::vector<int16_t>& pageCounts) {
    const int32_t at = spreadIndexAfterPage(document, afterPage);
    const auto count = static_cast<int32_t>(pageCounts.size());
    if (count <= 0 || at < 0 || !document.spreads) return -50;
    // The layout counts its spreads in a signed 16-bit field: more is refused, never cut.
    if (!fitsIn<int16_t>(int64_t(document.settings.documentSpreadCount) + count)) return -50;
    const int32_t old = spreadCount(document);
    const auto entrySize = static_cast<int32_t>(sizeof(ItemObject*));
    // The table grows before anything else is changed, so a failure here leaves the document as it
    // was.
    if (OSErr err = HandleSetSizeChecked(document.spreads, (old + count) * entrySize)) return err;
    ItemObject** entries = HandleAs<ItemObject*>(document.spreads);
    // With 5 entries, at 2 and 2 new ones, entries 2 to 4 go to 4 to 6. The gap's slots still hold
    // the old pointers until the loop has filled them.
    std::memmove(entries + at + count, entries + at, static_cast<size_t>(old - at) * sizeof(ItemObject*));
    int32_t pages = 0;
    for (int32_t i = 0; i < count; ++i) {
        auto* spread = new SpreadRecord(document.documentId);
        setSpreadPages(*spread, std::max<int16_t>(pageCounts[static_cast<size_t>(i)], 1), document.settings.spreadMargin,
                       document.settings.pageWidth);
        pages += spreadPageCount(*spread);
        HandleAs<ItemObject*>(document.spreads)[at + i] = spread;
    }
    document.settings.documentSpreadCount = static_cast<int16_t>(document.settings.documentSpreadCount + count);
    // The tag shift below reads the first new spread's page number, so the numbers must be right
    // first. Two pages inserted after page 3 start at 4, and page 4's old tags go to page 6.
    renumberPages(document);
    // The tags (labels) of the pages after the new ones follow them up.
    shiftPageTags(document, spreadAt(document, at)->firstPageNumber, pages);
    return 0;
}


// A failed copy comes back null, the same as no handle at all, so callers go on without that
// piece.
Handle privateHandleCopy(Handle h) {
    if (!h) return Handle();
    Handle copy;
    if (OSErr err = HandleDuplicateInto(h, &copy)) {
        ReportOsError(err);
        return Handle();
    }
    return copy;
}

// The label stays: it is the handle held by the page's tags, cached in the entry, and is not the
// entry's to dispose.
void disposePageEntryHandles(PageEntry& entry) {
    disposeElementTable(&entry.elements);
    HandleDisposeClear(&entry.chunks);
}

// Meant for an entry just copied as a struct, whose handles still belong to the source: they are
// replaced without being disposed.
void copyPageEntryHandles(PageEntry& entry) {
    entry.elements = duplicateClipRecords(entry.elements);
    entry.chunks = privateHandleCopy(entry.chunks);
}

// The first copy takes the table's bytes, so its elements still name the source's handles; the
// loop then replaces the owned ones. A table with a negative count comes back as a plain byte
// copy.
Handle duplicateClipRecords(Handle table) {
    if (!table) return Handle();
    const int32_t count = elementTableCount(table);
    Handle copy = privateHandleCopy(table);
    if (!copy || count < 0) return copy;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* element = *copy + kElementTableHead + i * kElementSize;
        Handle owned, chunks;
        std::memcpy(&owned, element + kElementHandle, sizeof owned);
        std::memcpy(&chunks, element + kElementChunks, sizeof chunks);
        if (elementOwnsHandle(element[kElementKind])) owned = privateHandleCopy(owned);
        chunks = privateHandleCopy(chunks);
        // Read the element afresh: making a copy may have moved the table.
        element = *copy + kElementTableHead + i * kElementSize;
        if (elementOwnsHandle(element[kElementKind])) std::memcpy(element + kElementHandle, &owned, sizeof owned);
        std::memcpy(element + kElementChunks, &chunks, sizeof chunks);
    }
    return copy;
}

SpreadRecord* spreadOfPage(const DocumentRecord& document, int32_t page) {
    int16_t position = 0;
    return spreadOfPage(document, page, &position);
}

// The position is written only when the page is found. With spreads of 1 and 2 pages, page 3 has
// one page before its spread, so its position is 3 - 1 - 1 = 1.
SpreadRecord* spreadOfPage(const DocumentRecord& document, int32_t page, int16_t* position) {
    int32_t seen = 0;
    for (int32_t i = document.settings.masterSpreadCount; i < spreadCount(document); ++i) {
        SpreadRecord* spread = spreadAt(document, i);
        const int32_t before = seen;
        seen += spreadPageCount(*spread);
        if (page >= 1 && page <= seen) {
            *position = static_cast<int16_t>(page - before - 1);
            return spread;
        }
    }
    return nullptr;
}

// An item whose document is not open gives 0 too. With one master spread and document spreads of
// 1, 2 and 1 pages, an item on table entry 3 gives 1 + 1 + 2 = 4.
int32_t itemPageNumber(const ItemObject* item) {
    // An item counts as lying on the first page of its spread.
    const int32_t number = ItemSpreadNumber(item);
    const DocumentRecord* document = number < 0 ? nullptr : openDocumentOfId(item->itemDocumentId());
    if (!document || number < document->settings.masterSpreadCount) return 0;
    int32_t page = 1;
    for (int32_t i = document->settings.masterSpreadCount; i < number; ++i) page += spreadPageCount(*spreadAt(*document, i));
    return page;
}

int16_t itemPageInSpread(const SpreadRecord& spread, const ItemObject& item) {
    FixedRect bounds{};
    itemBounds(item, &bounds);
    if (!hasBounds(bounds)) return 0;
    return spreadPageAt(spread, (int64_t(bounds.left) + bounds.right) / 2);
}

std::vector<ItemObject*> pageMasterItemCopies(const DocumentRecord& document, int32_t page) {
    std::vector<ItemObject*> out;
    int16_t position = 0;
    SpreadRecord* spread = spreadOfPage(document, page, &position);
    if (!spread) return out;
    for (ItemObject* item = spread->firstItem; item; item = item->next)
        if (!item->parent && item->masterItemNumber != 0 && itemPageInSpread(*spread, *item) == position) out.push_back(item);
    return out;
}

void shiftPageTags(DocumentRecord& document, int32_t from, int32_t delta) {
    // The tags wait here until the old keys are gone. Put straight back into the map, page 4's
    // tags moved by 1 would land on page 5's before those had moved.
    std::map<int16_t, TagContainer> moved;
    for (auto it = document.pageTags.lower_bound(static_cast<int16_t>(from)); it != document.pageTags.end();) {
        moved[static_cast<int16_t>(it->first + delta)].swap(it->second);
        it = document.pageTags.erase(it);
    }
    for (auto& [page, tags] : moved) document.pageTags[page].takeFrom(tags);
}

int32_t InsertPages(DocumentRecord& document, int32_t afterPage, int32_t count, int16_t) {
    // Checked before the cast: a negative count would turn into a huge vector size.
    if (count <= 0) return -50;
    return insertSpreads(document, afterPage, std::vector<int16_t>(static_cast<size_t>(count), 1));
}

// Both ends must fall on spread boundaries. With one master spread and document spreads of 1, 2
// and 1 pages, deleting 2 to 3 gives from 2 and to 3; deleting 2 to 2 gives to -1 and is refused
// before anything changes.
int32_t DeletePages(DocumentRecord& document, int32_t first, int32_t last, int16_t) {
    const int32_t from = spreadIndexAfterPage(document, first - 1);
    const int32_t to = spreadIndexAfterPage(document, last);
    if (first < 1 || last < first || from < 0 || to < from) return -50;
    // The deleted pages' tags (labels) go with them; later pages' tags follow them down.
    if (to > from) {
        // The tags are settled while the spreads still exist, since the numbers are read from
        // them. Deleting pages 2 and 3 drops their tags and moves page 4's to page 2.
        const int32_t firstGone = spreadAt(document, from)->firstPageNumber;
        int32_t gone = 0;
        for (int32_t i = from; i < to; ++i) gone += spreadPageCount(*spreadAt(document, i));
        document.pageTags.erase(document.pageTags.lower_bound(static_cast<int16_t>(firstGone)),
                                document.pageTags.lower_bound(static_cast<int16_t>(firstGone + gone)));
        shiftPageTags(document, firstGone + gone, -gone);
    }
    for (int32_t i = to - 1; i >= from; --i) {
        // Read the entry afresh: deleting a spread may move the block.
        ItemObject* spread = HandleAs<ItemObject*>(document.spreads)[i];
        deleteItem(spread, 0);
    }
    const int32_t old = spreadCount(document);
    ItemObject** entries = HandleAs<ItemObject*>(document.spreads);
    // The tail moves down before the block shrinks, or the cut would take it off. With 5 entries,
    // from 2 and to 4, entry 4 goes to 2 and 3 entries stay.
    std::memmove(entries + from, entries + to, static_cast<size_t>(old - to) * sizeof(ItemObject*));
    HandleSetSize(document.spreads, (old - (to - from)) * static_cast<int32_t>(sizeof(ItemObject*)));
    document.settings.documentSpreadCount = static_cast<int16_t>(document.settings.documentSpreadCount - (to - from));
    renumberPages(document);
    return 0;
}

// Page snapshots.

PageSnapshot::PageSnapshot(DocumentRecord& document, int32_t page, bool withItems) : page_(page) {
    // The bypass is shared state: it holds for the whole capture and then goes back to the value
    // it had, which may already have been 1.
    const uint8_t savedBypass = ownerBlocksBypassed;
    ownerBlocksBypassed = 1;
    SpreadRecord* spread = spreadOfPage(document, page);
    if (PageEntry* entry = spread ? spreadPageEntry(*spread, pageInSpread(*spread, page)) : nullptr) {
        // This plain copy shares its handles with the live entry. The label is dropped, as the
        // tags copied below carry it; the other two become private copies, so later edits to the
        // page do not reach the snapshot.
        entry_ = *entry;
        entry_.label = Handle();
        copyPageEntryHandles(entry_);
    }
    if (const auto found = document.pageTags.find(static_cast<int16_t>(page)); found != document.pageTags.end())
        for (const auto& [key, data] : found->second.entries()) tags_.emplace_back(key, privateHandleCopy(data));
    if (spread && withItems) {
        // Owner blocks are taken once, with the first item of each block.
        std::set<const ItemOwnerBlock*> blocks;
        for (ItemObject* item = spread->firstItem; item; item = item->next) {
            // Since itemPageNumber gives the spread's first page, the items of a spread with pages
            // 2 and 3 go into the snapshot of page 2 and that of page 3 takes none; so no item is
            // taken twice.
            if (item->parent || itemPageNumber(item) != page) continue;
            const bool firstOfBlock = item->ownerBlock && blocks.insert(item->ownerBlock).second;
            auto snapshot = std::make_unique<SpreadItemSnapshot>(item, 0, firstOfBlock);
            snapshot->capture();
            items_.push_back(std::move(snapshot));
        }
    }
    ownerBlocksBypassed = savedBypass;
}

PageSnapshot::~PageSnapshot() {
    disposePageEntryHandles(entry_);
    for (auto& tag : tags_) HandleDisposeClear(&tag.second);
}

void PageSnapshot::restore(DocumentRecord& document) {
    SpreadRecord* spread = spreadOfPage(document, page_);
    if (PageEntry* entry = spread ? spreadPageEntry(*spread, pageInSpread(*spread, page_)) : nullptr) {
        // The first four words place the page in the layout as it is now.
        uint8_t place[16];
        std::memcpy(place, entry, sizeof place);
        const Handle label = entry->label;
        disposePageEntryHandles(*entry);
        *entry = entry_;
        std::memcpy(static_cast<void*>(entry), place, sizeof place);
        entry->label = label;
        // The entry gets copies of its own and the snapshot keeps its handles, so it can be
        // restored again at a later undo or redo.
        copyPageEntryHandles(*entry);
        if (!tags_.empty()) {
            TagContainer& tags = document.pageTags[static_cast<int16_t>(page_)];
            for (const auto& [key, data] : tags_)
                if (Handle copy = privateHandleCopy(data)) tags.set(key.first, key.second, copy);
            // The entry's cached label is the tag's: read again from the tags.
            entry->label = tags.get(kPageLabelTag);
        }
    }
    // The items were taken in chain order, so going backwards puts an item back after those that
    // followed it in the chain.
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) (*it)->restore(false, nullptr);
}

// The record.

PageListRecordBase::PageListRecordBase(int16_t kind, int16_t detail)
    : DocumentKindUndoRecord(kind, detail), documentId_(currentDocumentId()) {
    // The second list holds what the views showed before the change; the first is taken
    // when the change is undone.
    captureViewsOf(afterViews(), documentId_);
    for (LayoutView* view : viewRegistry().views())
        if (view->documentId() == documentId_) viewMasters_[viewHandle(view)] = view->masterPage;
}

void PageListRecordBase::showMappedMasterPages() {
    // A view destroyed since is passed over: its handle names no view any more.
    for (const auto& [handle, master] : viewMasters_)
        if (LayoutView* view = lookupLayoutView(handle))
            if (view->masterPage != master) showMasterPage(*view, master, false);
}

void PageListRecordBase::beforeUndo(int16_t flag) {
    // The present views are captured before the master pages and views change below; beforeRedo
    // applies this list to bring them back.
    captureViewsOf(beforeViews(), documentId_);
    showMappedMasterPages();
    applyViews(afterViews(), false);
    DocumentKindUndoRecord::beforeUndo(flag);
}

void PageListRecordBase::beforeRedo() {
    showMappedMasterPages();
    applyViews(beforeViews(), false);
    DocumentKindUndoRecord::beforeRedo();
}

PageListRecordBase::~PageListRecordBase() = default;

DocumentRecord* PageListRecord::document() const { return openDocumentOfId(documentId_); }

void PageListRecord::capturePageInsert(const PageInsertRange& range) { range_ = range; }

void PageListRecord::undoBody(int16_t flag) {
    DocumentRecord* layout = document();
    if (!layout) return;
    DocumentSwitch enter(layout->documentIndex);
    const int32_t count = std::abs(range_.count);
    // Taken once, while the pages still exist, and kept for later redos. Two pages inserted after
    // page 3 give snapshots of pages 4 and 5.
    if (flag && pages_.empty())
        for (int32_t page = range_.firstPage + 1; page <= range_.firstPage + count; ++page)
            pages_.push_back(std::make_unique<PageSnapshot>(*layout, page, true));
    // With 5 pages before and 2 added, pages are deleted only at 7 or more, so an insertion that
    // failed does not cost the layout its older pages.
    if (documentPageCount(*layout) >= range_.secondPage + count)
        DeletePages(*layout, range_.firstPage + 1, range_.firstPage + count,
                    static_cast<int16_t>(range_.flags | kPageFlagRepaginate));
    DocumentKindUndoRecord::undoBody(flag);
}

void PageListRecord::redoBody() {
    DocumentRecord* layout = document();
    if (!layout) return;
    DocumentSwitch enter(layout->documentIndex);
    // The counterpart of the test in undoBody: with 5 pages before the insertion, they are
    // inserted again only at 5 or fewer, not twice.
    if (documentPageCount(*layout) <= range_.secondPage)
        InsertPages(*layout, range_.firstPage, range_.count, static_cast<int16_t>(range_.flags & ~kPageFlagFromOverflow));
    for (const auto& page : pages_) page->restore(*layout);
    DocumentKindUndoRecord::redoBody();
}

int32_t insertPagesWithUndo(int32_t afterPage, int32_t count, int16_t flags) {
    DocumentRecord* layout = currentDocument();
    if (!layout) return -50;
    const int16_t made = beginUndoGroup(kPageInsertKind, 0, nullptr);
    if (auto* record = made ? dynamic_cast<PageListRecord*>(currentUndoRecord()) : nullptr) {
        PageInsertRange range;
        range.firstPage = static_cast<int16_t>(afterPage);
        range.count = static_cast<int16_t>(count);
        // Read before InsertPages: undo and redo compare the page count with this one to tell
        // whether the pages are in.
        range.secondPage = static_cast<int16_t>(documentPageCount(*layout));
        range.flags = flags;
        record->capturePageInsert(range);
    }
    const int32_t err = InsertPages(*layout, afterPage, count, flags);
    endUndoGroup();
    return err;
}

PageDeleteRecord::PageDeleteRecord(DocumentRecord& document, int32_t first, int32_t last, int16_t flags)
    : PageListRecordBase(kPageInsertKind, 0), first_(first), last_(last), flags_(flags) {
    // A spread's page count is noted once, at its first page: pages 2 to 4 on spreads of 2 and 1
    // pages give {2, 1}.
    for (int32_t page = first; page <= last; ++page) {
        pages_.push_back(std::make_unique<PageSnapshot>(document, page, true));
        // Undo makes the spreads again with as many pages as they held.
        if (const SpreadRecord* spread = spreadOfPage(document, page); spread && spread->firstPageNumber == page)
            spreadPages_.push_back(spreadPageCount(*spread));
    }
}

void PageDeleteRecord::undoBody(int16_t flag) {
    if (DocumentRecord* layout = openDocumentOfId(documentId_)) {
        DocumentSwitch enter(layout->documentIndex);
        // If the spreads cannot be made, nothing is restored; the snapshots would otherwise be
        // written over the pages that now have those numbers.
        if (insertSpreads(*layout, first_ - 1, spreadPages_) == 0)
            for (const auto& page : pages_) page->restore(*layout);
    }
    PageListRecordBase::undoBody(flag);
}

void PageDeleteRecord::redoBody() {
    if (DocumentRecord* layout = openDocumentOfId(documentId_)) {
        DocumentSwitch enter(layout->documentIndex);
        DeletePages(*layout, first_, last_, static_cast<int16_t>(flags_ | kPageFlagRepaginate));
    }
    PageListRecordBase::redoBody();
}

int32_t deletePagesWithUndo(int32_t first, int32_t last, int16_t flags) {
    DocumentRecord* layout = currentDocument();
    if (!layout || first < 1 || last < first || last > documentPageCount(*layout)) return -50;
    // Only whole spreads are deleted: a refusal leaves no step behind.
    if (spreadIndexAfterPage(*layout, first - 1) < 0 || spreadIndexAfterPage(*layout, last) < 0) return -50;
    // Snapshots that cannot be taken leave nothing behind.
    auto record = std::make_unique<PageDeleteRecord>(*layout, first, last, flags);
    UndoRecord* pushed = record.release();
    // The undo stack takes the record over here, with its snapshots already taken: DeletePages
    // destroys what they copy.
    pushUndoRecord(pushed);
    const int32_t err = DeletePages(*layout, first, last, flags);
    endUndoGroup();
    return err;
}
