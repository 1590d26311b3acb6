/*
 * Answers geometry questions about page items and writes new geometry into them. The area
 * rectangle, the page origin and the announced line ends are worked out in the item's own frame
 * first and put through its transform last. A change of bounds depends on the kind: a group passes
 * it down to its members, a rectangle-like item stores the edges in its outline words, and a free
 * shape is mapped through its shape handle. State lives in the items, not here.
 */
#include "items/tracker_geometry.h"

#include <algorithm>
#include <utility>

#include "geometry/shape_bounds.h"
#include "geometry/shape_transform.h"
#include "items/item_geometry.h"
#include "items/item_geometry_services.h"
#include "items/item_object.h"
#include "items/item_structure.h"
#include "items/text_box_item.h"
#include "toolbox/fixed_math.h"

namespace {

uint16_t codeOf(const ItemObject& item) { return item.shapeCode & kShapeCodeMask; }
Fixed frameWidthOf(const ItemObject& item) { return std::max<Fixed>(item.geometry.words[0], 0); }
// Equal edges do not count as empty, so a rectangle without width or height still passes.
bool isEmpty(const FixedRect& r) { return r.top > r.bottom || r.left > r.right; }

constexpr Fixed kQuarterTurn = 90 << 16;
constexpr Fixed kOnePoint = 0x10000;

// A group is not moved itself: the recursion reaches the items inside nested groups and shifts
// their outlines.
void offsetMembers(ItemObject& item, Fixed dv, Fixed dh) {
    if (item.kind == kItemGroup) {
        for (ItemObject* member : item.members) offsetMembers(*member, dv, dh);
        return;
    }
    moveItemOutlineBy(item, dv, dh);
}

}  // namespace

FixedPoint rectHandlePoint(const FixedRect& r, int16_t handle) {
    const Fixed v = handle <= 3 ? r.top : handle <= 5 ? fixedMidpoint(r.top, r.bottom) : r.bottom;
    // The middle row has two handles, not three, so the numbering shifts at 5: handle 4 gives (4 -
    // 1) % 3 = 0, left, and handle 5 gives 5 % 3 = 2, right. Handle 0 would give -1 and is caught
    // by its own test below.
    const int k = (handle - (handle < 5 ? 1 : 0)) % 3;
    const Fixed h = (k == 0 || handle == 0) ? r.left : k == 2 ? r.right : fixedMidpoint(r.left, r.right);
    return {v, h};
}

FixedRect trackedBounds(const ItemObject* item) {
    FixedRect r = kEmptyFixedRect;
    if (!item) return r;
    if (item->kind == kItemGroup) ItemGetBounds(item, &r);
    else itemBounds(*item, &r);
    return r;
}

void ItemGetAreaRect(const ItemObject* container, FixedRect* out) {
    *out = kEmptyFixedRect;
    if (!container) return;
    FixedRect r;
    if (container->kind == kItemGroup) {
        ItemGetBounds(container, &r);
    } else {
        itemBounds(*container, &r);
    }
    if (isEmpty(r)) return;
    const Fixed frame = frameWidthOf(*container);
    // The frame comes off before the transform because its width is measured along the item's own
    // sides, not the page's.
    r = {r.top + frame, r.left + frame, r.bottom - frame, r.right - frame};
    if (ItemHasTransform(container)) {
        FixedMatrix m;
        ItemGetTransform(container, &m);
        transformRectBounds(&r, r, m);
    }
    *out = r;
}

RegionRef ItemGetAreaRegion(const ItemObject* container, int16_t) {
    return ItemOutsetRegion(container, container ? frameWidthOf(*container) : 0, kRegionFlagShape);
}

RegionRef ItemGetRegion(const ItemObject* item, int16_t, int16_t) {
    if (item && hasLineShape(item)) return ItemLineOutline(item, 0, kRegionFlagShape);
    return ItemOutsetRegion(item, 0, kRegionFlagShape);
}

bool ItemIsRectangular(const ItemObject* item) {
    if (!item) return false;
    if (item->kind == kItemSpread) return true;
    if (item->kind == kItemGroup || codeOf(*item) != 5) return false;
    // The remainder is 0 for 0, 90, 270 or -90 degrees, while 45 degrees leaves 45 << 16.
    return item->skew == 0 && item->rotation % kQuarterTurn == 0;
}

// Unlike most calls here, this one and ItemSetEndPoints need an item that is not null.
void ItemGetAnchorPoints(const ItemObject* item, FixedPoint* first, FixedPoint* second) {
    itemAnchorPoints(*item, first, second);
}

void ItemSetEndPoints(ItemObject* item, FixedPoint first, FixedPoint second) {
    setItemAnchorPoints(*item, first, second);
}

