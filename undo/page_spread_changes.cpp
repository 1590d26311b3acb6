/*
 * Rearranges pages among the document spreads by a plan: for each spread a list of the present
 * page numbers it shall hold, with 0 for a new page. The two public edits change a copy of the
 * current plan and hand it to applyPlanWithUndo, which checks it, pushes a PageLayoutRecord of the
 * pages as they stand and calls applySpreadPagePlan. That call moves items, swaps in new page
 * tables, renumbers tags and removes emptied spreads. Undo and redo don't use the plan: they
 * rebuild the pages from snapshots.
 */
#include "undo/page_spread_changes.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "document/document_record.h"
#include "document/tag_container.h"
#include "items/anchored_items.h"
#include "items/document_switch.h"
#include "items/item_deletion.h"
#include "items/item_geometry.h"
#include "items/item_object.h"
#include "toolbox/memory.h"
#include "toolbox/narrowing.h"
#include "undo/master_spread_operations.h"
#include "undo/page_undo_records.h"
#include "undo/undo_stack.h"

namespace {

constexpr int16_t kPageChangeKind = 35;
// The widest spread: 3456 points in 16.16.
constexpr int64_t kWidestSpreadWidth = 0xD800000;

std::vector<SpreadRecord*> documentSpreads(const DocumentRecord& layout) {
    std::vector<SpreadRecord*> out;
    const int32_t total = layout.spreads ? HandleSize(layout.spreads) / static_cast<int32_t>(sizeof(ItemObject*)) : 0;
    for (int32_t i = layout.settings.masterSpreadCount; i < total; ++i)
        out.push_back(static_cast<SpreadRecord*>(HandleAs<ItemObject*>(layout.spreads)[i]));
    return out;
}

int32_t pageTotal(const std::vector<SpreadRecord*>& spreads) {
    int32_t n = 0;
    for (const SpreadRecord* spread : spreads) n += spreadPageCount(*spread);
    return n;
}

// Whether the plan names every page once and each spread's pages fit.
bool planFits(const DocumentRecord& layout, const SpreadPagePlan& plan) {
    const std::vector<SpreadRecord*> spreads = documentSpreads(layout);
    // The plan needs a list for each present spread, even an empty one; it can't add spreads.
    if (plan.size() != spreads.size()) return false;
    const int32_t pages = pageTotal(spreads);
    // One slot more than there are pages, so that a page number from 1 on is the index itself.
    std::vector<bool> seen(static_cast<size_t>(pages) + 1, false);
    int64_t total = 0;
    const Fixed width = layout.settings.pageWidth;
    for (size_t k = 0; k < plan.size(); ++k) {
        const auto n = static_cast<int64_t>(plan[k].size());
        // The product is taken in 64 bits, so it can't overflow before the comparison. With pages
        // 612 points wide, five make 3060 and pass, six make 3672 and fail. An empty list needs no
        // width.
        if (n > 0 && (width <= 0 || n * width > kWidestSpreadWidth)) return false;
        const int16_t held = spreadPageCount(*spreads[k]);
        // The same starting edge that applySpreadPagePlan uses: that of the spread's first page,
        // or the margin when it has no page.
        const Fixed first = held > 0 ? spreadPageEntry(*spreads[k], 0)->leftEdge : layout.settings.spreadMargin;
        if (n > 0 && !spreadPagesFit(static_cast<int16_t>(n), first, width)) return false;
        for (int32_t page : plan[k]) {
            // New pages have no number yet, so 0 may stand in the plan many times.
            if (page == 0) continue;
            if (page < 1 || page > pages || seen[static_cast<size_t>(page)]) return false;
            seen[static_cast<size_t>(page)] = true;
        }
        total += n;
    }
    for (int32_t page = 1; page <= pages; ++page)
        if (!seen[static_cast<size_t>(page)]) return false;
    // Page numbers are kept in 16 bits, as in the keys of pageTags, so the total, new pages
    // included, must fit there.
    return total <= INT16_MAX;
}

// An item and its members move across by dh with their page; the item's own move
// checks (its lock, the modules' veto) do not hold a page back.
void shiftItemAcross(ItemObject* item, Fixed dh) {
    moveItemOutlineBy(*item, 0, dh);
    for (ItemObject* member : item->members) shiftItemAcross(member, dh);
}

// Gives the spread itself when it has no top-level item, so the caller has something to place the
// first item after.
ItemObject* lastTopLevelItem(SpreadRecord& spread) {
    ItemObject* last = &spread;
    for (ItemObject* item = spread.firstItem; item; item = item->next)
        if (!item->parent) last = item;
    return last;
}

// The pages' tags (labels) follow them to their new numbers.
void renumberPageTags(DocumentRecord& layout, const std::map<int16_t, int16_t>& moves) {
    // Tags are all taken out before any are put back: with moves 1 to 2 and 2 to 1, writing at
    // once would mix the two pages' tags.
    std::map<int16_t, TagContainer> moved;
    for (const auto& [from, to] : moves) {
        const auto found = layout.pageTags.find(from);
        if (found == layout.pageTags.end()) continue;
        moved[to].swap(found->second);
        layout.pageTags.erase(found);
    }
    for (auto& [page, tags] : moved) layout.pageTags[page].takeFrom(tags);
}

// Every document page with its items before a change, and the page counts of the
// spreads: undo and redo give the layout its pages back from them.
class PageLayoutRecord : public PageListRecordBase {
public:
    // Takes the snapshots on construction, so the record must be made before the layout changes.
    explicit PageLayoutRecord(DocumentRecord& layout) : PageListRecordBase(kPageChangeKind, 0) {
        take(layout, spreadPages_, pages_);
        numbers_.take(layout);
    }
    void undoBody(int16_t flag) override {
        // Undo and redo are the same exchange: the state being replaced is stored for the next
        // call.
        swapLayout();
        PageListRecordBase::undoBody(flag);
    }
    void redoBody() override {
        swapLayout();
        PageListRecordBase::redoBody();
    }

private:
    static void take(DocumentRecord& layout, std::vector<int16_t>& counts, std::vector<std::unique_ptr<PageSnapshot>>& pages) {
        counts.clear();
        pages.clear();
        const std::vector<SpreadRecord*> spreads = documentSpreads(layout);
        for (const SpreadRecord* spread : spreads) counts.push_back(spreadPageCount(*spread));
        for (int32_t page = 1; page <= pageTotal(spreads); ++page) pages.push_back(std::make_unique<PageSnapshot>(layout, page, true));
    }
    void swapLayout() {
        DocumentRecord* layout = openDocumentOfId(documentId_);
        // When the document isn't found nothing is exchanged, but the base class still does its
        // part.
        if (!layout) return;
        DocumentSwitch enter(layout->documentIndex);
        std::vector<int16_t> counts;
        std::vector<std::unique_ptr<PageSnapshot>> now;
        // The present state must be taken before the pages are deleted below, or the opposite step
        // would have nothing to restore.
        take(*layout, counts, now);
        // Inserted pages that took a master's items numbered them.
        MasterItemNumbers numbers;
        // The present numbers are read before put sets the stored ones.
        numbers.take(*layout);
        numbers_.put(*layout);
        numbers_ = std::move(numbers);
        // The old pages go first and the spreads are made anew with the stored page counts; only
        // then are there pages for the snapshots to restore into.
        const int32_t pages = pageTotal(documentSpreads(*layout));
        if (pages > 0 && DeletePages(*layout, 1, pages, kPageFlagRepaginate) != 0) return;
        if (!spreadPages_.empty() && insertSpreads(*layout, 0, spreadPages_) != 0) return;
        for (const auto& page : pages_) page->restore(*layout);
        // The stored state is replaced last, because insertSpreads and the restore loop still read
        // it.
        spreadPages_ = std::move(counts);
        pages_ = std::move(now);
    }
    std::vector<int16_t> spreadPages_;
    MasterItemNumbers numbers_;
};

// Gives the layout the plan's pages as one step; then the pages first..last (none when
// first is 0) get master m with its items in the same step.
int32_t applyPlanWithUndo(DocumentRecord& layout, const SpreadPagePlan& plan, int32_t first = 0, int32_t last = 0,
                          int32_t master = 0) {
    if (!planFits(layout, plan)) return -50;
    // The plan is the one already in force: 1 comes back and no undo step is made.
    if (plan == currentSpreadPagePlan(layout)) return 1;
    DocumentSwitch enter(layout.documentIndex);
    // Built while the pages still stand as before; after applySpreadPagePlan the snapshots would
    // show the new layout.
    UndoRecord* pushed = new PageLayoutRecord(layout);
    pushUndoRecord(pushed);
    int32_t err = applySpreadPagePlan(layout, plan);
    // Runs before the group ends, so the master belongs to the same step. The group is ended on an
    // error too.
    if (err == 0 && first > 0) err = applyMasterToPageRun(layout, first, last, master);
    endUndoGroup();
    return err;
}

}  // namespace

