#include "panes/geometry_values.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "geometry/fixed_values.h"
#include "items/group_structure.h"
#include "items/item_accessors.h"
#include "items/item_copy.h"
#include "items/item_geometry.h"
#include "items/item_geometry_services.h"
#include "items/item_object.h"
#include "items/item_structure.h"
#include "items/item_transforms.h"
#include "items/text_box_item.h"
#include "items/tracker_geometry.h"
#include "items/ui/item_resize_tracker.h"
#include "modules/hook_bus.h"
#include "panes/item_pane.h"
#include "panes/ruler_coordinates.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"
#include "toolbox/fixed_math.h"
#include "toolbox/object_refs.h"
#include "undo/undo_stack.h"

namespace {

constexpr int16_t kMaxColumns = 30;

Fixed valueOr(Fixed typed, Fixed current) { return typed == kBlankField ? current : typed; }
bool takesCornerRadius(const ItemObject* item) {
    const uint16_t code = item->shapeCode & kShapeCodeMask;
    return item->kind == kItemPictureBox && code >= 5 && code <= 8;
}
const TextBoxItem* textBoxOf(const ItemObject* item) {
    return item && item->kind == kItemTextBox && !hasLineShape(item) ? dynamic_cast<const TextBoxItem*>(item) : nullptr;
}
// The angles -360 and 360 are no turn.
Fixed normalAngle(Fixed a) { return a == 360 * kFixedOne || a == -360 * kFixedOne ? 0 : a; }

// The smallest size a typed value may give: what the trackers keep (frames, and a text
// box's insets, columns and gutters), and one point more for the items whose outline has
// no width of its own to keep them visible (all but text boxes and the shapes drawn with
// a line width, codes 3 and 4). A shape drawn with a line width keeps that width once, or
// an eighth of a point without one.
void typedMinimumSize(const ItemObject* item, int16_t columns, Fixed* width, Fixed* height) {
    minimumItemSize(item, columns, width, height);
    const uint16_t code = item->shapeCode & kShapeCodeMask;
    if (item->kind == kItemTextBox) return;
    if (code == 3 || code == 4) {
        constexpr Fixed kEighthPoint = 8192;
        const Fixed lineWidth = *width / 2;  // the trackers keep it on both sides
        *width = *height = lineWidth > 0 ? lineWidth : kEighthPoint;
        return;
    }
    *width = saturateToFixed(int64_t{*width} + kFixedOne);
    *height = saturateToFixed(int64_t{*height} + kFixedOne);
}

// A coordinate between the edges a0 and a1 placed at the same fraction between b0 and b1.
Fixed mapCoordinate(Fixed c, Fixed a0, Fixed a1, Fixed b0, Fixed b1) {
    const int64_t from = int64_t{a1} - a0;
    if (from == 0) return saturateToFixed(int64_t{b0} + c - a0);
    return saturateToFixed(int64_t{b0} + (int64_t{c} - a0) * (int64_t{b1} - b0) / from);
}
FixedPoint mapPoint(FixedPoint p, const FixedRect& from, const FixedRect& to) {
    return {mapCoordinate(p.v, from.top, from.bottom, to.top, to.bottom), mapCoordinate(p.h, from.left, from.right, to.left, to.right)};
}

// Sizes a group by mapping every member from the group's bounds onto the new rectangle,
// then takes the member groups' extents again, innermost first.
void mapGroupMembers(ItemObject* group, const FixedRect& from, const FixedRect& to) {
    std::vector<ItemObject*> members;
    collectGroupMembers(members, group);
    for (ItemObject* m : members) {
        if (m->kind == kItemGroup) continue;
        if (hasLineShape(m)) {
            FixedPoint a, b;
            itemAnchorPoints(*m, &a, &b);
            setItemAnchorPoints(*m, mapPoint(a, from, to), mapPoint(b, from, to));
            continue;
        }
        FixedRect r;
        itemBounds(*m, &r);
        if (!hasBounds(r)) continue;
        const FixedPoint a = mapPoint({r.top, r.left}, from, to), b = mapPoint({r.bottom, r.right}, from, to);
        setItemSizeAndOrigin(*m, a, {saturateToFixed(int64_t{b.v} - a.v), saturateToFixed(int64_t{b.h} - a.h)});
    }
    for (auto at = members.rbegin(); at != members.rend(); ++at)
        if ((*at)->kind == kItemGroup) recalcGroupBounds(*at, false, false);
    recalcGroupBounds(group, true, false);
}

}  // namespace

GeometryValues blankGeometryValues() {
    return {kBlankField, kBlankField, kBlankField, kBlankField, kBlankField, kBlankField, kBlankField, 0};
}

GeometryValues itemGeometryValues(const ItemObject* item) {
    GeometryValues v = blankGeometryValues();
    if (!item) return v;
    FixedRect b;
    FixedPoint origin;
    itemUserPosition(item, &b, &origin);
    v.x = origin.h, v.y = origin.v;
    v.width = saturateToFixed(int64_t{b.right} - b.left), v.height = saturateToFixed(int64_t{b.bottom} - b.top);
    v.angle = ItemGetRotation(item);
    // The outline keeps twice the radius.
    v.cornerRadius = takesCornerRadius(item) ? item->outline[4] / 2 : 0;
    const TextBoxItem* box = textBoxOf(item);
    v.columns = box ? box->columnCount : 1;
    return v;
}

