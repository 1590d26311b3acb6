#include "text/composition/box_text_shapes.h"

#include <algorithm>

#include "geometry/shape_transform.h"
#include "items/item_geometry.h"
#include "items/item_geometry_services.h"
#include "items/item_object.h"
#include "items/item_queries.h"
#include "items/item_runaround.h"
#include "items/text_wrap_region.h"

namespace {

constexpr uint16_t kPlainRectangleShape = 5;

// Moves by -origin; a corner at the range's start is one unit further than the 16.16 range
// reaches, so the move is made in two steps (points past the range's ends stop at them).
void moveShape(const RegionRef& r, const FixedPoint& origin) {
    ShapeHandle shape = regionRefShape(r);
    if (!shape) return;
    const int64_t dh = -int64_t{origin.h}, dv = -int64_t{origin.v};
    const Fixed h = Fixed(std::min<int64_t>(dh, kFixedMax)), v = Fixed(std::min<int64_t>(dv, kFixedMax));
    offsetShape(shape, h, v);
    if (dh != h || dv != v) offsetShape(shape, Fixed(dh - h), Fixed(dv - v));
}

}  // namespace

TextBoxShapes::~TextBoxShapes() { clear(); }

void TextBoxShapes::clear() {
    disposeRegionRef(&boxShape_);
    disposeRegionRef(&runaround_);
    boxShape_ = runaround_ = RegionRef{};
}

void TextBoxShapes::take(const ItemObject* box, const FixedPoint* origin) {
    clear();
    if (!box) return;
    const uint16_t code = box->shapeCode & kShapeSelectorMask;
    FixedRect area;
    ItemGetTextArea(box, &area);
    // Text paths and boxes without a text area have no columns to lay out.
    if ((code >= 1 && code <= 4) || area.top > area.bottom || area.left > area.right) return;
    const FixedPoint at = origin ? *origin : FixedPoint{area.top, area.left};

    // What the items in front push the text out of, and for a shaped, turned or skewed box
    // what lies outside its interior: the box's cached runaround region.
    runaround_ = textBoxRunaroundRegion(const_cast<ItemObject*>(box));
    if (regionRefIsEmpty(&runaround_)) disposeRegionRef(&runaround_);
    // The area the outline encloses (an oval, rounded corners), unturned like the runaround
    // region: lines are laid in the box's own coordinates.
    if (code != kPlainRectangleShape)
        if (ShapeHandle outline = itemInteriorShape(*box)) boxShape_ = regionRefFromShape(outline);
    moveShape(boxShape_, at);
    moveShape(runaround_, at);
}
