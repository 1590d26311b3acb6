/*
 * Works out the area that text must stay out of for an item. Both request functions go through
 * runaroundRegionOf, which sets the outline mode, unites a group from its members, settles the
 * cases that need no geometry, and tries the item's cache before computing afresh. The cache keeps
 * its own handles and hands out copies. A hit is not checked against the item's present state, so
 * code that changes the item's outline has to call discardRunaroundCache.
 */
#include "items/item_runaround.h"

#include <algorithm>

#include "geometry/fixed_polygon.h"
#include "geometry/shape_system_region.h"
#include "items/item_accessors.h"
#include "items/item_geometry_services.h"
#include "items/item_object.h"
#include "items/item_property_tables.h"
#include "items/item_queries.h"
#include "items/item_structure.h"
#include "items/text_box_item.h"
#include "pictures/boxes/picture_outlines.h"
#include "toolbox/fixed_math.h"
#include "toolbox/gdi_objects.h"
#include "toolbox/regions.h"

uint8_t runaroundOutlineMode = 0;

namespace {

constexpr Fixed kFixedOne = 0x10000;

bool isValid(const RegionRef& r) { return r.kind >= kRegionSystem && r.kind <= kRegionPath; }

class OutlineModeScope {
public:
    // Saving the earlier value lets scopes nest: a group's scope is still open while each member
    // opens its own through itemRunaroundRegion.
    explicit OutlineModeScope(uint8_t mode) : saved_(runaroundOutlineMode) { runaroundOutlineMode = mode; }
    ~OutlineModeScope() { runaroundOutlineMode = saved_; }

private:
    uint8_t saved_;
};

// Whether a group leaves the member out: a constrained non-group other than its parent's
// first member, unless it is a line.
bool skippedMember(const ItemObject* member) {
    const ItemObject* parent = parentOfItem(member);
    return isConstrained(member) && member->kind != kItemGroup && parent && !parent->members.empty() &&
           parent->members.front() != member && !hasLineShape(member);
}

RegionRef groupRegion(const RunaroundRequest& request) {
    RunaroundRequest each = request;
    RegionRef running;
    const auto& members = request.item->members;
    for (auto at = members.rbegin(); at != members.rend(); ++at) {
        if (skippedMember(*at)) continue;
        each.item = *at;
        RegionRef r = itemRunaroundRegion(each);
        if (!isValid(r)) continue;
        if (!isValid(running)) {
            // The first valid region is taken over as it is, so it is not disposed here; later
            // ones are united into it and then disposed.
            running = r;
            // Later members come in the same representation.
            each.wanted = (request.wanted & ~(kRegionFlagSystem | kRegionFlagShape)) |
                          (running.kind == kRegionSystem ? kRegionFlagSystem : kRegionFlagShape);
            continue;
        }
        unionRegionRef(&running, &r, &running);
        disposeRegionRef(&r);
    }
    // A group without members, or whose members are all skipped or give none, still answers a
    // valid empty region.
    return isValid(running) ? running : newRegionRef(wantedRegionKind(each.wanted));
}

// A rectangle of the page through the item's transform, as a region.
RegionRef transformedRectRegion(const ItemObject& item, const FixedRect& r, uint16_t flags, Fixed scale) {
    FixedMatrix m;
    ItemGetTransform(&item, &m);
    Handle polygon = rectPolygonHandle(r.top, r.left, r.bottom, r.right, &m);
    if (!polygon) return newRegionRef(wantedRegionKind(flags));
    RegionRef result = newRegionRefFromPolygon(polygon, nullptr, false, false, flags, scale);
    HandleDispose(polygon);
    return isValid(result) ? result : newRegionRef(wantedRegionKind(flags));
}

bool emptyRect(const FixedRect& r) { return r.top >= r.bottom || r.left >= r.right; }

RegionRef itemShapeRegion(const RunaroundRequest& request, const ContourSpec& contour) {
    const ItemObject& item = *request.item;
    const uint16_t flags = wantedRegionKind(request.wanted) | (request.scaled ? kRegionFlagScale : 0);
    const int32_t* inset = contour.values;
    if (hasLineShape(&item)) {
        // A line keeps free the band its frame covers, widened by the first inset.
        Fixed widen = inset[0];
        // Only the part beyond 1.0 is scaled, and zero stays zero. A widening of 3.0 at scale 2.0
        // becomes (3.0 - 1.0) * 2.0 + 1.0 = 5.0.
        if (request.scaled && widen) widen = FixedMultiply(widen - kFixedOne, request.scale) + kFixedOne;
        return ItemLineOutline(&item, widen, flags);
    }
    const bool perSide = inset[0] != inset[1] || inset[0] != inset[2] || inset[0] != inset[3];
    // Unequal insets are applied side by side only for shape code 5 (the low five bits); other
    // outlines go on below with the first inset alone.
    if ((item.shapeCode & 0x1F) == 5 && perSide) {
        FixedRect r;
        ItemGetBounds(&item, &r);
        // The insets are ordered left, top, right, bottom, and positive ones grow the rectangle:
        // left 100 and right 200 with insets 10, 0, 20, 0 give 90 and 220. Negative ones can close
        // it up, hence the test that follows.
        r = {r.top - inset[1], r.left - inset[0], r.bottom + inset[3], r.right + inset[2]};
        if (emptyRect(r)) return newRegionRef(wantedRegionKind(flags));
        return transformedRectRegion(item, r, flags, request.scale);
    }
    Fixed outset = inset[0];
    if (request.scaled && request.scale != kFixedOne) outset = FixedMultiply(outset, request.scale);
    // A free contour's small parts keep nothing free, nor its holes unless the runaround
    // keeps all contours.
    if (hasFreeContourShape(&item)) return ItemContourRegion(&item, -outset, flags, !(contour.pruneFlag & 1));
    return ItemOutsetRegion(&item, -outset, flags);
}

// The region of a contour of types 1 to 9, computed afresh.
RegionRef uncachedContourRegion(const RunaroundRequest& request, const ContourSpec& contour) {
    ItemObject* item = request.item;
    const uint16_t kindFlag = wantedRegionKind(request.wanted);
    const uint8_t type = contour.type;
    // A picture box's contours (types 2 to 9) are its runaround paths, which the picture
    // code makes and caches; another item's keep nothing free.
    if (item->kind == kItemPictureBox && type > kRunaroundItem && type != kRunaroundPictureShape && !request.scaled) {
        RegionRef outline = pictureBoxRunaroundOutline(item, false, true, kindFlag);
        return outline.kind ? outline : newRegionRef(kindFlag);
    }
    return type == kRunaroundItem ? itemShapeRegion(request, contour) : newRegionRef(kindFlag);
}

}  // namespace

