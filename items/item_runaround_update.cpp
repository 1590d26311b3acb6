#include "items/item_runaround_update.h"

#include <cstdlib>

#include "document/item_notification.h"
#include "document/document_record.h"
#include "document/layout_type_settings.h"
#include "document/startup_stage.h"
#include "geometry/region_ref.h"
#include "items/anchored_items.h"
#include "items/item_attributes.h"
#include "items/item_geometry.h"
#include "items/item_geometry_services.h"
#include "items/item_object.h"
#include "items/item_part_stream.h"
#include "items/item_runaround.h"
#include "items/line_frame_geometry.h"
#include "items/stacking_order.h"
#include "items/text_wrap_region.h"
#include "text/text_composition.h"
#include "toolbox/fixed_math.h"

namespace {

// The third byte of the document's merged change flags: item regions are their bounding
// rectangles, and an old and a new region are joined rather than exclusive-ored.
constexpr uint8_t kRectangleRegionsFlag = 0x08;

bool meets(const ItemObject* box, const RegionRef* region) {
    if (!region || regionRefIsUnusable(region) || regionRefIsEmpty(region)) return false;
    FixedRect bounds;
    ItemGetBounds(box, &bounds);
    return regionRefMeetsRect(&bounds, region);
}

// The text boxes listed before the item (behind it) whose area meets either region.
void recomposeBoxesBehind(ItemObject* item, const RegionRef* own, const RegionRef* given) {
    const auto* spread = dynamic_cast<const SpreadRecord*>(spreadOfItem(item));
    if (!spread) return;
    for (ItemObject* at : spreadItemsInOrder(*spread)) {
        if (at == item) break;
        if (at->kind == kItemTextBox && (meets(at, own) || meets(at, given))) recomposeBox(at);
    }
}

// Anchored groups push text from format revision 13 on (the layout settings' revision,
// as the wrap region reads it; older layouts keep their anchored groups out of the wrap).
constexpr int16_t kAnchoredGroupWrapRevision = 13;

bool anchoredGroupsWrap(const ItemObject& item) {
    const DocumentRecord* document = openDocumentRecord(item.documentId);
    return !document || document->settings.formatRevision >= kAnchoredGroupWrapRevision;
}

// A move of less than a point each way leaves most of the old area under the new one.
bool smallMove(Fixed d) { return d != 0 && std::abs(int64_t{d}) < kFixedOne; }

}  // namespace

bool rectangleRegions(const ItemObject& item) {
    DocumentRecord* document = openDocumentRecord(item.documentId);
    return document && (mergeDocumentChangeFlags(*document)->flags2[0] & kRectangleRegionsFlag);
}

RegionRef itemScreenRegion(ItemObject* item) {
    if (!item) return RegionRef{};
    if (rectangleRegions(*item)) {
        FixedRect bounds;
        ItemGetBounds(item, &bounds);
        return newRectRegionRef(&bounds, kRegionFlagShape);
    }
    RegionRef out = regionRefFromShape(itemOutlineShape(*item));
    // The drawing reaches a pixel past the outline.
    if (!regionRefIsUnusable(&out) && !regionRefIsEmpty(&out)) insetRegionRefFixed(&out, -kFixedOne, 0);
    return out;
}

namespace {

RegionRef ownRunaround(ItemObject* item) {
    if (!itemAffectsTextWrap(item)) return RegionRef{};
    RunaroundRequest request;
    request.item = item;
    request.wanted = kRegionFlagShape;
    return itemRunaroundRegion(request);
}

// Where the item is drawn and where it pushes text away, given its runaround.
RegionRef areaWith(ItemObject* item, const RegionRef& own) {
    RegionRef area = item->kind == kItemSpread || (item->flagsWord & kItemNoWrapFlag) ? newRegionRef(kRegionFlagShape)
                                                                                      : itemScreenRegion(item);
    if (!regionRefIsUnusable(&own) && !regionRefIsEmpty(&own)) unionRegionRef(&area, &own, &area);
    return area;
}

}  // namespace

RegionRef itemChangeArea(ItemObject* item) {
    if (!item) return RegionRef{};
    RegionRef own = ownRunaround(item);
    RegionRef area = areaWith(item, own);
    disposeRegionRef(&own);
    return area;
}

void itemLeavesRunaround(ItemObject* item) {
    if (!item || startupStage <= kStartupNotStarted || item->anchorNumber != 0) return;
    RegionRef area = itemChangeArea(item);
    if (!regionRefIsUnusable(&area) && !regionRefIsEmpty(&area)) {
        recomposeBoxesBehind(item, &area, nullptr);
        invalidateItemRegionInViews(item, &area, 0, 0);
    }
    disposeRegionRef(&area);
}

void updateItemRunaround(ItemObject* item, const RegionRef* given, int16_t flush, Fixed dh, Fixed dv) {
    if (!item || startupStage <= kStartupNotStarted) return;
    const bool withGiven = given && !regionRefIsUnusable(given);
    if ((item->flagsWord & kItemNoWrapFlag) && !withGiven) return;
    // The boxes it can push text of compute their wrap region again when they compose.
    textWrapNeighbourChanged(item);
    ItemObject* top = topmostParent(item);
    // Text flows around an anchored item where its anchor lies: its host composes again.
    if (top && top->anchorNumber != 0) {
        top->anchorReflowMark = 1;
        if (ItemObject* host = outermostAnchorHost(top); host && host != top) recomposeBox(host);
    }
    // An anchored item's own area counts only for an anchored group, in documents of a
    // format that lets anchored groups push text.
    const bool ownArea = item->anchorNumber == 0 ||
                         (top && top->kind == kItemGroup && top->anchorNumber != 0 && anchoredGroupsWrap(*item));
    if (ownArea && (itemAffectsTextWrap(item) || withGiven)) {
        discardRunaroundCache(*item);
        RegionRef own = ownRunaround(item);
        recomposeBoxesBehind(item, &own, withGiven ? given : nullptr);
        // What is drawn again: where the item is now with where it was, joined for a
        // small move or rectangle regions, else only where the two differ.
        RegionRef area = areaWith(item, own);
        if (withGiven) {
            if (rectangleRegions(*item) || smallMove(dh) || smallMove(dv)) unionRegionRef(given, &area, &area);
            else xorRegionRef(given, &area, &area);
        }
        invalidateItemRegionInViews(item, &area, 0, flush);
        disposeRegionRef(&area);
        disposeRegionRef(&own);
    }
    if (flush) flushPendingRecomposition(0);
}
