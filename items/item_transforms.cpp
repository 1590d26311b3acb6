/*
 * Changes an item's geometry by a matrix or by a rotation about a point, and carries both through
 * groups. applyMatrixToItem tests the lock, then treats a group, a straight line or a box each in
 * its own way; transformGroup calls it again for the members. The mapped result is stated as an
 * unrotated shape plus angles measured by vectorAngle. rotateItemAroundPoint shifts the item, sets
 * its angle and calls itself for members. Its calls share rotationDepth, which decides whether a
 * requested angle is absolute or a delta.
 */
#include "items/item_transforms.h"

#include <cmath>
#include <optional>
#include <vector>

#include "geometry/fixed_values.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_transform.h"
#include "items/anchored_items.h"
#include "items/group_attribute_hold.h"
#include "items/group_structure.h"
#include "items/item_edit_state.h"
#include "items/item_fields.h"
#include "items/item_geometry_services.h"
#include "items/item_hit_testing.h"
#include "items/item_listeners.h"
#include "items/item_object.h"
#include "items/item_predicates.h"
#include "items/item_queries.h"
#include "items/item_structure.h"
#include "items/tracker_geometry.h"
#include "toolbox/api_error.h"
#include "toolbox/fixed_math.h"

int16_t rotationDepth = 0;