// Numbers the pages in spread order: spreads of one and two pages give {{1}, {2, 3}}. A spread
// without pages gives an empty list, which keeps the plan's index equal to the spread's.
SpreadPagePlan currentSpreadPagePlan(const DocumentRecord& layout) {
    SpreadPagePlan plan;
    int32_t page = 0;
    for (const SpreadRecord* spread : documentSpreads(layout)) {
        std::vector<int32_t>& pages = plan.emplace_back();
        for (int16_t p = 0; p < spreadPageCount(*spread); ++p) pages.push_back(++page);
    }
    return plan;
}

int32_t applySpreadPagePlan(DocumentRecord& layout, const SpreadPagePlan& plan) {
    // Checked here as well, because this function can be called without applyPlanWithUndo. The
    // indexing below relies on the plan's numbers being in range.
    if (!planFits(layout, plan)) return -50;
    const std::vector<SpreadRecord*> spreads = documentSpreads(layout);
    const Fixed width = layout.settings.pageWidth;
    // Each page as it stands: its spread, left edge, entry and the items on it.
    struct Page {
        SpreadRecord* spread = nullptr;
        Fixed left = 0;
        PageEntry entry{};
        std::vector<ItemObject*> items;
    };
    // Indexed by page number; slot 0 stays unused. All pages and their items are gathered before
    // any item moves, as moving items changes the lists walked here.
    std::vector<Page> pages(static_cast<size_t>(pageTotal(spreads)) + 1);
    int32_t number = 0;
    for (SpreadRecord* spread : spreads) {
        const int32_t base = number;
        for (int16_t p = 0; p < spreadPageCount(*spread); ++p) {
            Page& page = pages[static_cast<size_t>(++number)];
            page.spread = spread;
            std::memcpy(&page.entry, spreadPageEntry(*spread, p), sizeof page.entry);
            page.left = page.entry.leftEdge;
        }
        for (ItemObject* item = spread->firstItem; item; item = item->next)
            if (!item->parent && spreadPageCount(*spread) > 0)
                pages[static_cast<size_t>(base + 1 + itemPageInSpread(*spread, *item))].items.push_back(item);
    }
    // The new page tables, all made before anything changes.
    std::vector<Handle> tables;
    for (size_t k = 0; k < plan.size(); ++k) {
        const auto n = static_cast<int16_t>(plan[k].size());
        Handle table = HandleNewClear(static_cast<int32_t>(sizeof(PageTableHead) + n * sizeof(PageEntry)));
        // On failure the tables made so far are disposed of and the layout is still untouched.
        if (!table) {
            for (Handle& made : tables) HandleDisposeClear(&made);
            return memFullErr;
        }
        // Keeps the other fields of the old head; the page count is then set to the new one.
        if (spreads[k]->pageTable && HandleSize(spreads[k]->pageTable) >= static_cast<int32_t>(sizeof(PageTableHead)))
            std::memcpy(*table, *spreads[k]->pageTable, sizeof(PageTableHead));
        HandleAs<PageTableHead>(table)->pageCount = n;
        tables.push_back(table);
    }
    std::map<int16_t, int16_t> renumbered;
    int32_t next = 0;
    for (size_t k = 0; k < plan.size(); ++k) {
        SpreadRecord* target = spreads[k];
        // Reads the old page table, which is why the tables are exchanged only after this loop.
        const Fixed first = spreadPageCount(*target) > 0 ? spreadPageEntry(*target, 0)->leftEdge : layout.settings.spreadMargin;
        for (size_t j = 0; j < plan[k].size(); ++j) {
            const int32_t from = plan[k][j];
            ++next;
            // A new page starts from a cleared entry and gets only its left edge.
            PageEntry entry = from == 0 ? PageEntry{} : pages[static_cast<size_t>(from)].entry;
            // planFits held the spread within the 16.16 range.
            const auto left = static_cast<Fixed>(first + static_cast<int64_t>(j) * width);
            entry.leftEdge = left;
            std::memcpy(*tables[k] + sizeof(PageTableHead) + j * sizeof(PageEntry), &entry, sizeof entry);
            if (from == 0) continue;
            // In the plan {{1, 0}, {2}} page 1 keeps its number and page 2 becomes 3, so only 2 is
            // entered.
            if (from != next) renumbered[static_cast<int16_t>(from)] = static_cast<int16_t>(next);
            Page& page = pages[static_cast<size_t>(from)];
            const int64_t dh = int64_t(left) - page.left;
            for (ItemObject* item : page.items) {
                // The last item is looked up anew for each one moved, so a page's items keep their
                // order behind those already there.
                if (page.spread != target) placeItemAfter(item, lastTopLevelItem(*target));
                // Anchored items follow their boxes.
                if (dh != 0 && item->anchorNumber == 0 && fitsIn<Fixed>(dh)) shiftItemAcross(item, static_cast<Fixed>(dh));
            }
        }
    }
    // The entries' handles moved into the new tables: the old tables go alone.
    for (size_t k = 0; k < plan.size(); ++k) {
        HandleDisposeClear(&spreads[k]->pageTable);
        spreads[k]->pageTable = tables[k];
    }
    renumberPageTags(layout, renumbered);
    // Spreads left without pages go (their items went with their pages).
    int32_t removed = 0;
    // Goes from the back, so that a removal doesn't shift the places still to be visited. With two
    // masters and lists 1 and 3 empty, entry 5 goes first and then entry 3.
    for (size_t k = plan.size(); k-- > 0;) {
        if (!plan[k].empty()) continue;
        const int32_t index = layout.settings.masterSpreadCount + static_cast<int32_t>(k);
        const int32_t total = HandleSize(layout.spreads) / static_cast<int32_t>(sizeof(ItemObject*));
        ItemObject** entries = HandleAs<ItemObject*>(layout.spreads);
        // Fetched before the memmove overwrites its slot; the spread is deleted once the list no
        // longer holds it.
        ItemObject* gone = entries[index];
        std::memmove(entries + index, entries + index + 1, static_cast<size_t>(total - index - 1) * sizeof(ItemObject*));
        HandleSetSize(layout.spreads, (total - 1) * static_cast<int32_t>(sizeof(ItemObject*)));
        deleteItem(gone, 0);
        ++removed;
    }
    layout.settings.documentSpreadCount = static_cast<int16_t>(layout.settings.documentSpreadCount - removed);
    renumberPages(layout);
    return 0;
}

