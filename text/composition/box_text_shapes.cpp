#include "text/composition/box_text_shapes.h"

#include <algorithm>

#include "geometry/shape_boolean.h"
#include "geometry/shape_transform.h"
#include "items/item_accessors.h"
#include "items/item_geometry_services.h"
#include "items/item_object.h"
#include "items/item_queries.h"
#include "items/item_runaround.h"
#include "items/stacking_order.h"

namespace {

constexpr uint16_t kPlainRectangleShape = 5;

// A then A united with B; B is disposed.
void addInto(RegionRef* a, RegionRef b) {
    if (regionRefIsEmpty(&b)) {
        disposeRegionRef(&b);
        return;
    }
    if (a->kind == kRegionNone) {
        *a = b;
        return;
    }
    unionRegionRef(a, &b, a);
    disposeRegionRef(&b);
}

void moveShape(const RegionRef& r, const FixedRect& area) {
    if (ShapeHandle shape = regionRefShape(r)) offsetShape(shape, -area.left, -area.top);
}

}  // namespace

TextBoxShapes::~TextBoxShapes() { clear(); }

void TextBoxShapes::clear() {
    disposeRegionRef(&boxShape_);
    disposeRegionRef(&runaround_);
    boxShape_ = runaround_ = RegionRef{};
}

void TextBoxShapes::take(const ItemObject* box) {
    clear();
    if (!box) return;
    const uint16_t code = box->shapeCode & kShapeSelectorMask;
    FixedRect area;
    ItemGetTextArea(box, &area);
    // Text paths and boxes without a text area have no columns to lay out.
    if ((code >= 1 && code <= 4) || area.top > area.bottom || area.left > area.right) return;

    // The items in front of the box that push text away, where they meet it.
    for (ItemObject* p = nextListedItem(box); p; p = nextListedItem(p)) {
        // The runaround type (0 keeps nothing free).
        if (itemRunaroundContour(*p).type == kRunaroundNone) continue;
        RegionRef r = itemRunaroundRegion({p, 0, 0, kRegionFlagShape, kFixedOne});
        if (r.kind != kRegionShape || !regionRefMeetsRect(&area, &r)) {
            disposeRegionRef(&r);
            continue;
        }
        addInto(&runaround_, r);
    }

    if (code != kPlainRectangleShape) {
        if (ShapeHandle outline = ItemGetOutline(box)) {
            boxShape_ = regionRefFromShape(outline);
            // Everything around the outline, far enough out to cover any line of the box.
            const Fixed reach = Fixed(std::min<int64_t>(
                kFixedMax / 4, int64_t(std::max(area.bottom - area.top, area.right - area.left)) * 3 / 2));
            const FixedRect around{area.top - reach, area.left - reach, area.bottom + reach, area.right + reach};
            RegionRef outside = newRectRegionRef(&around, kRegionFlagShape);
            subtractRegionRef(&outside, &boxShape_, &outside);
            addInto(&runaround_, outside);
            moveShape(boxShape_, area);
        }
    }
    moveShape(runaround_, area);
}
