#include "document/view_pages.h"

#include <algorithm>

#include "document/document_record.h"
#include "document/layout_view.h"
#include "document/modified_state.h"
#include "document/rulers.h"
#include "items/current_item.h"
#include "items/document_switch.h"
#include "items/item_object.h"
#include "toolbox/fixed_math.h"
#include "toolbox/interface_requests.h"
#include "undo/undo_stack.h"

namespace {

// Leaving a master page: the view shows document pages again.
int16_t leaveMasterPage(LayoutView& view) {
    view.showingMaster = 0;
    return 0;
}

Fixed zoomOf(const LayoutView& view, Fixed scale) {
    const Fixed factor = documentScaleFactor(view.document());
    return FixedDivide(scale, factor > 0 ? factor : kFixedOne);
}

}  // namespace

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
        if (view.viewFlags & kViewPageArithmetic) view.zoom = zoomOf(view, view.scale);
        view.setCurrentItem(nullptr);
        view.savedScale = view.scale;
        view.verticalScroll = 0;
        view.horizontalScroll = 0;
        view.savedDisplayFlags = (view.savedDisplayFlags & ~1u) | ((view.viewFlags & kViewModeA) ? 1u : 0u);
        showMaster();
    } else {
        if (const int16_t refused = leaveMasterPage(view)) {
            view.showingMaster = 1;
            return refused;
        }
        view.viewFlags = (view.viewFlags & ~(kViewModeA | kViewPageArithmetic)) |
                         ((view.savedDisplayFlags & 1u) ? kViewModeA : 0u) |
                         ((view.savedDisplayFlags & 2u) ? kViewPageArithmetic : 0u);
        if (!(m == 0 && (view.viewFlags & kViewPageArithmetic))) {
            view.setViewScale(view.savedScale);
            view.zoom = zoomOf(view, view.savedScale);
        }
        view.horizontalScroll = view.savedHorizontalScroll;
        view.verticalScroll = view.savedVerticalScroll;
        if (m >= 1) showMaster();
        else view.masterPage = 0;
    }
    view.documentRefresh();
    // A master page is shown from its top left corner.
    if (view.showingMaster) view.verticalScroll = view.horizontalScroll = 0;
    view.compositionNotice();
    if (redraw && !view.showingMaster)
        view.setCurrentItem((view.viewFlags & kViewPageArithmetic) ? nullptr : view.savedCurrentItem);
    // The current item's measurements follow the page set shown.
    RefreshMeasurements(0);
    return 0;
}
