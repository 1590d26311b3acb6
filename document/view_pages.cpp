#include "document/view_pages.h"

#include <algorithm>
#include <vector>

#include "document/document_record.h"
#include "document/layout_view.h"
#include "document/modified_state.h"
#include "document/page_insertion.h"
#include "document/rulers.h"
#include "items/current_item.h"
#include "items/document_switch.h"
#include "items/item_object.h"
#include "items/item_anchoring.h"
#include "items/item_attributes.h"
#include "items/text_box_item.h"
#include "modules/hook_bus.h"
#include "text/composition/recomposition_queue.h"
#include "toolbox/object_refs.h"
#include "toolbox/fixed_math.h"
#include "toolbox/alerts.h"
#include "toolbox/interface_requests.h"
#include "undo/undo_stack.h"

namespace {

ViewScrollSeams gScrollSeams;
// Set while a view leaves a master that is being taken away: nothing is checked.
bool gLeavingUnchecked = false;

// The page number of an item of the spread: the page its middle lies on (a group's
// middle is its members').
int32_t pageOfItemOn(const SpreadRecord& spread, const ItemObject& item) {
    const FixedRect bounds = itemExtentRect(&item, 0);
    return spread.firstPageNumber + spreadPageAt(spread, (int64_t{bounds.left} + bounds.right) / 2);
}

// Leaving a master page: the view shows document pages again, and the modules hear of the
// master's changes carried to the pages that use it (hooks 543 before and 544 after),
// unless an undo or redo is replaying. Leaving never marks the document changed. Refused,
// with the view left on the master, while the master spread has a text chain or a group
// that crosses from one page to another (checkMasterTextChains).
int16_t leaveMasterPage(LayoutView& view, bool report) {
    DocumentRecord* record = view.document();
    if (!record) {
        view.showingMaster = 0;
        return 0;
    }
    {
        // Items lent by their owners are checked as the master holds them.
        const uint8_t bypassed = ownerBlocksBypassed;
        ownerBlocksBypassed = 1;
        if (view.currentItem() && view.currentItem() == currentItem()) apiSelectItemInView(&view, nullptr);
        const int16_t refused = gLeavingUnchecked ? 0 : checkMasterTextChains(view, report);
        ownerBlocksBypassed = bypassed;
        if (refused) return refused;
    }
    view.showingMaster = 0;
    const uint8_t modified = documentModifiedState(*record);
    const bool suspend = undoNestingDepth() == 0;
    if (suspend) suspendUndo(1);
    if (undoState() < 1) {
        const std::vector<int16_t> pages = pagesUsingMaster(*record, view.masterPage);
        MasterChangesHookBlock block{};
        block.documentId = static_cast<uint32_t>(record->documentId);
        const LentObjectRef lent(pages.empty() ? nullptr : pages.data());
        block.pages = lent.ref();
        block.count = static_cast<int16_t>(std::min<size_t>(pages.size(), INT16_MAX));
        block.master = view.masterPage;
        if (countHookHandlers(kHookMasterChangesBefore) > 0) callHookHandlers(kHookAllModules, kHookMasterChangesBefore, &block, 0, nullptr);
        if (countHookHandlers(kHookMasterChangesAfter) > 0) callHookHandlers(kHookAllModules, kHookMasterChangesAfter, &block, 0, nullptr);
    }
    if (suspend) suspendUndo(0);
    setDocumentModifiedState(*record, modified);
    // The text the master's changes left to compose is composed before the pages show.
    flushPendingRecomposition(0);
    return 0;
}

Fixed zoomOf(const LayoutView& view, Fixed scale) {
    const Fixed factor = documentScaleFactor(view.document());
    return FixedDivide(scale, factor > 0 ? factor : kFixedOne);
}

// The zoom through the window layer, keeping the top-left corner; the scale alone without it.
void zoomViewTo(LayoutView& view, Fixed scale) {
    if (gScrollSeams.scrollViewToRect) gScrollSeams.scrollViewToRect(view, scale, 1, nullptr);
    else if (scale > 0) view.setViewScale(scale);
}

}  // namespace