bool checkValueRange(Fixed value, Fixed minimum, Fixed maximum, int32_t message) {
    if (value >= minimum && value <= maximum) return false;
    AlertParamText(110, 0, value < minimum ? minimum : maximum, value, 0);
    ShowErrorMessage(message);
    return true;
}

bool setItemAngleAboutCentre(ItemObject* item, Fixed angle) {
    if (!item || normalAngle(angle) == ItemGetRotation(item)) return false;
    FixedRect b;
    ItemGetBounds(item, &b);
    const FixedPoint centre{saturateToFixed((int64_t{b.top} + b.bottom) / 2), saturateToFixed((int64_t{b.left} + b.right) / 2)};
    ItemObject* at = item;
    const uint8_t noRestore = 0;
    rotateItemAroundPoint({&at, normalAngle(angle), &centre, &noRestore, true});
    return true;
}

int16_t maxColumnsForWidth(const ItemObject* item) {
    const TextBoxItem* box = item && item->kind == kItemTextBox ? dynamic_cast<const TextBoxItem*>(item) : nullptr;
    if (!box) return 1;
    FixedRect b;
    itemBounds(*box, &b);
    const int64_t w = int64_t{b.right} - b.left;
    // The insets across and the frame on both sides: what one column of a point leaves.
    Fixed oneColumn = 0, unused = 0;
    minimumItemSize(box, 1, &oneColumn, &unused);
    const int64_t insets = int64_t{oneColumn} - kFixedOne;
    const int64_t count = (box->gutterWidth + w - insets) / (int64_t{kFixedOne} + box->gutterWidth);
    return static_cast<int16_t>(std::clamp<int64_t>(count, 1, kMaxColumns));
}

namespace {
// A hook whose 24-byte block holds only the item.
void raiseItemHook(int16_t hook, ItemObject* item) {
    if (countHookHandlers(hook) <= 0) return;
    ResizeHookBlock block{};
    block.item = ObjectRefOf(item);
    callHookHandlers(kHookAllModules, hook, &block, 0, nullptr);
}
}  // namespace

int32_t applyGeometryValues(ItemObject* item, const GeometryValues& values) {
    ApiCall call;
    if (!item) return call.fail(kApiNoObject);
    const GeometryValues now = itemGeometryValues(item);
    GeometryValues to = now;
    to.x = valueOr(values.x, now.x), to.y = valueOr(values.y, now.y);
    to.width = valueOr(values.width, now.width), to.height = valueOr(values.height, now.height);
    to.angle = normalAngle(valueOr(values.angle, now.angle));
    to.cornerRadius = takesCornerRadius(item) ? valueOr(values.cornerRadius, now.cornerRadius) : now.cornerRadius;
    const TextBoxItem* box = textBoxOf(item);
    to.columns = box && values.columns > 0 ? values.columns : now.columns;

    const bool moved = to.x != now.x || to.y != now.y;
    const bool resized = to.width != now.width || to.height != now.height;
    const bool turned = to.angle != now.angle;
    const bool rounded = to.cornerRadius != now.cornerRadius;
    const bool columned = box && to.columns != now.columns;
    if (!moved && !resized && !turned && !rounded && !columned) return 0;

    if ((moved && item->moveLock.locked()) || (resized && item->resizeLock.locked()) ||
        ((turned || rounded || columned) && item->editLock.locked()))
        return call.fail(kApiLocked);
    // Refused values change nothing: the smallest size the item takes, then the reach.
    Fixed minWidth = 0, minHeight = 0;
    typedMinimumSize(item, to.columns, &minWidth, &minHeight);
    if (checkValueRange(to.height, minHeight, kFixedMax, kMinimumHeightMessage) ||
        checkValueRange(to.width, minWidth, kFixedMax,
                        to.columns > 1 ? kMinimumColumnsWidthMessage : kMinimumWidthMessage) ||
        checkValueRange(to.x, -kGeometryLimit, kGeometryLimit, kBeyondLimitAcrossMessage) ||
        checkValueRange(to.y, -kGeometryLimit, kGeometryLimit, kBeyondLimitDownMessage) ||
        checkValueRange(saturateToFixed(int64_t{to.x} + to.width), -kGeometryLimit, kGeometryLimit, kBeyondLimitAcrossMessage) ||
        checkValueRange(saturateToFixed(int64_t{to.y} + to.height), -kGeometryLimit, kGeometryLimit, kBeyondLimitDownMessage) ||
        (box && checkValueRange(to.columns * kFixedOne, kFixedOne, maxColumnsForWidth(item) * kFixedOne, kMinimumColumnsWidthMessage)))
        return call.fail(kApiOutOfRange);

    UndoActionScope undo(kItemValuesUndoKind);
    beginUndoGroup(kItemValuesUndoKind, 0, item);
    if (moved || resized) {
        FixedRect b;
        ItemGetBounds(item, &b);
        // The new corner: the bounds moved by the change of the user origin.
        const Fixed dv = saturateToFixed(int64_t{to.y} - now.y), dh = saturateToFixed(int64_t{to.x} - now.x);
        const FixedPoint corner{saturateToFixed(int64_t{b.top} + dv), saturateToFixed(int64_t{b.left} + dh)};
        int32_t code = 0;
        if (item->kind == kItemGroup) {
            // A group's members are its geometry: a move takes them along, a new size maps
            // them onto the new bounds.
            if (moved) code = moveItemBy(item, dh, dv, true);
            if (code == 0 && resized) {
                const FixedRect from{corner.v, corner.h, saturateToFixed(int64_t{b.bottom} + dv), saturateToFixed(int64_t{b.right} + dh)};
                mapGroupMembers(item, from, {corner.v, corner.h, saturateToFixed(int64_t{corner.v} + to.height),
                                             saturateToFixed(int64_t{corner.h} + to.width)});
            }
        } else if (resized) {
            setItemSizeAndOrigin(*item, corner, {to.height, to.width});
        } else {
            code = moveItemBy(item, dh, dv, true);
        }
        if (code != 0) {
            // A module refused the move: nothing changed.
            endUndoGroup();
            undo.discard = true;
            undo.close();
            return call.fail(code);
        }
        markItemStateDirty(item, 0x81FF);
    }
    if (columned) {
        uint8_t columns = static_cast<uint8_t>(to.columns);
        if (auto* box = dynamic_cast<TextBoxItem*>(item)) box->setTextBoxColumns(&columns, nullptr);
    }
    if (turned) {
        raiseItemHook(kHookItemTurning, item);
        setItemAngleAboutCentre(item, to.angle);
    }
    if (rounded) setCornerRadius(*item, saturateToFixed(2 * int64_t{to.cornerRadius}));
    if (resized) raiseItemResizedHook(item, 0);
    if (turned) raiseItemHook(kHookItemTurned, item);
    endUndoGroup();
    undo.close();
    refreshItemPane(998, 0);
    return 0;
}

