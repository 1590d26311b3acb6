#include "items/item_geometry_services.h"

#include <algorithm>

#include "geometry/shape_system_region.h"
#include "geometry/shape_transform.h"
#include "items/item_geometry.h"
#include "items/item_object.h"
#include "items/item_structure.h"

namespace {

bool isEmptyRect(const FixedRect& r) { return r.top > r.bottom || r.left > r.right; }

void unionInto(FixedRect& into, const FixedRect& r) {
    if (isEmptyRect(r)) return;
    if (isEmptyRect(into)) {
        into = r;
        return;
    }
    into = {std::min(into.top, r.top), std::min(into.left, r.left), std::max(into.bottom, r.bottom),
            std::max(into.right, r.right)};
}

Fixed saturatingAdd(Fixed a, Fixed b) {
    const int64_t sum = static_cast<int64_t>(a) + b;
    return static_cast<Fixed>(std::clamp<int64_t>(sum, kFixedMin, kFixedMax));
}

// The bounds of the untransformed outline, widened by the frame.
void ownBounds(const ItemObject& item, FixedRect* out) {
    itemBounds(item, out);
    if (isEmptyRect(*out)) return;
    Fixed widen = std::max<Fixed>(item.geometry.words[0], 0);
    if (hasLineShape(&item)) widen = saturatingAdd(widen, widen);
    *out = {saturatingAdd(out->top, -widen), saturatingAdd(out->left, -widen), saturatingAdd(out->bottom, widen),
            saturatingAdd(out->right, widen)};
}

}  // namespace

void ItemGetBounds(const ItemObject* item, FixedRect* out) {
    *out = kEmptyFixedRect;
    if (!item) return;
    if (item->kind != kItemGroup) {
        ownBounds(*item, out);
        return;
    }
    for (const ItemObject* member : item->members) {
        FixedRect r;
        ItemGetBounds(member, &r);
        if (ItemHasTransform(member) && !isEmptyRect(r)) {
            FixedMatrix m;
            ItemGetTransform(member, &m);
            transformRectBounds(&r, r, m);
        }
        unionInto(*out, r);
    }
}

bool ItemHasTransform(const ItemObject* item) { return item && (item->rotation != 0 || item->skew != 0); }

void ItemGetTransform(const ItemObject* item, FixedMatrix* out) {
    identityMatrix(out);
    if (!ItemHasTransform(item)) return;
    FixedRect bounds;
    itemBounds(*item, &bounds);
    if (isEmptyRect(bounds)) bounds = {0, 0, 0, 0};
    const Fixed cv = bounds.top / 2 + bounds.bottom / 2, ch = bounds.left / 2 + bounds.right / 2;
    FixedMatrix toOrigin, turn, back;
    translationMatrix(-ch, -cv, &toOrigin);
    translationMatrix(ch, cv, &back);
    if (item->skew) {
        FixedMatrix skew;
        skewMatrix(item->skew, 0, &skew);
        concatMatrices(&toOrigin, &skew, &toOrigin);
    }
    rotationMatrix(item->rotation, &turn);
    concatMatrices(&toOrigin, &turn, out);
    concatMatrices(out, &back, out);
}

ShapeHandle ItemGetOutline(const ItemObject* item) {
    if (!item) return nullptr;
    ShapeHandle shape = itemOutlineShape(*item);
    if (shape && ItemHasTransform(item)) {
        FixedMatrix m;
        ItemGetTransform(item, &m);
        transformShape(shape, &m);
    }
    return shape;
}

RegionRef ItemOutsetRegion(const ItemObject* item, Fixed inset, uint16_t wanted) {
    const uint16_t kindFlags = wanted & (kRegionFlagSystem | kRegionFlagShape);
    ShapeHandle shape = item ? ItemGetOutline(item) : nullptr;
    if (!shape || isEmptyShape(shape)) {
        disposeHandleRef(&shape);
        return newRegionRef(kindFlags ? kindFlags : kRegionFlagShape);
    }
    RegionRef region = regionRefFromShape(shape);
    if (inset != 0) insetRegionRefFixed(&region, inset, 0);
    if (!(kindFlags & kRegionFlagSystem)) return region;
    HRGN system = shapeToSystemRegion(nullptr, nullptr, regionRefShape(region), false);
    disposeRegionRef(&region);
    if (!system) return newRegionRef(kRegionFlagSystem);
    return RegionRef{kRegionSystem, static_cast<uint64_t>(system)};
}