MasterSpreadCheck findMasterCrossing(const DocumentRecord& record, int32_t master) {
    MasterSpreadCheck found;
    const SpreadRecord* m = spreadAtIndex(record, master);
    if (!m) return found;
    const int32_t first = m->firstPageNumber;
    // Each page's automatic text box lies on its page.
    for (int16_t i = 0; i < std::min<int16_t>(spreadPageCount(*m), 2); ++i) {
        ItemObject* box = masterAutomaticBox(record, static_cast<int16_t>(first + i));
        if (box && (box->spreadLink != m || pageOfItemOn(*m, *box) != first + i))
            return {kMasterChainCrossesPages, box};
    }
    // Every item of the spread, group members (of groups within groups too) after their
    // group: a chain may start inside a group, and a group inside another may cross.
    std::vector<ItemObject*> items;
    const auto gather = [&items](auto& self, ItemObject* item, int depth) -> void {
        items.push_back(item);
        if (item->kind == kItemGroup && depth < 256)
            for (ItemObject* member : item->members)
                if (member) self(self, member, depth + 1);
    };
    for (ItemObject* item = m->firstItem; item; item = item->next) gather(gather, item, 0);
    // The boxes of a chain lie on the page of its first box; the first chain that leaves
    // it decides.
    for (ItemObject* item : items) {
        if (item->kind != kItemTextBox || item->previousBox || !item->nextBox || boxLinkNumber(item->nextBox) != 0)
            continue;
        const int32_t page = pageOfItemOn(*m, *item);
        // The walk is bounded, so a damaged chain that loops cannot hang it.
        int32_t steps = 0;
        for (ItemObject* box = item->nextBox; box && boxLinkNumber(box) == 0 && steps < 1 << 20;
             box = box->nextBox, ++steps)
            if (box->spreadLink != m || pageOfItemOn(*m, *box) != page) return {kMasterChainCrossesPages, box};
    }
    // The members of a group lie on the group's page; the last group that crosses decides.
    for (ItemObject* item : items) {
        if (item->kind != kItemGroup) continue;
        const int32_t page = pageOfItemOn(*m, *item);
        for (const ItemObject* member : item->members)
            if (member && pageOfItemOn(*m, *member) != page) found = {kMasterGroupCrossesPages, topmostParent(item)};
    }
    return found;
}

int16_t checkMasterTextChains(LayoutView& view, bool report) {
    const DocumentRecord* record = view.document();
    if (!record || !view.showsMasterPages()) return 0;
    const MasterSpreadCheck found = findMasterCrossing(*record, view.masterPage);
    if (found.error == 0) return 0;
    // The item tool takes a group that crosses.
    if (found.error == kMasterGroupCrossesPages && gScrollSeams.chooseItemTool) gScrollSeams.chooseItemTool(view);
    apiSelectItemInView(&view, found.item);
    if (gScrollSeams.revealItem) gScrollSeams.revealItem(view, found.item);
    if (report) ShowErrorMessage(found.error);
    RefreshMeasurements(1);
    return found.error;
}

std::vector<int16_t> pagesUsingMaster(const DocumentRecord& record, int32_t master) {
    std::vector<int16_t> pages;
    for (int32_t s = 1; s <= record.settings.documentSpreadCount; ++s) {
        const SpreadRecord* spread = documentSpreadAt(record, s);
        if (!spread) continue;
        for (int16_t i = 0; i < spreadPageCount(*spread); ++i) {
            const PageEntry* entry = spreadPageEntry(*spread, i);
            if (entry && entry->masterPage == master) pages.push_back(static_cast<int16_t>(spread->firstPageNumber + i));
        }
    }
    return pages;
}

void setViewScrollSeams(const ViewScrollSeams& seams) { gScrollSeams = seams; }
const ViewScrollSeams& viewScrollSeams() { return gScrollSeams; }

PageLocation* locatePageInView(const LayoutView& view, PageLocation* out, int32_t page, bool documentFlag) {
    if (!view.document()) {
        *out = PageLocation{};
        return out;
    }
    locatePage(*view.document(), out, page, documentFlag, view.showingMaster != 0);
    return out;
}

SpreadRecord* spreadAtScroll(const LayoutView& view) {
    const DocumentRecord* record = view.document();
    if (!record) return nullptr;
    if (view.showingMaster) return spreadAtIndex(*record, view.masterPage);
    // The row height is never below 1; a stored view cannot make this divide by 0.
    const int32_t rowHeight = std::max<int32_t>(view.rowHeight, 1);
    const int64_t row64 = int64_t{view.verticalScroll} / rowHeight + 1;
    const int32_t row = int32_t(std::min<int64_t>(row64, record->settings.documentSpreadCount));
    return documentSpreadAt(*record, row);
}