bool lineValueHeld(const ItemObject* item, int16_t mode, int16_t slot) {
    const bool moves = item->moveLock.locked(), sizes = item->resizeLock.locked();
    if (mode == 0) return moves || sizes;
    switch (slot) {
    case 0: case 1: return moves;
    case 2: return moves || item->editLock.locked();
    default: return sizes;
    }
}

bool applyLineValues(ItemObject* item, int16_t mode, const Fixed shown[4], bool apply, Fixed values[8],
                     uint8_t changed[4]) {
    if (!item) return false;
    if (mode < 0 || mode >= kLineModeCount) {
        ApiCall().fail(kApiOutOfRange);
        mode = 0;
    }
    Fixed next[kLineValueCount];
    FixedPoint zero{};
    lineValues(item, mode, values, next, shown, &zero, apply, changed);
    if (!apply || std::none_of(changed, changed + 4, [](uint8_t c) { return c == kLineSlotChanged; })) return false;
    for (int16_t i = 0; i < 4; ++i)
        if (changed[i] == kLineSlotChanged && lineValueHeld(item, mode, i)) return false;
    // A blank field keeps the line's value.
    for (int16_t i = 0; i < 4; ++i) {
        const int8_t at = lineSlot(mode, i).value;
        if (next[at] == kBlankField) next[at] = values[at];
    }
    // The new geometry in stored coordinates: mode 0 both end points, else the mode's
    // point with the length and the angle.
    Fixed stored[4];
    if (mode == 0) {
        stored[0] = saturateToFixed(int64_t{next[kLineFirstY]} + zero.v);
        stored[1] = saturateToFixed(int64_t{next[kLineFirstX]} + zero.h);
        stored[2] = saturateToFixed(int64_t{next[kLineSecondY]} + zero.v);
        stored[3] = saturateToFixed(int64_t{next[kLineSecondX]} + zero.h);
    } else {
        const int8_t x = lineSlot(mode, 0).value, y = lineSlot(mode, 1).value;
        stored[0] = saturateToFixed(int64_t{next[y]} + zero.v);
        stored[1] = saturateToFixed(int64_t{next[x]} + zero.h);
        stored[2] = next[kLineLength];
        stored[3] = next[kLineAngle];
    }
    UndoActionScope undo(kItemValuesUndoKind);
    beginUndoGroup(kItemValuesUndoKind, 0, item);
    if (mode != 0 && next[kLineLength] == values[kLineLength] && next[kLineAngle] == values[kLineAngle]) {
        // Only the point changed: the line moves as it is.
        const int8_t x = lineSlot(mode, 0).value, y = lineSlot(mode, 1).value;
        if (moveItemBy(item, saturateToFixed(int64_t{next[x]} - values[x]), saturateToFixed(int64_t{next[y]} - values[y]), false) != 0) {
            // A module refused the move: nothing changed.
            endUndoGroup();
            undo.discard = true;
            undo.close();
            return false;
        }
    } else {
        setLineGeometry(*item, mode, stored);
    }
    markItemStateDirty(item, 0x01FF);
    endUndoGroup();
    undo.close();
    return true;
}