namespace {

constexpr Fixed kDegrees90 = 90 << 16, kDegrees180 = 180 << 16, kDegrees360 = 360 << 16;
constexpr Fixed kSkewLimit = 75 << 16;
constexpr Fixed kPi = 0x32440;
constexpr Fixed kDegrees180Divisor = 0xB40000;
constexpr uint16_t kDirtyOutline = 0x8080;
constexpr uint16_t kDirtyPosition = 0x0100;
constexpr uint16_t kGroupFlag1 = 0x0002;

uint16_t codeOf(const ItemObject* item) { return item->shapeCode & kShapeCodeMask; }

Fixed toRadians(Fixed degrees) { return FixedMulDiv(degrees, kPi, kDegrees180Divisor); }

// Lets the member's setters skip their lock tests while the group changes as a whole.
class MemberGuard : public GuardBase {
public:
    explicit MemberGuard(ItemObject* item) : GuardBase(item, true) { ++item->lockBypassCount; }
};

// The item's own transform goes first; the other order would misplace the corners of an item that
// is already rotated.
FixedPoint throughBoth(const ItemObject* item, const FixedMatrix* matrix, Fixed v, Fixed h) {
    FixedMatrix own;
    ItemGetTransform(item, &own);
    const FixedPoint p = transformPoint(v, h, &own);
    return transformPoint(p.v, p.h, matrix);
}

// Brings the angle strictly between -360 and 360 degrees and keeps its sign: 725 gives 5, -400
// gives -40, and -360 and -720 give 0.
Fixed reduceRotation(Fixed r) {
    if (r <= -kDegrees360) {
        const int64_t k = 1 + (int64_t(-kDegrees360) - r) / kDegrees360;
        return Fixed(r + k * kDegrees360);
    }
    if (r >= kDegrees360) return r % kDegrees360;
    return r;
}

// Wraps into the range above -180 up to 180 degrees before limiting: 350 becomes -10 and is kept,
// where limiting first would give 75. -180 itself wraps to 180 and ends at 75.
Fixed reduceSkew(Fixed s) {
    if (s <= -kDegrees180) s = Fixed(s + int64_t(kDegrees360) * (1 + (int64_t(-kDegrees180) - s) / kDegrees360));
    else if (s > kDegrees180) s = Fixed(s - int64_t(kDegrees360) * (1 + (int64_t(s) - kDegrees180 - 1) / kDegrees360));
    return std::clamp(s, -kSkewLimit, kSkewLimit);
}

void transformLine(ItemObject* item, const FixedMatrix* matrix) {
    {
        // The suspensions last to the end of this block, so the setters below run under them and
        // the outline is announced once, afterwards.
        ListenerSuspension rotation(item, kFieldRotation), position(item, kFieldPosition),
            outline(item, kFieldShapeBlock), size(item, kFieldSize);
        FixedPoint p, q;
        ItemGetAnchorPoints(item, &p, &q);
        p = throughBoth(item, matrix, p.v, p.h);
        q = throughBoth(item, matrix, q.v, q.h);
        const Fixed angle = vectorAngle(p.v - q.v, q.h - p.h);
        const FixedPoint centre{fixedMidpoint(p.v, q.v), fixedMidpoint(p.h, q.h)};
        const Fixed length = pointDistance(p.v, p.h, q.v, q.h);
        // The line is stored level around the centre of the mapped ends; the angle carries its
        // direction. Ends at v 100 and v 0 with equal h give 90 degrees and a stored line from h -
        // 50 to h + 50 at v 50.
        const FixedPoint start{centre.v, centre.h - length / 2};
        item->setItemField0(&angle, nullptr);
        ItemSetEndPoints(item, start, {start.v, start.h + length});
    }
    announceLineOutline(item);
}

void transformBox(ItemObject* item, const FixedMatrix* matrix) {
    ShapeHandle shape = itemShapeHandle(*item);
    const bool outline = ownsShapeHandleCode(codeOf(item)) && shape && *shape;
    FixedRect old;
    if (outline) {
        shapeBounds(shape, &old);
        // An outline without height or width is taken as 2 points in that direction.
        if (old.top == old.bottom) old.top -= kFixedOne, old.bottom += kFixedOne;
        if (old.left == old.right) old.left -= kFixedOne, old.right += kFixedOne;
    } else {
        itemBounds(*item, &old);
    }
    // Three corners fix the parallelogram: a is top left, b bottom right, c bottom left. Edge c to
    // b gives rotation and width, edge c to a gives skew and height.
    const FixedPoint a = throughBoth(item, matrix, old.top, old.left);
    const FixedPoint b = throughBoth(item, matrix, old.bottom, old.right);
    const FixedPoint c = throughBoth(item, matrix, old.bottom, old.left);
    const Fixed rotation = reduceRotation(vectorAngle(c.v - b.v, b.h - c.h));
    const Fixed leftEdge = vectorAngle(c.v - a.v, a.h - c.h);
    // An unskewed left edge stands 90 degrees from the bottom edge, giving 0; at 60 degrees over a
    // level bottom it gives 30. Angles on either side of the cut at 180 need the reduction: 170
    // and -100 give 360, which becomes 0.
    const Fixed skew = reduceSkew(Fixed(int64_t(vectorAngle(c.v - b.v, b.h - c.h)) - leftEdge + kDegrees90));
    item->setItemField0(&rotation, nullptr);
    item->setItemField1(&skew, nullptr);
    const Fixed width = pointDistance(b.v, b.h, c.v, c.h);
    // A skewed left edge is longer than the upright height: an edge of 100 at 30 degrees gives
    // about 86.6.
    const Fixed height = FixedMultiply(pointDistance(a.v, a.h, c.v, c.h), FixedCos(toRadians(skew)));
    const FixedPoint centre{fixedMidpoint(a.v, b.v), fixedMidpoint(a.h, b.h)};
    FixedRect r;
    r.top = centre.v - height / 2;
    r.bottom = r.top + height;
    r.left = centre.h - width / 2;
    r.right = r.left + width;
    if (outline) {
        mapShapeBetweenRects(shape, &old, &r);
        if (hasItemListeners(item, kFieldPosition) || hasItemListeners(item, kFieldShapeBlock))
            item->setItemShape(item->outline, nullptr);
        markItemStateDirty(item, kDirtyOutline);
    } else {
        ItemSetBounds(item, r);
    }
}

int32_t transformGroup(ItemObject* group, const FixedMatrix* matrix, int16_t contentMode, int16_t depth) {
    if (group->members.empty()) {
        setLastError(kApiNoObject);
        return kApiNoObject;
    }
    ItemObject* const parent = parentOfItem(group);
    std::optional<GroupAttributeHold> hold;
    if (!parent) hold.emplace(group);
    FixedRect groupBounds;
    ItemGetBounds(group, &groupBounds);
    // The member list may not change while it is walked: hold a copy.
    const std::vector<ItemObject*> members = group->members;
    for (ItemObject* member : members) {
        // The guard raises the bypass count, so a locked member is not turned away while the rest
        // of its group changes.
        MemberGuard guard(member);
        const FixedRect before = trackedBounds(member);
        applyMatrixToItem(member, matrix, contentMode, nullptr, depth);
        if (depth == -1) {
            FixedRect now;
            ItemGetBounds(group, &now);
            const FixedRect after = trackedBounds(member);
            // A member that moved although the group's top left corner stayed is shifted back,
            // keeping its new size: left 10 before and 14 after gives -4. depth grows by one per
            // member, so in a walk begun at -1 this concerns the first member.
            if (now.top == groupBounds.top && now.left == groupBounds.left &&
                (after.top != before.top || after.left != before.left)) {
                FixedRect back = after;
                RectOffset(&back, before.left - after.left, before.top - after.top);
                if (ShapeHandle shape = itemShapeHandle(*member); shape && *shape) {
                    mapShapeBetweenRects(shape, &after, &back);
                    markItemStateDirty(member, kDirtyOutline);
                } else {
                    ItemSetBounds(member, back);
                }
            }
        }
        ++depth;
    }
    // The group has no parent while its bounds are taken, so the recalculation finds no parent
    // link to follow from it.
    setItemParent(group, nullptr, false);
    group->recalcGroupBounds();
    setItemParent(group, parent, false);
    if (hold) releaseGroupAttributeHold(*hold);
    return 0;
}

}  // namespace