int32_t insertPagesIntoSpread(DocumentRecord& layout, int32_t spread, int32_t position, int32_t count, int32_t master) {
    // Position counts from 0 within the spread, up to its page count for the end; spread counts
    // from 1, and master 0 means none.
    SpreadPagePlan plan = currentSpreadPagePlan(layout);
    if (spread < 1 || spread > static_cast<int32_t>(plan.size()) || count < 1 || count > INT16_MAX || master < 0 ||
        master > layout.settings.masterSpreadCount)
        return -50;
    std::vector<int32_t>& pages = plan[static_cast<size_t>(spread - 1)];
    if (position < 0 || position > static_cast<int32_t>(pages.size())) return -50;
    // The new pages' numbers: the pages of the spreads before, then the place.
    int32_t first = position + 1;
    // With spreads of 1, 2 and 2 pages, position 1 in spread 3 gives 2 + 1 + 2 = 5: the new page
    // stands behind page 4, and the old page 5 becomes 6.
    for (int32_t k = 0; k + 1 < spread; ++k) first += static_cast<int32_t>(plan[static_cast<size_t>(k)].size());
    pages.insert(pages.begin() + position, static_cast<size_t>(count), 0);
    // Passing 0 as the first page makes applyPlanWithUndo leave out the master step.
    return applyPlanWithUndo(layout, plan, master > 0 ? first : 0, first + count - 1, master);
}

