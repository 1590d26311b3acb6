#include "view/item_exposed_region.h"

#include <cmath>
#include <vector>

#include "document/item_notification.h"
#include "document/layout_view.h"
#include "items/document_switch.h"
#include "items/item_accessors.h"
#include "items/item_attributes.h"
#include "items/item_object.h"
#include "items/item_predicates.h"
#include "items/item_property_tables.h"
#include "items/item_queries.h"
#include "items/item_structure.h"
#include "items/line_frame_geometry.h"
#include "items/picture_box_item.h"
#include "items/prototype_items.h"
#include "items/render_devices.h"
#include "items/stacking_order.h"
#include "pictures/boxes/picture_outlines.h"
#include "toolbox/fixed_math.h"
#include "view/view_entries.h"
#include "view/view_hit_tests.h"

namespace {

// A colour word a module gives an item it draws see-through.
constexpr int16_t kModuleTransparentColour = -3;

uint16_t kindFlagOf(const RegionRef& r) { return r.kind ? uint16_t(1u << (r.kind - 1)) : uint16_t{kRegionFlagShape}; }

bool seeThrough(const ItemObject* item) {
    return item->backgroundOpacity < kFixedOne || item->field18Flag != 0 ||
           item->backgroundColour == kModuleTransparentColour;
}

// The frame's width in whole view pixels.
int16_t framePixels(const LayoutView& view, const ItemObject* item) {
    const double w = frameFieldsOf(*item).frameWidth / 65536.0 * (view.viewScale() / 65536.0);
    return static_cast<int16_t>(std::clamp(std::lround(w), 0L, 0x7FFFL));
}

// The part of the item's area inside its frame; empty for an unfilled item when asked.
RegionRef fillArea(const LayoutView& view, ItemObject* item, uint16_t kind, bool emptyWhenUnfilled) {
    if (emptyWhenUnfilled && item->field18Flag) return newRegionRef(kind);
    RegionRef r = itemRegionInView(view, item, kind);
    if (regionRefIsUnusable(&r)) return newRegionRef(kind);
    if (const int16_t d = framePixels(view, item)) insetRegionRefFixed(&r, Fixed(d) << 16, 0);
    return r;
}

void subtractInto(RegionRef* from, RegionRef& what) {
    if (!regionRefIsUnusable(&what) && !regionRefIsEmpty(&what)) subtractRegionRef(from, &what, from);
    disposeRegionRef(&what);
}

// The drawn items after `item` in the spread's drawing order (back to front), a group's
// members in their own order: what lies in front of the item. Groups are not drawn of
// their own: their members are looked at, and the item's own members lie behind it.
void collectInFront(ItemObject* at, const ItemObject* item, bool& passed, std::vector<ItemObject*>& out) {
    if (at == item) {
        passed = true;
        return;
    }
    if (at->kind == kItemGroup) {
        for (ItemObject* member : at->members)
            if (member) collectInFront(member, item, passed, out);
        return;
    }
    if (passed) out.push_back(at);
}

// The items in front of the item, front-most first; every item of the spread for a spread.
std::vector<ItemObject*> itemsInFront(ItemObject* item) {
    std::vector<ItemObject*> out;
    // A group's members may not record the spread: their outermost group does.
    ItemObject* spread = spreadOfItem(item->kind == kItemSpread ? item : topmostParent(item));
    if (!spread) return out;
    bool passed = item->kind == kItemSpread;
    for (ItemObject* at = nextItemLink(spread); at; at = at->next) collectInFront(at, item, passed, out);
    return {out.rbegin(), out.rend()};
}

bool shownInView(LayoutView& view, ItemObject* item) {
    return itemVisibleInMode(&view, item) && !(item->flagsWord & kItemHiddenFlag) && itemShownInView(&view, item);
}

bool inAnchoredGroup(ItemObject* item) { return isAnchoredItem(topmostParent(item)); }

bool meets(const LayoutView& view, ItemObject* item, const RegionRef& r) {
    RegionRef area = itemRegionInView(view, item, kRegionFlagSystem);
    IntRect b{};
    const bool has = !regionRefIsUnusable(&area) && regionRefBounds(area.kind, area.region, &b);
    disposeRegionRef(&area);
    if (!has) return false;
    const IntRect grown{int16_t(b.left - 1), int16_t(b.top - 1), int16_t(b.right + 1), int16_t(b.bottom + 1)};
    return regionRefMeetsIntRect(&grown, &r);
}

}  // namespace