// The zero vector answers 0. Page v grows downwards, so callers subtract the end's v from the
// start's: from v 100 to v 0 at equal h is 90 degrees.
Fixed vectorAngle(Fixed dv, Fixed dh) {
    if (dv == 0 && dh == 0) return 0;
    return Fixed(std::trunc(std::atan2(double(dv), double(dh)) * 180.0 / M_PI * 65536.0));
}

int32_t applyMatrixToItem(ItemObject* item, const FixedMatrix* matrix, int16_t contentMode, ItemObject*,
                          int16_t depth) {
    clearLastError();
    if (!item || !matrix) {
        setLastError(kApiNoObject);
        return kApiNoObject;
    }
    // Tested before the kinds are told apart, so a locked group is refused before a member of it
    // has changed.
    if (isMoveOrConstrainLocked(item) && item->lockBypassCount == 0) {
        setLastError(kApiLocked);
        return kApiLocked;
    }
    if (item->kind == kItemGroup) return transformGroup(item, matrix, contentMode, depth);
    if (hasStraightLineShape(item)) transformLine(item, matrix);
    else transformBox(item, matrix);
    return 0;
}

void rotateItemAroundPoint(const RotateAroundPoint& request) {
    ItemObject* item = request.item ? *request.item : nullptr;
    if (!item || !request.centre) return;
    if (request.restoreFirst && *request.restoreFirst) applyItemEditState(Handle{});
    const FixedPoint centre = *request.centre;
    const bool line = hasStraightLineShape(item);
    FixedPoint a, b;
    FixedRect bounds = trackedBounds(item);
    if (line) ItemGetAnchorPoints(item, &a, &b);
    else a = {bounds.top, bounds.left}, b = {bounds.bottom, bounds.right};
    const FixedPoint c{fixedMidpoint(a.v, b.v), fixedMidpoint(a.h, b.h)};
    const FixedPoint d{c.v - centre.v, c.h - centre.h};
    const Fixed r0 = ItemGetRotation(item);
    // Outside a group walk the request names the final angle, inside one an amount to add. A group
    // at 30 degrees asked for 90 turns by 60; its member at 10 gets 60 and ends at 70.
    const Fixed angle = rotationDepth != 0 ? r0 + request.angle : request.angle;
    const Fixed delta = angle - r0;
    const Fixed radians = toRadians(delta);
    const Fixed s = FixedSin(radians), k = FixedCos(radians);
    // With v downwards a positive angle turns counterclockwise: a centre 100 to the right of the
    // point, turned by 90 degrees, lands 100 above it, an offset of -100 both ways. The offset
    // only moves the item; its own turn is set separately by ItemSetRotation.
    const Fixed h2 = centre.h + FixedMultiply(k, d.h) + FixedMultiply(s, d.v);
    const Fixed v2 = centre.v - FixedMultiply(s, d.h) + FixedMultiply(k, d.v);
    const FixedPoint offset{v2 - c.v, h2 - c.h};

    // A group's bounds follow its members, which turn below.
    if (item->kind != kItemGroup) {
        if (ownsShapeHandleCode(codeOf(item))) {
            if (hasItemListeners(item, kFieldPosition)) {
                FixedPoint origin;
                {
                    DocumentFlagHold hold(*item);
                    origin = itemPageOrigin(item);
                }
                origin.v += offset.v, origin.h += offset.h;
                item->setItemField5(&origin, nullptr);
                markItemStateDirty(item, kDirtyPosition);
            } else if (ShapeHandle shape = itemShapeHandle(*item); shape && *shape) {
                offsetShape(shape, offset.h, offset.v);
                markItemStateDirty(item, kDirtyOutline);
            }
        } else if (line) {
            if (parentOfItem(item) && (hasItemListeners(item, kFieldPosition) || hasItemListeners(item, kFieldSize))) {
                FixedPoint origin;
                {
                    DocumentFlagHold hold(*item);
                    origin = itemPageOrigin(item);
                }
                origin.v += offset.v, origin.h += offset.h;
                item->setItemField5(&origin, nullptr);
            }
            // The ends come from a and b as read at the start, so the offset counts once even
            // after the origin was set above.
            ItemSetEndPoints(item, {a.v + offset.v, a.h + offset.h}, {b.v + offset.v, b.h + offset.h});
        } else {
            RectOffset(&bounds, offset.h, offset.v);
            ItemSetBounds(item, bounds);
        }
    }
    // A line's or curved line's runaround path lies on the page: it moves with the item.
    const uint16_t code = codeOf(item);
    if (item->kind != kItemGroup && code >= 1 && code <= 4)
        if (const uint32_t path = itemAuxDataPointer(item); path != 0) {
            ShapeHandle shape = Handle::fromRef(path);
            if (HandleIsValid(shape)) offsetShape(shape, offset.h, offset.v);
        }
    if (angle != r0) ItemSetRotation(item, angle);
    if (item->kind == kItemTextBox && request.withAnchored)
        for (ItemObject* anchored : anchoredRunOf(item)) ItemMoveConstrained(anchored, offset);
    if (item->kind == kItemGroup) {
        const uint16_t flag1 = item->groupFlags & kGroupFlag1;
        item->groupFlags &= uint16_t(~kGroupFlag1);
        std::optional<GroupAttributeHold> hold;
        if (!parentOfItem(item) && !item->members.empty()) hold.emplace(item);
        const std::vector<ItemObject*> members = item->members;
        // Until the matching decrement, nested calls take their angle as a delta. An exit in
        // between would make later outside calls add their angle instead of setting it.
        ++rotationDepth;
        // Members never restore the edit state: that would undo geometry already changed in this
        // walk.
        const uint8_t noRestore = 0;
        for (ItemObject* member : members) {
            ItemObject* at = member;
            rotateItemAroundPoint({&at, delta, &centre, &noRestore, request.withAnchored});
        }
        --rotationDepth;
        if (hold) releaseGroupAttributeHold(*hold);
        item->groupFlags |= flag1;
    }
}

void rotateItemAroundPointEntry(ItemObject* item, Fixed angle, Fixed centreV, Fixed centreH, uint8_t restore) {
    const FixedPoint centre{centreV, centreH};
    rotateItemAroundPoint({&item, angle, &centre, &restore, true});
}

int32_t transformGroupByMatrix(ItemObject* group, const FixedMatrix* matrix) {
    const int32_t code = applyMatrixToItem(group, matrix, 0, nullptr, 0);
    // A refused or empty group keeps the bounds it had.
    if (code == 0) recalcGroupBounds(group, true, false);
    return code;
}
