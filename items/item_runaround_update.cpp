#include "items/item_runaround_update.h"

#include "document/startup_stage.h"
#include "geometry/region_ref.h"
#include "items/anchored_items.h"
#include "items/item_attributes.h"
#include "items/item_geometry_services.h"
#include "items/item_object.h"
#include "items/item_part_stream.h"
#include "items/item_runaround.h"
#include "items/stacking_order.h"
#include "items/text_wrap_region.h"
#include "text/text_composition.h"

namespace {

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

}  // namespace

void updateItemRunaround(ItemObject* item, const RegionRef* given, int16_t flush, Fixed, Fixed) {
    if (!item || startupStage <= kStartupNotStarted) return;
    const bool withGiven = given && !regionRefIsUnusable(given);
    // The boxes it can push text of compute their wrap region again when they compose.
    textWrapNeighbourChanged(item);
    ItemObject* top = topmostParent(item);
    // Text flows around an anchored item where its anchor lies: its host composes again.
    if (top && top->anchorNumber != 0)
        if (ItemObject* host = outermostAnchorHost(top); host && host != top) recomposeBox(host);
    // An anchored item's own area counts only for an anchored group.
    const bool ownArea = item->anchorNumber == 0 || item->kind == kItemGroup;
    if (ownArea && (itemAffectsTextWrap(item) || withGiven)) {
        discardRunaroundCache(*item);
        RunaroundRequest request;
        request.item = item;
        RegionRef own = itemAffectsTextWrap(item) ? itemRunaroundRegion(request) : RegionRef{};
        recomposeBoxesBehind(item, &own, withGiven ? given : nullptr);
        disposeRegionRef(&own);
    }
    if (flush) flushPendingRecomposition(0);
}