// The slot's old content is released first, so the region given must not be the cached handle
// itself.
RegionRef cacheRunaroundRegion(ItemObject& item, RegionRef result) {
    if (result.kind == kRegionSystem) {
        if (item.runaroundRegionCache) DeleteObject(item.runaroundRegionCache);
        item.runaroundRegionCache = regionRefSystem(result);
    } else if (result.kind == kRegionShape) {
        HandleDisposeClear(&item.runaroundShapeCache);
        item.runaroundShapeCache = regionRefShape(result);
    } else {
        return result;
    }
    // The cache now owns the given handle; the copy lets the caller dispose its result without
    // harming the cache.
    return copyRegionRef(&result);
}


RegionRef cachedRunaroundRegion(const ItemObject& item, uint16_t wanted) {
    if ((wanted & kRegionFlagShape) && item.runaroundShapeCache) {
        RegionRef shape = regionRefFromShape(item.runaroundShapeCache);
        return copyRegionRef(&shape);
    }
    // A shape is not made from a cached system region, so a shape request with only that in the
    // cache is a miss.
    if (!(wanted & kRegionFlagSystem)) return {};
    if (item.runaroundRegionCache) {
        const RegionRef region{kRegionSystem, static_cast<uint64_t>(item.runaroundRegionCache)};
        return copyRegionRef(&region);
    }
    if (item.runaroundShapeCache) {
        // The converted region is new and goes straight to the caller; it is not stored, so a
        // further system request converts again.
        HRGN system = shapeToSystemRegion(nullptr, nullptr, item.runaroundShapeCache, false);
        if (system) return RegionRef{kRegionSystem, static_cast<uint64_t>(system)};
    }
    return {};
}

