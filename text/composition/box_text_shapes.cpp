#include "text/composition/box_text_shapes.h"

#include <algorithm>

#include "document/item_notification.h"
#include "document/layout_type_settings.h"
#include "geometry/shape_transform.h"
#include "items/document_switch.h"
#include "items/item_geometry.h"
#include "items/item_geometry_services.h"
#include "items/item_object.h"
#include "items/item_queries.h"
#include "items/item_runaround.h"
#include "items/text_box_columns.h"
#include "items/text_box_item.h"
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

// Takes a region in the box's own coordinates into the frame its lines are composed in: a box
// whose text is turned against it (its text angle or skew) lays its lines unturned and draws
// them through its text matrix, so the region goes back through that matrix. Without it the
// lines would keep to the box's interior unturned and their ends, turned, would lie outside.
void intoTextFrame(const RegionRef& r, const ItemObject* box) {
    Fixed angle, skew;
    if (!textTurnOfBox(box, &angle, &skew)) return;
    ShapeHandle shape = regionRefShape(r);
    if (!shape) return;
    FixedMatrix m, back;
    ItemGetTextMatrix(box, &m);
    if (invertMatrix(&m, &back)) transformShape(shape, &back);
}

// The text area's corner unless the caller names an origin; false for a box that lays no
// columns out (a text path, no text area).
bool columnOrigin(const ItemObject* box, const FixedPoint* origin, FixedPoint* at) {
    if (!box) return false;
    const uint16_t code = box->shapeCode & kShapeSelectorMask;
    FixedRect area;
    ItemGetTextArea(box, &area);
    if ((code >= 1 && code <= 4) || area.top > area.bottom || area.left > area.right) return false;
    *at = origin ? *origin : FixedPoint{area.top, area.left};
    return true;
}

// Documents of format level 9 and below lay text in the bounding rectangle of every box
// unless their layout settings (byte 2, 0x04) ask for the box's own shape.
constexpr int16_t kLastRectangularWrapLevel = 9;
constexpr uint8_t kShapedWrapInOldDocuments = 0x04;

bool layoutIgnoresShape(const ItemObject* box) {
    if (formatLevelOfItem(box) > kLastRectangularWrapLevel) return false;
    DocumentRecord* document = documentOfItem(box);
    return !document || !(mergeDocumentChangeFlags(*document)->flags2[0] & kShapedWrapInOldDocuments);
}

}  // namespace

RegionRef wrapShape(const ItemObject* box, const FixedPoint& origin) {
    RegionRef shape;
    FixedPoint at;
    if (!columnOrigin(box, &origin, &at) || (box->shapeCode & kShapeSelectorMask) == kPlainRectangleShape ||
        layoutIgnoresShape(box))
        return shape;
    // The area the outline encloses, unturned like the runaround region: lines are laid
    // in the box's own coordinates.
    if (ShapeHandle outline = itemOutlineShape(*box)) shape = regionRefFromShape(outline);
    // A free shape keeps its text inset from its edge here (its wrap region leaves it out,
    // text_wrap_region.cpp); the other shapes' region keeps it.
    if (shape.kind != kRegionNone && hasFreeContourShape(box))
        if (const auto* text = dynamic_cast<const TextBoxItem*>(box); text && text->textInsets.inset[0] > 0)
            insetRegionRefFixed(&shape, text->textInsets.inset[0], 0);
    intoTextFrame(shape, box);
    moveShape(shape, at);
    return shape;
}

bool textFlowsAroundItems(const ItemObject* box, uint32_t propertyWord3) {
    return box && !(box->firstFlags & kTextBoxNoRunaroundFlag) && !(propertyWord3 & kTextBoxKeepsColumnLines);
}

RegionRef wrapRegion(const ItemObject* box, const FixedPoint& origin, bool aroundItems) {
    RegionRef region;
    FixedPoint at;
    if (!columnOrigin(box, &origin, &at)) return region;
    ItemObject* item = const_cast<ItemObject*>(box);
    if (aroundItems) region = textBoxRunaroundRegion(item);
    // A box around nothing, or one whose runaround is empty because it is hidden from
    // runaround, still keeps its lines inside its own interior.
    if (regionRefIsEmpty(&region)) {
        disposeRegionRef(&region);
        region = textBoxInteriorLimit(item);
    }
    if (regionRefIsEmpty(&region)) {
        disposeRegionRef(&region);
        return RegionRef{};
    }
    intoTextFrame(region, box);
    moveShape(region, at);
    return region;
}

TextBoxShapes::~TextBoxShapes() { clear(); }

void TextBoxShapes::clear() {
    disposeRegionRef(&boxShape_);
    disposeRegionRef(&runaround_);
    boxShape_ = runaround_ = RegionRef{};
}

void TextBoxShapes::take(const ItemObject* box, const FixedPoint* origin) {
    clear();
    FixedPoint at;
    if (!columnOrigin(box, origin, &at)) return;
    adopt(wrapShape(box, at), wrapRegion(box, at));
}

void TextBoxShapes::adopt(RegionRef shape, RegionRef region) {
    clear();
    boxShape_ = shape;
    runaround_ = region;
}