bool itemExposedRegion(ViewHandle handle, RegionRef* region, ItemObject* item, uint16_t flags) {
    LayoutView* view = lookupLayoutView(handle);
    if (!view || !region || !item || regionRefIsUnusable(region)) return false;
    DocumentSwitch documentSwitch = DocumentSwitch::forId(item->documentId);
    if (isPrototypeItem(prototypeItems(), item)) return false;
    const uint16_t kind = kindFlagOf(*region);
    const bool hiddenPart = flags & kExposedHiddenPart;
    RegionRef original{};
    if (hiddenPart) original = copyRegionRef(region);
    bool exact = true;
    if (!(flags & kExposedUnchanged)) {
        const double scale = view->viewScale() / 65536.0;
        // The item's own picture, while the box is not the active one.
        PictureBoxItem* own = (flags & kExposedOwnPicture) && isPictureBoxWithPicture(item) &&
                                      !isActivePictureBox(item)
                                  ? asPictureBox(item)
                                  : nullptr;
        if (own) {
            // What the box shows of its picture: its area cut to the box or to its
            // clipping path.
            RegionRef picture = pointsRegionInView(*view, item, contentClipAtScale(own, kRegionFlagShape, kFixedOne), kind);
            if (!regionRefIsUnusable(&picture)) {
                // Whether the picture hides everything under it is not known here: it is
                // taken as not opaque, and only taken away when asked for all the same.
                exact = false;
                if (flags & kExposedAnyOwnPicture) subtractInto(region, picture);
                else disposeRegionRef(&picture);
            }
        }
        ItemObject* group = item->kind != kItemSpread ? item->parent : nullptr;
        const bool skipGroup = (flags & kExposedSkipOwnGroup) && group && item->field18Flag;
        for (ItemObject* p : itemsInFront(item)) {
            if (hiddenPart && !exact) break;
            if (!shownInView(*view, p) || inAnchoredGroup(p) || hasItemPropertyFlag(p)) continue;
            if (hasLineShape(p) && !(flags & kExposedThinLines) && frameFieldsOf(*p).frameWidth / 65536.0 * scale < 2.0)
                continue;
            if (skipGroup && isDescendantOf(p, group)) continue;
            if (!meets(*view, p, *region)) continue;
            RegionRef cover{};
            if (hasLineShape(p)) {
                if (p->kind == kItemTextBox || frameIsTranslucent(p)) {
                    exact = false;
                    if (!(flags & kExposedSeeThroughCovers)) continue;
                }
                cover = itemRegionInView(*view, p, kind);
            } else if (frameIsTranslucent(p) && !(flags & kExposedSeeThroughCovers)) {
                // The frame lets through what lies behind it: only the fill covers.
                cover = fillArea(*view, p, kind, true);
            } else {
                cover = itemRegionInView(*view, p, kind);
            }
            if (regionRefIsUnusable(&cover)) continue;
            if (seeThrough(p) && !regionRefIsEmpty(&cover)) {
                if (p->kind == kItemPictureBox) {
                    // What the picture hides is not known here: the answer is no longer exact.
                    RegionRef fill = fillArea(*view, p, kind, false);
                    subtractInto(&cover, fill);
                    if (isPictureBoxWithPicture(p)) exact = false;
                } else if (!hasLineShape(p) && !(p->kind == kItemLine && !isInConstrainedGroup(p)) &&
                           !(p->kind == kItemTextBox && (flags & kExposedSeeThroughCovers))) {
                    RegionRef fill = fillArea(*view, p, kind, false);
                    subtractInto(&cover, fill);
                    if (p->kind == kItemTextBox) exact = false;
                }
            }
            subtractInto(region, cover);
        }
    }
    if (hiddenPart) {
        if (exact) subtractRegionRef(&original, region, region);
        else assignRegionRef(&original, region);
        disposeRegionRef(&original);
    }
    return exact;
}

bool apiItemExposedRegion(RegionRef* region, ItemObject* item, uint16_t flags) {
    DocumentRecord* document = item ? documentOfItem(item) : nullptr;
    LayoutView* view = document ? layoutViewOfDocument(document) : nullptr;
    return view && itemExposedRegion(viewRegistry().handleOf(view), region, item, flags);
}