void discardRunaroundCache(ItemObject& item) {
    HandleDisposeClear(&item.runaroundShapeCache);
    if (item.runaroundRegionCache) DeleteObject(item.runaroundRegionCache);
    // DeleteObject cannot clear the field, and a stale handle left here would be copied or deleted
    // again later.
    item.runaroundRegionCache = 0;
}

namespace {

// The region of the item with the given contour, or without one with its own contour
// through the item's cache.
RegionRef runaroundRegionOf(const RunaroundRequest& request, const ContourSpec* given) {
    ItemObject* item = request.item;
    if (!item) return {};
    OutlineModeScope mode(request.outlineMode);
    if (item->kind == kItemGroup) return groupRegion(request);
    const uint16_t kindFlag = wantedRegionKind(request.wanted);
    // Bit 7 set with bit 8 clear: the item keeps nothing free.
    if ((item->firstFlags & 0x80) && !(item->firstFlags & 0x100)) return newRegionRef(kindFlag);
    const ContourSpec contour = given ? *given : itemRunaroundContour(*item);
    const uint8_t type = contour.type;
    // Two kinds of nothing part here: a type above 9 gives an invalid reference, which a group
    // passes over, while type 0 gives a valid empty region.
    if (type > kRunaroundLastType) return {};
    if (type == kRunaroundNone) return newRegionRef(kindFlag);
    // The cache records neither contour nor scale, so a given contour or a scaled request must
    // stay out of it, or later plain requests would get the wrong region.
    const bool cached = !given && !request.scaled && (type == kRunaroundItem || type == kRunaroundPictureShape);
    if (cached) {
        RegionRef hit = cachedRunaroundRegion(*item, kindFlag);
        if (isValid(hit)) return hit;
        // A miss clears both slots. With just a system region cached, a shape request deletes it
        // and stores a shape; a later system request is then converted from that shape.
        discardRunaroundCache(*item);
    }
    RegionRef result = uncachedContourRegion(request, contour);
    if (!cached || !isValid(result)) return result;
    return cacheRunaroundRegion(*item, result);
}

}  // namespace

RegionRef itemRunaroundRegion(RunaroundRequest request) { return runaroundRegionOf(request, nullptr); }

RegionRef itemRunaroundRegionOfContour(RunaroundRequest request, const ContourSpec& contour) {
    return runaroundRegionOf(request, &contour);
}

bool needsComplexDrawing(const ItemObject* item) {
    if (!item) return false;
    if (ItemHasTransform(item)) return true;
    const bool textBox = item->kind == kItemTextBox;
    // A horizontal flip does not count for a text box whose property has the tested bit set; the
    // vertical flip below has no such exception.
    if (item->flipHorizontal && !(textBox && textBoxPropertyWord3Bit10(static_cast<int16_t>(textBoxPropertyIndex(item)))))
        return true;
    if (item->flipVertical) return true;
    if (textBox) {
        const auto* box = dynamic_cast<const TextBoxItem*>(item);
        if (box && (box->textAngle != 0 || box->field24Value != 0)) return true;
    }
    return false;
}

void ItemGetTextArea(const ItemObject* box, FixedRect* out) {
    *out = kEmptyFixedRect;
    if (!box) return;
    FixedRect r;
    ItemGetBounds(box, &r);
    if (r.top > r.bottom) return;
    if (const auto* text = dynamic_cast<const TextBoxItem*>(box)) {
        // These insets run top, left, bottom, right, unlike the contour's insets, which start with
        // the left.
        const Fixed* inset = text->textInsets.inset;
        // Damaged insets that would carry a side past the 16.16 range give no area.
        const int64_t top = int64_t{r.top} + inset[0], left = int64_t{r.left} + inset[1];
        const int64_t bottom = int64_t{r.bottom} - inset[2], right = int64_t{r.right} - inset[3];
        for (int64_t side : {top, left, bottom, right})
            if (side < INT32_MIN || side > INT32_MAX) return;
        // Only the range is checked, not the order: a box from 10 to 20 with insets of 6 at top
        // and bottom gives 16 and 14, so a caller may see crossed sides.
        r = {static_cast<Fixed>(top), static_cast<Fixed>(left), static_cast<Fixed>(bottom), static_cast<Fixed>(right)};
    }
    *out = r;
}