void ItemSetBounds(ItemObject* item, const FixedRect& bounds) {
    if (!item) return;
    if (item->kind == kItemGroup) {
        FixedRect from;
        ItemGetBounds(item, &from);
        if (isEmpty(from)) return;
        FixedMatrix m;
        mapRectMatrix(from, bounds, &m);
        for (ItemObject* member : item->members) {
            FixedRect r;
            itemBounds(*member, &r);
            FixedPoint a = transformPoint(r.top, r.left, &m), b = transformPoint(r.bottom, r.right, &m);
            // Mapping may swap a member's corners when the target rectangle is reversed, so the
            // edges are sorted again. With a group going from 0..100 to 0..200, a member at 10..30
            // lands on 20..60.
            ItemSetBounds(member, {std::min(a.v, b.v), std::min(a.h, b.h), std::max(a.v, b.v), std::max(a.h, b.h)});
        }
        return;
    }
    const uint16_t code = codeOf(*item);
    if (isLineShapeCode(code)) return;
    if (isRectangleLikeCode(code)) {
        item->outline[0] = bounds.top;
        item->outline[1] = bounds.left;
        item->outline[2] = bounds.bottom;
        item->outline[3] = bounds.right;
        item->invalidateItem(kInvalidateAll);
        return;
    }
    if (ShapeHandle shape = itemShapeHandle(*item); shape && *shape) {
        FixedRect from;
        // The present bounds must be read before the mapping, which changes the shape in place;
        // the cached ones are dropped after it.
        shapeBounds(shape, &from);
        mapShapeBetweenRects(shape, &from, &bounds);
        invalidateShapeBounds(shape, -1);
        item->invalidateItem(kInvalidateAll);
    }
}

void ItemOffsetBy(ItemObject* item, Fixed dv, Fixed dh) {
    if (item && (dv != 0 || dh != 0)) offsetMembers(*item, dv, dh);
}

void ItemMoveConstrained(ItemObject* item, FixedPoint offset) { ItemOffsetBy(item, offset.v, offset.h); }

// BezierPointDrag::moveTo uses this to bring the mouse's page point into the frame the vertices
// are stored in.
void ItemGetTransformB(const ItemObject* item, FixedMatrix* out) {
    FixedMatrix m;
    ItemGetTransform(item, &m);
    invertMatrix(&m, out);
}

Fixed ItemGetRotation(const ItemObject* item) { return item ? item->rotation : 0; }

void ItemSetRotation(ItemObject* item, Fixed degrees) {
    if (item) item->setItemField0(&degrees, nullptr);
}

void announceLineOutline(ItemObject* item) {
    // This also stops a null item, for which hasItemListeners answers false, before it is
    // dereferenced below.
    if (!hasItemListeners(item, kFieldPosition) && !hasItemListeners(item, kFieldSize)) return;
    FixedPoint a, b;
    itemAnchorPoints(*item, &a, &b);
    FixedMatrix m;
    ItemGetTransform(item, &m);
    a = transformPoint(a.v, a.h, &m);
    b = transformPoint(b.v, b.h, &m);
    // The ends are ordered after the transform, since a rotation can reverse them: ends at h 50
    // and 10 are swapped.
    if (b.h < a.h || (b.h == a.h && b.v < a.v)) std::swap(a, b);
    const int32_t words[5] = {a.v, a.h, b.v, b.h, item->outline[4]};
    item->setItemShape(words, nullptr);
}

bool hasItemListeners(const ItemObject* item, uint32_t event) { return item && item->hasFieldListeners(event); }

FixedPoint itemPageOrigin(const ItemObject* item) {
    FixedRect r;
    ItemGetBounds(item, &r);
    if (isEmpty(r)) return {0, 0};
    FixedMatrix m;
    ItemGetTransform(item, &m);
    // For a rotated item this is where its own top-left corner lands, which need not be the
    // topmost or leftmost point on the page.
    return transformPoint(r.top, r.left, &m);
}

void markItemStateDirty(ItemObject* item, uint16_t mask) {
    if (!item) return;
    if (ShapeHandle shape = itemShapeHandle(*item); shape && *shape) invalidateShapeBounds(shape, -1);
    constexpr uint16_t kPathStale = 0x0001;
    // Only the path flag depends on the mask; the shape's bounds and the item are invalidated for
    // any value. The point drag's 0x8080 sets the flag, 0x0080 alone leaves it as it was.
    if (mask & 0x8000) item->thirdFlags |= kPathStale;
    item->invalidateItem(kInvalidateAll);
}

void minimumItemSize(const ItemObject* item, int16_t columns, Fixed* width, Fixed* height) {
    const Fixed frames = item ? 2 * frameWidthOf(*item) : 0;
    Fixed w = frames, h = frames;
    if (const auto* box = item && item->kind == kItemTextBox ? static_cast<const TextBoxItem*>(item) : nullptr) {
        const TextInsets& in = box->textInsets;
        const bool individual = box->individualInsets != 0;
        // Without individual insets the first value serves all four sides; otherwise they run top,
        // left, bottom, right.
        const Fixed top = in.inset[0], left = individual ? in.inset[1] : top;
        const Fixed bottom = individual ? in.inset[2] : top, right = individual ? in.inset[3] : top;
        // At least one column is counted, so the number of gutters cannot fall below zero.
        const int16_t n = std::max<int16_t>(columns, 1);
        // Three columns with 12-point gutters, 1-point insets and a 2-point frame need 4 + 2 + 3 +
        // 24 = 33 points.
        w += left + right + n * kOnePoint + (n - 1) * std::max<Fixed>(box->gutterWidth, 0);
        h += top + bottom + kOnePoint;
    }
    *width = w;
    *height = h;
}
