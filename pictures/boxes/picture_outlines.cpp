#include "pictures/boxes/picture_outlines.h"

#include "colour/colour_list.h"
#include "geometry/fixed_polygon.h"
#include "geometry/shape_handle.h"
#include "geometry/shape_system_region.h"
#include "geometry/shape_transform.h"
#include "items/item_accessors.h"
#include "items/item_geometry_services.h"
#include "items/item_object.h"
#include "items/item_runaround.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "pictures/boxes/picture_preview.h"
#include "pictures/boxes/picture_type_tests.h"
#include "toolbox/fixed_math.h"

namespace {

bool usable(const RegionRef& r) { return r.kind >= kRegionSystem && r.kind <= kRegionPath; }

PictureBoxItem* asPictureBox(ItemObject* item) {
    return item && item->kind == kItemPictureBox ? static_cast<PictureBoxItem*>(item) : nullptr;
}

bool hasBackground(const ItemObject& item) { return item.backgroundColour != kNoColour; }

// The runaround path through the item's transform, as the wanted kind.
RegionRef pathRegion(ItemObject& item, ShapeHandle path, uint16_t flags) {
    if (!path) return {};
    FixedMatrix m;
    ItemGetTransform(&item, &m);
    if (flags & kRegionFlagSystem) {
        HRGN region = shapeToSystemRegionPlain(path, &m, false);
        return region ? RegionRef{kRegionSystem, uint64_t(region)} : RegionRef{};
    }
    ShapeHandle copy = path;
    duplicateShapeInPlace(&copy);
    if (!copy) return {};
    transformShape(copy, &m);
    return regionRefFromShape(copy);
}

}  // namespace

RegionRef pictureAreaRegion(PictureBoxItem& box, Fixed viewScale, uint16_t flags) {
    int16_t extent[4] = {};
    if (pictureExtentOfBox(box, extent) != 0) return {};
    FixedRect r;
    pictureRectInBox(box, &r);
    FixedMatrix m;
    ItemGetTransform(&box, &m);
    Handle polygon = rectPolygonHandle(r.top, r.left, r.bottom, r.right, &m);
    if (!polygon) return {};
    RegionRef area = newRegionRefFromPolygon(polygon, nullptr, false, false, uint16_t(flags | kRegionFlagScale), viewScale);
    HandleDispose(polygon);
    return usable(area) ? area : RegionRef{};
}

RegionRef pictureBoxRunaroundOutline(ItemObject* item, bool rebuild, bool skipEmptyCheck, uint16_t flags) {
    PictureBoxItem* box = asPictureBox(item);
    if (!box) return kNoPictureOutline;
    const uint16_t wanted = wantedRegionKind(flags);
    ContourSpec contour = itemRunaroundContour(*box);
    const uint8_t type = contour.type;
    if (!rebuild) {
        if (type == kRunaroundItem && hasBackground(*box)) return {};
        if (!skipEmptyCheck && !box->content()->hasPicture()) return kNoPictureOutline;
        RegionRef hit = cachedRunaroundRegion(*box, wanted);
        if (usable(hit)) return hit;
    }
    discardRunaroundCaches(box);
    if (type == kRunaroundItem && hasBackground(*box)) return {};
    ShapeHandle path = pictureDataOfItem(box);
    // Type 7 follows the clipping path: its first use makes the runaround path of it, and
    // the path number is forgotten so that the next save writes the new path.
    if (type == 7 && !path) {
        if (Handle clip = pictureBlockOfItem(box)) {
            Handle copy;
            if (HandleDuplicateInto(clip, &copy) == noErr) {
                contour.auxData[0] = copy.ref();
                contour.auxData[1] = 0;
                setItemRunaroundContour(*box, contour);
                path = copy;
            }
        }
    }
    switch (type) {
        case 0:
        case kRunaroundItem: {
            RunaroundRequest request;
            request.item = box;
            request.wanted = wanted;
            return itemRunaroundRegion(request);
        }
        case 2: case 3: case 4: case 5: case 7: case 8: case 9:
            return cacheRunaroundRegion(*box, pathRegion(*box, path, wanted));
        default:
            return {};
    }
}

ItemObject* discardRunaroundCaches(ItemObject* item) {
    if (!item) return nullptr;
    const uint8_t code = item->shapeCode & 0xFF;
    const bool shaped = code >= 1 && code <= 4;
    const bool kind = item->kind == 0 || item->kind == 3 || item->kind == 4 || item->kind == 5;
    if (shaped || kind) discardRunaroundCache(*item);
    return item;
}

void discardGroupRunaroundCaches(ItemObject* item) {
    if (!item) return;
    if (item->kind != kItemGroup) {
        if (item->kind == kItemPictureBox) discardRunaroundCaches(item);
        return;
    }
    for (ItemObject* member : item->members)
        if (member && member->kind == kItemPictureBox) discardRunaroundCaches(member);
}