int16_t pageNumberAtScroll(const LayoutView& view) {
    const DocumentRecord* record = view.document();
    if (!record || !(record->statusFlags & kStatusPageNumbers)) return 0;
    const SpreadRecord* spread = spreadAtScroll(view);
    if (!spread) return 0;
    const int16_t count = spreadPageCount(*spread);
    int16_t i = 0;
    for (; i < count; ++i) {
        const PageEntry* page = spreadPageEntry(*spread, i);
        const int64_t x = (static_cast<int64_t>(FixedMultiply(page->leftEdge, view.scale)) + 0x8000) >> 16;
        if (x >= view.horizontalScroll) break;
    }
    if (i == count) i = static_cast<int16_t>(count - 1);
    return static_cast<int16_t>(spread->firstPageNumber + std::max<int16_t>(i, 0));
}

int16_t absolutePageAtScroll(const LayoutView& view) {
    const int16_t page = pageNumberAtScroll(view);
    if (view.showingMaster || !view.document()) return page;
    return static_cast<int16_t>(masterPageCount(*view.document()) + page);
}

void leaveMasterUnchecked(LayoutView& view) {
    if (!view.showsMasterPages()) return;
    gLeavingUnchecked = true;
    struct Reset {
        ~Reset() { gLeavingUnchecked = false; }
    } reset;
    showMasterPage(view, 0, false);
}

int16_t showMasterPage(LayoutView& view, int32_t m, bool redraw) {
    DocumentRecord* record = view.document();
    if (!record) return 0;
    DocumentSwitch documentSwitch(record->documentIndex);
    // A master page is shown as its master spread: m names one of them.
    if ((!view.showingMaster && m == 0) || m < 0 || m > spreadCountOf(*record, true)) return 0;
    record->statusFlags &= static_cast<uint8_t>(~kStatusPageSetBit);
    record->statusWord = 0;

    auto showMaster = [&] {
        const uint8_t modified = documentModifiedState(*record);
        view.masterPage = static_cast<int16_t>(m);
        const bool suspend = undoNestingDepth() == 0;
        if (suspend) suspendUndo(1);
        view.showingMaster = 1;
        // The master page is the one row the view shows.
        view.firstVisibleRow = view.lastVisibleRow = static_cast<int16_t>(m);
        if (suspend) suspendUndo(0);
        setDocumentModifiedState(*record, modified);
    };

    if (!view.showingMaster) {
        view.savedDisplayFlags = (view.savedDisplayFlags & ~2u) | ((view.viewFlags & kViewPageArithmetic) ? 2u : 0u);
        view.savedHorizontalScroll = view.horizontalScroll;
        view.savedVerticalScroll = view.verticalScroll;
        view.savedCurrentItem = view.currentItem();
        if (view.viewFlags & kViewPageArithmetic) {
            zoomViewTo(view, view.savedScale);
            view.zoom = zoomOf(view, view.scale);
        }
        view.setCurrentItem(nullptr);
        view.savedScale = view.scale;
        view.verticalScroll = 0;
        view.horizontalScroll = 0;
        view.savedDisplayFlags = (view.savedDisplayFlags & ~1u) | ((view.viewFlags & kViewModeA) ? 1u : 0u);
        showMaster();
    } else {
        if (const int16_t refused = leaveMasterPage(view, redraw)) return refused;
        view.viewFlags = (view.viewFlags & ~(kViewModeA | kViewPageArithmetic)) |
                         ((view.savedDisplayFlags & 1u) ? kViewModeA : 0u) |
                         ((view.savedDisplayFlags & 2u) ? kViewPageArithmetic : 0u);
        if (m == 0 && (view.viewFlags & kViewPageArithmetic)) {
            zoomViewTo(view, -1);
        } else {
            zoomViewTo(view, view.savedScale);
            view.zoom = zoomOf(view, view.savedScale);
        }
        view.horizontalScroll = view.savedHorizontalScroll;
        view.verticalScroll = view.savedVerticalScroll;
        if (m >= 1) showMaster();
        else view.masterPage = 0;
    }
    view.documentRefresh();
    // A master page is shown from its first page (the top-left corner without the window
    // layer).
    if (view.showingMaster) {
        const SpreadRecord* master = spreadAtIndex(*record, view.masterPage);
        if (gScrollSeams.scrollViewToPage && master)
            gScrollSeams.scrollViewToPage(view, -int32_t{master->firstPageNumber});
        else
            view.verticalScroll = view.horizontalScroll = 0;
    }
    view.compositionNotice();
    if (redraw && !view.showingMaster)
        view.setCurrentItem((view.viewFlags & kViewPageArithmetic) ? nullptr : view.savedCurrentItem);
    // The current item's measurements follow the page set shown.
    RefreshMeasurements(0);
    return 0;
}