int32_t movePagesIntoSpread(DocumentRecord& layout, const std::vector<int32_t>& pages, int32_t spread, int32_t position) {
    SpreadPagePlan plan = currentSpreadPagePlan(layout);
    const int32_t total = pageTotal(documentSpreads(layout));
    if (pages.empty() || spread < 1 || spread > static_cast<int32_t>(plan.size())) return -50;
    // Sorted and without duplicates, so the pages arrive in ascending order whatever order the
    // caller gave, and the first and last number are enough to check the range.
    std::vector<int32_t> moving(pages);
    std::sort(moving.begin(), moving.end());
    moving.erase(std::unique(moving.begin(), moving.end()), moving.end());
    if (moving.front() < 1 || moving.back() > total) return -50;
    // Lists emptied here stay in the plan; applySpreadPagePlan removes their spreads.
    for (std::vector<int32_t>& held : plan)
        std::erase_if(held, [&](int32_t p) { return std::binary_search(moving.begin(), moving.end(), p); });
    std::vector<int32_t>& into = plan[static_cast<size_t>(spread - 1)];
    // Position counts among the pages left after the moving ones are taken out. In a spread of 4,
    // 5 and 6, moving page 4 to position 2 gives 5, 6, 4, and position 3 is refused.
    if (position < 0 || position > static_cast<int32_t>(into.size())) return -50;
    into.insert(into.begin() + position, moving.begin(), moving.end());
    return applyPlanWithUndo(layout, plan);
}
