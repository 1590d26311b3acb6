// The record of a page insertion (kind 35): at the first undo it keeps copies of the
// inserted pages' entries and snapshots of their items, then deletes the pages; redo
// inserts them again and puts entries and items back. Also the page services it uses
// on a layout whose pages each lie on a spread of their own, after the master spreads.
// Window thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "items/item_key.h"
#include "items/item_object.h"
#include "undo/item_snapshot.h"
#include "undo/kind_undo_record.h"

class DocumentRecord;

constexpr int16_t kPageInsertKind = 35;
// The page operation's flag that undo adds when it deletes the pages, and the one redo
// takes away when it inserts them.
constexpr int16_t kPageFlagRepaginate = 0x80;
constexpr int16_t kPageFlagFromOverflow = 0x08;

// Page numbers count from 1 over the layout's document spreads (master spreads apart),
// as documentPageCount (document/document_pages.h) counts them.
// The spread holding the page; null for a page the layout lacks.
SpreadRecord* spreadOfPage(const DocumentRecord& document, int32_t page);
// The same, with the page's place (0-based) among its spread's pages, counted over the
// spreads' pages (not their stored first page numbers).
SpreadRecord* spreadOfPage(const DocumentRecord& document, int32_t page, int16_t* position);
// The page number an item lies on; 0 for an item on no page (or a master spread).
int32_t itemPageNumber(const ItemObject* item);
// The page of its spread (0-based) that an item stands on: the last page whose left edge
// lies at or left of the centre of the item's bounds; 0 for an item without bounds.
int16_t itemPageInSpread(const SpreadRecord& spread, const ItemObject& item);
// The top-level items of a page (1-based) that it took from its master page: those whose
// master item number is not 0, in their stacking order.
std::vector<ItemObject*> pageMasterItemCopies(const DocumentRecord& document, int32_t page);
// The pages' tags (kept by page number) from page `from` on move by delta pages.
void shiftPageTags(DocumentRecord& document, int32_t from, int32_t delta);
// Inserts count empty pages after `afterPage` (0: before the first); 0, or -50 for a
// range outside the layout or more document spreads than the layout can count (0x7FFF), or
// the memory error.
int32_t InsertPages(DocumentRecord& document, int32_t afterPage, int32_t count, int16_t flags);
// Numbers the document spreads' pages from 1 again, in table order.
void renumberPages(DocumentRecord& document);
// Inserts one empty spread per count, of that many pages, after `afterPage`; the tags of
// the pages after them follow them up. 0, or -50 for a place that does not end a spread
// or too many spreads, or the memory error.
int32_t insertSpreads(DocumentRecord& document, int32_t afterPage, const std::vector<int16_t>& pageCounts);
// Deletes the pages first to last with their items and tags; 0 or -50 for a range outside it.
int32_t DeletePages(DocumentRecord& document, int32_t first, int32_t last, int16_t flags);

// An element table with its own copies of the handles its elements own; null for none
// or when memory runs out (the error is reported).
Handle duplicateClipRecords(Handle table);
// A private copy of the handle; null for none, and null (reported) without memory.
Handle privateHandleCopy(Handle h);
// A page entry's element table and chunk handle: disposed, or replaced by private copies.
void disposePageEntryHandles(PageEntry& entry);
void copyPageEntryHandles(PageEntry& entry);

// One page: its entry, with its own copies of its element table and chunk handle, and
// snapshots of the items on it.
class PageSnapshot {
public:
    PageSnapshot(DocumentRecord& document, int32_t page, bool withItems);
    ~PageSnapshot();
    PageSnapshot(const PageSnapshot&) = delete;
    PageSnapshot& operator=(const PageSnapshot&) = delete;

    // Writes the entry back over the page's entry (keeping its place in the layout) and
    // restores the items, the last first.
    void restore(DocumentRecord& document);
    int32_t page() const { return page_; }
    size_t itemCount() const { return items_.size(); }

private:
    int32_t page_;
    PageEntry entry_{};
    // Copies of the page's tags (its label among them), by code and index.
    std::vector<std::pair<std::pair<FourCharCode, int16_t>, Handle>> tags_;
    std::vector<std::unique_ptr<SpreadItemSnapshot>> items_;
};

struct PageInsertRange {
    int16_t firstPage = 0;   // the page after which pages are inserted
    int16_t count = 0;
    int16_t secondPage = 0;  // the layout's page count before the insertion
    int16_t flags = 0;
    ItemKey textBox;         // the box whose overflow made the pages, or none
};

class PageListRecordBase : public DocumentKindUndoRecord {
public:
    PageListRecordBase(int16_t kind, int16_t detail);
    ~PageListRecordBase() override;

    // Each view of the document shows again the master page (0: document pages) that it
    // showed when the record was made, then the step goes on.
    void beforeUndo(int16_t flag) override;
    void beforeRedo() override;
    size_t mappedViewCount() const { return viewMasters_.size(); }

protected:
    void showMappedMasterPages();

    std::vector<std::unique_ptr<PageSnapshot>> pages_;
    int32_t documentId_;
    std::map<uint32_t, int16_t> viewMasters_;  // view handle -> master page shown
};

class PageListRecord : public PageListRecordBase {
public:
    PageListRecord(int16_t kind, int16_t detail) : PageListRecordBase(kind, detail) {}

    void capturePageInsert(const PageInsertRange& range);
    void undoBody(int16_t flag) override;
    void redoBody() override;
    size_t snapshotCount() const { return pages_.size(); }

private:
    DocumentRecord* document() const;

    PageInsertRange range_;
};

// The record of a page deletion (kind 35): the deleted pages' entries and items, taken
// before they go; undo inserts the pages again and puts entries and items back, redo
// deletes them again.
class PageDeleteRecord : public PageListRecordBase {
public:
    PageDeleteRecord(DocumentRecord& document, int32_t first, int32_t last, int16_t flags);
    void undoBody(int16_t flag) override;
    void redoBody() override;
    size_t snapshotCount() const { return pages_.size(); }

private:
    int32_t first_, last_;
    int16_t flags_;
    std::vector<int16_t> spreadPages_;  // the page count of each deleted spread
};

// Inserts pages as one undoable step of kind 35.
int32_t insertPagesWithUndo(int32_t afterPage, int32_t count, int16_t flags);
// Deletes pages first..last of the current layout as one undoable step of kind 35.
int32_t deletePagesWithUndo(int32_t first, int32_t last, int16_t flags);
